#include "values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "translation.h"

namespace {

// A range may hold a million million steps: more than anyone sweeps, and
// few enough that the rounding of the ends cannot shift a step.
constexpr double most_range_steps = 1e12;
// Steps that land within a billionth of a step of the end land on it.
constexpr int landing_tolerance_digits = 9;
// The exact form of a range holds its ends and step as whole numbers of at
// most this many digits, inside 64 bits: more than a double holds.
constexpr std::size_t most_exact_digits = 18;
// The powers of ten that are exact doubles.
constexpr double exact_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// A refused text is quoted up to about this many bytes.
constexpr std::size_t longest_quote = 60;

// A decimal as typed: -1^negative * digits * 10^exponent, digits without
// leading zeros ("" for zero).
struct decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// The decimal of text, which from_chars has read whole as a finite number.
decimal decimal_of(std::string_view text)
{
    decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    long long fraction_digits = 0;
    bool after_point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            after_point = true;
            continue;
        }
        if (!(d.digits.empty() && text[i] == '0'))
            d.digits += text[i];
        fraction_digits += after_point;
    }
    long long typed_exponent = 0;
    if (i < text.size()) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            exponent_negative = text[i++] == '-';
        for (; i < text.size(); ++i)
            typed_exponent =
                std::min(typed_exponent * 10 + (text[i] - '0'), 1000000000LL);
        if (exponent_negative)
            typed_exponent = -typed_exponent;
    }
    d.exponent = typed_exponent - fraction_digits;
    // Trailing zeros belong in the exponent: 1500 and 1.5e3 are alike.
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    return d;
}

// digits times a small whole number, in decimal.
std::string times(const std::string &digits, std::int32_t multiplier)
{
    std::string product(digits.size() + 10, '0');
    long long carry = 0;
    std::size_t out = product.size();
    for (std::size_t i = digits.size(); i-- > 0;) {
        const long long partial = (digits[i] - '0') * multiplier + carry;
        product[--out] = static_cast<char>('0' + partial % 10);
        carry = partial / 10;
    }
    while (carry > 0) {
        product[--out] = static_cast<char>('0' + carry % 10);
        carry /= 10;
    }
    return product.substr(out);
}

enum class conversion { done, overflow, underflow };

// The double nearest to d times unit, by one correctly rounded conversion.
conversion to_double(const decimal &d, const quantity_rules::unit *unit,
                     double &value)
{
    if (d.digits.empty()) {
        value = d.negative ? -0.0 : 0.0;
        return conversion::done;
    }
    const std::string digits =
        unit == nullptr ? d.digits : times(d.digits, unit->multiplier);
    const long long exponent = d.exponent + (unit == nullptr ? 0 : unit->exponent);
    const std::string text = (d.negative ? "-" : "") + digits + "e" +
                             std::to_string(exponent);
    const auto result = std::from_chars(text.data(), text.data() + text.size(),
                                        value);
    if (result.ec == std::errc::result_out_of_range) {
        // The place of the leading digit tells which way it fell out.
        return exponent + static_cast<long long>(digits.size()) > 0
                   ? conversion::overflow
                   : conversion::underflow;
    }
    return std::isfinite(value) ? conversion::done : conversion::overflow;
}

std::string unit_names(const quantity_rules &rules)
{
    std::string names;
    for (const quantity_rules::unit &unit : rules.units)
        if (*unit.name != '\0')
            names += (names.empty() ? "" : ", ") + std::string(unit.name);
    return names;
}

const quantity_rules::unit *find_unit(std::string_view name,
                                      const quantity_rules &rules)
{
    for (const quantity_rules::unit &known : rules.units)
        if (name == known.name)
            return &known;
    return nullptr;
}

// The unit is whatever follows the last digit or point, and one blank
// before it, if a number comes before it and it holds no separator (in 3,x
// the x is a value, not a unit); or a known unit that ends in a digit
// itself (mag/arcsec2) after a number.
std::string_view split_unit(std::string_view &text,
                            const quantity_rules &rules)
{
    for (const quantity_rules::unit &known : rules.units) {
        const std::string_view name = known.name;
        if (name.empty() || !(name.back() >= '0' && name.back() <= '9') ||
            text.size() <= name.size() ||
            text.substr(text.size() - name.size()) != name)
            continue;
        std::size_t end = text.size() - name.size();
        if (text[end - 1] == ' ' && end > 1)
            --end;
        const char before = text[end - 1];
        if ((before >= '0' && before <= '9') || before == '.') {
            text = text.substr(0, end);
            return name;
        }
    }
    std::size_t end = text.size();
    while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9') &&
           text[end - 1] != '.')
        --end;
    std::string_view unit = text.substr(end);
    if (end == 0 || unit.find_first_of(",:") != std::string_view::npos)
        return {};
    if (unit.size() > 1 && unit[0] == ' ' && unit[1] != ' ')
        unit.remove_prefix(1);
    text = text.substr(0, end);
    return unit;
}

