// Reference values of the exposure model, to 13 significant digits.
#include "exposure_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Checks the exposure model's functions against tabled values, in two strengths: to 13 digits,
// edge cases included, and to the last bit for a smaller set of plans. Each table row becomes one
// named test, which works out the pixel scale from the optics and hands that result on to the
// limiting magnitude. A third table swaps out terms of the noise budget, and the last tests run
// the model backwards, from a magnitude to the exposure that reaches it. The tables are constants,
// so the tests can run in any order.
constexpr double inf = std::numeric_limits<double>::infinity();
// Inside this namespace the name hides the C library's function nan, so the table rows below can
// use it as a plain value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Agreement to 13 significant digits; infinities and NaN must match exactly.
::testing::AssertionResult agrees(double actual, double expected)
{
    // The tolerance is relative, so an expected 0 leaves no room at all and the result must equal
    // 0. Infinities are compared with ==, because inf - inf is NaN and would fail the last test;
    // the sign must match too. A NaN result for a finite expected value fails, as every comparison
    // with NaN is false.
    if (std::isnan(expected) ? std::isnan(actual)
        : std::isinf(expected) ? actual == expected
        : std::fabs(actual - expected) <= 5e-13 * std::fabs(expected))
        return ::testing::AssertionSuccess();
    // The value is printed twice, first in hexadecimal with all its bits and then in readable
    // decimal.
    return ::testing::AssertionFailure()
           << "got " << std::hexfloat << actual << std::defaultfloat << " ("
           << actual << "), expected " << expected;
}

struct Plan {
    const char *name;
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    // Pixel scale in arcseconds. With a focal length of 0 it is 648000, the 180 degrees of 2
    // atan(infinity); with pixel and focal length both 0 it is NaN.
    double pixel_arcsec;        // expected
    // A FWHM no larger than the pixel, zero and negative ones included, gives one common value,
    // 20.956 in the optics of example 1. The next double above the pixel jumps to 21.218, so those
    // two rows fix which side equality falls on.
    double limiting_magnitude;  // expected
};

// GoogleTest finds this overload by the parameter's type and prints the row's name with it;
// without it, it would dump the struct's raw bytes.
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
    // The computed scale, not the table's, goes into the magnitude. The table's 0.9281916281104 is
    // rounded up and lies above both 0.9281916281103675 and 0.9281916281103676, so using it would
    // put both boundary rows on the same side of the comparison.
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
                             // The name becomes part of the test's name, so it must be unique
                             // within its table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The order of evaluation is fixed, so the results are fixed to the last
// bit; and a last-bit change can flip the ninth printed digit (see
// ninth_digit_on_a_rounding_boundary, which prints 17.6515112 and would
// print 17.6515111 with log10 in place of log times log10(e)). These are
// the exact doubles of the written order, computed apart from this code
// with the platform's atan, sqrt and log.
struct ExactPlan {
    const char *name;
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    // Compared with ==, so a row that expects NaN cannot go in this table: NaN is unequal even to
    // itself.
    double pixel_arcsec;        // expected, exactly
    double limiting_magnitude;  // expected, exactly
};

void PrintTo(const ExactPlan &plan, std::ostream *out) { *out << plan.name; }

