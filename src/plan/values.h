// The values of one maglim-plan option: a number, a list (1,2,5,10) or a
// range START..END[:STEP], with one unit at the end for the whole (150,200mm,
// 1..4h, 600..7200:600, or with one blank: 200 mm). A range is kept as its
// ends and step, never as a list, so that one of 10^12 values costs no
// memory.
//
// Every value is the double nearest to the decimal typed times its unit,
// exactly: 4.1h is 14760 s, 1.1in 2.794 cm. The typed decimal is scaled
// first and converted once, never the double multiplied.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// How a quantity's values are read and checked.
struct quantity_rules {
    // A unit accepted after the values: one of it is multiplier times ten to
    // the exponent of the quantity's own unit (1 in = 254e-2 cm, 1 h =
    // 36e2 s), so that the conversion is exact.
    struct unit {
        const char *name;
        std::int32_t multiplier;
        int exponent;

        // One of it in the quantity's own unit, as a double.
        double scale() const;
    };
    // The first is the quantity's own unit (multiplier 1, exponent 0).
    // Empty: the option takes no unit.
    std::vector<unit> units;
    bool whole;  // whole numbers from 1 to largest only (the count: up to
                 // 2147483647)
    enum sign_rule { above_zero, zero_or_more, any_sign } sign;
    // The largest value, or with below_largest the bound that every value
    // stays under (an obstruction is less than the aperture).
    double largest = std::numeric_limits<double>::infinity();
    bool below_largest = false;
    // The least value, where it is more than the sign rule's.
    double smallest = -std::numeric_limits<double>::infinity();
};

// A number, or a range of count values start, start + step, ..., end.
struct value_run {
    // The first and last values in the quantity's own unit, each the double
    // nearest to its exact decimal; a single number has start == end.
    double start;
    double end;
    std::uint64_t count;

    // The index-th value (index < count) in the quantity's own unit; the
    // last one is end exactly.
    double at(std::uint64_t index) const;

    // How the values between are made: in the exact form the index-th value
    // is (start_units + index * step_units) * 10^exponent typed units, all
    // whole numbers; otherwise (more than 18 digits) start_typed + index *
    // step_typed in doubles, then scaled by the unit.
    bool exact;
    std::int64_t start_units;
    std::int64_t step_units;
    int exponent;
    double start_typed;
    double step_typed;
    double end_typed;
    const quantity_rules::unit *unit;  // nullptr: the quantity's own
};

// The run of one value, as the program sets it rather than text.
value_run single_value_run(double value);
// The run of the places 0, 1, ..., count - 1 (count at least 1), as the
// wheel of a list of items or of a night's steps.
value_run places_run(std::uint64_t count);

struct value_list {
    std::vector<value_run> runs;
    std::uint64_t size() const;
};

// Reads text by rules. Returns true and sets values, or false and sets
// reason: why the text is refused, quoting the part at fault (shortened
// past about 60 characters).
bool parse_values(std::string_view text, const quantity_rules &rules,
                  value_list &values, std::string &reason);

// text, quoted, printable, and cut short with an ellipsis when long.
std::string quoted(std::string_view text);
