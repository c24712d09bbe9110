#include "writers.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ephemeris.h"
#include "number_field.h"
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
    quantity::surface,      quantity::line_surface, quantity::reach,
    quantity::surface_snr_reach, quantity::latitude,  quantity::longitude,
    quantity::elevation,    quantity::extinction, quantity::ra,
    quantity::dec};
// Where the target is and the Moon: the time first, then what was given or
// computed of them.
constexpr quantity sky_columns[] = {
    quantity::time,            quantity::altitude,      quantity::airmass,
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
                                   item_kind::filter, item_kind::target};

// Any fixed form of a double fits: 309 digits, a point and 3 decimals.
constexpr std::size_t longest_fixed = 400;

std::size_t printed(char *text, std::size_t room, double value,
                    std::chars_format format, int precision)
{
    return static_cast<std::size_t>(
        std::to_chars(text, text + room, value, format, precision).ptr - text);
}

std::size_t shortest(double value, char *text)
{
    return static_cast<std::size_t>(std::to_chars(text, text + 32, value).ptr -
                                    text);
}

std::size_t csv_time(double value, char *text)
{
    return instant_text(value, false, text);
}

std::size_t whole(double value, char *text)
{
    return static_cast<std::size_t>(
        std::to_chars(text, text + 32, static_cast<long long>(value)).ptr -
        text);
}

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
        return bodies_computed(request);
    case quantity::usable:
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

}  // namespace