// Hexadecimal literals state a double without decimal rounding: 0x1.3c68p+19 is 0x13c68 = 81000
// times 2^3, or 648000. A change in the order of the model's arithmetic may call for new values
// here while the 13-digit table still passes.
const ExactPlan exact_plans[] = {
    {"example_1", 4, 20, 10, 9, 600, 10, 0x1.db3beede4f5f2p-1,
     0x1.20bd9c3c0e464p+4},
    {"example_2", 4, 10, 5, 24, 600, 10, 0x1.3cd29f3ddc9d3p+3,
     0x1.22b1b9b8fff6cp+4},
    {"example_3", 3, 28, 6.3, 7.4, 300, 1, 0x1.bb06665280768p-1,
     0x1.2fc0d34647aebp+4},
    {"example_4", 4, 20, 10, 9, 300, 5, 0x1.db3beede4f5f2p-1,
     0x1.1a6c96efa7a9ap+4},
    {"fwhm_equal_to_pixel", 0.9281916281103675, 20, 10, 9, 600, 10,
     0x1.db3beede4f5f2p-1, 0x1.4f4c4cdfc43c4p+4},
    {"fwhm_next_double_above_pixel", 0.9281916281103676, 20, 10, 9, 600, 10,
     0x1.db3beede4f5f2p-1, 0x1.537e94749a4e6p+4},
    {"focal_ratio_zero", 4, 20, 0, 9, 600, 10, 0x1.3c68p+19,
     0x1.bb3d76a908374p+2},
    {"pixel_zero_fwhm_zero", 0, 20, 10, 0, 600, 10, 0.0,
     0x1.532bda23db976p+4},
    {"count_zero", 4, 20, 10, 9, 600, 0, 0x1.db3beede4f5f2p-1,
     0x1.287eb20b98cd7p+4},
    {"example_2_pixel_negative", 4, 10, 5, -24, 600, 10,
     -0x1.3cd29f3ddc9d3p+3, 0x1.466110512e89ap+4},
    {"ninth_digit_on_a_rounding_boundary", 4, 20, 10, 9, 300.0000062840856, 5,
     0x1.db3beede4f5f2p-1, 0x1.1a6c96f4a3ab7p+4},
    {"pixel_scale_exactly_one", 4, 20, 10, 9.696273622209711, 300, 5, 1.0,
     0x1.1c892de8469b1p+4},
};

class ExposureModelBits : public ::testing::TestWithParam<ExactPlan> {};

TEST_P(ExposureModelBits, GivesTheExactDoubles)
{
    const ExactPlan &plan = GetParam();
    const double pixel_arcsec = pixel_scale_arcsec(
        plan.aperture_cm, plan.focal_ratio, plan.pixel_microns);
    // EXPECT_DOUBLE_EQ would not do here, as it lets values differ by up to 4 units in the last
    // place. The result is added in hexadecimal to show which bits moved.
    EXPECT_EQ(pixel_arcsec, plan.pixel_arcsec)
        << std::hexfloat << pixel_arcsec;
    const double magnitude =
        limiting_magnitude(plan.fwhm_arcsec, plan.aperture_cm, pixel_arcsec,
                           plan.exposure_s, plan.exposure_count);
    EXPECT_EQ(magnitude, plan.limiting_magnitude) << std::hexfloat << magnitude;
}

