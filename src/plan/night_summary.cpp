// --summary's rows and their columns.
#include "night_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "calendar.h"
#include "formatted.h"
#include "local_time.h"
#include "translation.h"
#include "writers.h"

namespace {

// One night of one plan, with what its run of nights says of it.
struct summary_line {
    // Points at an element of the vector that lines_of was given, so a line can be used only while
    // that vector stands unchanged; nothing here owns the night.
    const night_summary *night;
    bool deepest;         // the deepest night of its plan's run
    int nights_to_reach;  // 0: the run does not reach the goal
    bool last;            // the last night of its run
};

// The form alone decides how cell_text writes a value. Each getter returns a double whatever it
// stands for: seconds for dates, instants and durations, a count for whole, and 1 or 0 for yes_no.
enum class summary_form {
    date,       // "2027-03-22"
    instant,    // the table's "21:30", the CSV's ISO 8601 instant
    // The same in the plan's zone: "21:30+01:00", "2027-03-22T21:30+01:00".
    local_instant,
    duration,   // the table's "6:10", the CSV's seconds
    whole,      // an integer
    magnitude,  // two decimals in the table
    snr,        // one decimal in the table
    yes_no,
};

// A getter says that it has no value by returning NAN, not by a flag, and cell_text makes that an
// empty cell. Rows that leave out shown get nullptr and so belong to each request. The getters are
// lambdas without captures, which is what lets them turn into plain function pointers.
struct summary_column {
    const char *csv_name;
    const char *heading;       // the table's two header lines
    const char *heading_unit;
    summary_form form;
    // The value; NAN leaves the cell empty.
    double (*value)(const summary_line &);
    // Whether the request has the column; nullptr: always.
    bool (*shown)(const plan_request &) = nullptr;
};

using line_t = summary_line;

double dark_or_nan(const line_t &l, double value)
{
    // Tests the night's darkness after the caller has read the value, so the getters can pass a
    // field straight in and a night without darkness still gets an empty cell.
    return l.night->dark ? value : NAN;
}

bool with_star(const plan_request &r) { return r.has(quantity::star); }
bool with_surface(const plan_request &r) { return r.has(quantity::surface); }
bool seeking(const plan_request &r)
{
    return r.has(quantity::reach) || r.has(quantity::surface_snr_reach);
}
// With a zone the CSV has each instant in UTC and in the zone's time, the
// table in the zone's alone.
bool in_utc(const plan_request &r)
{
    // Between them in_utc and zoned keep at least one column of each instant: without a zone this
    // is true, with one zoned is. Both hold only for a CSV with a zone, which then has the pair.
    return r.csv || !r.has(quantity::time_zone);
}
bool zoned(const plan_request &r) { return r.has(quantity::time_zone); }
// A stack's result, of a night with subs.
double of_subs(const line_t &l, double value)
{
    return l.night->subs > 0 ? value : NAN;
}

// The order here is the order of the output. Headings may repeat ("best" stands over three kinds
// of column), but a csv_name must be unique: choose_columns looks a column up by it and takes the
// first match. A new column needs only a row here, since both the names and the cells are built
// from this table.
const summary_column summary_columns[] = {
    {"night", NC_("heading", "night"), "", summary_form::date,
     [](const line_t &l) { return l.night->date_s; }},
    {"dark_start_utc", NC_("heading", "dark from"), "UTC",
     summary_form::instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->dusk_s); }, in_utc},
    {"dark_start_local", NC_("heading", "dark from"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->dusk_s); }, zoned},
    {"dark_end_utc", NC_("heading", "dark until"), "UTC",
     summary_form::instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->dawn_s); }, in_utc},
    {"dark_end_local", NC_("heading", "dark until"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->dawn_s); }, zoned},
    {"usable_s", NC_("heading", "usable"), "h:min", summary_form::duration,
     [](const line_t &l) { return l.night->usable_s; }},
    {"usable_subs", NC_("heading", "subs"), "", summary_form::whole,
     [](const line_t &l) { return l.night->subs; }},
    {"moon_free_s", NC_("heading", "Moon down"), "h:min",
     summary_form::duration,
     [](const line_t &l) { return l.night->moon_free_s; }},
    {"moonrise_utc", NC_("heading", "moonrise"), "UTC", summary_form::instant,
     [](const line_t &l) { return l.night->moonrise_s; }, in_utc},
    {"moonrise_local", NC_("heading", "moonrise"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) { return l.night->moonrise_s; }, zoned},
    {"moonset_utc", NC_("heading", "moonset"), "UTC", summary_form::instant,
     [](const line_t &l) { return l.night->moonset_s; }, in_utc},
    {"moonset_local", NC_("heading", "moonset"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) { return l.night->moonset_s; }, zoned},
    {"transit_utc", NC_("heading", "transit"), "UTC", summary_form::instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->transit_s); },
     in_utc},
    {"transit_local", NC_("heading", "transit"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) { return dark_or_nan(l, l.night->transit_s); },
     zoned},
    {"best_time_utc", NC_("heading", "best"), "UTC", summary_form::instant,
     [](const line_t &l) {
         // The best hour and its magnitude both hang on usable, not on dark, so the two cells are
         // filled or empty together.
         return l.night->usable ? l.night->best_s : NAN;
     },
     in_utc},
    {"best_time_local", NC_("heading", "best"), NC_("heading", "local"),
     summary_form::local_instant,
     [](const line_t &l) {
         return l.night->usable ? l.night->best_s : NAN;
     },
     zoned},
    {"best_limiting_magnitude", NC_("heading", "best"), "mag",
     summary_form::magnitude,
     [](const line_t &l) {
         return l.night->usable ? l.night->best_magnitude : NAN;
     }},
    {"night_limiting_magnitude", NC_("heading", "night"), "mag",
     summary_form::magnitude,
     [](const line_t &l) { return of_subs(l, l.night->stack_magnitude); }},
    {"night_star_snr", NC_("heading", "star SNR"), NC_("heading", "night"),
     summary_form::snr,
     [](const line_t &l) { return of_subs(l, l.night->star_snr); },
     with_star},
    {"night_surface_snr", NC_("heading", "surf. SNR"), NC_("heading", "night"),
     summary_form::snr,
     [](const line_t &l) { return of_subs(l, l.night->surface_snr); },
     with_surface},
    {"cumulative_limiting_magnitude", NC_("heading", "so far"), "mag",
     summary_form::magnitude,
     [](const line_t &l) { return l.night->cumulative_magnitude; }},
    {"cumulative_star_snr", NC_("heading", "star SNR"),
     NC_("heading", "so far"), summary_form::snr,
     [](const line_t &l) { return l.night->cumulative_star_snr; }, with_star},
    {"cumulative_surface_snr", NC_("heading", "surf. SNR"),
     NC_("heading", "so far"), summary_form::snr,
     [](const line_t &l) { return l.night->cumulative_surface_snr; },
     with_surface},
    {"nights_to_reach", NC_("heading", "nights"), NC_("heading", "to reach"),
     summary_form::whole,
     [](const line_t &l) {
         // 0 stands for a goal not met and must not be printed as a number of nights, so the cell
         // stays empty and notes_of says it in words. Every line of a run carries the same count.
         return l.nights_to_reach > 0 ? double(l.nights_to_reach) : NAN;
     },
     seeking},
    {"best", NC_("heading", "best"), NC_("heading", "night"),
     summary_form::yes_no,
     [](const line_t &l) { return l.deepest ? 1.0 : 0.0; }},
};

