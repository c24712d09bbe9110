#include "plot.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "translation.h"

extern char **environ;

namespace {

constexpr const char *program_name = "maglim-plan";

// How wide a title line may be, in characters of each terminal's font: an
// SVG's and a PNG's at 900 pixels.
constexpr std::size_t svg_title_width = 110;
constexpr std::size_t png_title_width = 84;

bool ends_with(const std::string &text, const char *suffix)
{
    const std::size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}



// A point's coordinate as gnuplot reads it: NaN for a missing one.
void put_coordinate(std::string &s, double value)
{
    char text[32];
    if (std::isfinite(value))
        std::snprintf(text, sizeof text, "%.17g", value);
    else
        std::strcpy(text, "NaN");
    s += text;
}

// A whole-number tick step that gives about ten ticks over span.
double whole_tick_step(double span)
{
    double step = 1;
    for (int i = 0; span / step > 10; ++i)
        step *= i % 3 == 1 ? 2.5 : 2;  // 1, 2, 5, 10, 20, 50, ...
    return step;
}

void say_why(const std::string &what, int error)
{
    // TRANSLATORS: the program's name, what failed, then why.
    std::fprintf(stderr, _("%s: %s: %s\n"), program_name, what.c_str(),
                 std::strerror(error));
}

// The signature of the target's picture.
bool is_picture(const std::string &target, const std::string &picture)
{
    if (ends_with(target, ".png"))
        return picture.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    if (ends_with(target, ".svg"))
        return picture.compare(0, 5, "<?xml") == 0 ||
               picture.compare(0, 4, "<svg") == 0;
    return !picture.empty();
}

// Writes all of bytes to fd; false with errno set when it cannot.
bool write_all(int fd, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string gnuplot_string(const std::string &text)
{
    // Inside single quotes gnuplot substitutes nothing (no backquotes, no
    // macros, no backslashes): only ' needs doubling. A control character
    // cannot stand there, so it joins the string as an octal escape of a
    // double-quoted one, which holds nothing else.
    std::string literal = "'";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "'.\"\\%03o\".'", byte);
            literal += escape;
        } else if (c == '\'') {
            literal += "''";
        } else {
            literal += c;
        }
    }
    return literal + "'";
}

plot_builder::plot_builder(const plan_request &request) : request_(request)
{
    bool x_found = false;
    if (request.summary) {
        // The nights against their dates; the steps are not plotted.
        x_ = quantity::night;
        x_found = true;
    } else if (request.x_given) {
        x_ = request.x;
        x_found = true;
    }
    for (quantity q : request.order) {
        if (request[q].size() < 2 || (x_found && q == x_) ||
            (request.summary && q == quantity::time))
            continue;
        // A channel is a curve of its own, as an item is.
        if (!x_found && !is_item(q) && q != quantity::channel) {
            x_ = q;
            x_found = true;
        } else {
            curve_quantities_.push_back(q);
        }
    }
    // Times on the axis in the unit they were given in, when one.
    if (x_ == quantity::exposure || x_ == quantity::sub_exposure) {
        const value_list &values = request[x_];
        const quantity_rules::unit *unit = values.runs[0].unit;
        bool one_unit = unit != nullptr;
        for (const value_run &run : values.runs)
            one_unit = one_unit && run.unit == unit;
        if (one_unit) {
            x_unit_ = unit->name;
            x_scale_ = unit->scale();
        }
    }
}

std::size_t plot_builder::curve_for(const std::vector<double> &values,
                                    const char *label)
{
    if (curves_.empty() || curves_[last_curve_].values != values ||
        curves_[last_curve_].label != label) {
        // A label's curves apart from the others': its place is a key.
        std::vector<std::uint64_t> bits(values.size() + 1);
        for (std::size_t i = 0; i < values.size(); ++i)
            std::memcpy(&bits[i], &values[i], sizeof(double));
        bits.back() = static_cast<std::uint64_t>(
            reinterpret_cast<std::uintptr_t>(label));
        const auto [found, added] =
            curve_of_values_.try_emplace(bits, curves_.size());
        if (added)
            curves_.push_back({values, {}, label});
        last_curve_ = found->second;
    }
    return last_curve_;
}

