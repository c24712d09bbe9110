// The command line's option table against what the user is shown of it:
// --help, both manual pages and the bash completion name every option of
// the table and none else; and the table's modes refuse, in one line, an
// option that its mode would ignore.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Holds the texts about the command line's options, and the parser that reads them, to one table.
// The first group of tests reduces each text to a set of "--name" strings: table_names() for
// option_entries(), described_options() for a manual page loaded by read_file(), completed() for
// what bash offers. The sets are then compared. The second group hands parse_command_line() a
// mutable argv and checks the outcome, the exact message and the dates left in plan_request. The
// parser runs inside the test process, the completion in a bash child that loads the completion
// script.
std::set<std::string> table_names()
{
    // A set makes the comparisons independent of the order in which the table, the help or the
    // completion lists its names.
    std::set<std::string> names;
    for (const option_entry &entry : option_entries())
        names.insert(std::string("--") + entry.name);
    return names;
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened gives an empty string and no error, so a caller has to treat
    // empty text as a failed read.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options that a manual page's items describe: ".TP" or ".TQ", then
// ".B \-\-name" or ".BI \-\-name ...".
std::set<std::string> described_options(const std::string &page)
{
    std::set<std::string> names;
    std::istringstream lines(page);
    std::string line;
    // True when the line before was ".TP" or ".TQ". Without it, a bold option name in running text
    // would count as described, although it has no item of its own.
    bool item = false;
    // The first group captures the escaped name and stops at the first character that is not a
    // lower-case letter, a backslash or a hyphen. From ".BI \-\-focal\-ratio ..." it takes
    // "\-\-focal\-ratio", which the replacement below turns into "--focal-ratio".
    const std::regex described(R"(^\.BI? ((\\-)+[a-z\\-]*))");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (item && std::regex_search(line, match, described))
            names.insert(std::regex_replace(match[1].str(), std::regex(R"(\\-)"),
                                            "-"));
        // Set after the match, so that the flag describes the previous line when the next one is
        // read. A line that is neither tag clears it again.
        item = line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0;
    }
    return names;
}

TEST(OptionTable, HelpShowsEachOptionOnceWithItsArgument)
{
    const std::string help = usage_text();
    std::set<std::string> shown;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        // Two blanks and two dashes at the very start mark an option's own line; continuation
        // lines are indented further and are passed over.
        if (line.rfind("  --", 0) != 0)
            continue;
        // In "  --fwhm ARCSEC" the search from 2 finds the blank at 8, so six characters,
        // "--fwhm", are taken. Without a blank the length is huge and the rest of the line is
        // taken. The insertion reports false for a name seen before, which catches an option shown
        // twice.
        EXPECT_TRUE(shown.insert(line.substr(2, line.find(' ', 2) - 2)).second)
            << line;
    }
    EXPECT_EQ(shown, table_names());
    for (const option_entry &entry : option_entries()) {
        // The leading newline ties the name to the start of a line, so a mention inside another
        // option's help does not count. An entry without an argument is sought by its name alone.
        const std::string head = std::string("\n  --") + entry.name +
                                 (entry.argument ? std::string(" ") + entry.argument
                                                 : std::string());
        const std::size_t at = help.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        // Then its help, on the same line or the next.
        const char after = help[at + head.size()];
        // A blank or a newline here proves that the name and argument end where the table says,
        // rather than being the start of a longer word. At the end of the help the character read
        // is the terminating null, which fails the check.
        EXPECT_TRUE(after == ' ' || after == '\n') << head;
    }
}

TEST(OptionTable, ManualPagesDescribeEveryOption)
{
    for (const char *page : {MAGLIM_PLAN_MAN_PAGE, MAGLIM_PLAN_FRENCH_MAN_PAGE}) {
        const std::string text = read_file(page);
        // Stops at a page that could not be read, which would otherwise show up as a page that
        // describes no option.
        ASSERT_FALSE(text.empty()) << page;
        EXPECT_EQ(described_options(text), table_names()) << page;
    }
}

