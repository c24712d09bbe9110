// The measures of frames made to order (synthetic_frame.h), against the
// truth they were drawn from: the sky within 1%, the FWHM within 3% of
// Gaussian stars and 4% of Moffat ones, the read noise within 3%; cosmic
// rays, a galaxy's knots and saturated stars not counted.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fits_fixture.h"
#include "frame.h"
#include "measure.h"
#include "synthetic_frame.h"

namespace {

class Measure : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/maglim-measure-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
    }
    std::string path(const std::string &name) const
    {
        return folder_ + "/" + name;
    }
    // The frame's measures, which must be had.
    frame_measure measured(const synthetic_sky &sky,
                           const measure_inputs &inputs = {})
    {
        const std::string file = path("frame.fits");
        EXPECT_TRUE(write_synthetic_frame(file, sky));
        frame image;
        std::string fault;
        EXPECT_TRUE(read_frame(file, image, fault)) << fault;
        std::vector<frame_measure> measures;
        EXPECT_TRUE(measure_frame(image, inputs, measures, fault)) << fault;
        return measures.empty() ? frame_measure{} : measures[0];
    }
    // The measures of a frame written by hand, which must be had.
    std::vector<frame_measure> measures_of(const fits_image &image,
                                           const measure_inputs &inputs = {},
                                           const std::string &name = "f.fits")
    {
        EXPECT_TRUE(write_fits(path(name), image));
        frame read;
        std::string fault;
        std::vector<frame_measure> measures;
        EXPECT_TRUE(read_frame(path(name), read, fault)) << fault;
        EXPECT_TRUE(measure_frame(read, inputs, measures, fault)) << fault;
        return measures;
    }
    // Why a frame written by hand is refused, in reading or in measuring.
    std::string refusal_of(const std::string &file,
                           const measure_inputs &inputs = {})
    {
        frame read;
        std::string fault;
        std::vector<frame_measure> measures;
        if (read_frame(file, read, fault) &&
            measure_frame(read, inputs, measures, fault))
            return "measured";
        return fault;
    }
    std::string folder_;
};

// The keys of a frame whose sky the tests know: 60 s, 1 e-/ADU and a bias
// of 100 (a pedestal of -100).
const std::vector<fits_key> plain_keys = {
    {"EXPTIME", 60}, {"EGAIN", 1}, {"PEDESTAL", -100}};

fits_image sky_image(long width = 200, long height = 200, unsigned seed = 1)
{
    fits_image image;
    image.sizes = {width, height};
    image.pixels = sky_field(width, height, 1000, 10, seed);
    image.keys = plain_keys;
    return image;
}

bool has_note(const frame_measure &m, const std::string &start)
{
    for (const std::string &note : m.notes)
        if (note.rfind(start, 0) == 0)
            return true;
    return false;
}

TEST_F(Measure, SkyAndSeeingOfAFrameWithAnOverscan)
{
    synthetic_sky sky;
    sky.overscan_columns = 20;
    const frame_measure m = measured(sky);
    EXPECT_NEAR(m.bias_adu, sky.bias_adu, 0.5);
    EXPECT_NEAR(m.sky_adu, sky.sky_e / sky.gain, 0.01 * sky.sky_e / sky.gain);
    EXPECT_NEAR(m.sky_e_per_s_pixel, sky.sky_e / sky.exposure_s,
                0.01 * sky.sky_e / sky.exposure_s);
    EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.05 * sky.fwhm_pixels);
    EXPECT_GE(m.stars, 0.8 * sky.stars);
    EXPECT_LE(m.stars, sky.stars);
    // The background's noise: the sky's and the read noise.
    const double noise_e = std::sqrt(sky.sky_e + std::pow(sky.read_noise_e, 2));
    EXPECT_NEAR(m.background_rms_e, noise_e, 0.03 * noise_e);
    // The sky hides the read noise: 4% of the variance.
    EXPECT_TRUE(std::isnan(m.read_noise_e));
    EXPECT_TRUE(has_note(m, "read noise unknown"));
}

TEST_F(Measure, ReadNoiseOfAFaintSky)
{
    synthetic_sky sky;
    sky.overscan_columns = 20;
    sky.sky_e = 40;
    sky.read_noise_e = 8;
    const frame_measure m = measured(sky);
    EXPECT_NEAR(m.read_noise_e, sky.read_noise_e, 0.1 * sky.read_noise_e);
    // A sky of 27 ADU: Source Extractor's mode, on whole ADU, leans by
    // 0.7 ADU there, with or without stars.
    EXPECT_NEAR(m.sky_adu, sky.sky_e / sky.gain, 0.03 * sky.sky_e / sky.gain);
}

TEST_F(Measure, CosmicRaysAndSaturatedStarsAreNotStars)
{
    synthetic_sky sky;
    sky.overscan_columns = 20;
    sky.hot_pixels = 40;
    sky.tracks = 15;
    sky.saturated_stars = 6;
    const frame_measure m = measured(sky);
    EXPECT_LE(m.stars, sky.stars - sky.saturated_stars);
    EXPECT_GE(m.stars, 0.75 * (sky.stars - sky.saturated_stars));
    EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.05 * sky.fwhm_pixels);
}

TEST_F(Measure, CrowdedFrames)
{
    // Over a thousand stars: the FWHM of an even sample of 1000, the
    // sky still between them.
    synthetic_sky many;
    many.extra_keys = "PEDESTAL=-500";
    many.width = 1400;
    many.height = 1400;
    many.stars = 1500;
    const frame_measure m = measured(many);
    EXPECT_TRUE(has_note(m, "FWHM of an even sample of 1000 of "));
    EXPECT_LE(m.stars, 1000);
    EXPECT_GE(m.stars, 950);
    EXPECT_NEAR(m.fwhm_pixels, many.fwhm_pixels, 0.05 * many.fwhm_pixels);
    EXPECT_NEAR(m.sky_adu, many.sky_e / many.gain,
                0.01 * many.sky_e / many.gain);
    // Stars every 10 pixels leave no mesh its half of sky once masked: the
    // background is then SEP's clipped mode, never the nothing of a mask
    // over everything.
    synthetic_sky packed;
    packed.extra_keys = "PEDESTAL=-500";
    packed.stars = 2400;
    const frame_measure p = measured(packed);
    EXPECT_TRUE(has_note(p, "sources everywhere: background unmasked"));
    // Its sources on over 30% of it, the sky in doubt; not the 1500's.
    EXPECT_TRUE(has_note(p, "sources on "));
    EXPECT_FALSE(has_note(m, "sources on "));
    // Nor are its stars apart: its sources, found whole, are blends whose
    // sizes gather nowhere. Nor is its noise the sky's and the read noise.
    EXPECT_FALSE(has_note(p, "no stars: source extraction: "));
    EXPECT_TRUE(has_note(p, "fewer than 3 stars"));
    EXPECT_EQ(p.stars, 0);
    EXPECT_TRUE(std::isnan(p.fwhm_pixels));
    EXPECT_TRUE(std::isnan(p.read_noise_e));
    EXPECT_GT(p.sky_adu, packed.sky_e / packed.gain);
    EXPECT_LT(p.sky_adu, 3 * packed.sky_e / packed.gain);
}

