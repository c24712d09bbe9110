#include "measure_rows.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

#include "band_model.h"
#include "colour_plan.h"
#include "exposure_model.h"
#include "gain_setting.h"
#include "sweep.h"
#include "translation.h"
#include "values.h"
#include "writers.h"

namespace {

// The columns, in order: CSV name, heading, unit, and the member.
struct measure_column {
    const char *csv_name;
    const char *heading;
    const char *unit;
    int width;
    int decimals;  // in the table; -1 for a whole number
    double frame_measure::*value;
    // A text's column (the filter) has no value, and a median of its own.
    std::string frame_measure::*text = nullptr;
};

const measure_column all_columns[] = {
    // A Bayer frame's channel, shown where some row has one.
    {"channel", NC_("heading", "chan."), "", 5, 0, nullptr,
     &frame_measure::channel},
    {"filter", NC_("heading", "filter"), "", 6, 0, nullptr,
     &frame_measure::filter},
    {"exposure_s", NC_("heading", "exposure"), "s", 9, 1, &frame_measure::exposure_s},
    {"gain_e_per_adu", NC_("heading", "gain"), "e-/ADU", 7, 3, &frame_measure::gain},
    {"bias_adu", NC_("heading", "bias"), "ADU", 8, 1, &frame_measure::bias_adu},
    {"sky_adu", NC_("heading", "sky"), "ADU", 9, 1, &frame_measure::sky_adu},
    {"sky_e_per_s_pixel", NC_("heading", "sky"), "e-/s/px", 9, 3,
     &frame_measure::sky_e_per_s_pixel},
    {"background_rms_e", NC_("heading", "noise"), "e-", 7, 2, &frame_measure::background_rms_e},
    {"read_noise_e", NC_("heading", "read"), "e-", 7, 2, &frame_measure::read_noise_e},
    {"fwhm_pixels", NC_("heading", "FWHM"), "pixels", 7, 2, &frame_measure::fwhm_pixels},
    {"fwhm_arcsec", NC_("heading", "FWHM"), "arcsec", 7, 2, &frame_measure::fwhm_arcsec},
    {"stars", NC_("heading", "stars"), "", 6, -1, &frame_measure::stars},
    {"sky_mag_per_arcsec2", NC_("heading", "sky"), "mag/as2", 8, 2,
     &frame_measure::sky_mag_per_arcsec2},
    // What capture programs show, and the stars' Moffat profile.
    {"hfd_pixels", NC_("heading", "HFD"), "pixels", 7, 2, &frame_measure::hfd_pixels},
    {"moffat_beta", NC_("heading", "beta"), "", 6, 2, &frame_measure::moffat_beta},
    {"elongation", NC_("heading", "elong."), "", 6, 2, &frame_measure::elongation},
};

std::string shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string csv_field(const std::string &text)
{
    if (text.find_first_of("\",\r\n") == std::string::npos)
        return text;
    std::string field = "\"";
    for (const char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

namespace {

// A measure in its column: fewer decimals, then an exponent form, where it
// would be wider (a header's 1e300).
std::string cell(double value, int decimals, int width)
{
    if (!std::isfinite(value))
        return "-";
    char text[32];
    return std::string(text, fitted_number(value, std::chars_format::fixed,
                                           decimals < 0 ? 0 : decimals, 0,
                                           width, text));
}

// The median over the rows of one measure.
double median_over(const std::vector<frame_measure> &rows,
                   double frame_measure::*member)
{
    std::vector<double> values;
    for (const frame_measure &row : rows)
        values.push_back(row.*member);
    return median_of(values);
}

}  // namespace

std::string toml_key(const std::string &name)
{
    const bool bare =
        !name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) {
            // ASCII's alone, whatever the locale.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
    if (bare)
        return name;
    std::string key = "\"";
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            key += std::string("\\") + c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            key += escape;
        } else {
            key += c;
        }
    }
    return key + "\"";
}

namespace {

// The rows of each filter (and of each channel of Bayer frames), in the
// order of their first frame; no FILTER is a filter of its own.
std::vector<std::vector<frame_measure>>
rows_by_filter(const std::vector<frame_measure> &rows)
{
    std::vector<std::vector<frame_measure>> groups;
    for (const frame_measure &row : rows) {
        const auto same = std::find_if(
            groups.begin(), groups.end(), [&row](const auto &group) {
                return group[0].filter == row.filter &&
                       group[0].channel == row.channel;
            });
        if (same == groups.end())
            groups.push_back({row});
        else
            same->push_back(row);
    }
    return groups;
}

// A row's cell of a column, or its filter's median line's.
std::string table_cell(const std::vector<frame_measure> &rows,
                       const measure_column &column)
{
    if (column.text != nullptr)
        return (rows[0].*column.text).empty() ? "-"
                                              : printable(rows[0].*column.text);
    if (rows.size() == 1)
        return cell(rows[0].*column.value, column.decimals, column.width);
    return cell(median_over(rows, column.value),
                column.decimals < 0 ? 1 : column.decimals, column.width);
}

// The row's notes, joined; a header's text in them (a BAYERPAT) shown,
// never handed to the terminal.
std::string notes_of(const frame_measure &row)
{
    std::string notes;
    for (const std::string &note : row.notes)
        notes += (notes.empty() ? "" : semicolon()) + printable(note);
    return notes;
}

std::string padded(const std::string &text, std::size_t width)
{
    const std::size_t shown = shown_width(text);
    return std::string(width > shown ? width - shown : 0, ' ') + text;
}

void write_csv(std::FILE *out, const std::vector<frame_measure> &rows,
               const measure_column_list &columns)
{
    std::string text = "file";
    for (const std::size_t c : columns)
        text += std::string(",") + all_columns[c].csv_name;
    text += ",notes\r\n";
    for (const frame_measure &row : rows) {
        text += csv_field(printable(row.file));
        for (const std::size_t c : columns) {
            if (all_columns[c].text != nullptr) {
                text += "," + csv_field(printable(row.*all_columns[c].text));
                continue;
            }
            const double value = row.*all_columns[c].value;
            text += "," + (std::isfinite(value) ? shortest(value) : "");
        }
        text += "," + csv_field(notes_of(row)) + "\r\n";
    }
    std::fputs(text.c_str(), out);
}

void write_table(std::FILE *out, const std::vector<frame_measure> &rows,
                 const measure_column_list &columns)
{
    // The heading's word and the median line's too, in any language.
    std::size_t file_width = shown_width(_("file"));
    if (rows.size() >= 2)
        file_width = std::max(file_width, shown_width(_("median")));
    for (const frame_measure &row : rows)
        file_width = std::max(file_width, shown_width(printable(row.file)));
    // A text's column as wide as its texts.
    std::vector<std::size_t> widths;
    for (const std::size_t c : columns) {
        widths.push_back(static_cast<std::size_t>(all_columns[c].width));
        if (all_columns[c].text != nullptr)
            for (const frame_measure &row : rows)
                widths.back() = std::max(
                    widths.back(), shown_width(printable(row.*all_columns[c].text)));
    }
    const auto line = [&](const std::string &file,
                          const std::vector<std::string> &cells,
                          const std::string &notes) {
        std::string text = file + std::string(file_width - shown_width(file), ' ');
        for (std::size_t k = 0; k < cells.size(); ++k)
            text += "  " + padded(cells[k], widths[k]);
        if (!notes.empty())
            text += "  " + notes;
        std::fprintf(out, "%s\n", text.c_str());
    };
    std::vector<std::string> headings, units;
    for (const std::size_t c : columns) {
        headings.push_back(translated(all_columns[c].heading));
        units.push_back(all_columns[c].unit);
    }
    line(_("file"), headings, "");
    line("", units, "");
    for (const frame_measure &row : rows) {
        std::vector<std::string> cells;
        for (const std::size_t c : columns)
            cells.push_back(table_cell({row}, all_columns[c]));
        line(printable(row.file), cells, notes_of(row));
    }
    // The medians over each filter's rows, where it has two or more.
    for (const std::vector<frame_measure> &group : rows_by_filter(rows)) {
        if (group.size() < 2)
            continue;
        std::vector<std::string> cells;
        for (const std::size_t c : columns)
            cells.push_back(table_cell(group, all_columns[c]));
        line(_("median"), cells, "");
    }
}

// The one item of kind that the request names, or nullptr.
const instrument *single_item(const plan_request &request, item_kind kind)
{
    const auto &items = request.items[static_cast<int>(kind)];
    return items.size() == 1 ? items[0] : nullptr;
}

}  // namespace

// A Bayer frame's channels (R, G, B) and the light that a pixel of each
// takes, as a colour plan has them (view_of): the
// camera's pass bands (else the generic ones) and QEs (qe-r, qe-g, qe-b,
// else generic), cut by the filter's bands, or its one band where the
// request sets a wavelength or a bandwidth, or whole without a filter.
band_view channel_view(const plan_request &request)
{
    return view_of(band_source_of(
        true, single_item(request, item_kind::camera),
        single_item(request, item_kind::filter),
        [&request](quantity q, double otherwise) {
            const double value = single_value(request, q);
            return std::isfinite(value) ? value : otherwise;
        }));
}

namespace {

std::array<double, 3> channel_zero_points(const plan_request &request)
{
    const band_view view = channel_view(request);
    return {view.zero_point_rate[0], view.zero_point_rate[1],
            view.zero_point_rate[2]};
}

// The zero point that each filter of the instruments file gives, as if
// the request named it alone; none where a zero point is given, which no
// filter changes.
std::vector<std::pair<std::string, double>>
filter_zero_points(const plan_request &request)
{
    std::vector<std::pair<std::string, double>> zero_points;
    if (request.has(quantity::zero_point))
        return zero_points;
    for (const instrument &item : request.instruments) {
        if (item.kind != item_kind::filter)
            continue;
        plan_request through = request;
        // A rig's own filter would stand for this one.
        through.items[static_cast<int>(item_kind::rig)].clear();
        through.items[static_cast<int>(item_kind::filter)] = {&item};
        through.values[static_cast<int>(quantity::filter)].runs = {
            single_value_run(0)};
        for (const auto &[q, value] : item.values)
            if (!overridden(request, q))
                through.given[static_cast<int>(q)] = true;
        if (zero_point_derived(through))
            zero_points.emplace_back(item.name, first_zero_point(through));
    }
    return zero_points;
}

// channel_zero_points of each filter of the instruments file, as if the
// request named it alone.
std::vector<std::pair<std::string, std::array<double, 3>>>
filter_channel_zero_points(const plan_request &request)
{
    std::vector<std::pair<std::string, std::array<double, 3>>> zero_points;
    for (const instrument &item : request.instruments) {
        if (item.kind != item_kind::filter)
            continue;
        plan_request through = request;
        through.items[static_cast<int>(item_kind::filter)] = {&item};
        zero_points.emplace_back(item.name, channel_zero_points(through));
    }
    return zero_points;
}

// The median of a master bias; NaN with fault (naming the option) when it
// cannot be read.
double master_bias_adu(const std::string &path, std::string &fault)
{
    frame bias;
    std::string why;
    if (!read_frame(path, bias, why)) {
        fault = "--bias-frame " + printable(path) + colon() + printable(why);
        return NAN;
    }
    std::vector<float> &values = bias.pixels;
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](float v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) {
        fault = "--bias-frame " + printable(path) + colon() +
                _("no pixel with a value");
        return NAN;
    }
    // As median_of takes it, without a copy of the pixels as doubles.
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), middle) + upper) / 2;
}

