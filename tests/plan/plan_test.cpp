// maglim-plan end to end: its table, CSV that maglim itself agrees with,
// its usage errors, lost output and its plots.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "plan_arguments.h"
#include "test_folder.h"

// Runs maglim-plan as a child process and judges it by its exit status, standard output, standard
// error and plot files. Most tests call run_plan() with an argument list, cut the output up with
// split(), cells_of() or csv_rows(), and compare the fields with numbers worked out elsewhere. Two
// helpers cross-check whole outputs: expect_table_is_the_csv() holds the table to the CSV of the
// same plan, and expect_maglim_agrees() feeds CSV rows to maglim and compares its answers. The
// plot tests write into a test folder. The environment declared here is handed to xmllint by
// valid_svg().
extern char **environ;

namespace {

TEST(PlanTable, AnswersHowManySubExposuresForOneHour)
{
    const ChildResult result = run_plan(with(one_hour, maglims_model));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::vector<std::string> lines = split(result.output, '\n');
    // One line for the model, two for headings and units, and one for each of the 20 counts.
    ASSERT_EQ(lines.size(), 23u);
    // The model and every term in effect, maglim's defaults named.
    EXPECT_EQ(lines[0],
              "Model: maglim, the star's brightest pixel; read noise 15 e- "
              "(maglim's), dark 0.1 e-/s (maglim's), sky 19.2 mag/arcsec2 "
              "(maglim's), SNR 5 (maglim's), zero point 318000 e-/s/cm2 "
              "(maglim's)");
    EXPECT_NE(lines[1].find("FWHM"), std::string::npos);
    EXPECT_NE(lines[2].find("arcsec"), std::string::npos);
    // The last column, the limiting magnitude, for 1, 5, 10 and 20 exposures
    // (the closed form, evaluated apart).
    const struct {
        int count;
        const char *magnitude;
        const char *sub_exposure;
    } rows[] = {{1, "19.94", "3600.0"}, {5, "19.87", "720.0"},
                {10, "19.80", "360.0"}, {20, "19.67", "180.0"}};
    for (const auto &row : rows) {
        // The three lines before the rows take indices 0 to 2, so the row for count 1 is at index
        // 3 and the row for count 20 at index 22.
        const std::vector<std::string> cells = split(lines[2 + row.count], ' ');
        // Columns are padded with several blanks, and splitting at each blank leaves empty strings
        // between them; what remains after dropping those is the cells.
        std::vector<std::string> values;
        for (const std::string &cell : cells)
            if (!cell.empty())
                values.push_back(cell);
        ASSERT_EQ(values.size(), 10u) << lines[2 + row.count];
        EXPECT_EQ(values[0], "3");
        EXPECT_EQ(values[1], "200");  // the aperture in mm
        EXPECT_EQ(values[4], "3600.0");
        EXPECT_EQ(values[5], std::to_string(row.count));
        // The pixel scale in arcseconds: 200 mm at F/D 5 is a focal length of 1000 mm, and 206.265
        // x 3.76 / 1000 = 0.7756, shown to three figures.
        EXPECT_EQ(values[6], "0.776");
        // The total time divided by the count: 3600 s in 5 exposures is 720.0 s each.
        EXPECT_EQ(values[7], row.sub_exposure);
        EXPECT_EQ(values[9], row.magnitude);
    }
}

// A term given leaves maglim's on the first line: one value is named
// there as given, several make a column.
TEST(PlanTable, NamesOnlyTheTermsLeftAtMaglimsValues)
{
    // All five terms and the model are given, so no "(maglim's)" may be left on the line. The zero
    // point typed as 4e5 comes back as 400000.
    const ChildResult result = run_plan(with(
        one_hour, {"--read-noise", "1.6", "--sky", "20.3", "--model",
                   "gaussian", "--dark", "0.01", "--snr", "7",
                   "--zero-point", "4e5"}));
    // Each named once, as given.
    EXPECT_EQ(split(result.output, '\n')[0],
              "Model: gaussian, a Gaussian star anywhere on its pixel, in its "
              "best box of pixels; read noise 1.6 e-, dark 0.01 e-/s, sky "
              "20.3 mag/arcsec2, SNR 7, zero point 400000 e-/s/cm2");
    // With some terms given and others not, the given ones come first and a semicolon sets them
    // off from the defaults: read noise and SNR, then dark, sky and zero point.
    const ChildResult cmos =
        run_plan(with(one_hour, {"--read-noise", "1.6", "--snr", "7", "--model",
                                 "maglim"}));
    EXPECT_EQ(split(cmos.output, '\n')[0],
              "Model: maglim, the star's brightest pixel; read noise 1.6 e-, "
              "SNR 7; dark 0.1 e-/s (maglim's), sky 19.2 mag/arcsec2 "
              "(maglim's), zero point 318000 e-/s/cm2 (maglim's)");
}

// The last option given varies fastest.
TEST(PlanTable, VariesTheLastOptionFastest)
{
    // The count is given before the FWHM, although the FWHM's column stands first in the CSV. The
    // expected rows, 1/3, 1/4, 2/3 and 2/4, therefore show that the order of the options decides,
    // and not that of the columns.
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
    // A list of a number and a range: each wheel starts its range afresh.
    const auto wheel = csv_rows(
        run_plan({"--csv", "--fwhm", "0.5,1..4", "--aperture", "20",
                  "--focal-ratio", "5", "--pixel", "3.76", "--exposure",
                  "600", "--count", "4"})
            .output);
    ASSERT_EQ(wheel.size(), 6u);
    const char *fwhms[] = {"0.5", "1", "2", "3", "4"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(wheel[i + 1][fwhm], fwhms[i]);
}

// A table line's cells, each with the column it ends at.
struct Cell {
    std::string text;
    // One past the cell's last character. Cells are right-aligned, so a value, its heading and its
    // unit share this number, which is how they are matched to one another.
    std::size_t end;
};

// Splits at runs of blanks. A heading must therefore be a single word, as "sub-exp." is, or it
// would count as two cells. Trailing blanks end the loop without adding a cell.
std::vector<Cell> cells_of(const std::string &line)
{
    std::vector<Cell> cells;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t first = line.find_first_not_of(' ', at);
        if (first == std::string::npos)
            break;
        // The last cell has no blank after it; the search then gives npos, and the minimum brings
        // that back to the end of the line.
        const std::size_t last = std::min(line.find(' ', first), line.size());
        cells.push_back({line.substr(first, last - first), last});
        at = last;
    }
    return cells;
}

// Half a unit of the last figure that a table cell shows.
double shown_precision(const std::string &cell)
{
    // Worked through: "0.776" has three decimals and no exponent, giving 0.0005. "1.5e+07" has one
    // decimal and exponent 7, giving 0.5 x 10^6 = 500000. Without an "e" the mantissa is the whole
    // cell.
    const std::size_t e = cell.find('e');
    const std::string mantissa = cell.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const int decimals =
        point == std::string::npos
            ? 0
            : static_cast<int>(mantissa.size() - point - 1);
    const int exponent = e == std::string::npos ? 0 : std::stoi(cell.substr(e + 1));
    return 0.5 * std::pow(10.0, exponent - decimals);
}

// The CSV column of each table column, by its heading and unit, and the
// factor from the CSV's unit to the table's.
const struct {
    // Heading and unit together form the key, because a heading alone is not unique: "FWHM" stands
    // over arcseconds and over pixels, and "star" over a magnitude, a box and an SNR. A new table
    // column needs an entry here, or the lookup in expect_table_is_the_csv() fails.
    const char *heading, *unit, *csv;
    // Multiplies the CSV's value: an aperture of 20 cm in the CSV is 200 mm in the table.
    double factor;
} table_of_csv[] = {
    {"FWHM", "arcsec", "fwhm_arcsec", 1},
    {"aperture", "mm", "aperture_cm", 10},
    {"F/D", "", "focal_ratio", 1},
    {"pixel", "um", "pixel_microns", 1},
    {"read", "e-", "read_noise_e", 1},
    {"dark", "e-/s", "dark_e_per_s", 1},
    {"sky", "mag/as2", "sky_mag_per_arcsec2", 1},
    {"SNR", "", "snr", 1},
    {"exposure", "s", "exposure_s", 1},
    {"count", "", "exposure_count", 1},
    {"focal", "mm", "focal_length_cm", 10},
    {"scale", "arcsec", "pixel_arcsec", 1},
    {"FWHM", "pixels", "fwhm_pixels", 1},
    {"sub-exp.", "s", "sub_exposure_s", 1},
    {"limiting", "mag", "limiting_magnitude", 1},
    {"zero-pt.", "e-/s", "zero_point_e_per_s_cm2", 1},
    {"obstr.", "", "obstruction", 1},
    {"bin", "", "binning", 1},
    {"margin", "%", "noise_margin_percent", 1},
    {"star", "mag", "star_magnitude", 1},
    {"sky-lim.", "s", "sky_limited_sub_s", 1},
    {"box", "pixels", "box_pixels", 1},
    {"star", "box", "star_box_pixels", 1},
    {"star", "SNR", "star_snr", 1},
    {"reach", "mag", "reach_magnitude", 1},
};

// The table of arguments: its two header lines over its columns, one width
// for every line, and in every cell the CSV's value of the same plan to
// the figures the cell shows.
void expect_table_is_the_csv(const Arguments &arguments)
{
    // The same plan is run twice, first for the table and then with --csv added, so that the two
    // outputs describe the same rows in the same order.
    const ChildResult table = run_plan(arguments);
    const ChildResult csv = run_plan(with(arguments, {"--csv"}));
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    std::vector<std::string> lines = split(table.output, '\n');
    const auto rows = csv_rows(csv.output);
    // For n plans the table has n + 3 lines, and the CSV has n + 1 rows with its header.
    ASSERT_EQ(lines.size(), rows.size() + 2);
    // The model's line above the table.
    EXPECT_EQ(lines[0].rfind("Model: ", 0), 0u) << lines[0];
    // With the model's line gone, headings are at index 0, units at 1 and the first plan at 2.
    // Table line r then belongs to CSV row r - 1.
    lines.erase(lines.begin());
    const std::vector<Cell> headings = cells_of(lines[0]);
    const std::vector<Cell> units = cells_of(lines[1]);
    // The default table leaves some of the CSV's columns out.
    ASSERT_LE(headings.size(), rows[0].size());
    // Each column's unit, "" where it has none.
    std::vector<std::string> unit_of(headings.size());
    for (const Cell &unit : units) {
        std::size_t c = 0;
        // Finds the heading that ends where the unit ends. A unit that lines up with no heading
        // means a misaligned table and stops the check, since later lookups depend on the pairing.
        while (c < headings.size() && headings[c].end != unit.end)
            ++c;
        ASSERT_LT(c, headings.size()) << "unit " << unit.text << " over no column";
        unit_of[c] = unit.text;
    }
    // Equal lengths follow from right alignment: the last cell of a line ends where the last
    // heading ends.
    for (std::size_t r = 1; r < lines.size(); ++r)
        EXPECT_EQ(lines[r].size(), lines[0].size()) << lines[r];
    for (std::size_t r = 2; r < lines.size(); ++r) {
        const std::vector<Cell> cells = cells_of(lines[r]);
        ASSERT_EQ(cells.size(), headings.size()) << lines[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            EXPECT_EQ(cells[c].end, headings[c].end) << lines[r];
            std::size_t k = 0;
            // A plain search by both texts; running off the end means a column that table_of_csv
            // does not know.
            while (k < std::size(table_of_csv) &&
                   !(headings[c].text == table_of_csv[k].heading &&
                     unit_of[c] == table_of_csv[k].unit))
                ++k;
            ASSERT_LT(k, std::size(table_of_csv)) << headings[c].text;
            const std::string &field =
                rows[r - 1][column(rows[0], table_of_csv[k].csv)];
            const double expected =
                std::strtod(field.c_str(), nullptr) * table_of_csv[k].factor;
            const double shown = std::strtod(cells[c].text.c_str(), nullptr);
            // Infinities are compared for equality, because the difference of two infinities is
            // not a number and would fail the check of nearness below.
            if (!std::isfinite(expected)) {
                EXPECT_EQ(shown, expected) << cells[c].text;
                continue;
            }
            // Half a unit of the last figure shown is the most that correct rounding can move a
            // value. The factor of 1 + 1e-9 leaves room for the binary arithmetic when a value
            // lies right at that half.
            EXPECT_NEAR(shown, expected,
                        shown_precision(cells[c].text) * (1 + 1e-9))
                << headings[c].text << " " << unit_of[c] << " in row " << r
                << ": " << cells[c].text << " for " << field;
        }
    }
}

// With every camera term, and numbers of every size: the fixed form
// where it fits, an exponent form that fits where it does not.
TEST(PlanTable, ShowsTheCsvsValueInEveryCell)
{
    // Two FWHMs, six exposures and two counts make 24 rows. Values as far apart as 0.25 and 1e300
    // share a column, so the fixed and the exponent form both have to line up in it.
    expect_table_is_the_csv(
        {"--fwhm", "3,1e70", "--aperture", "20", "--focal-ratio", "5",
         "--pixel", "3.76", "--read-noise", "1.6", "--dark", "0.02", "--sky",
         "20.3", "--snr", "7", "--exposure", "0.25,3600,1e7,1e63,1e70,1e300",
         "--count", "1,2147483647"});
    expect_table_is_the_csv({"--fwhm", "3", "--aperture", "20",
                             "--focal-ratio", "5", "--pixel", "3.76",
                             "--count", "5", "--reach",
                             "-5,0,20,25,27,30,100,200"});
    // The small end: tiny apertures and exposures, with an exponent of -300 to fit into a cell.
    expect_table_is_the_csv({"--fwhm", "0.001", "--aperture", "1e-3",
                             "--focal-ratio", "1e6", "--pixel", "1e5",
                             "--exposure", "1e-300", "--count", "1000000"});
}

// Every column is as wide as its widest text (or its stated least width,
// 9 at most), right-aligned, two blanks from the one before; the names'
// columns included.
TEST(PlanTable, ColumnsAreAsWideAsTheirTextsTwoBlanksApart)
{
    // An array and not a literal, because mkdtemp writes the folder's final name over the X's.
    char folder[] = "/tmp/maglim-plan-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Both instrument names are far longer than the nine characters that a column's stated least
    // width may reach, so their columns have to grow with the text.
    const std::string gear = std::string(folder) + "/gear.toml";
    std::ofstream(gear) << "[scope.a-rather-long-scope]\naperture = 20\n"
                           "focal-ratio = 5\n[camera.camera-of-seventeen]\n"
                           "pixel = 3.76\n";
    const ChildResult result = run_plan(
        {"--instruments", gear, "--scope", "a-rather-long-scope", "--camera",
         "camera-of-seventeen", "--fwhm", "3", "--exposure", "1h", "--count",
         "1..3", "--read-noise", "1.6", "--star", "16", "--model",
         "gaussian"});
    // Removed before the first assertion, which would otherwise return early and leave the folder
    // behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    std::vector<std::string> lines = split(result.output, '\n');
    lines.erase(lines.begin());  // the model's line
    const std::vector<Cell> headings = cells_of(lines[0]);
    std::size_t start = 0;
    for (std::size_t c = 0; c < headings.size(); ++c) {
        // Measured from the end of the previous column's gap, so the width takes in the padding
        // that belongs to this column.
        const std::size_t width = headings[c].end - start;
        std::size_t widest = 0;
        for (const std::string &line : lines) {
            // The cell that ends at the column's end, if any.
            for (const Cell &cell : cells_of(line)) {
                // Cells are matched to the column by where they end. A line without a cell there,
                // such as a unit line under a heading without a unit, adds nothing to the widest
                // text.
                if (cell.end == headings[c].end)
                    widest = std::max(widest, cell.text.size());
            }
            // What lies left of the widest text must be blank. Anything else there is a text that
            // reaches in from another column or is not aligned to the right.
            EXPECT_EQ(line.substr(start, width - widest).find_first_not_of(' '),
                      std::string::npos)
                << "column " << c << ": " << line;
        }
        // Padding beyond the widest text is accepted up to a width of 9, where it can be the
        // stated least width: a column 9 wide over an 8-character text passes, one 10 wide does
        // not.
        EXPECT_TRUE(width == widest || (width <= 9 && width > widest))
            << headings[c].text << ": " << width << " for " << widest;
        start = headings[c].end + 2;
        if (c + 1 < headings.size()) {
            for (const std::string &line : lines)
                EXPECT_EQ(line.substr(headings[c].end, 2), "  ") << line;
        }
    }
    // Nothing follows the last column, so the lines carry no trailing blanks.
    EXPECT_EQ(lines[0].size(), headings.back().end);
}

// --help's shape: headings at the margin ending in ':', options indented
// two blanks, their texts and continuation lines at column 25, every line
// within 80 characters.
TEST(PlanUsage, HelpHasItsShape)
{
    const ChildResult help = run_plan({"--help"});
    ASSERT_TRUE(help.exited_with(0));
    bool in_options = false;
    std::size_t options = 0, continuations = 0;
    for (const std::string &line : split(help.output, '\n')) {
        EXPECT_LE(line.size(), 80u) << line;
        // A line at the margin decides the section. One that ends in a colon opens a list of
        // options, unless it begins with "Usage"; another text or an empty line closes the list,
        // and indented lines outside a list are not held to the option layout.
        if (line.empty() || line[0] != ' ') {
            in_options = !line.empty() && line.back() == ':' &&
                         line.rfind("Usage", 0) != 0;
            continue;
        }
        if (!in_options)
            continue;
        if (line.rfind("  --", 0) == 0) {
            ++options;
            // The search starts at 4, past the indent and the dashes. Two blanks in a row separate
            // the option and its argument from the help text. If none stand before column 24, the
            // option is too long for text beside it, and the text is checked as a continuation
            // line instead.
            const std::size_t text = line.find("  ", 4);
            if (text != std::string::npos && text < 24) {
                EXPECT_EQ(line.find_first_not_of(' ', text), 25u) << line;
            }
        } else {
            ++continuations;
            EXPECT_EQ(line.find_first_not_of(' '), 25u) << line;
        }
    }
    // Lower bounds that keep the test from passing on nothing: if the headings were no longer
    // recognised, the loop would check no option line at all.
    EXPECT_GE(options, 25u);
    EXPECT_GE(continuations, 10u);
}

TEST(PlanTable, SecondsToATenthAndThreeFiguresBelowOne)
{
    // The later --exposure and --count replace those of one_hour. With four exposures, 0.25 s
    // gives 0.0625 s each, and 0.75 s gives 0.1875 s, shown to three figures as 0.188.
    const ChildResult result =
        run_plan(with(one_hour, {"--exposure", "0.25..1:0.25", "--count", "4"}));
    const std::vector<std::string> lines = split(result.output, '\n');
    ASSERT_EQ(lines.size(), 7u);
    const char *expected[][2] = {{"0.25", "0.0625"}, {"0.5", "0.125"},
                                 {"0.75", "0.188"}, {"1.0", "0.25"}};
    for (std::size_t r = 0; r < 4; ++r) {
        // Cell 4 is the total exposure and cell 7 the sub-exposure, the same places as in the
        // one-hour test.
        const std::vector<Cell> cells = cells_of(lines[r + 3]);
        EXPECT_EQ(cells[4].text, expected[r][0]);
        EXPECT_EQ(cells[7].text, expected[r][1]);
    }
}

// Two columns that hold the same double keep their own forms, and a value
// after another in the same column is its own.
TEST(PlanCsv, ColumnsKeepTheirOwnTexts)
{
    const Arguments plan = {"--csv", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--count", "1"};
    // The pixel scale of this plan, to the last bit.
    const auto same = csv_rows(
        run_plan(with(plan, {"--exposure", "0.7755556714881685"})).output);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[1][column(same[0], "exposure_s")], "0.7755556714881685");
    EXPECT_EQ(same[1][column(same[0], "pixel_arcsec")], "0.775555671");
    // A zero that follows 0.5 in the same column: a kept text must not be used again for it.
    const auto zero = csv_rows(
        run_plan(with(plan, {"--exposure", "600", "--read-noise", "0.5,0"}))
            .output);
    ASSERT_EQ(zero.size(), 3u);
    EXPECT_EQ(zero[1][column(zero[0], "read_noise_e")], "0.5");
    EXPECT_EQ(zero[2][column(zero[0], "read_noise_e")], "0");
}

// Rows are handed over 64 KiB at a time: a row that straddles a buffer's
// end is whole, whichever row comes there.
TEST(PlanCsv, RowsAreWholeAcrossBuffers)
{
    const Arguments plan = {"--csv", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count"};
    // The same plans are written twice from different starting points. Count 2345 comes after 2344
    // other rows in one run and right after the header in the other, so the buffers' ends fall on
    // different rows, and a cut row shows up as a difference.
    const std::vector<std::string> all =
        split(run_plan(with(plan, {"1..5000"})).output, '\n');
    const std::vector<std::string> later =
        split(run_plan(with(plan, {"2345..5000"})).output, '\n');
    ASSERT_EQ(all.size(), 5001u);
    // The header and the 2656 counts from 2345 to 5000.
    ASSERT_EQ(later.size(), 2657u);
    EXPECT_EQ(later[0], all[0]);
    // Row 1 of the shorter run is count 2345, which is row 2345 of the full one, hence the offset
    // of 2344. The assertion stops at the first difference instead of reporting thousands.
    for (std::size_t r = 1; r < later.size(); ++r)
        ASSERT_EQ(later[r], all[r + 2344]) << "row " << r;
}

// Given a camera term other than maglim's, the magnitude is the closed
// form's (README, "The model"), evaluated apart in Python.
TEST(PlanCsv, CameraTermsOtherThanMaglimsFollowTheClosedForm)
{
    const Arguments plan = {"--csv", "--model", "maglim", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count", "4"};
    const struct {
        // Added after the common plan. The first three cases change one term, the last changes
        // four together, so an error in how the terms combine shows as well. The first term's
        // option names the case in a failure.
        Arguments terms;
        double magnitude;
    } cases[] = {
        {{"--dark", "0"}, 19.916014},
        {{"--sky", "20.3"}, 20.2761924},
        {{"--snr", "7"}, 19.5100705},
        {{"--read-noise", "1.6", "--dark", "0.02", "--sky", "20.3", "--snr",
          "7"},
         20.111516},
    };
    for (const auto &c : cases) {
        const auto rows = csv_rows(run_plan(with(plan, c.terms)).output);
        ASSERT_EQ(rows.size(), 2u);
        // The scale depends on optics and pixel size alone, so it must stay the same whatever the
        // camera terms are.
        EXPECT_EQ(rows[1][column(rows[0], "pixel_arcsec")], "0.775555671");
        EXPECT_NEAR(std::stod(rows[1][column(rows[0], "limiting_magnitude")]),
                    c.magnitude, 1e-6)
            << c.terms[0];
    }
}

// A focal length gives the ratio worked out by hand: maglim, given that
// ratio, prints the row's numbers.
TEST(PlanCsv, FocalLengthRowsAreMaglimsForTheirRatio)
{
    const struct {
        Arguments focal_and_exposure;
        // One line for each question, in order: FWHM, aperture in cm, ratio, pixel, exposure and
        // count, then "n" to stop. The ratio is the focal length over the 200 mm aperture: 1000 /
        // 200 = 5, 1600 / 200 = 8 and 500 / 200 = 2.5.
        const char *answers;  // to maglim, the ratio by hand
    } cases[] = {
        {{"--focal-length", "1m", "--exposure", "3600"},
         "3\n20\n5\n3.76\n3600\n4\nn\n"},
        {{"--focal-length", "1600mm", "--exposure", "3600"},
         "3\n20\n8\n3.76\n3600\n4\nn\n"},
        {{"--focal-length", "50cm", "--exposure", "3600"},
         "3\n20\n2.5\n3.76\n3600\n4\nn\n"},
    };
    for (const auto &c : cases) {
        const auto rows = csv_rows(
            run_plan(with({"--csv", "--model", "maglim", "--fwhm", "3",
                           "--aperture", "200mm", "--pixel", "3.76",
                           "--count", "4"},
                          c.focal_and_exposure))
                .output);
        ASSERT_EQ(rows.size(), 2u);
        const std::string maglim = run_maglim(c.answers).output;
        // The CSV's field is pasted into the sentence that maglim prints, so the digits are
        // compared as text and a different rounding of the last one fails.
        EXPECT_NE(maglim.find(" ==> 1 pixel =   " +
                              rows[1][column(rows[0], "pixel_arcsec")] + " \""),
                  std::string::npos)
            << maglim;
        EXPECT_NE(maglim.find(" Magnitude limite =   " +
                              rows[1][column(rows[0], "limiting_magnitude")]),
                  std::string::npos)
            << maglim;
    }
    // With the reach: 1 m at 200 mm is F/D 5.
    const auto reach = csv_rows(
        run_plan({"--csv", "--model", "maglim", "--fwhm", "3",
                  "--aperture", "200mm", "--focal-length", "1m", "--pixel", "3.76", "--reach", "20",
                  "--count", "4"})
            .output);
    EXPECT_EQ(reach[1][column(reach[0], "focal_ratio")], "5");
    // A whole magnitude is written with its point and no zero, so the text is "20." and not "20".
    EXPECT_EQ(reach[1][column(reach[0], "limiting_magnitude")], "20.");
}

// The terms that maglim-plan adds, given at maglim's own values, change no
// digit of any column.
TEST(PlanCsv, AddedTermsAtMaglimsValuesChangeNoDigit)
{
    // One plan asks for the magnitude and the other for the exposure that reaches one, so both
    // directions of the calculation are covered.
    for (const Arguments &plan :
         {with(one_hour, {"--csv"}),
          {"--csv", "--fwhm", "2.5", "--aperture", "203mm", "--focal-ratio",
           "4.9", "--pixel", "3.76", "--reach", "19..21:0.5", "--count",
           "1,60", "--sky", "20.3"}}) {
        const auto base = csv_rows(run_plan(plan).output);
        const auto same = csv_rows(
            run_plan(with(plan, {"--zero-point", "318000", "--obstruction",
                                 "0", "--binning", "1", "--noise-margin",
                                 "5%"}))
                .output);
        ASSERT_EQ(same.size(), base.size());
        // Columns are looked up by name, since giving a term may add a column or move others. The
        // comparison covers the columns of the run without the added terms; further ones are left
        // alone.
        for (std::size_t c = 0; c < base[0].size(); ++c)
            for (std::size_t r = 1; r < base.size(); ++r)
                EXPECT_EQ(same[r][column(same[0], base[0][c])], base[r][c])
                    << base[0][c] << " in row " << r;
    }
}

// The added terms and columns under maglim's model against the closed form
// with them, from tests/model/gaussian_reference.py.
TEST(PlanCsv, AddedTermsFollowTheClosedForm)
{
    const Arguments plan = {"--csv", "--model", "maglim", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count", "4"};
    const struct {
        Arguments terms;
        // A star_snr of 0 marks a case without --star; its SNR column is then not looked up.
        double magnitude, sky_limited_sub_s, star_snr;
    } cases[] = {
        {{"--zero-point", "450000"}, 20.110552742, 927.193369814, 0},
        {{"--zero-point", "450000", "--sky", "20.3"}, 20.5332460022,
         2382.65179388, 0},
        {{"--obstruction", "33%"}, 19.8124250495, 1436.72670341, 0},
        {{"--binning", "2", "--read-noise", "1.6", "--sky", "20.3"},
         21.2159124222, 36.7082790236, 0},
        {{"--read-noise", "1.6", "--sky", "20.3", "--noise-margin", "10"},
         20.435992332, 17.9171361901, 0},
        {{"--star", "16"}, 19.8883329049, 1289.4579071, 103.322793659},
    };
    for (const auto &c : cases) {
        const auto rows = csv_rows(run_plan(with(plan, c.terms)).output);
        ASSERT_EQ(rows.size(), 2u) << c.terms[0];
        // Reads a number from the single row by its column's name.
        const auto field = [&](const char *name) {
            return std::stod(rows[1][column(rows[0], name)]);
        };
        EXPECT_NEAR(field("limiting_magnitude"), c.magnitude, 1e-7)
            << c.terms[0];
        // Compared as a ratio, because the expected times run from about 18 s to 2383 s, and one
        // absolute tolerance would be strict for some and loose for others.
        EXPECT_NEAR(field("sky_limited_sub_s") / c.sky_limited_sub_s, 1, 1e-10)
            << c.terms[0];
        if (c.star_snr != 0) {
            EXPECT_NEAR(field("star_snr") / c.star_snr, 1, 1e-10);
        }
    }
}

// The Gaussian model over pixels from a tenth of the FWHM to 14 times it:
// the magnitudes and boxes of tests/model/gaussian_reference.py.
TEST(PlanGaussian, PixelGridIsTheReferenceComputation)
{
    // At a focal length of 1000 mm a pixel of 1 um covers about 0.206 arcsec, so the FWHM of 3
    // arcsec spans some 14.5 pixels; at 200 um one pixel covers about 41 arcsec. The best box
    // shrinks from 17 to a single pixel on the way.
    const auto rows = csv_rows(
        run_plan({"--csv", "--model", "gaussian", "--phase", "centred", "--fwhm", "3",
                  "--aperture", "20", "--focal-ratio", "5", "--pixel",
                  "1,2,5,10,20,50,100,200", "--exposure", "600", "--count",
                  "10"})
            .output);
    const struct {
        double magnitude;
        const char *box;
    } expected[] = {{17.758138861184, "17"}, {18.462320313668, "9"},
                    {19.195662386298, "3"},  {19.305137977048, "1"},
                    {19.613937128236, "1"},  {18.907098633269, "1"},
                    {18.163374368172, "1"},  {17.413820360830, "1"}};
    ASSERT_EQ(rows.size(), std::size(expected) + 1);
    // Nine digits of a magnitude such as 17.7581389 leave seven decimals, so printing moves the
    // value by at most 5e-8; the tolerance is a hair above that.
    for (std::size_t r = 0; r < std::size(expected); ++r) {
        // To the nine digits printed.
        EXPECT_NEAR(std::stod(rows[r + 1][column(rows[0], "limiting_magnitude")]),
                    expected[r].magnitude, 5.1e-8)
            << "row " << r + 1;
        EXPECT_EQ(rows[r + 1][column(rows[0], "box_pixels")], expected[r].box);
    }
}

TEST(PlanGaussian, ReachChecksBack)
{
    const auto rows = csv_rows(
        run_plan({"--csv", "--model", "gaussian", "--phase", "centred", "--fwhm", "2.5",
                  "--aperture", "203mm", "--focal-ratio", "4.9", "--pixel",
                  "2.4,3.76,9", "--read-noise", "1.5", "--sky", "20.3",
                  "--reach", "15,18.5,21,23", "--count", "1,60"})
            .output);
    // Three pixels, four reaches and two counts make 24 rows, with the header 25.
    ASSERT_EQ(rows.size(), 25u);
    const char *reached[] = {"15.", "18.5", "21.", "23."};
    // The count turns fastest and the reach next, so (r - 1) / 2 numbers the pairs of rows and the
    // remainder by 4 picks the reach: rows 1 and 2 give 15, rows 3 and 4 give 18.5, and row 9
    // starts again at 15 for the next pixel. The magnitude recomputed from the solved exposure has
    // to print as the reach asked for.
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r][column(rows[0], "limiting_magnitude")],
                  reached[((r - 1) / 2) % 4])
            << "row " << r;
}

// The box shares kept from plan to plan follow the FWHM and the pixel
// scale: a sweep's rows are those of each plan alone.
TEST(PlanGaussian, SharesKeptInASweepFollowTheFwhmAndScale)
{
    const Arguments plan = {"--csv", "--model", "gaussian", "--phase", "centred", "--aperture",
                            "20", "--focal-ratio", "5", "--exposure", "600",
                            "--count", "10"};
    const auto sweep = csv_rows(
        run_plan(with(plan, {"--pixel", "3,9", "--fwhm", "1,2,4"})).output);
    ASSERT_EQ(sweep.size(), 7u);
    std::size_t r = 1;
    for (const char *pixel : {"3", "9"})
        for (const char *fwhm : {"1", "2", "4"}) {
            // A separate process for a single plan has no shares from another plan to reuse, so it
            // serves as the reference for the sweep's row.
            const auto alone = csv_rows(
                run_plan(with(plan, {"--pixel", pixel, "--fwhm", fwhm}))
                    .output);
            ASSERT_EQ(alone.size(), 2u);
            // Whole rows are compared, and the index moves on once for each pair, in the sweep's
            // own order: the pixel outside, the FWHM inside.
            EXPECT_EQ(sweep[r++], alone[1]) << pixel << " um, FWHM " << fwhm;
        }
}

// More FWHM and scales than the sweep keeps shares of, the FWHM turning
// fastest, so that sets make way for others: the same plans as with each
// FWHM's scales in a row, of a Moffat star anywhere on its pixel.
TEST(PlanGaussian, SharesThatMakeWayChangeNoPlan)
{
    const Arguments plan = {"--csv", "--psf", "moffat", "--aperture", "20",
                            "--focal-ratio", "5", "--exposure", "600",
                            "--count", "10", "--columns",
                            "fwhm_arcsec,pixel_microns,limiting_magnitude,"
                            "box_pixels"};
    // From 1 to 3 in steps of 0.01 there are 201 FWHMs, with three pixels 603 plans, and 604 rows
    // with the header. Here the pixel stays fixed while the FWHMs run through, so a set needed
    // again comes back only after many others.
    auto fwhm_fastest = csv_rows(
        run_plan(with(plan, {"--pixel", "2,3.76,5", "--fwhm", "1..3:0.01"}))
            .output);
    auto pixel_fastest = csv_rows(
        run_plan(with(plan, {"--fwhm", "1..3:0.01", "--pixel", "2,3.76,5"}))
            .output);
    ASSERT_EQ(fwhm_fastest.size(), 604u);
    // The two runs list the same plans in different orders, so both are sorted as text before they
    // are compared. The --columns list gives them the same columns in the same places.
    std::sort(fwhm_fastest.begin(), fwhm_fastest.end());
    std::sort(pixel_fastest.begin(), pixel_fastest.end());
    EXPECT_EQ(fwhm_fastest, pixel_fastest);
}

// Subs of a given length: the count is the total over it, rounded (at
// least one), and the total is the count's subs.
TEST(PlanSubExposure, GivesTheCountAndTheTotalAsPlanned)
{
    // For 70 s, 7200 / 70 = 102.86 is rounded to 103, and the total becomes 103 x 70 = 7210 s. For
    // 10800 s, longer than the 2 h asked for, one sub remains and the total grows to its length.
    const auto rows = csv_rows(
        run_plan({"--csv", "--fwhm", "3", "--aperture", "20", "--focal-ratio",
                  "5", "--pixel", "3.76", "--exposure", "2h",
                  "--sub-exposure", "30,45,70,10800"})
            .output);
    ASSERT_EQ(rows.size(), 5u);
    const char *expected[][3] = {{"240", "7200", "30"},
                                 {"160", "7200", "45"},
                                 {"103", "7210", "70"},  // 102.86 subs
                                 {"1", "10800", "10800"}};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(rows[r + 1][column(rows[0], "exposure_count")],
                  expected[r][0]);
        EXPECT_EQ(rows[r + 1][column(rows[0], "exposure_s")], expected[r][1]);
        EXPECT_EQ(rows[r + 1][column(rows[0], "sub_exposure_s")],
                  expected[r][2]);
    }
}

// With the reach, the fewest subs of that length that reach it: one fewer
// falls short, as the plan with a count says.
TEST(PlanSubExposure, WithTheReachIsTheFewestSubsThatReachIt)
{
    const Arguments rig = {"--csv", "--fwhm", "2.5", "--aperture", "203mm",
                           "--focal-ratio", "4.9", "--pixel", "3.76",
                           "--read-noise", "1.5", "--sky", "20.3"};
    for (const char *model : {"maglim", "gaussian"}) {
        const auto rows = csv_rows(
            run_plan(with(rig, {"--model", model, "--reach", "20.5,21",
                                "--sub-exposure", "60,70.2,143.6"}))
                .output);
        ASSERT_EQ(rows.size(), 7u);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // The sub-exposure is given last and turns fastest: rows 1 to 3 belong to the reach of
            // 20.5, rows 4 to 6 to that of 21.
            const double reach = r <= 3 ? 20.5 : 21;
            const std::string count = rows[r][column(rows[0], "exposure_count")];
            const double sub = std::stod(rows[r][column(rows[0], "sub_exposure_s")]);
            EXPECT_GE(std::stod(rows[r][column(rows[0], "limiting_magnitude")]),
                      reach);
            const int fewer = std::stoi(count) - 1;
            // With a single sub there would be no smaller plan to compare with, so the inputs have
            // to need two or more.
            ASSERT_GE(fewer, 1) << model << " row " << r;
            char total[32];
            // Seventeen significant digits carry a double through text without loss, so the plan
            // below gets exactly the product of the smaller count and the sub's length.
            std::snprintf(total, sizeof total, "%.17g", fewer * sub);
            // The smaller plan is stated by exposure and count, not by reach, so the search for
            // the fewest subs is checked by the direct calculation and not by itself.
            const auto short_of = csv_rows(
                run_plan(with(rig, {"--model", model, "--exposure", total,
                                    "--count", std::to_string(fewer)}))
                    .output);
            EXPECT_LT(std::stod(short_of[1][column(short_of[0],
                                                   "limiting_magnitude")]),
                      reach)
                << model << " row " << r << ": " << count << " subs";
        }
    }
}