TEST_F(Measure, GaussianStarsAcrossTheSeeing)
{
    // From undersampled to wide, at random sub-pixel places, each star at
    // a signal to noise of 50 at least. A Gaussian's half-flux diameter is
    // its FWHM, widened by the pixel (as sep_flux_radius's sampling has it
    // where the pixel is small beside the star).
    for (const double fwhm : {1.2, 1.6, 2.5, 3.5, 6.0, 8.0}) {
        synthetic_sky sky;
        sky.fwhm_pixels = fwhm;
        sky.least_star_e = 40000;
        sky.seed = 7 + static_cast<unsigned>(10 * fwhm);
        sky.extra_keys = "PEDESTAL=-500";
        const frame_measure m = measured(sky);
        EXPECT_NEAR(m.fwhm_pixels, fwhm, 0.03 * fwhm) << fwhm;
        if (fwhm >= 3.5) {
            EXPECT_NEAR(m.hfd_pixels,
                        std::sqrt(fwhm * fwhm + 8 * std::log(2.0) / 12),
                        0.03 * fwhm)
                << fwhm;
        }
        EXPECT_GE(m.stars, 0.9 * sky.stars) << fwhm;
        EXPECT_LE(m.stars, sky.stars) << fwhm;
        EXPECT_NEAR(m.bias_adu, 500, 0) << fwhm;
    }
}

TEST_F(Measure, MoffatStarsByTheirFit)
{
    struct moffat {
        double beta, fwhm;
    };
    const moffat cases[] = {{2.5, 2.0}, {2.5, 5.0}, {4, 3.0},
                            {4, 8.0},   {10, 2.5},  {10, 6.0}};
    for (const moffat &c : cases) {
        synthetic_sky sky;
        sky.moffat_beta = c.beta;
        sky.fwhm_pixels = c.fwhm;
        sky.least_star_e = 40000;
        sky.extra_keys = "PEDESTAL=-500";
        const frame_measure m = measured(sky);
        EXPECT_NEAR(m.fwhm_pixels, c.fwhm, 0.04 * c.fwhm)
            << c.beta << ", " << c.fwhm;
        EXPECT_NEAR(m.moffat_beta, c.beta, 0.2 * c.beta)
            << c.beta << ", " << c.fwhm;
        EXPECT_NEAR(m.elongation, 1, 0.05) << c.beta << ", " << c.fwhm;
        EXPECT_GE(m.stars, 0.9 * sky.stars) << c.beta << ", " << c.fwhm;
        // The half-flux diameter 2 alpha sqrt(2^(1/(beta-1)) - 1), of
        // alpha = FWHM / (2 sqrt(2^(1/beta) - 1)), where the pixel is small
        // beside it.
        if (c.fwhm < 5)
            continue;
        const double alpha =
            c.fwhm / (2 * std::sqrt(std::pow(2.0, 1 / c.beta) - 1));
        const double hfd =
            2 * alpha * std::sqrt(std::pow(2.0, 1 / (c.beta - 1)) - 1);
        EXPECT_NEAR(m.hfd_pixels, hfd, 0.04 * hfd) << c.beta << ", " << c.fwhm;
    }
}

TEST_F(Measure, TheStarsBesideAGalaxysKnots)
{
    // A face-on spiral whose round knots of 8 to 15 pixels, apart enough
    // to be measured, outnumber its 20 stars of 2.5 pixels: the stars'
    // FWHM, the stars counted (less those on the galaxy), and the sky said
    // to be in doubt.
    synthetic_sky sky;
    sky.width = sky.height = 512;
    sky.stars = 20;
    sky.fwhm_pixels = 2.5;
    sky.least_star_e = 40000;
    sky.knots = 50;
    sky.galaxy_e = 300;
    sky.knot_spread_pixels = 80;
    sky.knot_spacing_pixels = 40;
    sky.extra_keys = "PEDESTAL=-500";
    const frame_measure m = measured(sky);
    EXPECT_NEAR(m.fwhm_pixels, 2.5, 0.05 * 2.5);
    EXPECT_GE(m.stars, 15);
    EXPECT_LE(m.stars, 20);
    EXPECT_TRUE(has_note(m, "most sources are extended (a galaxy, a nebula): "
                            "the sky may be high"));
}

TEST_F(Measure, ShortCosmicRayTracksAreNotStars)
{
    // 60 tracks of 2 or 3 pixels, as sharp as the sharpest stars' cores,
    // among 40 stars: a few stars with a track in their aperture left out
    // too.
    for (const int pixels : {2, 3}) {
        synthetic_sky sky;
        sky.overscan_columns = 20;
        sky.stars = 40;
        sky.least_star_e = 40000;
        sky.tracks = 60;
        sky.track_pixels = pixels;
        const frame_measure m = measured(sky);
        EXPECT_GE(m.stars, 36) << pixels;
        EXPECT_LE(m.stars, 40) << pixels;
        EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.03 * sky.fwhm_pixels)
            << pixels;
    }
}

TEST_F(Measure, ASatellitesTrailAcrossTheFrame)
{
    // One source across the frame, whose disc in the sources' mask would
    // take in every mesh: the stars beside it measured as ever.
    synthetic_sky sky;
    sky.overscan_columns = 20;
    sky.trail_e_per_pixel = 20000;
    sky.least_star_e = 40000;
    const frame_measure m = measured(sky);
    EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.03 * sky.fwhm_pixels);
    EXPECT_GE(m.stars, 0.8 * sky.stars);
    EXPECT_FALSE(has_note(m, "no stars"));
    EXPECT_FALSE(has_note(m, "sources everywhere"));
}

