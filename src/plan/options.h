// maglim-plan's command line: one option per quantity, each with its values
// (see values.h), and how the plans are shown.
#pragma once

#include <string>
#include <vector>

#include "values.h"

enum class quantity {
    fwhm, aperture, focal_ratio, focal_length, pixel, exposure, reach, count,
    read_noise, dark, sky, snr
};
constexpr int quantity_count = 12;

struct quantity_info {
    const char *option;       // without its dashes
    const char *description;  // for messages and --help
    quantity_rules rules;
};

const quantity_info &info_of(quantity q);

// A value of q, in q's own unit, as the table and the plot show it: lengths
// of the telescope in mm, the rest as they are.
double shown_value(quantity q, double own_value);

struct plan_request {
    value_list values[quantity_count];
    bool given[quantity_count] = {};
    // The quantities given, in the order of the command line (each at its
    // last mention): the plans run through them with the last varying
    // fastest.
    std::vector<quantity> order;
    bool csv = false;
    // "-" for the terminal, a FILE.svg or FILE.png, or empty for no plot.
    std::string plot;

    const value_list &operator[](quantity q) const
    {
        return values[static_cast<int>(q)];
    }
    bool has(quantity q) const { return given[static_cast<int>(q)]; }
};

enum class parse_outcome { plans, help, version, usage_error };

// Reads the command line. On a usage error, message is the line to print
// after "maglim-plan: " (getopt has printed its own line already when
// message is empty).
parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message);

// The --help text.
const char *usage_text();
