// The values of one maglim-plan option: a number, a list (1,2,5,10) or a
// range START..END[:STEP], with one unit at the end for the whole (150,200mm,
// 1..4h, 600..7200:600). A range is kept as its ends and step, never as a
// list, so that one of 10^12 values costs no memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a quantity's values are read and checked.
struct quantity_rules {
    // The units accepted after the values, with what one of each is in the
    // quantity's own unit; the first is that unit itself. Empty: no unit.
    struct unit {
        const char *name;
        double scale;  // own = value * scale, or value / scale
        bool divide;   // divide rather than multiply, so mm to cm is exact
    };
    std::vector<unit> units;
    bool whole;        // whole numbers from 1 to 2147483647 only
    bool zero_allowed; // else every value must be above zero
};

// A number, or a range of count values start, start + step, ..., end, as
// typed, then put in the quantity's own unit.
struct value_run {
    double start;
    double step;  // 0 for a single number
    double end;
    std::uint64_t count;
    // The figures after the point of the start and the step, where the
    // values are rounded so that 0.1..0.5:0.1 gives 0.3, not
    // 0.30000000000000004; -1 for none (a number with an exponent).
    int decimals;
    const quantity_rules::unit *unit;  // nullptr: the quantity's own

    // The index-th value (index < count) in the quantity's own unit; the
    // last one is end exactly.
    double at(std::uint64_t index) const;
};

struct value_list {
    std::vector<value_run> runs;
    std::uint64_t size() const;
};

// Reads text by rules. Returns true and sets values, or false and sets
// reason: why the text is refused, quoting the part at fault.
bool parse_values(std::string_view text, const quantity_rules &rules,
                  value_list &values, std::string &reason);