// Every row names the reach that it answers, and each is the fewest subs
// that meet their own reach, though the reaches differ by less than one
// sub's worth.
TEST(PlanSubExposure, EachRowNamesItsReach)
{
    const Arguments rig = {"--csv", "--fwhm", "3", "--aperture", "20",
                           "--focal-ratio", "5", "--pixel", "3.76",
                           "--sub-exposure", "60"};
    // Steps of 0.001 mag are small enough that neighbouring reaches may need the same number of
    // subs. The magnitude reached then cannot tell the rows apart, and the reach column has to.
    const auto rows = csv_rows(
        run_plan(with(rig, {"--reach", "20,20.001,20.002"})).output);
    ASSERT_EQ(rows.size(), 4u);
    const char *reaches[] = {"20", "20.001", "20.002"};
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][column(rows[0], "reach_magnitude")], reaches[r - 1]);
        EXPECT_GE(std::stod(rows[r][column(rows[0], "limiting_magnitude")]),
                  std::stod(reaches[r - 1]));
    }
    // The table shows it too, under its heading; one reach for all rows
    // is named on its first line.
    const Arguments table_rig = {"--fwhm", "3", "--aperture", "20",
                                 "--focal-ratio", "5", "--pixel", "3.76",
                                 "--sub-exposure", "60", "--reach"};
    const ChildResult table = run_plan(with(table_rig, {"20.001,21"}));
    const std::vector<std::string> lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].find("reach"), std::string::npos) << lines[1];
    // The blanks on both sides make sure that a cell of its own holds the reach, and not part of a
    // longer number.
    EXPECT_NE(lines[3].find(" 20.001 "), std::string::npos) << lines[3];
    // A single reach is the same for all rows, so it moves from a column to the model's line.
    const ChildResult one = run_plan(with(table_rig, {"20.001"}));
    EXPECT_NE(split(one.output, '\n')[0].find("; reach 20.001 mag"),
              std::string::npos)
        << one.output;
}

