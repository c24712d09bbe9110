// The sky model against values worked out apart, in 40-digit decimals, by
// tests/sky/sky_reference.py from Kasten & Young's airmass (1989) and
// Krisciunas & Schaefer (1991, PASP 103, 1033): its eq. 1-3 and its Moon
// model.
#include <gtest/gtest.h>

#include <cmath>

#include "sky_model.h"

namespace {

struct reference {
    const char *name;
    double (*function)(double);
    double argument;
    double expected;
};

// Relative tolerance: a few ulps of the pow and exp of libm.
constexpr double close = 1e-13;

class SkyFunction : public testing::TestWithParam<reference> {};

TEST_P(SkyFunction, MatchesTheReference)
{
    const reference &r = GetParam();
    EXPECT_NEAR(r.function(r.argument), r.expected,
                close * std::fabs(r.expected))
        << r.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paper, SkyFunction,
    testing::Values(
        reference{"airmass_zenith", airmass_of_altitude, 90, 1},
        reference{"airmass_60", airmass_of_altitude, 60, 1.1470786693528088},
        reference{"airmass_30", airmass_of_altitude, 30, 1.8898223650461361},
        reference{"airmass_10", airmass_of_altitude, 10, 3.8083828950103329},
        reference{"airmass_horizon", airmass_of_altitude, 0, 5},
        reference{"kasten_young_zenith", kasten_young_airmass, 90,
                  0.99971199185583814},
        reference{"kasten_young_60", kasten_young_airmass, 60,
                  1.1539922333636758},
        reference{"kasten_young_18_9", kasten_young_airmass, 18.9,
                  3.062515817183924},
        reference{"kasten_young_5", kasten_young_airmass, 5,
                  10.305791327930301},
        reference{"kasten_young_horizon", kasten_young_airmass, 0,
                  37.919608377836326},
        reference{"nl_dark", nanolamberts_of_magnitude, 21.7,
                  71.196431797688334},
        reference{"nl_maglim", nanolamberts_of_magnitude, 19.2,
                  711.97493131231704},
        reference{"nl_bright", nanolamberts_of_magnitude, 18,
                  2150.145303714542},
        reference{"mag_of_1000_nl", magnitude_of_nanolamberts, 1000,
                  18.831164143771147},
        reference{"i_star_full", moon_illuminance, 0, 0.029107171180666053},
        reference{"i_star_quarter", moon_illuminance, 90,
                  0.0026486465041774044},
        reference{"i_star_new", moon_illuminance, 180,
                  8.1730470680525698e-06},
        reference{"i_star_waning_is_waxing", moon_illuminance, -90,
                  0.0026486465041774044},
        reference{"f_10", moon_scattering, 10, 1259339.1599812047},
        reference{"f_45", moon_scattering, 45, 463300.72634950146},
        reference{"f_90", moon_scattering, 90, 250775.25354062676},
        reference{"f_120", moon_scattering, 120, 301516.20005720103}),
    [](const testing::TestParamInfo<reference> &info) {
        return std::string(info.param.name);
    });

TEST(SkyModel, KastenYoungAirmassTurnsBackToItsAltitude)
{
    // The horizon's value as the header states it, the rounded 3.06 of
    // 18.9 degrees, and altitudes between.
    EXPECT_NEAR(kasten_young_horizon_airmass, 37.919608377836326, 1e-12);
    EXPECT_NEAR(altitude_of_kasten_young_airmass(3.062515817183924), 18.9,
                1e-9);
    for (const double altitude_deg : {0.0, 0.5, 2.0, 18.9, 45.0, 88.0})
        EXPECT_NEAR(altitude_of_kasten_young_airmass(
                        kasten_young_airmass(altitude_deg)),
                    altitude_deg, 1e-9)
            << altitude_deg;
    // The formula dips to 0.9997 at the zenith, and is 1 at 88.6 degrees:
    // one airmass is the zenith's all the same.
    EXPECT_EQ(altitude_of_kasten_young_airmass(1), 90);
    EXPECT_NEAR(altitude_of_kasten_young_airmass(1.0000001), 88.6, 0.01);
    EXPECT_NEAR(altitude_of_kasten_young_airmass(kasten_young_horizon_airmass),
                0, 1e-9);
}

TEST(SkyModel, ZenithSkyLowerDown)
{
    EXPECT_NEAR(sky_at_airmass_nl(nanolamberts_of_magnitude(21.7), 0.2, 2),
                118.43722520219875, close * 118.4);
    // At the zenith it is the zenith's.
    EXPECT_DOUBLE_EQ(sky_at_airmass_nl(500, 0.2, 1), 500);
}

TEST(SkyModel, MagnitudesAndNanolambertsRoundTrip)
{
    for (double v = 14; v <= 24; v += 0.5)
        EXPECT_NEAR(magnitude_of_nanolamberts(nanolamberts_of_magnitude(v)), v,
                    1e-13);
}

// A full and a quarter Moon 45 degrees high, 60 degrees from a target 30
// degrees high, under a 21.7 zenith with Mauna Kea's k = 0.172.
TEST(SkyModel, MoonlitSkyAtTheTarget)
{
    const double k = 0.172;
    const double moon_x = airmass_of_altitude(45);
    const double target_x = airmass_of_altitude(30);
    const double dark = sky_at_airmass_nl(nanolamberts_of_magnitude(21.7), k,
                                          target_x);
    const double full = moon_sky_nl(0, 60, moon_x, target_x, k);
    EXPECT_NEAR(full, 2084.2964608853104, close * 2084);
    EXPECT_NEAR(magnitude_of_nanolamberts(dark + full), 17.974543260793507,
                1e-12);
    const double quarter = moon_sky_nl(90, 60, moon_x, target_x, k);
    EXPECT_NEAR(quarter, 189.66338228223825, close * 190);
    EXPECT_NEAR(magnitude_of_nanolamberts(dark + quarter), 20.115002955140632,
                1e-12);
    // No air, no scattered light.
    EXPECT_EQ(moon_sky_nl(0, 60, moon_x, target_x, 0), 0);
}

// The worked nights above read backwards: the sky measured at the target,
// the Moon's share taken off and the air's undone, is the 21.7 zenith
// (71.196431797688334 nL) they were made of.
TEST(SkyModel, DarkZenithOfTheSkyAtTheTarget)
{
    const double zenith_nl = 71.196431797688334;
    const double target_x = 1.8898223650461361;  // 30 degrees high
    const struct {
        const char *name;
        double sky_nl, moon_nl, k, airmass;
    } cases[] = {
        {"moon_down_x2", 118.43722520219875, 0, 0.2, 2},
        {"full_moon", nanolamberts_of_magnitude(17.974543260793507),
         2084.2964608853104, 0.172, target_x},
        {"quarter_moon", nanolamberts_of_magnitude(20.115002955140632),
         189.66338228223825, 0.172, target_x},
        {"zenith_no_air", 71.196431797688334, 0, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(dark_zenith_nl(c.sky_nl, c.moon_nl, c.k, c.airmass),
                    zenith_nl, 1e-9 * zenith_nl)
            << c.name;
    // A Moon as bright as the sky leaves nothing of it.
    EXPECT_LE(dark_zenith_nl(2000, 2084.2964608853104, 0.172, target_x), 0);
}

TEST(SkyModel, IlluminationAndPhaseAngle)
{
    const struct {
        double angle_deg, illumination;
    } cases[] = {{0, 1}, {90, 0.5}, {180, 0}, {60, 0.75}, {120, 0.25}};
    for (const auto &c : cases) {
        EXPECT_NEAR(illumination_of_phase_angle(c.angle_deg), c.illumination,
                    1e-15);
        EXPECT_NEAR(phase_angle_of_illumination(c.illumination), c.angle_deg,
                    1e-6);
    }
}

TEST(SkyModel, ExtinctionShare)
{
    // 0.2 mag at one airmass: 10^-0.08.
    EXPECT_NEAR(extinction_share(0.2, 1), 0.83176377110267097, 1e-15);
    EXPECT_NEAR(-2.5 * std::log10(extinction_share(0.3, 2)), 0.6, 1e-14);
}

}  // namespace
