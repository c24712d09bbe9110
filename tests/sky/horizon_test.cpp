// The horizon mask: its altitude between points and across north, worked
// by hand from the points (straight lines in azimuth), and the file's
// faults, each at its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "horizon.h"

namespace {

// Tests the horizon mask from two sides. The HorizonMask tests build one from points through this
// helper, which calls assign, and ask for altitudes between, on and beyond the points. The
// HorizonText tests go through parse_horizon_text, which either fills the mask or leaves it alone
// and describes the fault by line, field and reason. Both ways end in the same ordered points,
// which altitude_at joins by straight lines, the last to the first through north.
horizon_mask mask_of(const std::vector<horizon_point> &points)
{
    horizon_mask mask;
    std::size_t place = 0;
    std::string reason;
    EXPECT_TRUE(mask.assign(points, place, reason)) << reason;
    return mask;
}

struct altitude_case {
    double azimuth_deg, altitude_deg;
};

TEST(HorizonMask, FourPointsStraightBetweenAndRoundNorth)
{
    // The points are given out of order on purpose; assign has to sort them before neighbours can
    // be joined.
    const horizon_mask mask =
        mask_of({{90, 25}, {0, 15}, {270, 30}, {180, 10}});
    // Azimuths outside 0 to 360 are brought back by whole turns: -45 is 315, 405 and -315 are 45,
    // and 720 is 0.
    const altitude_case cases[] = {
        {0, 15},      {45, 20},  {90, 25},     {135, 17.5},
        {180, 10},    {225, 20}, {270, 30},    {315, 22.5},
        {337.5, 18.75},  // three quarters of the way from 30 to 15
        {360, 15},    {-45, 22.5}, {405, 20}, {-315, 20}, {720, 15}};
    for (const altitude_case &c : cases)
        EXPECT_NEAR(mask.altitude_at(c.azimuth_deg), c.altitude_deg, 1e-12)
            << c.azimuth_deg;
}

TEST(HorizonMask, WrapsFromTheLastPointToTheFirstThroughNorth)
{
    // 100 to 200 degrees directly; 200 to 460 (100 a turn on) round north,
    // 260 degrees from 30 to 10.
    const horizon_mask mask = mask_of({{100, 10}, {200, 30}});
    // At 300 the line has run 100 of its 260 degrees, so the altitude is 30 - 20 * 100 / 260,
    // about 22.31. 99.99 tests the far end of the same stretch, just before the first point.
    const altitude_case cases[] = {
        {150, 20},
        {300, 30 + (10.0 - 30) * 100 / 260},
        {0, 30 + (10.0 - 30) * 160 / 260},
        {50, 30 + (10.0 - 30) * 210 / 260},
        {99.99, 30 + (10.0 - 30) * 259.99 / 260},
        {100, 10},
        {200, 30}};
    for (const altitude_case &c : cases)
        EXPECT_NEAR(mask.altitude_at(c.azimuth_deg), c.altitude_deg, 1e-9)
            << c.azimuth_deg;
}

TEST(HorizonMask, OnePointIsConstantAndNoneHidesNothing)
{
    // A single point has no neighbour to draw a line to, so its altitude holds all round, exactly.
    const horizon_mask one = mask_of({{123, 12}});
    for (const double azimuth_deg : {0.0, 122.0, 123.0, 300.0, 359.9})
        EXPECT_EQ(one.altitude_at(azimuth_deg), 12) << azimuth_deg;
    const horizon_mask none;
    EXPECT_TRUE(none.empty());
    // -90 is the lowest altitude there is, so with no points nothing lies below the horizon given.
    EXPECT_EQ(none.altitude_at(45), -90);
}

TEST(HorizonMask, NorthAsThreeSixtyIsZero)
{
    // The same altitude twice is one point; 360 closes the loop.
    const horizon_mask mask = mask_of({{0, 10}, {180, 20}, {360, 10}});
    // 360 is stored as 0, where it meets the point already there; with equal altitudes the two
    // merge, leaving two points and not three.
    ASSERT_EQ(mask.points().size(), 2u);
    EXPECT_NEAR(mask.altitude_at(270), 15, 1e-12);
}

// One text and its outcome. line, field and reason are compared only when read is false.
struct text_case {
    const char *name;
    // A std::string and not a pointer, so that a text can hold a NUL in its middle.
    std::string text;
    bool read;
    std::size_t line;       // of the fault
    const char *field;      // at fault, as written
    const char *reason;     // a part of the reason
};

TEST(HorizonText, ReadsOrNamesTheLineAtFault)
{
    const text_case cases[] = {
        {"blanks", "0 15\n90 25\n", true, 0, "", ""},
        {"commas and CRLF", "0,15\r\n90, 25\r\n180 ,10\r\n", true, 0, "", ""},
        {"comments and blank lines", "# trees\n\n  0\t15 # oak\n\r\n", true,
         0, "", ""},
        {"signs and exponents", "+0 -1.5e1\n2.7e2 +3\n", true, 0, "", ""},
        {"a byte order mark", "\xef\xbb\xbf" "0 15\n", true, 0, "", ""},
        {"nothing", "", false, 0, "", "no point"},
        {"comments alone", "# none\n\n   \n", false, 0, "", "no point"},
        {"NaN", "0 15\nnan 20\n", false, 2, "nan", "not a number"},
        {"infinity", "0 inf\n", false, 1, "inf", "not a number"},
        {"a word", "0 15\n\n10 high\n", false, 3, "high", "not a number"},
        {"a number too large", "0 1e400\n", false, 1, "1e400",
         "not a number"},
        {"azimuth past 360", "0 15\n400 20\n", false, 2, "400 20",
         "azimuth"},
        {"azimuth below 0", "0 15\n-1 20\n", false, 2, "-1 20", "azimuth"},
        {"altitude past 90", "# a\n0 91\n", false, 2, "0 91", "altitude"},
        {"altitude below -90", "0 -90.5\n", false, 1, "0 -90.5",
         "altitude"},
        {"an azimuth again", "0 15\n90 20\n0 16\n", false, 3, "0 16",
         "another altitude"},
        {"north as 360 again", "0 15\n360 16\n", false, 2, "360 16",
         "another altitude"},
        {"three numbers", "0 15 7\n", false, 1, "0 15 7", "an azimuth and"},
        {"one number", "0 15\n45\n", false, 2, "45", "an azimuth and"},
        {"two commas", "0,,15\n", false, 1, "0,,15", "an azimuth and"},
        {"a comma first", ",0 15\n", false, 1, ",0 15", "an azimuth and"},
        {"a comma last", "0 15,\n", false, 1, "0 15,", "an azimuth and"},
        {"a NUL in a number", std::string("0 1\0" "5\n", 6), false, 1,
         "", "not a number"},
    };
    for (const text_case &c : cases) {
        // Made anew for each case, so that an empty mask after a fault is not left from an earlier
        // one.
        horizon_mask mask;
        horizon_fault fault;
        EXPECT_EQ(parse_horizon_text(c.text, mask, fault), c.read) << c.name;
        if (c.read) {
            EXPECT_FALSE(mask.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(mask.empty()) << c.name;
        EXPECT_EQ(fault.line, c.line) << c.name;
        // An empty field in the table means that it is not compared, as for the number with a NUL
        // in it.
        if (*c.field != '\0') {
            EXPECT_EQ(fault.field, c.field) << c.name;
        }
        EXPECT_NE(fault.reason.find(c.reason), std::string::npos)
            << c.name << ": " << fault.reason;
    }
}

TEST(HorizonText, PointsReadAsWritten)
{
    horizon_mask mask;
    horizon_fault fault;
    // Mixes commas, a tab, a blank, \r\n and a trailing comment in one text, with the last
    // azimuths first; the points must still come out sorted.
    ASSERT_TRUE(parse_horizon_text("270, 30\r\n0 15 # north\n90\t25\n"
                                   "180,10\n",
                                   mask, fault));
    ASSERT_EQ(mask.points().size(), 4u);
    const horizon_point expected[] = {{0, 15}, {90, 25}, {180, 10}, {270, 30}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mask.points()[i].azimuth_deg, expected[i].azimuth_deg);
        EXPECT_EQ(mask.points()[i].altitude_deg, expected[i].altitude_deg);
    }
    // Halfway from 30 at 270 to 15 at north, so a parsed mask also closes its loop.
    EXPECT_NEAR(mask.altitude_at(315), 22.5, 1e-12);
}

TEST(HorizonText, AFaultLeavesTheMaskAsItWas)
{
    horizon_mask mask;
    horizon_fault fault;
    ASSERT_TRUE(parse_horizon_text("0 5\n", mask, fault));
    // The first line is good and the fault comes only at the second, so points must not reach the
    // mask until the whole text has been read.
    EXPECT_FALSE(parse_horizon_text("0 5\n0 6\n", mask, fault));
    ASSERT_EQ(mask.points().size(), 1u);
    EXPECT_EQ(mask.altitude_at(10), 5);
}

}  // namespace