// Edges of the box search, against tests/model/gaussian_reference.py: no
// read noise with a reach is finite, and a sky with no dark and no read
// noise picks the box that the search of every box picks.
TEST(PlanGaussian, BoxSearchAtItsEdges)
{
    // Runs a plan and reads one number from its first row. The checked access throws if the
    // program printed no row, which fails the test instead of reading past the end.
    const auto field = [](const Arguments &arguments, const char *name) {
        const auto rows = csv_rows(run_plan(arguments).output);
        return std::stod(rows.at(1).at(column(rows[0], name)));
    };
    // Divided by the reference so that the tolerance is relative: 1e-12 is close to what a double
    // can hold.
    EXPECT_NEAR(field({"--csv", "--model", "gaussian", "--phase", "centred", "--fwhm", "3",
                       "--aperture", "20", "--focal-ratio", "5", "--pixel",
                       "3.76", "--reach", "18", "--read-noise", "0",
                       "--count", "1"},
                      "exposure_s") /
                    32.669705506268464,
                1, 1e-12);
    // A sky of 100 mag/arcsec2 gives next to no light, and dark and read noise are zero. Almost
    // nothing but the star's own light is left to make noise, which is the extreme for the choice
    // of the box.
    const Arguments dark_sky = {"--csv", "--model", "gaussian", "--phase", "centred", "--fwhm", "3",
                                "--aperture", "20", "--focal-ratio", "2",
                                "--pixel", "9", "--sky", "100", "--dark", "0",
                                "--read-noise", "0", "--exposure", "1h",
                                "--count", "1"};
    EXPECT_EQ(field(dark_sky, "box_pixels"), 3);
    EXPECT_NEAR(field(dark_sky, "limiting_magnitude"), 25.657123907608796,
                5e-8);
}

