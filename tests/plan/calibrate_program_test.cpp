// maglim-plan --calibrate end to end: the options it refuses, each one
// line and status 2 before any frame is read; a camera's frames
// (tests/measure/calibration_frames.h) as a row, in the CSV, as an
// instruments file's camera that the program reads back and as a plot;
// and the frames it cannot read, each one line while the others are
// measured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration_frames.h"
#include "child_process.h"
#include "plan_arguments.h"
#include "test_folder.h"

namespace {

struct Refusal {
    const char *name;
    Arguments arguments;
    const char *message;
};

void PrintTo(const Refusal &c, std::ostream *out) { *out << c.name; }

const Refusal refusals[] = {
    {"no_frames", {"--calibrate", "--csv"},
     "--calibrate: name the bias, dark and flat frames"},
    {"a_plans_quantity", {"--calibrate", "b.fits", "--fwhm", "3"},
     "--fwhm: not for --calibrate"},
    {"a_plans_axis", {"--calibrate", "--x", "count", "b.fits"},
     "--x: not for --calibrate"},
    {"a_master_bias", {"--calibrate", "--bias-frame", "m.fits", "b.fits"},
     "--bias-frame: not for --calibrate"},
    {"the_plans_sky", {"--calibrate", "--sky-from", "l.fits", "b.fits"},
     "--sky-from: not for --calibrate"},
    {"a_site", {"--calibrate", "--site-toml", "home", "b.fits"},
     "--site-toml: not for --calibrate"},
    {"measure_after_it", {"--calibrate", "--measure", "b.fits"},
     "--calibrate: not for --measure"},
    {"frames_without_it", {"--bias-frames", "b.fits"},
     "--bias-frames: for --calibrate, not given"},
    {"camera_without_it", {"--camera-toml", "cam"},
     "--camera-toml: for --calibrate, not given"},
    {"two_settings", {"--calibrate", "--setting", "100,200", "b.fits"},
     "--setting '100,200': give one value for --calibrate"},
    {"an_empty_setting", {"--calibrate", "--setting", "", "b.fits"},
     "--setting '': an empty name"},
    {"a_blank_setting", {"--calibrate", "--setting", " ", "b.fits"},
     "--setting ' ': an empty name"},
    {"a_frame_of_two_kinds",
     {"--calibrate", "--dark-frames", "d.fits", "--bias-frames", "b.fits",
      "--flat-frames", "f.fits", "--flat-frames", "d.fits"},
     "d.fits: given to both --dark-frames and --flat-frames"},
    {"csv_beside_a_camera",
     {"--calibrate", "--camera-toml", "cam", "--csv", "b.fits"},
     "--csv: not for --camera-toml"},
    {"columns_beside_a_camera",
     {"--calibrate", "--columns", "pairs", "--camera-toml", "cam", "b.fits"},
     "--columns: not for --camera-toml"},
    {"a_terminal_plot_beside_a_camera",
     {"--calibrate", "--camera-toml", "cam", "--plot", "-", "b.fits"},
     "--plot -: not for --camera-toml"},
    {"a_plot_of_no_picture", {"--calibrate", "--plot", "p.pdf", "b.fits"},
     "--plot 'p.pdf': give FILE.svg, FILE.png or - for the terminal"},
    {"a_terminal_plot_beside_the_csv",
     {"--calibrate", "--csv", "--plot", "-", "b.fits"},
     "--csv and --plot - both take standard output; plot to a FILE.svg or "
     "FILE.png beside the CSV"},
    {"a_camera_name_of_a_list",
     {"--calibrate", "--camera-toml", "a,b", "b.fits"},
     "--camera-toml 'a,b': a comma in a name, where it would end it in a "
     "list"},
    {"a_column_of_the_measures",
     {"--calibrate", "--columns", "pairs,sky_adu", "b.fits"},
     "--columns: 'sky_adu' is not a column of the calibration (setting,"
     "offset,temperature_c,bias_adu,gain_e_per_adu,read_noise_e,dark_e_per_s,"
     "hot_pixel_share,full_well_e,pairs,notes)"},
};

class CalibrateRefusal : public ::testing::TestWithParam<Refusal> {};

// The frames named do not exist: a refusal comes before any is read.
TEST_P(CalibrateRefusal, IsOneLineAndStatus2)
{
    const ChildResult result = run_plan(GetParam().arguments);
    EXPECT_TRUE(result.exited_with(2)) << result.errors;
    EXPECT_EQ(result.errors,
              "maglim-plan: " + std::string(GetParam().message) + "\n" +
                  try_help);
    EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(Options, CalibrateRefusal,
                         ::testing::ValuesIn(refusals),
                         [](const auto &info) { return info.param.name; });

class PlanCalibrate : public TestFolder {};

// Without gnuplot the plot is refused before a frame is read.
TEST_F(PlanCalibrate, APlotWithoutGnuplotReadsNothing)
{
    ChildOptions options;
    options.path = file("none");
    const ChildResult result =
        run_plan({"--calibrate", "--plot", file("p.svg"), file("b.fits")},
                 options);
    EXPECT_TRUE(result.exited_with(1));
    EXPECT_EQ(result.errors,
              "maglim-plan: --plot needs gnuplot, which is not installed; on "
              "Debian: sudo apt install gnuplot-nox\n");
    EXPECT_FALSE(exists("p.svg"));
}

// A camera's frames, written once: 2 biases, 2 darks of 300 s and 3 flat
// pairs below its full well, GAIN 100 and OFFSET 10 at -10 C, each kind
// with its IMAGETYP (typed) and again without one (bare).
class CameraFrames : public TestFolder {
protected:
    static void SetUpTestSuite()
    {
        char name[] = "/tmp/maglim-plan-frames-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        frames_folder_ = name;
        camera_.width = 256;
        camera_.height = 256;
        const camera_patterns patterns = patterns_of(camera_);
        unsigned seed = 1;
        const auto add = [&](std::vector<std::string> &kind, const char *type,
                             double exposure_s, double light_e_per_s) {
            for (const bool typed : {true, false}) {
                const std::string path = frames_folder_ + "/" +
                                         (typed ? "" : "bare-") +
                                         std::to_string(seed) + ".fits";
                ASSERT_TRUE(write_calibration_frame(
                    path, camera_, patterns,
                    {typed ? type : "", exposure_s, light_e_per_s, seed,
                     {{"GAIN", 100}, {"OFFSET", 10}, {"CCD-TEMP", -10}}}));
                (typed ? typed_ : kind).push_back(path);
            }
            ++seed;
        };
        for (int i = 0; i < 2; ++i)
            add(bare_bias_, "BIAS", 0, 0);
        for (int i = 0; i < 2; ++i)
            add(bare_dark_, "DARK", 300, 0);
        for (const double level_e : {3000, 8000, 14000}) {
            add(bare_flat_, "FLAT", 1, level_e);
            add(bare_flat_, "FLAT", 1, level_e * 1.03);
        }
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(frames_folder_);
    }
    static Arguments typed_frames(Arguments arguments)
    {
        arguments.insert(arguments.end(), typed_.begin(), typed_.end());
        return arguments;
    }
    static std::string frames_folder_;
    static synthetic_camera camera_;
    static std::vector<std::string> typed_, bare_bias_, bare_dark_,
        bare_flat_;
};
std::string CameraFrames::frames_folder_;
synthetic_camera CameraFrames::camera_;
std::vector<std::string> CameraFrames::typed_, CameraFrames::bare_bias_,
    CameraFrames::bare_dark_, CameraFrames::bare_flat_;

// The CSV's row is the camera's setting and temperature with its measures,
// within what its frames allow; a frame without IMAGETYP is of the kind
// its option says, and --setting names every frame's setting.
TEST_F(CameraFrames, ARowOfTheCamerasNumbers)
{
    const ChildResult typed =
        run_plan(typed_frames({"--calibrate", "--csv"}));
    ASSERT_TRUE(typed.exited_with(0)) << typed.errors;
    const auto rows = csv_rows(typed.output);
    ASSERT_EQ(rows.size(), 2u) << typed.output;
    EXPECT_EQ(rows[0].front(), "setting");
    EXPECT_EQ(rows[0].back(), "notes");
    EXPECT_EQ(rows[1][0], "100");
    EXPECT_EQ(rows[1][column(rows[0], "temperature_c")], "-10");
    // A bias pair, a dark pair and three flat pairs.
    EXPECT_EQ(rows[1][column(rows[0], "pairs")], "5");
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "gain_e_per_adu")]),
                camera_.gain_e_per_adu, 0.05 * camera_.gain_e_per_adu);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "read_noise_e")]),
                camera_.read_noise_e, 0.1 * camera_.read_noise_e);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "bias_adu")]),
                camera_.bias_adu, 1);
    Arguments bare = {"--calibrate", "--csv", "--setting", "HCG"};
    for (const auto &[option, paths] :
         {std::pair{"--bias-frames", bare_bias_},
          std::pair{"--dark-frames", bare_dark_},
          std::pair{"--flat-frames", bare_flat_}})
        for (const std::string &path : paths)
            bare = with(bare, {option, path});
    const ChildResult named = run_plan(bare);
    ASSERT_TRUE(named.exited_with(0)) << named.errors;
    const auto named_rows = csv_rows(named.output);
    ASSERT_EQ(named_rows.size(), 2u) << named.output;
    EXPECT_EQ(named_rows[1][0], "HCG");
    // The headers' OFFSET shown, and --setting the whole setting.
    const std::size_t offset = column(rows[0], "offset");
    EXPECT_EQ(rows[1][offset], "10");
    EXPECT_EQ(named_rows[1][offset], "");
    // The same pixels, the same measures.
    for (std::size_t c = 1; c + 1 < rows[0].size(); ++c) {
        if (c == offset)
            continue;
        EXPECT_EQ(named_rows[1][c], rows[1][c]) << rows[0][c];
    }
}