// The one camera's settings, less what the command line gives, and the
// one --setting named.
void take_camera_settings(const plan_request &request, measure_inputs &inputs)
{
    const auto &cameras = request.items[static_cast<int>(item_kind::camera)];
    if (cameras.size() != 1)
        return;
    inputs.camera_name = cameras[0]->name;
    for (const camera_setting &setting : cameras[0]->settings) {
        measure_inputs::setting_values &values =
            inputs.camera_settings.emplace_back();
        values.key = setting.key;
        for (const auto &[q, value] : setting.values)
            if (!overridden(request, q))
                for (const auto &[each, member] :
                     {std::pair{quantity::gain,
                                &measure_inputs::setting_values::gain},
                      std::pair{quantity::offset,
                                &measure_inputs::setting_values::offset_adu},
                      std::pair{quantity::full_well,
                                &measure_inputs::setting_values::full_well_e},
                      std::pair{quantity::dark,
                                &measure_inputs::setting_values::dark_e_per_s}})
                    if (q == each)
                        values.*member = value;
    }
    const auto &named = request.items[static_cast<int>(item_kind::setting)];
    if (named.size() == 1)
        inputs.setting_given = named[0]->name;
}

// The frame's gain setting: --setting's, else its GAIN where that is not
// its gain in e-/ADU (a number beside EGAIN or OFFSET, of 20 or more, or a
// word); "" for none.
std::string setting_of(const measure_inputs &inputs, const frame &image)
{
    if (!inputs.setting_given.empty())
        return inputs.setting_given;
    return image.gain_key == "GAIN" ? "" : image.gain_setting;
}

