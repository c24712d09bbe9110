// maglim-plan's values, for any option and any text: either refused with a
// reason, or every value finite and above zero (or zero where allowed),
// whole for the count, in order, as many as each range says, and kept as
// runs, never as a list, however many values a range holds.
//
// The input: a byte that picks the option, then the text.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "options.h"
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
    require(rules.zero_allowed ? value >= 0 : value > 0);
    if (rules.whole)
        require(value >= 1 && value <= 2147483647.0 &&
                value == std::floor(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size < 1)
        return 0;
    const quantity q = static_cast<quantity>(data[0] % quantity_count);
    const quantity_rules &rules = info_of(q).rules;
    const std::string_view text(reinterpret_cast<const char *>(data + 1),
                                size - 1);
    value_list values;
    std::string reason;
    if (!parse_values(text, rules, values, reason)) {
        require(!reason.empty());
        return 0;
    }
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
            require(std::fabs(run.start + static_cast<double>(last) * run.step -
                              run.end) <=
                    1e-6 * (std::fabs(run.end) + run.step));
    }
    return 0;
}
