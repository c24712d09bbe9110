// Which columns a request's plans are written in, in which order, how
// wide, and what the table's first line names instead.
#include "columns.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <utility>

#include "field_of_view.h"
#include "sweep.h"
#include "translation.h"

namespace {

// The table: the telescope and camera, the terms given, the plan, then
// the results.
constexpr quantity table_head[] = {quantity::fwhm, quantity::aperture,
                                   quantity::focal_ratio, quantity::pixel};
// Shown only when given.
constexpr quantity given_terms[] = {
    quantity::read_noise,   quantity::dark,       quantity::sky,
    quantity::snr,          quantity::zero_point, quantity::obstruction,
    quantity::binning,      quantity::qe,         quantity::throughput,
    quantity::wavelength,   quantity::bandwidth,  quantity::transmission,
    quantity::full_well,    quantity::gain,       quantity::offset,
    quantity::bits,         quantity::noise_margin, quantity::star,
    quantity::qe_r,         quantity::qe_g,       quantity::qe_b,
    quantity::sky_b,        quantity::sky_r,      quantity::sky_i,
    quantity::surface,      quantity::line_surface, quantity::line_nm,
    quantity::reach,
    quantity::surface_snr_reach, quantity::latitude,  quantity::longitude,
    quantity::elevation,    quantity::extinction, quantity::ra,
    quantity::dec};
// Where the target is and the Moon: the time first, then what was given or
// computed of them.
constexpr quantity sky_columns[] = {
    quantity::night,           quantity::time,            quantity::altitude,      quantity::target_azimuth, quantity::airmass,
    quantity::moon_altitude,   quantity::moon_separation,
    quantity::moon_phase,      quantity::moon_angle,    quantity::sun_altitude,
    quantity::sky_at_target,   quantity::usable};
constexpr quantity table_plan[] = {
    quantity::exposure,    quantity::count,        quantity::focal_length,
    quantity::pixel_scale, quantity::fwhm_pixels,  quantity::sub_exposure,
    quantity::sky_limited_sub};
// What the default table leaves to the CSV, so that it fits 132 columns:
// the focal length and the FWHM in pixels follow from the columns beside,
// the boxes are the model's working.
constexpr quantity csv_only[] = {quantity::focal_length, quantity::fwhm_pixels,
                                 quantity::box, quantity::star_box};
// The CSV: maglim's six answers first, in its order; the columns added
// since come last.
constexpr quantity csv_head[] = {quantity::fwhm,        quantity::aperture,
                                 quantity::focal_ratio, quantity::pixel,
                                 quantity::exposure,    quantity::count};
constexpr quantity csv_results[] = {
    quantity::focal_length, quantity::pixel_scale, quantity::fwhm_pixels,
    quantity::sub_exposure, quantity::limiting_magnitude,
    quantity::sky_limited_sub};
// The item columns of the CSV, a rig's first.
constexpr item_kind csv_items[] = {item_kind::rig,    item_kind::scope,
                                   item_kind::camera, item_kind::site,
                                   item_kind::filter, item_kind::target,
                                   item_kind::setting};

}  // namespace

