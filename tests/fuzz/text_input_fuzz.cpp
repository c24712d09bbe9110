// The text filter under standard input, fed any stream in any chunks: it
// gives exactly the stream with each CR before an LF removed and each byte
// above 127 made '?', never more bytes than asked for, and it retries every
// interrupted read.
//
// The input: a byte for the buffer size, a byte for the number of steps in
// the read schedule, the steps (a read size, and the top bit for an
// interrupted read first), then the stream.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text_input.h"

namespace {

struct Source {
    const std::uint8_t *stream = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<std::uint8_t> schedule;
    std::size_t step = 0;
    bool interrupted_now = false;
};

ssize_t scheduled_read(void *cookie, char *buffer, std::size_t size)
{
    Source &source = *static_cast<Source *>(cookie);
    if (size == 0)
        std::abort();  // a read of nothing would look like the end
    std::uint8_t step = 31;
    if (!source.schedule.empty())
        step = source.schedule[source.step % source.schedule.size()];
    if ((step & 0x80) != 0 && !source.interrupted_now) {
        source.interrupted_now = true;
        errno = EINTR;
        return -1;
    }
    source.interrupted_now = false;
    ++source.step;
    std::size_t length = 1 + (step & 0x1f);
    length = std::min({length, size, source.size - source.at});
    std::memcpy(buffer, source.stream + source.at, length);
    source.at += length;
    return static_cast<ssize_t>(length);
}

std::string expected_text(const std::uint8_t *stream, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (stream[i] == '\r' && i + 1 < size && stream[i + 1] == '\n')
            continue;
        text += stream[i] > 127 ? '?' : static_cast<char>(stream[i]);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t buffer_size = 2 + data[0] % 62;
    const std::size_t steps = data[1] % 16;
    if (size < 2 + steps)
        return 0;
    Source source;
    source.stream = data + 2 + steps;
    source.size = size - 2 - steps;
    source.schedule.assign(data + 2, data + 2 + steps);

    text_input input = {scheduled_read, &source, false};
    std::string text;
    for (;;) {
        // A buffer of exactly the size given: a byte written past it is an
        // overflow that AddressSanitizer reports.
        std::vector<char> buffer(buffer_size);
        const ssize_t got = read_text(input, buffer.data(), buffer.size());
        if (got < 0 || static_cast<std::size_t>(got) > buffer_size)
            std::abort();  // an interrupted read given back, or too much
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (text != expected_text(source.stream, source.size))
        std::abort();
    return 0;
}