// A --summary whose nights all lack darkness ends with status 1: --help
// and both manual pages' status 1 say so.
TEST(OptionTable, StatusOneNamesTheSummaryWithoutDarkness)
{
    const std::string help = usage_text();
    // The search for " 1 " starts from this heading, because the same characters may stand earlier
    // in the help.
    const std::size_t status = help.find("Exit status:");
    ASSERT_NE(status, std::string::npos);
    const std::size_t one = help.find(" 1 ", status);
    // Cut off where status 2 begins, so that a --summary named elsewhere in the help cannot
    // satisfy the check.
    const std::string one_says =
        help.substr(one, help.find("2 on a usage error", one) - one);
    EXPECT_NE(one_says.find("--summary"), std::string::npos) << one_says;
    for (const char *page : {MAGLIM_PLAN_MAN_PAGE, MAGLIM_PLAN_FRENCH_MAN_PAGE}) {
        const std::string text = read_file(page);
        // The last ".B 0" item opens the list of statuses, and status 1 is the first ".B 1" item
        // after it. If either is missing the result is npos and the assertion below stops the test
        // before the slice is taken.
        const std::size_t from = text.find("\n.B 1\n", text.rfind("\n.B 0\n"));
        ASSERT_NE(from, std::string::npos) << page;
        const std::string item =
            text.substr(from, text.find("\n.B 2\n", from) - from);
        EXPECT_NE(item.find(".BR \\-\\-summary"), std::string::npos)
            << page << item;
    }
}

// What the completion offers at the end of line, by bash itself: the
// completion script loaded, the line split as bash splits it.
std::vector<std::string> completed(const std::string &line)
{
    // Sets up by hand the variables that bash gives a completion function. The leading
    // "maglim-plan" of the line is replaced by the program's path. Since read drops a trailing
    // blank, a line that ends in one gets an extra empty word: "--channels " then completes a new
    // word instead of "--channels" itself. COMP_CWORD is the last word's index.
    const std::string script =
        "source '" MAGLIM_PLAN_COMPLETION "'\n"
        "COMP_LINE='" MAGLIM_PLAN_PROGRAM "'${1#maglim-plan}\n"
        "COMP_POINT=${#COMP_LINE}\n"
        "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
        "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_maglim_plan\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // The script is wrapped in single quotes, so each quote inside it becomes '\''. The line is
    // passed as $1, with "bash" as $0, and is not escaped: it must hold no single quote. The
    // timeout ends a completion that hangs.
    const std::string command = "timeout 20 bash -c " + std::string("'") +
                                std::regex_replace(script, std::regex("'"),
                                                   "'\\''") +
                                "' bash '" + line + "'";
    std::vector<std::string> words;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return words;
    char buffer[4096];
    std::string output;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    std::istringstream lines(output);
    std::string word;
    // With nothing offered, printf still prints one empty line; dropping empty lines turns that
    // into an empty list.
    while (std::getline(lines, word))
        if (!word.empty())
            words.push_back(word);
    return words;
}

