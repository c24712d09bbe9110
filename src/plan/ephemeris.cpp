/*
 * Turns dates and times written as text into seconds from 1970-01-01 UTC and back, and works out
 * with ERFA where the Sun, the Moon and a target stand above a site. Each altitude starts from
 * site_astrom, which gathers the time scales, the Earth's place, the pole and the refraction into
 * one eraASTROM. bodies_at leaves that structure and the Moon's direction in the sky_at_instant,
 * and target_at reads them from there, so bodies_at must have filled it first. night_of samples
 * the Sun's altitude alone to find a night's dark span. The one state kept between calls is the
 * pole cached per thread.
 */
#include "ephemeris.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "translation.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180.0;
// Each UTC day counts as 86400 seconds, so a leap second has no instant of its own.
constexpr double day_s = 86400.0;
// The air that refraction is worked out for: 10 C, half saturated, at
// the pressure of the site's height (ERFA's eraApco13 notes), for the
// V band's 0.55 um.
constexpr double air_celsius = 10.0;
constexpr double air_humidity = 0.5;
constexpr double wavelength_um = 0.55;

// Days from 1970-01-01 of a proleptic Gregorian date, and back (Howard
// Hinnant's civil-calendar algorithms).
long days_from_civil(long y, long m, long d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates towards zero, so y - 399 makes it round down for negative years: y = -1
    // gives era -1 and yoe 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count at 1970-01-01: era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(long z, int &year, int &month, int &day)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the era's final
    // day: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March start: January and February go back to the following calendar year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The month must be 1 to 12, as it indexes the table; date_fault tests that first.
int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads exactly count digits at text[at], moving at past them.
bool digits(std::string_view text, std::size_t &at, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Leaves at just past the day, so that a caller can read on or check for the end. The && chain
// tests the length before each separator is read. After a false return some of the outputs may be
// unset.
bool read_date(std::string_view text, std::size_t &at, int &year, int &month,
               int &day)
{
    return digits(text, at, 4, year) && at < text.size() &&
           text[at++] == '-' && digits(text, at, 2, month) &&
           at < text.size() && text[at++] == '-' && digits(text, at, 2, day);
}

// True means that the date is refused, with the reason filled in.
bool date_fault(int year, int month, int day, std::string &reason)
{
    if (month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month)) {
        reason = _("not a date of the calendar");
        return true;
    }
    if (year < first_year || year > last_year) {
        reason = formatted(_("outside the years %d to %d that the Moon's "
                             "ephemeris covers"),
                           first_year, last_year);
        return true;
    }
    return false;
}

// ERFA's two-part UTC Julian date of an instant.
void utc_dates(double instant_s, double &utc1, double &utc2)
{
    // Rounds down, so that instants before 1970 keep a positive time of day: -1 s is day -1 at
    // second 86399.
    const double days = std::floor(instant_s / day_s);
    int year, month, day;
    civil_from_days(static_cast<long>(days), year, month, day);
    const double second_of_day = instant_s - days * day_s;
    const int hour = static_cast<int>(second_of_day / 3600);
    const int minute = static_cast<int>((second_of_day - hour * 3600) / 60);
    const double second = second_of_day - hour * 3600 - minute * 60;
    // Goes through calendar fields because ERFA's UTC Julian date is stretched on days with a leap
    // second, which a plain count of days would miss.
    eraDtf2d("UTC", year, month, day, hour, minute, second, &utc1, &utc2);
}

void tt_dates(double utc1, double utc2, double &tt1, double &tt2)
{
    double tai1, tai2;
    // TAI brings in the leap seconds of the date; TT is a constant 32.184 s ahead of it.
    eraUtctai(utc1, utc2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
}

// The zenith distance (radians) of a CIRS direction seen from astrom's
// site, with astrom's refraction.
double zenith_rad(double ri, double di, eraASTROM astrom)
{
    double azimuth, zenith, hour_angle, dec, ra;
    eraAtioq(ri, di, &astrom, &azimuth, &zenith, &hour_angle, &dec, &ra);
    return zenith;
}

// The geometric altitude alone.
double geometric_altitude_deg(double ri, double di, const eraASTROM &site)
{
    eraASTROM astrom = site;
    // With both refraction constants at zero, eraAtioq leaves the direction unrefracted.
    astrom.refa = 0;
    astrom.refb = 0;
    return 90.0 - zenith_rad(ri, di, astrom) / degree;
}

// The observed altitude of a CIRS direction, refracted only when it is
// above the horizon: ERFA's refraction is not meant below it.
double altitude_deg(double ri, double di, const eraASTROM &refracting)
{
    eraASTROM geometric = refracting;
    geometric.refa = 0;
    geometric.refb = 0;
    double zenith = zenith_rad(ri, di, geometric);
    // The unrefracted place decides, so the altitude steps up as a body crosses the horizon.
    if (zenith < pi / 2)
        zenith = zenith_rad(ri, di, refracting);
    return 90.0 - zenith / degree;
}

// The celestial intermediate pole's X, Y and the CIO locator s of the
// start of a TT day: they move by 0.2 arcsec a day at most, and the
// night's many instants share them. Kept per thread, the same for any
// order of the instants.
void pole_of_day(double tt1, double tt2, double &x, double &y, double &s)
{
    // NAN differs from every number, so a thread's first call always computes. The pole does not
    // depend on the site, so the day alone is key enough.
    thread_local double day = NAN, day_x, day_y, day_s;
    // Julian dates turn at noon, hence the half day: 2460000.75 gives 2460000.5, the midnight
    // before.
    const double start = std::floor(tt1 - 0.5 + tt2) + 0.5;
    if (start != day) {
        eraXys06a(start, 0, &day_x, &day_y, &day_s);
        day = start;
    }
    x = day_x;
    y = day_y;
    s = day_s;
}

// The site and instant as ERFA has them (eraApco13's chain, with the pole
// of the day), the TT date, and the Earth's heliocentric and barycentric
// places.
void site_astrom(const site_place &site, double instant_s, eraASTROM &astrom,
                 double &tt1, double &tt2, double heliocentric[2][3],
                 double barycentric[2][3])
{
    double utc1, utc2, ut11, ut12;
    utc_dates(instant_s, utc1, utc2);
    tt_dates(utc1, utc2, tt1, tt2);
    // UT1 is taken equal to UTC. They are kept within 0.9 s, in which the Earth turns 13.5 arcsec.
    eraUtcut1(utc1, utc2, 0, &ut11, &ut12);
    eraEpv00(tt1, tt2, heliocentric, barycentric);
    double x, y, s;
    pole_of_day(tt1, tt2, x, y, s);
    const double kelvin = 273.15 + air_celsius;
    // Pressure falls exponentially with height, over a scale of 29.3 * 283.15, about 8300 m: a
    // site at 2000 m gets about 796 hPa.
    const double pressure_hpa =
        1013.25 * std::exp(-site.elevation_m / (29.3 * kelvin));
    double refa, refb;
    eraRefco(pressure_hpa, air_celsius, air_humidity, wavelength_um, &refa,
             &refb);
    // The two zeros after the elevation are the polar motion, a fraction of an arcsecond. Angles
    // go in as radians, longitude positive to the east.
    eraApco(tt1, tt2, barycentric, heliocentric[0], x, y, s,
            eraEra00(ut11, ut12), site.longitude_deg * degree,
            site.latitude_deg * degree, site.elevation_m, 0, 0,
            eraSp00(tt1, tt2), refa, refb, &astrom);
}

// A GCRS vector's CIRS direction.
void cirs_of(const eraASTROM &astrom, double gcrs[3], double &ri, double &di)
{
    double cirs[3];
    // This is a rotation alone, so the vector must already start at the site. The cast is there
    // because eraRxp takes a non-const matrix, though it does not write to it.
    eraRxp(const_cast<double(*)[3]>(astrom.bpn), gcrs, cirs);
    eraC2s(cirs, &ri, &di);
    ri = eraAnp(ri);
}

// The Sun seen from the site, GCRS (au), and the site's place from the
// Earth's centre.
void sun_and_site(const eraASTROM &astrom, double heliocentric[2][3],
                  double barycentric[2][3], double sun[3],
                  double site_geocentric[3])
{
    for (int i = 0; i < 3; ++i) {
        // astrom.eb is the observer's barycentric place in au; less the Earth's centre it leaves
        // the site's own offset.
        site_geocentric[i] = astrom.eb[i] - barycentric[0][i];
        sun[i] = -heliocentric[0][i] - site_geocentric[i];
    }
}

}  // namespace

bool parse_date(std::string_view text, double &midnight_s, std::string &reason)
{
    std::size_t at = 0;
    int year, month, day;
    // The whole text must be the date: anything left after the day is refused.
    if (!read_date(text, at, year, month, day) || at != text.size()) {
        reason = _("give a date as YYYY-MM-DD (ISO 8601)");
        return false;
    }
    if (date_fault(year, month, day, reason))
        return false;
    midnight_s = static_cast<double>(days_from_civil(year, month, day)) * day_s;
    return true;
}

bool parse_instant(std::string_view text, double &instant_s,
                   std::string &reason)
{
    const char *const form =
        _("give an instant as YYYY-MM-DDTHH:MM[:SS] (ISO 8601), in UTC or "
          "with Z or an offset such as +01:00");
    std::size_t at = 0;
    int year, month, day, hour, minute, second = 0;
    if (!read_date(text, at, year, month, day) || at >= text.size() ||
        text[at++] != 'T' || !digits(text, at, 2, hour) ||
        at >= text.size() || text[at++] != ':' ||
        !digits(text, at, 2, minute)) {
        reason = form;
        return false;
    }
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!digits(text, at, 2, second)) {
            reason = form;
            return false;
        }
    }
    int offset_minutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        // The offset's minutes may be left out or follow with or without a colon: +01, +0100 and
        // +01:00 mean the same.
        const int sign = text[at++] == '-' ? -1 : 1;
        int offset_hours, offset_extra = 0;
        if (!digits(text, at, 2, offset_hours)) {
            reason = form;
            return false;
        }
        if (at < text.size() && text[at] == ':')
            ++at;
        if (at < text.size() && !digits(text, at, 2, offset_extra)) {
            reason = form;
            return false;
        }
        if (offset_hours > 14 || offset_extra > 59) {
            reason = _("an offset from UTC is at most 14:00");
            return false;
        }
        // The sign covers the minutes too: -03:30 is -210.
        offset_minutes = sign * (offset_hours * 60 + offset_extra);
    }
    if (at != text.size()) {
        reason = form;
        return false;
    }
    // A second of 60 is refused, as instants have no place for a leap second.
    if (hour > 23 || minute > 59 || second > 59) {
        reason = _("not a time of the day (00:00 to 23:59:59)");
        return false;
    }
    if (date_fault(year, month, day, reason))
        return false;
    // Local time less its offset is UTC: 2024-01-01T00:30+01:00 becomes 23:30 on 2023-12-31.
    instant_s = static_cast<double>(days_from_civil(year, month, day)) * day_s +
                hour * 3600.0 + minute * 60.0 + second -
                offset_minutes * 60.0;
    // The offset may carry the instant past the years.
    int utc_year, utc_month, utc_day;
    civil_from_days(static_cast<long>(std::floor(instant_s / day_s)), utc_year,
                    utc_month, utc_day);
    return !date_fault(utc_year, utc_month, utc_day, reason);
}

