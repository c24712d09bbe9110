// The text filter between standard input and libf2c, fed a script of raw
// reads: each piece is what one read(2) returns, so a piece may be a single
// byte or a lone carriage return, and a read may fail. Before every call the
// buffer is refilled with a stale byte, so that bytes left from an earlier
// chunk cannot pass for new ones, and guard bytes around it must survive.
#include "text_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One raw read: some bytes, or a failure with this errno.
struct Piece {
    std::string bytes;
    int error = 0;
};

Piece fails_with(int error) { return {"", error}; }

struct Script {
    std::deque<Piece> pieces;
    int reads = 0;
};

ssize_t scripted_read(void *source, char *buffer, std::size_t size)
{
    Script &script = *static_cast<Script *>(source);
    ++script.reads;
    if (script.pieces.empty())
        return 0;
    Piece &piece = script.pieces.front();
    if (piece.error != 0) {
        errno = piece.error;
        script.pieces.pop_front();
        return -1;
    }
    // A piece larger than the room left comes in several reads.
    const std::size_t length = std::min(size, piece.bytes.size());
    std::memcpy(buffer, piece.bytes.data(), length);
    piece.bytes.erase(0, length);
    if (piece.bytes.empty())
        script.pieces.pop_front();
    return static_cast<ssize_t>(length);
}

struct Filtered {
    std::string text;
    int error = 0;  // errno of the read that failed, or 0 at the end
    bool guards_intact = true;
};

constexpr char guard = '#';
constexpr std::size_t guard_size = 8;

// Reads the whole script through read_text, buffer_size bytes at a time.
Filtered filter(std::vector<Piece> pieces, std::size_t buffer_size,
                char stale, bool read_past_errors)
{
    Script script{{pieces.begin(), pieces.end()}};
    text_input input = {scripted_read, &script, false};
    std::vector<char> storage(buffer_size + 2 * guard_size, guard);
    char *const buffer = storage.data() + guard_size;
    Filtered filtered;
    for (int call = 0; call < 1000; ++call) {
        std::memset(buffer, stale, buffer_size);
        const ssize_t got = read_text(input, buffer, buffer_size);
        for (std::size_t i = 0; i < guard_size; ++i)
            if (storage[i] != guard ||
                storage[guard_size + buffer_size + i] != guard)
                filtered.guards_intact = false;
        if (got < 0) {
            if (filtered.error == 0)
                filtered.error = errno;
            if (read_past_errors)
                continue;
            break;
        }
        if (got == 0)
            break;
        filtered.text.append(buffer, static_cast<std::size_t>(got));
    }
    return filtered;
}

struct Case {
    const char *name;
    std::vector<Piece> pieces;
    std::string text;  // what libf2c must see
    int error = 0;     // the first failed read's errno
    // Go on calling read_text after a failed read, as a caller may.
    bool read_past_errors = false;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

const Case cases[] = {
    {"crlf_in_one_chunk", {{"4\r\n20\r\n"}}, "4\n20\n"},
    {"cr_and_lf_apart", {{"4\r"}, {"\n20\n"}}, "4\n20\n"},
    {"held_cr_before_another_character", {{"4\r"}, {"5\n"}}, "4\r5\n"},
    {"cr_ends_a_short_chunk_after_a_longer_one",
     {{"20\n10\n300\n"}, {"9\r"}, {"\n5\n"}}, "20\n10\n300\n9\n5\n"},
    {"chunk_of_a_single_cr_then_lf", {{"4"}, {"\r"}, {"\n"}, {"5\n"}},
     "4\n5\n"},
    {"chunk_of_a_single_cr_then_text", {{"\r"}, {"x\n"}}, "\rx\n"},
    {"cr_cr_lf", {{"\r\r\n"}}, "\r\n"},
    {"cr_cr_then_lf", {{"\r\r"}, {"\n"}}, "\r\n"},
    {"cr_then_cr_then_lf", {{"\r"}, {"\r"}, {"\n"}}, "\r\n"},
    {"one_byte_reads", {{"4"}, {"\n"}, {"2"}, {"0"}, {"\n"}}, "4\n20\n"},
    {"cr_inside_a_line_stays", {{"a\rb\n"}}, "a\rb\n"},
    {"last_lone_cr_is_kept", {{"n\r"}}, "n\r"},
    {"interrupted_read_is_retried",
     {{"4\r"}, fails_with(EINTR), {"\n"}, fails_with(EINTR), {"5\n"}},
     "4\n5\n"},
    {"lasting_error_ends_the_input", {{"4\n"}, fails_with(EISDIR), {"5\n"}},
     "4\n", EISDIR},
    {"held_cr_survives_a_failed_read",
     {{"4\r"}, fails_with(EAGAIN), {"5\n"}}, "4\r5\n", EAGAIN, true},
    {"no_cr_made_up_after_a_failed_read",
     {{"4\n"}, fails_with(EAGAIN), {"5\n"}}, "4\n5\n", EAGAIN, true},
    // Only bytes above 127 are replaced: DEL and the control bytes stay.
    {"non_ascii_bytes_become_question_marks",
     {{"4\xc3\xa7\n\x80\xff\x7f\x01\r\n"}}, "4??\n??\x7f\x01\n"},
    {"non_ascii_byte_after_a_held_cr", {{"\r"}, {"\xe9\n"}}, "\r?\n"},
};

class TextInput : public ::testing::TestWithParam<Case> {};

TEST_P(TextInput, GivesLibf2cTheLineEndsOfText)
{
    // A stale line feed just past a chunk must not pass for the one after a
    // CR; a tiny buffer cuts the pieces at every place.
    for (const char stale : {'\n', '\r', 'x'}) {
        for (const std::size_t buffer_size : {std::size_t{2}, std::size_t{3},
                                              std::size_t{64}}) {
            const Filtered filtered =
                filter(GetParam().pieces, buffer_size, stale,
                       GetParam().read_past_errors);
            const std::string where = "stale byte " +
                                      std::to_string(int{stale}) +
                                      ", buffer " + std::to_string(buffer_size);
            EXPECT_EQ(filtered.text, GetParam().text) << where;
            EXPECT_EQ(filtered.error, GetParam().error) << where;
            EXPECT_TRUE(filtered.guards_intact) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, TextInput, ::testing::ValuesIn(cases),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// A failed read is given back at once: no retry, so input that stays broken
// (standard input a directory) cannot keep the program spinning.
TEST(TextInputError, IsNotRetried)
{
    Script script{{fails_with(EISDIR), fails_with(EISDIR)}};
    text_input input = {scripted_read, &script, false};
    char buffer[16];
    EXPECT_EQ(read_text(input, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(script.reads, 1);
}

}  // namespace