TEST(OptionTable, CompletionOffersEveryOptionAndTheirArguments)
{
    if (MAGLIM_PLAN_EMULATED)
        GTEST_SKIP() << "the completion runs the program natively";
    // A file whose name ends in a digit, as a value's number does.
    char folder_template[] = "/tmp/maglim-completion-XXXXXX";
    const std::string folder = mkdtemp(folder_template);
    const std::string frame = folder + "/night1";
    std::ofstream(frame) << "";
    const std::vector<std::string> offered = completed("maglim-plan --");
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()),
              table_names());
    for (const option_entry &entry : option_entries()) {
        // Whether a value is read and whether the help names an argument are separate facts in the
        // table; the value tests need both.
        if (entry.argument == nullptr || !entry.takes_value)
            continue;
        const std::string argument = entry.argument;
        const std::string line = std::string("maglim-plan --") + entry.name + " ";
        // An argument shaped like "A|B" is a list of words to offer. One that also contains a dot,
        // such as a choice of file names, is not, and falls to the file case below if it starts
        // with "FILE". Arguments of other shapes are not checked here.
        if (argument.find('|') != std::string::npos &&
            argument.find('.') == std::string::npos) {
            // A choice of words: each of them.
            std::set<std::string> words;
            std::istringstream split(std::regex_replace(argument, std::regex("\\|"), " "));
            for (std::string word; split >> word;)
                words.insert(word);
            const std::vector<std::string> given = completed(line);
            EXPECT_EQ(std::set<std::string>(given.begin(), given.end()), words)
                << line;
        } else if (argument.rfind("FILE", 0) == 0 || argument == "FRAME") {
            // A file: the completion script's own, among the others.
            EXPECT_EQ(completed(line + folder + "/night"),
                      std::vector<std::string>{frame})
                << line;
        }
    }
    // --measure's and --calibrate's frames are files too, after any option
    // that takes no value.
    for (const char *mode : {"--measure", "--calibrate"})
        for (const option_entry &entry : option_entries()) {
            if (entry.takes_value)
                continue;
            // The frame is typed in full, so it should complete to itself. An option wrongly
            // thought to take a value would swallow the frame as that value.
            EXPECT_EQ(completed(std::string("maglim-plan ") + mode + " --" +
                                entry.name + " " + frame),
                      std::vector<std::string>{frame})
                << mode << " --" << entry.name;
        }
    // The file goes first, because rmdir removes only an empty folder.
    std::remove(frame.c_str());
    rmdir(folder.c_str());
}