// The buffer must hold 32 characters. Seconds are written when they are not zero, and the Z
// outside the table form; the length returned leaves out the terminator.
std::size_t instant_text(double instant_s, bool table_form, char *text)
{
    const double days = std::floor(instant_s / day_s);
    int year, month, day;
    civil_from_days(static_cast<long>(days), year, month, day);
    const long second_of_day = std::lround(instant_s - days * day_s);
    const int hour = static_cast<int>(second_of_day / 3600);
    const int minute = static_cast<int>(second_of_day / 60 % 60);
    const int second = static_cast<int>(second_of_day % 60);
    int length = std::snprintf(text, 32, "%04d-%02d-%02d%c%02d:%02d", year,
                               month, day, table_form ? ' ' : 'T', hour,
                               minute);
    if (second != 0)
        length += std::snprintf(text + length, 32 - static_cast<std::size_t>(length),
                                ":%02d", second);
    if (!table_form)
        text[length++] = 'Z';
    text[length] = '\0';
    return static_cast<std::size_t>(length);
}

std::string date_text(double instant_s)
{
    char text[32];
    instant_text(instant_s, true, text);
    // The first ten characters are the YYYY-MM-DD part, the date in UTC.
    return std::string(text, 10);
}

void bodies_at(const site_place &site, double instant_s, sky_at_instant &sky)
{
    double tt1, tt2, heliocentric[2][3], barycentric[2][3];
    site_astrom(site, instant_s, sky.astrom, tt1, tt2, heliocentric,
                barycentric);
    double sun[3], site_geocentric[3];
    sun_and_site(sky.astrom, heliocentric, barycentric, sun, site_geocentric);
    double moon_pv[2][3];
    eraMoon98(tt1, tt2, moon_pv);
    double moon[3], moon_to_sun[3], moon_to_site[3];
    for (int i = 0; i < 3; ++i) {
        // eraMoon98 gives the Moon from the Earth's centre. Seen from the site it can shift by
        // about a degree, so the site's offset is taken off.
        moon[i] = moon_pv[0][i] - site_geocentric[i];
        moon_to_sun[i] = sun[i] - moon[i];
        moon_to_site[i] = -moon[i];
    }
    // The angle at the Moon between the Sun and the site: near 0 at full Moon, near 180 at new.
    sky.moon_phase_angle_deg = eraSepp(moon_to_sun, moon_to_site) / degree;
    double ri, di;
    cirs_of(sky.astrom, sun, ri, di);
    sky.sun_altitude_deg = geometric_altitude_deg(ri, di, sky.astrom);
    cirs_of(sky.astrom, moon, sky.moon_ra_rad, sky.moon_dec_rad);
    sky.moon_altitude_deg =
        altitude_deg(sky.moon_ra_rad, sky.moon_dec_rad, sky.astrom);
}

