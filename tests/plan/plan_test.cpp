// maglim-plan end to end: its table, CSV that maglim itself agrees with,
// its usage errors, lost output and its plots.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

extern char **environ;

namespace {

using Arguments = std::vector<std::string>;

// The observer's question: how many sub-exposures for one hour.
const Arguments one_hour = {"--fwhm",     "3",   "--aperture", "20",
                            "--focal-ratio", "5", "--pixel",   "3.76",
                            "--exposure", "1h",  "--count",    "1..20"};

Arguments with(Arguments arguments, const Arguments &more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, last - first + 1);
}

// The CSV's rows (header first) as fields, each line checked for its CRLF.
std::vector<std::vector<std::string>> csv_rows(const std::string &csv)
{
    std::vector<std::vector<std::string>> rows;
    for (std::string line : split(csv, '\n')) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.push_back(split(line, ','));
    }
    return rows;
}

std::size_t column(const std::vector<std::string> &header,
                   const std::string &name)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

const std::string try_help =
    "Try 'maglim-plan --help' for more information.\n";

TEST(PlanTable, AnswersHowManySubExposuresForOneHour)
{
    const ChildResult result = run_plan(one_hour);
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::vector<std::string> lines = split(result.output, '\n');
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_NE(lines[0].find("FWHM"), std::string::npos);
    EXPECT_NE(lines[1].find("arcsec"), std::string::npos);
    // The last column, the limiting magnitude, for 1, 5, 10 and 20 exposures
    // (the closed form, evaluated apart).
    const struct {
        int count;
        const char *magnitude;
        const char *sub_exposure;
    } rows[] = {{1, "19.94", "3600.0"}, {5, "19.87", "720.0"},
                {10, "19.80", "360.0"}, {20, "19.67", "180.0"}};
    for (const auto &row : rows) {
        const std::vector<std::string> cells = split(lines[1 + row.count], ' ');
        std::vector<std::string> values;
        for (const std::string &cell : cells)
            if (!cell.empty())
                values.push_back(cell);
        ASSERT_EQ(values.size(), 11u) << lines[1 + row.count];
        EXPECT_EQ(values[0], "3");
        EXPECT_EQ(values[1], "200");  // the aperture in mm
        EXPECT_EQ(values[4], "3600.0");
        EXPECT_EQ(values[5], std::to_string(row.count));
        EXPECT_EQ(values[6], "1000");  // the focal length in mm
        EXPECT_EQ(values[7], "0.776");
        EXPECT_EQ(values[8], "3.87");  // the FWHM in pixels
        EXPECT_EQ(values[9], row.sub_exposure);
        EXPECT_EQ(values[10], row.magnitude);
    }
}

// The last option given varies fastest.
TEST(PlanTable, VariesTheLastOptionFastest)
{
    const ChildResult result =
        run_plan({"--csv", "--count", "1,2", "--fwhm", "3,4", "--aperture",
                  "20", "--focal-ratio", "5", "--pixel", "9", "--exposure",
                  "60"});
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 5u);
    const std::size_t fwhm = column(rows[0], "fwhm_arcsec");
    const std::size_t count = column(rows[0], "exposure_count");
    const char *expected[][2] = {{"1", "3"}, {"1", "4"}, {"2", "3"},
                                 {"2", "4"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1][count], expected[i][0]);
        EXPECT_EQ(rows[i + 1][fwhm], expected[i][1]);
    }
}

// Feeds the first six fields of every CSV row to maglim, as answers, and
// requires maglim's pixel and magnitude fields to be the CSV's.
void expect_maglim_agrees(const Arguments &arguments)
{
    const ChildResult plan = run_plan(with(arguments, {"--csv"}));
    ASSERT_TRUE(plan.exited_with(0)) << plan.errors;
    const auto rows = csv_rows(plan.output);
    ASSERT_GT(rows.size(), 1u);
    const std::vector<std::string> &header = rows[0];
    const std::vector<std::string> answers = {
        "fwhm_arcsec", "aperture_cm", "focal_ratio",
        "pixel_microns", "exposure_s", "exposure_count"};
    for (std::size_t i = 0; i < answers.size(); ++i)
        ASSERT_EQ(header[i], answers[i]);
    std::string input;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < answers.size(); ++i)
            input += rows[r][i] + "\n";
        input += r + 1 < rows.size() ? "o\n" : "n\n";
    }
    const ChildResult maglim = run_maglim(input);
    ASSERT_TRUE(maglim.exited_with(0)) << maglim.errors;
    std::vector<std::string> pixels, magnitudes;
    for (const std::string &line : split(maglim.output, '\n')) {
        if (line.rfind(" ==> 1 pixel = ", 0) == 0)
            pixels.push_back(trimmed(line.substr(15, line.size() - 17)));
        if (line.rfind(" Magnitude limite = ", 0) == 0)
            magnitudes.push_back(trimmed(line.substr(20)));
    }
    ASSERT_EQ(pixels.size(), rows.size() - 1);
    ASSERT_EQ(magnitudes.size(), rows.size() - 1);
    const std::size_t pixel = column(header, "pixel_arcsec");
    const std::size_t magnitude = column(header, "limiting_magnitude");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][pixel], pixels[r - 1]) << "row " << r;
        EXPECT_EQ(rows[r][magnitude], magnitudes[r - 1]) << "row " << r;
    }
}

