// maglim-plan --calibrate: the rows that calibrate() measures (a row per
// gain setting and sensor temperature) as a table or CSV, their photon
// transfer curves as a gnuplot script, and an instruments file's camera
// of them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "calibrate.h"
#include "request.h"

// What the request gives calibrate(): the frames of the command line and
// of each kind's option, and --setting's.
calibration_input calibration_input_of(const plan_request &request);

// The columns to show, in their order, each by its place among them all;
// setting leads a row and notes end it, always.
using calibrate_column_list = std::vector<std::size_t>;

// Every column, in the CSV's order.
calibrate_column_list all_calibrate_columns();

// The columns that names (the CSV's, as --columns lists them) choose, in
// their order. False with message, a usage error listing the columns, at a
// name that is not one.
bool calibrate_columns(const std::vector<std::string> &names,
                       calibrate_column_list &columns, std::string &message);

// The rows as a table (a heading line, then the units) or CSV in columns;
// nothing at all without rows.
void write_calibration(std::FILE *out,
                       const std::vector<calibration_row> &rows, bool csv,
                       const calibrate_column_list &columns =
                           all_calibrate_columns());

// The rows as an instruments file's camera: "[camera.NAME]" (NAME quoted
// as a TOML key where it is not a bare one), then a
// "[camera.NAME.setting.KEY]" for each setting, each holding the gain,
// read-noise, full-well, offset (the bias level, per camera ADU as the
// gain is) and dark of the row, of the setting's most frequent OFFSET,
// whose temperature is nearest the rows' median, the other rows' as
// comments. The camera's own values are those of the rows without a
// setting, else of the first setting. Nothing without rows.
std::string camera_toml(const std::string &name,
                        const std::vector<calibration_row> &rows);

// The gnuplot script that draws the rows' photon transfer curves
// (variance against signal, log-log, a curve per row) for target ("-" a
// terminal of terminal_columns by terminal_lines, FILE.png, FILE.svg);
// every text in it through gnuplot_string. "" where no row has a point to
// draw.
std::string transfer_plot_script(const std::vector<calibration_row> &rows,
                                 const std::string &target,
                                 int terminal_columns, int terminal_lines);
