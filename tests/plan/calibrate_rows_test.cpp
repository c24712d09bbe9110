// The calibration's rows as text, from rows made by hand: the columns
// that --columns chooses in the table and the CSV, the camera's TOML read
// back by the instruments reader, and the photon transfer curves' script,
// whose names gnuplot draws as typed and never runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calibrate_rows.h"
#include "instruments.h"
#include "test_folder.h"

namespace {

// What write_calibration writes, as text.
std::string written(const std::vector<calibration_row> &rows, bool csv,
                    const calibrate_column_list &columns)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    write_calibration(out, rows, csv, columns);
    std::fclose(out);
    std::string bytes(text, size);
    std::free(text);
    return bytes;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// A setting measured at -10 C, and a text setting that a CSV must quote
// whose frames gave nothing, its note holding a control character.
std::vector<calibration_row> two_rows()
{
    calibration_row a, b;
    a.setting = "100";
    a.temperature_c = -10;
    a.gain_e_per_adu = 1.2346;
    a.pairs = 5;
    a.notes = {"full well ADC-limited"};
    b.setting = "HCG, \"low\"";
    b.notes = {"too few flats", "IMAGETYP \x01x"};
    return {a, b};
}

TEST(CalibrateColumns, ChosenByTheirCsvNamesInTheirOrder)
{
    calibrate_column_list columns;
    std::string message;
    // setting and notes are there whether named or not.
    ASSERT_TRUE(calibrate_columns({"gain_e_per_adu", "notes", "temperature_c",
                                   "setting", "pairs"},
                                  columns, message))
        << message;
    EXPECT_EQ(written(two_rows(), true, columns),
              "setting,gain_e_per_adu,temperature_c,pairs,notes\r\n"
              "100,1.2346,-10,5,full well ADC-limited\r\n"
              "\"HCG, \"\"low\"\"\",,,0,too few flats; IMAGETYP \\x01x\r\n");
    // The settings' width (10), then gain (7 wide, three decimals),
    // temperature (6, one) and pairs (5, whole); "-" where none.
    EXPECT_EQ(written(two_rows(), false, columns),
              "setting" + spaces(8) + "gain" + spaces(3) + "temp." +
                  spaces(2) + "pairs\n" +
              spaces(13) + "e-/ADU" + spaces(6) + "\u00b0C" + spaces(7) +
                  "\n"
              "100" + spaces(11) + "1.235" + spaces(3) + "-10.0" + spaces(6) +
                  "5  full well ADC-limited\n"
              "HCG, \"low\"" + spaces(8) + "-" + spaces(7) + "-" + spaces(6) +
                  "0  too few flats; IMAGETYP \\x01x\n");
}

TEST(CalibrateColumns, AnUnknownNameIsRefusedWithTheKnownOnes)
{
    calibrate_column_list columns;
    std::string message;
    EXPECT_FALSE(calibrate_columns({"gain_e_per_adu", "gain"}, columns,
                                   message));
    EXPECT_EQ(message,
              "--columns: 'gain' is not a column of the calibration (setting,"
              "offset,temperature_c,bias_adu,gain_e_per_adu,read_noise_e,"
              "dark_e_per_s,hot_pixel_share,full_well_e,pairs,notes)");
}

TEST(CalibrateColumns, EveryColumnByDefaultAndNothingWithoutRows)
{
    const std::string csv = written(two_rows(), true, all_calibrate_columns());
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "setting,offset,temperature_c,bias_adu,gain_e_per_adu,"
              "read_noise_e,dark_e_per_s,hot_pixel_share,full_well_e,pairs,notes");
    for (const bool as_csv : {false, true})
        EXPECT_EQ(written({}, as_csv, all_calibrate_columns()), "") << as_csv;
    EXPECT_EQ(camera_toml("cam", {}), "");
    EXPECT_EQ(transfer_plot_script({}, "p.svg", 80, 25), "");
}

// A camera without settings: its own values, to four figures, under where
// they come from, and its notes as comments.
TEST(CameraToml, OneRowIsTheCamerasOwnValues)
{
    calibration_row row;
    row.temperature_c = -10;
    row.bias_adu = 500.04;
    row.gain_e_per_adu = 1.5;
    row.read_noise_e = 2.25;
    row.full_well_e = 40012;
    row.dark_e_per_s = 0.02;
    row.hot_pixel_share = 0.001;
    row.pairs = 4;
    row.notes = {"full well not reached"};
    EXPECT_EQ(camera_toml("backyard-cam", {row}),
              "[camera.backyard-cam]\n"
              "# at -10 \u00b0C, from 4 pairs\n"
              "gain = 1.5\n"
              "read-noise = 2.25\n"
              "full-well = 40010\n"
              "offset = 500\n"
              "dark = 0.02\n"
              "# full well not reached\n");
}

