// A camera's gain setting as capture programs and the instruments file
// name it: a number (GAIN = 100) or a word (HCG).
#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

// text without the blanks around it (a FITS text's trailing ones).
inline std::string_view setting_trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The finite number that text is, whole, in number; false for a word
// ("inf" and "nan" are words).
inline bool setting_number(std::string_view text, double &number)
{
    text = setting_trimmed(text);
    // from_chars takes no plus sign; a setting may be written with one.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto read =
        std::from_chars(text.data(), text.data() + text.size(), number);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() &&
           std::isfinite(number);
}

// Whether two settings are one: as numbers where both are (100 and 100.0),
// else as the same text.
inline bool same_setting(std::string_view a, std::string_view b)
{
    double x = 0, y = 0;
    if (setting_number(a, x) && setting_number(b, y))
        return x == y;
    return setting_trimmed(a) == setting_trimmed(b);
}

// A setting as messages name it: a number in its shortest form ("200"
// for a header's "200."), a word without its blanks.
inline std::string setting_text(std::string_view text)
{
    double number = 0;
    if (!setting_number(text, number))
        return std::string(setting_trimmed(text));
    char digits[32];
    return std::string(digits,
                       std::to_chars(digits, digits + sizeof digits, number).ptr);
}