// --channels completes each channel once, after the list typed so far.
TEST(OptionTable, CompletionOffersTheChannelsNotYetListed)
{
    if (MAGLIM_PLAN_EMULATED)
        GTEST_SKIP() << "the completion runs the program natively";
    const struct {
        const char *line;
        // Whole replacement words, in the order offered: bash replaces the word being typed, so
        // after "G,R," the offer is "G,R,B" and not just "B". With all four listed nothing is left
        // to offer.
        std::vector<std::string> offered;
    } cases[] = {
        {"maglim-plan --channels ", {"R", "G", "B", "all"}},
        {"maglim-plan --channels a", {"all"}},
        {"maglim-plan --channels G,R,", {"G,R,B", "G,R,all"}},
        {"maglim-plan --channels all,R,G,", {"all,R,G,B"}},
        {"maglim-plan --channels R,G,B,all,", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(completed(c.line), c.offered) << c.line;
}

struct ModeCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char *name;
    std::vector<std::string> arguments;
    parse_outcome outcome;
    const char *message;  // "" where none is said
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const ModeCase &c, std::ostream *out) { *out << c.name; }

class OptionModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OptionModes, AreTheTables)
{
    const ModeCase &c = GetParam();
    // Owns the characters that argv points to. It must be complete before the pointers are taken,
    // since a later insertion could move the strings.
    std::vector<std::string> texts = {"maglim-plan"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    // Ends argv as main's argv ends, with a null that the count passed below leaves out.
    argv.push_back(nullptr);
    plan_request request;
    std::string message;
    EXPECT_EQ(parse_command_line(static_cast<int>(texts.size()), argv.data(),
                                 request, message),
              c.outcome);
    EXPECT_EQ(message, c.message);
}

// Has to stay above mode_cases, whose initializer already uses it: objects at namespace scope are
// built in the order in which they stand.
const std::vector<std::string> scale = {"--aperture", "20", "--focal-ratio",
                                        "5", "--pixel", "3.76"};

std::vector<std::string> plus(std::vector<std::string> a,
                              const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Position must not matter: fwhm_under_measure gives --fwhm before --measure and is still refused.
// When two modes meet, as in measure_under_list, the message names --measure as the stranger to
// --list-instruments.
const ModeCase mode_cases[] = {
    // What --measure would ignore.
    {"plot_under_measure", {"--measure", "--plot", "a.svg", "f.fits"},
     parse_outcome::usage_error, "--plot: not for --measure"},
    {"axis_under_measure", {"--measure", "--x", "fwhm", "f.fits"},
     parse_outcome::usage_error, "--x: not for --measure"},
    {"fwhm_under_measure", {"f.fits", "--fwhm", "3", "--measure"},
     parse_outcome::usage_error, "--fwhm: not for --measure"},
    {"night_under_measure", {"--measure", "--night", "2027-03-22", "f.fits"},
     parse_outcome::usage_error, "--night: not for --measure"},
    {"sky_from_under_measure", {"--measure", "--sky-from", "g.fits", "f.fits"},
     parse_outcome::usage_error, "--sky-from: not for --measure"},
    {"gains_under_measure", {"--measure", "--gain", "3,4", "f.fits"},
     parse_outcome::usage_error, "--gain '3,4': give one value for --measure"},
    {"range_under_measure", {"--measure", "--exposure", "1..2min", "f.fits"},
     parse_outcome::usage_error,
     "--exposure '1..2min': give one value for --measure"},
    // What it takes.
    {"measure_with_its_own", {"--measure", "--gain", "1.5", "--exposure", "60",
                              "--csv", "--columns", "file,sky_adu", "f.fits"},
     parse_outcome::measure, ""},
    {"site_toml_with_what_it_needs",
     plus({"--measure", "--site-toml", "home", "--zero-point", "1e5", "f.fits"},
          scale),
     parse_outcome::measure, ""},
    {"site_toml_without_a_zero_point",
     plus({"--measure", "--site-toml", "home", "f.fits"}, scale),
     parse_outcome::usage_error,
     "--site-toml: a site's sky in mag/arcsec2 and FWHM in arcsec need a zero "
     "point (--zero-point, or a band: --qe, --throughput, --filter) (given, or "
     "set by the items named)"},
    {"site_toml_without_a_scale",
     {"--measure", "--site-toml", "home", "--qe", "80%", "--aperture", "20",
      "f.fits"},
     parse_outcome::usage_error,
     "--site-toml: a site's sky in mag/arcsec2 and FWHM in arcsec need "
     "--pixel, --focal-ratio (or --focal-length) (given, or set by the items "
     "named)"},
    {"csv_beside_a_site", plus({"--measure", "--site-toml", "home", "--csv",
                                 "--zero-point", "1e5", "f.fits"}, scale),
     parse_outcome::usage_error, "--csv: not for --site-toml"},
    {"columns_beside_a_site",
     plus({"--measure", "--columns", "file", "--site-toml", "home",
           "--zero-point", "1e5", "f.fits"}, scale),
     parse_outcome::usage_error, "--columns: not for --site-toml"},
    // --list-instruments lists, and nothing else.
    {"fwhm_under_list", {"--list-instruments", "--fwhm", "3"},
     parse_outcome::usage_error, "--fwhm: not for --list-instruments"},
    {"measure_under_list", {"--measure", "f.fits", "--list-instruments"},
     parse_outcome::usage_error, "--measure: not for --list-instruments"},
    {"csv_under_list", {"--list-instruments", "--csv"},
     parse_outcome::usage_error, "--csv: not for --list-instruments"},
    // The plans' mode: an option of another, without it.
    {"site_toml_without_measure", {"--site-toml", "home"},
     parse_outcome::usage_error, "--site-toml: for --measure, not given"},
    {"step_without_night", {"--step", "5min"}, parse_outcome::usage_error,
     "--step: for a --night, not given"},
    {"min_altitude_without_night", {"--min-altitude", "30"},
     parse_outcome::usage_error, "--min-altitude: for a --night, not given"},
    // --help ends the reading wherever it stands, as before.
    {"help_under_measure", {"--measure", "--plot", "a.svg", "--help"},
     parse_outcome::help, ""},
};

INSTANTIATE_TEST_SUITE_P(Modes, OptionModes, ::testing::ValuesIn(mode_cases),
                         [](const auto &info) { return info.param.name; });

TEST(NightOption, DatesOfARangeOrAList)
{
    // Midnights by Python's calendar.timegm; a leap year's 366 nights are
    // the most.
    const struct {
        const char *nights;
        parse_outcome outcome;
        std::size_t count;
        // Seconds from the Unix epoch to the midnights of the first and last night. For 2028 they
        // differ by 31536000 s, or 365 days, which makes 366 nights; the refused range is one
        // night longer.
        double first_s, last_s;
    } cases[] = {
        {"2028-01-01..2028-12-31", parse_outcome::plans, 366, 1830297600,
         1861833600},
        // A list is taken in date order.
        {"2027-03-30,2027-03-22", parse_outcome::plans, 2, 1805673600,
         1806364800},
        {"2027-03-22..2027-03-22", parse_outcome::plans, 1, 1805673600,
         1805673600},
        {"2028-01-01..2029-01-01", parse_outcome::usage_error, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // A complete plan with target and site, so that the nights alone decide between acceptance
        // and refusal.
        std::vector<std::string> texts = plus(
            {"maglim-plan", "--fwhm", "3", "--ra", "5.6", "--dec", "-5.4",
             "--latitude", "48.8", "--longitude", "2.3", "--night", c.nights},
            scale);
        std::vector<char *> argv;
        for (std::string &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        plan_request request;
        std::string message;
        ASSERT_EQ(parse_command_line(static_cast<int>(texts.size()),
                                     argv.data(), request, message),
                  c.outcome)
            << c.nights << ": " << message;
        if (c.outcome != parse_outcome::plans)
            continue;
        ASSERT_EQ(request.night_dates_s.size(), c.count) << c.nights;
        EXPECT_EQ(request.night_dates_s.front(), c.first_s) << c.nights;
        EXPECT_EQ(request.night_dates_s.back(), c.last_s) << c.nights;
    }
}

// The nights of a list in date order, each once (midnights by Python's
// calendar.timegm).
TEST(NightOption, ListIsSortedAndEachDateOnce)
{
    const struct {
        const char *nights;
        // Empty marks a list that must be refused. The accepted ones step by 86400 s, one day,
        // from 1799539200 for 2027-01-10.
        std::vector<double> dates_s;
        const char *message;
    } cases[] = {
        {"2027-01-12,2027-01-10,2027-01-11",
         {1799539200, 1799625600, 1799712000}, ""},
        {"2027-01-11,2027-01-10", {1799539200, 1799625600}, ""},
        {"2027-01-10,2027-01-10", {},
         "--night '2027-01-10,2027-01-10': 2027-01-10 is given twice"},
        {"2027-01-12,2027-01-10,2027-01-11,2027-01-12", {},
         "--night '2027-01-12,2027-01-10,2027-01-11,2027-01-12': 2027-01-12 "
         "is given twice"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> texts = plus(
            {"maglim-plan", "--fwhm", "3", "--ra", "5.6", "--dec", "-5.4",
             "--latitude", "48.8", "--longitude", "2.3", "--night", c.nights},
            scale);
        std::vector<char *> argv;
        for (std::string &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        plan_request request;
        std::string message;
        const parse_outcome outcome = parse_command_line(
            static_cast<int>(texts.size()), argv.data(), request, message);
        if (c.dates_s.empty()) {
            EXPECT_EQ(outcome, parse_outcome::usage_error) << c.nights;
            EXPECT_EQ(message, c.message);
            continue;
        }
        ASSERT_EQ(outcome, parse_outcome::plans) << c.nights << ": " << message;
        EXPECT_EQ(request.night_dates_s, c.dates_s) << c.nights;
        // The single date is the earliest of the list, not the first typed: for the list that
        // begins with 2027-01-12 it is 2027-01-10.
        EXPECT_EQ(request.night_date_s, c.dates_s.front()) << c.nights;
    }
}

}  // namespace