class CameraTomlRead : public TestFolder {
protected:
    // The camera that the instruments reader makes of text.
    instrument read_back(const std::string &text)
    {
        write("gear.toml", text);
        std::vector<instrument> items;
        file_found found;
        std::string message;
        EXPECT_TRUE(read_instruments(file("gear.toml"), true, items, found,
                                     message))
            << message << "\n" << text;
        EXPECT_EQ(items.size(), 1u) << text;
        return items.empty() ? instrument{} : items[0];
    }
};

double value_in(const std::vector<std::pair<quantity, double>> &values,
                quantity q)
{
    for (const auto &[each, value] : values)
        if (each == q)
            return value;
    return NAN;
}

calibration_row measured(const std::string &setting, double temperature_c,
                         double gain, double dark)
{
    calibration_row row;
    row.setting = setting;
    row.temperature_c = temperature_c;
    row.gain_e_per_adu = gain;
    row.read_noise_e = 2 * gain;
    row.full_well_e = 40000 * gain;
    row.bias_adu = 100 * gain;
    row.dark_e_per_s = dark;
    row.pairs = 3;
    return row;
}

// Settings as their tables, each at the temperature nearest the median of
// them all (-9.9 C of -10.2, -10, -9.8 and -5), a name and keys that TOML
// must quote, a note that would start a table, and a dark current below
// zero that the reader would refuse; the camera's own values are the first
// setting's, there being no row without one.
TEST_F(CameraTomlRead, SettingsReadBackByTheInstrumentsReader)
{
    std::vector<calibration_row> rows = {
        measured("100", -5, 1.25, 0.004),
        measured("100", -10.2, 1.2346, 0.00123456),
        measured("HCG", -9.8, 0.25, -0.0001),
        measured("x\"] [camera.evil\\ 1.5", -10, 2, 0.01),
    };
    rows[1].notes = {"flat 3\n[camera.evil]\ngain = 9"};
    const std::string text = camera_toml("my \"cam\"", rows);
    const instrument camera = read_back(text);
    EXPECT_EQ(camera.kind, item_kind::camera);
    EXPECT_EQ(camera.name, "my \"cam\"");
    // -10.2 C, not -5.
    EXPECT_EQ(value_in(camera.values, quantity::gain), 1.235) << text;
    EXPECT_EQ(value_in(camera.values, quantity::read_noise), 2.469);
    EXPECT_EQ(value_in(camera.values, quantity::full_well), 49380);
    EXPECT_EQ(value_in(camera.values, quantity::offset), 123.5);
    EXPECT_EQ(value_in(camera.values, quantity::dark), 0.001235);
    ASSERT_EQ(camera.settings.size(), 3u) << text;
    EXPECT_EQ(camera.settings[0].key, "100");
    EXPECT_EQ(value_in(camera.settings[0].values, quantity::gain), 1.235);
    EXPECT_EQ(camera.settings[1].key, "HCG");
    EXPECT_EQ(value_in(camera.settings[1].values, quantity::gain), 0.25);
    EXPECT_EQ(value_in(camera.settings[1].values, quantity::full_well), 10000);
    EXPECT_TRUE(std::isnan(value_in(camera.settings[1].values, quantity::dark)));
    EXPECT_EQ(camera.settings[2].key, "x\"] [camera.evil\\ 1.5");
    EXPECT_EQ(value_in(camera.settings[2].values, quantity::read_noise), 4);
    // The other temperature, as a comment in its setting's table.
    EXPECT_NE(text.find("# at -5 \u00b0C, from 3 pairs: gain = 1.25, "
                        "read-noise = 2.5, full-well = 50000, offset = 125, "
                        "dark = 0.004\n"),
              std::string::npos)
        << text;
}

// The camera's own values are those of the rows without a setting, even
// after a setting's.
TEST_F(CameraTomlRead, RowsWithoutASettingAreTheCamerasOwn)
{
    const instrument camera = read_back(camera_toml(
        "cam", {measured("139", -10, 0.5, 0.01), measured("", -10, 3, 0.01)}));
    EXPECT_EQ(value_in(camera.values, quantity::gain), 3);
    ASSERT_EQ(camera.settings.size(), 1u);
    EXPECT_EQ(camera.settings[0].key, "139");
    EXPECT_EQ(value_in(camera.settings[0].values, quantity::gain), 0.5);
}

// A 12-bit camera stored x16: its offset per camera ADU, as its gain is,
// so that 12 bits count it, and a line saying so.
TEST_F(CameraTomlRead, ACoarserGridGivesTheOffsetPerCameraAdu)
{
    calibration_row row = measured("", -10, 3.2, 0.01);
    row.bias_adu = 16000;
    row.grid_adu = 16;
    const std::string text = camera_toml("cam", {row});
    const instrument camera = read_back(text);
    EXPECT_EQ(value_in(camera.values, quantity::offset), 1000) << text;
    EXPECT_EQ(value_in(camera.values, quantity::gain), 3.2);
    EXPECT_NE(text.find("\n# values per camera ADU (the files' on a grid of "
                        "16 ADU)\n"),
              std::string::npos)
        << text;
}

