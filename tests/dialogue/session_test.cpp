// The program end to end: answers in, bytes, first report line and status
// out.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "child_process.h"
#include "dialogue_text.h"

namespace {

using namespace std::string_literals;

using namespace dialogue_text;

const std::string cycle_1 = cycle("  0.928191628", "  18.0462916");
const std::string cycle_2 = cycle("  9.9007107", "  18.16839");
const std::string cycle_3 = cycle("  0.865283201", "  18.9845765");

struct Session {
    const char *name;
    std::string input;
    std::string output;
    std::string first_error_line;  // empty: nothing on standard error
    Ending ending;
    OutputTarget target = OutputTarget::pipe;
    InputSource source = InputSource::pipe;
    // Runs, each with its own address layout, that must all give these
    // bytes: a reading that depends on memory would differ between them.
    int runs = 1;
};

void PrintTo(const Session &session, std::ostream *out)
{
    *out << session.name;
}

const std::string invalid_number =
    "invalid number: incomprehensible list input";
// The lines that follow the first line of the report on a read of unit 5.
const std::string report_state =
    "apparent state: unit 5 (unnamed)\n"
    "last format: list io\n"
    "lately reading direct formatted external IO\n";

// The first cycle with one null answer: the answer keeps its start value
// (zero; a blank for the continue answer), and the others are plan_4's.
std::string plan_4_with_null_answer(int answer)
{
    const char *answers[] = {"4", "20", "10", "9", "300", "5"};
    std::string input;
    for (int i = 0; i < 6; ++i)
        input += (i == answer ? std::string(",") : answers[i]) + "\n";
    return input + "n\n";
}
const std::string end_of_file = "list in: end of file";
const std::string full_output = "maglim: write error: No space left on device";

// Plans that never end with n, to fill more than one output buffer.
std::string plans_without_end(int count)
{
    std::string input;
    for (int i = 0; i < count; ++i)
        input += plan_4 + "o\n";
    return input;
}

// On a French keyboard without Shift, the digit row types é for 2, ç for 9
// and à for 0: UTF-8 bytes, or single Latin-1 ones.
const std::string e_acute = "\xc3\xa9";
const std::string c_cedilla = "\xc3\xa7";
const std::string a_grave = "\xc3\xa0";
const std::string latin1_e_acute = "\xe9";
const std::string latin1_c_cedilla = "\xe7";
constexpr int layout_runs = 10;
const std::string read_after_end = "read start: end of file";

const Session sessions[] = {
    {"example", plan_4 + "n\n", cycle_4, "", Ending::success},
    {"several_cycles",
     "4\n20\n10\n9\n600\n10\no\n4\n10\n5\n24\n600\n10\nO\n"
     "3\n28\n6.3\n7.4\n300\n1\nnon\n",
     cycle_1 + cycle_2 + cycle_3, "", Ending::success},
    {"continue_answers_by_first_character",
     plan_4 + "oui\n" + plan_4 + "N\n" + plan_4 + "7\n" + plan_4 +
         ",\n" + plan_4 + "\"n\"\n",
     cycle_4 + cycle_4 + cycle_4 + cycle_4 + cycle_4, "", Ending::success},
    {"quoted_n_ends", plan_4 + "'n'\n", cycle_4, "", Ending::success},
    {"null_answers_keep_previous_cycle",
     "4\n20\n10\n9\n600\n10\no\n/\n,\n,\n,\n,\n,\nn\n", cycle_1 + cycle_1,
     "", Ending::success},
    {"null_pixel_answer_keeps_microns",
     plan_4 + "o\n4\n20\n10\n,\n300\n5\nn\n", cycle_4 + cycle_4, "",
     Ending::success},
    {"first_cycle_null_answers_start_at_zero", ",\n,\n,\n,\n,\n,\n,\n"s +
                                                   plan_4 + "n\n",
     cycle("  NAN", "  NAN") + cycle_4, "", Ending::success},
    {"fwhm_starts_at_zero", plan_4_with_null_answer(0),
     cycle("  0.928191628", "  20.5613476"), "", Ending::success},
    {"aperture_starts_at_zero", plan_4_with_null_answer(1),
     cycle("  648000.", " -INF"), "", Ending::success},
    {"focal_ratio_starts_at_zero", plan_4_with_null_answer(2),
     cycle("  648000.", "  6.5493389"), "", Ending::success},
    {"pixel_starts_at_zero", plan_4_with_null_answer(3),
     cycle("  0.", " -INF"), "", Ending::success},
    {"exposure_starts_at_zero", plan_4_with_null_answer(4),
     cycle("  0.928191628", " -INF"), "", Ending::success},
    {"count_starts_at_zero", plan_4_with_null_answer(5),
     cycle("  0.928191628", "  18.1250801"), "", Ending::success},
    {"continue_answer_starts_other_than_n", plan_4 + ",\n" + plan_4 + "n\n",
     cycle_4 + cycle_4, "", Ending::success},
    {"ninth_digit_follows_the_last_bit",
     "4\n20\n10\n9\n300.0000062840856\n5\nn\n",
     cycle("  0.928191628", "  17.6515112"), "", Ending::success},
    {"repeat_counts_and_exponent_forms",
     "3*4\n2d1\n1+1\n9.\n3E2\n005\nn\n" + "2*\n0.2e2\n1D1\n.9e1\n3e+2\n5\nn\n"s,
     cycle_4, "", Ending::success},
    {"repeat_count_alone_is_null", plan_4 + "o\n2*\n2*\n2*\n2*\n2*\n2*\nn\n",
     cycle_4 + cycle_4, "", Ending::success},
    {"blank_lines_tabs_crlf_and_extra_values",
     "\n\t 4\t\n\n20 10\n10\r\n9,5\n300abc\n5 6\r\n\r\n  n x\r\n", cycle_4,
     "", Ending::success},
    {"minus_zero_pixel", "4\n20\n10\n-0\n300\n5\nn\n",
     cycle("  0.", " -INF"), "", Ending::success},
    {"count_out_of_range", "4\n20\n10\n9\n300\n99999999999\nn\n",
     cycle("  0.928191628", "  NAN"), "", Ending::success},
    // Outside the 32-bit range the count is -2147483648 on every
    // architecture (ARM's conversion would saturate the first to
    // 2147483647 and print 7.19161509).
    {"count_above_range", "4\n20\n10\n9\n300\n3000000000\nn\n",
     cycle("  0.928191628", "  NAN"), "", Ending::success},
    {"count_below_range", "4\n20\n10\n9\n300\n-3000000000\nn\n",
     cycle("  0.928191628", "  NAN"), "", Ending::success},
    {"final_n_without_line_end", plan_4 + "n", cycle_4, "",
     Ending::success},
    // Just inside the range: moving its lower end would give 48.4766487.
    {"count_just_above_lowest",
     "0\n20\n10\n0\n4831838208000\n-2147483641\nn\n",
     cycle("  0.", "  46.1591232"), "", Ending::success},
    // The range's upper end: ARM would saturate it to 2147483647.
    {"count_at_upper_end", "4\n20\n10\n9\n300\n2147483648\nn\n",
     cycle("  0.928191628", "  NAN"), "", Ending::success},

    // A byte above 127 ends a number like any letter, the same on every run.
    {"cedilla_ends_a_number", "4\n4" + c_cedilla + "\n10\n9\n300\n5\nn\n",
     cycle("  4.64095814", "  17.0664975"), "", Ending::success,
     OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"latin1_cedilla_ends_a_number",
     "4\n4" + latin1_c_cedilla + "\n10\n9\n300\n5\nn\n",
     cycle("  4.64095814", "  17.0664975"), "", Ending::success,
     OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"acute_after_a_digit", "4\n2" + e_acute + "\n10\n9\n300\n5\nn\n",
     cycle("  9.28191628", "  15.5613476"), "", Ending::success,
     OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"non_ascii_ends_the_count",
     "4\n20\n10\n9\n300\n5" + latin1_e_acute + "\nn\n", cycle_4, "",
     Ending::success, OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"non_ascii_continue_answer_goes_on",
     plan_4 + e_acute + "\n" + plan_4 + latin1_e_acute + "\n" + plan_4 +
         "n\n",
     cycle_4 + cycle_4 + cycle_4, "", Ending::success, OutputTarget::pipe,
     InputSource::pipe, layout_runs},

    {"letters_for_a_number", "abc\n", fwhm_question, invalid_number,
     Ending::aborted},
    {"lone_point", "4\n.\n", fwhm_question + aperture_question,
     invalid_number, Ending::aborted},
    {"lone_sign", "4\n20\n10\n-\n", first_four_questions, invalid_number,
     Ending::aborted},
    {"accents_for_digits", "4\n" + e_acute + a_grave + "\n",
     fwhm_question + aperture_question, invalid_number, Ending::aborted,
     OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"latin1_accent_for_a_digit", "4\n" + latin1_e_acute + "\n",
     fwhm_question + aperture_question, invalid_number, Ending::aborted,
     OutputTarget::pipe, InputSource::pipe, layout_runs},
    {"exponent_without_digits", "1e\n", fwhm_question,
     "exponent field: incomprehensible list input", Ending::aborted},
    {"repeat_count_missing", "4\n*5\n", fwhm_question + aperture_question,
     "bad repetition count: incomprehensible list input", Ending::aborted},
    {"repeat_count_zero", "0*5\n", fwhm_question,
     "bad repetition count: incomprehensible list input", Ending::aborted},
    {"decimal_count", "4\n20\n10\n9\n300\n2.5\n",
     first_four_questions + " ==> 1 pixel =   0.928191628 \"\n" +
         exposure_question + count_question,
     "invalid integer: read unexpected character", Ending::aborted},
    {"exponent_in_count", "4\n20\n10\n9\n300\n2e1\n",
     first_four_questions + " ==> 1 pixel =   0.928191628 \"\n" +
         exposure_question + count_question,
     "invalid integer: read unexpected character", Ending::aborted},
    {"empty_input", "", fwhm_question, end_of_file, Ending::aborted},
    {"input_ends_inside_a_cycle", "4\n20\n",
     fwhm_question + aperture_question + focal_ratio_question, end_of_file,
     Ending::aborted},
    {"input_ends_at_the_continue_question", plan_4, cycle_4, end_of_file,
     Ending::aborted},
    {"last_answer_without_line_end", "4\n20\n10\n9\n300\n5", cycle_4,
     read_after_end, Ending::aborted},
    {"unclosed_quote", plan_4 + "'n\n", cycle_4 + fwhm_question,
     read_after_end, Ending::aborted},
    {"fatal_failure_keeps_file_output", plan_4 + "o\nabc\n",
     cycle_4 + fwhm_question, invalid_number, Ending::aborted,
     OutputTarget::file},
    // `> log 2>&1`: the report follows the question whose answer failed.
    {"combined_log_reads_in_order", "4\n20\nabc\n",
     fwhm_question + aperture_question + focal_ratio_question +
         invalid_number + "\n" + report_state,
     "", Ending::aborted, OutputTarget::file_with_errors},
    {"input_is_a_directory", "", fwhm_question, end_of_file, Ending::aborted,
     OutputTarget::pipe, InputSource::directory},
    {"input_closed", "", fwhm_question, end_of_file, Ending::aborted,
     OutputTarget::pipe, InputSource::closed},
    // libf2c's exit step cuts a file opened with `1<>` to what was written.
    {"exit_step_cuts_a_longer_file", plan_4 + "n\n", cycle_4, "",
     Ending::success, OutputTarget::longer_file},

    {"full_output", plan_4 + "n\n", "",
     "maglim: write error: No space left on device", Ending::failure,
     OutputTarget::dev_full},
    {"closed_output", plan_4 + "n\n", "",
     "maglim: write error: Bad file descriptor", Ending::failure,
     OutputTarget::closed},
    {"output_sealed_against_writing", plan_4 + "n\n", "",
     "maglim: write error: Operation not permitted", Ending::failure,
     OutputTarget::sealed},
    // Input that never waits: the lost output is found when a buffer is
    // written, before the input runs out.
    {"full_output_with_a_ready_file", plans_without_end(20), "", full_output,
     Ending::failure, OutputTarget::dev_full, InputSource::file},
    // Nothing was ever flushed before the end of input: the report on the
    // read comes first, whatever then happens to the output.
    {"full_output_with_an_empty_file", "", "", end_of_file, Ending::aborted,
     OutputTarget::dev_full, InputSource::file},
    {"closed_output_with_an_empty_file", "", "", end_of_file,
     Ending::aborted, OutputTarget::closed, InputSource::file},
};

class SessionTable : public ::testing::TestWithParam<Session> {};

TEST_P(SessionTable, WritesExactlyTheseBytes)
{
    const Session &session = GetParam();
    ChildOptions options;
    options.output = session.target;
    options.input = session.source;
    if (session.source == InputSource::file)
        options.initial_input = session.input;
    for (int run = 1; run <= session.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ChildResult result = run_maglim(
            session.source == InputSource::file ? "" : session.input, options);
        EXPECT_EQ(result.output, session.output);
        EXPECT_EQ(result.first_error_line(), session.first_error_line);
        EXPECT_TRUE(ended(result, session.ending));
        if (session.ending == Ending::aborted &&
            session.target != OutputTarget::file_with_errors) {
            EXPECT_NE(result.errors.find(report_state), std::string::npos)
                << result.errors;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTable, ::testing::ValuesIn(sessions),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

constexpr auto question_timeout = std::chrono::seconds(10);

// A front-end that answers each question only once it has read it: every
// question must come through the pipe before maglim waits for its answer.
TEST(DrivenThroughPipes, EachQuestionArrivesBeforeItsAnswer)
{
    ChildProcess child;
    const std::pair<std::string, std::string> exchanges[] = {
        {fwhm_question, "4\n"},       {aperture_question, "20\n"},
        {focal_ratio_question, "10\n"}, {pixel_question, "9\n"},
        {exposure_question, "300\n"}, {count_question, "5\n"},
        {continue_question, "o\n"},   {fwhm_question, "4\n"},
        {aperture_question, "20\n"},  {focal_ratio_question, "10\n"},
        {pixel_question, "9\n"},      {exposure_question, "300\n"},
        {count_question, "5\n"},      {continue_question, "n\n"},
    };
    for (const auto &[question, answer] : exchanges) {
        ASSERT_TRUE(child.wait_for_output_ending(question, question_timeout))
            << "still waiting for" << question << "after:\n"
            << child.output_so_far();
        child.send(answer);
    }
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output, cycle_4 + cycle_4);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.exited_with(0));
}

// A CRLF line end whose two halves arrive apart is still one line end, so
// the blank CRLF line before the answer is skipped.
TEST(DrivenThroughPipes, CarriageReturnAndLineFeedMayArriveApart)
{
    ChildProcess child;
    ASSERT_TRUE(child.wait_for_output_ending(fwhm_question, question_timeout));
    for (const char *part : {"\r", "\n4\r", "\n"}) {
        child.send(part);
        ASSERT_TRUE(child.wait_until_reading(question_timeout));
    }
    child.send("20\r\n10\r\n9\r\n300\r\n5\r\n\r\nn\r\n");
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output, cycle_4);
    EXPECT_EQ(result.first_error_line(), "");
    EXPECT_TRUE(result.exited_with(0));
}

struct CaughtSignal {
    const char *name;
    int signal_number;
    const char *message;  // the whole of standard error, without line end
    Ending ending;
};

void PrintTo(const CaughtSignal &caught, std::ostream *out)
{
    *out << caught.name;
}

class SignalWhileWaiting : public ::testing::TestWithParam<CaughtSignal> {};

TEST_P(SignalWhileWaiting, EndsTheRunWithItsMessage)
{
    ChildProcess child;
    child.send("4\n");
    ASSERT_TRUE(child.wait_for_output_ending(aperture_question,
                                             question_timeout));
    ASSERT_TRUE(child.wait_until_reading(question_timeout));
    child.signal(GetParam().signal_number);
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output, fwhm_question + aperture_question);
    EXPECT_EQ(result.errors, GetParam().message + "\n"s);
    EXPECT_TRUE(ended(result, GetParam().ending));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileWaiting,
    ::testing::Values(
        CaughtSignal{"interrupt", SIGINT, "Interrupt", Ending::failure},
        CaughtSignal{"termination", SIGTERM, "Killed", Ending::failure},
        CaughtSignal{"floating_exception", SIGFPE, "Floating Exception",
                     Ending::aborted},
        CaughtSignal{"abort", SIGABRT, "IOT Trap", Ending::aborted}),
    [](const auto &info) { return std::string(info.param.name); });