void target_at(const sky_at_instant &sky, double ra_hours, double dec_deg,
               double &altitude, double &moon_separation_deg)
{
    eraASTROM astrom = sky.astrom;
    double ri, di;
    // Right ascension comes in hours, 15 degrees each. The copy of astrom is needed because
    // eraAtciqz takes a non-const pointer.
    eraAtciqz(ra_hours * 15.0 * degree, dec_deg * degree, &astrom, &ri, &di);
    altitude = altitude_deg(ri, di, sky.astrom);
    // Both directions are CIRS and unrefracted, so refraction does not change the separation.
    moon_separation_deg =
        eraSeps(ri, di, sky.moon_ra_rad, sky.moon_dec_rad) / degree;
}

double sun_altitude_at(const site_place &site, double instant_s)
{
    eraASTROM astrom;
    double tt1, tt2, heliocentric[2][3], barycentric[2][3];
    site_astrom(site, instant_s, astrom, tt1, tt2, heliocentric, barycentric);
    double sun[3], site_geocentric[3];
    sun_and_site(astrom, heliocentric, barycentric, sun, site_geocentric);
    double ri, di;
    cirs_of(astrom, sun, ri, di);
    return geometric_altitude_deg(ri, di, astrom);
}

bool night_of(const site_place &site, double date_midnight_s, double &dusk_s,
              double &dawn_s)
{
    constexpr double twilight_deg = -18.0;
    // Twenty minutes, in which the Sun moves 5 degrees at most: it cannot
    // cross -18 twice unseen.
    constexpr double sample_s = 1200.0;
    // Mean solar noon at the site: at longitude -70 it is 16:40 UTC. Searching from noon to noon
    // keeps the evening and the morning after it in one window.
    const double noon_s = date_midnight_s + day_s / 2 -
                          site.longitude_deg / 15.0 * 3600.0;
    const auto dark = [&](double t) {
        return sun_altitude_at(site, t) < twilight_deg;
    };
    // The instant, to a second, where dark() turns from was between a and b.
    const auto crossing = [&](double a, double b) {
        // Needs dark() to differ between a and b. Halving keeps a on the old side and b on the
        // new, so the b returned is already dark at dusk and already light at dawn. A 1200 s step
        // takes 11 halvings.
        const bool at_a = dark(a);
        while (b - a > 1.0) {
            const double middle = (a + b) / 2;
            (dark(middle) == at_a ? a : b) = middle;
        }
        return b;
    };
    bool was_dark = dark(noon_s);
    // If it is dark even at noon, the night starts with the window.
    dusk_s = was_dark ? noon_s : NAN;
    dawn_s = NAN;
    // The half second keeps rounding from dropping the last sample, at the next noon.
    for (double t = noon_s + sample_s; t <= noon_s + day_s + 0.5;
         t += sample_s) {
        const bool now_dark = dark(t);
        if (now_dark && !was_dark && std::isnan(dusk_s))
            dusk_s = crossing(t - sample_s, t);
        // Takes the first dawn after dusk_s is set; a later return of darkness in the window
        // changes neither.
        if (!now_dark && was_dark && std::isnan(dawn_s) && !std::isnan(dusk_s))
            dawn_s = crossing(t - sample_s, t);
        was_dark = now_dark;
    }
    // It never got dark, and both outputs stay NAN.
    if (std::isnan(dusk_s))
        return false;
    // Still dark at the next noon, so the night is cut at the window's end.
    if (std::isnan(dawn_s))
        dawn_s = noon_s + day_s;
    return true;
}