TEST_F(Measure, ReadNoiseRecovered)
{
    // The read noise's variance a quarter of the background's or more;
    // the bias from the overscan.
    struct noise {
        double sky_e, read_noise_e, gain;
    };
    const noise cases[] = {
        {300, 10, 1.5}, {1200, 20, 0.8}, {40, 8, 1.5}, {100, 6, 2.0},
        {20, 3, 0.5}, {100, 6, 4.0}};
    for (const noise &c : cases) {
        synthetic_sky sky;
        sky.overscan_columns = 20;
        sky.sky_e = c.sky_e;
        sky.read_noise_e = c.read_noise_e;
        sky.gain = c.gain;
        const frame_measure m = measured(sky);
        EXPECT_NEAR(m.read_noise_e, c.read_noise_e, 0.03 * c.read_noise_e)
            << c.sky_e << ", " << c.read_noise_e << ", " << c.gain;
        const double noise_e =
            std::sqrt(c.sky_e + c.read_noise_e * c.read_noise_e);
        EXPECT_NEAR(m.background_rms_e, noise_e, 0.01 * noise_e)
            << c.sky_e << ", " << c.read_noise_e << ", " << c.gain;
    }
}

TEST_F(Measure, WhatTheFrameLacks)
{
    // No bias: the sky in ADU with it, and said.
    synthetic_sky sky;
    frame_measure m = measured(sky);
    EXPECT_TRUE(has_note(m, "bias unknown"));
    EXPECT_NEAR(m.sky_adu, sky.bias_adu + sky.sky_e / sky.gain, 0.01 * 1100);
    EXPECT_TRUE(std::isnan(m.sky_e_per_s_pixel));
    // An offset given in its place, and the header's pixel scale.
    measure_inputs inputs;
    inputs.offset_adu = sky.bias_adu;
    sky.extra_keys = "XPIXSZ=3.76;FOCALLEN=800";
    m = measured(sky, inputs);
    EXPECT_FALSE(has_note(m, "bias unknown"));
    EXPECT_NEAR(m.fwhm_arcsec, m.fwhm_pixels * 206.264806247 * 3.76 / 800,
                1e-9);
    // Two stars are not enough for a FWHM.
    sky.stars = 2;
    m = measured(sky, inputs);
    EXPECT_EQ(m.stars, 2);
    EXPECT_TRUE(std::isnan(m.fwhm_pixels));
    EXPECT_TRUE(has_note(m, "fewer than 3 stars"));
}

TEST_F(Measure, SkyInMagnitudesFromTheZeroPoint)
{
    synthetic_sky sky;
    sky.overscan_columns = 20;
    measure_inputs inputs;
    inputs.zero_point = 318000;
    inputs.aperture_cm = 20;
    inputs.pixel_arcsec = 1.5;
    const frame_measure m = measured(sky, inputs);
    // mag = -2.5 log10(rate / (Z D^2 p^2)), worked here from the truth.
    const double truth = -2.5 * std::log10(sky.sky_e / sky.exposure_s /
                                           (318000.0 * 400 * 2.25));
    EXPECT_NEAR(m.sky_mag_per_arcsec2, truth, 0.011);
}

TEST_F(Measure, BayerFramesAsSuperpixels)
{
    synthetic_sky sky;
    sky.overscan_columns = 20;
    sky.bayer = "RGGB";
    sky.fwhm_pixels = 5;
    const frame_measure m = measured(sky);
    EXPECT_TRUE(has_note(m, "Bayer RGGB: FWHM from 2x2 superpixels"));
    // Per native pixel.
    EXPECT_NEAR(m.sky_adu, sky.sky_e / sky.gain, 0.01 * sky.sky_e / sky.gain);
    EXPECT_NEAR(m.bias_adu, sky.bias_adu, 0.5);
    EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.1 * sky.fwhm_pixels);
}

// An RGGB frame of Moffat stars (FWHM 4, beta 3) on a grid, red and blue
// at 5% of green, its 16 bits clipped at 65535: the faint stars' greens
// peak at 3000 to 30000 ADU; with bright, two in three stars' at 1.2 to
// 3 times the clip, their red and blue not clipped.
fits_image bayer_frame_of(bool with_bright)
{
    const long width = 640, height = 400, columns = 8, rows = 5;
    const double fwhm = 4, beta = 3, sky_adu = 1000;
    const double alpha = fwhm / (2 * std::sqrt(std::pow(2.0, 1 / beta) - 1));
    std::mt19937 random(20261221);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<double> light(static_cast<std::size_t>(width * height), 0);
    for (long k = 0; k < columns * rows; ++k) {
        const double x0 = (k % columns + 0.5) * width / columns +
                          uniform(random) * 4 - 2,
                     y0 = (k / columns + 0.5) * height / rows +
                          uniform(random) * 4 - 2;
        const bool bright = k % 3 != 0;
        const double peak_adu = bright ? 65535 * (1.2 + 1.8 * uniform(random))
                                       : 3000 * std::pow(10.0, uniform(random));
        if (bright && !with_bright)
            continue;
        for (long y = std::lround(y0) - 30; y <= std::lround(y0) + 30; ++y)
            for (long x = std::lround(x0) - 30; x <= std::lround(x0) + 30;
                 ++x) {
                double sum = 0;  // on 5 x 5 points of the pixel
                for (int j = 0; j < 5; ++j)
                    for (int i = 0; i < 5; ++i) {
                        const double dx = x - x0 - 0.4 + 0.2 * i,
                                     dy = y - y0 - 0.4 + 0.2 * j;
                        sum += std::pow(1 + (dx * dx + dy * dy) /
                                                (alpha * alpha),
                                        -beta);
                    }
                light[static_cast<std::size_t>(y * width + x)] +=
                    peak_adu * sum / 25;
            }
    }
    fits_image image;
    image.type = USHORT_IMG;
    image.sizes = {width, height};
    image.keys = {{"EXPTIME", 120}, {"GAIN", 1.5}, {"SATURATE", 65535},
                  {"BAYERPAT", NAN, "RGGB"}};
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            const bool green = (x + y) % 2 == 1;
            const double value =
                sky_adu + 20 * normal(random) +
                (green ? 1 : 0.05) *
                    light[static_cast<std::size_t>(y * width + x)];
            image.pixels.push_back(
                std::fmin(65535, std::fmax(0, std::nearbyint(value))));
        }
    return image;
}