// libf2c's own start-up would also catch these; maglim leaves them alone.
TEST(SignalWhileWaiting, OthersKeepTheirDefaultAction)
{
    for (int signal_number : {SIGQUIT, SIGTRAP, SIGHUP}) {
        ChildProcess child;
        ASSERT_TRUE(
            child.wait_for_output_ending(fwhm_question, question_timeout));
        ASSERT_TRUE(child.wait_until_reading(question_timeout));
        child.signal(signal_number);
        const ChildResult result = child.finish();
        EXPECT_TRUE(result.killed_by(signal_number)) << signal_number;
        EXPECT_EQ(result.errors, "") << signal_number;
    }
}

TEST(SignalWhileWaiting, InterruptIgnoredAtStartStaysIgnored)
{
    ChildOptions options;
    options.ignore_interrupts = true;
    ChildProcess child(options);
    ASSERT_TRUE(child.wait_for_output_ending(fwhm_question, question_timeout));
    ASSERT_TRUE(child.wait_until_reading(question_timeout));
    child.signal(SIGINT);
    child.send(plan_4 + "n\n");
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output, cycle_4);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.exited_with(0));
}

}  // namespace

namespace {

// libf2c's exit step, seen from outside: on a file opened with `1<>` that
// holds more than maglim writes, it cuts the file to what was written, after
// an interrupt as after n (for n, see exit_step_cuts_a_longer_file).
TEST(ExitStep, CutsALongerFileAfterAnInterrupt)
{
    ChildOptions options;
    options.output = OutputTarget::longer_file;
    ChildProcess child(options);
    ASSERT_TRUE(child.wait_until_reading(question_timeout));
    child.signal(SIGINT);
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output, fwhm_question);
    EXPECT_EQ(result.errors, "Interrupt\n");
    EXPECT_TRUE(result.exited_with(1));
}

