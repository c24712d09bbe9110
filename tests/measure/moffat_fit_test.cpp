// The stars' Moffat fit against stamps made to order: Gaussian stars by
// the error function on each axis and Moffat stars by a 20 x 20 sum inside
// each pixel (neither the fit's own integration), with Poisson-like noise
// and the sky taken off, at random sub-pixel centres from fixed seeds.
#include "moffat_fit.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A star's truth: beta 0 for a Gaussian.
struct star_shape {
    double fwhm_pixels;
    double beta;
    double elongation = 1;
    double theta_rad = 0;
};

// One pixel's share of a unit-flux star centred at (x0, y0).
double gaussian_share(const star_shape &star, double x, double y, double x0,
                      double y0)
{
    const double s = star.fwhm_pixels / (2 * std::sqrt(2 * std::log(2.0))) *
                     std::sqrt(2.0);
    const auto axis = [s](double a, double centre) {
        return 0.5 * (std::erf((a + 0.5 - centre) / s) -
                      std::erf((a - 0.5 - centre) / s));
    };
    return axis(x, x0) * axis(y, y0);
}

double moffat_share(const star_shape &star, double x, double y, double x0,
                    double y0)
{
    const double alpha = star.fwhm_pixels /
                         (2 * std::sqrt(std::pow(2.0, 1 / star.beta) - 1));
    const double alpha_a = alpha * std::sqrt(star.elongation);
    const double alpha_b = alpha / std::sqrt(star.elongation);
    const double peak = (star.beta - 1) / (M_PI * alpha_a * alpha_b);
    const double c = std::cos(star.theta_rad), s = std::sin(star.theta_rad);
    constexpr int steps = 20;
    double sum = 0;
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i) {
            const double dx = x - 0.5 + (i + 0.5) / steps - x0;
            const double dy = y - 0.5 + (j + 0.5) / steps - y0;
            const double u = (c * dx + s * dy) / alpha_a;
            const double v = (-s * dx + c * dy) / alpha_b;
            sum += peak * std::pow(1 + u * u + v * v, -star.beta);
        }
    return sum / (steps * steps);
}

struct stamp {
    long width, height;
    std::vector<float> pixels;
    double x, y;  // the truth
};

// A square stamp about 2.5 FWHM each side of the star, its flux and sky in
// electrons (by default a signal to noise of 89 or more), the sky taken
// off; the star moved by (dx, dy) from a random place in the middle pixel.
stamp make_stamp(const star_shape &star, std::mt19937_64 &random,
                 double flux_e = 30000, double sky_e = 50, double dx = 0,
                 double dy = 0)
{
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::normal_distribution<double> normal(0, 1);
    const long half =
        std::max(4L, static_cast<long>(std::ceil(2.5 * star.fwhm_pixels)));
    stamp made{2 * half + 1, 2 * half + 1, {}, 0, 0};
    made.x = half + uniform(random) + dx;
    made.y = half + uniform(random) + dy;
    for (long y = 0; y < made.height; ++y)
        for (long x = 0; x < made.width; ++x) {
            const double share =
                star.beta > 0 ? moffat_share(star, x, y, made.x, made.y)
                              : gaussian_share(star, x, y, made.x, made.y);
            const double electrons = flux_e * share + sky_e;
            made.pixels.push_back(static_cast<float>(
                electrons + std::sqrt(electrons) * normal(random) - sky_e));
        }
    return made;
}

