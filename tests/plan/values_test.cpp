// maglim-plan's value grammar: numbers, lists, ranges and units, read into
// the quantity's own unit, and every way a value is refused.
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "quantities.h"

namespace {

// The tables below name only a quantity, while parse_values takes the rules themselves, so each
// call goes through here. A row is thus judged by the bounds and units that info_of gives for its
// quantity.
const quantity_rules &rules_of(quantity q) { return info_of(q).rules; }

// Flattens the runs in their order into one list: "1..2,10..30:10" comes out as 1, 2, 10, 20, 30.
// It holds each value in memory, so it suits the short rows of the table only; the range of 10^12
// values at the end of the file would need 8 TB, and is read through at() instead.
std::vector<double> all_values(const value_list &values)
{
    std::vector<double> all;
    for (const value_run &run : values.runs)
        for (std::uint64_t i = 0; i < run.count; ++i)
            all.push_back(run.at(i));
    return all;
}

// The rows of the table fill these fields by position, so a new field belongs at the end, or each
// row must change with it.
struct Accepted {
    const char *name;
    quantity q;
    const char *text;
    // Compared with ==, without a tolerance: "0.1..0.5:0.1" must give the very double written 0.3,
    // where adding 0.1 + 0.2 in doubles gives 0.30000000000000004.
    std::vector<double> values;  // in the quantity's own unit
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Accepted.
// Without it, a failure would show the bytes of the struct, pointers included, rather than the
// row's name.
void PrintTo(const Accepted &a, std::ostream *out) { *out << a.name; }

// A unit after the last value serves the whole text, the step included: "150..200:25mm" for an
// aperture is 15 to 20 cm by 2.5, so 15, 17.5, 20. A step left out is one of the typed unit, not
// of the quantity's own: "1..4h" goes by 3600 s, not by 1 s. Names must be unique and made of
// letters, digits and underscores, as they become test names.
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
    // Each the double nearest to the decimal times its unit, worked by
    // hand: the typed double times the unit is one unit in the last place
    // off for each of these.
    {"hours_exact", quantity::exposure, "4.1h", {14760}},
    {"minutes_exact", quantity::exposure, "8.2min", {492}},
    {"metres_exact", quantity::aperture, "1.1m", {110}},
    {"small_metres_exact", quantity::aperture, "0.07m", {7}},
    {"inches_exact", quantity::aperture, "1.1in", {2.794}},
    {"focal_length_metres_exact", quantity::focal_length, "1.1m", {110}},
    {"range_in_hours_exact", quantity::exposure, "0.1..0.3:0.1h",
     {360, 720, 1080}},
    {"range_in_millimetres_exact", quantity::focal_length,
     "1000..1300:100mm", {100, 110, 120, 130}},
    {"own_unit_named", quantity::aperture, "20cm", {20}},
    {"seconds_named", quantity::exposure, "600s", {600}},
    {"focal_length_in_metres", quantity::focal_length, "1m", {100}},
    {"greek_mu", quantity::pixel, "3.76\xce\xbcm", {3.76}},
    {"one_blank_before_the_unit", quantity::aperture, "200 mm", {20}},
    {"one_blank_before_the_own_unit", quantity::fwhm, "3 arcsec", {3}},
    // A unit that ends in a digit, and ratios in percent.
    {"unit_ending_in_a_digit", quantity::surface, "21,22mag/arcsec2",
     {21, 22}},
    {"unit_ending_in_a_digit_after_a_blank", quantity::surface,
     "21..22:0.5 mag/arcsec2", {21, 21.5, 22}},
    {"percent_of_a_ratio", quantity::qe, "80%", {0.8}},
    {"nanometres", quantity::wavelength, "656.3nm", {656.3}},
    // Ranges: the typed decimals come back, to the digits a double holds.
    {"decimals_counted_right", quantity::read_noise, "0..1:0.1",
     {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
    {"quarters", quantity::exposure, "0.25..1:0.25", {0.25, 0.5, 0.75, 1}},
    {"tenths_above_ten_million", quantity::exposure,
     "10000000.1..10000000.5:0.1",
     {10000000.1, 10000000.2, 10000000.3, 10000000.4, 10000000.5}},
    {"sixteen_digits", quantity::exposure,
     "398832282.2187601..398866551.4096000:11423.0636133",
     {398832282.2187601, 398843705.2823734, 398855128.3459867,
      398866551.4096}},
    {"whole_numbers_near_two_to_the_54", quantity::exposure,
     "1900000000000001..1900000000003803:1901",
     {1900000000000001, 1900000000001902, 1900000000003803}},
    {"exponents_in_a_range", quantity::exposure, "1e3..3e3:1e3",
     {1000, 2000, 3000}},
    // Steps that land within a billionth of a step: the last value is the
    // end as typed.
    {"last_value_is_the_end", quantity::exposure, "0.5..1.5000000001:0.5",
     {0.5, 1, 1.5000000001}},
    {"landing_within_tolerance", quantity::read_noise, "0..0.000000001",
     {0.000000001}},
    // Any finite magnitude may be reached.
    {"reach_zero_and_below", quantity::reach, "-2..2", {-2, -1, 0, 1, 2}},
    // Values far below one: each the decimal typed, the middle one too.
    {"tiny_steps", quantity::fwhm, "1e-11..3e-11:1e-11",
     {1e-11, 2e-11, 3e-11}},
    {"tiny_steps_through_zero", quantity::star, "-2e-30..2e-30:1e-30",
     {-2e-30, -1e-30, 0, 1e-30, 2e-30}},
    {"beyond_ten_to_the_22", quantity::exposure, "1e23..3e23:1e23",
     {1e23, 2e23, 3e23}},
    // The units of a sub-exposure, with a blank as documented.
    {"sub_exposure_in_hours", quantity::sub_exposure, "1h", {3600}},
    {"sub_exposure_blank_then_hours", quantity::sub_exposure, "1 h", {3600}},
    {"sub_exposures_in_minutes", quantity::sub_exposure, "7..9min",
     {420, 480, 540}},
};

// The rows run as the suite Values/ValuesAccepted, while the plain TEST below that shares the name
// runs as ValuesAccepted and does not use this class. A test filter has to cover both.
class ValuesAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(ValuesAccepted, AreReadInTheQuantitysUnit)
{
    const Accepted &a = GetParam();
    value_list values;
    std::string reason;
    // An assertion that ends the test, since the values mean nothing after a refusal; the parser's
    // reason is printed with the failure.
    ASSERT_TRUE(parse_values(a.text, rules_of(a.q), values, reason)) << reason;
    // The comparison is exact, but -0.0 == 0.0, so a wrong sign on zero would pass here.
    // ZeroInARangeHasNoSign looks at the sign bit for that.
    EXPECT_EQ(all_values(values), a.values);
    // size() is the list's own count, where all_values goes by the count of each run; the two must
    // agree with the row.
    EXPECT_EQ(values.size(), a.values.size());
}

INSTANTIATE_TEST_SUITE_P(Values, ValuesAccepted, ::testing::ValuesIn(accepted),
                         [](const auto &info) {
                             // Names each test by its row instead of by its index, so a row put in
                             // the middle of the table does not rename those after it. GoogleTest
                             // refuses a duplicate name or one with other marks.
                             return std::string(info.param.name);
                         });

// Zero in a range is zero, not -0, which the table and CSV would show as
// "-0".
TEST(ValuesAccepted, ZeroInARangeHasNoSign)
{
    value_list values;
    std::string reason;
    ASSERT_TRUE(parse_values("-2e-30..2e-30:1e-30",
                             rules_of(quantity::star), values, reason));
    // Index 2 is the middle of the five values: -2e-30 plus two steps of 1e-30. Only signbit tells
    // 0 from -0 here, as == takes them for equal.
    EXPECT_FALSE(std::signbit(values.runs[0].at(2)));
    ASSERT_TRUE(parse_values("-3..3", rules_of(quantity::star), values, reason));
    // The same for whole numbers and the step of one that is left out: -3 plus three steps is
    // zero.
    EXPECT_FALSE(std::signbit(values.runs[0].at(3)));
}

// A number too long to hold is too large, not too small; a long quote is
// cut between characters, never inside one.
TEST(ValuesRefused, LongTextsAreToldRight)
{
    value_list values;
    std::string reason;
    // 400 nines are a plain decimal, but far above the largest double, about 1.8e308.
    EXPECT_FALSE(parse_values(std::string(400, '9'), rules_of(quantity::pixel),
                              values, reason));
    // Only a part of the message is looked for, because the number quoted in it is itself
    // shortened.
    EXPECT_NE(reason.find("is not finite"), std::string::npos) << reason;
    // The opposite end has its own message, which the row of 1e-400 in the refused table expects.
    // A number out of a double's range must be told apart by its direction.
    EXPECT_EQ(reason.find("close to zero"), std::string::npos) << reason;
    std::string accents;
    // 50 characters of two bytes each, 100 bytes in all, long enough to be cut.
    for (int i = 0; i < 50; ++i)
        accents += "\xc3\xa9";
    // The leading x moves each é by one byte. A cut at a fixed number of bytes would therefore
    // split an é in one of the two texts, whichever that number is.
    for (const std::string &text : {accents, "x" + accents}) {
        // The leading :: keeps the call to the program's own function; with a std::string
        // argument, an unqualified name could also find std::quoted.
        const std::string shown = ::quoted(text);
        // Two quote marks and the three bytes of the ellipsis. A shorter text would make the
        // unsigned subtractions below wrap round.
        ASSERT_GE(shown.size(), 5u);
        // The last four bytes are the ellipsis, three bytes in UTF-8, and the closing quote; the
        // body is what lies between them and the opening quote.
        EXPECT_EQ(shown.substr(shown.size() - 4), "\xe2\x80\xa6'") << shown;
        // Every é whole: a lead byte, then its one continuation byte.
        const std::string body = shown.substr(1, shown.size() - 5);
        // The comparison counts as 1 or 0, so it drops the x where there is one and nothing
        // otherwise.
        const std::string letters = body.substr(body[0] == 'x');
        // An odd length would mean half an é at the cut. It is checked first, because the loop
        // takes the bytes in pairs.
        ASSERT_EQ(letters.size() % 2, 0u) << shown;
        for (std::size_t i = 0; i < letters.size(); i += 2)
            EXPECT_EQ(letters.substr(i, 2), "\xc3\xa9") << shown;
    }
}

struct Refused {
    const char *name;
    quantity q;
    const char *text;
    // The whole message, compared word for word: a change to the parser's wording has to be made
    // here too.
    const char *reason;
};

void PrintTo(const Refused &r, std::ostream *out) { *out << r.name; }

// Where a text breaks several rules, its row also fixes which one is told. "0..1000000000:0.7" is
// refused for its zero start, so the next row starts at 1 to reach the step: 999999999 / 0.7 is
// not whole. "1e307h" has a finite number, but times 3600 it is past a double. A step of
// 0.9999999999 from 1 to 2 lands close to the end, yet a count's step must be whole.
const Refused refused[] = {
    {"letters", quantity::fwhm, "abc", "'abc' is not a number"},
    {"unit_alone", quantity::surface, "mag/arcsec2",
     "'mag/arcsec2' is not a number"},
    // A bound is said in the unit typed (the quantity's own: its number).
    {"wavelength_below_its_range", quantity::wavelength, "299nm",
     "'299' is below 300"},
    {"elevation_above_its_range_in_km", quantity::elevation, "20km",
     "'20km' is above 10km"},
    {"elevation_below_its_range_in_km", quantity::elevation, "-0.501 km",
     "'-0.501km' is below -0.5km"},
    {"elevation_without_a_unit", quantity::elevation, "10001",
     "'10001' is above 10000"},
    {"obstruction_in_percent", quantity::obstruction, "100%",
     "'100%' is not below 100%"},
    {"exposure_in_hours", quantity::exposure, "0h",
     "'0h' is not above zero"},
    {"bits_below_their_range", quantity::bits, "7", "'7' is below 8"},
    {"empty", quantity::fwhm, "", "a value is missing"},
    {"empty_list_item", quantity::count, "1,,2", "a value is missing"},
    {"decimal_comma_leaves_a_stray_value", quantity::pixel, "3,x",
     "'x' is not a number"},
    {"unit_inside_a_list", quantity::exposure, "5min,600",
     "'5min' is not a number (one unit, after the last value, serves them "
     "all)"},
    {"unit_and_blank_inside_a_list", quantity::aperture, "200 mm,150",
     "'200 mm' is not a number (one unit, after the last value, serves "
     "them all)"},
    // Only a unit gets the hint about units.
    {"hexadecimal", quantity::exposure, "0x10", "'0x10' is not a number"},
    {"digit_separator", quantity::exposure, "1_000",
     "'1_000' is not a number"},
    {"two_blanks_before_the_unit", quantity::aperture, "200  mm",
     "unknown unit '  mm' (cm, mm, m, in)"},
    {"unknown_pixel_unit", quantity::pixel, "3.76nm",
     "unknown unit 'nm' (um, \xc2\xb5m, \xce\xbcm)"},
    {"underflow_to_zero", quantity::read_noise, "1e-400",
     "'1e-400' is too close to zero for a double"},
    {"overflow_through_the_unit", quantity::exposure, "1e307h",
     "'1e307h' is not finite"},
    {"underflow_through_the_unit", quantity::aperture, "1e-323mm",
     "'1e-323mm' is too close to zero for a double"},
    {"infinite_step", quantity::exposure, "1..4:inf", "'inf' is not finite"},
    {"count_step_just_under_one", quantity::count, "1..2:0.9999999999",
     "the step '0.9999999999' is not a whole number"},
    {"long_value_quoted_short", quantity::fwhm,
     "123456789012345678901234567890123456789012345678901234567890abc1",
     "'123456789012345678901234567890123456789012345678901234567890\xe2"
     "\x80\xa6' is not a number"},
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
    // Not an assertion that ends the test: should a text be accepted by mistake, the comparison of
    // the reason still runs and reports as well.
    EXPECT_FALSE(parse_values(r.text, rules_of(r.q), values, reason));
    // The reason starts empty and no row expects an empty one, so a refusal without a message
    // fails here.
    EXPECT_EQ(reason, r.reason);
}

// The prefix Values may be used again, since the full suite name, Values/ValuesRefused, differs
// from that of the accepted rows.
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
    // One run for the whole range, not one for each value. The test ends here otherwise, since the
    // lines below read runs[0].
    ASSERT_EQ(values.runs.size(), 1u);
    // Both ends count: 10^12 - 1 steps of one make 10^12 values, more than 32 bits hold.
    EXPECT_EQ(values.size(), 1000000000000u);
    EXPECT_EQ(values.runs[0].at(0), 1);
    // Index i holds 1 + i. Whole numbers of this size are exact in a double, being below 2^53, so
    // no tolerance is needed.
    EXPECT_EQ(values.runs[0].at(499999999999), 500000000000);
    // The last index is the count less one, and its value is the end as typed.
    EXPECT_EQ(values.runs[0].at(999999999999), 1e12);
}

}  // namespace