TEST_F(Measure, BayerStarsClippedInGreenAloneAreLeftOut)
{
    const std::vector<frame_measure> clipped =
        measures_of(bayer_frame_of(true), {}, "clipped.fits");
    const std::vector<frame_measure> faint =
        measures_of(bayer_frame_of(false), {}, "faint.fits");
    // A row per channel, their stars the superpixels'.
    ASSERT_EQ(clipped.size(), 3u);
    ASSERT_EQ(faint.size(), 3u);
    // The 14 faint stars, none of the 26 clipped; their profile that of
    // the same frame without the clipped stars, and of the stars drawn.
    EXPECT_LE(clipped[0].stars, 14);
    EXPECT_GE(clipped[0].stars, 11);
    EXPECT_EQ(clipped[0].stars, faint[0].stars);
    EXPECT_NEAR(faint[0].fwhm_pixels, 4, 0.05 * 4);
    EXPECT_NEAR(faint[0].moffat_beta, 3, 0.1 * 3);
    EXPECT_NEAR(clipped[0].fwhm_pixels, faint[0].fwhm_pixels,
                0.03 * faint[0].fwhm_pixels);
    EXPECT_NEAR(clipped[0].moffat_beta, faint[0].moffat_beta,
                0.05 * faint[0].moffat_beta);
}

TEST_F(Measure, RgbCubeByItsPlanes)
{
    // Three frames' pixels as the planes of one cube.
    frame cube;
    const double skies_e[] = {600, 900, 1500};
    for (int p = 0; p < 3; ++p) {
        synthetic_sky sky;
        sky.sky_e = skies_e[p];
        sky.seed = 100 + static_cast<unsigned>(p);
        sky.extra_keys = "PEDESTAL=-500";
        ASSERT_TRUE(write_synthetic_frame(path("plane.fits"), sky));
        frame plane;
        std::string fault;
        ASSERT_TRUE(read_frame(path("plane.fits"), plane, fault)) << fault;
        if (p == 0)
            cube = plane;
        else
            cube.pixels.insert(cube.pixels.end(), plane.pixels.begin(),
                               plane.pixels.end());
    }
    cube.planes = 3;
    cube.path = "cube.fits";
    std::vector<frame_measure> measures;
    std::string fault;
    ASSERT_TRUE(measure_frame(cube, {}, measures, fault)) << fault;
    ASSERT_EQ(measures.size(), 3u);
    const char *names[] = {"cube.fits [R]", "cube.fits [G]", "cube.fits [B]"};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(measures[static_cast<std::size_t>(p)].file, names[p]);
        EXPECT_NEAR(measures[static_cast<std::size_t>(p)].sky_adu,
                    skies_e[p] / 1.5, 0.01 * skies_e[p] / 1.5);
    }
}

// Whether two measures are the same number to the bit, or both NaN.
bool same_number(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) ||
           std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Measure, WholeValuesAsIntegersOrAsFloatsMeasureAlike)
{
    // One frame's values read from 16-bit integers, which the measure may
    // hold in 16 bits meanwhile, and the same values as floats, which it
    // never does: every measure the same, to the bit.
    ASSERT_TRUE(write_synthetic_frame(path("frame.fits"), synthetic_sky{}));
    frame integers;
    std::string fault;
    ASSERT_TRUE(read_frame(path("frame.fits"), integers, fault)) << fault;
    frame floats = integers;
    floats.bitpix = -32;
    std::vector<frame_measure> by_integers, by_floats;
    ASSERT_TRUE(measure_frame(integers, {}, by_integers, fault)) << fault;
    ASSERT_TRUE(measure_frame(floats, {}, by_floats, fault)) << fault;
    ASSERT_EQ(by_integers.size(), 1u);
    ASSERT_EQ(by_floats.size(), 1u);
    const frame_measure &a = by_integers[0], &b = by_floats[0];
    EXPECT_GE(a.stars, 30);
    const std::pair<double, double> pairs[] = {
        {a.sky_adu, b.sky_adu},         {a.background_rms_e, b.background_rms_e},
        {a.fwhm_pixels, b.fwhm_pixels}, {a.hfd_pixels, b.hfd_pixels},
        {a.moffat_beta, b.moffat_beta}, {a.elongation, b.elongation},
        {a.stars, b.stars},             {a.saturation_adu, b.saturation_adu}};
    for (const auto &[x, y] : pairs)
        EXPECT_TRUE(same_number(x, y)) << x << " and " << y;
    EXPECT_EQ(a.notes, b.notes);
}

TEST_F(Measure, FramesThatCannotBeMeasured)
{
    struct refusal {
        synthetic_sky sky;
        measure_inputs inputs;
        const char *fault_start;
    };
    synthetic_sky no_exposure;
    no_exposure.write_exposure = false;
    measure_inputs bad_gain;
    bad_gain.gain = -1;
    measure_inputs zero_exposure;
    zero_exposure.exposure_s = 0;
    synthetic_sky narrow;
    narrow.width = 3;
    narrow.height = 100;
    narrow.stars = 0;
    const refusal refusals[] = {
        {narrow, {}, "3 x 100 pixels: too small to measure (16 x 16"},
        {no_exposure, {}, "no EXPTIME, EXPOSURE or EXP_TIME"},
        {synthetic_sky{}, bad_gain, "a gain of"},
        {synthetic_sky{}, zero_exposure, "an exposure of"},
    };
    for (const refusal &r : refusals) {
        ASSERT_TRUE(write_synthetic_frame(path("f.fits"), r.sky));
        frame image;
        std::string fault;
        ASSERT_TRUE(read_frame(path("f.fits"), image, fault)) << fault;
        std::vector<frame_measure> measures;
        EXPECT_FALSE(measure_frame(image, r.inputs, measures, fault));
        EXPECT_EQ(fault.rfind(r.fault_start, 0), 0u) << fault;
    }
}