// With a star, the box that gives its SNR: a bright star's is wider than
// the limit's, under maglim's model it is the one pixel.
TEST(PlanGaussian, StarBoxIsTheStarsOwn)
{
    // tests/model/gaussian_reference.py, its star boxes.
    const struct {
        const char *star;
        // Falls from 11 to 3 as the star fades from magnitude 8 to 21: the brighter star gains
        // from light further out, where the background outweighs that of a faint one.
        const char *box;
    } stars[] = {{"8", "11"}, {"12", "9"}, {"17", "5"}, {"21", "3"}};
    const Arguments rig = {"--csv", "--fwhm", "2.5", "--aperture", "20.3",
                           "--focal-ratio", "4.9", "--pixel", "3.76",
                           "--read-noise", "1.5", "--sky", "20.3",
                           "--exposure", "7200", "--count", "60", "--star",
                           "8,12,17,21"};
    const auto rows = csv_rows(run_plan(with(rig, {"--model", "gaussian", "--phase", "centred"})).output);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][column(rows[0], "star_magnitude")], stars[r - 1].star);
        EXPECT_EQ(rows[r][column(rows[0], "star_box_pixels")], stars[r - 1].box);
        // The limit's box does not depend on the star, so it stays the same in the four rows while
        // the star's own box changes.
        EXPECT_EQ(rows[r][column(rows[0], "box_pixels")], "3");
    }
    const auto maglims = csv_rows(run_plan(with(rig, maglims_model)).output);
    for (std::size_t r = 1; r < maglims.size(); ++r)
        EXPECT_EQ(maglims[r][column(maglims[0], "star_box_pixels")], "1");
}

