// The plot of a sweep, drawn by gnuplot: the limiting magnitude (or, with
// --reach, the exposure) against the first quantity that varies, one curve
// per value of a second one. Only numbers that this program formats and
// texts of its own reach gnuplot's script; gnuplot draws to a pipe, and the
// file, named by the user, is written here.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "sweep.h"

class plot_builder {
public:
    explicit plot_builder(const plan_request &request);

    void add(const plan_row &row);

    // The gnuplot script for the target ("-", FILE.svg, FILE.png), with its
    // data; terminal_columns and terminal_lines size a terminal plot.
    std::string script(int terminal_columns, int terminal_lines) const;

private:
    struct curve {
        double value;
        std::vector<std::pair<double, double>> points;
    };
    const plan_request &request_;
    quantity x_;
    bool has_curves_ = false;
    quantity curve_quantity_;
    std::vector<curve> curves_;
    plan_row first_row_{};
};

// True when gnuplot can be started (found on PATH).
bool plotter_available();

// Runs gnuplot on script and returns true with its standard output in
// picture, or false (gnuplot failed and said why on standard error).
bool run_plotter(const std::string &script, std::string &picture);