bool columns_of(const plan_request &request, column_set &columns,
                std::string &message)
{
    for (int k = 0; k < item_kind_count; ++k)
        for (const instrument *item : request.items[k])
            columns.names[k].push_back(item->name);
    columns.model_line =
        request.model == model_kind::gaussian
            ? (request.phase == star_phase::random
                   ? _("Model: gaussian, a Gaussian star anywhere on its pixel, "
                       "in its best box of pixels")
                   : _("Model: gaussian, a Gaussian star centred on a pixel, "
                       "in its best box of pixels"))
            : _("Model: maglim, the star's brightest pixel");
    const std::vector<std::string> terms =
        terms_in_effect(request, first_zero_point(request));
    for (std::size_t i = 0; i < terms.size(); ++i)
        columns.model_line += (i == 0 ? semicolon() : ", ") + terms[i];
    for (const std::string &replaced : overrides(request))
        columns.model_line += semicolon() + replaced;
    std::vector<quantity> table;
    // The items named first in the table, last in the CSV.
    for (const item_kind kind : csv_items)
        if (!request.items[static_cast<int>(kind)].empty())
            table.push_back(quantity_of(kind));
    table.insert(table.end(), std::begin(table_head), std::end(table_head));
    columns.csv.assign(std::begin(csv_head), std::end(csv_head));
    for (quantity q : given_terms)
        if (shows(request, q)) {
            table.push_back(q);
            columns.csv.push_back(q);
        }
    table.insert(table.end(), std::begin(table_plan), std::end(table_plan));
    columns.csv.insert(columns.csv.end(), std::begin(csv_results),
                       std::end(csv_results));
    for (quantity q : sky_columns)
        if (sky_shows(request, q)) {
            table.push_back(q);
            columns.csv.push_back(q);
        }
    // The box under the Gaussian model, the star's box and SNR for a star,
    // a surface's and a line's SNR, and the sky and saturation of a sub.
    const bool saturation =
        request.has(quantity::full_well) || request.has(quantity::gain);
    for (const auto &[shown, q] :
         {std::pair{request.model == model_kind::gaussian, quantity::box},
          std::pair{request.has(quantity::star), quantity::star_box},
          std::pair{request.has(quantity::star), quantity::star_snr},
          std::pair{request.has(quantity::surface), quantity::surface_snr},
          std::pair{request.has(quantity::surface),
                    quantity::surface_snr_arcsec2},
          std::pair{request.has(quantity::line_surface), quantity::line_snr},
          std::pair{request.has(quantity::line_surface),
                    quantity::line_snr_arcsec2},
          std::pair{saturation, quantity::sky_e},
          std::pair{saturation && request.has(quantity::gain),
                    quantity::sky_adu},
          std::pair{saturation, quantity::saturation_magnitude}})
        if (shown) {
            table.push_back(q);
            columns.csv.push_back(q);
        }
    table.push_back(quantity::limiting_magnitude);
    for (const item_kind kind : csv_items)
        if (!request.items[static_cast<int>(kind)].empty())
            columns.csv.push_back(quantity_of(kind));
    if (request.columns_given) {
        // The columns asked, of those that the request has.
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
    } else {
        // A rig's name stands for its items, the sky's level in ADU for
        // its electrons.
        const bool rigs =
            !request.items[static_cast<int>(item_kind::rig)].empty();
        // A term given one value is named on the first line instead.
        const auto constant_term = [&](quantity q) {
            return std::find(std::begin(given_terms), std::end(given_terms),
                             q) != std::end(given_terms) &&
                   (q == quantity::zero_point && !request.has(q)
                        ? !band_varies(request)
                        : request.by_option[static_cast<int>(q)] &&
                              request[q].size() == 1);
        };
        // A night's table is its steps: what stays the same through it is
        // named on the first line, and the plan's working is the CSV's.
        const auto night_constant = [&](quantity q) {
            if (!request.night_given)
                return false;
            if (is_item(q))
                return request.items[static_cast<int>(kind_of(q))].size() == 1;
            if (q == quantity::count && request.has(quantity::sub_exposure))
                q = quantity::sub_exposure;
            if (q == quantity::exposure || q == quantity::count ||
                q == quantity::sub_exposure)
                return request.by_option[static_cast<int>(q)] &&
                       request[q].size() == 1;
            return q == quantity::pixel_scale ||
                   q == quantity::sky_limited_sub;
        };
        std::string constants;
        for (const item_kind kind : csv_items)
            if (night_constant(quantity_of(kind)))
                constants += (constants.empty() ? "" : ", ") +
                             named_value(request, quantity_of(kind), 0);
        for (const quantity q :
             {quantity::exposure, quantity::count, quantity::sub_exposure})
            if (request.by_option[static_cast<int>(q)] && night_constant(q))
                constants += (constants.empty() ? "" : ", ") +
                             value_text(q, request[q].runs[0].start);
        for (quantity q : given_terms)
            if (constant_term(q) && request.has(q))
                constants += (constants.empty() ? "" : ", ") +
                             value_text(q, request[q].runs[0].start);
        if (!constants.empty()) {
            // After the model's name, before the terms left at maglim's.
            const std::string model = columns.model_line.substr(
                0, columns.model_line.find(semicolon()));
            columns.model_line = model + semicolon() + constants +
                                 columns.model_line.substr(model.size());
        }
        const auto left_out = [&](quantity q) {
            return constant_term(q) || night_constant(q) ||
                   std::find(std::begin(csv_only), std::end(csv_only), q) !=
                       std::end(csv_only) ||
                   (set_by_items_alone(request, q) && !is_item(q) &&
                    static_cast<int>(q) < option_quantity_count) ||
                   (rigs && is_item(q) && q != quantity::rig &&
                    q != quantity::site && q != quantity::target) ||
                   (q == quantity::sky_e && request.has(quantity::gain)) ||
                   // The CSV has the Moon's phase angle and the Sun beside
                   // the Moon's light; the night is one date.
                   q == quantity::moon_angle || q == quantity::sun_altitude;
        };
        for (quantity q : table)
            if (!left_out(q))
                columns.table.push_back(q);
    }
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
    if (std::find(columns.table.begin(), columns.table.end(),
                  quantity::saturation_magnitude) != columns.table.end())
        // TRANSLATORS: %s is the table's word for the sky (its heading).
        columns.model_line +=
            semicolon() +
            formatted(_("\"%s\" where the sky alone fills a pixel in one "
                        "sub"),
                      translated(info_of(quantity::sky).heading));
    // A column as wide as its cells, and as its heading in any language.
    for (quantity q : columns.table) {
        const quantity_info &info = info_of(q);
        std::size_t width = static_cast<std::size_t>(info.width);
        for (const char *heading : {info.heading, info.heading_unit})
            width = std::max(width, shown_width(translated(heading)));
        if (is_item(q))
            for (const std::string &name :
                 columns.names[static_cast<int>(kind_of(q))])
                width = std::max(width, shown_width(name));
        columns.table_widths.push_back(static_cast<int>(width));
    }
    return true;
}

std::size_t table_cell(double value, cell_form form, int width, char *text)
{
    char fixed[longest_fixed];
    std::size_t length = 0;
    switch (form) {
    case cell_form::general:
        length = printed(fixed, sizeof fixed, value,
                         std::chars_format::general, 6);
        break;
    case cell_form::seconds:
        length = value >= 1 ? printed(fixed, sizeof fixed, value,
                                      std::chars_format::fixed, 1)
                            : printed(fixed, sizeof fixed, value,
                                      std::chars_format::general, 3);
        break;
    case cell_form::whole:
        length = std::fabs(value) < 1e18
                     ? whole(value, fixed)
                     : printed(fixed, sizeof fixed, value,
                               std::chars_format::general, 6);
        break;
    case cell_form::fixed_3:
        length = printed(fixed, sizeof fixed, value, std::chars_format::fixed,
                         3);
        break;
    case cell_form::fixed_2:
        length = printed(fixed, sizeof fixed, value, std::chars_format::fixed,
                         2);
        break;
    case cell_form::name:  // the writer's, not a number's
        break;
    case cell_form::time:
        length = instant_text(value, true, fixed);
        break;
    case cell_form::yes_no: {
        const char *word = value > 0 ? translated(NC_("cell", "yes"))
                                     : translated(NC_("cell", "no"));
        // A word is not a number to shorten.
        length = std::min<std::size_t>(std::strlen(word), 31);
        std::memcpy(text, word, length);
        return length;
    }
    }
    const std::size_t room = static_cast<std::size_t>(width);
    if (length > room) {
        // As many figures as the column holds; "-1e+300" is the longest
        // with none after the point, so that 7 always fits.
        for (int precision = width; precision >= 0; --precision) {
            length = printed(fixed, sizeof fixed, value,
                             std::chars_format::scientific, precision);
            if (length <= room)
                break;
        }
    }
    std::memcpy(text, fixed, length);
    return length;
}

