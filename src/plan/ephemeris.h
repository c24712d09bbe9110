// Where the Sun, the Moon and a target stand in a site's sky at an
// instant, from ERFA (the IAU's SOFA algorithms): eraMoon98 for the Moon,
// eraEpv00 for the Sun and the Earth, eraApco13 and eraAtioq from the sky
// to the site's horizon. The Moon is seen from the site, not from the
// Earth's centre. UT1 is taken as UTC (0.9 s apart at most, 0.004 degrees
// of the sky) and the pole as still.
//
// An instant is seconds since 1970-01-01T00:00 UTC with every day 86400 s
// long, as POSIX counts them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <erfa.h>

// ERFA's Moon is stated for 1950-2100; this program takes 1900 to 2100.
constexpr int first_year = 1900;
constexpr int last_year = 2100;

struct site_place {
    double latitude_deg;   // north positive
    double longitude_deg;  // east positive
    double elevation_m;    // above sea level
};

// An ISO 8601 instant, "2027-03-14T21:30", with seconds or not, in UTC
// unless it ends with Z or an offset (+01:00, -0500, +02). Returns false
// with reason when text is not one, or outside first_year..last_year.
bool parse_instant(std::string_view text, double &instant_s,
                   std::string &reason);

// An ISO 8601 date, "2027-03-14", as the instant of its 00:00 UTC.
bool parse_date(std::string_view text, double &midnight_s,
                std::string &reason);

// "2027-03-14T21:30Z", with ":SS" when the instant has seconds; the
// table's form has a blank for the T and no Z. text holds 32 characters.
std::size_t instant_text(double instant_s, bool table_form, char *text);

// "2027-03-14", the UTC date of an instant.
std::string date_text(double instant_s);

// The bodies' places in a site's sky at one instant.
struct sky_at_instant {
    double sun_altitude_deg;         // geometric, as twilight is defined
    double moon_altitude_deg;        // refracted when above the horizon
    double moon_phase_angle_deg;     // Sun-Moon-site: 0 full, 180 new
    // The Moon's direction from the site, CIRS, radians.
    double moon_ra_rad, moon_dec_rad;
    // The site and instant as ERFA has them, refraction's constants in.
    eraASTROM astrom;
};

// The Sun and the Moon at the site and instant (within the years).
void bodies_at(const site_place &site, double instant_s, sky_at_instant &sky);

// A J2000 target's altitude (refracted when above the horizon) and its
// angle from the Moon, degrees.
void target_at(const sky_at_instant &sky, double ra_hours, double dec_deg,
               double &altitude_deg, double &moon_separation_deg);

// The Sun's geometric altitude alone, degrees.
double sun_altitude_at(const site_place &site, double instant_s);

// The night that begins on the evening of a local date: from the end of
// evening astronomical twilight (the Sun's centre at -18 degrees) to the
// start of morning twilight, searched from local mean noon (by the
// longitude) to the next. A night with no twilight (polar) is the whole
// day. False when the Sun stays above -18 degrees.
//
//   date_midnight_s  the date's 00:00 UTC (parse_date's)
bool night_of(const site_place &site, double date_midnight_s, double &dusk_s,
              double &dawn_s);