// The camera's values under the frame's setting in place of its own, or
// a note that the camera lacks it ("" when nothing is to be said).
std::string take_frame_setting(const measure_inputs &inputs,
                               const frame &image, measure_inputs &own)
{
    const std::string key = setting_of(inputs, image);
    if (inputs.camera_settings.empty() || key.empty())
        return "";
    for (const measure_inputs::setting_values &setting :
         inputs.camera_settings)
        if (same_setting(setting.key, key)) {
            for (const auto &[from, to] :
                 {std::pair{setting.gain, &own.gain},
                  std::pair{setting.offset_adu, &own.offset_adu},
                  std::pair{setting.full_well_e, &own.full_well_e},
                  std::pair{setting.dark_e_per_s, &own.dark_e_per_s}})
                if (!std::isnan(from))
                    *to = from;
            return "";
        }
    return formatted(_("camera %s has no setting %s: its own values"),
                     inputs.camera_name.c_str(),
                     setting_text(key).c_str());
}

}  // namespace

double single_value(const plan_request &request, quantity q)
{
    if (request.given_by_option(q))
        return request[q].size() == 1 ? request[q].runs[0].start : NAN;
    for (const auto &list : request.items)
        if (list.size() == 1)
            if (const double *value = list[0]->value_of(q))
                return *value;
    return NAN;
}

