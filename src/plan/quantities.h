// maglim-plan's quantities: each input that an option or a named item
// sets, and each result, with its units, rules, and the names and forms
// that messages, the table, the CSV and the plot give it. Everything above
// (the instruments file, the command line, the writers) reads them here.
#pragma once

#include <string>
#include <string_view>

#include "values.h"

// The inputs, each set by its option, then the results of a plan. The
// last inputs are the named items of the instruments file, and the
// cameras' settings named by --setting: their values are the items'
// places in their option's list (-1: none, where a rig has no filter).
enum class quantity {
    fwhm, aperture, focal_ratio, focal_length, pixel, exposure, reach,
    surface_snr_reach, count, sub_exposure, read_noise, dark, sky, snr,
    zero_point, obstruction, binning, qe, throughput, wavelength, bandwidth,
    transmission, full_well, gain, offset, bits, noise_margin, star,
    surface, line_surface, latitude, longitude, elevation, extinction,
    altitude, airmass, moon_phase, moon_angle, moon_separation,
    moon_altitude, ra, dec, time, time_zone, qe_r, qe_g, qe_b, sky_b, sky_r,
    sky_i, line_nm, channel, scope, camera, site, filter,
    rig, target,
    setting,
    pixel_scale, fwhm_pixels, limiting_magnitude, sky_limited_sub, box,
    star_box, star_snr, surface_snr, surface_snr_arcsec2, line_snr,
    line_snr_arcsec2, sky_e, sky_adu, saturation_magnitude, sun_altitude,
    sky_at_target, usable, night, target_azimuth, fov_width, fov_height,
    target_in_field, time_local, band_sky
};
constexpr int option_quantity_count = 59;
constexpr int quantity_count = 83;

// The terms of a band, from which the zero point follows unless given.
constexpr quantity band_terms[] = {quantity::qe, quantity::throughput,
                                   quantity::wavelength, quantity::bandwidth,
                                   quantity::transmission};

// The kinds of named items, in the order of their quantities: the
// instruments file's, then a camera's settings, which are named in its
// camera's table ([camera.NAME.setting.KEY]).
enum class item_kind { scope, camera, site, filter, rig, target, setting };
constexpr int item_kind_count = 7;
constexpr int file_kind_count = 6;
constexpr quantity quantity_of(item_kind kind)
{
    return static_cast<quantity>(static_cast<int>(quantity::scope) +
                                 static_cast<int>(kind));
}
constexpr bool is_item(quantity q)
{
    return static_cast<int>(q) >= static_cast<int>(quantity::scope) &&
           static_cast<int>(q) <= static_cast<int>(quantity::setting);
}
constexpr item_kind kind_of(quantity item)
{
    return static_cast<item_kind>(static_cast<int>(item) -
                                  static_cast<int>(quantity::scope));
}

// How a table cell writes a value, before it falls back to an exponent
// form that fits its column.
enum class cell_form {
    general,   // six significant figures
    seconds,   // to a tenth of a second, or three figures below one
    whole,     // an integer
    fixed_3,   // three decimals
    fixed_2,   // two decimals
    name,      // an item's name
    time,      // an instant, "2027-03-14 21:30" (UTC)
    yes_no,    // 1 yes, 0 no
    date,      // a date, "2027-03-14", of its 00:00 UTC
    local_time,  // an instant in the row's zone, "2027-03-14 22:30+01:00"
};

// How a CSV field writes a value.
enum class csv_form {
    shortest,  // the shortest text that reads back to the same double
    maglim,    // the digits that maglim prints
    whole,     // an integer
    name,      // an item's name, quoted as RFC 4180 needs
    time,      // an instant, ISO 8601: "2027-03-14T21:30Z"
    date,      // a date, ISO 8601: "2027-03-14", of its 00:00 UTC
    local_time,  // an instant in the row's zone: "2027-03-14T22:30+01:00"
};

// Everything that the program knows of one quantity: a new quantity is a
// new row of the table in quantities.cpp.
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

// q's option with its dashes, as messages name it: "--aperture".
std::string dashed(quantity q);

// Reads an option's or an item's text of q by its rules: for --at, ISO
// 8601 instants (a list); for --ra and --dec, also sexagesimal ones
// ("13:29:52.7", "-05:23"). False with reason as parse_values.
bool parse_quantity(quantity q, std::string_view text, value_list &values,
                    std::string &reason);

// The site's quantities and the target's: where the sky is looked at.
constexpr quantity place_terms[] = {quantity::latitude, quantity::longitude,
                                    quantity::elevation};

// A value of q, in q's own unit, as the table and the plot show it.
double shown_value(quantity q, double own_value);

// A value of q named as the plot and --list-instruments name it:
// "aperture 203 mm" (six figures of its shown value).
std::string value_text(quantity q, double own_value);
