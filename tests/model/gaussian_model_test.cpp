// Reference values of the Gaussian model, from tests/model/
// gaussian_reference.py: every box searched in full, in Python, apart from
// the C++ code (which stops where no wider box can do better).
#include "gaussian_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

#include "exposure_model.h"

namespace {

struct Plan {
    const char *name;
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    double read_noise_e, sky_mag_per_arcsec2;  // sky 0: maglim's
    double star_magnitude, reach_magnitude;
    // Expected:
    double limiting_magnitude;
    std::int64_t box_pixels;
    double reach_exposure_s;
    std::int64_t reach_box_pixels;
    double star_snr;
};

void PrintTo(const Plan &plan, std::ostream *out) { *out << plan.name; }

const Plan plans[] = {
    {"newtonian_8in", 2.5, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, 16, 21,
     21.65321906208203, 3, 2317.6165169126834, 3, 484.04193148963355},
    {"newtonian_8in_small_pixels", 2.5, 20.3, 4.9, 2.4, 7200, 60, 1.0, 20.3,
     16, 21, 21.579419290298702, 7, 2602.1735934543844, 7,
     468.93219581679091},
    {"refractor_4in_f4_9", 2.5, 10.2, 4.9, 3.76, 7200, 60, 1.5, 20.3, 16, 21,
     20.781550204782576, 3, 10634.03100903091, 3, 242.43460317224921},
    {"refractor_4in_f7", 2.5, 10.2, 7, 3.76, 7200, 60, 1.5, 20.3, 16, 21,
     20.851965813994461, 3, 9326.4133803575642, 3, 230.23797545879381},
    {"maglim_example_4", 4, 20, 10, 9, 300, 5, 15, 0, 15, 17,
     18.454836879897737, 5, 65.668776885092356, 5, 97.346902201861909},
    {"pixel_over_four_fwhm", 1, 10, 1, 24, 600, 10, 15, 0, 12, 15,
     16.461379356908918, 1, 42.448052742478339, 1, 266.87092094389362},
    {"fine_sampling", 4, 100, 10, 2.4, 600, 10, 15, 0, 18, 20,
     19.387245141020852, 97, 1082.4484482496391, 97, 17.917555342789694},
    {"one_long_exposure", 3, 28, 6.3, 7.4, 3600, 1, 15, 0, 17, 19,
     20.972035895165089, 5, 136.12190376636681, 5, 169.43308417836528},
};

detection_terms terms_of(const Plan &plan)
{
    detection_terms terms = maglim_terms;
    terms.read_variance = plan.read_noise_e * plan.read_noise_e;
    if (plan.sky_mag_per_arcsec2 != 0)
        terms.sky_rate = sky_rate_of_brightness(plan.sky_mag_per_arcsec2);
    return terms;
}

class GaussianModel : public ::testing::TestWithParam<Plan> {};

TEST_P(GaussianModel, GivesReferenceValues)
{
    const Plan &plan = GetParam();
    const detection_terms terms = terms_of(plan);
    const double pixel_arcsec = pixel_scale_arcsec(
        plan.aperture_cm, plan.focal_ratio, plan.pixel_microns);
    const box_result limit = gaussian_limiting_magnitude(
        plan.fwhm_arcsec, plan.aperture_cm, pixel_arcsec, plan.exposure_s,
        plan.exposure_count, terms);
    EXPECT_NEAR(limit.value, plan.limiting_magnitude, 1e-10);
    EXPECT_EQ(limit.box_pixels, plan.box_pixels);

    const box_result reach = gaussian_exposure_for_magnitude(
        plan.fwhm_arcsec, plan.aperture_cm, pixel_arcsec,
        plan.reach_magnitude, plan.exposure_count, terms);
    EXPECT_NEAR(reach.value / plan.reach_exposure_s, 1, 1e-10);
    EXPECT_EQ(reach.box_pixels, plan.reach_box_pixels);
    // That exposure reaches the magnitude, computed back.
    EXPECT_NEAR(gaussian_limiting_magnitude(plan.fwhm_arcsec,
                                            plan.aperture_cm, pixel_arcsec,
                                            reach.value, plan.exposure_count,
                                            terms)
                    .value,
                plan.reach_magnitude, 1e-9);

    const box_result snr = gaussian_star_snr(
        plan.fwhm_arcsec, plan.aperture_cm, pixel_arcsec, plan.exposure_s,
        plan.exposure_count, plan.star_magnitude, terms);
    EXPECT_NEAR(snr.value / plan.star_snr, 1, 1e-10);
}

// The shares kept by a caller give the same results as those worked out
// on the way.
TEST_P(GaussianModel, KeptSharesChangeNothing)
{
    const Plan &plan = GetParam();
    const detection_terms terms = terms_of(plan);
    const double p = pixel_scale_arcsec(plan.aperture_cm, plan.focal_ratio,
                                        plan.pixel_microns);
    // Kept from an earlier plan, or fewer than needed: the rest are
    // worked out, and kept.
    std::vector<double> kept = {gaussian_box_share(plan.fwhm_arcsec, p, 1)};
    const box_shares shares = {&kept, widest_box_pixels(plan.fwhm_arcsec, p)};
    const box_result with = gaussian_limiting_magnitude(
        plan.fwhm_arcsec, plan.aperture_cm, p, plan.exposure_s,
        plan.exposure_count, terms, shares);
    const box_result without = gaussian_limiting_magnitude(
        plan.fwhm_arcsec, plan.aperture_cm, p, plan.exposure_s,
        plan.exposure_count, terms);
    EXPECT_EQ(with.value, without.value);
    EXPECT_EQ(with.box_pixels, without.box_pixels);
    ASSERT_GE(kept.size(), 1u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], gaussian_box_share(plan.fwhm_arcsec, p,
                                              static_cast<std::int64_t>(2 * i + 1)));
    // And again from what is now kept.
    EXPECT_EQ(gaussian_limiting_magnitude(plan.fwhm_arcsec, plan.aperture_cm,
                                          p, plan.exposure_s,
                                          plan.exposure_count, terms, shares)
                  .value,
              without.value);
}

