// maglim-plan --measure: light frames measured on threads, each read once,
// one row per frame (per plane of an RGB cube) as a table or CSV, then a
// line of the medians; and the medians that --sky-from and --fwhm-from put
// into a plan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "band_model.h"
#include "colour_plan.h"
#include "measure.h"
#include "options.h"

// A value that the plan would use in its every row: one given, or the one
// item named of a kind that sets it; NaN for none.
double single_value(const plan_request &request, quantity q);

// What the request gives a frame's measure: its gain, offset, exposure
// and camera's dark, and for the sky in mag/arcsec2 its zero point (each
// filter's of the instruments file, for the frames of its FILTER),
// aperture, obstruction and pixel scale.
measure_inputs inputs_of(const plan_request &request);

// One frame's rows (one per plane of an RGB cube), or why it has none:
// "FILE: why".
struct measured_frame {
    std::vector<frame_measure> rows;
    std::string fault;
};

// Every frame measured, in their order, at most threads at a time.
std::vector<measured_frame> measure_frames(const std::vector<std::string> &paths,
                                           const measure_inputs &inputs,
                                           unsigned threads);

// The measures' columns to show, in their order, each by its place among
// them all; file leads a row and notes end it, always.
using measure_column_list = std::vector<std::size_t>;

// Every measure's column, in the CSV's order.
measure_column_list all_measure_columns();

// The columns that names (the CSV's, as --columns lists them) choose, in
// their order; "file" and "notes" are always there. False with message, a
// usage error listing the columns, at a name that is not one.
bool measure_columns(const std::vector<std::string> &names,
                     measure_column_list &columns, std::string &message);

// The rows as a table (under them, a line of the medians of each filter's
// rows, where it has two or more) or CSV, in columns; nothing at all
// without rows.
void write_measures(std::FILE *out, const std::vector<frame_measure> &rows,
                    bool csv,
                    const measure_column_list &columns = all_measure_columns());

// text as a CSV field (RFC 4180): quoted, its quotes doubled, where it
// holds a quote, a comma or a line end.
std::string csv_field(const std::string &text);

// name as a TOML key: bare where it may be, else a basic string with its
// quotes, backslashes and control characters escaped.
std::string toml_key(const std::string &name);

// A colour camera's channels' pass bands (R, G, B): the request's one
// camera's, else the generic ones; and their centres, nm.
std::array<pass_band, 3> channel_bands_nm(const plan_request &request);
std::array<double, 3> channel_centres_nm(const plan_request &request);

// A colour camera's channels as the request's colour plan has them: each
// one's parts of the filter's bands and the zero point of its own pixels.
band_view channel_view(const plan_request &request);

// The medians as an instruments file's site: "[site.NAME]" (NAME quoted
// as a TOML key where it is not a bare one) with its fwhm and sky (and
// read noise as a comment), those that the frames gave; nothing without
// rows. A Bayer frame's channel's sky goes under the key of the band
// (sky-b, sky for V, sky-r, sky-i) nearest the channel's centre, in
// channel_centres_nm (R, G, B).
std::string site_toml(const std::string &name,
                      const std::vector<frame_measure> &rows,
                      const std::array<double, 3> &channel_centres_nm = {
                          637.5, 532.5, 445});
