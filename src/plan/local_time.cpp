#include "local_time.h"

#include <algorithm>

#include "calendar.h"
#include "formatted.h"
#include "translation.h"

zone_ref zone_of(const plan_row &row)
{
    return row.is_set(quantity::time_zone)
               ? zone_of_id(row[quantity::time_zone])
               : zone_ref{};
}

std::vector<bool> civil_instants(std::string_view text)
{
    std::vector<bool> civil;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry = text.substr(start, comma - start);
        // The offset or Z follows the time of day; a date's dashes come
        // before it.
        const std::size_t clock = entry.find_first_of("Tt ");
        civil.push_back(clock == std::string_view::npos ||
                        entry.find_first_of("Zz+-", clock) ==
                            std::string_view::npos);
        if (comma == std::string_view::npos)
            return civil;
        start = comma + 1;
    }
}

void place_civil_instant(const plan_request &request, std::size_t time_run,
                         plan_row &row)
{
    const zone_ref zone = zone_of(row);
    if (zone.known() && time_run < request.civil_at.size() &&
        request.civil_at[time_run])
        row[quantity::time] = local_to_instant_s(zone, row[quantity::time]);
}

void add_local_time(plan_row &row)
{
    row[quantity::time_local] = row[quantity::time];
    if (!zone_of(row).known())
        row.leave_blank(quantity::time_local);
}

namespace {

// The zones that --at's civil times are read in: --time-zone's, else the
// sites'.
std::vector<zone_ref> zones_asked(const plan_request &request)
{
    std::vector<zone_ref> zones;
    const auto add = [&zones](double id) {
        const zone_ref zone = zone_of_id(id);
        if (zone.known() &&
            std::none_of(zones.begin(), zones.end(),
                         [&zone](zone_ref z) { return z.id == zone.id; }))
            zones.push_back(zone);
    };
    if (request.given_by_option(quantity::time_zone)) {
        for (const value_run &run : request[quantity::time_zone].runs)
            add(run.start);
        return zones;
    }
    for (const auto &kind : request.items)
        for (const instrument *item : kind)
            if (const double *id = item->value_of(quantity::time_zone))
                add(*id);
    return zones;
}

// A civil time that the zone's clocks skip or show twice, said with the
// instant it is taken as; "" for one they show once.
std::string civil_change_note(zone_ref zone, double civil_s)
{
    const double instant_s = local_to_instant_s(zone, civil_s);
    const bool skipped = instant_s + utc_offset_s(zone, instant_s) != civil_s;
    // Shown twice: the offset a day on, after the change, shows it again
    // later.
    const double later_offset_s = utc_offset_s(zone, instant_s + 86400);
    const bool repeated =
        civil_s - later_offset_s > instant_s &&
        utc_offset_s(zone, civil_s - later_offset_s) == later_offset_s;
    if (!skipped && !repeated)
        return "";
    char asked[40], taken[40];
    const std::size_t length = instant_text(civil_s, false, asked);
    if (length > 0)
        asked[length - 1] = '\0';  // no Z: the time as typed
    local_instant_text(zone, instant_s, true, taken);
    const std::string name = zone_name(zone);
    return skipped
               // TRANSLATORS: --at's time, the instant taken, a zone's name.
               ? formatted(_("--at %s as %s (%s skips that time: the "
                             "change)"),
                           asked, taken, name.c_str())
               : formatted(_("--at %s as %s (%s shows that time twice: the "
                             "earlier of the two)"),
                           asked, taken, name.c_str());
}

// --at's civil times that a change of offset skips or repeats, noted.
void note_civil_changes(plan_request &request)
{
    if (request.night_given || !request.given_by_option(quantity::time))
        return;
    const std::vector<zone_ref> zones = zones_asked(request);
    const auto &runs = request[quantity::time].runs;
    for (std::size_t r = 0; r < runs.size() && r < request.civil_at.size();
         ++r) {
        // A long range is not searched value by value.
        if (!request.civil_at[r] || runs[r].count > 10000)
            continue;
        for (std::uint64_t i = 0; i < runs[r].count; ++i)
            for (const zone_ref zone : zones) {
                const std::string note =
                    civil_change_note(zone, runs[r].at(i));
                if (!note.empty())
                    request.notes.push_back(note);
            }
    }
}

}  // namespace

void note_time_zone(plan_request &request)
{
    note_civil_changes(request);
    // The night's steps are the time's values only later.
    if (request.has(quantity::time_zone) ||
        !(request.night_given || bodies_computed(request)))
        return;
    request.notes.push_back(
        request.night_given
            ? _("times UTC, the night's date by the longitude (a site's "
                "time-zone or --time-zone for local ones)")
            : _("times UTC (a site's time-zone or --time-zone for local "
                "ones)"));
}