// Stars whose highest pixel the test sets: four just under the clip level,
// in the frame's upper row, four just over it in its lower.
fits_image clipped_stars(int type, double sky, double noise, double under,
                         double over)
{
    fits_image image;
    image.type = type;
    image.sizes = {240, 160};
    image.pixels = sky_field(240, 160, sky, noise, 9);
    image.keys = plain_keys;
    for (long i = 0; i < 4; ++i)
        for (const auto &[y, peak] : {std::pair{40L, under}, {120L, over}}) {
            const long x = 30 + 60 * i;
            add_star(image.pixels, 240, x, y, peak - sky);
            image.pixels[static_cast<std::size_t>(y * 240 + x)] = peak;
        }
    return image;
}

TEST_F(Measure, TheClipLevelDecidesTheStarsKept)
{
    // 90% of the largest value of the type, BZERO applied (an unsigned
    // 16-bit frame's 32768), else SATURATE.
    struct clip {
        int type;
        double sky, noise, under, over;
        std::vector<fits_key> keys;
    };
    const clip cases[] = {
        {BYTE_IMG, 20, 2, 226, 233, {}},            // 0.9 x 255 = 229.5
        {USHORT_IMG, 1000, 10, 58960, 59000, {}},   // 0.9 x 65535 = 58981.5
        {SHORT_IMG, 1000, 10, 29470, 29510, {}},    // 0.9 x 32767 = 29490.3
        {FLOAT_IMG, 1000, 10, 4985, 5015, {{"SATURATE", 5000}}},
        {USHORT_IMG, 1000, 10, 19985, 20015, {{"SATURATE", 20000}}},
    };
    for (const clip &c : cases) {
        fits_image image =
            clipped_stars(c.type, c.sky, c.noise, c.under, c.over);
        image.keys.insert(image.keys.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(measures_of(image).at(0).stars, 4)
            << "type " << c.type << ", clip between " << c.under << " and "
            << c.over;
    }
}

TEST_F(Measure, PixelsWithoutAValueOfEveryKind)
{
    // NaN and either infinity in a float frame, BLANK in an integer one:
    // each pixel counted once and named for what it may be.
    struct holes {
        int type, nans, infinities, negative_infinities;
        const char *note;
    };
    const holes cases[] = {
        {FLOAT_IMG, 7, 5, 3,
         "15 pixels without a value (NaN/Inf/BLANK) skipped"},
        {SHORT_IMG, 12, 0, 0,
         "12 pixels without a value (NaN/Inf/BLANK) skipped"},
        {FLOAT_IMG, 0, 1, 0, "1 pixel without a value (NaN/Inf/BLANK) skipped"},
    };
    for (const holes &c : cases) {
        fits_image image = sky_image();
        image.type = c.type;
        std::size_t at = 5;
        const auto put = [&](int count, double value) {
            for (int k = 0; k < count; ++k, at += 997)
                image.pixels[at] = value;
        };
        put(c.nans, NAN);
        put(c.infinities, INFINITY);
        put(c.negative_infinities, -INFINITY);
        const frame_measure m = measures_of(image).at(0);
        EXPECT_TRUE(has_note(m, c.note)) << c.note;
        EXPECT_EQ(m.pixels_without_value,
                  c.nans + c.infinities + c.negative_infinities);
        // None of them in the sky: 1000 less the bias of 100.
        EXPECT_NEAR(m.sky_adu, 900, 1) << c.note;
    }
}

TEST_F(Measure, ABayerCellWithoutAValueIsLeftOut)
{
    // The left half's every 2x2 cell has one pixel without a value, in
    // each of the four places in turn, and three at five times the sky:
    // summed, such a superpixel would lift the sky far above 1000. Three
    // cells of the right half have two each.
    fits_image image = sky_image(512, 256);
    image.keys.push_back({"BAYERPAT", NAN, "RGGB"});
    constexpr long width = 512;
    const auto place = [](long cx, long cy, int k) {
        return static_cast<std::size_t>((2 * cy + k / 2) * width + 2 * cx +
                                        k % 2);
    };
    for (long cy = 0; cy < 128; ++cy)
        for (long cx = 0; cx < 128; ++cx)
            for (int k = 0; k < 4; ++k)
                image.pixels[place(cx, cy, k)] =
                    k == (cx + cy) % 4 ? NAN : 5000;
    for (long cx : {150L, 190L, 230L})
        for (int k : {0, 3})
            image.pixels[place(cx, 64, k)] = NAN;
    const frame_measure m = measures_of(image).at(0);
    EXPECT_NEAR(m.sky_adu, 900, 1);
    EXPECT_EQ(m.pixels_without_value, 128 * 128 + 6);
    EXPECT_TRUE(has_note(
        m, "16390 pixels without a value (NaN/Inf/BLANK) skipped"));
}

TEST_F(Measure, AnExposureKeyThatIsNotANumber)
{
    fits_image image = sky_image();
    image.keys = {{"EXPTIME", NAN, "abc"}, {"EGAIN", 1}, {"PEDESTAL", -100}};
    ASSERT_TRUE(write_fits(path("abc.fits"), image));
    EXPECT_EQ(refusal_of(path("abc.fits")),
              "EXPTIME 'abc' is not a number, and no --exposure");
    measure_inputs given;
    given.exposure_s = 30;
    EXPECT_EQ(refusal_of(path("abc.fits"), given), "measured");
    // EXPOSURE stands in for it.
    image.keys.push_back({"EXPOSURE", 45});
    EXPECT_EQ(measures_of(image).at(0).exposure_s, 45);
}

TEST_F(Measure, ACubeOfOnePlaneIsAFrame)
{
    fits_image flat = sky_image();
    flat.keys.push_back({"SATURATE", 60000});
    for (long i = 0; i < 4; ++i)
        add_star(flat.pixels, 200, 40 + 40 * i, 100, 3000);
    fits_image cube = flat;
    cube.sizes.push_back(1);
    const frame_measure f = measures_of(flat, {}, "flat.fits").at(0);
    const std::vector<frame_measure> c = measures_of(cube, {}, "cube.fits");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].file, path("cube.fits"));
    EXPECT_EQ(c[0].sky_adu, f.sky_adu);
    EXPECT_EQ(c[0].background_rms_e, f.background_rms_e);
    EXPECT_EQ(c[0].fwhm_pixels, f.fwhm_pixels);
    EXPECT_EQ(c[0].stars, 4);
}

