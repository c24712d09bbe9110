// The calendar's dates and instants, accepted and refused. The days since
// 1970-01-01 are counted by hand in the comments (365 a year, one more in
// each leap year before the date, then the months' days), and agree with
// the Julian dates of the almanacs' tables (2000-01-01 is JD 2451544.5,
// 1900-01-01 is JD 2415020.5; 1970-01-01 is JD 2440587.5).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "calendar.h"

namespace {

constexpr double day_s = 86400.0;

// A case's name: its text with a plus as p, each other mark as _.
template <typename Case>
std::string name_of(const testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.text;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = c == '+' ? 'p' : '_';
    return name;
}

struct date_case {
    const char *text;
    bool accepted;
    double day;  // since 1970-01-01, when accepted
};

// 2000-01-01: 30 years from 1970, 7 of them leap (1972 to 1996): 10957.
// 1900-01-01: 70 years to 1970, 17 leap (1904 to 1968; 1900 is not).
const date_case date_cases[] = {
    {"1970-01-01", true, 0},
    {"2000-01-01", true, 10957},
    // 2000 is leap (divisible by 400): 10957 + 31 + 28.
    {"2000-02-29", true, 11016},
    // 10957 less March to December of 1999 (306 days).
    {"1999-03-01", true, 10651},
    {"1900-01-01", true, -25567},
    // 1900 is not leap (divisible by 100): -25567 + 31 + 28.
    {"1900-03-01", true, -25508},
    {"1900-02-29", false, 0},
    {"1899-12-31", false, 0},
    // 2100-01-01: 10957 + 100 years with 25 leap ones (2000 to 2096);
    // 2100 is not leap, so its Dec 31 is its 365th day.
    {"2100-12-31", true, 47846},
    {"2100-02-29", false, 0},
    {"2101-01-01", false, 0},
    // 2028-01-01: 10957 + 28 years, 7 leap (2000 to 2024) = 21184.
    {"2028-02-29", true, 21184 + 31 + 28},
    {"2028-03-01", true, 21184 + 31 + 29},
    // 2027-01-01: 10957 + 27 * 365 + 7 = 20819.
    {"2027-04-30", true, 20819 + 31 + 28 + 31 + 29},
    {"2027-02-29", false, 0},
    {"2027-04-31", false, 0},
    {"2027-09-31", false, 0},
    {"2027-12-31", true, 20819 + 364},
    {"2027-13-01", false, 0},
    {"2027-00-10", false, 0},
    {"2027-01-00", false, 0},
    {"2027-1-10", false, 0},
    {"2027-01-10T00:00", false, 0},
};

class CalendarDate : public testing::TestWithParam<date_case> {};

TEST_P(CalendarDate, IsTheDayCountedByHand)
{
    const date_case &c = GetParam();
    double midnight_s = NAN;
    std::string reason;
    ASSERT_EQ(parse_date(c.text, midnight_s, reason), c.accepted) << reason;
    if (!c.accepted) {
        EXPECT_FALSE(reason.empty());
        return;
    }
    EXPECT_EQ(midnight_s, c.day * day_s);
    // And back: its text is the date's.
    EXPECT_EQ(date_text(midnight_s), c.text);
    EXPECT_EQ(date_text(midnight_s + day_s - 1), c.text);
}

INSTANTIATE_TEST_SUITE_P(Dates, CalendarDate, testing::ValuesIn(date_cases),
                         name_of<date_case>);

struct instant_case {
    const char *text;
    bool accepted;
    double instant_s;
};

// 2016-12-31 is day 17166: 10957 + 16 * 365 + 4 (2000 to 2012) + 365 for
// leap 2016; its last second is 17167 * 86400 - 1 = 1483228799 (as
// `date -u -d 2016-12-31T23:59:59 +%s` says).
const instant_case instant_cases[] = {
    {"2016-12-31T23:59:59", true, 1483228799},
    // ERFA's table ends 2016 with a leap second: read as the next 00:00,
    // the same in any offset's clock.
    {"2016-12-31T23:59:60", true, 1483228800},
    {"2016-12-31T23:59:60Z", true, 1483228800},
    {"2017-01-01T00:59:60+01:00", true, 1483228800},
    {"2016-12-31T18:59:60-05:00", true, 1483228800},
    // 2015's was on 30 June (day 16616: 10957 + 15 * 365 + 4 + 180).
    {"2015-06-30T23:59:60", true, 16617 * day_s},
    {"2015-12-31T23:59:60", false, 0},
    {"2016-12-31T23:58:60", false, 0},
    {"2017-01-01T00:59:60Z", false, 0},
    {"2016-12-31T23:59:61", false, 0},
    // The first, 1972-06-30 (day 911: 730 + 182 - 1).
    {"1972-06-30T23:59:60", true, 912 * day_s},
    // 1999-03-01T06:30:15 and the offsets' forms.
    {"1999-03-01T06:30:15", true, 10651 * day_s + 23415},
    {"1999-03-01T06:30+02", true, 10651 * day_s + 16200},
    {"1999-03-01T06:30-0130", true, 10651 * day_s + 28800},
    {"1999-03-01T06:30+14:00", true, 10651 * day_s - 27000},
    {"1999-03-01T06:30+14:01", false, 0},
    {"1999-03-01T06:30+01:", false, 0},
    {"1999-03-01T06:30+01:6", false, 0},
    {"1999-03-01T06:30+1", false, 0},
    {"1999-03-01T06:30:5", false, 0},
    {"1999-03-01T24:00", false, 0},
    {"1999-03-01T23:60", false, 0},
    {"1999-03-01 06:30", false, 0},
    // 2028-02-29T21:00 and the date's edges, in UTC.
    {"2028-02-29T21:00", true, 21243 * day_s + 75600},
    {"2027-02-29T21:00", false, 0},
    {"1900-01-01T00:30+01:00", false, 0},
    {"1900-01-01T00:30-01:00", true, -25567 * day_s + 5400},
    {"2100-12-31T23:30-01:00", false, 0},
    {"2100-12-31T23:59:59", true, 47847 * day_s - 1},
    // The years are UTC's: a local date past them, brought back by its
    // offset, is within.
    {"2101-01-01T00:30+01:00", true, 47847 * day_s - 1800},
    {"1899-12-31T23:30-01:00", true, -25567 * day_s + 1800},
    {"2101-01-01T00:30Z", false, 0},
};

class CalendarInstant : public testing::TestWithParam<instant_case> {};

TEST_P(CalendarInstant, IsTheSecondCountedByHand)
{
    const instant_case &c = GetParam();
    double instant_s = NAN;
    std::string reason;
    ASSERT_EQ(parse_instant(c.text, instant_s, reason), c.accepted) << reason;
    if (c.accepted)
        EXPECT_EQ(instant_s, c.instant_s);
    else
        EXPECT_FALSE(reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Instants, CalendarInstant,
                         testing::ValuesIn(instant_cases),
                         name_of<instant_case>);

TEST(CalendarText, IsTheNearestSecondOfItsDay)
{
    const struct {
        double instant_s;
        const char *iso, *table;
    } cases[] = {
        {0, "1970-01-01T00:00Z", "1970-01-01 00:00"},
        // Half a second up, and into the next day rather than to 24:00.
        {-0.5, "1970-01-01T00:00Z", "1970-01-01 00:00"},
        {86399.6, "1970-01-02T00:00Z", "1970-01-02 00:00"},
        {1483228799.4, "2016-12-31T23:59:59Z", "2016-12-31 23:59:59"},
        {11016 * day_s + 3661, "2000-02-29T01:01:01Z", "2000-02-29 01:01:01"},
        {-25508 * day_s - 60, "1900-02-28T23:59Z", "1900-02-28 23:59"},
        {47847 * day_s - 1, "2100-12-31T23:59:59Z", "2100-12-31 23:59:59"},
    };
    for (const auto &c : cases) {
        char text[32];
        EXPECT_EQ(std::string(text, instant_text(c.instant_s, false, text)),
                  c.iso);
        EXPECT_EQ(std::string(text, instant_text(c.instant_s, true, text)),
                  c.table);
    }
}

// An instant that is no number has no text, rather than a date made of
// an undefined conversion.
TEST(CalendarText, OfNoNumberIsEmpty)
{
    for (const double instant_s : {NAN, INFINITY, -INFINITY}) {
        char text[32] = "unchanged";
        EXPECT_EQ(instant_text(instant_s, false, text), 0u);
        EXPECT_STREQ(text, "");
    }
}

TEST(CalendarText, EveryDayOfTheYearsReadsBack)
{
    // Both ways at once: a day whose text were another's would read back
    // to that one.
    for (double day = -25567; day <= 47846; ++day) {
        double midnight_s = NAN;
        std::string reason;
        ASSERT_TRUE(parse_date(date_text(day * day_s), midnight_s, reason))
            << day << ": " << reason;
        ASSERT_EQ(midnight_s, day * day_s) << date_text(day * day_s);
    }
}

TEST(CalendarUtc, IsErfasQuasiJulianDate)
{
    // 2000-01-01T12:00 is JD 2451545.0. 2016-12-31 is 86401 s long in
    // ERFA's UTC: half a second before its end in POSIX's count is 1.5 s
    // before it there, from JD 2457753.5 (17166 + 2440587.5).
    const struct {
        double instant_s, jd;
    } cases[] = {
        {10957 * day_s + 43200, 2451545.0},
        {1483228799.5, 2457753.5 + 86399.5 / 86401},
        {16616 * day_s + 43200, 2440587.5 + 16616 + 43200.0 / 86401},
        {-25567 * day_s, 2415020.5},
    };
    for (const auto &c : cases) {
        double utc1, utc2;
        utc_julian_date(c.instant_s, utc1, utc2);
        EXPECT_NEAR(utc1 + utc2, c.jd, 1e-8) << c.instant_s;
    }
}

}  // namespace
