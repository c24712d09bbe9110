// maglim-plan's values, for any option and any text: either refused with a
// reason, or every value finite, of the option's sign and within its
// bounds (an obstruction below 1, a binning up to 16),
// whole for the count, in order, as many as each range says, and kept as
// runs, never as a list, however many values a range holds. A single
// number typed with a unit is the double nearest to its exact conversion,
// worked out here by another road: the decimal times the unit by doubling
// and adding, then read by the C library's strtod.
//
// Instants (--at) and sexagesimal angles (--ra, --dec) go the same way,
// the instants within the years of the Moon's ephemeris.
//
// The input: a byte that picks the option, then the text.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "options.h"
#include "quantities.h"
#include "values.h"

namespace {

void require(bool property)
{
    if (!property)
        std::abort();
}

void check_value(double value, const quantity_rules &rules)
{
    require(std::isfinite(value));
    if (rules.sign == quantity_rules::zero_or_more)
        require(value >= 0);
    if (rules.sign == quantity_rules::above_zero)
        require(value > 0);
    if (rules.whole)
        require(value >= 1 && value <= rules.largest &&
                value == std::floor(value));
    else
        require(rules.below_largest ? value < rules.largest
                                    : value <= rules.largest);
}

// a + b, both decimal digit strings.
std::string sum(const std::string &a, const std::string &b)
{
    std::string total;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int digit = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                          (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        total.insert(total.begin(), static_cast<char>('0' + digit % 10));
        carry = digit / 10;
    }
    return total;
}

// digits * multiplier by doubling and adding.
std::string product(const std::string &digits, std::int32_t multiplier)
{
    std::string result = "0", power = digits;
    for (; multiplier > 0; multiplier >>= 1) {
        if (multiplier & 1)
            result = sum(result, power);
        power = sum(power, power);
    }
    return result;
}

// For text = NUMBER UNIT, with a plain decimal NUMBER: value is the nearest
// double to NUMBER times UNIT.
void check_exact_unit(std::string_view text, const quantity_rules &rules,
                      double value)
{
    for (const quantity_rules::unit &unit : rules.units) {
        const std::size_t n = std::strlen(unit.name);
        if (text.size() <= n || text.substr(text.size() - n) != unit.name)
            continue;
        const std::string_view number = text.substr(0, text.size() - n);
        if (number.size() > 40 ||
            number.find_first_not_of("0123456789.") != std::string_view::npos ||
            number.find('.') != number.rfind('.'))
            return;
        std::string digits;
        int exponent = unit.exponent;
        bool after_point = false;
        for (char c : number) {
            if (c == '.')
                after_point = true;
            else {
                digits += c;
                exponent -= after_point;
            }
        }
        if (digits.empty())
            return;
        const std::string exact =
            product(digits, unit.multiplier) + "e" + std::to_string(exponent);
        require(std::strtod(exact.c_str(), nullptr) == value);
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size < 1)
        return 0;
    const quantity q = static_cast<quantity>(data[0] % option_quantity_count);
    const quantity_rules &rules = info_of(q).rules;
    const std::string_view text(reinterpret_cast<const char *>(data + 1),
                                size - 1);
    value_list values;
    std::string reason;
    if (!parse_quantity(q, text, values, reason)) {
        require(!reason.empty());
        return 0;
    }
    if (q == quantity::time)
        // Instants of 1900 to 2100, UTC: -2208988800 s is 1900-01-01.
        for (const value_run &run : values.runs)
            require(run.count == 1 && run.start >= -2208988800.0 &&
                    run.start < 4133980800.0);
    std::size_t commas = 0;
    for (char c : text)
        commas += c == ',';
    require(!values.runs.empty() && values.runs.size() <= commas + 1);
    for (const value_run &run : values.runs) {
        require(run.count >= 1);
        const std::uint64_t last = run.count - 1;
        std::uint64_t samples[] = {0, 1, last / 2, last > 0 ? last - 1 : 0,
                                   last};
        std::sort(std::begin(samples), std::end(samples));
        double previous = -INFINITY;
        for (const std::uint64_t index : samples) {
            if (index > last)
                continue;
            const double value = run.at(index);
            check_value(value, rules);
            require(value >= previous);
            previous = value;
        }
        // The steps, as typed, land on the end.
        if (run.count > 1)
            require(std::fabs(run.start_typed +
                              static_cast<double>(last) * run.step_typed -
                              run.end_typed) <=
                    1e-6 * (std::fabs(run.end_typed) + run.step_typed));
    }
    if (values.runs.size() == 1 && values.runs[0].count == 1)
        check_exact_unit(text, rules, values.runs[0].at(0));
    return 0;
}
