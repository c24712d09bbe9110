// The number field of any double: a blank, a minus sign or a blank, then
// nine significant digits at most with a decimal point (and E, a sign and
// the exponent's digits), or the text of an infinity or NaN; it fits its
// buffer and reads back with strtod to the value rounded to nine digits.
// maglim-plan's faster field gives the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "number_field.h"
#include "writers.h"

namespace {

void require(bool property)
{
    if (!property)
        std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Nine significant digits at most, one point, then E, a sign and two or
// three digits, or nothing.
bool has_number_shape(const char *text)
{
    int digits = 0, points = 0;
    bool leading = true;
    const char *c = text;
    for (; *c != '\0' && *c != 'E'; ++c) {
        if (*c == '.') {
            ++points;
        } else if (is_digit(*c)) {
            if (*c != '0')
                leading = false;
            if (!leading)
                ++digits;
        } else {
            return false;
        }
    }
    if (points != 1 || digits > 9)
        return false;
    if (*c == '\0')
        return true;
    ++c;
    if (*c != '+' && *c != '-')
        return false;
    const std::size_t exponent = std::strlen(++c);
    return (exponent == 2 || exponent == 3) &&
           std::strspn(c, "0123456789") == exponent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    double value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    const number_text field = number_field(value);
    require(std::memchr(field.text, '\0', sizeof field.text) != nullptr);
    require(field.text[0] == ' ');
    require(field.text[1] == (value < 0 ? '-' : ' '));
    const char *const rest = field.text + 2;
    if (std::isnan(value)) {
        require(std::strcmp(rest, "NAN") == 0);
    } else if (std::isinf(value)) {
        require(std::strcmp(rest, "INF") == 0);
    } else if (value == 0) {
        require(std::strcmp(rest, "0.") == 0);
    } else {
        require(has_number_shape(rest));
        char nine_digits[32];
        std::snprintf(nine_digits, sizeof nine_digits, "%.8E",
                      std::fabs(value));
        require(std::strtod(rest, nullptr) ==
                std::strtod(nine_digits, nullptr));
    }

    char plan_text[32];
    const std::size_t length = maglim_number(value, plan_text);
    const std::string expected = field.text + std::strspn(field.text, " ");
    require(length == expected.size() && expected == plan_text);
    return 0;
}