void plot_builder::add_night(const night_summary &night)
{
    if (curves_.empty())
        first_row_ = night.plan;
    std::vector<double> values;
    for (quantity q : curve_quantities_)
        values.push_back(night.plan.asked(q));
    const double x = night.date_s;
    // A night without subs has no depth; the stack so far may.
    const double depths[2] = {night.subs > 0 ? night.stack_magnitude : NAN,
                              night.cumulative_magnitude};
    const char *const labels[2] = {NC_("label", "the night's stack"),
                                   NC_("label", "the nights' stack so far")};
    for (int i = 0; i < 2; ++i) {
        curves_[curve_for(values, labels[i])].points.emplace_back(x, depths[i]);
        extend_ranges(x, depths[i]);
    }
}

void plot_builder::add(const plan_row &row)
{
    if (curves_.empty())
        first_row_ = row;
    std::vector<double> values;
    values.reserve(curve_quantities_.size());
    // A mono camera's row has no channel: NaN, which its key leaves out.
    for (quantity q : curve_quantities_)
        values.push_back(row.is_blank(q) ? NAN : row.asked(q));
    curve_for(values, nullptr);
    const double x = shown_value(x_, row[x_]) / x_scale_;
    const double y = !row.seen() ? NAN
                     : exposure_plotted()
                         ? row[quantity::exposure]
                         : row[quantity::limiting_magnitude];
    curves_[last_curve_].points.emplace_back(x, y);
    extend_ranges(x, y);
}

void plot_builder::extend_ranges(double x, double y)
{
    if (y > 0 && std::isfinite(y)) {
        const bool first = lowest_y_ == 0;
        lowest_y_ = first ? y : std::min(lowest_y_, y);
        highest_y_ = first ? y : std::max(highest_y_, y);
    }
    const bool first_x = curves_.size() == 1 && curves_[0].points.size() == 1;
    lowest_x_ = first_x ? x : std::min(lowest_x_, x);
    highest_x_ = first_x ? x : std::max(highest_x_, x);
}

std::string plot_builder::axis_title() const
{
    const quantity_info &info = info_of(x_);
    const char *unit = x_unit_ != nullptr ? x_unit_ : translated(info.plot_unit);
    const char *name = translated(info.plot_name);
    return *unit ? std::string(name) + " (" + unit + ")" : std::string(name);
}

std::string plot_builder::terminal_settings(int terminal_columns,
                                            int terminal_lines,
                                            std::size_t &title_width) const
{
    std::string s;
    const std::string &target = request_.plot;
    title_width = svg_title_width;
    if (target == "-") {
        s += "set terminal dumb size " + std::to_string(terminal_columns) +
             "," + std::to_string(terminal_lines) + " noenhanced\n";
        title_width = static_cast<std::size_t>(terminal_columns) - 10;
    } else if (ends_with(target, ".png")) {
        s += "set terminal pngcairo size 900,560 noenhanced\n";
        title_width = png_title_width;
    } else {
        s += "set terminal svg size 900,560 dynamic noenhanced\n";
    }
    s += "set output\n";  // gnuplot's standard output
    return s;
}

namespace {

// A note on lines that fit in width, broken after its semicolons, each
// line after a line break.
std::string wrapped_note(const std::string &note, std::size_t width)
{
    const std::string semicolon_text = semicolon();
    std::string text, rest = note, line;
    while (!rest.empty()) {
        const std::size_t at = rest.find(semicolon_text);
        const std::string part =
            at == std::string::npos ? rest
                                    : rest.substr(0, at + semicolon_text.size());
        rest = at == std::string::npos ? "" : rest.substr(part.size());
        if (!line.empty() && shown_width(line) + shown_width(part) > width) {
            text += "\n" + line;
            line.clear();
        }
        line += part;
    }
    return text + "\n" + line;
}

}  // namespace