std::size_t maglim_number(double value, char *text)
{
    // to_chars with a precision converts exactly as printf does, in the
    // C locale, but in lower case.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits - 1,
                                      std::fabs(value),
                                      std::chars_format::general, 9);
    *result.ptr = '\0';
    // Digits and a point at most, the field of most values (17.6515111):
    // the sign, the digits, and a point if they have none.
    bool point = false, letter = false;
    for (const char *c = digits; c < result.ptr; ++c) {
        point = point || *c == '.';
        letter = letter || (*c >= 'a' && *c <= 'z');
    }
    if (!letter && value != 0) {
        char *out = text;
        if (value < 0)
            *out++ = '-';
        const std::size_t count = static_cast<std::size_t>(result.ptr - digits);
        std::memcpy(out, digits, count);
        out += count;
        if (!point)
            *out++ = '.';
        *out = '\0';
        return static_cast<std::size_t>(out - text);
    }
    for (char *c = digits; c < result.ptr; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    const number_text field = number_field_of_digits(value, digits);
    const char *start = field.text;
    while (*start == ' ')
        ++start;
    const std::size_t length = std::strlen(start);
    std::memcpy(text, start, length + 1);
    return length;
}

template <typename Format>
const text_cache::text &text_cache::of(double value, Format format)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (last_ != nullptr && last_->bits == bits)
        return *last_;
    text &slot = slots_[(bits ^ (bits >> 29) ^ (bits >> 47)) % 64];
    last_ = &slot;
    if (!slot.valid || slot.bits != bits) {
        slot.length = static_cast<unsigned char>(format(value, slot.characters));
        slot.bits = bits;
        slot.valid = true;
    }
    return slot;
}

void row_buffer::flush()
{
    if (text_ != nullptr)
        text_->append(buffer_, used_);
    else
        fwrite_unlocked(buffer_, 1, used_, out_);
    used_ = 0;
}

table_writer::table_writer(std::FILE *out, const column_set &columns)
    : row_buffer(out), layout_(columns), caches_(columns.table.size())
{
}

void table_writer::put_cell(std::size_t column, const char *text,
                            std::size_t length, std::size_t shown)
{
    if (column > 0) {
        buffer_[used_++] = ' ';
        buffer_[used_++] = ' ';
    }
    const std::size_t width =
        static_cast<std::size_t>(layout_.table_widths[column]);
    if (shown < width) {
        std::memset(buffer_ + used_, ' ', width - shown);
        used_ += width - shown;
    }
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
}

void table_writer::write_header()
{
    // Longer than a row may be: handed over at once.
    flush();
    std::fputs(layout_.model_line.c_str(), out_);
    std::fputc('\n', out_);
    for (const bool units : {false, true}) {
        for (std::size_t c = 0; c < layout_.table.size(); ++c) {
            const quantity_info &info = info_of(layout_.table[c]);
            const char *text =
                translated(units ? info.heading_unit : info.heading);
            put_cell(c, text, std::strlen(text), shown_width(text));
        }
        buffer_[used_++] = '\n';
    }
    row_done();
}

void table_writer::write_row(const plan_row &row)
{
    for (std::size_t c = 0; c < layout_.table.size(); ++c) {
        const quantity q = layout_.table[c];
        const quantity_info &info = info_of(q);
        if (is_item(q)) {
            if (row[q] < 0) {
                put_cell(c, "-", 1, 1);
                continue;
            }
            const std::string &name =
                layout_.names[static_cast<int>(kind_of(q))]
                             [static_cast<std::size_t>(row[q])];
            put_cell(c, name.data(), name.size(), shown_width(name));
            continue;
        }
        if (row.is_blank(q)) {
            if (q == quantity::saturation_magnitude && row.sky_fills_pixel) {
                // The sky's own heading, as the first line explains.
                const char *sky = translated(info_of(quantity::sky).heading);
                put_cell(c, sky, std::strlen(sky), shown_width(sky));
            } else if (q == quantity::limiting_magnitude && row.below_horizon) {
                const char *down = translated(NC_("cell", "down"));
                put_cell(c, down, std::strlen(down), shown_width(down));
            } else {
                put_cell(c, "-", 1, 1);
            }
            continue;
        }
        const text_cache::text &text = caches_[c].of(
            shown_value(q, row[q]), [&info](double value, char *characters) {
                return table_cell(value, info.cell, info.width, characters);
            });
        put_cell(c, text.characters, text.length, text.length);
    }
    buffer_[used_++] = '\n';
    row_done();
}