// A plan that cannot be answered is one line naming it and status 2, and
// nothing is written: no row, no plot.
TEST(PlanRefusals, UnanswerablePlansWriteNothing)
{
    const Arguments rig = {"--fwhm", "3", "--aperture", "20",
                           "--focal-ratio", "5", "--pixel", "3.76"};
    // The deepest that 2147483647 subs of 60 s reach, from the plan that
    // has them.
    const auto deepest = csv_rows(
        run_plan(with(rig, {"--csv", "--exposure", "128849018820", "--count",
                            "2147483647"}))
            .output);
    char reach_line[160];
    std::snprintf(
        reach_line, sizeof reach_line,
        "maglim-plan: --reach 30: 2147483647 sub-exposures of 60 s reach "
        "%.2f at most",
        std::stod(deepest[1][column(deepest[0], "limiting_magnitude")]));
    // In the second case 1000 h are 3.6e6 s, and in subs of 0.001 s that makes 3.6e9 of them,
    // beyond 2147483647. In the last, star 16 can be answered and star -800 cannot, so one bad
    // plan is enough to refuse the whole run.
    const struct {
        Arguments arguments;
        std::string error;
    } refusals[] = {
        {{"--reach", "30,40", "--sub-exposure", "60"}, reach_line},
        {{"--exposure", "1000h", "--sub-exposure", "0.001"},
         "maglim-plan: --exposure 3.6e+06 s in sub-exposures of 0.001 s: more "
         "than the 2147483647 that a plan may have"},
        {{"--exposure", "60", "--count", "1", "--star", "-800"},
         "maglim-plan: the star's SNR is beyond a double's range: give values "
         "of a real sky and instrument (for star -800 mag)"},
        {{"--model", "gaussian", "--exposure", "60", "--count", "1", "--star",
          "16,-800"},
         "maglim-plan: the star's SNR is beyond a double's range: give values "
         "of a real sky and instrument (for star -800 mag)"},
    };
    char folder[] = "/tmp/maglim-plan-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const auto &refusal : refusals) {
        // The FWHM varies, for the plot, and is named.
        const ChildResult result = run_plan(with(
            with(rig, refusal.arguments),
            {"--fwhm", "3,3.5", "--plot", std::string(folder) + "/p.svg"}));
        EXPECT_TRUE(result.exited_with(2)) << result.errors;
        EXPECT_EQ(result.output, "");
        std::string error = refusal.error;
        // A message that already ends in "(for star -800 mag)" gets the FWHM inside the same
        // parentheses; one without them gets its own.
        if (error.back() == ')')
            error.insert(error.size() - 1, ", FWHM 3 arcsec");
        else
            error += " (for FWHM 3 arcsec)";
        EXPECT_EQ(result.errors.substr(0, result.errors.find('\n')), error);
        // The plot's file was named in the folder, so an empty folder shows that neither the plot
        // nor a partial file was left there.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
    // Past the plans checked before any is written: the rows before the
    // one at fault, then the line; never a NaN or an infinity.
    const ChildResult late = run_plan(with(
        rig, {"--csv", "--exposure", "1h", "--count", "1..100001", "--star",
              "16,-800"}));
    EXPECT_TRUE(late.exited_with(2));
    EXPECT_EQ(late.output.find("nan"), std::string::npos);
    EXPECT_EQ(late.output.find("inf"), std::string::npos);
    EXPECT_EQ(split(late.output, '\n').size(), 2u);  // the header, a row
    EXPECT_EQ(late.errors.substr(0, late.errors.find('\n')),
              "maglim-plan: the star's SNR is beyond a double's range: give "
              "values of a real sky and instrument (for sub-exposures 1, star "
              "-800 mag)");
}