// The fit from the brightest pixel's place and a FWHM 20% high, as a
// half-light radius gives.
bool fit_from_brightest(const stamp &s, double fwhm_pixels, moffat_fit &fit)
{
    long brightest = 0;
    for (long k = 0; k < static_cast<long>(s.pixels.size()); ++k)
        if (std::isfinite(s.pixels[k]) &&
            !(s.pixels[brightest] >= s.pixels[k]))
            brightest = k;
    return fit_moffat(s.pixels.data(), s.width, s.height,
                      static_cast<double>(brightest % s.width),
                      static_cast<double>(brightest / s.width),
                      1.2 * fwhm_pixels, fit);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// The medians over 21 stars of each shape.
TEST(moffat_fit, finds_the_shape_of_known_stars)
{
    struct accuracy_case {
        std::string name;
        star_shape star;
        double fwhm_tolerance;  // relative, as beta's; beta none where 0
        double beta_tolerance;
        double nan_share = 0;   // of the pixels, at random
    };
    const accuracy_case cases[] = {
        // A Gaussian within 1%: a beta held to 20 reads it 1.5-3% narrow.
        {"gaussian 1.2", {1.2, 0}, 0.01, 0},
        {"gaussian 1.5", {1.5, 0}, 0.01, 0},
        {"gaussian 2", {2, 0}, 0.01, 0},
        {"gaussian 3", {3, 0}, 0.01, 0},
        {"gaussian 5", {5, 0}, 0.01, 0},
        {"gaussian 8", {8, 0}, 0.01, 0},
        {"moffat 2.5 fwhm 2", {2, 2.5}, 0.04, 0.2},
        {"moffat 2.5 fwhm 4", {4, 2.5}, 0.04, 0.2},
        {"moffat 2.5 fwhm 8", {8, 2.5}, 0.04, 0.2},
        {"moffat 4.765 fwhm 2", {2, 4.765}, 0.04, 0.2},
        {"moffat 4.765 fwhm 4", {4, 4.765}, 0.04, 0.2},
        {"moffat 4.765 fwhm 8", {8, 4.765}, 0.04, 0.2},
        {"moffat 10 fwhm 2", {2, 10}, 0.04, 0.2},
        {"moffat 10 fwhm 4", {4, 10}, 0.04, 0.2},
        {"moffat 10 fwhm 8", {8, 10}, 0.04, 0.2},
        {"elongated 1.5 at 30 degrees", {3, 4.765, 1.5, M_PI / 6}, 0.04, 0.2},
        {"a tenth of the pixels without values", {3, 4.765}, 0.04, 0.2, 0.1},
    };
    for (const accuracy_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(20261221);
        std::bernoulli_distribution lost(c.nan_share);
        std::vector<double> fwhm, beta, elongation, theta, offset, flux;
        int failed = 0;
        for (int star = 0; star < 21; ++star) {
            stamp s = make_stamp(c.star, random);
            for (float &value : s.pixels)
                if (lost(random))
                    value = NAN;
            moffat_fit fit;
            if (!fit_from_brightest(s, c.star.fwhm_pixels, fit)) {
                ++failed;
                continue;
            }
            fwhm.push_back(fit.fwhm_pixels);
            beta.push_back(fit.beta);
            elongation.push_back(fit.elongation);
            theta.push_back(fit.theta_rad);
            offset.push_back(std::hypot(fit.x - s.x, fit.y - s.y));
            flux.push_back(fit.flux);
        }
        EXPECT_LE(failed, 1);
        const double truth_fwhm = c.star.fwhm_pixels;
        EXPECT_NEAR(median(fwhm), truth_fwhm, c.fwhm_tolerance * truth_fwhm);
        if (c.beta_tolerance > 0)
            EXPECT_NEAR(median(beta), c.star.beta,
                        c.beta_tolerance * c.star.beta);
        else
            EXPECT_GE(median(beta), 10);
        EXPECT_NEAR(median(elongation), c.star.elongation,
                    0.05 * c.star.elongation);
        if (c.star.elongation > 1.2) {
            EXPECT_NEAR(median(theta), c.star.theta_rad, 0.05);
        }
        EXPECT_LT(median(offset), 0.02 + 0.01 * truth_fwhm);
        EXPECT_NEAR(median(flux), 30000, 0.03 * 30000);
    }
}

// What the caller may not have: a first guess of the FWHM far off, or of
// the centre a pixel away; a neighbour as bright in the stamp's corner.
TEST(moffat_fit, copes_with_rough_guesses_and_a_neighbour)
{
    struct guess_case {
        std::string name;
        star_shape star;
        double fwhm_factor, offset_pixels;
        bool neighbour;
    };
    const guess_case cases[] = {
        {"FWHM guessed twice too wide", {1.5, 0}, 2, 0, false},
        {"FWHM guessed three times too wide", {1.5, 2.5}, 3, 0, false},
        {"FWHM guessed 0.6 of the truth", {3, 4.765}, 0.6, 0, false},
        {"centre guessed a pixel off on each axis", {2, 4.765}, 1.2, 1,
         false},
        {"a neighbour in the corner", {3, 4.765}, 1.2, 0, true},
    };
    for (const guess_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(7);
        std::vector<double> fwhm;
        for (int star = 0; star < 21; ++star) {
            stamp s = make_stamp(c.star, random);
            if (c.neighbour) {
                // As bright, 2 FWHM out along each axis from the star.
                const double x1 = s.x + 2 * c.star.fwhm_pixels;
                const double y1 = s.y + 2 * c.star.fwhm_pixels;
                for (long y = 0; y < s.height; ++y)
                    for (long x = 0; x < s.width; ++x)
                        s.pixels[y * s.width + x] += static_cast<float>(
                            30000 * moffat_share(c.star, x, y, x1, y1));
            }
            moffat_fit fit;
            if (fit_moffat(s.pixels.data(), s.width, s.height,
                           s.x + c.offset_pixels, s.y - c.offset_pixels,
                           c.fwhm_factor * c.star.fwhm_pixels, fit))
                fwhm.push_back(fit.fwhm_pixels);
        }
        EXPECT_GE(fwhm.size(), 20u);
        const double tolerance = c.star.beta > 0 ? 0.04 : 0.03;
        EXPECT_NEAR(median(fwhm), c.star.fwhm_pixels,
                    tolerance * c.star.fwhm_pixels);
        // And four stars in five within twice that.
        std::vector<double> errors;
        for (const double f : fwhm)
            errors.push_back(std::fabs(f / c.star.fwhm_pixels - 1));
        std::sort(errors.begin(), errors.end());
        EXPECT_LT(errors[errors.size() * 4 / 5], 2 * tolerance);
    }
}

// Stamps with no star to fit: nothing but false.
TEST(moffat_fit, fails_without_a_star)
{
    std::mt19937_64 random(11);
    const star_shape star{3, 4.765};
    struct failure_case {
        std::string name;
        stamp s;
        double x0, y0;
    };
    std::vector<failure_case> cases;
    const auto flat = [](float value) {
        return stamp{15, 15, std::vector<float>(225, value), 7, 7};
    };
    cases.push_back({"every pixel without a value", flat(NAN), 7, 7});
    cases.push_back({"a flat stamp of zeros", flat(0), 7, 7});
    cases.push_back({"a flat stamp above zero", flat(100), 7, 7});
    cases.push_back({"a flat stamp below zero", flat(-100), 7, 7});
    {
        // A Gaussian bump 40 pixels wide.
        stamp s = flat(0);
        for (long y = 0; y < 15; ++y)
            for (long x = 0; x < 15; ++x)
                s.pixels[y * 15 + x] = static_cast<float>(
                    1000 * gaussian_share({40, 0}, x, y, 7.2, 6.9));
        cases.push_back({"a bump far wider than the stamp", s, 7, 7});
    }
    // The star beyond each edge by 1.5 pixels or more, the first guess on
    // the edge: only its wing is here.
    const double beyond = 8 + 2;  // the stamp's half width and 2
    const struct {
        const char *name;
        double dx, dy;
    } edges[] = {{"the centre left of the stamp", -beyond, 0},
                 {"the centre right of the stamp", beyond, 0},
                 {"the centre above the stamp", 0, -beyond},
                 {"the centre below the stamp", 0, beyond}};
    for (const auto &edge : edges) {
        const stamp s = make_stamp(star, random, 30000, 50, edge.dx, edge.dy);
        cases.push_back({edge.name, s, std::clamp(s.x, 0.0, 16.0),
                         std::clamp(s.y, 0.0, 16.0)});
    }
    {
        // Too few pixels for eight parameters.
        stamp s = make_stamp(star, random);
        std::vector<float> small;
        for (long y = 6; y < 9; ++y)
            for (long x = 6; x < 9; ++x)
                small.push_back(s.pixels[y * s.width + x]);
        cases.push_back({"a stamp of 3 x 3", {3, 3, small, 1, 1}, 1, 1});
    }
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        moffat_fit fit;
        fit.fwhm_pixels = 1;
        EXPECT_FALSE(fit_moffat(c.s.pixels.data(), c.s.width, c.s.height,
                                c.x0, c.y0, 3.6, fit));
        EXPECT_TRUE(std::isnan(fit.fwhm_pixels));
    }
    // Nor without a stamp or a first guess.
    const stamp s = make_stamp(star, random);
    moffat_fit fit;
    EXPECT_FALSE(fit_moffat(nullptr, 15, 15, 7, 7, 3.6, fit));
    EXPECT_FALSE(fit_moffat(s.pixels.data(), s.width, s.height, NAN, 7, 3.6,
                            fit));
    EXPECT_FALSE(fit_moffat(s.pixels.data(), s.width, s.height, 7, 7, 0, fit));
    EXPECT_TRUE(fit_moffat(s.pixels.data(), s.width, s.height, 7, 7, 3.6,
                           fit));
}

