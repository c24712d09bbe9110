// --summary: a row for each night of each plan, its columns a table of
// rows (a CSV name, a heading, a getter and a form) so that a column is
// one row; the inputs that vary first, then the night's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "request.h"
#include "sweep.h"

// The summaries of plan_sweep::nights(), each plan's nights in a run in
// date order, as a table (or as CSV with --csv) onto out, and the notes
// of the nights that have one in their last column. Returns false when
// no night has darkness.
bool write_night_summaries(std::FILE *out, const plan_request &request,
                           const std::vector<night_summary> &nights);

// Whether --columns names only columns of the summaries; false with
// message when it names another.
bool check_summary_columns(const plan_request &request, std::string &message);

// Whether the range reaches --reach (or --surface-snr) and in how many
// nights of its run, from its first, those without usable time counted:
// 0 when it does not. nights holds one plan's run.
int nights_to_reach(const plan_request &request,
                    const std::vector<night_summary> &nights,
                    std::size_t first, std::size_t count);