// A tiny noise margin gives the sub of the manual's rule
// r^2 / (((1 + m)^2 - 1) rate), (1 + m)^2 - 1 = m (2 + m) exactly: the sub
// times m (2 + m) is the same for every margin.
TEST(PlanCsv, SkyLimitedSubHoldsForATinyMargin)
{
    // Taking (1 + m)^2 - 1 literally would fail here: for m = 1e-22 the sum 1 + m rounds to 1 in a
    // double, the difference is 0, and the sub would be infinite.
    const Arguments rig = {"--csv", "--fwhm", "3", "--aperture", "20",
                           "--focal-ratio", "5", "--pixel", "3.76",
                           "--exposure", "1h", "--count", "1",
                           "--read-noise", "1.6"};
    const auto sub_of = [&](const char *margin_percent) {
        const auto rows = csv_rows(
            run_plan(with(rig, {"--noise-margin", margin_percent})).output);
        return std::stod(rows[1][column(rows[0], "sky_limited_sub_s")]);
    };
    // For 5% the factor is 0.05 x 2.05 = 0.1025, the same as 1.05^2 - 1. The margin is large
    // enough for either way of computing it, so it serves as the base.
    const double base = sub_of("5") * (0.05 * 2.05);
    // Each pair holds the percentage as typed and the same margin as a fraction: 1e-10 % is 1e-12.
    for (const auto &[text, m] : {std::pair{"1e-10", 1e-12},
                                  std::pair{"1e-20", 1e-22},
                                  std::pair{"0.001", 1e-5}})
        EXPECT_NEAR(sub_of(text) * (m * (2 + m)) / base, 1, 1e-13) << text;
}

// The table under the Gaussian model and every added term.
TEST(PlanTable, ShowsTheCsvsValueUnderTheGaussianModel)
{
    // Two FWHMs, two binnings and two stars make eight rows. The FWHM of 1e30 drives several
    // columns to extreme values, and their cells still have to agree with the CSV.
    expect_table_is_the_csv(
        {"--model", "gaussian", "--fwhm", "2.5,1e30", "--aperture", "203mm",
         "--focal-ratio", "4.9", "--pixel", "3.76", "--zero-point", "450000",
         "--obstruction", "33%", "--binning", "1,2", "--noise-margin", "10",
         "--star", "16,30", "--exposure", "2h", "--count", "60"});
}

// Feeds the first six fields of every CSV row to maglim, as answers, and
// requires maglim's pixel and magnitude fields to be the CSV's.
void expect_maglim_agrees(const Arguments &arguments)
{
    // The model is added last so that it wins over one in the arguments: maglim can confirm only
    // its own model.
    const ChildResult plan =
        run_plan(with(arguments, {"--csv", "--model", "maglim"}));
    ASSERT_TRUE(plan.exited_with(0)) << plan.errors;
    const auto rows = csv_rows(plan.output);
    ASSERT_GT(rows.size(), 1u);
    const std::vector<std::string> &header = rows[0];
    const std::vector<std::string> answers = {
        "fwhm_arcsec", "aperture_cm", "focal_ratio",
        "pixel_microns", "exposure_s", "exposure_count"};
    // The fields are fed by position, so the first six columns must be the answers in the order in
    // which maglim asks for them.
    for (std::size_t i = 0; i < answers.size(); ++i)
        ASSERT_EQ(header[i], answers[i]);
    std::string input;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < answers.size(); ++i)
            input += rows[r][i] + "\n";
        // After a result maglim asks whether to go on: "o" starts the next row, "n" after the last
        // one ends the run. One process thus answers for the whole grid.
        input += r + 1 < rows.size() ? "o\n" : "n\n";
    }
    const ChildResult maglim = run_maglim(input);
    ASSERT_TRUE(maglim.exited_with(0)) << maglim.errors;
    std::vector<std::string> pixels, magnitudes;
    for (const std::string &line : split(maglim.output, '\n')) {
        // The prefix is 15 characters long and the line ends in a blank and a quotation mark, so
        // 17 characters are taken off in all; trimming removes the padding before the number.
        if (line.rfind(" ==> 1 pixel = ", 0) == 0)
            pixels.push_back(trimmed(line.substr(15, line.size() - 17)));
        // This prefix is 20 characters long, and the number runs to the end of the line.
        if (line.rfind(" Magnitude limite = ", 0) == 0)
            magnitudes.push_back(trimmed(line.substr(20)));
    }
    // One result is needed for each row before results and rows are paired by index; a missing one
    // would shift those after it.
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
    // Three FWHMs, three apertures, three ratios (2, 6 and 10), four pixels, four exposures and
    // three counts make 1296 rows, all answered by a single maglim run.
    expect_maglim_agrees({"--fwhm", "0.8,2.5,4", "--aperture", "60,203.2,1000mm",
                          "--focal-ratio", "2..10:4", "--pixel",
                          "2.4,3.76,9,24", "--exposure", "1,7..17:5min",
                          "--count", "1,7,1000000"});
}

TEST(PlanCsv, IsWhatMaglimPrintsForAFocalLength)
{
    // Lengths over apertures give ratios that nobody typed, such as 1300 / 80 = 16.25. maglim
    // receives the ratio as the CSV prints it, so the agreement also shows that the printed ratio
    // has enough digits. The pixel range steps by 0.1, which binary numbers do not hold exactly.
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
    // maglim gets the exposure that the program solved for and has to print the same magnitude
    // from it.
    expect_maglim_agrees(reach);
    const auto rows =
        csv_rows(run_plan(with(reach, {"--csv", "--model", "maglim"})).output);
    const std::size_t magnitude = column(rows[0], "limiting_magnitude");
    // Two rows for each reach, since the count turns fastest.
    const char *expected[] = {"18.5", "18.5", "19.9", "19.9", "21.", "21."};
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r][magnitude], expected[r - 1]);
}

