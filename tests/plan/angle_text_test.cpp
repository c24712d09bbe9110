// --ra and --dec written with their units' letters: each form's value
// worked by hand, and each wrong form refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "angle_text.h"
#include "quantities.h"

namespace {

// Runs tables of texts through read_lettered_angle and checks its three answers. It reads a
// lettered angle into the value, refuses a faulty one with a reason, or says the text is not of
// this form and leaves the value as it was. The last test goes through parse_quantity, which takes
// the same forms in lists and ranges and applies the limits of the quantity. Hours and degrees
// both come back as decimals of their own unit.
TEST(LetteredAngles, GoodFormsReadAsTheirDecimals)
{
    // The sign belongs to the whole sum, not to the degrees alone: -5d23m28s is -(5 + 0.38333 +
    // 0.00778) = -5.39111, and -0d30m is -0.5 though its degrees are zero. The literals are split
    // after each escape because a hex escape takes every hex digit that follows, so the 16 would
    // become part of the degree sign.
    const struct {
        const char *text;
        bool hours;
        double value;
    } cases[] = {
        {"5h35m17s", true, 5 + 35 / 60.0 + 17 / 3600.0},
        {"5h35m", true, 5 + 35 / 60.0},
        {"5h35.3m", true, 5 + 35.3 / 60},
        {"0h0m0.5s", true, 0.5 / 3600},
        {"23h59m59.9s", true, 23 + 59 / 60.0 + 59.9 / 3600},
        {"+5h35m", true, 5 + 35 / 60.0},
        {"-5d23m28s", false, -(5 + 23 / 60.0 + 28 / 3600.0)},
        {"-5d23m", false, -(5 + 23 / 60.0)},
        {"+41d16'", false, 41 + 16 / 60.0},
        {"41\xc2\xb0" "16'09\"", false, 41 + 16 / 60.0 + 9 / 3600.0},
        {"41\xc2\xb0" "16\xe2\x80\xb2" "09\xe2\x80\xb3", false, 41 + 16 / 60.0 + 9 / 3600.0},
        {"-0d30m", false, -0.5},
        {"41d", false, 41},
        {"12.5d", false, 12.5},
    };
    for (const auto &each : cases) {
        // Far from any expected value, so a call that leaves it unwritten fails.
        double value = -1000;
        std::string reason;
        EXPECT_EQ(read_lettered_angle(each.text, each.hours, value, reason),
                  lettered::read)
            << each.text << ": " << reason;
        EXPECT_NEAR(value, each.value, 1e-12) << each.text;
    }
}

TEST(LetteredAngles, WrongFormsAreRefusedWithTheirReason)
{
    // The limit itself is refused: 60 minutes or 60 seconds is a fault, where 59.9 seconds is
    // read. Minutes may not be skipped, so 5h17s is out of order, and only the last part may have
    // decimals.
    const struct {
        const char *text;
        bool hours;
        const char *reason;  // a part of it
    } cases[] = {
        {"5h60m", true, "minutes must be below 60"},
        {"5h35m60s", true, "seconds must be below 60"},
        {"5d23m75s", false, "seconds must be below 60"},
        {"5d61'", false, "minutes must be below 60"},
        {"5h17s", true, "in that order"},
        {"35m17s", true, "in that order"},
        {"5h35", true, "in that order"},
        {"5m35h", true, "in that order"},
        {"5h35m17s2", true, "in that order"},
        {"h35m", true, "in that order"},
        {"5h3x5m", true, "in that order"},
        {"5h35m17ss", true, "in that order"},
        {"5d23", false, "in that order"},
        {"5d23s", false, "in that order"},
        {"+-5d23m", false, "one sign"},
        {"--5d23m", false, "one sign"},
        {"5.5h30m", true, "only the last part"},
        {"5d2.5m10s", false, "only the last part"},
        {"5..5h30m", true, "in that order"},
    };
    for (const auto &each : cases) {
        double value;
        std::string reason;
        EXPECT_EQ(read_lettered_angle(each.text, each.hours, value, reason),
                  lettered::fault)
            << each.text;
        // Looks for a part of the message, so its other words may change freely.
        EXPECT_NE(reason.find(each.reason), std::string::npos)
            << each.text << ": " << reason;
    }
}

// A lone unit, the colon form and plain numbers are the units' to read.
TEST(LetteredAngles, OtherFormsAreLeftAlone)
{
    // A bare 5.5h or a bare degree sign is left alone here, though a bare 41d is read in the first
    // test.
    const struct {
        const char *text;
        bool hours;
    } cases[] = {
        {"5.5h", true},  {"5", true},         {"05:35:17", true}, {"", true},
        {"41deg", false}, {"41\xc2\xb0", false}, {"-05:23", false}, {"12.5", false},
    };
    for (const auto &each : cases) {
        // Must still be 7 after the call, since the caller goes on to read the text in another
        // way.
        double value = 7;
        std::string reason;
        EXPECT_EQ(read_lettered_angle(each.text, each.hours, value, reason), lettered::no)
            << each.text;
        EXPECT_EQ(value, 7) << each.text;
    }
}

// Through the options' reading: lists and ranges of lettered values, a
// value's rules still applied, and a list's wrong entry named.
TEST(LetteredAngles, OptionsReadListsAndRangesOfThem)
{
    // A range is START..END:STEP with the end included, and a plain step counts in the quantity's
    // own unit: 5h30m..7h30m:1 gives 5.5, 6.5 and 7.5 hours.
    const struct {
        quantity q;
        const char *text;
        std::vector<double> values;
    } cases[] = {
        {quantity::ra, "5h35m17s", {5 + 35 / 60.0 + 17 / 3600.0}},
        {quantity::ra, "5h30m,6h,7.25h", {5.5, 6, 7.25}},
        {quantity::ra, "5h0m..7h:1", {5, 6, 7}},
        {quantity::ra, "5h30m..7h30m:1", {5.5, 6.5, 7.5}},
        {quantity::dec, "-5d23m28s", {-(5 + 23 / 60.0 + 28 / 3600.0)}},
        {quantity::dec, "-10d..10d:10", {-10, 0, 10}},
        {quantity::dec, "41\xc2\xb0" "16'09\",-5d23m", {41 + 16 / 60.0 + 9 / 3600.0, -(5 + 23 / 60.0)}},
    };
    for (const auto &each : cases) {
        value_list values;
        std::string reason;
        ASSERT_TRUE(parse_quantity(each.q, each.text, values, reason))
            << each.text << ": " << reason;
        std::vector<double> read;
        // The values come as runs, each worked out by index, so they are laid out in one list to
        // compare with the table.
        for (const value_run &run : values.runs)
            for (std::uint64_t i = 0; i < run.count; ++i)
                read.push_back(run.at(i));
        // Stops this test on a wrong count, as the loop below indexes both lists with one counter.
        ASSERT_EQ(read.size(), each.values.size()) << each.text;
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR(read[i], each.values[i], 1e-12) << each.text << " #" << i;
    }
    // The first three are well formed but out of range: a negative right ascension, 24.5 hours and
    // 91.5 degrees. In the last two only the faulty entry or end of the range is quoted, not the
    // whole text.
    const struct {
        quantity q;
        const char *text, *reason;
    } faults[] = {
        {quantity::ra, "-5h35m", ""},
        {quantity::ra, "24h30m", ""},
        {quantity::dec, "91d30m", ""},
        {quantity::ra, "5h30m,6h75m", "'6h75m': the minutes must be below 60"},
        {quantity::dec, "5d..6d61m:1", "'6d61m': the minutes must be below 60"},
    };
    for (const auto &each : faults) {
        value_list values;
        std::string reason;
        EXPECT_FALSE(parse_quantity(each.q, each.text, values, reason)) << each.text;
        EXPECT_NE(reason.find(each.reason), std::string::npos) << each.text << ": " << reason;
        // A refusal must give some reason, whichever words the case looks for.
        EXPECT_FALSE(reason.empty()) << each.text;
    }
}

}  // namespace
