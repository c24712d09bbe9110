#include "calibrate_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "measure.h"
#include "measure_rows.h"
#include "plot.h"
#include "values.h"
#include "writers.h"
#include "translation.h"

namespace {

// The columns between the setting and the notes, in order: CSV name,
// heading, unit, width and decimals in the table, and the value.
struct calibrate_column {
    const char *csv_name;
    const char *heading;
    const char *unit;
    int width;
    int decimals;  // -1 for a whole number
    double (*value)(const calibration_row &row);
};

const calibrate_column all_columns[] = {
    // The OFFSET setting splits rows as the gain setting does.
    {"offset", NC_("heading", "offset"), "", 6, -1,
     [](const calibration_row &row) { return row.offset; }},
    {"temperature_c", NC_("heading", "temp."), "\u00b0C", 6, 1,
     [](const calibration_row &row) { return row.temperature_c; }},
    {"bias_adu", NC_("heading", "bias"), "ADU", 8, 1,
     [](const calibration_row &row) { return row.bias_adu; }},
    {"gain_e_per_adu", NC_("heading", "gain"), "e-/ADU", 7, 3,
     [](const calibration_row &row) { return row.gain_e_per_adu; }},
    {"read_noise_e", NC_("heading", "read"), "e-", 6, 2,
     [](const calibration_row &row) { return row.read_noise_e; }},
    {"dark_e_per_s", NC_("heading", "dark"), "e-/s", 8, 4,
     [](const calibration_row &row) { return row.dark_e_per_s; }},
    {"hot_pixel_share", NC_("heading", "hot"), "", 8, 5,
     [](const calibration_row &row) { return row.hot_pixel_share; }},
    {"full_well_e", NC_("heading", "well"), "e-", 7, 0,
     [](const calibration_row &row) { return row.full_well_e; }},
    {"pairs", NC_("heading", "pairs"), "", 5, -1,
     [](const calibration_row &row) {
         return static_cast<double>(row.pairs);
     }},
};

std::string shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A value in its column: fewer decimals, then an exponent form, where it
// would be wider.
std::string cell(double value, int decimals, int width)
{
    if (!std::isfinite(value))
        return "-";
    char text[32];
    return std::string(text, fitted_number(value, std::chars_format::fixed,
                                           decimals < 0 ? 0 : decimals, 0,
                                           width, text));
}

// The row's notes, joined; a header's text in them shown, never handed to
// the terminal.
std::string notes_of(const calibration_row &row)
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

void write_csv(std::FILE *out, const std::vector<calibration_row> &rows,
               const calibrate_column_list &columns)
{
    std::string text = "setting";
    for (const std::size_t c : columns)
        text += std::string(",") + all_columns[c].csv_name;
    text += ",notes\r\n";
    for (const calibration_row &row : rows) {
        text += csv_field(printable(row.setting));
        for (const std::size_t c : columns) {
            const double value = all_columns[c].value(row);
            text += "," + (std::isfinite(value) ? shortest(value) : "");
        }
        text += "," + csv_field(notes_of(row)) + "\r\n";
    }
    std::fputs(text.c_str(), out);
}

void write_table(std::FILE *out, const std::vector<calibration_row> &rows,
                 const calibrate_column_list &columns)
{
    std::size_t setting_width = shown_width(_("setting"));
    for (const calibration_row &row : rows)
        setting_width =
            std::max(setting_width, shown_width(printable(row.setting)));
    // A column as wide as its heading, in any language.
    std::vector<std::string> headings, units;
    std::vector<std::size_t> widths;
    for (const std::size_t c : columns) {
        headings.push_back(translated(all_columns[c].heading));
        units.push_back(all_columns[c].unit);
        widths.push_back(std::max(
            {static_cast<std::size_t>(all_columns[c].width),
             shown_width(headings.back()), shown_width(units.back())}));
    }
    const auto line = [&](const std::string &setting,
                          const std::vector<std::string> &cells,
                          const std::string &notes) {
        std::string text =
            setting + std::string(setting_width - shown_width(setting), ' ');
        for (std::size_t k = 0; k < cells.size(); ++k)
            text += "  " + padded(cells[k], widths[k]);
        if (!notes.empty())
            text += "  " + notes;
        std::fprintf(out, "%s\n", text.c_str());
    };
    line(_("setting"), headings, "");
    line("", units, "");
    for (const calibration_row &row : rows) {
        std::vector<std::string> cells;
        for (const std::size_t c : columns)
            cells.push_back(cell(all_columns[c].value(row),
                                 all_columns[c].decimals, all_columns[c].width));
        line(row.setting.empty() ? "-" : printable(row.setting), cells,
             notes_of(row));
    }
}

// The instruments file's camera keys, each with the row's value it holds;
// zero_allowed: the reader takes 0, and nothing below.
struct camera_value {
    const char *key;
    double (*value)(const calibration_row &row);
    bool zero_allowed;
};

// The offset per camera ADU, as the gain is: a plan counts the camera's
// bits, not the files'.
const camera_value camera_values[] = {
    {"gain", [](const calibration_row &row) { return row.gain_e_per_adu; },
     false},
    {"read-noise", [](const calibration_row &row) { return row.read_noise_e; },
     true},
    {"full-well", [](const calibration_row &row) { return row.full_well_e; },
     false},
    {"offset",
     [](const calibration_row &row) { return row.bias_adu / row.grid_adu; },
     true},
    {"dark", [](const calibration_row &row) { return row.dark_e_per_s; },
     true},
};

// A measure to four significant figures, in its shortest text: a frame's
// noise gives no more. Whatever the locale.
std::string toml_number(double value)
{
    char text[32];
    const char *end =
        std::to_chars(text, text + sizeof text, value,
                      std::chars_format::general, 4).ptr;
    double rounded = value;
    std::from_chars(text, end, rounded);
    return shortest(rounded);
}

// "key = value" for each value measured; one that the reader would refuse
// (a dark current below zero, within its noise) as a comment.
std::string value_lines(const calibration_row &row)
{
    std::string text;
    for (const camera_value &each : camera_values) {
        const double value = each.value(row);
        if (!std::isfinite(value))
            continue;
        const bool taken = each.zero_allowed ? value >= 0 : value > 0;
        text += std::string(taken ? "" : "# ") + each.key + " = " +
                toml_number(value) + "\n";
    }
    return text;
}

// Where the row's values come from: its temperature and pairs.
std::string origin_of(const calibration_row &row)
{
    if (!std::isfinite(row.temperature_c))
        return formatted(ngettext("from %d pair", "from %d pairs",
                                  plural_count(row.pairs)),
                         row.pairs);
    return formatted(ngettext("at %s \u00b0C, from %d pair",
                              "at %s \u00b0C, from %d pairs",
                              plural_count(row.pairs)),
                     toml_number(row.temperature_c).c_str(), row.pairs);
}

// A row's values as TOML under its origin, and its notes, as comments.
std::string row_lines(const calibration_row &row)
{
    std::string text = "# " + origin_of(row) + "\n";
    if (row.grid_adu > 1)
        text += "# " +
                formatted(_("values per camera ADU (the files' on a grid of "
                            "%g ADU)"),
                          row.grid_adu) +
                "\n";
    text += value_lines(row);
    for (const std::string &note : row.notes)
        text += "# " + printable(note) + "\n";
    return text;
}

// Another temperature's values, as one comment.
std::string comment_line(const calibration_row &row)
{
    std::string text = "# " + origin_of(row);
    if (std::isfinite(row.offset))
        text += formatted(_(" (OFFSET %g)"), row.offset);
    text += colon();
    const char *separator = "";
    for (const camera_value &each : camera_values)
        if (std::isfinite(each.value(row))) {
            text += separator + std::string(each.key) + " = " +
                    toml_number(each.value(row));
            separator = ", ";
        }
    return text + "\n";
}

// The rows of each setting, in the order of their first row.
std::vector<std::vector<const calibration_row *>>
rows_by_setting(const std::vector<calibration_row> &rows)
{
    std::vector<std::vector<const calibration_row *>> groups;
    for (const calibration_row &row : rows) {
        const auto same = std::find_if(
            groups.begin(), groups.end(), [&row](const auto &group) {
                return group[0]->setting == row.setting;
            });
        if (same == groups.end())
            groups.push_back({&row});
        else
            same->push_back(&row);
    }
    return groups;
}

// Whether two rows' offsets are one (both unknown alike).
bool same_offset(const calibration_row &a, const calibration_row &b)
{
    return a.offset == b.offset || (std::isnan(a.offset) && std::isnan(b.offset));
}

// The offset of most of a setting's rows, the first's among the most.
const calibration_row &usual_offset(
    const std::vector<const calibration_row *> &group)
{
    const calibration_row *usual = group[0];
    std::ptrdiff_t most = 0;
    for (const calibration_row *row : group) {
        const std::ptrdiff_t count = std::count_if(
            group.begin(), group.end(),
            [row](const calibration_row *other) {
                return same_offset(*row, *other);
            });
        if (count > most) {
            usual = row;
            most = count;
        }
    }
    return *usual;
}

// A setting's rows as TOML: of its most frequent offset, the one at the
// temperature nearest median_c (the first where none is known), the
// others as comments.
std::string setting_lines(const std::vector<const calibration_row *> &group,
                          double median_c)
{
    const calibration_row &usual = usual_offset(group);
    const calibration_row *nearest = &usual;
    double nearest_distance = INFINITY;
    for (const calibration_row *row : group) {
        if (!same_offset(*row, usual))
            continue;
        const double distance = std::fabs(row->temperature_c - median_c);
        if (distance < nearest_distance) {
            nearest = row;
            nearest_distance = distance;
        }
    }
    std::string text = row_lines(*nearest);
    for (const calibration_row *row : group)
        if (row != nearest)
            text += comment_line(*row);
    return text;
}

// The terminal for a target: a dumb one on standard output, else a PNG's
// or an SVG's, written to standard output for the caller to save.
std::string terminal_settings(const std::string &target,
                              int terminal_columns, int terminal_lines)
{
    const auto ends_with = [&target](const std::string &suffix) {
        return target.size() > suffix.size() &&
               target.compare(target.size() - suffix.size(), suffix.size(),
                              suffix) == 0;
    };
    std::string s;
    if (target == "-")
        s = "set terminal dumb size " + std::to_string(terminal_columns) +
            "," + std::to_string(terminal_lines) + " noenhanced\n";
    else if (ends_with(".png"))
        s = "set terminal pngcairo size 900,560 noenhanced\n";
    else
        s = "set terminal svg size 900,560 dynamic noenhanced\n";
    return s + "set output\n";
}

// A curve's name in the key: its setting and temperature.
std::string curve_name(const calibration_row &row)
{
    const std::string setting = printable(row.setting);
    if (!std::isfinite(row.temperature_c))
        return row.setting.empty()
                   ? std::string(_("no setting"))
                   : formatted(_("setting %s"), setting.c_str());
    const std::string temperature = toml_number(row.temperature_c);
    // TRANSLATORS: a curve's setting (100, HCG), then its temperature.
    return row.setting.empty()
               ? formatted(_("no setting, %s \u00b0C"), temperature.c_str())
               : formatted(_("setting %s, %s \u00b0C"), setting.c_str(),
                           temperature.c_str());
}

// A point's coordinate as gnuplot reads it, every digit of its double.
void put_coordinate(std::string &s, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    s += text;
}

}  // namespace

