// A band's parts through a channel's pass band, their zero point and sky.
// The parts are worked out by hand from the bands' edges; the rates in
// Python apart from the C++ code (tests/model/imaging_reference.py's
// photon_rate: Bessell, Castelli & Plez 1998, table A2, times width,
// transmission, QE, throughput and pi/4, summed over the parts).
#include "band_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr pass_band red_band = {575, 700};
constexpr pass_band green_band = {490, 575};
constexpr pass_band blue_band = {400, 490};

TEST(BandModel, OverlapsAreTheBandsInsideThePassBandCutAtItsEdges)
{
    const struct {
        const char *name;
        pass_band channel;
        std::vector<filter_band> bands;
        std::vector<filter_band> parts;
    } cases[] = {
        {"inside", red_band, {{656.3, 7, 0.9}}, {{656.3, 7, 0.9}}},
        // [560, 580] cut at 575: [560, 575].
        {"cut at the high edge", green_band, {{570, 20, 0.8}},
         {{567.5, 15, 0.8}}},
        // [485, 505] cut at 490 from above and from below.
        {"cut at the low edge", green_band, {{495, 20, 1}}, {{497.5, 15, 1}}},
        {"the same band in the next channel", blue_band, {{495, 20, 1}},
         {{487.5, 5, 1}}},
        {"wider than the channel", blue_band, {{450, 200, 0.95}},
         {{445, 90, 0.95}}},
        {"outside", red_band, {{500.7, 3, 0.85}}, {}},
        // [555, 575] meets R only at 575: nothing of it passes.
        {"touching the low edge", red_band, {{565, 20, 1}}, {}},
        // [700, 720] meets R only at 700.
        {"touching the high edge", red_band, {{710, 20, 1}}, {}},
        // A tri-band: SII, OIII and H-alpha; R sees two, in the bands'
        // order, and not OIII between them.
        {"several bands", red_band,
         {{672.4, 5, 0.92}, {500.7, 3, 0.85}, {656.3, 7, 0.9}},
         {{672.4, 5, 0.92}, {656.3, 7, 0.9}}},
        {"no band", red_band, {}, {}},
    };
    for (const auto &c : cases) {
        const band_parts parts =
            overlap_parts(c.channel, c.bands.data(), c.bands.size());
        ASSERT_EQ(parts.count, c.parts.size()) << c.name;
        for (std::size_t i = 0; i < parts.count; ++i) {
            EXPECT_NEAR(parts.part[i].centre_nm, c.parts[i].centre_nm, 1e-9)
                << c.name << ", part " << i;
            EXPECT_NEAR(parts.part[i].width_nm, c.parts[i].width_nm, 1e-9)
                << c.name << ", part " << i;
            EXPECT_EQ(parts.part[i].transmission, c.parts[i].transmission)
                << c.name << ", part " << i;
        }
    }
}

band_parts parts_of(const std::vector<filter_band> &bands)
{
    band_parts parts;
    for (const filter_band &band : bands)
        parts.part[parts.count++] = band;
    return parts;
}

TEST(BandModel, ZeroPointAndSkyAreThePartsSummed)
{
    const struct {
        const char *name;
        std::vector<filter_band> parts;
        std::vector<double> sky_mag;
        double qe, throughput, zero_point, sky_rate, band_sky;
    } cases[] = {
        // An H-alpha / OIII dual band seen whole, each part under its own
        // sky; the band's sky lies between the two.
        {"dual band",
         {{656.3, 7, 0.9}, {500.7, 3, 0.85}},
         {20.1, 21.3},
         0.7,
         0.95,
         37771.399383532764,
         0.00025017913376262826,
         20.44727997685589},
        // The generic R and G pass bands with no filter: one part each, so
        // the band's sky is that part's.
        {"R whole", {{637.5, 125, 1}}, {21.0}, 0.7, 1, 490125.99123779585,
         490125.99123779585 * 1e-8 * std::pow(10.0, -0.4), 21.0},
        {"G whole", {{532.5, 85, 1}}, {21.5}, 0.8, 1, 556830.3395773858,
         556830.3395773858 * 1e-8 * std::pow(10.0, -0.6), 21.5},
    };
    for (const auto &c : cases) {
        const band_parts parts = parts_of(c.parts);
        const double zero_point =
            parts_zero_point_rate(parts, c.qe, c.throughput);
        const double sky_rate =
            parts_sky_rate(parts, c.sky_mag.data(), c.qe, c.throughput);
        EXPECT_NEAR(zero_point / c.zero_point, 1, 1e-13) << c.name;
        EXPECT_NEAR(sky_rate / c.sky_rate, 1, 1e-13) << c.name;
        EXPECT_NEAR(band_sky_mag(sky_rate, zero_point), c.band_sky, 1e-12)
            << c.name;
    }
}

TEST(BandModel, NoPartsSeeNothing)
{
    const band_parts none;
    const double no_sky[1] = {21};
    EXPECT_EQ(parts_zero_point_rate(none, 0.8, 1), 0);
    EXPECT_EQ(parts_sky_rate(none, no_sky, 0.8, 1), 0);
    EXPECT_TRUE(std::isnan(band_sky_mag(0, 0)));
    // A sky through no band is no magnitude, not minus infinity.
    EXPECT_TRUE(std::isnan(band_sky_mag(1e-3, 0)));
    // A sky a hundredth of the zero point is 5 magnitudes down.
    EXPECT_NEAR(band_sky_mag(3, 300), 5, 1e-14);
}

}  // namespace