// What a night's last cell says: why it has no depth, or that the range
// falls short of the goal.
std::string notes_of(const plan_request &request, const line_t &l)
{
    const night_summary &night = *l.night;
    std::string notes;
    // Darkness is asked first, so night_shortfall is consulted only for a night that has some.
    if (!night.dark)
        notes = formatted(_("no darkness: the Sun stays above %g degrees"),
                          request.twilight_deg);
    else
        notes = night_shortfall(request, night);
    // The goal is a matter of the whole run, so its note goes on the run's last night alone. It is
    // joined by a semicolon to what that night already says, or stands by itself where the night
    // has no note.
    if (seeking(request) && l.last && l.nights_to_reach == 0)
        notes += (notes.empty() ? "" : semicolon()) +
                 std::string(_("the range does not reach the goal"));
    return notes;
}

std::string shortest_text(double value)
{
    char text[32];
    // to_chars writes the fewest digits that read back to the same double, with a point for the
    // decimals in any locale, which a CSV needs. It adds no closing null, so the string is built
    // from the start and the returned end.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A cell's text, the table's or the CSV's; "" for none.
std::string cell_text(double value, summary_form form, bool csv,
                      zone_ref zone)
{
    // Has to come before the switch: none of the forms below has a way to write NAN, and this is
    // where every getter's missing value becomes an empty cell.
    if (std::isnan(value))
        return "";
    char text[40];
    switch (form) {
    case summary_form::date:
        return date_text(value);
    case summary_form::instant:
        // The table rounds an instant down to its minute: 77459 s into a day is 21:30:59, floor
        // gives 1290 minutes, and 1290 * 60 writes 21:30. The CSV passes the value on unrounded.
        // The 11 characters skipped for the table are the date and its T, "2027-03-22T".
        instant_text(csv ? value : std::floor(value / 60) * 60, !csv, text);
        return csv ? std::string(text) : std::string(text + 11);
    case summary_form::local_instant:
        // A site without a zone among those with one: the CSV's UTC
        // column has its time, the table its UTC marked.
        if (!zone.known()) {
            if (csv)
                return "";
            instant_text(std::floor(value / 60) * 60, true, text);
            return std::string(text + 11) + "Z";
        }
        // Rounded down in the same way as the UTC form, so that the two show the same minute of an
        // hour wherever the zone is whole minutes from UTC.
        local_instant_text(zone, csv ? value : std::floor(value / 60) * 60,
                           !csv, text);
        return csv ? std::string(text) : std::string(text + 11);
    case summary_form::duration: {
        if (csv)
            return shortest_text(std::round(value));
        // Durations go to the nearest minute, while instants go down: 22229 s is 370.48 minutes,
        // so 370, written 6:10. The %02ld keeps the zero of 6:05. Rounding before the split into
        // hours keeps 3599 s from becoming 0:60; it is 1:00.
        const long minutes = std::lround(value / 60);
        return formatted("%ld:%02ld", minutes / 60, minutes % 60);
    }
    case summary_form::whole:
        return formatted("%.0f", value);
    case summary_form::magnitude:
        return csv ? shortest_text(value) : formatted("%.2f", value);
    case summary_form::snr:
        return csv ? shortest_text(value) : formatted("%.1f", value);
    case summary_form::yes_no:
        // The CSV keeps the getter's 1 or 0, which no language changes; only the table has a
        // translated word.
        return csv ? formatted("%.0f", value)
                   : translated(value > 0 ? NC_("cell", "yes")
                                          : NC_("cell", "no"));
    }
    return "";
}

// The inputs that differ between plans: the items of a kind named more
// than once, the quantities of more than one value.
std::vector<quantity> varying_inputs(const plan_request &request)
{
    std::vector<quantity> inputs;
    // Follows the order in which the options were last given. The headings, the names and the
    // rows' cells are all laid out from this list, so it must give the same answer for one request
    // throughout. time is left out however many values it has.
    for (const quantity q : request.order)
        if (q != quantity::time &&
            (is_item(q) ? request.items[static_cast<int>(kind_of(q))].size() > 1
                        : request[q].size() > 1))
            inputs.push_back(q);
    return inputs;
}

std::string input_text(const plan_request &request, quantity q,
                       const plan_row &plan, bool csv)
{
    if (is_item(q)) {
        // For an item the plan holds a place in the request's list of that kind, not a value. A
        // negative place means that the plan has none, and it must be tested before the cast to
        // std::size_t, which would make it a huge index.
        const double place = plan[q];
        const auto &items = request.items[static_cast<int>(kind_of(q))];
        return place < 0 ? "" : items[static_cast<std::size_t>(place)]->name;
    }
    if (q == quantity::channel)
        return plan.is_blank(q) ? "" : channel_name(plan[q]);
    // The CSV has the value as the plan holds it, at full precision; the table has it in the unit
    // that shown_value gives, to the six digits of %g.
    const double value = plan.asked(q);
    return csv ? shortest_text(value)
               : formatted("%g", shown_value(q, value));
}

// A CSV field, quoted as RFC 4180 needs.
std::string csv_field(const std::string &text)
{
    if (text.find_first_of("\",\r\n") == std::string::npos)
        return text;
    // The field goes between quotes and each quote within it is doubled: 5" sky becomes "5"" sky".
    // Text without a comma, quote or line break was returned as it is.
    std::string field = "\"";
    for (const char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + '"';
}

// Each plan's run of nights: which is deepest, and when the goal is met.
std::vector<summary_line> lines_of(const plan_request &request,
                                   const std::vector<night_summary> &nights)
{
    std::vector<summary_line> lines;
    // The nights of all plans lie end to end, each plan's run as long as the list of dates: two
    // plans over three dates make six nights, with runs from 0 and from 3. The list must hold a
    // date at least, or the loop below would not move on.
    const std::size_t run = request.night_dates_s.size();
    for (std::size_t first = 0; first + run <= nights.size(); first += run) {
        // Starts at the run's first night even if that has no subs; the first night with subs then
        // takes its place whatever the magnitudes. After that only a strictly deeper night does,
        // so of equal nights the earliest wins.
        std::size_t deepest = first;
        for (std::size_t i = first; i < first + run; ++i)
            if (nights[i].subs > 0 &&
                (!(nights[deepest].subs > 0) ||
                 nights[i].stack_magnitude > nights[deepest].stack_magnitude))
                deepest = i;
        const int reach = nights_to_reach(request, nights, first, run);
        // Asks for subs once more, because in a run where no night has any, deepest still points
        // at the first one, which must not be marked.
        for (std::size_t i = first; i < first + run; ++i)
            lines.push_back({&nights[i], i == deepest && nights[i].subs > 0,
                             reach, i + 1 == first + run});
    }
    return lines;
}

}  // namespace

int nights_to_reach(const plan_request &request,
                    const std::vector<night_summary> &nights,
                    std::size_t first, std::size_t count)
{
    // Goes by the stack so far, not by a night's own depth, and stops at the first night that
    // meets the goal. Where both goals are given the surface's counts. A NAN compares false and so
    // meets nothing. lines_of calls this even without a goal; seeking keeps that answer from being
    // shown.
    for (std::size_t i = first; i < first + count; ++i) {
        const night_summary &night = nights[i];
        const bool reached =
            request.has(quantity::surface_snr_reach)
                ? night.cumulative_surface_snr >=
                      night.plan[quantity::surface_snr_reach]
                : night.cumulative_magnitude >= night.plan[quantity::reach];
        // Counts from the run's first night, which is 1: in a run from place 3, a goal met at
        // place 5 took 3 nights.
        if (reached)
            return static_cast<int>(i - first + 1);
    }
    return 0;
}

namespace {

// The CSV names of the summary's columns, in their order.
std::vector<std::string> summary_names(const plan_request &request)
{
    // Must keep the layout of the rows in write_night_summaries, which is the varying inputs, the
    // shown columns, then the notes: choose_columns uses a name's place here as its cell's index
    // there.
    std::vector<std::string> names;
    for (const quantity q : varying_inputs(request))
        names.push_back(info_of(q).csv_name);
    for (const summary_column &column : summary_columns)
        if (column.shown == nullptr || column.shown(request))
            names.push_back(column.csv_name);
    names.push_back("notes");
    return names;
}

// The cells of the columns asked, in their order: the notes where asked,
// else (in the table, whose last column is the notes) an empty last cell.
void choose_columns(const plan_request &request,
                    std::vector<std::vector<std::string>> &cells)
{
    const std::vector<std::string> names = summary_names(request);
    const bool notes = std::find(request.columns.begin(), request.columns.end(),
                                 "notes") != request.columns.end();
    for (auto &row : cells) {
        std::vector<std::string> chosen;
        // Runs over the two heading rows too, so they stay above their cells. A name that is not
        // found would give an index past the row's end; check_summary_columns must have passed the
        // request first.
        for (const std::string &name : request.columns)
            chosen.push_back(row[static_cast<std::size_t>(
                std::find(names.begin(), names.end(), name) - names.begin())]);
        // The table's writer leaves the last cell out of the aligned columns. Without this empty
        // one, the last column asked for would lose its alignment.
        if (!notes && !request.csv)
            chosen.push_back("");
        row = chosen;
    }
}

}  // namespace

bool check_summary_columns(const plan_request &request, std::string &message)
{
    if (!request.summary || !request.columns_given)
        return true;
    // The names depend on which inputs vary and on the goal, zone and star of the request, so this
    // can be asked only once all options have been taken.
    const std::vector<std::string> names = summary_names(request);
    for (const std::string &name : request.columns)
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string all;
            for (const std::string &each : names)
                all += (all.empty() ? "" : ",") + each;
            message = formatted(_("--columns: %s is not a column of "
                                  "these plans (%s)"),
                                quoted(name).c_str(), all.c_str());
            return false;
        }
    return true;
}