calibration_input calibration_input_of(const plan_request &request)
{
    calibration_input input;
    input.frames = request.frames;
    input.bias_frames = request.bias_frames;
    input.dark_frames = request.dark_frames;
    input.flat_frames = request.flat_frames;
    input.setting = request.calibration_setting;
    return input;
}

calibrate_column_list all_calibrate_columns()
{
    calibrate_column_list columns;
    for (std::size_t c = 0; c < std::size(all_columns); ++c)
        columns.push_back(c);
    return columns;
}

bool calibrate_columns(const std::vector<std::string> &names,
                       calibrate_column_list &columns, std::string &message)
{
    columns.clear();
    for (const std::string &name : names) {
        if (name == "setting" || name == "notes")
            continue;
        const auto found = std::find_if(
            std::begin(all_columns), std::end(all_columns),
            [&name](const calibrate_column &c) { return name == c.csv_name; });
        if (found == std::end(all_columns)) {
            std::string known = "setting";
            for (const calibrate_column &c : all_columns)
                known += std::string(",") + c.csv_name;
            known += ",notes";
            message = formatted(_("--columns: %s is not a column of the "
                                  "calibration (%s)"),
                                quoted(name).c_str(), known.c_str());
            return false;
        }
        columns.push_back(
            static_cast<std::size_t>(found - std::begin(all_columns)));
    }
    return true;
}