TEST_F(Measure, TrimsecIsTheSectionMeasured)
{
    // TRIMSEC takes the right 200 columns of a frame whose left 100 hold
    // four times the sky: its measures are those of a frame of the 200.
    fits_image whole = sky_image(300, 200, 4);
    whole.keys.push_back({"SATURATE", 60000});
    for (long i = 0; i < 5; ++i)
        add_star(whole.pixels, 300, 130 + 35 * i, 60 + 20 * i, 4000);
    fits_image right = whole;
    right.sizes = {200, 200};
    right.pixels.clear();
    for (long y = 0; y < 200; ++y)
        for (long x = 0; x < 300; ++x) {
            double &p = whole.pixels[static_cast<std::size_t>(y * 300 + x)];
            if (x >= 100)
                right.pixels.push_back(p);
            else
                p += 3000;
        }
    whole.keys.push_back({"TRIMSEC", NAN, "[101:300,1:200]"});
    const frame_measure w = measures_of(whole, {}, "whole.fits").at(0);
    const frame_measure r = measures_of(right, {}, "right.fits").at(0);
    EXPECT_EQ(w.sky_adu, r.sky_adu);
    EXPECT_EQ(w.background_rms_e, r.background_rms_e);
    EXPECT_EQ(w.fwhm_pixels, r.fwhm_pixels);
    EXPECT_EQ(w.stars, 5);
    EXPECT_NEAR(w.sky_adu, 900, 1);
}

TEST_F(Measure, RdnoiseIsTheReadNoise)
{
    // Whatever the sky's noise says.
    fits_image image = sky_image();
    image.keys.push_back({"RDNOISE", 5});
    EXPECT_EQ(measures_of(image).at(0).read_noise_e, 5);
}

// A frame of 200 x 160 pixels of sky (1000) and, in columns 201 to 220
// and rows 11 to 150, its overscan: each pixel a value of its own, lower
// the nearer it is to an edge, so that a row or a column more or less at
// any edge moves the median. Beside it, 100000 above, below and on the
// right; the sky on the left.
fits_image overscan_frame(std::vector<double> &overscan)
{
    fits_image image = sky_image(240, 160, 6);
    for (long y = 0; y < 160; ++y)
        for (long x = 200; x < 240; ++x) {
            const bool inside = x < 220 && y >= 10 && y < 150;
            const long ring = std::min({x - 200, 219 - x, y - 10, 149 - y});
            const double value =
                inside ? 500 + 10 * ring + 0.003 * ((y - 10) * 20 + x - 200)
                       : 100000;
            image.pixels[static_cast<std::size_t>(y * 240 + x)] = value;
            if (inside)
                overscan.push_back(static_cast<float>(value));
        }
    image.keys.push_back({"BIASSEC", NAN, "[201:220,11:150]"});
    image.keys.push_back({"TRIMSEC", NAN, "[1:200,1:160]"});
    return image;
}

TEST_F(Measure, TheBiasIsTheOverscansMedianWithinItsBounds)
{
    std::vector<double> overscan;
    fits_image image = overscan_frame(overscan);
    // The median by sorting: an even count, the two middle values' mean.
    std::sort(overscan.begin(), overscan.end());
    ASSERT_EQ(overscan.size(), 2800u);
    const double median = (overscan[1399] + overscan[1400]) / 2;
    const frame_measure m = measures_of(image).at(0);
    EXPECT_EQ(m.bias_adu, median);
    EXPECT_NEAR(m.sky_adu, 1000 - median, 1);
    // Without BIASSEC the same pixels' bias is PEDESTAL's.
    image.keys.erase(image.keys.end() - 2);
    EXPECT_EQ(measures_of(image).at(0).bias_adu, 100);
}

TEST_F(Measure, TheOverscanInTheSectionIsLeftOut)
{
    // 50 columns of sky and 30 of overscan at twice the sky's noise above
    // it, of which TRIMSEC takes in 10 and cuts the ends: those within it
    // are left out as pixels without a value would be. The section is one
    // background mesh, whose every pixel moves the sky.
    fits_image with_overscan = sky_image(80, 70, 7);
    fits_image with_holes = with_overscan;
    for (long y = 0; y < 70; ++y)
        for (long x = 50; x < 80; ++x) {
            const auto i = static_cast<std::size_t>(y * 80 + x);
            with_overscan.pixels[i] = with_holes.pixels[i] =
                with_overscan.pixels[i] + 20;
            if (x < 60 && y >= 4 && y < 64)
                with_holes.pixels[i] = NAN;
        }
    with_overscan.keys.push_back({"BIASSEC", NAN, "[51:80,1:70]"});
    for (fits_image *image : {&with_overscan, &with_holes}) {
        image->keys.push_back({"TRIMSEC", NAN, "[1:60,5:64]"});
        image->keys.erase(image->keys.begin() + 2);  // PEDESTAL
    }
    const frame_measure o = measures_of(with_overscan, {}, "o.fits").at(0);
    const frame_measure h = measures_of(with_holes, {}, "h.fits").at(0);
    EXPECT_EQ(h.pixels_without_value, 10 * 60);
    EXPECT_NEAR(o.sky_adu + o.bias_adu, h.sky_adu, 1e-9 * h.sky_adu);
    EXPECT_EQ(o.background_rms_e, h.background_rms_e);
}

// bytes gzipped into file, then count members of a mebibyte of zeros each,
// as gzip -c of several files in one would write them.
void gzip_with_zeros(const std::string &file, const std::string &bytes,
                     int zero_mebibytes)
{
    const std::string zeros_file = file + ".zeros";
    gzFile zeros = gzopen(zeros_file.c_str(), "wb9");
    const std::string mebibyte(1 << 20, '\0');
    gzwrite(zeros, mebibyte.data(), static_cast<unsigned>(mebibyte.size()));
    gzclose(zeros);
    std::ifstream in(zeros_file, std::ios::binary);
    const std::string member((std::istreambuf_iterator<char>(in)), {});
    gzFile out = gzopen(file.c_str(), "wb9");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    std::ofstream more(file, std::ios::binary | std::ios::app);
    for (int k = 0; k < zero_mebibytes; ++k)
        more << member;
}

