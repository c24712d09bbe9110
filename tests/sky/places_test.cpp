// The Sun's, the Moon's and a target's places at sites north and south,
// east and west of Greenwich, against python3-ephem (libastro, no code
// shared with ERFA): tests/sky/places_reference.py made the table. To
// 0.01 degrees above 5 degrees of altitude, where the two refractions
// agree. At that tolerance the day's pole (precession and nutation, a
// third of a degree since 2000) and the air's pressure at a high site
// (refraction's tenth of a degree at 6 degrees of altitude) both count.
// The Sun's altitude, geometric, at any height and to 0.002 degrees: the
// two theories of the Sun agree to an arcsecond, and its annual
// aberration (20 arcsec) counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ephemeris.h"

namespace {

// Compares computed altitudes with a table from another ephemeris, row by row. Each row has a
// site, an instant and the altitudes expected of the Sun, the Moon and two fixed targets. The test
// parses the instant, has bodies_at fill one sky for that site and time, and then asks target_at
// for each target from that same sky. The Sun is held to a tighter tolerance at any height, while
// the Moon and the targets are compared only where the table puts them above a floor. Longitudes
// are positive east of Greenwich and negative west of it.
constexpr site_place santiago{-33.45, -70.67, 570};
constexpr site_place sydney{-33.87, 151.21, 50};
constexpr site_place paris{48.85, 2.35, 60};
// The high site of the four. Its targets at 6.25 and 6.71 degrees are where leaving the height out
// of the refraction would show most.
constexpr site_place hawaii{19.82, -155.47, 4200};

struct target_row {
    // Right ascension is in hours and declination in degrees, as target_at takes them: 5.5881389 h
    // is 83.822 degrees.
    double ra_hours, dec_deg;  // J2000
    double altitude_deg;
};

// One line of the generated table. The order of the members is the order in which the rows are
// written, so a change here needs the same change in the script that makes them.
struct place_row {
    site_place site;
    // Some rows stop at the minute and others give seconds, so parse_instant has to read both
    // forms.
    const char *instant;
    double sun_altitude_deg, moon_altitude_deg;
    // The first target is the same in every row and the second depends on the site. For Santiago,
    // Sydney and Paris it never sets: at Santiago its lowest altitude is about 33.45 + 69.76 - 90
    // = 13.2 degrees, and at Paris 48.85 + 47.20 - 90 = 6.05. Each of their rows therefore has at
    // least one target above the floor.
    target_row targets[2];
};

// Written by places_reference.py.
const place_row places[] = {
    {santiago, "1999-03-01T03:00", -40.52444, 40.35339, {{5.5881389, -5.391111, 36.66210}, {5.3927778, -69.756111, 44.05916}}},
    {santiago, "2000-01-01T00:00", -1.63188, -47.59199, {{5.5881389, -5.391111, 32.28860}, {5.3927778, -69.756111, 44.15595}}},
    {santiago, "2009-07-22T02:35", -57.50029, -58.05771, {{5.5881389, -5.391111, -50.97082}, {5.3927778, -69.756111, 13.38915}}},
    {santiago, "2016-12-31T23:59:59", -1.60119, 18.70991, {{5.5881389, -5.391111, 32.80776}, {5.3927778, -69.756111, 44.44579}}},
    {santiago, "2024-04-08T18:18", 43.31914, 42.24016, {{5.5881389, -5.391111, 41.41253}, {5.3927778, -69.756111, 47.74843}}},
    {santiago, "2027-03-22T23:30", -8.91104, 7.51067, {{5.5881389, -5.391111, 57.36905}, {5.3927778, -69.756111, 51.86689}}},
    {santiago, "2028-02-29T21:00", 28.03082, 36.81997, {{5.5881389, -5.391111, 43.01494}, {5.3927778, -69.756111, 48.34158}}},
    {santiago, "2031-07-15T09:00", -33.82334, 4.92714, {{5.5881389, -5.391111, 5.71777}, {5.3927778, -69.756111, 33.39161}}},
    {santiago, "2035-10-01T14:45", 50.78270, 47.12901, {{5.5881389, -5.391111, 14.28010}, {5.3927778, -69.756111, 34.60647}}},
    {sydney, "1999-03-01T03:00", 61.25984, -58.96457, {{5.5881389, -5.391111, 3.92895}, {5.3927778, -69.756111, 32.83892}}},
    {sydney, "2000-01-01T00:00", 61.99487, 49.14429, {{5.5881389, -5.391111, -48.95371}, {5.3927778, -69.756111, 13.93715}}},
    {sydney, "2009-07-22T02:35", 35.27927, 34.39852, {{5.5881389, -5.391111, 38.80690}, {5.3927778, -69.756111, 45.34109}}},
    {sydney, "2016-12-31T23:59:59", 61.87717, 31.03784, {{5.5881389, -5.391111, -49.13938}, {5.3927778, -69.756111, 13.88023}}},
    {sydney, "2024-04-08T18:18", -24.68009, -25.63521, {{5.5881389, -5.391111, -50.74355}, {5.3927778, -69.756111, 13.68649}}},
    {sydney, "2027-03-22T23:30", 40.25084, -33.15610, {{5.5881389, -5.391111, -21.32740}, {5.3927778, -69.756111, 23.16566}}},
    {sydney, "2028-02-29T21:00", 15.05896, -34.61241, {{5.5881389, -5.391111, -50.73680}, {5.3927778, -69.756111, 13.72363}}},
    {sydney, "2031-07-15T09:00", -23.61935, -63.76240, {{5.5881389, -5.391111, -32.18440}, {5.3927778, -69.756111, 17.96143}}},
    {sydney, "2035-10-01T14:45", -50.23939, -53.63556, {{5.5881389, -5.391111, 26.45133}, {5.3927778, -69.756111, 42.42833}}},
    {paris, "1999-03-01T03:00", -34.69974, 30.36871, {{5.5881389, -5.391111, -24.71848}, {13.4979722, 47.195278, 87.20718}}},
    {paris, "2000-01-01T00:00", -64.19157, -23.52436, {{5.5881389, -5.391111, 33.42738}, {13.4979722, 47.195278, 28.30046}}},
    {paris, "2009-07-22T02:35", -12.45107, -13.38660, {{5.5881389, -5.391111, -12.49491}, {13.4979722, 47.195278, 12.59056}}},
    {paris, "2016-12-31T23:59:59", -64.12333, -48.82710, {{5.5881389, -5.391111, 33.27018}, {13.4979722, 47.195278, 28.58593}}},
    {paris, "2024-04-08T18:18", 1.50440, 1.02303, {{5.5881389, -5.391111, 29.73005}, {13.4979722, 47.195278, 34.35125}}},
    {paris, "2027-03-22T23:30", -39.95991, 32.26166, {{5.5881389, -5.391111, -4.65832}, {13.4979722, 47.195278, 71.48535}}},
    {paris, "2028-02-29T21:00", -33.63345, 10.72138, {{5.5881389, -5.391111, 28.89318}, {13.4979722, 47.195278, 35.51800}}},
    {paris, "2031-07-15T09:00", 45.68130, 61.01747, {{5.5881389, -5.391111, 34.46985}, {13.4979722, 47.195278, 14.44922}}},
    {paris, "2035-10-01T14:45", 24.31815, 26.49079, {{5.5881389, -5.391111, -39.42063}, {13.4979722, 47.195278, 69.34217}}},
    {hawaii, "1999-03-01T03:00", 19.08830, -6.11201, {{5.5881389, -5.391111, 46.70692}, {13.4979722, 47.195278, -19.14470}}},
    {hawaii, "2000-01-01T00:00", 41.23998, -1.92776, {{5.5881389, -5.391111, -47.92392}, {13.4979722, 47.195278, 6.70947}}},
    {hawaii, "2009-07-22T02:35", 32.42941, 31.60784, {{5.5881389, -5.391111, -10.58108}, {13.4979722, 47.195278, 58.48022}}},
    {hawaii, "2016-12-31T23:59:59", 41.34987, 53.34355, {{5.5881389, -5.391111, -47.32117}, {13.4979722, 47.195278, 6.24805}}},
    {hawaii, "2024-04-08T18:18", 29.43700, 28.81323, {{5.5881389, -5.391111, -37.09425}, {13.4979722, 47.195278, -0.58743}}},
    {hawaii, "2027-03-22T23:30", 65.80342, -74.01007, {{5.5881389, -5.391111, 19.65472}, {13.4979722, 47.195278, -22.94617}}},
    {hawaii, "2028-02-29T21:00", 54.15800, 25.82715, {{5.5881389, -5.391111, -35.09089}, {13.4979722, 47.195278, -1.85904}}},
    {hawaii, "2031-07-15T09:00", -43.41495, -42.28507, {{5.5881389, -5.391111, -73.42600}, {13.4979722, 47.195278, 28.05189}}},
    {hawaii, "2035-10-01T14:45", -21.45256, -23.30883, {{5.5881389, -5.391111, 63.52139}, {13.4979722, 47.195278, -7.87072}}},
};

// For the Moon and the targets, whose altitudes include refraction; two refraction formulas agree
// less closely than two theories of the Sun.
constexpr double tolerance_deg = 0.01;
// 0.002 degrees is 7.2 arcseconds, well under the 20 of the Sun's aberration, so leaving that out
// would show.
constexpr double sun_tolerance_deg = 0.002;
// Compared with the table's altitude and not the computed one, so a wrong result cannot excuse
// itself from the check. Santiago's Moon at 4.92714 in 2031 is passed over, while the target at
// 5.71777 in the same row counts.
constexpr double lowest_checked_deg = 5;

TEST(SkyPlaces, MatchTheIndependentEphemeris)
{
    for (const place_row &row : places) {
        // One test runs through the whole table, so each message has to say which row it came
        // from.
        const std::string where =
            std::string(row.instant) + " at " +
            std::to_string(row.site.latitude_deg) + ", " +
            std::to_string(row.site.longitude_deg);
        double instant_s;
        std::string reason;
        // Fatal, since without a parsed instant instant_s has no value and nothing below could be
        // trusted.
        ASSERT_TRUE(parse_instant(row.instant, instant_s, reason)) << reason;
        sky_at_instant sky;
        // Has to come before target_at, which is given neither the site nor the time and learns
        // both from sky.
        bodies_at(row.site, instant_s, sky);
        // No floor here: the Sun's altitude is geometric, so rows far below the horizon, such as
        // Paris at -64.19157, count as much as the others.
        EXPECT_NEAR(sky.sun_altitude_deg, row.sun_altitude_deg,
                    sun_tolerance_deg)
            << "Sun, " << where;
        // The Sun's altitude can also be had by itself, without a sky. Both ways are held to the
        // same row, so they cannot drift more than 0.004 degrees apart unnoticed.
        EXPECT_NEAR(sun_altitude_at(row.site, instant_s), row.sun_altitude_deg,
                    sun_tolerance_deg)
            << "Sun alone, " << where;
        if (row.moon_altitude_deg > lowest_checked_deg) {
            EXPECT_NEAR(sky.moon_altitude_deg, row.moon_altitude_deg,
                        tolerance_deg)
                << "Moon, " << where;
        }
        for (const target_row &target : row.targets) {
            // Near and below the horizon the two refractions part, so a difference there would say
            // nothing about the place itself.
            if (target.altitude_deg <= lowest_checked_deg)
                continue;
            // target_at gives both values at once; only the altitude is in the table, so the
            // separation is not compared here.
            double altitude_deg, separation_deg;
            target_at(sky, target.ra_hours, target.dec_deg, altitude_deg,
                      separation_deg);
            EXPECT_NEAR(altitude_deg, target.altitude_deg, tolerance_deg)
                << "target at RA " << target.ra_hours << " h, " << where;
        }
    }
}

}  // namespace