// Each camera term given as maglim's own changes nothing; another value
// changes the magnitude as the closed form says.
TEST(PlanCsv, CameraTermsReplaceTheirConstant)
{
    const Arguments plan = {"--csv", "--model", "maglim", "--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count", "1,20"};
    const auto base = csv_rows(run_plan(plan).output);
    // The three terms at maglim's own values, given as options: they take the path of a given term
    // but must leave the magnitudes unchanged.
    const auto same = csv_rows(
        run_plan(with(plan, {"--read-noise", "15", "--dark", "0.1", "--snr",
                             "5"}))
            .output);
    const auto cmos = csv_rows(run_plan(with(plan, {"--read-noise", "1.6"})).output);
    ASSERT_EQ(base.size(), 3u);
    ASSERT_EQ(same.size(), 3u);
    ASSERT_EQ(cmos.size(), 3u);
    const std::size_t m = column(base[0], "limiting_magnitude");
    // Shows that the column is really there: column() gives 0 for an unknown name, and header
    // field 0 is a different one.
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
    // one_hour is complete and valid, so what is added here is the cause of the refusal. A
    // repeated option replaces its earlier value.
    Arguments arguments;  // after one_hour's
    // The text before the closing hint to try --help. It holds two lines where the program also
    // suggests an option.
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
    {"near_miss_with_an_underscore_and_a_typo", {"--read_nozie", "3"},
     "maglim-plan: unrecognized option '--read_nozie'\n"
     "maglim-plan: did you mean --read-noise?"},
    {"far_miss_gets_no_hint", {"--margin", "3"},
     "maglim-plan: unrecognized option '--margin'"},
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
     "plot shows two at most, unless --x names its axis"},
    {"plot_of_too_many_plans", {"--plot", "-", "--count", "1..2000000"},
     "maglim-plan: --plot: 2000000 plans are more than a plot shows (a "
     "million at most)"},
    {"plot_of_nothing_that_varies", {"--plot", "-", "--count", "4"},
     "maglim-plan: --plot: no quantity has several values to plot"},
    {"plot_of_channels_alone",
     {"--plot", "-", "--count", "4", "--bayer", "RGGB"},
     "maglim-plan: --plot: no quantity has several values to plot"},
    {"plot_of_a_million_and_one", {"--plot", "-", "--count", "1..1000001"},
     "maglim-plan: --plot: 1000001 plans are more than a plot shows (a "
     "million at most)"},
    {"plot_name_empty", {"--plot", ""},
     "maglim-plan: --plot '': give FILE.svg, FILE.png or - for the "
     "terminal"},
    {"plot_name_only_a_suffix", {"--plot", ".svg"},
     "maglim-plan: --plot '.svg': give FILE.svg, FILE.png or - for the "
     "terminal"},
    {"axis_without_a_plot", {"--x", "count"},
     "maglim-plan: --x count: an axis is for --plot, not given"},
    {"csv_and_a_terminal_plot", {"--csv", "--plot", "-"},
     "maglim-plan: --csv and --plot - both take standard output; plot to a "
     "FILE.svg or FILE.png beside the CSV"},
    {"plot_of_too_many_curves", {"--read-noise", "0..20", "--plot", "p.svg"},
     "maglim-plan: --plot: 21 curves, one for each value of --read-noise, "
     "are more than a plot tells apart (20 at most); give fewer values, or "
     "put it on the x axis with --x"},
    {"plot_of_too_many_combinations",
     {"--read-noise", "1..7", "--dark", "0,0.1,0.2", "--x", "count",
      "--plot", "p.svg"},
     "maglim-plan: --plot: 21 curves, one for each combination of "
     "--read-noise and --dark, are more than a plot tells apart (20 at "
     "most); give fewer values, or put one on the x axis with --x"},
    {"x_unknown", {"--x", "colour", "--plot", "p.svg"},
     "maglim-plan: --x 'colour': not a quantity (fwhm, aperture, "
     "focal-ratio, focal-length, pixel, exposure, reach, surface-snr, "
     "count, sub-exposure, read-noise, dark, sky, snr, zero-point, "
     "obstruction, binning, qe, throughput, wavelength, bandwidth, "
     "transmission, full-well, gain, offset, bits, noise-margin, star, "
     "surface, line-surface, latitude, longitude, elevation, extinction, "
     "altitude, airmass, moon-phase, moon-angle, moon-separation, "
     "moon-altitude, ra, dec, at, qe-r, qe-g, qe-b, sky-b, sky-r, sky-i, "
     "line)"},
    {"x_of_one_value", {"--x", "pixel", "--plot", "p.svg"},
     "maglim-plan: --x pixel: --pixel has not several values"},
    {"unknown_short_option", {"-x"}, "maglim-plan: invalid option -- 'x'"},
    {"near_miss_without_its_dash", {"--readnoise", "2"},
     "maglim-plan: unrecognized option '--readnoise'\n"
     "maglim-plan: did you mean --read-noise?"},
    {"near_miss_with_an_underscore", {"--read_noise=2"},
     "maglim-plan: unrecognized option '--read_noise=2'\n"
     "maglim-plan: did you mean --read-noise?"},
    {"unknown_option_near_none", {"--colour", "red"},
     "maglim-plan: unrecognized option '--colour'"},
    {"ambiguous_prefix", {"--re", "2"},
     "maglim-plan: option '--re' is ambiguous; possibilities: '--reach' "
     "'--read-noise'"},
    {"count_and_sub_exposure", {"--sub-exposure", "60"},
     "maglim-plan: give --count or --sub-exposure, not both"},
    {"model_unknown", {"--model", "moffat"},
     "maglim-plan: --model 'moffat': give maglim or gaussian"},
    {"obstruction_of_the_whole_aperture", {"--obstruction", "100%"},
     "maglim-plan: --obstruction '100%': '100%' is not below 100%"},
    {"binning_too_large", {"--binning", "17"},
     "maglim-plan: --binning '17': '17' is not a whole number from 1 to 16"},
    {"binning_not_whole", {"--binning", "1.5"},
     "maglim-plan: --binning '1.5': '1.5' is not a whole number from 1 to "
     "16"},
    {"noise_margin_zero", {"--noise-margin", "0%"},
     "maglim-plan: --noise-margin '0%': '0' is not above zero"},
    {"zero_point_negative", {"--zero-point", "-3e5"},
     "maglim-plan: --zero-point '-3e5': '-3e5' is not above zero"},
    {"star_not_a_number", {"--star", "Vega"},
     "maglim-plan: --star 'Vega': 'Vega' is not a number"},
    {"long_text_quoted_short",
     {"--pixel", "3.76,4.63,5.86,2.4,2.9,3.45,3.75,4.5,5.4,6.45,7.4,8.6,9,x,"
                 "3.76,4.63,5.86,2.4,2.9,3.45,3.75,4.5,5.4,6.45,7.4,8.6,9"},
     "maglim-plan: --pixel '3.76,4.63,5.86,2.4,2.9,3.45,3.75,4.5,5.4,6.45,"
     "7.4,8.6,9,x,3.\xe2\x80\xa6': 'x' is not a number"},
};

class PlanUsage : public ::testing::TestWithParam<UsageError> {};

TEST_P(PlanUsage, IsOneLineAndStatusTwo)
{
    const ChildResult result = run_plan(with(one_hour, GetParam().arguments));
    EXPECT_TRUE(result.exited_with(2)) << result.wait_status;
    EXPECT_EQ(result.output, "");
    // The whole of standard error is compared, so an additional line or a second complaint fails
    // the test too.
    EXPECT_EQ(result.errors, GetParam().first_line + "\n" + try_help);
}

INSTANTIATE_TEST_SUITE_P(Errors, PlanUsage, ::testing::ValuesIn(usage_errors),
                         [](const auto &info) {
                             // GoogleTest wants a std::string of letters, digits and underscores
                             // here, and a different one for each case.
                             return std::string(info.param.name);
                         });

// Each of maglim's six answers is required, by its option or the one
// that takes its place.
TEST(PlanUsage, MissingQuantityIsNamed)
{
    const struct {
        const char *left_out;
        const char *message;
    } missing[] = {
        {"--fwhm", "missing --fwhm: the FWHM of star images"},
        {"--aperture", "missing --aperture: the aperture diameter"},
        {"--focal-ratio",
         "missing --focal-ratio (or --focal-length): the focal ratio F/D"},
        {"--pixel", "missing --pixel: the pixel size"},
        {"--exposure",
         "missing --exposure (or --reach): the total exposure time"},
        {"--count",
         "missing --count (or --sub-exposure): the number of sub-exposures"},
    };
    for (const auto &m : missing) {
        Arguments arguments;
        // one_hour alternates options and values, so steps of two visit the options; the pair to
        // be left out is skipped and the others are kept in order.
        for (std::size_t i = 0; i < one_hour.size(); i += 2)
            if (one_hour[i] != m.left_out)
                arguments = with(arguments, {one_hour[i], one_hour[i + 1]});
        const ChildResult result = run_plan(arguments);
        EXPECT_TRUE(result.exited_with(2)) << m.left_out;
        EXPECT_EQ(result.errors,
                  "maglim-plan: " + std::string(m.message) + "\n" + try_help);
    }
}

TEST(PlanUsage, NoArgumentsGiveTheSynopsis)
{
    const ChildResult result = run_plan({});
    EXPECT_TRUE(result.exited_with(2));
    EXPECT_EQ(result.output, "");
    // With nothing given there is no single quantity to name, so the program shows the synopsis in
    // place of the first "missing" message.
    EXPECT_EQ(result.errors,
              "Usage: maglim-plan --fwhm ARCSEC --aperture CM --focal-ratio "
              "F/D\n"
              "         --pixel MICRONS --exposure SECONDS --count N "
              "[OPTION]...\n" + try_help);
}

