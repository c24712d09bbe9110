#include "ephemeris.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180.0;
// The air that refraction is worked out for: 10 C, half saturated, at
// the pressure of the site's height (ERFA's eraApco13 notes), for the
// V band's 0.55 um.
constexpr double air_celsius = 10.0;
constexpr double air_humidity = 0.5;
constexpr double wavelength_um = 0.55;

void tt_dates(double utc1, double utc2, double &tt1, double &tt2)
{
    double tai1, tai2;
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

// Where a CIRS direction is seen from the site: its observed azimuth
// (radians, north 0, east 90), zenith distance and hour angle, with
// astrom's refraction.
struct observed {
    double azimuth, zenith, hour_angle;
};
observed observed_of(double ri, double di, eraASTROM astrom)
{
    observed seen;
    double dec, ra;
    eraAtioq(ri, di, &astrom, &seen.azimuth, &seen.zenith, &seen.hour_angle,
             &dec, &ra);
    return seen;
}

// The geometric altitude alone.
double geometric_altitude_deg(double ri, double di, const eraASTROM &site)
{
    eraASTROM astrom = site;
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
    thread_local double day = NAN, day_x, day_y, day_s;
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
    utc_julian_date(instant_s, utc1, utc2);
    tt_dates(utc1, utc2, tt1, tt2);
    eraUtcut1(utc1, utc2, 0, &ut11, &ut12);
    eraEpv00(tt1, tt2, heliocentric, barycentric);
    double x, y, s;
    pole_of_day(tt1, tt2, x, y, s);
    const double kelvin = 273.15 + air_celsius;
    const double pressure_hpa =
        1013.25 * std::exp(-site.elevation_m / (29.3 * kelvin));
    double refa, refb;
    eraRefco(pressure_hpa, air_celsius, air_humidity, wavelength_um, &refa,
             &refb);
    eraApco(tt1, tt2, barycentric, heliocentric[0], x, y, s,
            eraEra00(ut11, ut12), site.longitude_deg * degree,
            site.latitude_deg * degree, site.elevation_m, 0, 0,
            eraSp00(tt1, tt2), refa, refb, &astrom);
}

// A GCRS vector's CIRS direction.
void cirs_of(const eraASTROM &astrom, double gcrs[3], double &ri, double &di)
{
    double cirs[3];
    eraRxp(const_cast<double(*)[3]>(astrom.bpn), gcrs, cirs);
    eraC2s(cirs, &ri, &di);
    ri = eraAnp(ri);
}

// The Sun's CIRS direction as the site sees it: its light bent by the
// site's motion (annual aberration, 20 arcsec; the Moon travels with the
// Earth, and its light's time cancels most of its own).
void sun_cirs_of(const eraASTROM &astrom, double sun[3], double &ri,
                 double &di)
{
    double distance_au, direction[3], seen[3];
    eraPn(sun, &distance_au, direction);
    eraAb(direction, const_cast<double *>(astrom.v), distance_au, astrom.bm1,
          seen);
    cirs_of(astrom, seen, ri, di);
}

// The Sun seen from the site, BCRS axes (au), and the site's place from the
// Earth's centre.
void sun_and_site(const eraASTROM &astrom, double heliocentric[2][3],
                  double barycentric[2][3], double sun[3],
                  double site_geocentric[3])
{
    for (int i = 0; i < 3; ++i) {
        site_geocentric[i] = astrom.eb[i] - barycentric[0][i];
        sun[i] = -heliocentric[0][i] - site_geocentric[i];
    }
}

}  // namespace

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
        moon[i] = moon_pv[0][i] - site_geocentric[i];
        moon_to_sun[i] = sun[i] - moon[i];
        moon_to_site[i] = -moon[i];
    }
    sky.moon_phase_angle_deg = eraSepp(moon_to_sun, moon_to_site) / degree;
    double ri, di;
    sun_cirs_of(sky.astrom, sun, ri, di);
    sky.sun_altitude_deg = geometric_altitude_deg(ri, di, sky.astrom);
    cirs_of(sky.astrom, moon, sky.moon_ra_rad, sky.moon_dec_rad);
    sky.moon_altitude_deg =
        altitude_deg(sky.moon_ra_rad, sky.moon_dec_rad, sky.astrom);
    sky.moon_geometric_altitude_deg =
        geometric_altitude_deg(sky.moon_ra_rad, sky.moon_dec_rad, sky.astrom);
    // The IAU's mean radius of the Moon, 1737.4 km.
    constexpr double moon_radius_au = 1737.4 / 149597870.7;
    sky.moon_semidiameter_deg =
        std::asin(moon_radius_au / eraPm(moon)) / degree;
}

void target_at(const sky_at_instant &sky, double ra_hours, double dec_deg,
               double &altitude, double &moon_separation_deg)
{
    eraASTROM astrom = sky.astrom;
    double ri, di;
    eraAtciqz(ra_hours * 15.0 * degree, dec_deg * degree, &astrom, &ri, &di);
    altitude = altitude_deg(ri, di, sky.astrom);
    moon_separation_deg =
        eraSeps(ri, di, sky.moon_ra_rad, sky.moon_dec_rad) / degree;
}

target_place target_place_at(const sky_at_instant &sky, double ra_hours,
                             double dec_deg)
{
    eraASTROM astrom = sky.astrom;
    double ri, di;
    eraAtciqz(ra_hours * 15.0 * degree, dec_deg * degree, &astrom, &ri, &di);
    // Refracted above the horizon only, as altitude_deg has it; refraction
    // leaves the azimuth.
    eraASTROM geometric = sky.astrom;
    geometric.refa = 0;
    geometric.refb = 0;
    observed seen = observed_of(ri, di, geometric);
    if (seen.zenith < pi / 2)
        seen = observed_of(ri, di, sky.astrom);
    target_place place;
    place.altitude_deg = 90.0 - seen.zenith / degree;
    place.azimuth_deg = eraAnp(seen.azimuth) / degree;
    // A whisker under 2 pi may round up to 360.
    if (place.azimuth_deg >= 360.0)
        place.azimuth_deg = 0;
    place.moon_separation_deg =
        eraSeps(ri, di, sky.moon_ra_rad, sky.moon_dec_rad) / degree;
    return place;
}

double target_hour_angle_deg(const site_place &site, double instant_s,
                             double ra_hours, double dec_deg)
{
    eraASTROM astrom;
    double tt1, tt2, heliocentric[2][3], barycentric[2][3];
    site_astrom(site, instant_s, astrom, tt1, tt2, heliocentric, barycentric);
    double ri, di;
    eraAtciqz(ra_hours * 15.0 * degree, dec_deg * degree, &astrom, &ri, &di);
    // Refraction moves a body up its vertical: at the meridian it leaves
    // the hour angle 0, so the geometric one serves.
    astrom.refa = 0;
    astrom.refb = 0;
    const double hour_angle_deg =
        eraAnpm(observed_of(ri, di, astrom).hour_angle) / degree;
    return hour_angle_deg >= 180.0 ? hour_angle_deg - 360.0 : hour_angle_deg;
}

double sun_altitude_at(const site_place &site, double instant_s)
{
    eraASTROM astrom;
    double tt1, tt2, heliocentric[2][3], barycentric[2][3];
    site_astrom(site, instant_s, astrom, tt1, tt2, heliocentric, barycentric);
    double sun[3], site_geocentric[3];
    sun_and_site(astrom, heliocentric, barycentric, sun, site_geocentric);
    double ri, di;
    sun_cirs_of(astrom, sun, ri, di);
    return geometric_altitude_deg(ri, di, astrom);
}