namespace {

// Whether the request shows q as a column of its own: given, or for the
// zero point, derived from the band.
bool shows(const plan_request &request, quantity q)
{
    // A site's place and air count only for a sky placed: a site of the
    // file may state them for the nights.
    if (q == quantity::latitude || q == quantity::longitude ||
        q == quantity::elevation)
        return request.has(q) && bodies_computed(request);
    if (q == quantity::extinction)
        return request.has(q) && sky_placed(request);
    return request.has(q) ||
           (q == quantity::zero_point && zero_point_derived(request));
}

// Whether the request shows a column of where its target and the Moon
// are: the inputs given, and what follows from them.
bool sky_shows(const plan_request &request, quantity q)
{
    const bool moon = request.has(quantity::moon_phase) ||
                      request.has(quantity::moon_angle);
    switch (q) {
    case quantity::time:
        return bodies_computed(request);
    case quantity::altitude:
        return request.has(q) || bodies_computed(request);
    case quantity::airmass:
    case quantity::sky_at_target:
        return sky_placed(request);
    case quantity::moon_altitude:
    case quantity::moon_separation:
    case quantity::moon_phase:
    case quantity::moon_angle:
        return moon || bodies_computed(request);
    case quantity::sun_altitude:
    case quantity::target_azimuth:
        return bodies_computed(request);
    case quantity::usable:
    case quantity::night:
        return request.night_given;
    default:
        return false;
    }
}

// Whether only the items named set q: their names stand for it in the
// default table.
bool set_by_items_alone(const plan_request &request, quantity q)
{
    return !overridden(request, q) && request.has(q);
}

// The Gaussian model's line of a Moffat star: its beta and where that
// comes from.
std::string moffat_model_line(const plan_request &request)
{
    // As given (1.0001 is not 1), a median to four figures.
    char beta[32];
    if (request.beta_given)
        *std::to_chars(beta, beta + sizeof beta - 1, request.profile.beta).ptr =
            '\0';
    else
        std::snprintf(beta, sizeof beta, "%.4g", request.profile.beta);
    const std::string source =
        request.beta_given         ? ""
        : request.frames_beta      ? _(" (the frames' median)")
        : !request.fwhm_from.empty()
            ? _(" (Kolmogorov turbulence's; the frames give none)")
            : _(" (Kolmogorov turbulence's)");
    return formatted(request.phase == star_phase::random
                         ? _("Model: gaussian, a Moffat star of beta %s%s "
                             "anywhere on its pixel, in its best box of "
                             "pixels")
                         : _("Model: gaussian, a Moffat star of beta %s%s "
                             "centred on a pixel, in its best box of pixels"),
                     beta, source.c_str());
}

// The model's line: its name, the terms in effect and what the options
// replace in the items named.
std::string model_line_of(const plan_request &request)
{
    std::string line =
        request.model == model_kind::gaussian &&
                request.profile.psf == star_psf::moffat
            ? moffat_model_line(request)
        : request.model == model_kind::gaussian
            ? (request.phase == star_phase::random
                   ? _("Model: gaussian, a Gaussian star anywhere on its pixel, "
                       "in its best box of pixels")
                   : _("Model: gaussian, a Gaussian star centred on a pixel, "
                       "in its best box of pixels"))
            : _("Model: maglim, the star's brightest pixel");
    const std::vector<std::string> terms =
        terms_in_effect(request, first_zero_point(request));
    for (std::size_t i = 0; i < terms.size(); ++i)
        line += (i == 0 ? semicolon() : ", ") + terms[i];
    for (const std::string &replaced : overrides(request))
        line += semicolon() + replaced;
    return line;
}

// Whether the rows' sky is their band's: a zero point from a band, or a
// colour camera.
bool band_sky_shown(const plan_request &request)
{
    // A band away from V, or its colours given: a mono plan at V keeps
    // its columns.
    const bool coloured = bands_in_play(request) ||
                          request.has(quantity::wavelength) ||
                          request.has(quantity::sky_b) ||
                          request.has(quantity::sky_r) ||
                          request.has(quantity::sky_i);
    return colour_in_play(request) ||
           (coloured && !request.has(quantity::zero_point));
}

// The results that the model's options add: the box under the Gaussian
// model, the star's box and SNR for a star, a surface's and a line's SNR,
// and the sky and saturation of a sub.
void add_model_results(const plan_request &request, std::vector<quantity> &table,
                       std::vector<quantity> &csv)
{
    const bool saturation =
        request.has(quantity::full_well) || request.has(quantity::gain);
    for (const auto &[shown, q] :
         {std::pair{request.model == model_kind::gaussian, quantity::box},
          std::pair{request.has(quantity::star), quantity::star_box},
          std::pair{request.has(quantity::star), quantity::star_snr},
          std::pair{request.has(quantity::surface), quantity::surface_snr},
          std::pair{request.has(quantity::surface),
                    quantity::surface_snr_arcsec2},
          std::pair{request.has(quantity::line_surface) ||
                        request.has(quantity::line_nm),
                    quantity::line_snr},
          std::pair{request.has(quantity::line_surface) ||
                        request.has(quantity::line_nm),
                    quantity::line_snr_arcsec2},
          std::pair{band_sky_shown(request), quantity::band_sky},
          std::pair{saturation, quantity::sky_e},
          std::pair{saturation && request.has(quantity::gain),
                    quantity::sky_adu},
          std::pair{saturation, quantity::saturation_magnitude},
          std::pair{has_sensor(request), quantity::fov_width},
          std::pair{has_sensor(request), quantity::fov_height},
          std::pair{has_sensor(request) && has_target_size(request),
                    quantity::target_in_field}})
        if (shown) {
            table.push_back(q);
            csv.push_back(q);
        }
}

// Every column of the request, in the table's order and in the CSV's.
void all_columns(const plan_request &request, std::vector<quantity> &table,
                 std::vector<quantity> &csv)
{
    // The items named first in the table, last in the CSV.
    for (const item_kind kind : csv_items)
        if (!request.items[static_cast<int>(kind)].empty())
            table.push_back(quantity_of(kind));
    const bool channels = colour_in_play(request);
    if (channels)
        table.push_back(quantity::channel);
    table.insert(table.end(), std::begin(table_head), std::end(table_head));
    csv.assign(std::begin(csv_head), std::end(csv_head));
    for (quantity q : given_terms)
        if (shows(request, q)) {
            table.push_back(q);
            csv.push_back(q);
        }
    table.insert(table.end(), std::begin(table_plan), std::end(table_plan));
    csv.insert(csv.end(), std::begin(csv_results), std::end(csv_results));
    for (quantity q : sky_columns)
        if (sky_shows(request, q)) {
            // With a zone, the table's time is the site's civil time, and
            // the CSV has both.
            const bool local =
                q == quantity::time && request.has(quantity::time_zone);
            table.push_back(local ? quantity::time_local : q);
            csv.push_back(q);
            if (local)
                csv.push_back(quantity::time_local);
        }
    add_model_results(request, table, csv);
    table.push_back(quantity::limiting_magnitude);
    for (const item_kind kind : csv_items)
        if (!request.items[static_cast<int>(kind)].empty())
            csv.push_back(quantity_of(kind));
    if (channels)
        csv.push_back(quantity::channel);
}

// The columns of --columns, of those that the request has, in the order
// asked.
bool chosen_columns(const plan_request &request, column_set &columns,
                    std::string &message)
{
    std::vector<quantity> chosen;
    for (const std::string &name : request.columns) {
        const auto found = std::find_if(
            columns.csv.begin(), columns.csv.end(),
            [&name](quantity q) { return name == info_of(q).csv_name; });
        if (found == columns.csv.end()) {
            std::string names;
            for (quantity q : columns.csv)
                names += (names.empty() ? "" : ",") +
                         std::string(info_of(q).csv_name);
            message = formatted(_("--columns: %s is not a column of "
                                  "these plans (%s)"),
                                quoted(name).c_str(), names.c_str());
            return false;
        }
        chosen.push_back(*found);
    }
    columns.csv = chosen;
    columns.table = chosen;
    return true;
}

// A term given one value: named on the first line instead of a column.
bool constant_term(const plan_request &request, quantity q)
{
    return std::find(std::begin(given_terms), std::end(given_terms), q) !=
               std::end(given_terms) &&
           (q == quantity::zero_point && !request.has(q)
                ? !band_varies(request)
                : request.given_by_option(q) &&
                      request[q].size() == 1);
}

// A night's table is its steps: what stays the same through it is named
// on the first line, and the plan's working is the CSV's.
bool night_constant(const plan_request &request, quantity q)
{
    if (!request.night_given)
        return false;
    if (is_item(q))
        return request.items[static_cast<int>(kind_of(q))].size() == 1;
    if (q == quantity::count && request.has(quantity::sub_exposure))
        q = quantity::sub_exposure;
    if (q == quantity::exposure || q == quantity::count ||
        q == quantity::sub_exposure)
        return request.given_by_option(q) &&
               request[q].size() == 1;
    // One night's date is its summary's.
    return q == quantity::pixel_scale || q == quantity::sky_limited_sub ||
           (q == quantity::night && request.night_dates_s.size() == 1);
}

// The constants' texts, "exposure 3600 s, RA 13.5 h", or "".
std::string constants_text(const plan_request &request)
{
    std::string constants;
    for (const item_kind kind : csv_items)
        if (night_constant(request, quantity_of(kind)))
            constants += (constants.empty() ? "" : ", ") +
                         named_value(request, quantity_of(kind), 0);
    for (const quantity q :
         {quantity::exposure, quantity::count, quantity::sub_exposure})
        if (request.given_by_option(q) && night_constant(request, q))
            constants += (constants.empty() ? "" : ", ") +
                         value_text(q, request[q].runs[0].start);
    for (quantity q : given_terms)
        if (constant_term(request, q) && request.has(q))
            constants += (constants.empty() ? "" : ", ") +
                         value_text(q, request[q].runs[0].start);
    return constants;
}

// Whether the default table leaves q to the first line or to the CSV.
bool left_out(const plan_request &request, quantity q)
{
    // A rig's name stands for its items, the sky's level in ADU for its
    // electrons.
    const bool rigs = !request.items[static_cast<int>(item_kind::rig)].empty();
    return constant_term(request, q) || night_constant(request, q) ||
           std::find(std::begin(csv_only), std::end(csv_only), q) !=
               std::end(csv_only) ||
           (set_by_items_alone(request, q) && !is_item(q) &&
            q != quantity::channel &&
            static_cast<int>(q) < option_quantity_count) ||
           (rigs && is_item(q) && q != quantity::rig && q != quantity::site &&
            q != quantity::target && q != quantity::setting) ||
           (q == quantity::sky_e && request.has(quantity::gain)) ||
           // The CSV has the Moon's phase angle and the Sun beside the
           // Moon's light; the night is one date. The azimuth counts
           // where a horizon hides some of the sky.
           q == quantity::moon_angle || q == quantity::sun_altitude ||
           (q == quantity::target_azimuth && !has_horizon(request));
}

// The default table: the columns that vary, the constants on the first
// line after the model's name, before the terms left at maglim's.
void default_table(const plan_request &request,
                   const std::vector<quantity> &table, column_set &columns)
{
    const std::string constants = constants_text(request);
    if (!constants.empty()) {
        const std::string model = columns.model_line.substr(
            0, columns.model_line.find(semicolon()));
        columns.model_line = model + semicolon() + constants +
                             columns.model_line.substr(model.size());
    }
    for (quantity q : table)
        if (!left_out(request, q))
            columns.table.push_back(q);
}

// What the table's words for a target below the horizon and for a sky
// that fills a pixel mean, when it may show them.
void add_notes(const plan_request &request, column_set &columns)
{
    bool may_set = bodies_computed(request);
    for (const value_run &run : request[quantity::altitude].runs)
        may_set = may_set || (request.has(quantity::altitude) &&
                              std::fmin(run.start, run.end) <= 0);
    if (may_set)
        // TRANSLATORS: %s is the table's word for a target below the
        // horizon, in the limiting magnitude's column.
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" where the target is below the horizon"),
                      translated(NC_("cell", "down")));
    if (bodies_computed(request))
        // TRANSLATORS: the table's words for a sky in daylight and in
        // twilight, in the limiting magnitude's column.
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" and \"%s\" where the Sun is above the "
                        "horizon or above -18\xc2\xb0: no sky is modelled "
                        "there"),
                      translated(NC_("cell", "day")),
                      translated(NC_("cell", "twilight")));
    if (bodies_computed(request) || request.has(quantity::moon_phase) ||
        request.has(quantity::moon_angle))
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" where the Moon is up within 10\xc2\xb0 "
                        "of the target"),
                      translated(NC_("cell", "Moon <10\xc2\xb0")));
    if (has_horizon(request) && bodies_computed(request))
        // TRANSLATORS: %s is the table's word for a target behind the
        // site's horizon (trees, roofs), in the limiting magnitude's
        // column.
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" where the site's horizon hides it"),
                      translated(NC_("cell", "hidden")));
    if (std::find(columns.table.begin(), columns.table.end(),
                  quantity::saturation_magnitude) != columns.table.end())
        // TRANSLATORS: %s is the table's word for the sky (its heading).
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" where the sky alone fills a pixel in one "
                        "sub"),
                      translated(info_of(quantity::sky).heading));
}

