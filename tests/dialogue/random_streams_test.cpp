// Hundreds of answer streams built from what the read rules know, with a
// fixed seed. Whatever the answers, a run ends by n or by the fatal report,
// and its output is whole dialogue lines in cycle order; where a stream holds
// only plain numbers, the printed results are the model's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "dialogue_text.h"
#include "exposure_model.h"
#include "number_field.h"

namespace {

using namespace dialogue_text;

constexpr unsigned seed = 20261220;
constexpr int stream_count = 300;

// Builds the answer streams from one generator that each draw advances. A stream therefore depends
// on the seed and on all draws before it: adding a draw or a list entry changes the streams that
// follow.
class StreamMaker {
public:
    explicit StreamMaker(unsigned seed) : generator_(seed) {}

    // Both ends of the distribution are included, so the result runs from 0 to bound - 1, and
    // bound must be at least 1.
    int below(int bound)
    {
        return std::uniform_int_distribution<int>(0, bound - 1)(generator_);
    }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const std::vector<T> &choices)
    {
        return choices[static_cast<std::size_t>(below(
            static_cast<int>(choices.size())))];
    }

    // Gives 1 to most digits, never an empty string; leading zeros such as "007" can occur.
    std::string digits(int most)
    {
        std::string text;
        for (int i = 1 + below(most); i > 0; --i)
            text += static_cast<char>('0' + below(10));
        return text;
    }

    // A number in one of the forms a list read takes.
    std::string written_number(bool integer)
    {
        // The empty sign stands twice so that half of the numbers carry none.
        static const std::vector<std::string> signs = {"", "", "-", "+"};
        // Values at and past the limits of a double and of a 32-bit integer: 1e400 overflows,
        // 1e-400 underflows, and 3000000000 exceeds 2147483647. Integer answers draw from this
        // list too, so a count can also get a form with an exponent letter.
        static const std::vector<std::string> special = {
            "-0", "0", "1e400", "-1e400", "1e-400", "4.9e-324",
            "123456789012345678901234567890", "007", "99999999999",
            "-99999999999", "2147483647", "-2147483648", "3000000000",
            "-3000000000", "1e308", "-1.7e308", "2.2e-308", "1e-310"};
        if (chance(10))
            return pick(special);
        std::string text = pick(signs) + digits(4);
        if (!integer) {
            // Gives "12.345", "12.", ".345" or a plain "12". The third form replaces the text,
            // sign included, but the draws already made for it still count.
            switch (below(4)) {
            case 0: text += "." + digits(5); break;
            case 1: text += "."; break;
            case 2: text = pick(signs) + "." + digits(5); break;
            default: break;
            }
        }
        if (chance(30)) {
            static const std::vector<std::string> letters = {
                "e", "E", "d", "D", "e+", "E-", "d-", "D+"};
            static const std::vector<std::string> bare = {"+", "-"};
            // The integer answer takes only the bare-sign exponent.
            text += (integer ? pick(bare) : pick(letters)) + digits(2);
        }
        return text;
    }

    std::string answer_text(bool integer)
    {
        // Null answers, which leave the variable at its previous value: a bare separator, or a
        // repeat count with nothing after it.
        static const std::vector<std::string> nulls = {",", "/", "2*", "3*",
                                                       " ,", "1*"};
        // Not all of these are fatal everywhere: "2.5" and "2e1" are good decimal answers and are
        // refused only where the integer count is read.
        static const std::vector<std::string> junk = {
            "abc", "1e", "4d", "*5", "0*5", "-2*5", ".", "-", "+", "x1",
            "\x01", "2.5", "2e1", "1E", "e5"};
        // One draw decides the kind: 0 to 11 a null, 12 to 17 a repeated value, 18 to 20 junk, and
        // the remaining 79 in 100 a number. The repeat digit may be 0, which is a fatal repetition
        // count.
        const int kind = below(100);
        if (kind < 12)
            return pick(nulls);
        if (kind < 18)
            return digits(1) + "*" + written_number(integer);
        if (kind < 21)
            return pick(junk);
        return written_number(integer);
    }

