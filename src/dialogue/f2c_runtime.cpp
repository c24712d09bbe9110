#include "f2c_runtime.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lost_output.h"
#include "text_input.h"

// f2c.h defines abs, min and max as macros: it must come after every
// standard header.
#include <f2c.h>

// Debian's f2c.h declares none of the run-time's entry points.
extern "C" {
void f_init(void);
void f_exit(void);
int sig_die(const char *message, int kill);
integer s_wsle(cilist *control);
integer e_wsle(void);
integer s_rsle(cilist *control);
integer e_rsle(void);
integer do_lio(ftnint *kind, ftnint *count, char *item, ftnlen length);

// The run-time's record of the last list item read: the value as a double,
// and its type code, 0 when the item was null (nothing assigned).
extern double f__lx;
extern int f__ltype;
}

// The benchmark builds this file without the text filter, the flush rule or
// the lost-output check (MAGLIM_WITHOUT_...) to measure what each costs.

namespace {

// libf2c's item type codes.
constexpr ftnint kind_integer = 3;
constexpr ftnint kind_double = 5;
constexpr ftnint kind_text = 9;

constexpr ftnint standard_input_unit = 5;
constexpr ftnint standard_output_unit = 6;

// No error or end-of-file clause, list-directed, record 0.
cilist list_control(ftnint unit)
{
    return cilist{0, unit, 0, nullptr, 0};
}

// Lost output is a failed run, and a reader that has gone away (a pipe to
// `head`, with SIGPIPE ignored) must not keep us computing for nobody.
// Called right after each write, while errno still tells why it failed.
void end_run_if_output_lost()
{
#ifndef MAGLIM_WITHOUT_OUTPUT_CHECK
    exit_if_output_lost(stdout, "maglim");
#endif
}

#ifndef MAGLIM_WITHOUT_FLUSH_RULE
// True when standard input has nothing in its buffer and nothing ready on
// its descriptor, so that the next read would block.
bool input_would_wait()
{
#ifdef __GLIBC__
    if (stdin->_IO_read_ptr < stdin->_IO_read_end)
        return false;
#endif
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) == 0;
}

// True when standard output and standard error are one regular file or one
// pipe (`> log 2>&1`, `2>&1 | less`). A terminal is line-buffered already,
// and /dev/null keeps nothing whose order could matter.
bool output_shares_error_file()
{
    struct stat output, error;
    if (fstat(STDOUT_FILENO, &output) != 0 ||
        fstat(STDERR_FILENO, &error) != 0)
        return false;
    return output.st_dev == error.st_dev && output.st_ino == error.st_ino &&
           (S_ISREG(output.st_mode) || S_ISFIFO(output.st_mode));
}

bool flush_before_every_read = false;
#endif

// A program that answers each question only after reading it must see the
// question before we wait, and a log that takes standard error as well must
// show the question before libf2c's report on its answer. Batch input
// elsewhere never pays for a flush.
void flush_before_reading()
{
#ifndef MAGLIM_WITHOUT_FLUSH_RULE
    if (flush_before_every_read || input_would_wait()) {
        std::fflush(stdout);
        end_run_if_output_lost();
    }
#endif
}

void read_item(ftnint kind, char *answer, ftnlen length)
{
    flush_before_reading();
    cilist control = list_control(standard_input_unit);
    ftnint count = 1;
    ftnint item_kind = kind;
    s_rsle(&control);
    do_lio(&item_kind, &count, answer, length);
    e_rsle();
}

}  // namespace

void runtime_init()
{
#ifndef MAGLIM_WITHOUT_TEXT_FILTER
    open_text_stdin();  // libf2c connects unit 5 to whatever stdin is now
#endif
#ifndef MAGLIM_WITHOUT_FLUSH_RULE
    flush_before_every_read = output_shares_error_file();
#endif
    f_init();
}

void runtime_exit()
{
    f_exit();
}

void runtime_die(const char *message, bool abort_process)
{
    sig_die(message, abort_process ? 1 : 0);
    // sig_die never returns; this only satisfies [[noreturn]].
    std::abort();
}

void write_record(std::initializer_list<std::string_view> text_items)
{
    cilist control = list_control(standard_output_unit);
    ftnint count = 1;
    ftnint item_kind = kind_text;
    s_wsle(&control);
    for (std::string_view text : text_items)
        do_lio(&item_kind, &count, const_cast<char *>(text.data()),
               static_cast<ftnlen>(text.size()));
    e_wsle();
    end_run_if_output_lost();
}

void finish_output()
{
#ifndef MAGLIM_WITHOUT_OUTPUT_CHECK
    std::fflush(stdout);
    end_run_if_output_lost();
#endif
}

void read_answer(double &answer)
{
    read_item(kind_double, reinterpret_cast<char *>(&answer), sizeof answer);
}

namespace {

// libf2c stores an integer answer by a C conversion of the double it has
// read, which is undefined outside the 32-bit range: x86 gives the lowest
// integer, ARM saturates. So the conversion is made again from libf2c's own
// record of the value, alike everywhere: truncated toward zero, and
// -2147483648 outside the range, as on x86. Every read rule stays libf2c's.
std::int32_t integer_from_list_value(double value)
{
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<std::int32_t>(value);
    return INT32_MIN;
}

}  // namespace

void read_answer(std::int32_t &answer)
{
    read_item(kind_integer, reinterpret_cast<char *>(&answer), sizeof answer);
    if (f__ltype != 0)
        answer = integer_from_list_value(f__lx);
}

void read_answer(char &answer)
{
    read_item(kind_text, &answer, sizeof answer);
}