std::string bytes_of(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// work() with the address space bounded to the process's now and extra
// bytes more; unbounded under AddressSanitizer, whose shadow takes
// terabytes of it.
template <class Work>
void within_address_space(std::size_t extra, Work work)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit bounded{
        pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extra,
        before.rlim_max};
    if (!address_sanitizer) {
        ASSERT_EQ(setrlimit(RLIMIT_AS, &bounded), 0);
    }
    work();
    if (!address_sanitizer) {
        ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    }
}

TEST_F(Measure, GzippedFramesExpandNoFurtherThanDeclared)
{
    // A header that declares 100 x 100 16-bit pixels, in 2880 + 20160
    // bytes, then 256 MiB of zeros: read past the one block after them, no
    // further.
    fits_image small;
    small.type = SHORT_IMG;
    small.sizes = {100, 100};
    small.pixels.assign(10000, 7);
    small.keys = plain_keys;
    ASSERT_TRUE(write_fits(path("small.fits"), small));
    gzip_with_zeros(path("bomb.fits.gz"), bytes_of(path("small.fits")), 256);
    within_address_space(std::size_t{128} << 20, [&] {
        EXPECT_EQ(refusal_of(path("bomb.fits.gz")),
                  "gzipped, it expands past 25920 bytes, more than its "
                  "headers declare");
    });
    // A 200 x 200 float frame, 2880 + 161280 bytes, and its image in an
    // extension: read whole, the same pixels as the file's.
    ASSERT_TRUE(write_fits(path("sky.fits"), sky_image()));
    gzip_with_zeros(path("sky.fits.gz"), bytes_of(path("sky.fits")), 0);
    frame plain, expanded;
    std::string fault;
    ASSERT_TRUE(read_frame(path("sky.fits"), plain, fault)) << fault;
    ASSERT_TRUE(read_frame(path("sky.fits.gz"), expanded, fault)) << fault;
    EXPECT_EQ(expanded.pixels, plain.pixels);
    EXPECT_EQ(expanded.exposure_s, 60);
    // Declared past a thread's share of the memory, refused unread.
    EXPECT_FALSE(read_frame(path("sky.fits.gz"), expanded, fault, 100000));
    EXPECT_EQ(fault, "gzipped, its headers declare more than 100000 bytes, "
                     "its share of the memory available");
    // Its bytes and the block after them, which it lacks, held while its
    // 40000 pixels take 4 + 4 + 1 bytes each: its floats, the plane's copy
    // and its mask.
    const std::size_t expanded_bytes = 164160 + 2880, pixel_bytes = 40000 * 9;
    EXPECT_TRUE(read_frame(path("sky.fits.gz"), expanded, fault,
                           expanded_bytes + pixel_bytes))
        << fault;
    EXPECT_FALSE(read_frame(path("sky.fits.gz"), expanded, fault,
                            expanded_bytes + pixel_bytes - 1));
    EXPECT_EQ(fault, "200 x 200 pixels: more than its share of the memory "
                     "available (359999 bytes)");
    EXPECT_TRUE(expanded.pixels.empty());
}

TEST_F(Measure, GzippedImageExtension)
{
    fitsfile *file = nullptr;
    int status = 0;
    const std::string target = "!" + path("extension.fits");
    fits_create_file(&file, target.c_str(), &status);
    fits_create_img(file, SHORT_IMG, 0, nullptr, &status);
    long sizes[2] = {200, 200};
    fits_create_img(file, FLOAT_IMG, 2, sizes, &status);
    double exposure = 60;
    fits_update_key(file, TDOUBLE, "EXPTIME", &exposure, nullptr, &status);
    std::vector<double> pixels = sky_field(200, 200, 1000, 10, 3);
    long first[2] = {1, 1};
    fits_write_pix(file, TDOUBLE, first, 40000, pixels.data(), &status);
    fits_close_file(file, &status);
    ASSERT_EQ(status, 0);
    gzip_with_zeros(path("extension.fits.gz"), bytes_of(path("extension.fits")),
                    0);
    frame image;
    std::string fault;
    ASSERT_TRUE(read_frame(path("extension.fits.gz"), image, fault)) << fault;
    EXPECT_EQ(image.pixels.size(), 40000u);
    EXPECT_EQ(image.pixels[123], static_cast<float>(pixels[123]));
}

TEST_F(Measure, FilesThatCannotBeRead)
{
    const auto keyed = [this](const std::string &name,
                              std::vector<fits_key> keys,
                              std::vector<long> sizes = {200, 150}) {
        fits_image image = sky_image(200, 150);
        image.sizes = sizes;
        image.pixels.resize(static_cast<std::size_t>(
            sizes[0] * sizes[1] * (sizes.size() > 2 ? sizes[2] : 1)), 1000);
        image.keys.insert(image.keys.end(), keys.begin(), keys.end());
        EXPECT_TRUE(write_fits(path(name), image));
        return path(name);
    };
    const auto bytes = [this](const std::string &name,
                              const std::string &text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    };
    ASSERT_TRUE(write_fits(path("sky.fits"), sky_image()));
    gzip_with_zeros(path("sky.fits.gz"), bytes_of(path("sky.fits")), 0);
    const std::string gzipped = bytes_of(path("sky.fits.gz"));
    const std::string plain = bytes_of(path("sky.fits"));
    gzip_with_zeros(path("half.fits.gz"), plain.substr(0, plain.size() / 2), 0);
    const std::pair<std::string, std::string> refusals[] = {
        {keyed("two.fits", {}, {200, 150, 2}),
         "a 3-axis image whose third axis is neither 1 nor 3 (RGB)"},
        {bytes("cut.fits.gz", gzipped.substr(0, gzipped.size() / 2)),
         "gzipped, but its stream is broken ("},
        {path("half.fits.gz"),
         "gzipped, it ends before the data that its headers declare"},
        {bytes("frame.fits.bz2", "BZh91AY&SY"),
         "compressed with bzip2: give it uncompressed or gzipped"},
        {bytes("frame.fits.Z", "\x1f\x9d\x90"),
         "compressed with compress: give it uncompressed or gzipped"},
    };
    for (const auto &[file, fault] : refusals)
        EXPECT_EQ(refusal_of(file).rfind(fault, 0), 0u)
            << file << ": " << refusal_of(file);
}