INSTANTIATE_TEST_SUITE_P(Plans, ExposureModelBits,
                         ::testing::ValuesIn(exact_plans),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// A camera and a sky of one's own: the same budget with one term replaced.
// Expected values from the closed form, evaluated apart from this code.
struct TermsCase {
    const char *name;
    // In order: sky rate, dark rate, read noise squared, and the wanted SNR squared. The rows stop
    // there and leave the zero point's rate to its default.
    detection_terms terms;
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    double limiting_magnitude;  // expected
};

void PrintTo(const TermsCase &c, std::ostream *out) { *out << c.name; }

// Skies of 21 and 18 magnitudes per square arcsecond, 318000 * 10^(-0.4 mu).
const double sky_21 = 0.00126598080236012;
const double sky_18 = 0.020064443554470138;

const TermsCase terms_cases[] = {
    {"maglim_terms_spelt_out", {0.00666, 0.1, 225, 25}, 4, 20, 10, 9, 600, 10,
     18.04629157504},
    {"read_noise_1_6", {0.00666, 0.1, 1.6 * 1.6, 25}, 4, 20, 10, 9, 600, 10,
     18.52197407911},
    {"no_dark_current", {0.00666, 0.0, 225, 25}, 4, 20, 10, 9, 600, 10,
     18.05483044486},
    {"sky_21", {sky_21, 0.1, 225, 25}, 4, 20, 10, 9, 600, 10, 18.23304275493},
    {"snr_10", {0.00666, 0.1, 225, 100}, 4, 20, 10, 9, 600, 10,
     17.24910312403},
    {"no_read_noise_no_dark", {0.00666, 0.0, 0.0, 25}, 4, 20, 10, 9, 600, 10,
     18.55254384587},
    {"example_2_all_four", {sky_18, 0.002, 1.6 * 1.6, 9}, 4, 10, 5, 24, 600,
     10, 18.16389028851},
};

class DetectionTerms : public ::testing::TestWithParam<TermsCase> {};

TEST_P(DetectionTerms, ReplaceTheirConstant)
{
    const TermsCase &c = GetParam();
    const double pixel_arcsec =
        pixel_scale_arcsec(c.aperture_cm, c.focal_ratio, c.pixel_microns);
    EXPECT_TRUE(agrees(limiting_magnitude(c.fwhm_arcsec, c.aperture_cm,
                                          pixel_arcsec, c.exposure_s,
                                          c.exposure_count, c.terms),
                       c.limiting_magnitude));
}

INSTANTIATE_TEST_SUITE_P(Terms, DetectionTerms,
                         ::testing::ValuesIn(terms_cases),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

TEST(SkyRate, OfMaglimsSkyBrightness)
{
    // This brightness is the default sky turned round: 318000 * 10^(-0.4 * 19.19738) = 0.00666.
    EXPECT_TRUE(agrees(sky_rate_of_brightness(19.19738222703533), 0.00666));
    EXPECT_TRUE(agrees(sky_rate_of_brightness(21), sky_21));
}

// The exposure that reaches the worked examples' magnitudes is theirs.
TEST(ExposureForMagnitude, GivesBackTheExamplesExposures)
{
    for (const Plan &plan : plans) {
        // With start position 0, rfind can match only at the front, so this tests for a prefix. It
        // lets example_2_pixel_negative through as well as the four examples; a new row whose name
        // begins this way joins the test and needs a finite magnitude.
        if (std::string(plan.name).rfind("example_", 0) != 0)
            continue;
        SCOPED_TRACE(plan.name);
        const double pixel_arcsec = pixel_scale_arcsec(
            plan.aperture_cm, plan.focal_ratio, plan.pixel_microns);
        const double exposure_s = exposure_for_magnitude(
            plan.fwhm_arcsec, plan.aperture_cm, pixel_arcsec,
            plan.limiting_magnitude, plan.exposure_count);
        // The table's magnitudes are rounded at the eleventh decimal, an error of 5e-12 at most.
        // That moves the exposure by roughly 1e-11 of itself, well inside this tolerance.
        EXPECT_NEAR(exposure_s, plan.exposure_s, 1e-9 * plan.exposure_s);
    }
}

// Round trips over a spread of plans, terms and magnitudes.
TEST(ExposureForMagnitude, IsTheExposureWhoseMagnitudeItIs)
{
    // A quiet camera under a darker sky, asked for SNR 3, against the default's read variance of
    // 225 and SNR 5.
    const detection_terms cmos = {sky_21, 0.002, 1.6 * 1.6, 9};
    // The 24 combinations span 11 magnitudes, a factor of about 25000 in starlight. A round trip
    // shows only that the two functions are inverses of each other; that they are right rests on
    // the tables above.
    for (const detection_terms &terms : {maglim_terms, cmos})
        for (const double magnitude : {12.0, 17.5, 19.9, 23.0})
            for (const std::int32_t count : {1, 7, 500}) {
                const double pixel_arcsec = pixel_scale_arcsec(28, 6.3, 7.4);
                const double exposure_s = exposure_for_magnitude(
                    3, 28, pixel_arcsec, magnitude, count, terms);
                EXPECT_NEAR(limiting_magnitude(3, 28, pixel_arcsec,
                                               exposure_s, count, terms),
                            magnitude, 1e-9)
                    << magnitude << " in " << count << ": " << exposure_s;
            }
}

}  // namespace