// The limiting magnitude's words for a row without one.
constexpr const char *unseen_words[] = {
    NC_("cell", "down"), NC_("cell", "hidden"), NC_("cell", "day"),
    // TRANSLATORS: a twilight sky, in the limiting magnitude's column.
    NC_("cell", "twilight"),
    // TRANSLATORS: the Moon within 10 degrees of the target, in the
    // limiting magnitude's column (9 columns wide).
    NC_("cell", "Moon <10\xc2\xb0")};

// A column as wide as its cells, and as its heading in any language.
void set_widths(column_set &columns)
{
    for (quantity q : columns.table) {
        const quantity_info &info = info_of(q);
        std::size_t width = static_cast<std::size_t>(info.width);
        for (const char *heading : {info.heading, info.heading_unit})
            width = std::max(width, shown_width(translated(heading)));
        if (q == quantity::limiting_magnitude)
            for (const char *word : unseen_words)
                width = std::max(width, shown_width(translated(word)));
        if (is_item(q))
            for (const std::string &name :
                 columns.names[static_cast<int>(kind_of(q))])
                width = std::max(width, shown_width(name));
        columns.table_widths.push_back(static_cast<int>(width));
    }
}

}  // namespace

const char *unseen_word(const plan_row &row)
{
    using light = plan_row::sky_light;
    const int word = row.below_horizon              ? 0
                     : row.hidden                   ? 1
                     : row.light == light::day      ? 2
                     : row.light == light::twilight ? 3
                                                    : 4;
    return translated(unseen_words[word]);
}

bool columns_of(const plan_request &request, column_set &columns,
                std::string &message)
{
    for (int k = 0; k < item_kind_count; ++k)
        for (const instrument *item : request.items[k])
            columns.names[k].push_back(item->name);
    columns.model_line = model_line_of(request);
    std::vector<quantity> table;
    all_columns(request, table, columns.csv);
    // --summary's columns are the nights': night_summary.h checks them.
    if (request.columns_given && !request.summary) {
        if (!chosen_columns(request, columns, message))
            return false;
    } else {
        default_table(request, table, columns);
    }
    add_notes(request, columns);
    set_widths(columns);
    return true;
}
