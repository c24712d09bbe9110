// Reference values of the exposure model, to 13 significant digits.
#include "exposure_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Agreement to 13 significant digits; infinities and NaN must match exactly.
::testing::AssertionResult agrees(double actual, double expected)
{
    if (std::isnan(expected) ? std::isnan(actual)
        : std::isinf(expected) ? actual == expected
        : std::fabs(actual - expected) <= 5e-13 * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << std::hexfloat << actual << std::defaultfloat << " ("
           << actual << "), expected " << expected;
}

struct Plan {
    const char *name;
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    double pixel_arcsec;        // expected
    double limiting_magnitude;  // expected
};

void PrintTo(const Plan &plan, std::ostream *out) { *out << plan.name; }

// Example 1 unless the name says otherwise.
const Plan plans[] = {
    {"example_1", 4, 20, 10, 9, 600, 10, 0.9281916281104, 18.04629157504},
    {"example_2", 4, 10, 5, 24, 600, 10, 9.900710697960, 18.16839000955},
    {"example_3", 3, 28, 6.3, 7.4, 300, 1, 0.8652832008085, 18.98457648709},
    {"example_4", 4, 20, 10, 9, 300, 5, 0.9281916281104, 17.65151113143},
    {"fwhm_equal_to_pixel", 0.9281916281103675, 20, 10, 9, 600, 10,
     0.9281916281104, 20.95612800034},
    {"fwhm_next_double_above_pixel", 0.9281916281103676, 20, 10, 9, 600, 10,
     0.9281916281104, 21.21840329693},
    {"fwhm_zero", 0, 20, 10, 9, 600, 10, 0.9281916281104, 20.95612800034},
    {"fwhm_negative", -4, 20, 10, 9, 600, 10, 0.9281916281104,
     20.95612800034},
    {"fwhm_nan", nan, 20, 10, 9, 600, 10, 0.9281916281104, nan},
    {"fwhm_infinite", inf, 20, 10, 9, 600, 10, 0.9281916281104, -inf},
    {"aperture_zero", 4, 0, 10, 9, 600, 10, 648000, -inf},
    {"focal_ratio_zero", 4, 20, 0, 9, 600, 10, 648000, 6.925626435347},
    {"pixel_zero", 4, 20, 10, 0, 600, 10, 0, -inf},
    {"pixel_zero_fwhm_zero", 0, 20, 10, 0, 600, 10, 0, 21.19820608146},
    {"pixel_zero_aperture_zero", 4, 0, 10, 0, 600, 10, nan, nan},
    {"exposure_zero", 4, 20, 10, 9, 0, 10, 0.9281916281104, -inf},
    {"exposure_zero_count_zero", 4, 20, 10, 9, 0, 0, 0.9281916281104, -inf},
    {"exposure_zero_count_negative", 4, 20, 10, 9, 0, -1, 0.9281916281104,
     nan},
    {"exposure_negative", 4, 20, 10, 9, -600, 10, 0.9281916281104, nan},
    {"count_zero", 4, 20, 10, 9, 600, 0, 0.9281916281104, 18.53093151598},
    {"count_negative", 4, 20, 10, 9, 600, -10, 0.9281916281104, nan},
    {"pixel_negative", 4, 20, 10, -9, 600, 10, -0.9281916281104,
     18.04629157504},
    {"aperture_negative", 4, -20, 10, 9, 600, 10, -0.9281916281104,
     18.04629157504},
    {"aperture_and_focal_ratio_negative", 4, -20, -10, 9, 600, 10,
     0.9281916281104, 18.04629157504},
    {"example_2_pixel_negative", 4, 10, 5, -24, 600, 10, -9.900710697960,
     20.39869720184},
};

class ExposureModel : public ::testing::TestWithParam<Plan> {};

TEST_P(ExposureModel, GivesReferenceValues)
{
    const Plan &plan = GetParam();
    const double pixel_arcsec = pixel_scale_arcsec(
        plan.aperture_cm, plan.focal_ratio, plan.pixel_microns);
    EXPECT_TRUE(agrees(pixel_arcsec, plan.pixel_arcsec));
    EXPECT_TRUE(agrees(limiting_magnitude(plan.fwhm_arcsec, plan.aperture_cm,
                                          pixel_arcsec, plan.exposure_s,
                                          plan.exposure_count),
                       plan.limiting_magnitude));
}

INSTANTIATE_TEST_SUITE_P(Plans, ExposureModel, ::testing::ValuesIn(plans),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// The equality and next-double cases above only mean something if the pixel
// scale is exactly this double; folding 180/pi or 2*f would change it.
TEST(PixelScale, IsTheExactDoubleOfTheWrittenOrder)
{
    EXPECT_EQ(pixel_scale_arcsec(20, 10, 9), 0.9281916281103675);
    EXPECT_EQ(pixel_scale_arcsec(0, 10, 9), 648000.0);
}

}  // namespace