// A frame that cannot be read is one line naming it, the others measured,
// and status 1.
TEST_F(CameraFrames, AnUnreadableFrameIsOneLine)
{
    write("notes.fits", "not a FITS file\n");
    const ChildResult result = run_plan(typed_frames(
        {"--calibrate", "--csv", file("none.fits"), file("notes.fits")}));
    EXPECT_TRUE(result.exited_with(1));
    const std::vector<std::string> lines = split(result.errors, '\n');
    ASSERT_EQ(lines.size(), 2u) << result.errors;
    EXPECT_EQ(lines[0].rfind("maglim-plan: " + file("none.fits") + ": ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("maglim-plan: " + file("notes.fits") + ": ", 0),
              0u)
        << lines[1];
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 2u) << result.output;
    EXPECT_EQ(rows[1][column(rows[0], "pairs")], "5");
}

// A light frame among them is left out of every row, with a line that
// names it on standard error, and no fault.
TEST_F(CameraFrames, ALightFrameIsLeftOutWithALine)
{
    const camera_patterns patterns = patterns_of(camera_);
    ASSERT_TRUE(write_calibration_frame(
        file("m51.fits"), camera_, patterns,
        {"LIGHT", 60, 50, 99, {{"GAIN", 200}, {"CCD-TEMP", 0}}}));
    const ChildResult result =
        run_plan(typed_frames({"--calibrate", "--csv", file("m51.fits")}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_EQ(result.errors.rfind("maglim-plan: " + file("m51.fits"), 0), 0u)
        << result.errors;
    EXPECT_EQ(split(result.errors, '\n').size(), 1u) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 2u) << result.output;
    EXPECT_EQ(rows[1][column(rows[0], "pairs")], "5");
}

// A light frame alone gives no row: nothing written, and no success,
// though the frame was read.
TEST_F(CameraFrames, NothingMeasuredIsNoSuccess)
{
    const camera_patterns patterns = patterns_of(camera_);
    ASSERT_TRUE(write_calibration_frame(
        file("m51.fits"), camera_, patterns,
        {"LIGHT", 60, 50, 99, {{"GAIN", 200}, {"CCD-TEMP", 0}}}));
    for (const char *output : {"--csv", "--camera-toml"}) {
        Arguments arguments = {"--calibrate", output};
        if (std::string(output) == "--camera-toml")
            arguments.push_back("cam");
        arguments.push_back(file("m51.fits"));
        const ChildResult result = run_plan(arguments);
        EXPECT_TRUE(result.exited_with(1)) << output << result.errors;
        EXPECT_EQ(result.output, "") << output;
    }
}

// The camera's table, read back by the program's own instruments reader:
// listed, and a plan of its setting the same as one given its numbers.
TEST_F(CameraFrames, TheCamerasTableIsTheInstrumentsFiles)
{
    const ChildResult toml =
        run_plan(typed_frames({"--calibrate", "--camera-toml", "my cam"}));
    ASSERT_TRUE(toml.exited_with(0)) << toml.errors;
    ASSERT_EQ(toml.output.rfind("[camera.\"my cam\"]\n", 0), 0u)
        << toml.output;
    EXPECT_NE(toml.output.find("\n[camera.\"my cam\".setting.100]\n"),
              std::string::npos)
        << toml.output;
    write("gear.toml", toml.output);
    const ChildResult listed = run_plan(
        {"--instruments", file("gear.toml"), "--list-instruments"});
    ASSERT_TRUE(listed.exited_with(0)) << listed.errors;
    EXPECT_EQ(listed.output.rfind("camera my cam: ", 0), 0u) << listed.output;
    // The setting's values as options, as its table wrote them (the full
    // well not reached by these flats).
    const std::string table = toml.output.substr(
        toml.output.find("[camera.\"my cam\".setting.100]"));
    Arguments values;
    for (const std::string key :
         {"gain", "read-noise", "full-well", "offset", "dark"}) {
        const std::size_t at = table.find("\n" + key + " = ");
        if (at == std::string::npos)
            continue;
        const std::size_t start = at + key.size() + 4;
        values = with(values, {"--" + key,
                               table.substr(start, table.find('\n', start) -
                                                       start)});
    }
    EXPECT_GE(values.size(), 8u) << table;
    const Arguments plan = {"--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76",
                            "--exposure", "1h", "--count", "10", "--csv"};
    const ChildResult set = run_plan(with(
        plan, {"--instruments", file("gear.toml"), "--camera", "my cam",
               "--setting", "100"}));
    const ChildResult given = run_plan(with(plan, values));
    ASSERT_TRUE(set.exited_with(0)) << set.errors;
    ASSERT_TRUE(given.exited_with(0)) << given.errors;
    const auto set_rows = csv_rows(set.output), given_rows = csv_rows(given.output);
    ASSERT_EQ(set_rows.size(), 2u);
    ASSERT_EQ(given_rows.size(), 2u);
    EXPECT_EQ(set_rows[1][column(set_rows[0], "limiting_magnitude")],
              given_rows[1][column(given_rows[0], "limiting_magnitude")]);
}

// A 12-bit camera whose files hold its values x16: its table's offset per
// camera ADU, so that a plan of its 12 bits takes it.
TEST_F(TestFolder, ACoarserGridsCameraPlansWithItsBits)
{
    synthetic_camera camera;
    camera.width = 256;
    camera.height = 256;
    camera.bits = 12;
    camera.gain_e_per_adu = 3.2;
    camera.bias_adu = 100;
    camera.pattern_adu = 0.5;
    camera.full_well_e = 60000;
    const camera_patterns patterns = patterns_of(camera);
    Arguments arguments = {"--calibrate", "--camera-toml", "cam"};
    unsigned seed = 60;
    const auto add = [&](const char *type, double exposure_s, double light) {
        const std::string path = file(std::to_string(seed) + ".fits");
        ASSERT_TRUE(write_calibration_frame(
            path, camera, patterns,
            {type, exposure_s, light, seed++,
             {{"GAIN", 100}, {"OFFSET", 10}, {"CCD-TEMP", -10}}}));
        arguments.push_back(path);
    };
    for (const char *type : {"BIAS", "BIAS", "DARK", "DARK"})
        add(type, type[0] == 'D' ? 300 : 0, 0);
    for (const double level_e : {1000, 3000, 6000}) {
        add("FLAT", 1, level_e);
        add("FLAT", 1, level_e * 1.02);
    }
    const ChildResult toml = run_plan(arguments);
    ASSERT_TRUE(toml.exited_with(0)) << toml.errors;
    std::string text = toml.output;
    const std::size_t first_line = text.find('\n') + 1;
    write("gear.toml", text.insert(first_line, "bits = 12\n"));
    const ChildResult plan = run_plan(
        {"--instruments", file("gear.toml"), "--camera", "cam", "--setting",
         "100", "--fwhm", "3", "--aperture", "20", "--focal-ratio", "5",
         "--pixel", "3.76", "--exposure", "1h", "--count", "10", "--csv"});
    ASSERT_TRUE(plan.exited_with(0)) << plan.errors << "\n" << text;
    const auto rows = csv_rows(plan.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "offset_adu")]),
                camera.bias_adu, 1)
        << text;
}

