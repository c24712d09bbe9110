// maglim-plan's quantities and command line: one option per input quantity,
// each with its values (see values.h), and how the plans are shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "values.h"

// The inputs, each set by its option, then the results of a plan.
// The inputs, each set by its option, then the results of a plan. The
// last inputs are the named items of the instruments file: their values
// are the items' places in their option's list.
enum class quantity {
    fwhm, aperture, focal_ratio, focal_length, pixel, exposure, reach, count,
    sub_exposure, read_noise, dark, sky, snr, zero_point, obstruction,
    binning, noise_margin, star, scope, camera, site,
    pixel_scale, fwhm_pixels, limiting_magnitude, sky_limited_sub, box,
    star_snr
};
constexpr int option_quantity_count = 21;
constexpr int quantity_count = 27;

// The kinds of named items, in the order of their quantities.
enum class item_kind { scope, camera, site };
constexpr int item_kind_count = 3;
constexpr quantity quantity_of(item_kind kind)
{
    return static_cast<quantity>(static_cast<int>(quantity::scope) +
                                 static_cast<int>(kind));
}
constexpr bool is_item(quantity q)
{
    return q == quantity::scope || q == quantity::camera || q == quantity::site;
}

// A telescope, camera or site of the instruments file (instruments.h).
struct instrument {
    item_kind kind;
    std::string name;
    // Each quantity it sets, with its value in the quantity's own unit.
    std::vector<std::pair<quantity, double>> values;

    // The value of q, or nullptr when the item does not set it.
    const double *value_of(quantity q) const;
};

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
    name,      // an item's name
};

// How a CSV field writes a value.
enum class csv_form {
    shortest,  // the shortest text that reads back to the same double
    maglim,    // the digits that maglim prints
    whole,     // an integer
    name,      // an item's name, quoted as RFC 4180 needs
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

// A value of q named as the plot and --list-instruments name it:
// "aperture 203 mm" (six figures of its shown value).
std::string value_text(quantity q, double own_value);

struct plan_request {
    value_list values[option_quantity_count];
    // Set by its option or by the items named: shown, and used by the
    // model (where a row's item leaves it unset, at maglim's value).
    bool given[option_quantity_count] = {};
    // Set by its option: its value is a wheel's.
    bool by_option[option_quantity_count] = {};
    // The instruments file's items, and those named for each kind, in the
    // order of their option's list.
    std::vector<instrument> instruments;
    std::vector<const instrument *> items[item_kind_count];
    bool list_instruments = false;
    // The quantities given, in the order of the command line (each at its
    // last mention): the plans run through them with the last varying
    // fastest.
    std::vector<quantity> order;
    model_kind model = model_kind::maglim;
    bool csv = false;
    bool plot_given = false;
    // "-" for the terminal, or a FILE.svg or FILE.png.
    std::string plot;
    // The plot's x axis, when --x chose it.
    bool x_given = false;
    quantity x = quantity::fwhm;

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

enum class parse_outcome {
    plans, help, version, list_instruments, usage_error, no_arguments
};

// Reads the command line. On a usage error, message is the text to print
// after "maglim-plan: " (getopt has printed its own line already when
// message is empty, or when it starts with "did you mean").
parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message);

// The --help text, and the synopsis alone.
std::string usage_text();
std::string synopsis_text();