// A setting of rows of two offsets: the most frequent offset's row nearest
// the median temperature (-10 C) in the table, the other offset's a comment
// naming it.
TEST_F(CameraTomlRead, ASettingTakesItsMostFrequentOffset)
{
    std::vector<calibration_row> rows = {
        measured("100", -10, 2, 0.01), measured("100", -5, 1.5, 0.01),
        measured("100", -10, 1, 0.01)};
    rows[0].offset = 20;
    rows[1].offset = rows[2].offset = 10;
    const std::string text = camera_toml("cam", rows);
    const instrument camera = read_back(text);
    ASSERT_EQ(camera.settings.size(), 1u) << text;
    EXPECT_EQ(value_in(camera.settings[0].values, quantity::gain), 1) << text;
    EXPECT_NE(text.find("# at -10 \u00b0C, from 3 pairs (OFFSET 20): gain = 2,"),
              std::string::npos)
        << text;
}

// The plot's data: each row a curve of its points, those that a log-log
// plot cannot show left out, and a row without any drawn not at all.
TEST(TransferPlot, EachRowACurveOfItsPositivePoints)
{
    calibration_row a, b, none;
    a.setting = "100";
    a.temperature_c = -10;
    a.transfer_curve = {{100, 80}, {0, 5}, {1000, NAN}, {2000, -1},
                        {4000, 3000.5}};
    b.transfer_curve = {{50, 40}};
    none.setting = "200";
    const std::string script = transfer_plot_script({a, none, b}, "-", 80, 25);
    EXPECT_EQ(script.rfind("set terminal dumb size 80,25 noenhanced\n", 0), 0u)
        << script;
    EXPECT_NE(script.find("set logscale xy\n"), std::string::npos);
    EXPECT_NE(script.find("plot '-' using 1:2 with linespoints title "
                          "'setting 100, -10 \u00b0C', '-' using 1:2 with "
                          "linespoints title 'no setting'\n"
                          "100 80\n4000 3000.5\ne\n50 40\ne\n"),
              std::string::npos)
        << script;
    EXPECT_EQ(transfer_plot_script({none}, "p.svg", 80, 25), "");
}

// Setting names that a header might hold to run something or to break
// the script: the real gnuplot draws each in the key as typed, and runs
// nothing.
const char *const hostile_settings[] = {
    "`touch ran`",
    "$(touch ran)",
    "x\"; system(\"touch ran\") #",
    "'.system('touch ran').'",
    "'; !touch ran; '",
    "\\'`touch ran`\\'",
    "@GPVAL_PWD @x",
    "<b>&amp;</b> {x} ^y_z",
};

// The texts of an SVG's text elements, their entities read.
std::vector<std::string> svg_texts(const std::string &svg)
{
    std::vector<std::string> texts;
    for (std::size_t at = svg.find("<text"); at != std::string::npos;
         at = svg.find("<text", at + 1)) {
        const std::size_t start = svg.find('>', at) + 1;
        const std::string raw =
            svg.substr(start, svg.find("</text>", start) - start);
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                text += raw[i];
                continue;
            }
            const std::size_t end = raw.find(';', i);
            const std::string entity = raw.substr(i + 1, end - i - 1);
            text += entity == "lt" ? "<" : entity == "gt" ? ">"
                  : entity == "amp" ? "&" : entity == "quot" ? "\""
                  : entity == "apos" || entity == "#39" ? "'" : "?";
            i = end;
        }
        texts.push_back(text);
    }
    return texts;
}

class HostilePlot : public TestFolder {};

TEST_F(HostilePlot, SettingNamesRunNothingAndAreDrawnAsTyped)
{
    if (std::system("command -v gnuplot >/dev/null") != 0)
        GTEST_SKIP() << "no gnuplot";
    std::vector<calibration_row> rows;
    for (const char *setting : hostile_settings) {
        calibration_row row;
        row.setting = setting;
        row.transfer_curve = {{100, 80}, {1000, 700}};
        rows.push_back(row);
    }
    write("script", transfer_plot_script(rows, "p.svg", 80, 25));
    // gnuplot in the folder, where a command run would leave its file.
    ASSERT_EQ(std::system(("cd '" + folder_ +
                           "' && timeout 20 gnuplot -d <script >p.svg")
                              .c_str()),
              0);
    EXPECT_FALSE(exists("ran"));
    const std::vector<std::string> texts = svg_texts(content("p.svg"));
    for (const char *setting : hostile_settings)
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            std::string("setting ") + setting),
                  texts.end())
            << setting << "\n" << content("p.svg");
}

}  // namespace
