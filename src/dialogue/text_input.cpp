#include "text_input.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libf2c classifies each character it reads through a table of the 7-bit
// characters only, so a byte above 127 would be looked up past its end and
// read differently from run to run. Any such byte becomes this character,
// which ends a number, starts none, and is neither a separator nor a quote,
// as `4ç` must read as 4 and `é` as no number at all.
constexpr char stand_in_for_non_ascii = '?';

void replace_non_ascii(char *buffer, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(buffer[i]) > 127)
            buffer[i] = stand_in_for_non_ascii;
}

}  // namespace

ssize_t read_text(text_input &input, char *buffer, std::size_t size)
{
    for (;;) {
        std::size_t length = 0;
        if (input.carriage_return_held) {
            buffer[length++] = '\r';
            input.carriage_return_held = false;
        }
        ssize_t got;
        do
            got = input.read_raw(input.source, buffer + length, size - length);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            input.carriage_return_held = length > 0;
            return -1;
        }
        if (got == 0)
            return static_cast<ssize_t>(length);  // a last lone CR is kept
        length += static_cast<std::size_t>(got);

        // Most input has no carriage return at all: find the first one fast.
        const void *first_cr = std::memchr(buffer, '\r', length);
        std::size_t kept = first_cr == nullptr
            ? length
            : static_cast<std::size_t>(static_cast<const char *>(first_cr) -
                                       buffer);
        for (std::size_t i = kept; i < length; ++i)
            if (!(buffer[i] == '\r' && i + 1 < length && buffer[i + 1] == '\n'))
                buffer[kept++] = buffer[i];
        if (buffer[kept - 1] == '\r') {
            input.carriage_return_held = true;
            --kept;
        }
        replace_non_ascii(buffer, kept);
        if (kept > 0)
            return static_cast<ssize_t>(kept);
    }
}

namespace {

ssize_t read_standard_input(void *, char *buffer, std::size_t size)
{
    return read(STDIN_FILENO, buffer, size);
}

ssize_t read_text_stdin(void *cookie, char *buffer, std::size_t size)
{
    return read_text(*static_cast<text_input *>(cookie), buffer, size);
}

}  // namespace

void open_text_stdin()
{
    static text_input standard_input = {read_standard_input, nullptr, false};
    const cookie_io_functions_t functions = {read_text_stdin, nullptr,
                                             nullptr, nullptr};
    FILE *stream = fopencookie(&standard_input, "r", functions);
    if (stream == nullptr)
        return;
    // glibc would otherwise take the stream's lock for every character that
    // libf2c reads.
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    stdin = stream;
}
