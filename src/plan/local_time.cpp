#include "local_time.h"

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

void note_time_zone(plan_request &request)
{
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