std::string plot_builder::title_of(const std::string &y_title,
                                   std::size_t title_width) const
{
    const std::string what = formatted(
        request_.model == model_kind::gaussian ? _("%s (Gaussian model)")
                                               : _("%s (maglim's model)"),
        y_title.c_str());
    std::string title = what, line = what;
    // TRANSLATORS: between the plot's title and its inputs; it ends in a
    // blank, which a line break replaces.
    const char *separator = _(" for ");
    std::vector<std::string> items;
    for (quantity q : request_.order)
        // --summary stacks the nights' usable time, whatever the exposure.
        if (request_[q].size() == 1 &&
            !(request_.summary && q == quantity::exposure))
            items.push_back(named_value(request_, q, first_row_.asked(q)));
    for (const std::string &term : terms_in_effect(request_, first_zero_point(request_)))
        items.push_back(term);
    for (const std::string &item : items) {
        if (shown_width(line) + shown_width(separator) + shown_width(item) >
            title_width) {
            title += std::string(separator, std::strlen(separator) - 1) +
                     "\n";
            line.clear();
        } else {
            title += separator;
            line += separator;
        }
        title += item;
        line += item;
        separator = ", ";
    }
    for (const std::string &note : notes_)
        title += wrapped_note(note, title_width);
    return title;
}

std::string plot_builder::curves_text(bool reach) const
{
    std::string s = "plot";
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        s += i == 0 ? " " : ", ";
        std::string name;
        for (std::size_t c = 0; c < curve_quantities_.size(); ++c)
            if (!std::isnan(curves_[i].values[c]))
                name += (name.empty() ? "" : ", ") +
                        named_value(request_, curve_quantities_[c],
                                    curves_[i].values[c]);
        if (curves_[i].label != nullptr)
            name += (name.empty() ? "" : ", ") +
                    std::string(translated(curves_[i].label));
        if (name.empty())
            name = translated(reach ? NC_("label", "exposure")
                                    : NC_("label", "limiting magnitude"));
        s += "'-' using 1:2 with linespoints title " + gnuplot_string(name);
    }
    s += "\n";
    for (const curve &c : curves_) {
        for (const auto &[x, y] : c.points) {
            put_coordinate(s, x);
            s += ' ';
            put_coordinate(s, y);
            s += '\n';
        }
        s += "e\n";
    }
    return s;
}

std::string plot_builder::script(int terminal_columns,
                                 int terminal_lines) const
{
    std::size_t title_width;
    std::string s =
        terminal_settings(terminal_columns, terminal_lines, title_width);
    // The title names what is plotted (a terminal cannot show the y label
    // turned) and the fixed inputs, in lines that fit.
    const bool reach = exposure_plotted();
    const std::string y_title =
        reach ? _("total exposure (s)")
              : translated(NC_("label", "limiting magnitude"));
    s += "set title " + gnuplot_string(title_of(y_title, title_width)) + "\n";
    s += "set xlabel " + gnuplot_string(axis_title()) + "\n";
    s += "set ylabel " + gnuplot_string(y_title) + "\n";
    // Exposures that reach magnitudes apart span decades.
    if (reach && lowest_y_ > 0 && highest_y_ > 10 * lowest_y_)
        s += "set logscale y\n";
    if (x_ == quantity::time)
        // Instants, as seconds of the POSIX count, on a clock.
        s += "set xdata time\nset timefmt '%s'\nset format x '%H:%M'\n";
    if (x_ == quantity::night)
        // The nights' dates, as their midnights' seconds.
        s += "set xdata time\nset timefmt '%s'\nset format x '%m-%d'\n";
    if (x_ == quantity::count) {
        char step[32];
        std::snprintf(step, sizeof step, "%.0f",
                      whole_tick_step(highest_x_ - lowest_x_));
        s += std::string("set xtics ") + step + "\n";
    }
    s += "set grid\nset key below\n";
    return s + curves_text(reach);
}