TEST(PlanCsv, IsWhatMaglimPrintsForAGrid)
{
    expect_maglim_agrees({"--fwhm", "0.8,2.5,4", "--aperture", "60,203.2,1000mm",
                          "--focal-ratio", "2..10:4", "--pixel",
                          "2.4,3.76,9,24", "--exposure", "1,7..17:5min",
                          "--count", "1,7,1000000"});
}

TEST(PlanCsv, IsWhatMaglimPrintsForAFocalLength)
{
    expect_maglim_agrees({"--fwhm", "3", "--aperture", "80,200,400mm",
                          "--focal-length", "1,1.3m", "--pixel",
                          "0.1..0.5:0.1", "--exposure", "300",
                          "--count", "3"});
}

// With the reach, the exposure in the row is the one that gets there.
TEST(PlanCsv, ReachGivesTheExposureOfTheMagnitude)
{
    const Arguments reach = {"--fwhm", "3", "--aperture", "20",
                             "--focal-ratio", "5", "--pixel", "3.76",
                             "--reach", "18.5,19.9,21", "--count", "1,10"};
    expect_maglim_agrees(reach);
    const auto rows = csv_rows(run_plan(with(reach, {"--csv"})).output);
    const std::size_t magnitude = column(rows[0], "limiting_magnitude");
    const char *expected[] = {"18.5", "18.5", "19.9", "19.9", "21.", "21."};
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r][magnitude], expected[r - 1]);
}

