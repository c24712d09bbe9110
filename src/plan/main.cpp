// maglim-plan: many exposure plans compared at once, on maglim's model.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "calibrate_rows.h"
#include "catalogue_targets.h"
#include "instruments.h"
#include "exposure_model.h"
#include "lost_output.h"
#include "frames_into_plan.h"
#include "measure_rows.h"
#include "options.h"
#include "parallel_rows.h"
#include "night_summary.h"
#include "plot.h"
#include "sweep.h"
#include "writers.h"
#include "translation.h"

namespace {

constexpr const char *program_name = "maglim-plan";
constexpr int usage_status = 2;
// More threads than this share the writing thread's stream for little.
constexpr unsigned most_threads = 4;
// Frames are measured one a processor, as many as MAGLIM_PLAN_THREADS
// allows.
constexpr unsigned most_measuring_threads = 64;

[[noreturn]] void usage_error(const std::string &message)
{
    if (!message.empty())
        // TRANSLATORS: the program's name, then the message.
        std::fprintf(stderr, _("%s: %s\n"), program_name, message.c_str());
    std::fprintf(stderr, _("Try '%s --help' for more information.\n"),
                 program_name);
    std::exit(usage_status);
}

// The size of the terminal that standard output is, or 80 by 25.
void terminal_size(int &columns, int &lines)
{
    winsize size{};
    columns = 80;
    lines = 25;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40 &&
        size.ws_row >= 10) {
        columns = size.ws_col;
        lines = size.ws_row - 1;
    }
}

