#include "number_field.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string number_field(double value)
{
    // NaN and negative zero do not compare below zero: they get a blank.
    std::string field = value < 0 ? " -" : "  ";
    if (value == 0)
        return field + "0.";

    // "%.9G" of a double is at most 15 characters ("1.23456789E+308").
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9G", std::fabs(value));
    field += digits;

    if (std::strchr("INin", digits[0]) != nullptr)
        return field;  // infinity or NaN, as the platform writes them
    const std::size_t mark = field.find_first_of(".E", 2);
    if (mark == std::string::npos)
        field += '.';
    else if (field[mark] == 'E')
        field.insert(mark, 1, '.');
    return field;
}
