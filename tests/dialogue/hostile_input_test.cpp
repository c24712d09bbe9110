// Input no person would type, and output that goes away: every run must
// end by the answer n, by the run-time's fatal report, or by the lost-output
// status, with memory bounded by the input it was given.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>

#include "child_process.h"
#include "dialogue_text.h"

namespace {

using namespace dialogue_text;
using namespace std::string_literals;

constexpr auto timeout = std::chrono::seconds(60);

#ifdef MAGLIM_SCALED_DOWN_TESTS
// libf2c grows a text answer 128 bytes at a time. Plain realloc extends the
// block in place, but the sanitizers' realloc copies it every time, so a
// 50 MB answer would take hours; under an emulator every byte is slow. So
// the sanitized and the emulated runs use 1/100 of the sizes. Their
// resident memory is mostly shadow and the quarantine of freed blocks, or
// the emulator's own, so the memory bounds are left out; in the sanitized
// run LeakSanitizer at exit stands in for them.
constexpr std::size_t megabyte = 10 * 1000;
constexpr bool check_resident_memory = false;
#else
constexpr std::size_t megabyte = 1000 * 1000;
constexpr bool check_resident_memory = true;
#endif

// Resident memory a run may need besides what its input forces it to hold.
constexpr long baseline_kib = 16 * 1024;

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

// The inputs are made only when their test runs: built at start-up, their
// hundred megabytes would be made, and copied by every fork, in each of the
// suite's processes.
using InputMaker = std::string (*)();

struct Hostile {
    const char *name;
    InputMaker input;       // sent while maglim waits, then plan_4 and n
    std::string output;     // the whole of standard output, when ended by n
    Ending ending;
};

void PrintTo(const Hostile &hostile, std::ostream *out)
{
    *out << hostile.name;
}

std::string huge_digits() { return std::string(10 * megabyte, '7'); }

const Hostile hostile_inputs[] = {
    {"ten_megabyte_blank_line_before_a_value",
     [] { return std::string(10 * megabyte, ' ') + plan_4 + "o\n"; },
     cycle_4 + cycle_4, Ending::success},
    {"ten_megabytes_after_a_value",
     [] {
         return "4" + std::string(10 * megabyte, 'z') +
                "\n20\n10\n9\n300\n5\no\n";
     },
     cycle_4 + cycle_4, Ending::success},
    {"ten_megabyte_integer_part",
     [] { return huge_digits() + "\n20\n10\n9\n300\n5\no\n"; }, "",
     Ending::success},
    {"ten_megabyte_fraction",
     [] { return "0." + huge_digits() + "\n20\n10\n9\n300\n5\no\n"; }, "",
     Ending::success},
    {"fifty_megabyte_continue_answer",
     [] { return plan_4 + std::string(50 * megabyte, 'o') + "\n"; },
     cycle_4 + cycle_4, Ending::success},
    {"ten_megabyte_quoted_continue_answer",
     [] { return plan_4 + "'" + std::string(10 * megabyte, 'x') + "'\n"; },
     cycle_4 + cycle_4, Ending::success},
    {"nul_continue_answer", [] { return plan_4 + "\0n\n"s; },
     cycle_4 + cycle_4, Ending::success},
    {"nul_in_a_number", [] { return "\0\n"s; }, "", Ending::aborted},
    {"nul_after_a_number", [] { return "4\0\n20\n10\n9\n300\n5\no\n"s; },
     cycle_4 + cycle_4, Ending::success},
    {"accented_letters", [] { return "\xc3\xa9\n"s; }, "", Ending::aborted},
    {"fullwidth_digit", [] { return "\xef\xbc\x94\n"s; }, "",
     Ending::aborted},
    {"unicode_minus", [] { return "\xe2\x88\x92" "4\n"s; }, "",
     Ending::aborted},
    {"non_ascii_continue_answer",
     [] { return plan_4 + "\xc3\xa9t\xc3\xa9\n"; }, cycle_4 + cycle_4,
     Ending::success},
    {"random_bytes_1", [] { return random_bytes(megabyte, 1); }, "",
     Ending::aborted},
    {"random_bytes_2", [] { return random_bytes(megabyte, 2); }, "",
     Ending::aborted},
    {"random_bytes_3", [] { return random_bytes(megabyte, 3); }, "",
     Ending::aborted},
};

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsCleanlyWithBoundedMemory)
{
    const Hostile &hostile = GetParam();
    const std::string input = hostile.input();
    ChildProcess child;
    child.send(input);
    if (hostile.ending == Ending::success) {
        // Measure while maglim still runs, once it has taken all of it.
        ASSERT_TRUE(child.wait_for_output_ending(fwhm_question, timeout));
        ASSERT_TRUE(child.wait_until_reading(timeout));
        const long input_kib = static_cast<long>(input.size() / 1024);
        if (check_resident_memory) {
            EXPECT_LE(child.peak_memory_kib(), baseline_kib + 2 * input_kib);
        }
        child.send(plan_4 + "n\n");
    }
    const ChildResult result = child.finish(timeout);
    EXPECT_TRUE(ended(result, hostile.ending));
    if (hostile.ending == Ending::success) {
        EXPECT_EQ(result.errors, "");
    }
    if (hostile.ending == Ending::aborted) {
        EXPECT_TRUE(is_fatal_report_first_line(result.first_error_line()))
            << result.errors;
    } else if (!hostile.output.empty()) {
        EXPECT_EQ(result.output, hostile.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, HostileInput,
                         ::testing::ValuesIn(hostile_inputs),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

std::string cycles(int count)
{
    std::string answers;
    for (int i = 0; i < count; ++i)
        answers += plan_4 + "o\n";
    return answers;
}

TEST(ManyCycles, MemoryStaysFlatOverAMillionCycles)
{
    ChildProcess child;
    child.discard_output();
    child.send(cycles(10'000));
    ASSERT_TRUE(child.wait_until_reading(timeout));
    const long after_ten_thousand_kib = child.peak_memory_kib();
    const std::string batch = cycles(10'000);
    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE(child.send(batch));
    ASSERT_TRUE(child.wait_until_reading(timeout));
    if (check_resident_memory) {
        EXPECT_LE(child.peak_memory_kib(), after_ten_thousand_kib + 64);
    }
    child.send(plan_4 + "n\n");
    const ChildResult result = child.finish(timeout);
    EXPECT_TRUE(ended(result, Ending::success));
    EXPECT_EQ(result.errors, "");
}

// Output that goes away must end the run, however much input is left.
struct LostOutput {
    const char *name;
    ChildOptions options;
    bool reader_quits;         // close the reading end after the first line
    int signal_number;         // the run ends by this signal, or
    const char *error_line;    // by status 1 with this line
};

void PrintTo(const LostOutput &lost, std::ostream *out) { *out << lost.name; }

const LostOutput lost_outputs[] = {
    {"reader_quits", {}, true, SIGPIPE, ""},
    {"reader_quits_with_broken_pipe_ignored",
     {OutputTarget::pipe, false, true}, true, 0,
     "maglim: write error: Broken pipe"},
    {"output_full", {OutputTarget::dev_full}, false, 0,
     "maglim: write error: No space left on device"},
    {"output_closed", {OutputTarget::closed}, false, 0,
     "maglim: write error: Bad file descriptor"},
};

class OutputGoesAway : public ::testing::TestWithParam<LostOutput> {};

TEST_P(OutputGoesAway, EndsTheRunPromptly)
{
    const LostOutput &lost = GetParam();
    ChildProcess child(lost.options);
    if (lost.reader_quits) {
        ASSERT_TRUE(child.wait_for_output_ending(fwhm_question, timeout));
        child.close_output();
    }
    // Endless input: a run that ignores the lost output never stops
    // taking it; give up after some 200 MB.
    const std::string batch = cycles(10'000);
    int batches = 0;
    while (child.send(batch) && batches < 1000)
        ++batches;
    EXPECT_LT(batches, 1000) << "maglim went on taking input";
    const ChildResult result = child.finish(timeout);
    if (lost.signal_number != 0) {
        EXPECT_TRUE(result.killed_by(lost.signal_number)) << result.wait_status;
    } else {
        EXPECT_TRUE(result.exited_with(1)) << result.wait_status;
        EXPECT_EQ(result.errors, lost.error_line + "\n"s);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputGoesAway,
                         ::testing::ValuesIn(lost_outputs),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
