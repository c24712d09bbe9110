// maglim-plan writes maglim's number fields by a faster conversion than
// maglim's own; the two must never give another text.
#include "writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_field.h"

namespace {

std::string maglim_text(double value)
{
    const std::string field = number_field(value).text;
    return field.substr(field.find_first_not_of(' '));
}

std::string plan_text(double value)
{
    char text[32];
    const std::size_t length = maglim_number(value, text);
    EXPECT_EQ(std::strlen(text), length);
    return std::string(text, length);
}

TEST(MaglimNumber, IsTheNumberFieldWithoutItsBlanks)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,       -0.0,         0.5,       100,
                             1e10,      1e-5,         1e-4,      -2.5,
                             999999999.5, 999999999.4, 123456789, 1234567890,
                             5e-324,    1e308,        inf,       -inf,
                             std::nan(""), 17.65151113143, 0.9281916281103675,
                             9.9999999949999996, 0.000099999999995};
    for (const double value : values)
        EXPECT_EQ(plan_text(value), maglim_text(value)) << value;
}

TEST(MaglimNumber, AgreesOnAMillionRandomDoubles)
{
    std::mt19937_64 generator(20261220);
    std::uniform_real_distribution<double> magnitude(-30, 60);
    for (int i = 0; i < 1000000; ++i) {
        double value;
        if (i % 2 == 0) {
            const std::uint64_t bits = generator();
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = magnitude(generator);  // results as maglim prints them
        }
        const std::string expected = maglim_text(value);
        ASSERT_EQ(plan_text(value), expected) << std::hexfloat << value;
    }
}

// A table cell's text, by the rules of its form: six significant figures,
// tenths of a second (three figures below one), an integer, three or two
// decimals; where the text is wider than its column, fewer figures of the
// same form, and an exponent form only where none fits.
TEST(TableCell, KeepsItsFormAsFarAsItsWidthAllows)
{
    const struct {
        double value;
        cell_form form;
        int width;
        const char *text;
    } cases[] = {
        {3, cell_form::general, 7, "3"},
        {0.250565, cell_form::general, 8, "0.250565"},
        {0.190283, cell_form::general, 7, "0.19028"},
        {0.0190283, cell_form::general, 8, "0.019028"},
        {0.0190283, cell_form::general, 7, "0.01903"},
        {0.000123456, cell_form::general, 7, "0.00012"},
        {-0.0190283, cell_form::general, 7, "-0.019"},  // %g drops 0s
        {1234567, cell_form::general, 7, "1.2e+06"},
        {1e-300, cell_form::general, 7, "1e-300"},
        {-1e300, cell_form::general, 7, "-1e+300"},
        {3600, cell_form::seconds, 9, "3600.0"},
        {12345678.9, cell_form::seconds, 9, "12345679"},
        {1e300, cell_form::seconds, 9, "1.00e+300"},
        {0.0625, cell_form::seconds, 9, "0.0625"},
        {0.00466, cell_form::seconds, 9, "0.00466"},
        {5, cell_form::whole, 7, "5"},
        {2147483647, cell_form::whole, 7, "2.1e+09"},
        {0.77556, cell_form::fixed_3, 7, "0.776"},
        {1234.5678, cell_form::fixed_3, 7, "1234.57"},
        {19.3332, cell_form::fixed_2, 9, "19.33"},
        {30000.123, cell_form::fixed_2, 7, "30000.1"},
        {-1234567.89, cell_form::fixed_2, 9, "-1234568"},
        {1805059800, cell_form::time, 16, "2027-03-14 21:30"},
        {1, cell_form::yes_no, 7, "yes"},
        {0, cell_form::yes_no, 7, "no"},
    };
    for (const auto &c : cases) {
        char text[32];
        const std::size_t length = table_cell(c.value, c.form, c.width, text);
        EXPECT_EQ(std::string(text, length), c.text)
            << c.value << " in " << c.width;
    }
}

}  // namespace
