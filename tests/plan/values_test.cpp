// maglim-plan's value grammar: numbers, lists, ranges and units, read into
// the quantity's own unit, and every way a value is refused.
#include "values.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "options.h"

namespace {

const quantity_rules &rules_of(quantity q) { return info_of(q).rules; }

std::vector<double> all_values(const value_list &values)
{
    std::vector<double> all;
    for (const value_run &run : values.runs)
        for (std::uint64_t i = 0; i < run.count; ++i)
            all.push_back(run.at(i));
    return all;
}

struct Accepted {
    const char *name;
    quantity q;
    const char *text;
    std::vector<double> values;  // in the quantity's own unit
};

void PrintTo(const Accepted &a, std::ostream *out) { *out << a.name; }

const Accepted accepted[] = {
    {"one_value", quantity::fwhm, "3", {3}},
    {"own_unit_spelt_out", quantity::fwhm, "2.5arcsec", {2.5}},
    {"list", quantity::count, "1,2,5,10", {1, 2, 5, 10}},
    {"range_step_one", quantity::count, "1..4", {1, 2, 3, 4}},
    {"range_with_step", quantity::exposure, "600..3000:600",
     {600, 1200, 1800, 2400, 3000}},
    {"range_of_one", quantity::exposure, "600..600", {600}},
    {"range_end_with_a_point", quantity::count, "1..2.", {1, 2}},
    {"decimal_steps_land_on_the_end", quantity::pixel, "0.1..0.5:0.1",
     {0.1, 0.2, 0.3, 0.4, 0.5}},
    {"range_in_millimetres", quantity::aperture, "150..200:25mm",
     {15, 17.5, 20}},
    {"millimetres_for_the_list", quantity::aperture, "150,200mm", {15, 20}},
    {"metres", quantity::aperture, "1m", {100}},
    {"inches", quantity::aperture, "8in", {20.32}},
    {"focal_length_mm", quantity::focal_length, "1000mm", {100}},
    {"hours_range_step_one_hour", quantity::exposure, "1..4h",
     {3600, 7200, 10800, 14400}},
    {"minutes", quantity::exposure, "5min", {300}},
    {"micro_sign", quantity::pixel, "3.76\xc2\xb5m", {3.76}},
    {"um", quantity::pixel, "3.76um", {3.76}},
    {"list_of_ranges", quantity::count, "1..2,10..30:10", {1, 2, 10, 20, 30}},
    {"exponent", quantity::exposure, "1e3", {1000}},
    {"point_first_and_last", quantity::fwhm, ".5,5.", {0.5, 5}},
    {"largest_count", quantity::count, "2147483647", {2147483647}},
    {"zero_read_noise", quantity::read_noise, "0,1.6", {0, 1.6}},
    {"zero_dark", quantity::dark, "0", {0}},
};

class ValuesAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(ValuesAccepted, AreReadInTheQuantitysUnit)
{
    const Accepted &a = GetParam();
    value_list values;
    std::string reason;
    ASSERT_TRUE(parse_values(a.text, rules_of(a.q), values, reason)) << reason;
    EXPECT_EQ(all_values(values), a.values);
    EXPECT_EQ(values.size(), a.values.size());
}

INSTANTIATE_TEST_SUITE_P(Values, ValuesAccepted, ::testing::ValuesIn(accepted),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

struct Refused {
    const char *name;
    quantity q;
    const char *text;
    const char *reason;
};

void PrintTo(const Refused &r, std::ostream *out) { *out << r.name; }

const Refused refused[] = {
    {"letters", quantity::fwhm, "abc", "'abc' is not a number"},
    {"empty", quantity::fwhm, "", "a value is missing"},
    {"empty_list_item", quantity::count, "1,,2", "a value is missing"},
    {"decimal_comma_leaves_a_stray_value", quantity::pixel, "3,x",
     "'x' is not a number"},
    {"unit_inside_a_list", quantity::exposure, "5min,600",
     "'5min' is not a number (one unit, after the last value, serves them "
     "all)"},
    {"unknown_unit", quantity::aperture, "20dm",
     "unknown unit 'dm' (cm, mm, m, in)"},
    {"unit_where_none_is_taken", quantity::count, "5x",
     "'x' is not a number; this option takes no unit"},
    {"zero", quantity::aperture, "0", "'0' is not above zero"},
    {"negative", quantity::pixel, "-9", "'-9' is not above zero"},
    {"negative_dark", quantity::dark, "-0.1", "'-0.1' is negative"},
    {"too_large", quantity::fwhm, "1e999", "'1e999' is not finite"},
    {"infinity", quantity::fwhm, "inf", "'inf' is not finite"},
    {"not_a_number", quantity::fwhm, "nan", "'nan' is not finite"},
    {"count_not_whole", quantity::count, "2.5",
     "'2.5' is not a whole number from 1 to 2147483647"},
    {"count_zero", quantity::count, "0",
     "'0' is not a whole number from 1 to 2147483647"},
    {"count_too_large", quantity::count, "2147483648",
     "'2147483648' is not a whole number from 1 to 2147483647"},
    {"count_step_not_whole", quantity::count, "1..2:0.5",
     "the step '0.5' is not a whole number"},
    {"step_misses_the_end", quantity::exposure, "600..7000:600",
     "the step '600' does not go from '600' to '7000'"},
    {"range_backwards", quantity::exposure, "10..1",
     "the step '1' does not go from '10' to '1'"},
    {"step_zero", quantity::exposure, "1..4:0",
     "the step '0' is not above zero"},
    {"step_not_a_number", quantity::exposure, "1..4:x",
     "'x' is not a number"},
    {"range_end_zero", quantity::fwhm, "1..0", "'0' is not above zero"},
    {"too_many_values", quantity::exposure, "1..1e13",
     "'1..1e13' has too many values"},
    {"far_too_many_values", quantity::exposure, "1..1e300:1e-300",
     "'1..1e300:1e-300' has too many values"},
    // Found by fuzzing: the last steps came out of order.
    {"steps_below_the_rounding_of_their_values", quantity::read_noise,
     "1.55551111111111..840765555111111.50:.1",
     "'1.55551111111111..840765555111111.50:.1' has too many values"},
    {"step_too_fine_for_its_values", quantity::exposure,
     "1e15..1000000000000000.5:0.1",
     "the step '0.1' is too fine for values up to '1000000000000000.5'"},
    {"step_misses_the_end_of_many", quantity::exposure, "0..1000000000:0.7",
     "'0' is not above zero"},
    {"step_misses_the_end_of_many_steps", quantity::exposure,
     "1..1000000000:0.7",
     "the step '0.7' does not go from '1' to '1000000000'"},
};

class ValuesRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ValuesRefused, SayWhy)
{
    const Refused &r = GetParam();
    value_list values;
    std::string reason;
    EXPECT_FALSE(parse_values(r.text, rules_of(r.q), values, reason));
    EXPECT_EQ(reason, r.reason);
}

INSTANTIATE_TEST_SUITE_P(Values, ValuesRefused, ::testing::ValuesIn(refused),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// A range is its ends and step: 10^12 values cost nothing, and any one of
// them is at hand.
TEST(ValueRange, OfATrillionValuesIsNotAList)
{
    value_list values;
    std::string reason;
    ASSERT_TRUE(parse_values("1..1000000000000", rules_of(quantity::exposure),
                             values, reason))
        << reason;
    ASSERT_EQ(values.runs.size(), 1u);
    EXPECT_EQ(values.size(), 1000000000000u);
    EXPECT_EQ(values.runs[0].at(0), 1);
    EXPECT_EQ(values.runs[0].at(499999999999), 500000000000);
    EXPECT_EQ(values.runs[0].at(999999999999), 1e12);
}

}  // namespace