    std::string continue_text()
    {
        // Answers that begin with n, quoted or not, end the run even in an early cycle; the rest
        // of the stream then stays unread.
        static const std::vector<std::string> answers = {
            "o", "o", "o", "O", "N", "oui", "1", "'o'", "\"O\"", "''",
            "'it''s'", ",", "/", "n", "non", "'n'", "\"n\"", "'n", "\"abc"};
        return pick(answers);
    }

    // One answer line with what may surround the value.
    std::string line(const std::string &text)
    {
        static const std::vector<std::string> blank_lines = {
            "\n", "  \n", "\t\n", "\r\n", " \t \r\n"};
        static const std::vector<std::string> leads = {" ", "\t", "  \t"};
        static const std::vector<std::string> trails = {
            " 5", ",6", " junk", "\t7 8", "/", " 'x'"};
        std::string result;
        // Adds zero or more blank lines: about one answer in ten gets at least one, one in a
        // hundred at least two. The read has to skip them without taking them for nulls.
        while (chance(10))
            result += pick(blank_lines);
        if (chance(15))
            result += pick(leads);
        result += text;
        if (chance(15))
            result += pick(trails);
        result += chance(20) ? "\r\n" : "\n";
        return result;
    }

    std::string mixed_stream()
    {
        std::string stream;
        for (int cycle = 1 + below(3); cycle > 0; --cycle) {
            // The sixth answer, index 5, is the number of exposures, the only one read as an
            // integer.
            for (int answer = 0; answer < 6; ++answer)
                stream += line(answer_text(answer == 5));
            stream += line(cycle == 1 ? "n" : continue_text());
        }
        // The new length runs from 0 to the full size, so the stream may become empty, stop inside
        // a number, or stay whole.
        if (chance(35))  // cut off anywhere
            stream.resize(static_cast<std::size_t>(
                below(static_cast<int>(stream.size()) + 1)));
        return stream;
    }

    // Plain decimal numbers one per line, then o or n; also gives the
    // output the dialogue must print for them.
    std::string plain_stream(std::string &expected_output)
    {
        std::string stream;
        for (int cycle = 1 + below(4); cycle > 0; --cycle) {
            double values[5];
            for (double &value : values) {
                char text[32];
                // One to six significant digits can bring in an exponent: 512.3 with one digit is
                // written "5e+02".
                std::snprintf(text, sizeof text, "%.*g", 1 + below(6),
                              std::uniform_real_distribution<double>(
                                  chance(15) ? -100 : 0, 1000)(generator_));
                stream += text;
                stream += '\n';
                // The model must start from the number as written, not as drawn: for "5e+02" that
                // is 500, which is what the program reads.
                value = std::strtod(text, nullptr);
            }
            // Runs from -5 to 34, so zero and negative counts are compared with the model as well.
            const std::int32_t exposure_count = below(40) - 5;
            stream += std::to_string(exposure_count) + "\n";
            stream += cycle == 1 ? "n\n" : "o\n";

            // The values lie in question order: FWHM, aperture, focal ratio, pixel size, exposure
            // time. The pixel scale is printed and also goes into the magnitude.
            const double pixel_arcsec =
                pixel_scale_arcsec(values[1], values[2], values[3]);
            // The qualifier is needed because the loop variable cycle hides the function of that
            // name.
            expected_output +=
                dialogue_text::cycle(number_field(pixel_arcsec).text,
                                     number_field(limiting_magnitude(
                                         values[0], values[1], pixel_arcsec,
                                         values[4], exposure_count))
                                         .text);
        }
        return stream;
    }

private:
    std::mt19937 generator_;
};

// The line that stands at this place of a cycle, or a pattern for it.
bool is_cycle_line(const std::string &line, std::size_t place)
{
    // A blank, then a blank or minus sign, then INF, NAN, a plain decimal or an exponent form such
    // as "1.E+10". Only the shape is checked here, not the value.
    static const std::string field =
        R"( ( |-)(INF|NAN|0\.|[0-9]+\.[0-9]*|[0-9]\.[0-9]*E[-+][0-9]+))";
    static const std::regex pixel(" ==> 1 pixel = " + field + " \"");
    static const std::regex magnitude(" Magnitude limite = " + field);
    // The question constants include their line end, while line comes without it.
    const std::string with_end = line + "\n";
    // A cycle has 13 lines, places 0 to 12. Places 7, 9 and 11 are the two-blank lines and fall to
    // the default.
    switch (place) {
    case 0: return with_end == fwhm_question;
    case 1: return with_end == aperture_question;
    case 2: return with_end == focal_ratio_question;
    case 3: return with_end == pixel_question;
    case 4: return std::regex_match(line, pixel);
    case 5: return with_end == exposure_question;
    case 6: return with_end == count_question;
    case 8: return std::regex_match(line, magnitude);
    case 10: return line == " -------------------";
    case 12: return with_end == continue_question;
    default: return line == "  ";
    }
}