measure_inputs inputs_of(const plan_request &request)
{
    const auto single = [&request](quantity q) {
        return single_value(request, q);
    };
    measure_inputs inputs;
    inputs.gain = single(quantity::gain);
    inputs.offset_adu = single(quantity::offset);
    inputs.offset_by_option = request.given_by_option(quantity::offset) &&
                              !std::isnan(inputs.offset_adu);
    inputs.full_well_e = single(quantity::full_well);
    inputs.bits = single(quantity::bits);
    if (!request.bias_frame.empty())
        inputs.bias_frame_adu =
            master_bias_adu(request.bias_frame, inputs.bias_frame_fault);
    inputs.exposure_s = single(quantity::exposure);
    inputs.dark_e_per_s = single(quantity::dark);
    inputs.zero_point = request.has(quantity::zero_point) ||
                                zero_point_derived(request)
                            ? first_zero_point(request)
                            : NAN;
    if (colour_in_play(request)) {
        // A mono frame's pixel as the cell's mean one: the channels' light
        // by their shares, whichever channel the first row is.
        const band_view view = channel_view(request);
        inputs.zero_point = 0;
        for (int c = 0; c < colour_channel_count; ++c)
            inputs.zero_point += channel_share[c] * view.zero_point_rate[c];
    }
    inputs.aperture_cm = single(quantity::aperture);
    const double pixel_um = single(quantity::pixel);
    const double focal_length_cm = single(quantity::focal_length);
    double focal_ratio = single(quantity::focal_ratio);
    if (std::isnan(focal_ratio))
        focal_ratio = focal_length_cm / inputs.aperture_cm;
    // The pixel and the focal length are the whole scale; a focal ratio
    // needs the aperture.
    if (pixel_um > 0 && focal_length_cm > 0)
        inputs.pixel_arcsec = pixel_scale_arcsec(focal_length_cm, 1, pixel_um);
    else if (pixel_um > 0 && focal_ratio > 0 && inputs.aperture_cm > 0)
        inputs.pixel_arcsec =
            pixel_scale_arcsec(inputs.aperture_cm, focal_ratio, pixel_um);
    const double obstruction = single(quantity::obstruction);
    inputs.obstruction = std::isnan(obstruction) ? 0 : obstruction;
    inputs.filter_zero_points = filter_zero_points(request);
    inputs.bayer = request.bayer;
    inputs.channel_zero_points = channel_zero_points(request);
    inputs.filter_channel_zero_points = filter_channel_zero_points(request);
    take_camera_settings(request, inputs);
    return inputs;
}