inline void csv_writer::put(std::size_t column, const char *text,
                            std::size_t length)
{
    if (column > 0)
        buffer_[used_++] = ',';
    // A whole text of 32 characters at once, which the compiler copies in
    // two moves; only length characters of it count.
    std::memcpy(buffer_ + used_, text, sizeof text_cache::text::characters);
    used_ += length;
}

csv_writer::csv_writer(std::FILE *out, const column_set &columns)
    : row_buffer(out), columns_(columns.csv), caches_(columns.csv.size())
{
    for (quantity q : columns_)
        forms_.push_back(info_of(q).csv);
    // RFC 4180: a field with a quote, a comma or a line end is quoted, its
    // quotes doubled.
    for (int k = 0; k < item_kind_count; ++k)
        for (const std::string &name : columns.names[k]) {
            std::string field = name;
            if (name.find_first_of("\",\r\n") != std::string::npos) {
                field = "\"";
                for (char c : name)
                    field += c == '"' ? std::string("\"\"") : std::string(1, c);
                field += '"';
            }
            fields_[k].push_back(field);
        }
}

void csv_writer::write_header()
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        // Names are short, but put copies 32 characters.
        char name[sizeof text_cache::text::characters] = {};
        std::strncpy(name, info_of(columns_[c]).csv_name, sizeof name - 1);
        put(c, name, std::strlen(name));
    }
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    row_done();
}

void csv_writer::write_row(const plan_row &row)
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const double value = row[columns_[c]];
        // No value: an empty field. A name's place is negative where a rig
        // has no such item.
        if (row.is_blank(columns_[c]) ||
            (forms_[c] == csv_form::name && value < 0)) {
            if (c > 0)
                buffer_[used_++] = ',';
            continue;
        }
        if (forms_[c] == csv_form::name) {
            const std::string &field =
                fields_[static_cast<int>(kind_of(columns_[c]))]
                       [static_cast<std::size_t>(value)];
            if (c > 0)
                buffer_[used_++] = ',';
            std::memcpy(buffer_ + used_, field.data(), field.size());
            used_ += field.size();
            continue;
        }
        text_cache &cache = caches_[c];
        const text_cache::text &text =
            forms_[c] == csv_form::shortest ? cache.of(value, shortest)
            : forms_[c] == csv_form::maglim ? cache.of(value, maglim_number)
            : forms_[c] == csv_form::time   ? cache.of(value, csv_time)
                                            : cache.of(value, whole);
        put(c, text.characters, text.length);
    }
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    row_done();
}

namespace {

// "21:30", of an instant.
std::string clock_text(double instant_s)
{
    char text[32];
    instant_text(std::floor(instant_s / 60) * 60, true, text);
    return std::string(text + 11);
}

// "6 h 10 min", of a length of time.
std::string duration_text(double seconds)
{
    const long minutes = std::lround(seconds / 60);
    return minutes >= 60 ? formatted(_("%ld h %02ld min"), minutes / 60,
                                     minutes % 60)
                         : formatted(_("%ld min"), minutes);
}

}  // namespace

std::string night_line(const plan_request &request,
                       const night_summary &night)
{
    std::string plan;
    for (quantity q : request.order)
        if (q != quantity::time && (is_item(q) || request[q].size() > 1))
            plan += (plan.empty() ? "" : ", ") +
                    named_value(request, q, night.plan.asked(q));
    // TRANSLATORS: the date, the plan's inputs, then the night's ends.
    std::string line = formatted(_("Night of %s%s%s: dark from %s to %s UTC"),
                                 date_text(request.night_date_s).c_str(),
                                 plan.empty() ? "" : ", ", plan.c_str(),
                                 clock_text(night.dusk_s).c_str(),
                                 clock_text(night.dawn_s).c_str());
    if (!night.usable)
        return line + semicolon() +
               formatted(_("the target stays below %g degrees"),
                         request.min_altitude_deg);
    // TRANSLATORS: the best step's time and its limiting magnitude, then
    // the usable time, its subs, and the stack's limiting magnitude.
    return line + semicolon() +
           formatted(_("deepest at %s UTC, %.2f; the %s usable as one "
                       "stack of %.0f subs: %.2f"),
                     clock_text(night.best_s).c_str(), night.best_magnitude,
                     duration_text(night.usable_s).c_str(), night.subs,
                     night.stack_magnitude);
}
