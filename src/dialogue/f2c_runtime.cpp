#include "f2c_runtime.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
}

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

// Reads standard input as text: a carriage return just before a line feed
// belongs to the line end, as in a text-mode stream. libf2c alone would take
// it for a character of the answer, so a blank CRLF line would be "invalid
// number". A carriage return that ends one chunk is held until the next
// chunk shows whether a line feed follows.
ssize_t read_text_input(void *cookie, char *buffer, std::size_t size)
{
    bool &carriage_return_held = *static_cast<bool *>(cookie);
    for (;;) {
        std::size_t length = 0;
        if (carriage_return_held) {
            buffer[length++] = '\r';
            carriage_return_held = false;
        }
        ssize_t got;
        do
            got = read(STDIN_FILENO, buffer + length, size - length);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            carriage_return_held = length > 0;
            return -1;
        }
        if (got == 0)
            return static_cast<ssize_t>(length);  // a last lone CR is kept
        length += static_cast<std::size_t>(got);

        std::size_t kept = 0;
        for (std::size_t i = 0; i < length; ++i)
            if (!(buffer[i] == '\r' && i + 1 < length && buffer[i + 1] == '\n'))
                buffer[kept++] = buffer[i];
        if (buffer[kept - 1] == '\r') {
            carriage_return_held = true;
            --kept;
        }
        if (kept > 0)
            return static_cast<ssize_t>(kept);
    }
}

void open_text_input()
{
    static bool carriage_return_held = false;
    const cookie_io_functions_t text_input = {read_text_input, nullptr,
                                              nullptr, nullptr};
    if (FILE *input = fopencookie(&carriage_return_held, "r", text_input))
        stdin = input;
}

#ifndef MAGLIM_BENCH_BASELINE  // the benchmark's program without the rule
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
#endif

// Lost output is a failed run, and a reader that has gone away (a pipe to
// `head`, with SIGPIPE ignored) must not keep us computing for nobody.
// Called right after each write, while errno still tells why it failed.
void end_run_if_output_lost()
{
    if (!ferror_unlocked(stdout))
        return;
    const int reason = errno;
    if (reason != 0)
        std::fprintf(stderr, "maglim: write error: %s\n", std::strerror(reason));
    else
        std::fprintf(stderr, "maglim: write error\n");
    std::exit(EXIT_FAILURE);
}

// A program that answers each question only after reading it must see the
// question before we wait; batch input never pays for a flush.
void flush_before_waiting()
{
#ifndef MAGLIM_BENCH_BASELINE  // the benchmark's program without the rule
    if (input_would_wait()) {
        std::fflush(stdout);
        end_run_if_output_lost();
    }
#endif
}

void read_item(ftnint kind, char *answer, ftnlen length)
{
    flush_before_waiting();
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
    open_text_input();  // libf2c connects unit 5 to whatever stdin is now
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
    std::fflush(stdout);
    end_run_if_output_lost();
}

void read_answer(double &answer)
{
    read_item(kind_double, reinterpret_cast<char *>(&answer), sizeof answer);
}

void read_answer(std::int32_t &answer)
{
    read_item(kind_integer, reinterpret_cast<char *>(&answer), sizeof answer);
}

void read_answer(char &answer)
{
    read_item(kind_text, &answer, sizeof answer);
}