std::vector<measured_frame> measure_frames(const std::vector<std::string> &paths,
                                           const measure_inputs &inputs,
                                           unsigned threads)
{
    std::vector<measured_frame> measured(paths.size());
    const unsigned count =
        std::max(1u, std::min<unsigned>(threads,
                                        static_cast<unsigned>(paths.size())));
    // A gzipped frame expands in memory: each thread its share.
    const std::size_t most_bytes = available_memory_bytes() / count;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < paths.size();) {
            frame image;
            std::string fault;
            measure_inputs own = inputs;
            const bool read = read_frame(paths[i], image, fault, most_bytes);
            for (const auto &[filter, zero_point] : inputs.filter_zero_points)
                if (filter == image.filter)
                    own.zero_point = zero_point;
            for (const auto &[filter, zero_points] :
                 inputs.filter_channel_zero_points)
                if (filter == image.filter)
                    own.channel_zero_points = zero_points;
            const std::string note =
                read ? take_frame_setting(inputs, image, own) : "";
            if (!read || !measure_frame(image, own, measured[i].rows, fault))
                // The fault may quote the header (a BIASSEC).
                measured[i].fault =
                    printable(paths[i]) + colon() + printable(fault);
            if (!note.empty())
                for (frame_measure &row : measured[i].rows)
                    row.notes.push_back(note);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    return measured;
}

measure_column_list all_measure_columns()
{
    measure_column_list columns;
    for (std::size_t c = 0; c < std::size(all_columns); ++c)
        columns.push_back(c);
    return columns;
}

bool measure_columns(const std::vector<std::string> &names,
                     measure_column_list &columns, std::string &message)
{
    columns.clear();
    for (const std::string &name : names) {
        if (name == "file" || name == "notes")
            continue;
        const auto found = std::find_if(
            std::begin(all_columns), std::end(all_columns),
            [&name](const measure_column &c) { return name == c.csv_name; });
        if (found == std::end(all_columns)) {
            std::string known = "file";
            for (const measure_column &c : all_columns)
                known += std::string(",") + c.csv_name;
            known += ",notes";
            message = formatted(_("--columns: %s is not a column of the "
                                  "measures (%s)"),
                                quoted(name).c_str(), known.c_str());
            return false;
        }
        columns.push_back(
            static_cast<std::size_t>(found - std::begin(all_columns)));
    }
    return true;
}