// The options named in a text: each --name once, in order.
std::vector<std::string> options_in(const std::string &text,
                                    const std::string &dashes)
{
    // The dashes are a parameter because the two texts write them differently: "--" in the help,
    // "\-\-" in the manual's source.
    std::vector<std::string> names;
    for (std::size_t at = text.find(dashes); at != std::string::npos;
         at = text.find(dashes, at + 1)) {
        std::size_t end = at + dashes.size();
        std::string name;
        for (; end < text.size(); ++end) {
            // An escaped hyphen inside a name takes two characters, so the index moves once more
            // here: "\-\-focal\-ratio" gives "focal-ratio", the same as the help's plain spelling.
            if (text.compare(end, 2, "\\-") == 0) {
                name += '-';
                ++end;
            } else if (std::islower(static_cast<unsigned char>(text[end])) ||
                       (text[end] == '-' && !name.empty())) {
                // Lower-case letters, and a plain hyphen once the name has begun. Dashes with no
                // letter after them thus leave the name empty and are not listed.
                name += text[end];
            } else {
                break;
            }
        }
        if (!name.empty() &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // Sorted, so that the two lists are equal even where the texts describe the options in
    // different orders.
    std::sort(names.begin(), names.end());
    return names;
}

// --help and the manual list the same options, and each is accepted.
TEST(PlanUsage, HelpAndManualListTheOptionsThatAreAccepted)
{
    const ChildResult help = run_plan({"--help"});
    std::ifstream page(MAGLIM_PLAN_MAN_PAGE);
    std::ostringstream manual;
    manual << page.rdbuf();
    const std::vector<std::string> listed = options_in(help.output, "--");
    // Guards the comparison below, which two empty lists would pass.
    EXPECT_GE(listed.size(), 16u);
    EXPECT_EQ(options_in(manual.str(), "\\-\\-"), listed);
    for (const std::string &name : listed) {
        // The value 1 and the absence of other options may well be refused; the test asks only
        // that the name itself is known.
        const ChildResult result = run_plan({"--" + name + "=1"});
        EXPECT_EQ(result.errors.find("unrecognized"), std::string::npos)
            << name << ": " << result.errors;
    }
}

// Unique prefixes and --option=value are taken, and of an option given
// twice the last counts.
TEST(PlanUsage, PrefixesValuesAfterEqualsAndTheLastRepeatCount)
{
    // "--focal-r" is about as short as it can be, since "--focal-" also fits --focal-length. The
    // count is given once with a blank and once with "=", and the later 7 replaces the 5.
    const auto rows = csv_rows(
        run_plan({"--csv", "--fw=3", "--ap", "20", "--focal-r", "5", "--pix",
                  "3.76", "--exp=1h", "--count", "5", "--count=7"})
            .output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][column(rows[0], "exposure_s")], "3600");
    EXPECT_EQ(rows[1][column(rows[0], "exposure_count")], "7");
}

// A prefix unique among 2.0's options keeps its meaning beside the options
// added since that share it (--ex: --exposure, not --extinction).
TEST(PlanUsage, PrefixesOfTwoPointZeroKeepTheirMeaning)
{
    const Arguments full = {"--csv",      "--fwhm",  "3",    "--aperture",
                            "20",         "--focal-ratio", "5", "--pixel",
                            "3.76",       "--exposure", "1h", "--count",
                            "5",          "--dark",  "0.2",  "--sky",
                            "20",         "--noise-margin", "7", "--star",
                            "12",         "--model", "maglim"};
    const Arguments prefixed = {"--csv",   "--fw=3", "--a",   "20",
                                "--focal-r", "5",    "--pix", "3.76",
                                "--ex",    "1h",     "--count", "5",
                                "--d",     "0.2",    "--sk",  "20",
                                "--n",     "7",      "--st",  "12",
                                "--mo",    "maglim"};
    // The run with full names sets the reference, and the complete CSV has to be the same, so a
    // prefix taken for another option shows up in a column or as an error.
    const ChildResult expected = run_plan(full);
    ASSERT_TRUE(expected.exited_with(0)) << expected.errors;
    const ChildResult result = run_plan(prefixed);
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_EQ(result.output, expected.output);
    // A value that looks like an option is the value.
    EXPECT_TRUE(run_plan(with(full, {"--columns", "--ex"})).exited_with(2));
    // Among the options added since, a prefix is as ambiguous as getopt
    // finds it.
    EXPECT_TRUE(run_plan(with(full, {"--moon", "1"})).exited_with(2));
}

TEST(PlanUsage, HelpAndVersionGoToStandardOutput)
{
    const ChildResult help = run_plan({"--help"});
    EXPECT_TRUE(help.exited_with(0));
    // A search from the end that may start only at 0 finds the text just when the output begins
    // with it.
    EXPECT_EQ(help.output.rfind("Usage: maglim-plan ", 0), 0u) << help.output;
    for (const char *option : {"--fwhm", "--aperture", "--focal-ratio",
                               "--focal-length", "--pixel", "--exposure",
                               "--reach", "--count", "--read-noise", "--dark",
                               "--sky", "--snr", "--csv", "--plot"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    EXPECT_EQ(help.errors, "");
    const ChildResult version = run_plan({"--version"});
    EXPECT_TRUE(version.exited_with(0));
    // The version is joined to the text when the test is compiled, so program and test have to be
    // built with the same one.
    EXPECT_EQ(version.output, "maglim-plan " MAGLIM_VERSION "\n");
}

struct LostPlanOutput {
    const char *name;
    // What stands in for standard output: a device that refuses each write for want of space, or a
    // descriptor that is closed.
    OutputTarget target;
    const char *error;
};

void PrintTo(const LostPlanOutput &l, std::ostream *out) { *out << l.name; }

class PlanLostOutput : public ::testing::TestWithParam<LostPlanOutput> {};

TEST_P(PlanLostOutput, EndsTheRunWithStatusOne)
{
    ChildOptions options;
    options.output = GetParam().target;
    // Table, CSV, help and version are the four kinds of text sent to standard output. A lost one
    // must not end with status 0, or a script would take the missing output for a success.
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

using PlotFolder = TestFolder;

// Twenty counts with two read noises, 40 plans: the count makes the x axis and the read noise the
// two curves.
const Arguments two_curves = with(one_hour, {"--read-noise", "15,1.6"});

// xmllint finds the file well-formed XML.
bool valid_svg(const std::string &path)
{
    // posix_spawnp takes pointers to non-const characters, hence the arrays and the cast. No shell
    // is involved, so a path with quotes, blanks or a newline reaches xmllint as it is.
    char program[] = "xmllint", option[] = "--noout";
    char *const arguments[] = {program, option,
                               const_cast<char *>(path.c_str()), nullptr};
    pid_t pid;
    // A failure to start counts as invalid, so a machine without xmllint fails the tests instead
    // of passing them unchecked.
    if (posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must have ended by itself and with status 0; one killed by a signal has no exit
    // status to read.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PlotFolder, SvgIsValidWithItsAxesAndLegend)
{
    const ChildResult result =
        run_plan(with(two_curves, {"--plot", file("one hour.svg")}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    // Three lines above the rows and 40 rows.
    EXPECT_EQ(split(result.output, '\n').size(), 43u);  // the table as well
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
    // A PNG begins with these eight bytes. The first chunk follows with four bytes of length and
    // then its type, which puts "IHDR" at 12. The last chunk ends in its type and a four-byte
    // checksum, so "IEND" starts eight bytes before the end, and a picture cut short fails.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST_F(PlotFolder, TerminalPlotTakesThePlaceOfTheTable)
{
    const ChildResult result = run_plan(with(two_curves, {"--plot", "-", "--model", "maglim"}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    for (const char *text : {"sub-exposures",
                             "limiting magnitude (maglim's model) for FWHM 3",
                             "read noise 1.6 e-", "+-----", "19.9"})
        EXPECT_NE(result.output.find(text), std::string::npos)
            << text << " in\n" << result.output;
    // A piece of the table's line of units. Its absence shows that the table was not printed along
    // with the plot.
    EXPECT_EQ(result.output.find("arcsec   pixels"), std::string::npos);
}

TEST_F(PlotFolder, ReachPlotsTheExposure)
{
    // The reach is the only quantity with several values, so it becomes the x axis, and the
    // exposure that the program solves for takes the y axis in place of the magnitude.
    const ChildResult result = run_plan(
        {"--fwhm", "3", "--aperture", "20", "--focal-ratio", "5", "--pixel",
         "3.76", "--reach", "18..21:0.5", "--count", "1", "--plot", "-",
         "--model", "maglim"});
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_NE(result.output.find("total exposure (s) (maglim's model) for"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("reach (mag)"), std::string::npos)
        << result.output;
}

// Whatever the name holds, it is only a name: never script text.
TEST_F(PlotFolder, FileNameIsDataNeverScript)
{
    // The names hold what could end a quoted string in a plot script or start a command: both
    // kinds of quotes, a newline, a semicolon and backquotes.
    for (const std::string name :
         {"quote\".svg", "it's.svg", "new\nline.svg",
          "x\"; system(\"touch hacked\"); set output \"y.svg",
          "`touch hacked`.svg"}) {
        const ChildResult result =
            run_plan(with(two_curves, {"--plot", file(name)}));
        EXPECT_TRUE(result.exited_with(0)) << name << ": " << result.errors;
        // The plot has to be found under the exact name given, so a name that was altered or cut
        // fails here as well.
        EXPECT_TRUE(valid_svg(file(name))) << name;
    }
    // Names that the embedded commands use: "hacked" for the touch, "y.svg" for the changed
    // output.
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
    // The missing program is reported without the table being printed first, so a failed run
    // leaves nothing on standard output.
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
    // Checks only how the message begins, with the program, the full path and the system's reason;
    // what follows is left open.
    EXPECT_EQ(result.errors.rfind("maglim-plan: " + file("no such folder/p.svg") +
                                      ": No such file or directory",
                                  0),
              0u)
        << result.errors;
}

}  // namespace
