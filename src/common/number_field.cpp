#include "number_field.h"

#include <cmath>
#include <cstdio>
#include <cstring>

number_text number_field(double value)
{
    number_text field;
    // NaN and negative zero do not compare below zero: they get a blank.
    field.text[0] = ' ';
    field.text[1] = value < 0 ? '-' : ' ';
    char *const digits = field.text + 2;
    if (value == 0) {
        std::strcpy(digits, "0.");
        return field;
    }

    // At most 15 characters ("1.23456789E+308"), with room for the point.
    std::snprintf(digits, sizeof field.text - 3, "%.9G", std::fabs(value));
    if (std::strchr("INin", digits[0]) != nullptr)
        return field;  // infinity or NaN, as the platform writes them

    char *const mark = digits + std::strcspn(digits, ".E");
    if (*mark == '\0') {
        mark[0] = '.';
        mark[1] = '\0';
    } else if (*mark == 'E') {
        std::memmove(mark + 1, mark, std::strlen(mark) + 1);
        *mark = '.';
    }
    return field;
}
