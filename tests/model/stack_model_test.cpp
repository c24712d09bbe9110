// The stack of subs under different skies. Reference values from
// tests/model/stack_reference.py: each sub's SNR by the manual's formulas,
// SNR^2 summed, every box searched, each limiting magnitude by bisection in
// the magnitude. The other cases hold by construction: identical subs are
// one sky, and the existing functions of one sky give their results.
#include "stack_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "exposure_model.h"
#include "gaussian_model.h"
#include "imaging_model.h"

namespace {

// Checks the functions that work out the signal-to-noise and limiting magnitude of a stack whose
// subs each have their own sky and zero point. Three sources give the expected numbers: a table
// worked out by a separate script, the functions of one sky applied to identical subs, and sums of
// squares of single subs. Later tests pass chosen lists of subs through results_of, which gathers
// six results under one fixed setup, and compare whole sets of them. What a sub brings of its own
// travels in sub_terms, as exposure, zero-point rate, sky rate and count in that order; the rest
// travels in detection_terms.
detection_terms common_terms(double read_noise_e)
{
    detection_terms terms = maglim_terms;
    // The terms hold a variance, so the noise is squared here: 1.5 e gives 2.25.
    terms.read_variance = read_noise_e * read_noise_e;
    return terms;
}

// One row of expected results. The name is also the key by which night_of finds the row's inputs,
// so the two must be changed together.
struct Reference {
    const char *name;
    // Expected:
    double maglim_snr, maglim_limiting_magnitude;
    // The limit and the SNR each have their own box, since each search for the best box is checked
    // separately.
    double gaussian_limiting_magnitude;
    std::int64_t gaussian_limiting_box;
    double gaussian_snr;
    std::int64_t gaussian_snr_box;
    double surface_pixel_snr, surface_arcsec2_snr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Reference. Without it a failure would print the struct's raw bytes.
void PrintTo(const Reference &reference, std::ostream *out)
{
    *out << reference.name;
}

// The cases' inputs, as stack_reference.py's CASES has them.
struct Night {
    double fwhm_arcsec, aperture_cm, pixel_arcsec, read_noise_e;
    double star_magnitude, surface_mag_per_arcsec2;
    std::vector<sub_terms> subs;
};

// Twelve subs of 120 s under a brightening sky: from the first to the last the zero point falls
// from 300000 to 256000 and the sky rate rises from 0.002 to 0.0295. Other tests reuse this list
// as an ordinary night.
std::vector<sub_terms> moonrise_subs()
{
    std::vector<sub_terms> subs;
    for (int i = 0; i < 12; ++i)
        subs.push_back({120, 300000.0 - 4000.0 * i, 0.002 + 0.0025 * i, 1});
    return subs;
}

// Gives the inputs for a row of references. The values must stay equal to those the reference
// script used, or the expected numbers no longer belong to them.
Night night_of(const char *name)
{
    const std::string which = name;
    if (which == "two_skies")
        return {2.5, 20.3, 1.56, 1.5, 16, 22,
                {{300, 265000, 0.0020, 1}, {300, 240000, 0.0080, 1}}};
    // Exposure, count, zero point and sky all differ between the entries, so a result that used a
    // mean exposure or a plain sum of the counts would not match.
    if (which == "unequal_exposures")
        return {3, 28, 1.2, 3.0, 17, 23,
                {{600, 290000, 0.0035, 1},
                 {60, 300000, 0.0009, 3},
                 {180, 150000, 0.0150, 2}}};
    if (which == "moonrise")
        return {2.5, 20.3, 1.56, 1.5, 16, 22, moonrise_subs()};
    // The 999 twilight subs have a sky rate 25000 times that of the good one (50 against 0.002),
    // so they test that numbers alone do not drown the good sub.
    if (which == "one_good_among_twilight")
        return {2.5, 20.3, 1.56, 1.5, 16, 22,
                {{300, 265000, 0.0020, 1}, {300, 200000, 50.0, 999}}};
    // Counts are doubles and may be fractions: here a quarter of a sub and half a sub.
    if (which == "partial_steps")
        return {2.5, 20.3, 1.56, 1.5, 16, 22,
                {{300, 265000, 0.0020, 0.25}, {300, 240000, 0.0080, 0.5}}};
    if (which == "fine_sampling")
        return {4, 100, 0.5, 15, 18, 24,
                {{120, 280000, 0.0040, 10}, {120, 260000, 0.0100, 10}}};
    // ADD_FAILURE is used because GoogleTest's fatal checks return void and cannot stand in a
    // function with a result. The test is marked as failed and goes on with an empty night.
    ADD_FAILURE() << "no night " << which;
    return {};
}

// The values follow the order of Reference's members. In each row the last value is the one before
// it divided by the pixel's side in arcseconds: for two_skies 5.1116 / 1.56 = 3.2767, for
// fine_sampling 2.0572 / 0.5 = 4.1144.
const Reference references[] = {
    {"two_skies", 100.11394724343371, 20.29836085041943, 19.86183655923727,
     3, 110.45764805671296, 3, 5.111603931545608, 3.27666918688821},
    {"unequal_exposures", 65.22682451527866, 20.444674884124442,
     20.65804361294498, 3, 100.06394328078336, 3, 3.433091173419641,
     2.860909311183034},
    {"moonrise", 142.6313206085205, 20.389994823944665, 19.932754611399595,
     3, 136.90985660863245, 3, 5.543470522647645, 3.553506745286952},
    {"one_good_among_twilight", 86.42741767385284, 20.18609358478784,
     19.76324352073454, 3, 95.25144262320123, 3, 4.647991888040434,
     2.9794819795130985},
    {"partial_steps", 59.49143397082423, 19.58493658592356, 19.17961581503539,
     3, 63.18296961575272, 3, 2.795403792651287, 1.7919255081097991},
    {"fine_sampling", 37.144308525438795, 20.278292253815465,
     21.715111080173557, 9, 146.21111581621417, 9, 2.057200492856417,
     4.114400985712834},
};

class StackReference : public testing::TestWithParam<Reference> {};

TEST_P(StackReference, MatchesTheSumOfTheSubsSquares)
{
    const Reference &expected = GetParam();
    const Night night = night_of(expected.name);
    const detection_terms common = common_terms(night.read_noise_e);
    const double f = night.fwhm_arcsec, d = night.aperture_cm,
                 p = night.pixel_arcsec;
    EXPECT_NEAR(stack_star_snr(f, d, p, night.subs, night.star_magnitude,
                               common),
                expected.maglim_snr, 1e-10 * expected.maglim_snr);
    EXPECT_NEAR(stack_limiting_magnitude(f, d, p, night.subs, common),
                expected.maglim_limiting_magnitude, 1e-9);
    const box_result limit =
        stack_gaussian_limiting_magnitude(f, d, p, night.subs, common);
    EXPECT_NEAR(limit.value, expected.gaussian_limiting_magnitude, 1e-9);
    EXPECT_EQ(limit.box_pixels, expected.gaussian_limiting_box);
    const box_result snr = stack_gaussian_star_snr(
        f, d, p, night.subs, night.star_magnitude, common);
    EXPECT_NEAR(snr.value, expected.gaussian_snr,
                1e-10 * expected.gaussian_snr);
    EXPECT_EQ(snr.box_pixels, expected.gaussian_snr_box);
    EXPECT_NEAR(stack_surface_pixel_snr(night.surface_mag_per_arcsec2, d, p,
                                        night.subs, common),
                expected.surface_pixel_snr,
                1e-10 * expected.surface_pixel_snr);
    EXPECT_NEAR(stack_surface_arcsec2_snr(night.surface_mag_per_arcsec2, d, p,
                                          night.subs, common),
                expected.surface_arcsec2_snr,
                1e-10 * expected.surface_arcsec2_snr);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nights, StackReference, testing::ValuesIn(references),
                         [](const auto &info) { return info.param.name; });

// One sky: n subs alike, as one entry that stands for them all and as n
// entries, against the functions of one sky with their total exposure.
struct OneSky {
    const char *name;
    // exposure_s is the total of all the subs, not the length of one: 7200 s in 60 exposures makes
    // subs of 120 s.
    double fwhm_arcsec, aperture_cm, focal_ratio, pixel_microns, exposure_s;
    std::int32_t exposure_count;
    double read_noise_e, sky_mag_per_arcsec2, zero_point_rate;
    double star_magnitude, surface_mag_per_arcsec2;
};

void PrintTo(const OneSky &sky, std::ostream *out) { *out << sky.name; }

const OneSky one_skies[] = {
    {"newtonian_8in", 2.5, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, 318000, 16,
     22},
    {"maglim_example_4", 4, 20, 10, 9, 300, 5, 15, 19.2, 318000, 15, 21},
    {"one_long_exposure", 3, 28, 6.3, 7.4, 3600, 1, 15, 19.2, 318000, 17,
     23},
    {"pixel_over_four_fwhm", 1, 10, 1, 24, 600, 10, 15, 19.2, 318000, 12,
     20},
    {"fine_sampling_dim_band", 4, 100, 10, 2.4, 600, 10, 15, 20.8, 41000,
     18, 24},
    {"a_week_of_nights", 2.2, 20.3, 4.9, 3.76, 7 * 1000 * 60.0, 7000, 1.2,
     20.8, 265000, 17, 23},
};

struct Model {
    const char *name;
    star_phase phase;
    star_profile profile;
};
// Both star phases are paired with both profiles, so a phase or profile that the stack functions
// failed to pass on would show as a difference from the one-sky result.
const Model models[] = {
    {"gaussian_centred", star_phase::centred, {star_psf::gaussian, 0}},
    {"gaussian_random", star_phase::random, {star_psf::gaussian, 0}},
    {"moffat_centred", star_phase::centred, {star_psf::moffat, 2.5}},
    {"moffat_random", star_phase::random, {star_psf::moffat, 4.765}},
};

class StackOfOneSky : public testing::TestWithParam<OneSky> {};

// The one-sky functions take the total time and the count, the stack functions a list of subs;
// both must give the same numbers. Magnitudes may differ by 1e-9, SNRs by 1e-12 of their value.
TEST_P(StackOfOneSky, GivesTheResultsOfOneSky)
{
    const OneSky &sky = GetParam();
    detection_terms terms = common_terms(sky.read_noise_e);
    // The sky is given as a brightness and turned into a rate with the row's own zero point, so
    // the sky and the star are on the same scale.
    terms.sky_rate =
        sky_rate_of_brightness(sky.sky_mag_per_arcsec2, sky.zero_point_rate);
    terms.zero_point_rate = sky.zero_point_rate;
    const double f = sky.fwhm_arcsec, d = sky.aperture_cm,
                 p = pixel_scale_arcsec(d, sky.focal_ratio, sky.pixel_microns);
    const double t = sky.exposure_s, m = sky.star_magnitude;
    const std::int32_t n = sky.exposure_count;
    // The total time is shared out evenly, and the count of 1 makes this a single sub.
    const sub_terms sub = {t / n, terms.zero_point_rate, terms.sky_rate, 1};
    // The same sub standing for all n. The cast is needed because an int32 variable may not be
    // narrowed to double inside braces.
    const std::vector<sub_terms> one_entry = {
        {sub.exposure_s, sub.zero_point_rate, sub.sky_rate,
         static_cast<double>(n)}};
    const std::vector<sub_terms> entries(static_cast<std::size_t>(n), sub);
    for (const auto &subs : {one_entry, entries}) {
        // For a row with a count of 1 both lists have one entry, so both passes carry the same
        // label.
        SCOPED_TRACE(subs.size() == 1 ? "one entry" : "one entry a sub");
        EXPECT_NEAR(stack_limiting_magnitude(f, d, p, subs, terms),
                    limiting_magnitude(f, d, p, t, n, terms), 1e-9);
        const double snr = star_snr(f, d, p, t, n, m, terms);
        EXPECT_NEAR(stack_star_snr(f, d, p, subs, m, terms), snr, 1e-12 * snr);
        // The one-sky functions take the surface's rate, the stack functions its magnitude,
        // because a magnitude gives a different rate under each sub's zero point.
        const double rate = surface_rate(sky.surface_mag_per_arcsec2,
                                         terms.zero_point_rate);
        const double pixel = surface_pixel_snr(rate, d, p, t, n, terms);
        EXPECT_NEAR(stack_surface_pixel_snr(sky.surface_mag_per_arcsec2, d,
                                            p, subs, terms),
                    pixel, 1e-12 * pixel);
        const double arcsec2 = surface_arcsec2_snr(rate, d, p, t, n, terms);
        EXPECT_NEAR(stack_surface_arcsec2_snr(sky.surface_mag_per_arcsec2, d,
                                              p, subs, terms),
                    arcsec2, 1e-12 * arcsec2);
        // An H-alpha line of 10^-16 erg s^-1 cm^-2 arcsec^-2.
        const double line =
            line_surface_rate(1e-16, 656.3, 0.9, 0.6, 0.8, 0.91);
        // A line has no magnitude, so the stack functions take its rate as a share of the zero
        // point. All subs here have the same zero point, so the share stands for the same rate in
        // each.
        const double share = line / terms.zero_point_rate;
        const double line_pixel = surface_pixel_snr(line, d, p, t, n, terms);
        EXPECT_NEAR(stack_surface_share_pixel_snr(share, d, p, subs, terms),
                    line_pixel, 1e-12 * line_pixel);
        const double line_arcsec2 =
            surface_arcsec2_snr(line, d, p, t, n, terms);
        EXPECT_NEAR(stack_surface_share_arcsec2_snr(share, d, p, subs, terms),
                    line_arcsec2, 1e-12 * line_arcsec2);
        for (const Model &model : models) {
            SCOPED_TRACE(model.name);
            // The expected values are worked out with no store of shares, so they do not depend on
            // what the stack calls keep.
            const box_result limit = gaussian_limiting_magnitude(
                f, d, p, t, n, terms, {nullptr, 0}, model.phase,
                model.profile);
            const box_result star = gaussian_star_snr(
                f, d, p, t, n, m, terms, {nullptr, 0}, model.phase,
                model.profile);
            // Worked out, then from the shares kept by the first call.
            std::vector<double> kept;
            // kept is new for each model and each list, so shares of one profile or phase never
            // reach another. Within a pass the limit and the star's SNR use the same store, and
            // the second pass must give the same values and boxes as the first.
            for (int pass = 0; pass < 2; ++pass) {
                const box_shares shares = {&kept, 0};
                const box_result stack_limit =
                    stack_gaussian_limiting_magnitude(
                        f, d, p, subs, terms, shares, model.phase,
                        model.profile);
                EXPECT_NEAR(stack_limit.value, limit.value, 1e-9);
                EXPECT_EQ(stack_limit.box_pixels, limit.box_pixels);
                const box_result stack_star = stack_gaussian_star_snr(
                    f, d, p, subs, m, terms, shares, model.phase,
                    model.profile);
                EXPECT_NEAR(stack_star.value, star.value, 1e-12 * star.value);
                EXPECT_EQ(stack_star.box_pixels, star.box_pixels);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Skies, StackOfOneSky, testing::ValuesIn(one_skies),
                         [](const auto &info) { return info.param.name; });

// Each sub alone under its own sky, by the functions of one sky: the
// stack's SNR^2 is the sum of theirs.
TEST(StackOfTwoSkies, AddsTheSquaresOfEachSubsSnr)
{
    const double f = 2.5, d = 20.3, p = 1.56, m = 16.5, mu = 21.5;
    const detection_terms common = common_terms(2.0);
    const std::vector<sub_terms> subs = {{300, 265000, 0.0020, 1},
                                         {180, 201000, 0.0300, 1}};
    // SNRs of independent subs add in squares: 3 and 4 would give 5, not 7.
    double star_sum = 0, pixel_sum = 0, arcsec2_sum = 0;
    for (const sub_terms &sub : subs) {
        detection_terms terms = common;
        // The two subs have different zero points and skies, so the common terms cannot hold the
        // right rates for both. The stack functions must take them from the subs.
        terms.zero_point_rate = sub.zero_point_rate;
        terms.sky_rate = sub.sky_rate;
        const double star = star_snr(f, d, p, sub.exposure_s, 1, m, terms);
        const double rate = surface_rate(mu, sub.zero_point_rate);
        const double pixel =
            surface_pixel_snr(rate, d, p, sub.exposure_s, 1, terms);
        const double arcsec2 =
            surface_arcsec2_snr(rate, d, p, sub.exposure_s, 1, terms);
        star_sum += star * star;
        pixel_sum += pixel * pixel;
        arcsec2_sum += arcsec2 * arcsec2;
    }
    // The root is taken once, after the sum. Limiting magnitudes have no such sum, so they are not
    // compared here.
    EXPECT_NEAR(stack_star_snr(f, d, p, subs, m, common), std::sqrt(star_sum),
                1e-12 * std::sqrt(star_sum));
    EXPECT_NEAR(stack_surface_pixel_snr(mu, d, p, subs, common),
                std::sqrt(pixel_sum), 1e-12 * std::sqrt(pixel_sum));
    EXPECT_NEAR(stack_surface_arcsec2_snr(mu, d, p, subs, common),
                std::sqrt(arcsec2_sum), 1e-12 * std::sqrt(arcsec2_sum));
}

// The results of a night's subs, by every model.
struct Results {
    double maglim_snr, maglim_limit, gaussian_snr, gaussian_limit, pixel_snr,
        arcsec2_snr;
};

// Without a second argument this is the setup of the reference rows with a 2.5 arcsec star, so
// moonrise_subs() gives the moonrise row's numbers. Only the values of the box results are kept,
// not the boxes.
Results results_of(const std::vector<sub_terms> &subs,
                   const detection_terms &common = common_terms(1.5))
{
    const double f = 2.5, d = 20.3, p = 1.56, m = 16, mu = 22;
    // The order must be that of Results' members. All are doubles, so two swapped lines would
    // still compile.
    return {stack_star_snr(f, d, p, subs, m, common),
            stack_limiting_magnitude(f, d, p, subs, common),
            stack_gaussian_star_snr(f, d, p, subs, m, common).value,
            stack_gaussian_limiting_magnitude(f, d, p, subs, common).value,
            stack_surface_pixel_snr(mu, d, p, subs, common),
            stack_surface_arcsec2_snr(mu, d, p, subs, common)};
}

// Also with a camera without dark or read noise, where a sub of no time
// has neither light nor background.
class SubsWithoutLight : public testing::TestWithParam<double> {};

TEST_P(SubsWithoutLight, AddNothing)
{
    detection_terms common = common_terms(GetParam());
    // With no read noise and no dark current, an entry without time or sky has a variance of 0,
    // and its signal over variance would be 0/0. One NaN in the sum would fail the comparisons
    // below.
    if (GetParam() == 0)
        common.dark_rate = 0;
    const std::vector<sub_terms> night = moonrise_subs();
    std::vector<sub_terms> with_dark = night;
    // Put in the middle of the night, not at its end, so an entry without light must not stop or
    // upset the subs after it. It has sky but no signal, and its noise must not count either.
    with_dark.insert(with_dark.begin() + 3, {300, 0, 0.01, 1});  // clouds
    with_dark.push_back({0, 265000, 0.002, 1});                  // no time
    with_dark.push_back({300, 265000, 0.002, 0});                // none
    with_dark.push_back({300, 0, 0, 4});  // no light, no sky
    const Results expected = results_of(night, common),
                  got = results_of(with_dark, common);
    EXPECT_NEAR(got.maglim_snr, expected.maglim_snr,
                1e-12 * expected.maglim_snr);
    EXPECT_NEAR(got.maglim_limit, expected.maglim_limit, 1e-12);
    EXPECT_NEAR(got.gaussian_snr, expected.gaussian_snr,
                1e-12 * expected.gaussian_snr);
    EXPECT_NEAR(got.gaussian_limit, expected.gaussian_limit, 1e-12);
    EXPECT_NEAR(got.pixel_snr, expected.pixel_snr, 1e-12 * expected.pixel_snr);
    EXPECT_NEAR(got.arcsec2_snr, expected.arcsec2_snr,
                1e-12 * expected.arcsec2_snr);
}

// With no function for names, GoogleTest numbers these cases: 0 is the read noise of 1.5, 1 is the
// camera without any.
INSTANTIATE_TEST_SUITE_P(ReadNoises, SubsWithoutLight,
                         testing::Values(1.5, 0.0));

TEST(StackOfSubs, NoLightDetectsNothing)
{
    // An empty list and a list whose entries bring no light must give the same answers.
    const std::vector<std::vector<sub_terms>> nights = {
        {}, {{300, 0, 0.01, 1}, {0, 265000, 0.002, 5}}};
    for (const auto &night : nights) {
        const Results got = results_of(night);
        EXPECT_EQ(got.maglim_snr, 0.0);
        // Fainter stars have larger magnitudes, so minus infinity says that no star, however
        // bright, is detected. A NaN would fail this comparison.
        EXPECT_EQ(got.maglim_limit, -INFINITY);
        EXPECT_EQ(got.gaussian_snr, 0.0);
        EXPECT_EQ(got.gaussian_limit, -INFINITY);
        EXPECT_EQ(got.pixel_snr, 0.0);
        EXPECT_EQ(got.arcsec2_snr, 0.0);
    }
}

// Weighted by signal over variance, a sub under a worse sky still adds: no
// result falls as subs are added, even the twilight's.
TEST(StackOfSubs, NeverLosesBySubsAdded)
{
    // The first results are those of no subs, with SNRs of 0 and limits of minus infinity, so the
    // first sub is tested for a gain too.
    std::vector<sub_terms> night;
    Results last = results_of(night);
    const std::vector<sub_terms> moonrise = moonrise_subs();
    // Moonrise backwards, so that the worst sky comes first and each later sub of it is better.
    // The twilight subs then join a good stack, where a plain sum would lose most, and a dark sub
    // follows them.
    std::vector<sub_terms> added(moonrise.rbegin(), moonrise.rend());
    added.push_back({300, 200000, 5.0, 1});
    added.push_back({300, 150000, 50.0, 1});
    added.push_back({300, 265000, 0.002, 1});
    for (const sub_terms &sub : added) {
        night.push_back(sub);
        SCOPED_TRACE(night.size());
        const Results got = results_of(night);
        // The SNRs must rise with every sub, while the limits need only not fall.
        EXPECT_GT(got.maglim_snr, last.maglim_snr);
        EXPECT_GE(got.maglim_limit, last.maglim_limit);
        EXPECT_GT(got.gaussian_snr, last.gaussian_snr);
        EXPECT_GE(got.gaussian_limit, last.gaussian_limit);
        EXPECT_GT(got.pixel_snr, last.pixel_snr);
        EXPECT_GT(got.arcsec2_snr, last.arcsec2_snr);
        // Each step is compared with the one before it, so a loss at one sub cannot hide behind
        // the gains of others.
        last = got;
    }
}

}  // namespace
