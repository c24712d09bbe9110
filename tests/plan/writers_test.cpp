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

}  // namespace
