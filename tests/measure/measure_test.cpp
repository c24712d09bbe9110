// The measures of frames made to order (synthetic_frame.h), against the
// truth they were drawn from: the sky within 1%, the FWHM within 5%, the
// read noise within 10%, cosmic rays and saturated stars not counted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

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
    std::string folder_;
};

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
    many.extra_keys = "OFFSET=500";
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
    packed.extra_keys = "OFFSET=500";
    packed.stars = 2400;
    const frame_measure p = measured(packed);
    EXPECT_TRUE(has_note(p, "sources everywhere: background unmasked"));
    // Nor are its stars apart, nor its noise the sky's and the read noise.
    EXPECT_TRUE(has_note(p, "no stars: source extraction: "));
    EXPECT_TRUE(std::isnan(p.fwhm_pixels));
    EXPECT_TRUE(std::isnan(p.read_noise_e));
    EXPECT_GT(p.sky_adu, packed.sky_e / packed.gain);
    EXPECT_LT(p.sky_adu, 3 * packed.sky_e / packed.gain);
}

TEST_F(Measure, FwhmAcrossTheSeeing)
{
    for (const double fwhm : {2.5, 3.5, 6.0}) {
        synthetic_sky sky;
        sky.fwhm_pixels = fwhm;
        sky.extra_keys = "OFFSET=500";
        const frame_measure m = measured(sky);
        EXPECT_NEAR(m.fwhm_pixels, fwhm, 0.05 * fwhm) << fwhm;
        EXPECT_NEAR(m.bias_adu, 500, 0) << fwhm;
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
    EXPECT_TRUE(has_note(m, "Bayer RGGB: 2x2 superpixels"));
    // Per native pixel.
    EXPECT_NEAR(m.sky_adu, sky.sky_e / sky.gain, 0.01 * sky.sky_e / sky.gain);
    EXPECT_NEAR(m.bias_adu, sky.bias_adu, 0.5);
    EXPECT_NEAR(m.fwhm_pixels, sky.fwhm_pixels, 0.1 * sky.fwhm_pixels);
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
        sky.extra_keys = "OFFSET=500";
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
        {no_exposure, {}, "no EXPTIME or EXPOSURE"},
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

}  // namespace