// Each camera term given as maglim's own changes nothing; another value
// changes the magnitude as the closed form says.
TEST(PlanCsv, CameraTermsReplaceTheirConstant)
{
    const Arguments plan = {"--csv", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count", "1,20"};
    const auto base = csv_rows(run_plan(plan).output);
    const auto same = csv_rows(
        run_plan(with(plan, {"--read-noise", "15", "--dark", "0.1", "--snr",
                             "5"}))
            .output);
    const auto cmos = csv_rows(run_plan(with(plan, {"--read-noise", "1.6"})).output);
    ASSERT_EQ(base.size(), 3u);
    ASSERT_EQ(same.size(), 3u);
    ASSERT_EQ(cmos.size(), 3u);
    const std::size_t m = column(base[0], "limiting_magnitude");
    EXPECT_EQ(same[0][column(same[0], "read_noise_e")], "read_noise_e");
    EXPECT_EQ(cmos[0][column(cmos[0], "read_noise_e")], "read_noise_e");
    for (std::size_t r = 1; r < 3; ++r)
        EXPECT_EQ(same[r][column(same[0], "limiting_magnitude")], base[r][m]);
    EXPECT_EQ(cmos[1][column(cmos[0], "limiting_magnitude")], "19.9602042");
    EXPECT_EQ(cmos[2][column(cmos[0], "limiting_magnitude")], "19.956051");
    // A sky of about 19.2 magnitudes per square arcsecond is maglim's.
    const auto sky = csv_rows(
        run_plan(with(plan, {"--sky", "19.19738222703533"})).output);
    EXPECT_EQ(sky[1][column(sky[0], "limiting_magnitude")], base[1][m]);
}

struct UsageError {
    const char *name;
    Arguments arguments;  // after one_hour's
    std::string first_line;
};

void PrintTo(const UsageError &e, std::ostream *out) { *out << e.name; }

const UsageError usage_errors[] = {
    {"not_a_number", {"--pixel", "abc"},
     "maglim-plan: --pixel 'abc': 'abc' is not a number"},
    {"decimal_comma_value", {"--pixel", "3,x"},
     "maglim-plan: --pixel '3,x': 'x' is not a number"},
    {"unknown_unit", {"--aperture", "8ft"},
     "maglim-plan: --aperture '8ft': unknown unit 'ft' (cm, mm, m, in)"},
    {"zero", {"--aperture", "0"},
     "maglim-plan: --aperture '0': '0' is not above zero"},
    {"negative", {"--fwhm", "-3"},
     "maglim-plan: --fwhm '-3': '-3' is not above zero"},
    {"not_finite", {"--exposure", "1e400"},
     "maglim-plan: --exposure '1e400': '1e400' is not finite"},
    {"count_not_whole", {"--count", "2.5"},
     "maglim-plan: --count '2.5': '2.5' is not a whole number from 1 to "
     "2147483647"},
    {"count_out_of_range", {"--count", "1..2147483648"},
     "maglim-plan: --count '1..2147483648': '2147483648' is not a whole "
     "number from 1 to 2147483647"},
    {"step_misses_the_end", {"--exposure", "600..7000:600"},
     "maglim-plan: --exposure '600..7000:600': the step '600' does not go "
     "from '600' to '7000'"},
    {"both_focal_options", {"--focal-length", "100"},
     "maglim-plan: give --focal-ratio or --focal-length, not both"},
    {"both_exposure_and_reach", {"--reach", "19"},
     "maglim-plan: give --exposure or --reach, not both"},
    {"unknown_option_near_a_known_one", {"--aperature", "20"},
     "maglim-plan: unrecognized option '--aperature'\n"
     "maglim-plan: did you mean --aperture?"},
    {"option_without_its_value", {"--count"},
     "maglim-plan: option '--count' requires an argument"},
    {"stray_argument", {"20"},
     "maglim-plan: unexpected argument '20': every value follows its option"},
    {"plot_of_another_kind", {"--plot", "plot.pdf"},
     "maglim-plan: --plot 'plot.pdf': give FILE.svg, FILE.png or - for the "
     "terminal"},
    {"plot_of_three_quantities",
     {"--plot", "-", "--fwhm", "2,3", "--pixel", "3.76,4.63"},
     "maglim-plan: --plot: 3 quantities vary (--count, --fwhm, --pixel); a "
     "plot shows two at most"},
    {"plot_of_too_many_plans", {"--plot", "-", "--count", "1..2000000"},
     "maglim-plan: --plot: 2000000 plans are more than a plot shows (a "
     "million at most)"},
    {"plot_of_nothing_that_varies", {"--plot", "-", "--count", "4"},
     "maglim-plan: --plot: no quantity has several values to plot"},
};

class PlanUsage : public ::testing::TestWithParam<UsageError> {};

TEST_P(PlanUsage, IsOneLineAndStatusTwo)
{
    const ChildResult result = run_plan(with(one_hour, GetParam().arguments));
    EXPECT_TRUE(result.exited_with(2)) << result.wait_status;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, GetParam().first_line + "\n" + try_help);
}

