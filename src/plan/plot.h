// The plot of a sweep, drawn by gnuplot: the limiting magnitude (or, with
// --reach, the exposure) against the quantity of --x or the first that
// varies, one curve for each combination of the others that vary. Every
// text reaches gnuplot's script through gnuplot_string, every number as
// this program formats it; gnuplot draws to a pipe, and the file, named by
// the user, is written here, whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <map>
#include <utility>
#include <vector>

#include "options.h"
#include "sweep.h"

// text as a gnuplot string expression that gnuplot takes as it stands:
// nothing in it is substituted or run ("a'b" gives 'a''b').
std::string gnuplot_string(const std::string &text);

class plot_builder {
public:
    explicit plot_builder(const plan_request &request);

    void add(const plan_row &row);
    // --summary: a night's depth and the stack's so far, two curves a
    // plan, against the date.
    void add_night(const night_summary &night);

    // Lines that close the title: a night's summary.
    void add_note(const std::string &line) { notes_.push_back(line); }

    // The gnuplot script for the target ("-", FILE.svg, FILE.png), with its
    // data; terminal_columns and terminal_lines size a terminal plot.
    std::string script(int terminal_columns, int terminal_lines) const;

private:
    // Whether the y axis is the exposure that reaches a goal (--reach,
    // --surface-snr) rather than the limiting magnitude.
    bool exposure_plotted() const
    {
        return !request_.summary &&
               (request_.has(quantity::reach) ||
                request_.has(quantity::surface_snr_reach));
    }

    struct curve {
        std::vector<double> values;  // of the curve quantities
        std::vector<std::pair<double, double>> points;
        // What the curve's name ends with (--summary's two), or nullptr.
        const char *label = nullptr;
    };
    // The curve of values (and label), made when new.
    std::size_t curve_for(const std::vector<double> &values,
                          const char *label);
    // A point's place in the axes' ranges.
    void extend_ranges(double x, double y);
    std::string axis_title() const;
    // The terminal's settings for the target, and how wide its title's
    // lines may be.
    std::string terminal_settings(int terminal_columns, int terminal_lines,
                                  std::size_t &title_width) const;
    // The title: what is plotted, the inputs that stay the same, the
    // notes.
    std::string title_of(const std::string &y_title,
                         std::size_t title_width) const;
    // The plot command and each curve's points.
    std::string curves_text(bool reach) const;
    const plan_request &request_;
    quantity x_ = quantity::fwhm;
    // The x axis in the unit of its values (hours for 1..4h): own value
    // over x_scale_.
    double x_scale_ = 1;
    const char *x_unit_ = nullptr;  // nullptr: the quantity's own
    // Every other quantity that varies: a curve for each combination.
    std::vector<quantity> curve_quantities_;
    std::vector<curve> curves_;
    // Each curve's index by the bits of its values, and the last one used,
    // which the next point mostly belongs to.
    std::map<std::vector<std::uint64_t>, std::size_t> curve_of_values_;
    std::size_t last_curve_ = 0;
    double lowest_y_ = 0, highest_y_ = 0;  // the positive y values' range
    double lowest_x_ = 0, highest_x_ = 0;
    plan_row first_row_{};
    std::vector<std::string> notes_;
};

// gnuplot's path: the first on PATH (/usr/bin and /bin when PATH is unset;
// an empty entry is the current folder), or "" when there is none.
std::string find_plotter();

// Runs the gnuplot at path with its default settings on script, and
// returns true with its standard output in picture when gnuplot succeeded
// and picture is a target's picture (an SVG, a PNG, or any text for "-").
// Otherwise says why on standard error and returns false.
bool run_plotter(const std::string &path, const std::string &script,
                 const std::string &target, std::string &picture);

// Replaces the file name by bytes whole, through a temporary file in its
// folder that is renamed over it, so that a failed write leaves the old
// file as it was and nothing besides. Says why on standard error and
// returns false when it cannot.
bool save_picture(const std::string &name, const std::string &bytes);