// The gap from value to the next double away from zero.
double ulp_of(double value)
{
    return std::fabs(std::nextafter(value, value < 0 ? -INFINITY : INFINITY) -
                     value);
}

// One number as typed: its double and its exact decimal.
struct typed_number {
    double value;
    decimal exact;
};

bool read_number(std::string_view text, const quantity_rules &rules,
                 typed_number &number, std::string &reason)
{
    if (text.empty()) {
        reason = _("a value is missing");
        return false;
    }
    const char *const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, number.value,
                                              std::chars_format::general);
    if (error == std::errc::invalid_argument || end != last) {
        reason = formatted(_("%s is not a number"), quoted(text).c_str());
        // 5min,600: a unit after a value other than the last.
        std::string_view suffix(end, static_cast<std::size_t>(last - end));
        if (!suffix.empty() && suffix[0] == ' ')
            suffix.remove_prefix(1);
        if (error != std::errc::invalid_argument &&
            find_unit(suffix, rules) != nullptr)
            reason += _(" (one unit, after the last value, serves them all)");
        return false;
    }
    if (error != std::errc::result_out_of_range && !std::isfinite(number.value)) {
        reason = formatted(_("%s is not finite"),  // inf, nan
                           quoted(text).c_str());
        return false;
    }
    number.exact = decimal_of(text);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves an out-of-range number unchanged.
        double ignored;
        reason = formatted(to_double(number.exact, nullptr, ignored) ==
                                   conversion::underflow
                               ? _("%s is too close to zero for a double")
                               : _("%s is not finite"),
                           quoted(text).c_str());
        return false;
    }
    return true;
}

// A bound of the rules in the unit typed, written as a value is typed:
// 43200 s is "12h" after a value in hours, "43200" after one without a
// unit.
std::string bound_text(double bound, const quantity_rules::unit *unit)
{
    if (unit == nullptr || *unit->name == '\0')
        return formatted("%g", bound);
    return formatted("%g%s", bound / unit->scale(), unit->name);
}

bool check_value(double value, std::string_view text,
                 const quantity_rules::unit *unit, const quantity_rules &rules,
                 std::string &reason)
{
    const std::string typed =
        quoted(std::string(text) + (unit ? unit->name : ""));
    if (rules.whole &&
        !(value >= 1 && value <= rules.largest && value == std::floor(value))) {
        reason = formatted(_("%s is not a whole number from 1 to %.0f"),
                           typed.c_str(), rules.largest);
        return false;
    }
    if (!rules.whole && (rules.below_largest ? !(value < rules.largest)
                                             : value > rules.largest)) {
        // TRANSLATORS: a value as typed, then the bound in its unit.
        reason = formatted(rules.below_largest ? _("%s is not below %s")
                                               : _("%s is above %s"),
                           typed.c_str(), bound_text(rules.largest, unit).c_str());
        return false;
    }
    if (value < rules.smallest) {
        reason = formatted(_("%s is below %s"), typed.c_str(),
                           bound_text(rules.smallest, unit).c_str());
        return false;
    }
    if (rules.sign == quantity_rules::zero_or_more && value < 0) {
        reason = formatted(_("%s is negative"), typed.c_str());
        return false;
    }
    if (rules.sign == quantity_rules::above_zero && !(value > 0)) {
        reason = formatted(_("%s is not above zero"), typed.c_str());
        return false;
    }
    return true;
}

// Reads one number and puts it in the quantity's own unit, checked.
bool read_value(std::string_view text, const quantity_rules::unit *unit,
                const quantity_rules &rules, typed_number &number,
                double &own_value, std::string &reason)
{
    if (!read_number(text, rules, number, reason))
        return false;
    switch (to_double(number.exact, unit, own_value)) {
    case conversion::overflow:
        reason = formatted(
            _("%s is not finite"),
            quoted(std::string(text) + (unit ? unit->name : "")).c_str());
        return false;
    case conversion::underflow:
        reason = formatted(
            _("%s is too close to zero for a double"),
            quoted(std::string(text) + (unit ? unit->name : "")).c_str());
        return false;
    case conversion::done:
        break;
    }
    return check_value(own_value, text, unit, rules, reason);
}

