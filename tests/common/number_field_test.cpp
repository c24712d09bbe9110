/*
 * Compares the text number_field gives for a double with the exact text expected, leading blanks
 * or minus sign included. Each table row runs as its own parameterised test, so one wrong digit or
 * lost trailing point fails just that row.
 */
#include "number_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct Field {
    double value;
    const char *field;
};

// googletest finds this by argument-dependent lookup and labels a failing row with its expected
// text instead of a dump of the struct's bytes.
void PrintTo(const Field &field, std::ostream *out)
{
    *out << '"' << field.field << '"';
}

constexpr double inf = std::numeric_limits<double>::infinity();

const Field fields[] = {
    {0.5, "  0.5"},
    {1, "  1."},
    {100, "  100."},
    {123456789, "  123456789."},
    {1234567890, "  1.23456789E+09"},
    {1e10, "  1.E+10"},
    {0.00001, "  1.E-05"},
    {0.0001, "  0.0001"},
    {-2.5, " -2.5"},
    {0.0, "  0."},
    {-0.0, "  0."},
    {0.9281916281103675, "  0.928191628"},
    {17.65151113143, "  17.6515111"},
    {9.900710697960, "  9.9007107"},
    {999999999.5, "  1.E+09"},  // rounds up into the exponent form
    {-1.5e-7, " -1.5E-07"},
    {1e300, "  1.E+300"},
    {5e-324, "  4.94065646E-324"},
    {inf, "  INF"},
    {-inf, " -INF"},
    {std::nan(""), "  NAN"},
    {-std::nan(""), "  NAN"},  // libf2c itself would write -NAN
};

class NumberField : public ::testing::TestWithParam<Field> {};

TEST_P(NumberField, IsWrittenAsTheDialogueShowsIt)
{
    EXPECT_STREQ(number_field(GetParam().value).text, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Values, NumberField, ::testing::ValuesIn(fields));

}  // namespace