bool write_night_summaries(std::FILE *out, const plan_request &request,
                           const std::vector<night_summary> &nights)
{
    const bool csv = request.csv;
    const std::vector<quantity> inputs = varying_inputs(request);
    std::vector<const summary_column *> columns;
    for (const summary_column &column : summary_columns)
        if (column.shown == nullptr || column.shown(request))
            columns.push_back(&column);
    // The cells, row by row: the headings' two lines first.
    std::vector<std::vector<std::string>> cells(2);
    for (const quantity q : inputs) {
        const quantity_info &info = info_of(q);
        cells[0].push_back(csv ? info.csv_name : translated(info.heading));
        cells[1].push_back(csv ? "" : translated(info.heading_unit));
    }
    for (const summary_column *column : columns) {
        cells[0].push_back(csv ? column->csv_name : translated(column->heading));
        cells[1].push_back(csv ? "" : translated(column->heading_unit));
    }
    cells[0].push_back(csv ? "notes" : translated(NC_("heading", "notes")));
    cells[1].push_back("");
    bool any_dark = false;
    for (const summary_line &line : lines_of(request, nights)) {
        any_dark = any_dark || line.night->dark;
        auto &row = cells.emplace_back();
        for (const quantity q : inputs)
            row.push_back(input_text(request, q, line.night->plan, csv));
        for (const summary_column *column : columns)
            row.push_back(cell_text(column->value(line), column->form, csv,
                                    zone_of(line.night->plan)));
        row.push_back(notes_of(request, line));
    }
    if (request.columns_given)
        choose_columns(request, cells);
    if (csv) {
        // A CSV has one header line, so the units' line goes. This waits until the columns are
        // chosen, as the rows are still complete then and both heading lines are there to pick
        // from.
        cells.erase(cells.begin() + 1);
        for (const auto &row : cells)
            for (std::size_t c = 0; c < row.size(); ++c)
                std::fprintf(out, "%s%s", csv_field(row[c]).c_str(),
                             c + 1 < row.size() ? "," : "\r\n");
        return any_dark;
    }
    // Right-aligned columns two blanks apart; the notes to the left.
    std::vector<std::size_t> widths(cells[0].size());
    // Widths are counted as shown, not in bytes, since translated headings can hold characters of
    // several bytes. The headings are rows like the others, so the padding below cannot be less
    // than zero.
    for (const auto &row : cells)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], shown_width(row[c]));
    for (const auto &row : cells) {
        std::string text;
        for (std::size_t c = 0; c + 1 < row.size(); ++c)
            text += (c == 0 ? "" : "  ") +
                    std::string(widths[c] - shown_width(row[c]), ' ') + row[c];
        // Written only when there is a note, so that a row without one does not end in blanks.
        if (!row.back().empty())
            text += "  " + row.back();
        std::fprintf(out, "%s\n", text.c_str());
    }
    return any_dark;
}
