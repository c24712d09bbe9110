#include "plot.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

// How a quantity is named on the plot, in the unit of shown_value.
struct axis_label {
    const char *name;
    const char *unit;  // after the value, "" for none
};

axis_label label_of(quantity q)
{
    switch (q) {
    case quantity::fwhm: return {"FWHM", "arcsec"};
    case quantity::aperture: return {"aperture", "mm"};
    case quantity::focal_ratio: return {"F/D", ""};
    case quantity::focal_length: return {"focal length", "mm"};
    case quantity::pixel: return {"pixel", "um"};
    case quantity::exposure: return {"exposure", "s"};
    case quantity::reach: return {"reach", "mag"};
    case quantity::count: return {"sub-exposures", ""};
    case quantity::read_noise: return {"read noise", "e-"};
    case quantity::dark: return {"dark", "e-/s"};
    case quantity::sky: return {"sky", "mag/arcsec2"};
    case quantity::snr: return {"SNR", ""};
    }
    return {"", ""};
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string axis_title(quantity q)
{
    const axis_label label = label_of(q);
    return *label.unit ? std::string(label.name) + " (" + label.unit + ")"
                       : label.name;
}

std::string value_text(quantity q, double value)
{
    const axis_label label = label_of(q);
    return std::string(label.name) + " " + number(shown_value(q, value)) +
           (*label.unit ? std::string(" ") + label.unit : "");
}

}  // namespace

plot_builder::plot_builder(const plan_request &request) : request_(request)
{
    int found = 0;
    for (quantity q : request.order) {
        if (request[q].size() < 2)
            continue;
        if (found++ == 0) {
            x_ = q;
        } else {
            curve_quantity_ = q;
            has_curves_ = true;
        }
    }
}

void plot_builder::add(const plan_row &row)
{
    if (curves_.empty())
        first_row_ = row;
    const double curve_value = has_curves_ ? row[curve_quantity_] : 0;
    curve *target = nullptr;
    for (curve &c : curves_)
        if (c.value == curve_value)
            target = &c;
    if (target == nullptr) {
        curves_.push_back({curve_value, {}});
        target = &curves_.back();
    }
    const double y = request_.has(quantity::reach) ? row[quantity::exposure]
                                                   : row.limiting_magnitude;
    target->points.emplace_back(shown_value(x_, row[x_]), y);
}

std::string plot_builder::script(int terminal_columns,
                                 int terminal_lines) const
{
    std::string s;
    const std::string &target = request_.plot;
    if (target == "-")
        s += "set terminal dumb size " + std::to_string(terminal_columns) +
             "," + std::to_string(terminal_lines) + " noenhanced\n";
    else if (target.size() > 4 && target.compare(target.size() - 4, 4, ".png") == 0)
        s += "set terminal pngcairo size 900,560 noenhanced\n";
    else
        s += "set terminal svg size 900,560 dynamic noenhanced\n";
    s += "set output\n";  // gnuplot's standard output

    // The title names what is plotted (a terminal cannot show the y label
    // turned) and the fixed inputs, in lines that fit a terminal.
    const std::string y_title = request_.has(quantity::reach)
                                    ? "total exposure (s)"
                                    : "limiting magnitude";
    const std::size_t title_width =
        target == "-" ? static_cast<std::size_t>(terminal_columns) - 10 : 110;
    std::string title = y_title, line = y_title;
    const char *separator = " for ";
    for (quantity q : request_.order) {
        if (request_[q].size() > 1)
            continue;
        const std::string item = value_text(q, first_row_[q]);
        if (line.size() + std::strlen(separator) + item.size() > title_width) {
            title += std::string(separator, std::strlen(separator) - 1) +
                     "\\n";
            line.clear();
        } else {
            title += separator;
            line += separator;
        }
        title += item;
        line += item;
        separator = ", ";
    }
    s += "set title \"" + title + "\"\n";
    s += "set xlabel \"" + axis_title(x_) + "\"\n";
    s += "set ylabel \"" + y_title + "\"\n";
    s += "set grid\nset key below\n";
    s += "plot";
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        s += i == 0 ? " " : ", ";
        s += "'-' using 1:2 with linespoints title \"" +
             (has_curves_ ? value_text(curve_quantity_, curves_[i].value)
                          : std::string(request_.has(quantity::reach)
                                            ? "exposure"
                                            : "limiting magnitude")) +
             "\"";
    }
    s += "\n";
    for (const curve &c : curves_) {
        for (const auto &[x, y] : c.points) {
            char line[64];
            std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
            s += line;
        }
        s += "e\n";
    }
    return s;
}

bool plotter_available()
{
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon - start);
        if (dir.empty())
            dir = ".";
        if (access((dir + "/gnuplot").c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

bool run_plotter(const std::string &script, std::string &picture)
{
    int to_plotter[2], from_plotter[2];
    if (pipe2(to_plotter, O_CLOEXEC) != 0)
        return false;
    if (pipe2(from_plotter, O_CLOEXEC) != 0) {
        close(to_plotter[0]);
        close(to_plotter[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_plotter[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_plotter[1],
                                     STDOUT_FILENO);
    char program[] = "gnuplot";
    char *const arguments[] = {program, nullptr};
    pid_t pid;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr,
                                     arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_plotter[0]);
    close(from_plotter[1]);
    if (spawned != 0) {
        close(to_plotter[1]);
        close(from_plotter[0]);
        std::fprintf(stderr, "maglim-plan: cannot start gnuplot: %s\n",
                     std::strerror(spawned));
        return false;
    }

    // Write the script and read the picture at once, so that neither side
    // waits on a full pipe.
    const auto broken_pipe_action = std::signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    int input = to_plotter[1];
    const int output = from_plotter[0];
    bool reading = true;
    while (reading) {
        pollfd fds[2] = {{output, POLLIN, 0}, {input, POLLOUT, 0}};
        const nfds_t count = input >= 0 ? 2 : 1;
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            const ssize_t n =
                write(input, script.data() + sent, script.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            if (n < 0 || sent == script.size()) {
                close(input);
                input = -1;
            }
        }
        if (fds[0].revents != 0) {
            char buffer[65536];
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n > 0)
                picture.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                reading = false;
        }
    }
    if (input >= 0)
        close(input);
    close(output);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::signal(SIGPIPE, broken_pipe_action);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        std::fprintf(stderr, "maglim-plan: gnuplot failed\n");
        return false;
    }
    return true;
}