void write_measures(std::FILE *out, const std::vector<frame_measure> &rows,
                    bool csv, const measure_column_list &columns)
{
    // No frame measured: the faults alone, on standard error.
    if (rows.empty())
        return;
    // The channel's column only for Bayer frames' rows: a mono frame's
    // table is as it always was.
    measure_column_list shown;
    const bool channels =
        std::any_of(rows.begin(), rows.end(),
                    [](const frame_measure &row) { return !row.channel.empty(); });
    for (const std::size_t c : columns)
        if (channels || all_columns[c].text != &frame_measure::channel)
            shown.push_back(c);
    if (csv)
        write_csv(out, rows, shown);
    else
        write_table(out, rows, shown);
}

std::array<pass_band, 3> channel_bands_nm(const plan_request &request)
{
    std::array<pass_band, 3> bands{};
    for (int c = 0; c < colour_channel_count; ++c)
        bands[static_cast<std::size_t>(c)] =
            channel_pass_band(single_item(request, item_kind::camera), c);
    return bands;
}

std::array<double, 3> channel_centres_nm(const plan_request &request)
{
    const std::array<pass_band, 3> bands = channel_bands_nm(request);
    std::array<double, 3> centres{};
    for (std::size_t c = 0; c < centres.size(); ++c)
        centres[c] = (bands[c].low_nm + bands[c].high_nm) / 2;
    return centres;
}

namespace {

// The site's keys of the sky, by their bands' wavelengths: sky_colours.h's
// B, V, R and I.
struct sky_key {
    const char *key;
    double wavelength_nm;
};
constexpr sky_key sky_keys[] = {
    {"sky", 545}, {"sky-b", 438}, {"sky-r", 641}, {"sky-i", 798}};

// The key of a row's sky: a mono frame's is the site's sky; a channel's,
// the band's nearest its centre.
const char *key_of(const frame_measure &row,
                   const std::array<double, 3> &channel_centres_nm)
{
    static const char channels[] = "RGB";
    if (row.channel.size() != 1 || std::strchr(channels, row.channel[0]) == nullptr)
        return sky_keys[0].key;
    const double centre = channel_centres_nm[static_cast<std::size_t>(
        std::strchr(channels, row.channel[0]) - channels)];
    const sky_key *nearest = &sky_keys[0];
    for (const sky_key &each : sky_keys)
        if (std::fabs(each.wavelength_nm - centre) <
            std::fabs(nearest->wavelength_nm - centre))
            nearest = &each;
    return nearest->key;
}

}  // namespace

std::string site_toml(const std::string &name,
                      const std::vector<frame_measure> &rows,
                      const std::array<double, 3> &channel_centres_nm)
{
    if (rows.empty())
        return "";
    std::string text = "[site." + toml_key(name) + "]\n";
    const double fwhm = median_over(rows, &frame_measure::fwhm_arcsec);
    if (std::isfinite(fwhm))
        text += "fwhm = " + shortest(std::round(fwhm * 100) / 100) + "\n";
    // Each key's sky, the median of the rows of its band.
    for (const sky_key &each : sky_keys) {
        std::vector<frame_measure> band;
        for (const frame_measure &row : rows)
            if (std::strcmp(key_of(row, channel_centres_nm), each.key) == 0)
                band.push_back(row);
        const double sky = median_over(band, &frame_measure::sky_mag_per_arcsec2);
        if (std::isfinite(sky))
            text += std::string(each.key) + " = " +
                    shortest(std::round(sky * 100) / 100) + "\n";
    }
    const double read_noise = median_over(rows, &frame_measure::read_noise_e);
    if (std::isfinite(read_noise))
        text += "# the camera's read-noise = " +
                shortest(std::round(read_noise * 100) / 100) + "\n";
    return text;
}
