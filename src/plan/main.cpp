// maglim-plan: many exposure plans compared at once, on maglim's model.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lost_output.h"
#include "options.h"
#include "plot.h"
#include "sweep.h"
#include "writers.h"

namespace {

constexpr const char *program_name = "maglim-plan";
constexpr int usage_status = 2;

[[noreturn]] void usage_error(const std::string &message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %s\n", program_name, message.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n",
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
// of it reached standard output.
int close_stdout()
{
    std::fflush(stdout);
    exit_if_output_lost(stdout, program_name);
    if (std::fclose(stdout) != 0) {
        std::fprintf(stderr, "%s: write error: ", program_name);
        std::perror(nullptr);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

void write_file(const std::string &name, const std::string &bytes)
{
    std::FILE *file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s: ", program_name, name.c_str());
        std::perror(nullptr);
        std::exit(EXIT_FAILURE);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fflush(file) != 0 || std::ferror(file)) {
        std::fprintf(stderr, "%s: %s: ", program_name, name.c_str());
        std::perror(nullptr);
        std::exit(EXIT_FAILURE);
    }
    std::fclose(file);
}

}  // namespace

int main(int argc, char **argv)
{
    plan_request request;
    std::string message;
    switch (parse_command_line(argc, argv, request, message)) {
    case parse_outcome::help:
        std::fputs(usage_text(), stdout);
        return close_stdout();
    case parse_outcome::version:
        std::printf("%s %s\n", program_name, MAGLIM_VERSION);
        return close_stdout();
    case parse_outcome::usage_error:
        usage_error(message);
    case parse_outcome::plans:
        break;
    }

    const bool plotting = !request.plot.empty();
    if (plotting && !plotter_available()) {
        std::fprintf(stderr,
                     "%s: --plot needs gnuplot, which is not installed; on "
                     "Debian: sudo apt install gnuplot-nox\n",
                     program_name);
        return EXIT_FAILURE;
    }
    const bool rows_to_stdout = request.plot != "-";

    // CSV rows come a buffer at a time already; the table is written line
    // by line.
    static char output_buffer[1 << 16];
    if (request.csv)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    const column_set columns = columns_of(request);
    static csv_writer csv(stdout, columns);
    if (rows_to_stdout) {
        if (request.csv)
            csv.write_header();
        else
            write_table_header(stdout, columns);
    }
    plot_builder plot(request);
    plan_sweep sweep(request);
    plan_row row;
    while (sweep.next(row)) {
        if (rows_to_stdout) {
            if (request.csv)
                csv.write_row(row);
            else
                write_table_row(stdout, columns, row);
            exit_if_output_lost(stdout, program_name);
        }
        if (plotting)
            plot.add(row);
    }

    csv.flush();

    if (plotting) {
        int columns_wide, lines_high;
        terminal_size(columns_wide, lines_high);
        std::string picture;
        if (!run_plotter(plot.script(columns_wide, lines_high), picture))
            return EXIT_FAILURE;
        if (request.plot == "-")
            std::fwrite(picture.data(), 1, picture.size(), stdout);
        else
            write_file(request.plot, picture);
    }
    return close_stdout();
}