INSTANTIATE_TEST_SUITE_P(Errors, PlanUsage, ::testing::ValuesIn(usage_errors),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

TEST(PlanUsage, MissingQuantityIsNamed)
{
    const ChildResult result =
        run_plan({"--fwhm", "3", "--aperture", "20", "--pixel", "9",
                  "--exposure", "60", "--count", "1"});
    EXPECT_TRUE(result.exited_with(2));
    EXPECT_EQ(result.errors,
              "maglim-plan: missing --focal-ratio (or --focal-length): the "
              "focal ratio F/D\n" + try_help);
}

TEST(PlanUsage, HelpAndVersionGoToStandardOutput)
{
    const ChildResult help = run_plan({"--help"});
    EXPECT_TRUE(help.exited_with(0));
    EXPECT_EQ(help.output.rfind("Usage: maglim-plan ", 0), 0u) << help.output;
    for (const char *option : {"--fwhm", "--aperture", "--focal-ratio",
                               "--focal-length", "--pixel", "--exposure",
                               "--reach", "--count", "--read-noise", "--dark",
                               "--sky", "--snr", "--csv", "--plot"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    EXPECT_EQ(help.errors, "");
    const ChildResult version = run_plan({"--version"});
    EXPECT_TRUE(version.exited_with(0));
    EXPECT_EQ(version.output, "maglim-plan " MAGLIM_VERSION "\n");
}

struct LostPlanOutput {
    const char *name;
    OutputTarget target;
    const char *error;
};

void PrintTo(const LostPlanOutput &l, std::ostream *out) { *out << l.name; }

class PlanLostOutput : public ::testing::TestWithParam<LostPlanOutput> {};

TEST_P(PlanLostOutput, EndsTheRunWithStatusOne)
{
    ChildOptions options;
    options.output = GetParam().target;
    for (const Arguments &arguments :
         {one_hour, with(one_hour, {"--csv"}), with(one_hour, {"--help"}),
          with(one_hour, {"--version"})}) {
        const ChildResult result = run_plan(arguments, options);
        EXPECT_TRUE(result.exited_with(1)) << result.wait_status;
        EXPECT_EQ(result.errors, GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PlanLostOutput,
    ::testing::Values(
        LostPlanOutput{"full", OutputTarget::dev_full,
                       "maglim-plan: write error: No space left on device\n"},
        LostPlanOutput{"closed", OutputTarget::closed,
                       "maglim-plan: write error: Bad file descriptor\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A folder of its own for the files a test makes, removed after it.
class PlotFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/maglim-plan-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string file(const std::string &name) const
    {
        return folder_ + "/" + name;
    }
    std::string content(const std::string &name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool exists(const std::string &name) const
    {
        return access(file(name).c_str(), F_OK) == 0;
    }
    std::string folder_;
};

const Arguments two_curves = with(one_hour, {"--read-noise", "15,1.6"});

// xmllint finds the file well-formed XML.
bool valid_svg(const std::string &path)
{
    char program[] = "xmllint", option[] = "--noout";
    char *const arguments[] = {program, option,
                               const_cast<char *>(path.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PlotFolder, SvgIsValidWithItsAxesAndLegend)
{
    const ChildResult result =
        run_plan(with(two_curves, {"--plot", file("one hour.svg")}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_EQ(split(result.output, '\n').size(), 42u);  // the table as well
    const std::string svg = content("one hour.svg");
    EXPECT_TRUE(valid_svg(file("one hour.svg")));
    for (const char *text : {"<svg", "sub-exposures", "limiting magnitude",
                             "read noise 15 e-", "read noise 1.6 e-",
                             "aperture 200 mm"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST_F(PlotFolder, PngIsAPicture)
{
    const ChildResult result =
        run_plan(with(two_curves, {"--plot", file("one_hour.png"), "--csv"}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    const std::string png = content("one_hour.png");
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST_F(PlotFolder, TerminalPlotTakesThePlaceOfTheTable)
{
    const ChildResult result = run_plan(with(two_curves, {"--plot", "-"}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    for (const char *text : {"sub-exposures", "limiting magnitude for FWHM 3",
                             "read noise 1.6 e-", "+-----", "19.9"})
        EXPECT_NE(result.output.find(text), std::string::npos)
            << text << " in\n" << result.output;
    EXPECT_EQ(result.output.find("arcsec   pixels"), std::string::npos);
}

TEST_F(PlotFolder, ReachPlotsTheExposure)
{
    const ChildResult result = run_plan(
        {"--fwhm", "3", "--aperture", "20", "--focal-ratio", "5", "--pixel",
         "3.76", "--reach", "18..21:0.5", "--count", "1", "--plot", "-"});
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_NE(result.output.find("total exposure (s) for"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("reach (mag)"), std::string::npos)
        << result.output;
}

// Whatever the name holds, it is only a name: never script text.
TEST_F(PlotFolder, FileNameIsDataNeverScript)
{
    for (const std::string name :
         {"quote\".svg", "it's.svg", "new\nline.svg",
          "x\"; system(\"touch hacked\"); set output \"y.svg",
          "`touch hacked`.svg"}) {
        const ChildResult result =
            run_plan(with(two_curves, {"--plot", file(name)}));
        EXPECT_TRUE(result.exited_with(0)) << name << ": " << result.errors;
        EXPECT_TRUE(valid_svg(file(name))) << name;
    }
    EXPECT_FALSE(exists("hacked"));
    EXPECT_FALSE(exists("y.svg"));
}

TEST_F(PlotFolder, WithoutGnuplotSaysHowToInstallIt)
{
    ChildOptions options;
    options.path = folder_;  // holds no gnuplot
    const ChildResult result =
        run_plan(with(two_curves, {"--plot", file("p.svg")}), options);
    EXPECT_TRUE(result.exited_with(1)) << result.wait_status;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              "maglim-plan: --plot needs gnuplot, which is not installed; on "
              "Debian: sudo apt install gnuplot-nox\n");
    EXPECT_FALSE(exists("p.svg"));
}

TEST_F(PlotFolder, UnwritableFileEndsWithStatusOne)
{
    const ChildResult result = run_plan(
        with(two_curves, {"--plot", file("no such folder/p.svg")}));
    EXPECT_TRUE(result.exited_with(1)) << result.wait_status;
    EXPECT_EQ(result.errors.rfind("maglim-plan: " + file("no such folder/p.svg") +
                                      ": No such file or directory",
                                  0),
              0u)
        << result.errors;
}

}  // namespace