INSTANTIATE_TEST_SUITE_P(Plans, GaussianModel, ::testing::ValuesIn(plans),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// The boxes searched end at the first odd side that reaches 4 FWHM, and the
// shares are those of erf, worked out by hand: a box of side 2 FWHM holds
// erf(2 sqrt(ln 2))^2 = erf(1.6651092223153954)^2 of the light.
TEST(GaussianBoxes, EndAtFourFwhmAndHoldErfSquared)
{
    const struct {
        double fwhm_arcsec, pixel_arcsec;
        std::int64_t widest;
    } widest[] = {
        {3, 1, 13},      // 12 pixels reach 4 FWHM: the next odd side
        {3, 0.8, 15},    // 15 * 0.8 = 12 exactly
        {1, 4, 1},       // one pixel is 4 FWHM
        {1, 100, 1},
        {1, 1e-9, most_box_pixels},
        // Where 4 FWHM over the pixel rounds to the side past or short of
        // the first that reaches it, as a search of every odd side from 1
        // in doubles finds (found by such a search; each takes one of the
        // guards after the division).
        {8.728599394982435, 0.0448195090884849, 779},
        {8.990708578110004, 0.13885264213297302, 261},
    };
    for (const auto &w : widest)
        EXPECT_EQ(widest_box_pixels(w.fwhm_arcsec, w.pixel_arcsec), w.widest)
            << w.pixel_arcsec;
    const double side = std::erf(1.6651092223153954);
    EXPECT_NEAR(gaussian_box_share(3, 2, 3), side * side, 1e-15);
    EXPECT_NEAR(gaussian_box_share(3, 0.001, 1), 0, 1e-6);
    EXPECT_NEAR(gaussian_box_share(3, 30, 1), 1, 1e-15);  // erf(8.3)
}

}  // namespace
