// maglim-plan's quantities and command line: one option per input quantity,
// each with its values (see values.h), and how the plans are shown.
#pragma once

#include <string>
#include <vector>

#include "values.h"

// The inputs, each set by its option, then the results of a plan.
enum class quantity {
    fwhm, aperture, focal_ratio, focal_length, pixel, exposure, reach, count,
    sub_exposure, read_noise, dark, sky, snr, zero_point, obstruction,
    binning, noise_margin, star,
    pixel_scale, fwhm_pixels, limiting_magnitude, sky_limited_sub, box,
    star_snr
};
constexpr int option_quantity_count = 18;
constexpr int quantity_count = 24;

// How a plan's limiting magnitude is worked out.
enum class model_kind {
    maglim,    // maglim's: the star's brightest pixel
    gaussian,  // a Gaussian star in its best box of pixels
};

// How a table cell writes a value, before it falls back to an exponent
// form that fits its column.
enum class cell_form {
    general,   // six significant figures
    seconds,   // to a tenth of a second, or three figures below one
    whole,     // an integer
    fixed_3,   // three decimals
    fixed_2,   // two decimals
};

// How a CSV field writes a value.
enum class csv_form {
    shortest,  // the shortest text that reads back to the same double
    maglim,    // the digits that maglim prints
    whole,     // an integer
};

// Everything that the program knows of one quantity: a new quantity is a
// new row of the table in options.cpp.
struct quantity_info {
    const char *option;       // without its dashes; nullptr for a result
    const char *description;  // for messages
    const char *help_values;  // the --help line's unit list, or its text
    quantity_rules rules;
    const char *csv_name;     // in the quantity's own unit; nullptr: none
    csv_form csv;
    const char *heading;       // the table's two header lines
    const char *heading_unit;  // "" for none
    int width;                 // of its table column, 7 at least
    cell_form cell;
    // The table's and the plot's unit is own_value * shown_scale (mm for
    // the telescope's lengths, kept in cm).
    double shown_scale;
    const char *plot_name;  // on the plot's axes, key and title
    const char *plot_unit;  // "" for none
    // A term of the model: maglim's value of it, as the table and the plot
    // name it when it is not given; nullptr for the others.
    const char *maglim_value = nullptr;
};

const quantity_info &info_of(quantity q);

// A value of q, in q's own unit, as the table and the plot show it.
double shown_value(quantity q, double own_value);

struct plan_request {
    value_list values[option_quantity_count];
    bool given[option_quantity_count] = {};
    // The quantities given, in the order of the command line (each at its
    // last mention): the plans run through them with the last varying
    // fastest.
    std::vector<quantity> order;
    model_kind model = model_kind::maglim;
    bool csv = false;
    bool plot_given = false;
    // "-" for the terminal, or a FILE.svg or FILE.png.
    std::string plot;

    const value_list &operator[](quantity q) const
    {
        return values[static_cast<int>(q)];
    }
    bool has(quantity q) const
    {
        return static_cast<int>(q) < option_quantity_count &&
               given[static_cast<int>(q)];
    }
};

// The terms in effect that the request leaves at maglim's values, each as
// the table's first line and the plot's title name it ("read noise 15 e-
// (maglim's)").
std::vector<std::string> terms_in_effect(const plan_request &request);

// The most curves that a plot draws: beyond, the key hides the data.
constexpr int most_plot_curves = 20;

enum class parse_outcome { plans, help, version, usage_error, no_arguments };

// Reads the command line. On a usage error, message is the text to print
// after "maglim-plan: " (getopt has printed its own line already when
// message is empty, or when it starts with "did you mean").
parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message);

// The --help text, and the synopsis alone.
std::string usage_text();
const char *synopsis_text();
