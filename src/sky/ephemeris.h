// Where the Sun, the Moon and a target stand in a site's sky at an
// instant, from ERFA (the IAU's SOFA algorithms): eraMoon98 for the Moon,
// eraEpv00 for the Sun and the Earth, eraApco and eraAtioq from the sky
// to the site's horizon. The Moon is seen from the site, not from the
// Earth's centre. UT1 is taken as UTC (0.9 s apart at most, 0.004 degrees
// of the sky) and the pole as still.
//
// Instants are calendar.h's: seconds since 1970-01-01T00:00 UTC, POSIX's
// count, within first_year..last_year.
#pragma once

#include <erfa.h>

#include "calendar.h"
#include "night.h"
#include "time_zone.h"

struct site_place {
    double latitude_deg;   // north positive
    double longitude_deg;  // east positive
    double elevation_m;    // above sea level
    // Its civil time, where known: a night's date is then the zone's.
    zone_ref zone = {};
};

// The bodies' places in a site's sky at one instant.
struct sky_at_instant {
    double sun_altitude_deg;         // geometric, as twilight is defined
    double moon_altitude_deg;        // refracted when above the horizon
    double moon_phase_angle_deg;     // Sun-Moon-site: 0 full, 180 new
    double moon_geometric_altitude_deg;  // its centre's, unrefracted
    double moon_semidiameter_deg;        // as the site sees it
    // The Moon's direction from the site, CIRS, radians.
    double moon_ra_rad, moon_dec_rad;
    // The site and instant as ERFA has them, refraction's constants in.
    eraASTROM astrom;
};

// The Sun and the Moon at the site and instant.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
void bodies_at(const site_place &site, double instant_s, sky_at_instant &sky);

// A J2000 target's altitude (refracted when above the horizon) and its
// angle from the Moon.
//
//   ra_hours, dec_deg     the target, ICRS (J2000)
//   altitude_deg          above the site's horizon, degrees
//   moon_separation_deg   from the Moon's centre, degrees
void target_at(const sky_at_instant &sky, double ra_hours, double dec_deg,
               double &altitude_deg, double &moon_separation_deg);

// Where a J2000 target stands in the site's sky.
struct target_place {
    double altitude_deg;         // refracted when above the horizon
    double azimuth_deg;          // north 0, east 90, in [0, 360)
    double moon_separation_deg;  // from the Moon's centre
};
target_place target_place_at(const sky_at_instant &sky, double ra_hours,
                             double dec_deg);

// The target's hour angle at the site, degrees in [-180, 180): 0 at its
// upper transit, growing by 15 degrees a sidereal hour.
double target_hour_angle_deg(const site_place &site, double instant_s,
                             double ra_hours, double dec_deg);

// The Sun's geometric altitude alone, degrees.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
double sun_altitude_at(const site_place &site, double instant_s);