// A cosmic ray, one pixel lit on the sky's noise, is no star: its fit
// collapses narrower than a pixel, and its brightest pixel holds nearly
// all the light. A star's brightest pixel holds its share, whatever level
// the stamp was left on.
TEST(moffat_fit, shows_a_single_lit_pixel_by_its_peak_share)
{
    std::mt19937_64 random(13);
    std::normal_distribution<double> noise(0, 7);
    for (const double fwhm0_pixels : {1.0, 3.0})
        for (int ray = 0; ray < 5; ++ray) {
            std::vector<float> pixels(225);
            for (float &value : pixels)
                value = static_cast<float>(noise(random));
            pixels[7 * 15 + 7] += 3000;
            moffat_fit fit;
            ASSERT_TRUE(
                fit_moffat(pixels.data(), 15, 15, 7, 7, fwhm0_pixels, fit));
            EXPECT_LT(fit.fwhm_pixels, 0.6);
            EXPECT_GT(fit.peak_share, 0.9);
        }
    // A star's: its pixels' shares by the error function, on the stamp's
    // zero or on a level left in it.
    for (const double level : {0.0, 500.0})
        for (const double fwhm_pixels : {1.5, 3.0}) {
            SCOPED_TRACE(level);
            const star_shape star{fwhm_pixels, 0};
            stamp s = make_stamp(star, random, 1e6, 0);
            for (float &value : s.pixels)
                value += static_cast<float>(level);
            double peak = 0, sum = 0;
            for (long y = 0; y < s.height; ++y)
                for (long x = 0; x < s.width; ++x) {
                    const double share = gaussian_share(star, x, y, s.x, s.y);
                    peak = std::max(peak, share);
                    sum += share;
                }
            moffat_fit fit;
            ASSERT_TRUE(fit_from_brightest(s, fwhm_pixels, fit));
            EXPECT_NEAR(fit.peak_share, peak / sum, 0.03 * peak / sum);
            EXPECT_NEAR(fit.fwhm_pixels, fwhm_pixels, 0.03 * fwhm_pixels);
        }
}