void write_calibration(std::FILE *out,
                       const std::vector<calibration_row> &rows, bool csv,
                       const calibrate_column_list &columns)
{
    // Nothing calibrated: the faults alone, on standard error.
    if (rows.empty())
        return;
    if (csv)
        write_csv(out, rows, columns);
    else
        write_table(out, rows, columns);
}

std::string camera_toml(const std::string &name,
                        const std::vector<calibration_row> &rows)
{
    if (rows.empty())
        return "";
    std::vector<double> temperatures;
    for (const calibration_row &row : rows)
        temperatures.push_back(row.temperature_c);
    const double median_c = median_of(temperatures);
    const auto groups = rows_by_setting(rows);
    const std::string camera = "camera." + toml_key(name);
    std::string text = "[" + camera + "]\n";
    // A plan that names no setting takes the camera's own values.
    const auto unset = std::find_if(groups.begin(), groups.end(),
                                    [](const auto &group) {
                                        return group[0]->setting.empty();
                                    });
    if (unset == groups.end())
        text += "# " +
                formatted(_("setting %s's values, for a plan that names "
                            "none"),
                          printable(groups[0][0]->setting).c_str()) +
                "\n";
    text += setting_lines(unset == groups.end() ? groups[0] : *unset,
                          median_c);
    for (const auto &group : groups)
        if (!group[0]->setting.empty())
            text += "\n[" + camera + ".setting." + toml_key(group[0]->setting) +
                    "]\n" + setting_lines(group, median_c);
    return text;
}