std::string find_plotter()
{
    const char *path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/gnuplot";
        struct stat file;
        if (stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}

namespace {

// Starts the gnuplot at path with its default settings, its standard
// input and output pipes of ours: input non-blocking, for the script, and
// output for its picture. Says why and returns false when it cannot.
bool start_plotter(const std::string &path, pid_t &pid, int &input,
                   int &output)
{
    int to_plotter[2], from_plotter[2];
    if (pipe2(to_plotter, O_CLOEXEC) != 0) {
        say_why(_("cannot start gnuplot"), errno);
        return false;
    }
    if (pipe2(from_plotter, O_CLOEXEC) != 0) {
        say_why(_("cannot start gnuplot"), errno);
        close(to_plotter[0]);
        close(to_plotter[1]);
        return false;
    }
    // Neither side may wait on a full pipe: a gnuplot that writes before
    // it has read the whole script is read meanwhile.
    fcntl(to_plotter[1], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_plotter[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_plotter[1],
                                     STDOUT_FILENO);
    char program[] = "gnuplot", defaults[] = "-d";
    char *const arguments[] = {program, defaults, nullptr};
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr,
                                    arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_plotter[0]);
    close(from_plotter[1]);
    if (spawned != 0) {
        close(to_plotter[1]);
        close(from_plotter[0]);
        say_why(_("cannot start gnuplot"), spawned);
        return false;
    }
    input = to_plotter[1];
    output = from_plotter[0];
    return true;
}

// Writes script to input and reads output into picture until gnuplot
// closes it; closes both. Returns how much of the script it took.
std::size_t exchange(int input, int output, const std::string &script,
                     std::string &picture)
{
    // A gnuplot that stops reading ends the script, not this program.
    struct sigaction ignore {}, broken_pipe_action {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &broken_pipe_action);
    std::size_t sent = 0;
    bool reading = true;
    if (script.empty()) {
        close(input);
        input = -1;
    }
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
            const bool stopped = n < 0 && errno != EAGAIN && errno != EINTR;
            if (stopped || sent == script.size()) {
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
    sigaction(SIGPIPE, &broken_pipe_action, nullptr);
    return sent;
}

}  // namespace

bool run_plotter(const std::string &path, const std::string &script,
                 const std::string &target, std::string &picture)
{
    // A caller that ignores SIGCHLD would have gnuplot reaped unseen, and
    // its failure taken for success.
    std::signal(SIGCHLD, SIG_DFL);
    pid_t pid;
    int input, output;
    if (!start_plotter(path, pid, input, output))
        return false;
    const std::size_t sent = exchange(input, output, script, picture);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
        say_why("gnuplot", errno);
        return false;
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        std::fprintf(stderr, _("%s: gnuplot failed\n"), program_name);
        return false;
    }
    if (!is_picture(target, picture)) {
        std::fprintf(stderr,
                     target == "-" ? _("%s: gnuplot gave no terminal picture\n")
                     : ends_with(target, ".png")
                         ? _("%s: gnuplot gave no PNG picture\n")
                         : _("%s: gnuplot gave no SVG picture\n"),
                     program_name);
        return false;
    }
    if (sent < script.size()) {
        std::fprintf(stderr, _("%s: gnuplot did not read the whole plot\n"),
                     program_name);
        return false;
    }
    return true;
}

bool save_picture(const std::string &name, const std::string &bytes)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : name.substr(0, slash);
    std::string temporary = folder + "/.maglim-plan-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        say_why(name, errno);
        return false;
    }
    // As a file made by open with mode 0666 would be.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Past a file size limit, a write fails rather than killing us.
    struct sigaction ignore {}, size_action {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &size_action);
    bool saved = write_all(fd, bytes);
    int error = errno;
    sigaction(SIGXFSZ, &size_action, nullptr);
    if (close(fd) != 0 && saved) {
        saved = false;
        error = errno;
    }
    if (saved && rename(temporary.c_str(), name.c_str()) != 0) {
        saved = false;
        error = errno;
    }
    if (!saved) {
        unlink(temporary.c_str());
        say_why(name, error);
    }
    return saved;
}