// Empty, or whole dialogue lines in cycle order; the count of lines.
::testing::AssertionResult whole_cycle_lines(const std::string &output,
                                             std::size_t &line_count)
{
    line_count = 0;
    // This must come before the loop: with a final newline assured, find succeeds for each line.
    // Otherwise npos + 1 would wrap to 0 and the scan would start over.
    if (!output.empty() && output.back() != '\n')
        return ::testing::AssertionFailure() << "cut inside a line";
    for (std::size_t start = 0; start < output.size(); ++line_count) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        // The remainder restarts the order at each cycle, so index 13 must again be the FWHM
        // question.
        if (!is_cycle_line(line, line_count % 13))
            return ::testing::AssertionFailure()
                   << "line " << line_count + 1 << " is \"" << line << '"';
        start = end + 1;
    }
    return ::testing::AssertionSuccess();
}

// Spells out control characters so that a failing stream's trace stays on one line.
std::string visible(const std::string &bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (static_cast<unsigned char>(c) < 32)
            text += "\\x" + std::to_string(static_cast<unsigned char>(c));
        else
            text += c;
    }
    return text;
}

TEST(RandomStreams, EndAllowedWaysWithWholeLines)
{
    StreamMaker maker(seed);
    for (int index = 0; index < stream_count; ++index) {
        // Indexes 0, 3, 6 and so on are plain, which makes 100 of the 300 streams. Both kinds
        // share one maker, so a failing stream can be rebuilt only by making those before it
        // first.
        const bool plain = index % 3 == 0;
        std::string expected_output;
        const std::string input =
            plain ? maker.plain_stream(expected_output) : maker.mixed_stream();
        SCOPED_TRACE("stream " + std::to_string(index) + ": " +
                     visible(input));

        const ChildResult result = run_maglim(input);
        std::size_t line_count = 0;
        EXPECT_TRUE(whole_cycle_lines(result.output, line_count));
        if (result.exited_with(0)) {
            EXPECT_EQ(result.errors, "");
            // The answer n is read only after a cycle's last line, so a normal end means a
            // multiple of 13 lines and at least one cycle.
            EXPECT_TRUE(line_count > 0 && line_count % 13 == 0) << line_count;
        } else {
            // An aborted run may stop after any whole line, so its line count is left unchecked.
            EXPECT_TRUE(ended(result, Ending::aborted));
            EXPECT_TRUE(is_fatal_report_first_line(result.first_error_line()))
                << result.errors;
        }
        // Plain streams hold no nulls or junk and finish with n, so neither an abort nor a
        // differing byte is acceptable.
        if (plain) {
            EXPECT_TRUE(result.exited_with(0));
            EXPECT_EQ(result.output, expected_output);
        }
    }
}

#ifdef MAGLIM_HAS_REFERENCE
// A cross build's program gives, stream for stream, the native build's
// bytes, report and status.
TEST(RandomStreams, MatchTheNativeBuild)
{
    // Another seed gives this comparison streams of its own rather than those of the test above.
    StreamMaker maker(seed + 1);
    ChildOptions native;
    native.reference = true;
    for (int index = 0; index < stream_count; ++index) {
        // The model's output is not needed, since the native run supplies what is expected.
        std::string unused;
        const std::string input = index % 3 == 0 ? maker.plain_stream(unused)
                                                 : maker.mixed_stream();
        SCOPED_TRACE("stream " + std::to_string(index) + ": " +
                     visible(input));
        const ChildResult expected = run_maglim(input, native);
        const ChildResult result = run_maglim(input);
        EXPECT_EQ(result.output, expected.output);
        EXPECT_EQ(result.errors, expected.errors);
        // Compares the raw wait status, so an exit code and a death by signal cannot pass for each
        // other.
        EXPECT_EQ(result.wait_status, expected.wait_status);
    }
}
#endif

}  // namespace