// A setting's name and a plot's path that would run something in a
// script: the real gnuplot draws the name as typed, the file is made where
// named, and nothing runs.
TEST_F(CameraFrames, AHostileSettingAndPathRunNothing)
{
    if (std::system("command -v gnuplot >/dev/null") != 0)
        GTEST_SKIP() << "no gnuplot";
    const std::string setting = "`touch ran`'.system('touch ran')";
    const std::string plot = file("it's `touch ran` $(touch ran).svg");
    const ChildResult result = run_plan(
        typed_frames({"--calibrate", "--setting", setting, "--plot", plot}));
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_FALSE(exists("ran"));
    EXPECT_EQ(access("ran", F_OK), -1);
    const std::string svg = content("it's `touch ran` $(touch ran).svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 200);
    EXPECT_NE(svg.find("<text>setting " + setting + ", -10 \u00b0C</text>"),
              std::string::npos)
        << svg;
    // The table beside it.
    EXPECT_EQ(result.output.rfind("setting", 0), 0u) << result.output;
}

// --plot - draws the curves in the terminal, in place of the table.
TEST_F(CameraFrames, ATerminalPlotInPlaceOfTheTable)
{
    if (std::system("command -v gnuplot >/dev/null") != 0)
        GTEST_SKIP() << "no gnuplot";
    const ChildResult result =
        run_plan(typed_frames({"--calibrate", "--plot", "-"}));
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    EXPECT_NE(result.output.find("photon transfer curves"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("e-/ADU"), std::string::npos)
        << result.output;
}

}  // namespace