std::string transfer_plot_script(const std::vector<calibration_row> &rows,
                                 const std::string &target,
                                 int terminal_columns, int terminal_lines)
{
    std::string curves, data;
    for (const calibration_row &row : rows) {
        std::string points;
        // A log-log plot has no room for a signal or variance of 0.
        for (const auto &[signal, variance] : row.transfer_curve)
            if (signal > 0 && variance > 0 && std::isfinite(signal) &&
                std::isfinite(variance)) {
                put_coordinate(points, signal);
                points += ' ';
                put_coordinate(points, variance);
                points += '\n';
            }
        if (points.empty())
            continue;
        curves += std::string(curves.empty() ? "plot " : ", ") +
                  "'-' using 1:2 with linespoints title " +
                  gnuplot_string(curve_name(row));
        data += points + "e\n";
    }
    if (curves.empty())
        return "";
    std::string s = terminal_settings(target, terminal_columns, terminal_lines);
    s += "set title " + gnuplot_string(_("photon transfer curves")) + "\n";
    s += "set xlabel " + gnuplot_string(_("signal over the bias (ADU)")) + "\n";
    s += "set ylabel " + gnuplot_string(_("variance (ADU\u00b2)")) + "\n";
    s += "set logscale xy\nset grid\nset key below\n";
    return s + curves + "\n" + data;
}