// The decimal as a whole number of 10^exponent, if it has few enough
// digits.
bool units_of(const decimal &d, long long exponent, std::int64_t &units)
{
    units = 0;
    if (d.digits.empty())
        return true;
    const long long zeros = d.exponent - exponent;
    if (static_cast<long long>(d.digits.size()) + zeros >
        static_cast<long long>(most_exact_digits))
        return false;
    for (char digit : d.digits)
        units = units * 10 + (digit - '0');
    for (long long i = 0; i < zeros; ++i)
        units *= 10;
    if (d.negative)
        units = -units;
    return true;
}

// Sets run's exact form, and its count from how the steps land on the
// end. False with a reason when they do not.
bool count_exact_steps(value_run &run, const decimal &start,
                       const decimal &end, const decimal &step,
                       double &whole_steps)
{
    long long exponent = step.exponent;
    for (const decimal *d : {&start, &end})
        if (!d->digits.empty())
            exponent = std::min(exponent, d->exponent);
    std::int64_t start_units, end_units;
    if (!units_of(start, exponent, start_units) ||
        !units_of(end, exponent, end_units) ||
        !units_of(step, exponent, run.step_units))
        return false;
    run.exact = true;
    run.start_units = start_units;
    run.exponent = static_cast<int>(exponent);
    const std::int64_t span = end_units - start_units;
    const std::int64_t steps = span / run.step_units;
    const std::int64_t rest = span % run.step_units;
    std::int64_t within = run.step_units;
    for (int i = 0; i < landing_tolerance_digits; ++i)
        within /= 10;
    if (span < 0) {
        whole_steps = -1;
        return true;
    }
    if (rest <= within) {
        whole_steps = static_cast<double>(steps);
    } else if (run.step_units - rest <= within) {
        whole_steps = static_cast<double>(steps + 1);
    } else {
        whole_steps = -1;  // misses the end
        // Only how far it goes matters to the checks that come first.
        if (static_cast<double>(steps) > most_range_steps)
            whole_steps = static_cast<double>(steps);
    }
    return true;
}

bool read_run(std::string_view text, const quantity_rules::unit *unit,
              const quantity_rules &rules, value_run &run, std::string &reason)
{
    run.unit = unit;
    run.exact = false;
    run.start_units = run.step_units = 0;
    run.exponent = 0;
    run.step_typed = 0;
    const std::size_t dots = text.find("..");
    typed_number start;
    if (dots == std::string_view::npos) {
        run.count = 1;
        if (!read_value(text, unit, rules, start, run.start, reason))
            return false;
        run.start_typed = run.end_typed = start.value;
        run.end = run.start;
        return true;
    }
    const std::string_view start_text = text.substr(0, dots);
    std::string_view end_text = text.substr(dots + 2);
    std::string_view step_text = "1";
    if (const std::size_t colon = end_text.find(':');
        colon != std::string_view::npos) {
        step_text = end_text.substr(colon + 1);
        end_text = end_text.substr(0, colon);
    }
    typed_number end, step;
    if (!read_value(start_text, unit, rules, start, run.start, reason) ||
        !read_value(end_text, unit, rules, end, run.end, reason) ||
        !read_number(step_text, rules, step, reason))
        return false;
    run.start_typed = start.value;
    run.step_typed = step.value;
    run.end_typed = end.value;
    if (!(step.value > 0)) {
        reason = formatted(_("the step %s is not above zero"),
                           quoted(step_text).c_str());
        return false;
    }
    double whole_steps;
    if (!count_exact_steps(run, start.exact, end.exact, step.exact,
                           whole_steps)) {
        // Digits beyond the exact form: the steps in doubles, which may
        // miss the end by the rounding of start, step and end.
        const double steps = (end.value - start.value) / step.value;
        whole_steps = std::nearbyint(steps);
        const double rounding =
            (ulp_of(start.value) + ulp_of(end.value)) / step.value +
            whole_steps * 4e-16;
        if (!(whole_steps >= 0 &&
              std::fabs(steps - whole_steps) <= 1e-9 + rounding) &&
            !(whole_steps > most_range_steps))
            whole_steps = -1;
    }
    if (whole_steps > most_range_steps) {
        reason = formatted(_("%s has too many values"), quoted(text).c_str());
        return false;
    }
    // A step must stand well above the rounding of the values it separates,
    // or they would come out of order.
    if (step.value * 1e12 <
        std::fmax(std::fabs(start.value), std::fabs(end.value))) {
        reason = formatted(_("the step %s is too fine for values up to %s"),
                           quoted(step_text).c_str(),
                           quoted(end_text).c_str());
        return false;
    }
    if (whole_steps < 0) {
        reason = formatted(_("the step %s does not go from %s to %s"),
                           quoted(step_text).c_str(),
                           quoted(start_text).c_str(),
                           quoted(end_text).c_str());
        return false;
    }
    run.count = static_cast<std::uint64_t>(whole_steps) + 1;
    if (rules.whole && run.count > 1 && step.value != std::floor(step.value)) {
        reason = formatted(_("the step %s is not a whole number"),
                           quoted(step_text).c_str());
        return false;
    }
    return true;
}