// The bytes gzipped, as a string.
std::string gzipped(const std::string &folder, const std::string &bytes)
{
    const std::string file = folder + "/gzipped.gz";
    gzip_with_zeros(file, bytes, 0);
    return bytes_of(file);
}

TEST_F(Measure, TileCompressedFramesWithinTheirShareOfMemory)
{
    // 20000 x 20000 pixels of 7 in tiles of 100 rows: 4e8 pixels, 3.6 GB
    // to measure, in a few kilobytes. Refused before any tile is expanded,
    // whatever memory the machine has.
    const std::string tile =
        gzipped(folder_, std::string(20000 * 100, '\7'));
    const std::string bomb = tile_compressed_file(20000, 20000, 100, tile);
    std::ofstream(path("bomb.fits.fz"), std::ios::binary) << bomb;
    gzip_with_zeros(path("bomb.fits.gz"), bomb, 0);
    const std::size_t share_bytes = std::size_t{256} << 20;
    within_address_space(std::size_t{1} << 30, [&] {
        frame image;
        std::string fault;
        EXPECT_FALSE(read_frame(path("bomb.fits.fz"), image, fault,
                                share_bytes));
        EXPECT_EQ(fault, "20000 x 20000 pixels: more than its share of the "
                         "memory available (268435456 bytes)");
        // Gzipped, its expanded bytes are taken from that share.
        EXPECT_FALSE(read_frame(path("bomb.fits.gz"), image, fault,
                                share_bytes));
        EXPECT_EQ(fault.rfind("20000 x 20000 pixels: more than its share of "
                              "the memory available (2684",
                              0),
                  0u)
            << fault;
        EXPECT_NE(fault, "20000 x 20000 pixels: more than its share of the "
                         "memory available (268435456 bytes)");
    });
    // The same tiles, 400 rows of them: read as cfitsio expands them.
    std::ofstream(path("small.fits.fz"), std::ios::binary)
        << tile_compressed_file(20000, 400, 100, tile);
    frame image;
    std::string fault;
    ASSERT_TRUE(read_frame(path("small.fits.fz"), image, fault)) << fault;
    EXPECT_EQ(image.width, 20000);
    EXPECT_EQ(image.height, 400);
    EXPECT_EQ(image.pixels, std::vector<float>(20000 * 400, 7.0f));
}

// A random groups primary HDU (GROUPS = T, NAXIS1 = 0) of GCOUNT 3 groups
// of PCOUNT 2 parameters and 64 x 64 16-bit values: (2 + 64 x 64) x 3 x 2
// bytes of data, as the FITS standard counts them.
std::string random_groups_hdu()
{
    std::string data((2 + 64 * 64) * 3 * 2, '\0');
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    return fits_header({fits_card("SIMPLE", "T"), fits_card("BITPIX", "16"),
                        fits_card("NAXIS", "3"), fits_card("NAXIS1", "0"),
                        fits_card("NAXIS2", "64"), fits_card("NAXIS3", "64"),
                        fits_card("GROUPS", "T"), fits_card("PCOUNT", "2"),
                        fits_card("GCOUNT", "3"), fits_card("EXTEND", "T"),
                        fits_card("EXPTIME", "60")}) +
           data;
}

TEST_F(Measure, RandomGroupsAreNoImage)
{
    // Then an image extension of 100 x 100 16-bit pixels of 7.
    std::string pixels;
    for (int i = 0; i < 100 * 100; ++i)
        pixels += std::string{'\0', '\7'};
    pixels.resize((pixels.size() + 2879) / 2880 * 2880, '\0');
    const std::string extension =
        fits_header({"XTENSION= 'IMAGE   '", fits_card("BITPIX", "16"),
                     fits_card("NAXIS", "2"), fits_card("NAXIS1", "100"),
                     fits_card("NAXIS2", "100"), fits_card("PCOUNT", "0"),
                     fits_card("GCOUNT", "1"), fits_card("EXPTIME", "60")}) +
        pixels;
    const std::string alone = random_groups_hdu(),
                      with_image = alone + extension;
    for (const auto &[name, bytes] :
         {std::pair{"groups.fits", alone}, {"groups_image.fits", with_image}}) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        gzip_with_zeros(path(name) + ".gz", bytes, 0);
    }
    for (const char *name : {"groups.fits", "groups.fits.gz"})
        EXPECT_EQ(refusal_of(path(name)), "random groups, not an image")
            << name;
    for (const char *name : {"groups_image.fits", "groups_image.fits.gz"}) {
        frame image;
        std::string fault;
        ASSERT_TRUE(read_frame(path(name), image, fault)) << name << fault;
        EXPECT_EQ(image.width, 100);
        EXPECT_EQ(image.pixels, std::vector<float>(10000, 7.0f)) << name;
    }
}

TEST_F(Measure, GzippedHeadersThatNeverEnd)
{
    // A reading that went back over its cards at each block would take
    // minutes: killed past one.
    alarm(60);
    // SIMPLE and then blank cards: expanded no further than the share, or
    // than the cards a header may have.
    const std::string start = fits_card("SIMPLE", "T");
    gzip_with_zeros(path("blank.fits.gz"),
                    start + std::string(80 * 20000, ' '), 0);
    gzip_with_zeros(path("endless.fits.gz"),
                    start + std::string(80 * 250000, ' '), 0);
    frame image;
    std::string fault;
    EXPECT_FALSE(read_frame(path("blank.fits.gz"), image, fault, 100000));
    EXPECT_EQ(fault, "gzipped, it expands past 100000 bytes, its share of the "
                     "memory available");
    EXPECT_FALSE(read_frame(path("endless.fits.gz"), image, fault));
    EXPECT_EQ(fault, "gzipped, a header of more than 200000 cards");
    // 200000 cards and END: a header, which cfitsio reads.
    std::vector<std::string> cards = {fits_card("SIMPLE", "T"),
                                      fits_card("BITPIX", "16"),
                                      fits_card("NAXIS", "0")};
    cards.resize(200000);
    gzip_with_zeros(path("long.fits.gz"), fits_header(cards), 0);
    EXPECT_EQ(refusal_of(path("long.fits.gz")),
              "no image in it (NAXIS 0 and no image extension)");
    alarm(0);
}

}  // namespace
