#include "number_field.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The blank and the sign or blank in front of the digits; true when the
// field is complete (a zero).
bool start_field(number_text &field, double value)
{
    // NaN and negative zero do not compare below zero: they get a blank.
    field.text[0] = ' ';
    field.text[1] = value < 0 ? '-' : ' ';
    if (value == 0) {
        std::strcpy(field.text + 2, "0.");
        return true;
    }
    return false;
}

// Gives the digits in place their point.
void place_point(char *digits)
{
    if (std::strchr("INin", digits[0]) != nullptr)
        return;  // infinity or NaN, as the platform writes them
    char *const mark = digits + std::strcspn(digits, ".E");
    if (*mark == '\0') {
        mark[0] = '.';
        mark[1] = '\0';
    } else if (*mark == 'E') {
        std::memmove(mark + 1, mark, std::strlen(mark) + 1);
        *mark = '.';
    }
}

}  // namespace

number_text number_field(double value)
{
    number_text field;
    if (start_field(field, value))
        return field;
    // At most 15 characters ("1.23456789E+308"), with room for the point.
    char *const digits = field.text + 2;
    std::snprintf(digits, sizeof field.text - 3, "%.9G", std::fabs(value));
    place_point(digits);
    return field;
}

number_text number_field_of_digits(double value, const char *digits)
{
    number_text field;
    if (start_field(field, value))
        return field;
    // Room for the point that may go in.
    const std::size_t length = strnlen(digits, sizeof field.text - 4);
    std::memcpy(field.text + 2, digits, length);
    field.text[2 + length] = '\0';
    place_point(field.text + 2);
    return field;
}