// The decimal digits of a whole number, its sign apart.
decimal decimal_of_units(std::int64_t units, int exponent)
{
    decimal d;
    d.negative = units < 0;
    std::uint64_t magnitude =
        d.negative ? 0 - static_cast<std::uint64_t>(units)
                   : static_cast<std::uint64_t>(units);
    char digits[48];
    char *first = digits + sizeof digits;
    while (magnitude > 0) {
        *--first = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    d.digits.assign(first, digits + sizeof digits);
    d.exponent = exponent;
    return d;
}


}  // namespace

double quantity_rules::unit::scale() const
{
    double power;
    const std::string text = "1e" + std::to_string(exponent);
    std::from_chars(text.data(), text.data() + text.size(), power);
    return multiplier * power;
}

std::string quoted(std::string_view text)
{
    if (text.size() <= longest_quote + 3)
        return "'" + printable(text) + "'";
    std::size_t cut = longest_quote;
    // Never inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + printable(text.substr(0, cut)) + "\xe2\x80\xa6'";
}

value_run single_value_run(double value)
{
    value_run run{};
    run.start = run.end = value;
    run.count = 1;
    return run;
}

value_run places_run(std::uint64_t count)
{
    value_run run{};
    run.start = 0;
    run.count = count;
    run.end = static_cast<double>(count - 1);
    run.exact = true;
    run.step_units = 1;
    run.unit = nullptr;
    return run;
}

double value_run::at(std::uint64_t index) const
{
    if (index + 1 >= count)
        return end;
    if (index == 0)
        return start;
    if (exact) {
        const std::int64_t units =
            start_units + static_cast<std::int64_t>(index) * step_units;
        // A whole number below 2^53 times or over a power of ten up to
        // 10^22, both exact doubles, is one correctly rounded operation.
        const std::int64_t multiplier = unit == nullptr ? 1 : unit->multiplier;
        const int scaled_exponent =
            exponent + (unit == nullptr ? 0 : unit->exponent);
        constexpr std::int64_t exact_whole = std::int64_t{1} << 53;
        if (units < exact_whole / multiplier &&
            units > -exact_whole / multiplier && scaled_exponent >= -22 &&
            scaled_exponent <= 22) {
            const double whole = static_cast<double>(units * multiplier);
            return scaled_exponent >= 0
                       ? whole * exact_powers_of_ten[scaled_exponent]
                       : whole / exact_powers_of_ten[-scaled_exponent];
        }
        double value = 0;
        to_double(decimal_of_units(units, exponent), unit, value);
        return value;
    }
    const double typed = start_typed + static_cast<double>(index) * step_typed;
    return unit == nullptr
               ? typed
               : typed * unit->scale();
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
    const std::string_view unit_name = split_unit(numbers, rules);
    const quantity_rules::unit *unit = nullptr;
    if (!unit_name.empty()) {
        unit = find_unit(unit_name, rules);
        if (unit == nullptr) {
            reason = rules.units.empty()
                         ? formatted(_("%s is not a number; this option "
                                       "takes no unit"),
                                     quoted(unit_name).c_str())
                         : formatted(_("unknown unit %s (%s)"),
                                     quoted(unit_name).c_str(),
                                     unit_names(rules).c_str());
            return false;
        }
        // The quantity's own unit changes nothing.
        if (unit == &rules.units.front())
            unit = nullptr;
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
