// The sky's brightness by wavelength against Benn & Ellison (1998, La
// Palma Technical Note 115): B 22.7, V 21.9, R 21.0, I 20.0 mag/arcsec2
// at the dark zenith; between the bands' centres worked out by hand.
#include "sky_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(SkyColours, DarkSkyAtTheBandsCentresIsBennAndEllisons)
{
    const struct {
        double nm, sky_mag;
    } bands[] = {{438, 22.7}, {545, 21.9}, {641, 21.0}, {798, 20.0}};
    for (const auto &b : bands)
        EXPECT_NEAR(sky_mag_at(b.nm, 21.9, dark_sky_colours), b.sky_mag,
                    1e-12)
            << b.nm;
}

TEST(SkyColours, LinearBetweenTheBandsAndHeldBeyond)
{
    const struct {
        double nm, sky_mag;
    } cases[] = {
        // H-alpha: 15.3 nm of R's 157 to I, -0.9 - 15.3 / 157 = -0.997452.
        {656.3, 21.9 - 0.9 - 15.3 / 157.0},
        // Halfway from B to V, and from V to R.
        {491.5, 21.9 + 0.4},
        {593, 21.9 - 0.45},
        // OIII: 62.7 nm of B's 107 to V, 0.8 - 0.8 * 62.7 / 107.
        {500.7, 21.9 + 0.8 - 0.8 * 62.7 / 107.0},
        {400, 22.7},
        {300, 22.7},
        {900, 20.0},
        {1100, 20.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(sky_mag_at(c.nm, 21.9, dark_sky_colours), c.sky_mag,
                    1e-12)
            << c.nm;
}

TEST(SkyColours, EachColourAtItsOwnBandAndTheVSkyShiftsAll)
{
    // Colours apart from each other, so that one taken for another shows.
    const sky_colours colours = {1.25, -0.5, -2.0};
    const struct {
        double nm, sky_mag;
    } cases[] = {
        {438, 19.0 + 1.25}, {545, 19.0},        {641, 19.0 - 0.5},
        {798, 19.0 - 2.0},  {719.5, 19.0 - 1.25}, {350, 19.0 + 1.25},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(sky_mag_at(c.nm, 19.0, colours), c.sky_mag, 1e-12)
            << c.nm;
}

}  // namespace