// No answer ever comes, so only the flush before the first wait can find
// that the output is lost.
TEST(LostOutput, IsFoundAtTheFlushBeforeAWait)
{
    ChildOptions options;
    options.output = OutputTarget::dev_full;
    ChildProcess child(options);
    const ChildResult result =
        child.finish(question_timeout, /*end_input=*/false);
    EXPECT_EQ(result.errors, "maglim: write error: No space left on device\n");
    EXPECT_TRUE(result.exited_with(1));
}

// Answers that are all there already are never flushed question by
// question: standard output is written a buffer at a time, and flushed once
// when maglim finally waits.
TEST(BatchInput, PaysNoWritePerQuestion)
{
    constexpr int cycles = 1000;
    ChildOptions options;
    for (int i = 0; i < cycles; ++i)
        options.initial_input += plan_4 + "o\n";
    ChildProcess child(options);
    ASSERT_TRUE(child.wait_until_reading(question_timeout));
    const long buffers = static_cast<long>(cycles * cycle_4.size() / 4096);
    EXPECT_LE(child.write_calls(), buffers + 4);
    child.send(plan_4 + "n\n");
    const ChildResult result = child.finish();
    EXPECT_EQ(result.output.size(), (cycles + 1) * cycle_4.size());
    EXPECT_TRUE(result.exited_with(0));
}

}  // namespace
