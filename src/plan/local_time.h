// The plans' civil time: the zone of a row's site (its time-zone, or
// --time-zone over it), --at's instants given without an offset in it,
// and the rows' time_local.
#pragma once

#include <string_view>
#include <vector>

#include "request.h"
#include "sweep.h"
#include "time_zone.h"

// The row's zone: none unless --time-zone or its site's time-zone set it.
zone_ref zone_of(const plan_row &row);

// Whether each instant of --at's list was given without Z or an offset,
// as parse_quantity reads them: the site's civil time where it has a
// zone, UTC where it has none.
std::vector<bool> civil_instants(std::string_view text);

// The row's --at instant of that run of its values, made the instant of
// its zone's civil time when it was given without an offset.
void place_civil_instant(const plan_request &request, std::size_t time_run,
                         plan_row &row);

// The row's time_local: its instant, blank without a zone.
void add_local_time(plan_row &row);

// Without a zone, the table's first line says that its times are UTC and
// a night's date is the longitude's; with one, it names each --at civil
// time that a change of offset skips or repeats, and the instant taken.
void note_time_zone(plan_request &request);