// The end of every run that wrote something: its status tells whether all
// of it reached standard output. lost_error is the errno of a write that
// failed earlier, 0 for none.
int close_stdout(int lost_error = 0)
{
    std::fflush(stdout);
    if (lost_error != 0)
        exit_output_lost(program_name, lost_error);
    exit_if_output_lost(stdout, program_name);
    if (std::fclose(stdout) != 0) {
        std::fprintf(stderr, _("%s: write error: "), program_name);
        std::perror(nullptr);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// MAGLIM_PLAN_THREADS, when set: how many threads make a large sweep's
// rows or measure frames (0: the processors decide). A value outside 1 to
// 64 is a usage error, found before anything is written.
unsigned threads_asked = 0;

bool read_threads_asked(std::string &message)
{
    const char *asked = std::getenv("MAGLIM_PLAN_THREADS");
    if (asked == nullptr || *asked == '\0')
        return true;
    char *end;
    errno = 0;
    const long count = std::strtol(asked, &end, 10);
    if (*end == '\0' && errno == 0 && count >= 1 &&
        count <= static_cast<long>(most_measuring_threads)) {
        threads_asked = static_cast<unsigned>(count);
        return true;
    }
    message = formatted(_("MAGLIM_PLAN_THREADS=%s: give a whole number of "
                          "threads from 1 to %u"),
                        quoted(asked).c_str(), most_measuring_threads);
    return false;
}

// The threads that make a large sweep's rows, or measure frames: those
// asked, else the processors, most at most (a frame is measured apart from
// the others, a sweep's rows share one writing thread).
unsigned thread_count(unsigned most = most_threads)
{
    if (threads_asked != 0)
        return threads_asked;
    return std::max(1u, std::min(std::thread::hardware_concurrency(), most));
}

// A large sweep without a plot: its chunks made on threads, written in
// order.
int write_in_chunks(const plan_request &request, const column_set &columns,
                    row_buffer &rows, unsigned threads)
{
    rows.flush();
    auto chunks = std::make_unique<parallel_rows>(request, columns, threads);
    std::string text, fault;
    while (chunks->next(text, fault)) {
        fwrite_unlocked(text.data(), 1, text.size(), stdout);
        if (ferror_unlocked(stdout) || !fault.empty()) {
            // The threads end before the program does.
            chunks.reset();
            std::fflush(stdout);
            exit_if_output_lost(stdout, program_name);
            usage_error(fault);
        }
    }
    return close_stdout();
}

// The plot of the rows, by gnuplot, into its file or onto the terminal; a
// night or two summed up in its title (more would hide the plot).
bool draw_plot(const plan_request &request, plot_builder &plot,
               const std::vector<night_summary> &nights,
               const std::string &plotter)
{
    if (nights.size() <= 2)
        for (const night_summary &night : nights)
            if (night.dark)
                plot.add_note(night_line(request, night));
    int columns_wide, lines_high;
    terminal_size(columns_wide, lines_high);
    std::string picture;
    if (!run_plotter(plotter, plot.script(columns_wide, lines_high),
                     request.plot, picture))
        return false;
    if (request.plot != "-")
        return save_picture(request.plot, picture);
    // A loss on the terminal is found when standard output closes.
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    return true;
}

// --summary: a row for each night of each plan, the table under the
// plans' first line; status 1 when no night has darkness (each night's
// note says so).
int write_summary(const plan_request &request, const column_set &columns,
                  const std::string &plotter)
{
    plan_sweep sweep(request);
    plan_row row;
    while (sweep.next(row)) {
    }
    bool any_dark = false;
    for (const night_summary &night : sweep.nights())
        any_dark = any_dark || night.dark;
    // A plot on the terminal takes the rows' place.
    if (!request.plot_given || request.plot != "-") {
        if (!request.csv)
            std::printf("%s\n", columns.model_line.c_str());
        write_night_summaries(stdout, request, sweep.nights());
    }
    if (request.plot_given) {
        plot_builder plot(request);
        for (const night_summary &night : sweep.nights())
            plot.add_night(night);
        if (!draw_plot(request, plot, {}, plotter))
            return EXIT_FAILURE;
    }
    const int status = close_stdout();
    return status != EXIT_SUCCESS || any_dark ? status : EXIT_FAILURE;
}

// Every plan as a row on standard output (unless the plot takes it), and
// the plot of them all.
int write_plans(const plan_request &request, const column_set &columns,
                const std::string &plotter)
{
    if (request.summary)
        return write_summary(request, columns, plotter);
    const bool plotting = request.plot_given;
    const bool plot_to_file = plotting && request.plot != "-";
    bool rows_to_stdout = request.plot != "-" || !plotting;
    int lost_error = 0;
    // Lost rows end the run at once, unless a plot file is still to be
    // made: then it is made, and the loss reported after.
    const auto check_rows = [&] {
        if (!ferror_unlocked(stdout))
            return;
        if (!plot_to_file)
            exit_if_output_lost(stdout, program_name);
        lost_error = errno;
        rows_to_stdout = false;
    };

    // The writers hand over their rows a buffer at a time.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static table_writer table(stdout, columns);
    static csv_writer csv(stdout, columns);
    row_buffer &rows = request.csv ? static_cast<row_buffer &>(csv) : table;
    if (rows_to_stdout) {
        if (request.csv)
            csv.write_header();
        else
            table.write_header();
    }
    const unsigned threads = thread_count();
    if (!plotting && rows_to_stdout && threads > 1 && !request.night_given &&
        plan_count(request) >= parallel_rows::least_plans)
        return write_in_chunks(request, columns, rows, threads);
    plot_builder plot(request);
    plan_sweep sweep(request);
    plan_row row;
    bool any_answered = false;
    while (sweep.next(row)) {
        // A night without darkness is a note; the other nights answer.
        if (row.fault == plan_row::fault::no_darkness) {
            std::fprintf(stderr, _("%s: %s\n"), program_name,
                         row_fault(request, row).c_str());
            continue;
        }
        any_answered = true;
        // Past the plans checked before: the rows so far, then why.
        if (!answered(row)) {
            if (rows_to_stdout)
                rows.flush();
            std::fflush(stdout);
            usage_error(row_fault(request, row));
        }
        if (rows_to_stdout) {
            if (request.csv)
                csv.write_row(row);
            else
                table.write_row(row);
            check_rows();
        }
        if (plotting)
            plot.add(row);
    }
    if (rows_to_stdout) {
        rows.flush();
        check_rows();
        // The nights summed up, under the table.
        if (!request.csv) {
            for (const night_summary &night : sweep.nights())
                if (night.dark)
                    std::printf("%s\n", night_line(request, night).c_str());
            check_rows();
        }
    }
    if (plotting && !draw_plot(request, plot, sweep.nights(), plotter))
        return EXIT_FAILURE;
    if (!any_answered && request.night_given)
        return EXIT_FAILURE;
    return close_stdout(lost_error);
}

// --measure: a row for each frame, and status 1 when one could not be
// measured (each says why on standard error).
int measure_command(plan_request &request)
{
    measure_column_list columns = all_measure_columns();
    std::string message;
    if (request.columns_given &&
        !measure_columns(request.columns, columns, message))
        usage_error(message);
    std::vector<frame_measure> rows;
    bool faults = false;
    for (const measured_frame &frame :
         measure_frames(request.frames, inputs_of(request),
                        thread_count(most_measuring_threads))) {
        rows.insert(rows.end(), frame.rows.begin(), frame.rows.end());
        if (!frame.fault.empty())
            std::fprintf(stderr, _("%s: %s\n"), program_name,
                         frame.fault.c_str());
        faults = faults || !frame.fault.empty();
    }
    if (!request.site_toml.empty()) {
        // A site has one sky: the frames' filter's, the plan's.
        if (!one_filter(rows, request, "--site-toml", message) ||
            !skies_at_zenith(rows, request, message)) {
            std::fprintf(stderr, _("%s: %s\n"), program_name, message.c_str());
            return EXIT_FAILURE;
        }
        for (const std::string &note : request.notes)
            std::printf("# %s\n", note.c_str());
        std::fputs(site_toml(request.site_toml, rows,
                             channel_centres_nm(request))
                       .c_str(),
                   stdout);
    } else
        write_measures(stdout, rows, request.csv, columns);
    const int status = close_stdout();
    return status != EXIT_SUCCESS || !faults ? status : EXIT_FAILURE;
}

// The plotter for --plot, or "" where it says on standard error that
// gnuplot is not installed.
std::string plotter_found()
{
    const std::string plotter = find_plotter();
    if (plotter.empty())
        std::fprintf(stderr,
                     _("%s: --plot needs gnuplot, which is not installed; on "
                       "Debian: sudo apt install gnuplot-nox\n"),
                     program_name);
    return plotter;
}

// --calibrate's photon transfer curves, by gnuplot, into their file or
// onto the terminal.
bool draw_transfer_curves(const plan_request &request,
                          const std::vector<calibration_row> &rows,
                          const std::string &plotter)
{
    int columns_wide, lines_high;
    terminal_size(columns_wide, lines_high);
    const std::string script =
        transfer_plot_script(rows, request.plot, columns_wide, lines_high);
    if (script.empty()) {
        std::fprintf(stderr,
                     _("%s: --plot: no pair of flat frames gave a point of a "
                       "photon transfer curve\n"),
                     program_name);
        return false;
    }
    std::string picture;
    if (!run_plotter(plotter, script, request.plot, picture))
        return false;
    if (request.plot != "-")
        return save_picture(request.plot, picture);
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    return true;
}

// --calibrate: a row for each setting and temperature (or the camera's
// table of them), and status 1 when a frame could not be read (each says
// why on standard error), none gave a row, or the plot could not be drawn.
int calibrate_command(const plan_request &request)
{
    calibrate_column_list columns = all_calibrate_columns();
    std::string message;
    if (request.columns_given &&
        !calibrate_columns(request.columns, columns, message))
        usage_error(message);
    std::string plotter;
    if (request.plot_given && (plotter = plotter_found()).empty())
        return EXIT_FAILURE;
    const calibration_outcome outcome =
        calibrate(calibration_input_of(request),
                  thread_count(most_measuring_threads));
    for (const std::string &fault : outcome.faults)
        std::fprintf(stderr, _("%s: %s\n"), program_name,
                     printable(fault).c_str());
    // Frames left out of every row (lights, masters): said, no fault.
    for (const std::string &note : outcome.notes)
        std::fprintf(stderr, _("%s: %s\n"), program_name,
                     printable(note).c_str());
    // Nothing measured is no success, though every frame was read.
    bool failed = !outcome.faults.empty() || outcome.rows.empty();
    if (!request.camera_toml.empty())
        std::fputs(camera_toml(request.camera_toml, outcome.rows).c_str(),
                   stdout);
    else if (!(request.plot_given && request.plot == "-"))
        write_calibration(stdout, outcome.rows, request.csv, columns);
    if (request.plot_given &&
        !draw_transfer_curves(request, outcome.rows, plotter))
        failed = true;
    const int status = close_stdout();
    return status != EXIT_SUCCESS || !failed ? status : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char **argv)
{
    use_users_language();
    plan_request request;
    std::string message;
    const parse_outcome outcome =
        parse_command_line(argc, argv, request, message);
    // Before the frames or the plans write anything.
    if ((outcome == parse_outcome::measure ||
         outcome == parse_outcome::calibrate ||
         outcome == parse_outcome::plans) &&
        !read_threads_asked(message))
        usage_error(message);
    switch (outcome) {
    case parse_outcome::help:
        std::fputs(usage_text().c_str(), stdout);
        return close_stdout();
    case parse_outcome::version:
        std::printf("%s %s\n", program_name, MAGLIM_VERSION);
        return close_stdout();
    case parse_outcome::list_instruments:
        if (request.list_targets) {
            if (!write_target_list(stdout, request, message)) {
                std::fprintf(stderr, _("%s: %s\n"), program_name, message.c_str());
                close_stdout();
                return EXIT_FAILURE;
            }
            return close_stdout();
        }
        // No file, or none in it, is no fault: where it looked is said.
        if (request.instruments_found != file_found::items)
            std::fprintf(stderr, _("%s: %s\n"), program_name,
                         none_found(request.instruments_path,
                                    request.instruments_found, item_kind{})
                             .c_str());
        for (const instrument &item : request.instruments)
            std::printf("%s\n", describe(item).c_str());
        return close_stdout();
    case parse_outcome::no_arguments:
        std::fputs(synopsis_text().c_str(), stderr);
        usage_error("");
    case parse_outcome::usage_error:
        usage_error(message);
    case parse_outcome::measure:
        return measure_command(request);
    case parse_outcome::calibrate:
        return calibrate_command(request);
    case parse_outcome::plans:
        break;
    }
    if (!take_measures(request, thread_count(most_measuring_threads),
                       message))
        usage_error(message);
    column_set columns;
    if (!columns_of(request, columns, message))
        usage_error(message);
    // A plan that cannot be answered is refused before any is written.
    if (!check_plans(request, message) ||
        !check_summary_columns(request, message))
        usage_error(message);
    std::string plotter;
    if (request.plot_given && (plotter = plotter_found()).empty())
        return EXIT_FAILURE;
    return write_plans(request, columns, plotter);
}
