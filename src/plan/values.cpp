#include "values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

constexpr double largest_count = 2147483647.0;
// A range may hold a million million steps: more than anyone sweeps, and
// few enough that the rounding of the ends cannot shift a step.
constexpr double most_range_steps = 1e12;

constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,
                                    1e6, 1e7, 1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15};

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// The unit is whatever follows the last digit or point, if a number comes
// before it and it holds no separator (in 3,x the x is a value, not a unit).
std::string_view split_unit(std::string_view &text)
{
    std::size_t end = text.size();
    while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9') &&
           text[end - 1] != '.')
        --end;
    const std::string_view unit = text.substr(end);
    if (end == 0 || unit.find_first_of(",:") != std::string_view::npos)
        return {};
    text = text.substr(0, end);
    return unit;
}

bool read_number(std::string_view text, double &number, std::string &reason)
{
    const char *const last = text.data() + text.size();
    const auto [end, error] =
        std::from_chars(text.data(), last, number, std::chars_format::general);
    if (text.empty() || end != last || error == std::errc::invalid_argument) {
        if (text.empty()) {
            reason = "a value is missing";
            return false;
        }
        reason = quoted(text) + " is not a number";
        // 5min,600: a unit after a value other than the last.
        if (std::isdigit(static_cast<unsigned char>(text[0])) &&
            text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
            reason += " (one unit, after the last value, serves them all)";
        return false;
    }
    if (error == std::errc::result_out_of_range || !std::isfinite(number)) {
        // from_chars leaves an out-of-range number unchanged.
        reason = quoted(text) + " is not finite";
        return false;
    }
    return true;
}

bool check_value(double value, std::string_view text,
                 const quantity_rules &rules, std::string &reason)
{
    if (!std::isfinite(value)) {
        reason = quoted(text) + " is not finite";
        return false;
    }
    if (rules.whole &&
        !(value >= 1 && value <= largest_count && value == std::floor(value))) {
        reason = quoted(text) + " is not a whole number from 1 to 2147483647";
        return false;
    }
    if (rules.zero_allowed ? value < 0 : !(value > 0)) {
        reason = quoted(text) +
                 (rules.zero_allowed ? " is negative" : " is not above zero");
        return false;
    }
    return true;
}

double in_own_unit(double value, const quantity_rules::unit *unit)
{
    if (unit == nullptr)
        return value;
    return unit->divide ? value / unit->scale : value * unit->scale;
}

// The figures after the point, or -1 when the number has an exponent.
int decimals_of(std::string_view text)
{
    if (text.find_first_of("eE") != std::string_view::npos)
        return -1;
    const std::size_t point = text.find('.');
    return point == std::string_view::npos
               ? 0
               : static_cast<int>(text.size() - point - 1);
}

// Reads one number, as typed, and checks it in the quantity's own unit.
bool read_value(std::string_view text, const quantity_rules::unit *unit,
                const quantity_rules &rules, double &value,
                std::string &reason)
{
    return read_number(text, value, reason) &&
           check_value(in_own_unit(value, unit), text, rules, reason);
}

bool read_run(std::string_view text, const quantity_rules::unit *unit,
              const quantity_rules &rules, value_run &run, std::string &reason)
{
    run.unit = unit;
    run.decimals = -1;
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        run.step = 0;
        run.count = 1;
        if (!read_value(text, unit, rules, run.start, reason))
            return false;
        run.end = run.start;
        return true;
    }
    const std::string_view start_text = text.substr(0, dots);
    std::string_view end_text = text.substr(dots + 2);
    std::string_view step_text = "1";
    bool step_given = false;
    if (const std::size_t colon = end_text.find(':');
        colon != std::string_view::npos) {
        step_text = end_text.substr(colon + 1);
        end_text = end_text.substr(0, colon);
        step_given = true;
    }
    double step;
    if (!read_value(start_text, unit, rules, run.start, reason) ||
        !read_value(end_text, unit, rules, run.end, reason) ||
        !read_number(step_text, step, reason))
        return false;
    if (!(step > 0)) {
        reason = "the step " + quoted(step_text) + " is not above zero";
        return false;
    }
    const double steps = (run.end - run.start) / step;
    const double whole_steps = std::nearbyint(steps);
    if (whole_steps > most_range_steps) {
        reason = quoted(text) + " has too many values";
        return false;
    }
    // A step must stand well above the rounding of the values it separates,
    // or they would come out of order.
    if (step * 1e12 < std::fmax(std::fabs(run.start), std::fabs(run.end))) {
        reason = "the step " + quoted(step_text) +
                 " is too fine for values up to " + quoted(end_text);
        return false;
    }
    // The steps must land on the end, give or take the rounding of decimals
    // (0.1..1:0.1 is nine steps of 0.1) and of the division.
    if (!(whole_steps >= 0 &&
          std::fabs(steps - whole_steps) <= 1e-9 + whole_steps * 4e-16)) {
        reason = "the step " + quoted(step_text) + " does not go from " +
                 quoted(start_text) + " to " + quoted(end_text);
        return false;
    }
    run.step = step;
    run.count = static_cast<std::uint64_t>(whole_steps) + 1;
    const int start_decimals = decimals_of(start_text);
    const int step_decimals = step_given ? decimals_of(step_text) : 0;
    if (start_decimals >= 0 && step_decimals >= 0)
        run.decimals = std::max(start_decimals, step_decimals);
    if (rules.whole && run.count > 1 && step != std::floor(step)) {
        reason = "the step " + quoted(step_text) + " is not a whole number";
        return false;
    }
    return true;
}

std::string unit_names(const quantity_rules &rules)
{
    std::string names;
    for (const quantity_rules::unit &unit : rules.units)
        names += (names.empty() ? "" : ", ") + std::string(unit.name);
    return names;
}

}  // namespace

double value_run::at(std::uint64_t index) const
{
    if (index + 1 >= count)
        return in_own_unit(end, unit);
    double typed = start + static_cast<double>(index) * step;
    // A whole number of units of the last decimal, over their number in
    // one: the double nearest the decimal value.
    if (decimals >= 0 && decimals <= 15) {
        const double units_in_one = powers_of_ten[decimals];
        typed = std::nearbyint(typed * units_in_one) / units_in_one;
    }
    return in_own_unit(typed, unit);
}

std::uint64_t value_list::size() const
{
    std::uint64_t total = 0;
    for (const value_run &run : runs)
        total += run.count;
    return total;
}

bool parse_values(std::string_view text, const quantity_rules &rules,
                  value_list &values, std::string &reason)
{
    values.runs.clear();
    std::string_view numbers = text;
    const std::string_view unit_name = split_unit(numbers);
    const quantity_rules::unit *unit = nullptr;
    if (!unit_name.empty()) {
        for (const quantity_rules::unit &known : rules.units)
            if (unit_name == known.name)
                unit = &known;
        if (unit == nullptr) {
            reason = rules.units.empty()
                         ? quoted(unit_name) + " is not a number; " +
                               "this option takes no unit"
                         : "unknown unit " + quoted(unit_name) + " (" +
                               unit_names(rules) + ")";
            return false;
        }
    }
    for (;;) {
        const std::size_t comma = numbers.find(',');
        value_run run;
        if (!read_run(numbers.substr(0, comma), unit, rules, run, reason))
            return false;
        values.runs.push_back(run);
        if (comma == std::string_view::npos)
            return true;
        numbers = numbers.substr(comma + 1);
    }
}
