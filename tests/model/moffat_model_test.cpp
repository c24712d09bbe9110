// The Moffat star's box shares against tests/model/moffat_reference.py: the
// profile summed on a fine grid of cells, apart from the program's Gamma
// mixture of Gaussians; and against what the profile's form alone says.
#include "moffat_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "exposure_model.h"
#include "gaussian_model.h"

namespace {

struct Share {
    double fwhm_arcsec, pixel_arcsec;
    std::int64_t box_pixels;
    double beta;
    // Expected: centred on the box, and averaged over the star's place.
    double centred, random;
};

const Share shares[] = {
    {3.0, 1.0, 1, 4.765, 0.0789974731186, 0.075121604296},
    {3.0, 1.0, 3, 4.765, 0.490057642344, 0.476022822071},
    {3.0, 1.0, 5, 4.765, 0.800483718125, 0.791198756806},
    {3.0, 1.0, 4, 4.765, 0.672372823515, 0.659700359165},
    {2.5, 1.58, 3, 2.5, 0.733899377424, 0.713021155097},
    {2.5, 1.58, 2, 2.5, 0.522158890576, 0.487303851628},
    {1.0, 2.0, 1, 1.5, 0.494933753887, 0.373863200242},
    {1.0, 2.0, 2, 1.5, 0.71851516256, 0.690871387497},
    {2.0, 0.5, 9, 1.2, 0.299566855924, 0.298791646636},
    {2.0, 0.5, 8, 1.2, 0.272281095907, 0.271350371289},
    {3.0, 1.0, 7, 20.0, 0.9796635696, 0.97665111985},
    {3.0, 1.0, 6, 20.0, 0.948809454131, 0.942657229128},
    {4.0, 3.0, 1, 3.0, 0.286866506124, 0.239708362463},
    {1.5, 0.4, 15, 10.0, 0.999501845504, 0.999463413234},
};

TEST(MoffatBoxes, HoldTheFineGridsShares)
{
    for (const Share &s : shares) {
        const double centred = moffat_box_share(s.fwhm_arcsec, s.pixel_arcsec,
                                                s.box_pixels, s.beta);
        const double random = moffat_box_share_averaged(
            s.fwhm_arcsec, s.pixel_arcsec, s.box_pixels, s.beta);
        EXPECT_NEAR(centred / s.centred, 1, 1e-9)
            << s.fwhm_arcsec << " " << s.box_pixels << " " << s.beta;
        EXPECT_NEAR(random / s.random, 1, 1e-9)
            << s.fwhm_arcsec << " " << s.box_pixels << " " << s.beta;
        // The model's choice of the two, by profile and phase.
        const star_profile moffat = {star_psf::moffat, s.beta};
        EXPECT_EQ(box_share(s.fwhm_arcsec, s.pixel_arcsec, s.box_pixels,
                            star_phase::centred, moffat),
                  centred);
        EXPECT_EQ(box_share(s.fwhm_arcsec, s.pixel_arcsec, s.box_pixels,
                            star_phase::random, moffat),
                  random);
    }
}

// A centred square box holds the circle inscribed in it and lies in the
// one about it: its share lies between the light within radius h and
// within h sqrt(2), 1 - (1 + R^2/alpha^2)^(1 - beta) of R, for heavy
// wings and wide boxes the grid cannot reach.
TEST(MoffatBoxes, LieBetweenTheirCircles)
{
    for (const double beta : {1.01, 1.1, 1.5, 3.0, 20.0})
        for (const std::int64_t n : {1, 3, 11, 101, 1001}) {
            const double fwhm_arcsec = 2, pixel_arcsec = 0.7;
            const double alpha = fwhm_arcsec /
                                 (2 * std::sqrt(std::pow(2, 1 / beta) - 1));
            const auto within = [&](double radius) {
                return 1 - std::pow(1 + radius * radius / (alpha * alpha),
                                    1 - beta);
            };
            const double h = static_cast<double>(n) * pixel_arcsec / 2;
            const double share =
                moffat_box_share(fwhm_arcsec, pixel_arcsec, n, beta);
            EXPECT_GE(share, within(h) - 1e-15) << beta << " " << n;
            EXPECT_LE(share, within(h * std::sqrt(2.0)) + 1e-15)
                << beta << " " << n;
        }
}

// As beta grows, [1 + r^2/alpha^2]^-beta of the same FWHM tends to the
// Gaussian exp(-r^2 / (2 sigma^2)), the shares as 1/beta.
TEST(MoffatBoxes, TendToTheGaussiansAsBetaGrows)
{
    for (const std::int64_t n : {1, 2, 3, 6, 9}) {
        const double fwhm_arcsec = 3, pixel_arcsec = 1;
        const double gaussian = gaussian_box_share(fwhm_arcsec, pixel_arcsec, n);
        const double averaged =
            gaussian_box_share_averaged(fwhm_arcsec, pixel_arcsec, n);
        double last_gap = INFINITY, last_averaged_gap = INFINITY;
        for (const double beta : {1e2, 1e3, 1e4}) {
            const double gap =
                moffat_box_share(fwhm_arcsec, pixel_arcsec, n, beta) - gaussian;
            const double averaged_gap =
                moffat_box_share_averaged(fwhm_arcsec, pixel_arcsec, n, beta) -
                averaged;
            EXPECT_LT(std::fabs(gap), 3 / beta) << n << " " << beta;
            EXPECT_LT(std::fabs(averaged_gap), 3 / beta) << n << " " << beta;
            if (std::isfinite(last_gap)) {
                // Ten times closer at ten times the beta.
                EXPECT_NEAR(last_gap / gap, 10, 1) << n << " " << beta;
                EXPECT_NEAR(last_averaged_gap / averaged_gap, 10, 1)
                    << n << " " << beta;
            }
            last_gap = gap;
            last_averaged_gap = averaged_gap;
        }
    }
}

// Limiting magnitudes at SNR 5 of moffat_reference.py: every box searched
// in full on the fine grid's shares.
struct Plan {
    double fwhm_arcsec, beta, aperture_cm, focal_ratio, pixel_microns,
        exposure_s;
    std::int32_t exposure_count;
    double read_noise_e, sky_mag_per_arcsec2;
    star_phase phase;
    // Expected:
    double limiting_magnitude;
    std::int64_t box_pixels;
};

const Plan plans[] = {
    {2.5, 4.765, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, star_phase::centred,
     21.4979877867, 5},
    {2.5, 2.5, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, star_phase::centred,
     21.2982622527, 5},
    {2.5, 4.765, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, star_phase::random,
     21.5082008879, 4},
    {4.0, 1.5, 10.2, 7, 3.76, 3600, 10, 8, 19, star_phase::random,
     18.4633515357, 6},
};

TEST(MoffatModel, ReachesTheFineGridsLimits)
{
    for (const Plan &plan : plans) {
        detection_terms terms = maglim_terms;
        terms.read_variance = plan.read_noise_e * plan.read_noise_e;
        terms.sky_rate = sky_rate_of_brightness(plan.sky_mag_per_arcsec2);
        const box_result limit = gaussian_limiting_magnitude(
            plan.fwhm_arcsec, plan.aperture_cm,
            pixel_scale_arcsec(plan.aperture_cm, plan.focal_ratio,
                               plan.pixel_microns),
            plan.exposure_s, plan.exposure_count, terms, {nullptr, 0},
            plan.phase, {star_psf::moffat, plan.beta});
        EXPECT_NEAR(limit.value, plan.limiting_magnitude, 1e-9) << plan.beta;
        EXPECT_EQ(limit.box_pixels, plan.box_pixels) << plan.beta;
    }
}

// The box model with a Moffat star: its search runs on the Moffat's
// shares. A box's light, at a limit it reaches, is what the SNR needs.
TEST(MoffatModel, SearchesTheMoffatsShares)
{
    const detection_terms terms = maglim_terms;
    const double fwhm_arcsec = 3, aperture_cm = 20, pixel_arcsec = 1;
    const double exposure_s = 3600;
    const std::int32_t count = 10;
    for (const star_phase phase : {star_phase::centred, star_phase::random})
        for (const double beta : {1.5, 4.765, 20.0}) {
            const star_profile moffat = {star_psf::moffat, beta};
            const box_result limit = gaussian_limiting_magnitude(
                fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s, count,
                terms, {nullptr, 0}, phase, moffat);
            // The star at the limit gives the SNR in the box named.
            const double n = static_cast<double>(limit.box_pixels);
            const double signal =
                box_share(fwhm_arcsec, pixel_arcsec, limit.box_pixels, phase,
                          moffat) *
                terms.zero_point_rate * aperture_cm * aperture_cm *
                exposure_s * std::pow(10.0, -0.4 * limit.value);
            const double background =
                n * n *
                ((terms.sky_rate * aperture_cm * aperture_cm * pixel_arcsec *
                      pixel_arcsec +
                  terms.dark_rate) *
                     exposure_s +
                 count * terms.read_variance);
            EXPECT_NEAR(signal / std::sqrt(signal + background), 5, 1e-9)
                << beta;
            const box_result snr = gaussian_star_snr(
                fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s, count,
                limit.value, terms, {nullptr, 0}, phase, moffat);
            EXPECT_NEAR(snr.value, 5, 1e-9) << beta;
            EXPECT_EQ(snr.box_pixels, limit.box_pixels);
            const box_result reach = gaussian_exposure_for_magnitude(
                fwhm_arcsec, aperture_cm, pixel_arcsec, limit.value, count,
                terms, {nullptr, 0}, phase, moffat);
            EXPECT_NEAR(reach.value / exposure_s, 1, 1e-9) << beta;
            // Shares kept change nothing.
            std::vector<double> kept;
            const box_shares with = {&kept, 0};
            EXPECT_EQ(gaussian_limiting_magnitude(fwhm_arcsec, aperture_cm,
                                                  pixel_arcsec, exposure_s,
                                                  count, terms, with, phase,
                                                  moffat)
                          .value,
                      limit.value);
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept[0], box_share(fwhm_arcsec, pixel_arcsec, 1, phase,
                                         moffat));
        }
}

}  // namespace
