// A camera's gain settings ([camera.NAME.setting.KEY]): read from the
// instruments file or refused in one line, chosen and compared by
// --setting in plans (each row the plan of that setting's own numbers,
// given as options), and taken by --measure for the setting that a
// frame's header names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "child_process.h"
#include "fits_fixture.h"
#include "plan_arguments.h"
#include "shell_folder.h"

namespace {

// A camera of three settings (a number, another written with decimals, a
// word) and one of none.
const std::string gear = R"([camera.cmos]
pixel = 3.76
gain = 1.0
read-noise = 3.5
full-well = 50000
offset = 50

[camera.cmos.setting.0]
gain = 0.8
read-noise = 3.3

[camera.cmos.setting."120.0"]
read-noise = 1.5
gain = 0.25
full-well = 20000

[camera.cmos.setting.HCG]
read-noise = 1.2
dark = 0.003
offset = 80

[camera.ccd]
pixel = 9
read-noise = 9
gain = 1.5
full-well = 80000
offset = 100
)";

class Settings : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("gear.toml", gear);
    }
};

TEST_F(Settings, AreListedInTheKeysOrderUnderTheirCamera)
{
    const ShellResult list =
        shell("$PLAN --instruments gear.toml --list-instruments");
    ASSERT_EQ(list.status, 0) << list.errors;
    EXPECT_EQ(list.output,
              "camera ccd: pixel 9 um, read noise 9 e-, full well 80000 e-, "
              "gain 1.5 e-/ADU, offset 100 ADU\n"
              "camera cmos: pixel 3.76 um, read noise 3.5 e-, full well "
              "50000 e-, gain 1 e-/ADU, offset 50 ADU; setting 0 (read noise "
              "3.3 e-, gain 0.8 e-/ADU); setting 120.0 (read noise 1.5 e-, "
              "full well 20000 e-, gain 0.25 e-/ADU); setting HCG (read noise "
              "1.2 e-, dark 0.003 e-/s, offset 80 ADU)\n");
}

// Each row of --setting and --camera lists is the plan of the same camera
// given by its options, its setting's numbers over its own: 120 is the
// file's "120.0", and ccd, which has no settings, keeps its own (said on
// the table's first line).
TEST_F(Settings, EachRowIsThePlanOfItsSettingsOwnNumbers)
{
    const std::string plan = " --fwhm 2.5 --aperture 20 --focal-ratio 5 "
                             "--exposure 1h --sub-exposure 120 --csv";
    const ShellResult rows =
        shell("$PLAN --instruments gear.toml --camera cmos,ccd --setting "
              "120,HCG,0" + plan);
    ASSERT_EQ(rows.status, 0) << rows.errors;
    const std::vector<std::string> lines = lines_of(rows.output);
    const struct {
        const char *names, *options;
    } expected[] = {
        {",cmos,120", "--pixel 3.76 --read-noise 1.5 --dark 0.1 "
                      "--full-well 20000 --gain 0.25 --offset 50"},
        {",cmos,HCG", "--pixel 3.76 --read-noise 1.2 --dark 0.003 "
                      "--full-well 50000 --gain 1 --offset 80"},
        {",cmos,0", "--pixel 3.76 --read-noise 3.3 --dark 0.1 "
                    "--full-well 50000 --gain 0.8 --offset 50"},
        {",ccd,120", "--pixel 9 --read-noise 9 --dark 0.1 --full-well 80000 "
                     "--gain 1.5 --offset 100"},
        {",ccd,HCG", "--pixel 9 --read-noise 9 --dark 0.1 --full-well 80000 "
                     "--gain 1.5 --offset 100"},
        {",ccd,0", "--pixel 9 --read-noise 9 --dark 0.1 --full-well 80000 "
                   "--gain 1.5 --offset 100"},
    };
    ASSERT_EQ(lines.size(), std::size(expected) + 1) << rows.output;
    for (std::size_t r = 0; r < std::size(expected); ++r) {
        const ShellResult alone = shell(std::string("$PLAN ") +
                                        expected[r].options + plan);
        ASSERT_EQ(alone.status, 0) << alone.errors;
        const std::vector<std::string> alone_lines = lines_of(alone.output);
        ASSERT_EQ(alone_lines.size(), 2u);
        EXPECT_EQ(lines[0], alone_lines[0] + ",camera,setting");
        EXPECT_EQ(lines[r + 1], alone_lines[1] + expected[r].names)
            << expected[r].options;
    }
    const ShellResult table =
        shell("$PLAN --instruments gear.toml --camera cmos,ccd --setting "
              "120,HCG,0" + plan.substr(0, plan.find(" --csv")));
    ASSERT_EQ(table.status, 0) << table.errors;
    EXPECT_NE(lines_of(table.output)[0].find(
                  ", camera ccd has no setting 120, HCG, 0: its own values;"),
              std::string::npos)
        << table.output;
    const std::vector<std::string> heading =
        split(lines_of(table.output)[1], ' ');
    EXPECT_NE(std::find(heading.begin(), heading.end(), "setting"),
              heading.end());
}

// An option replaces a setting's value as it does the camera's own, and
// one setting named is a plan of it.
TEST_F(Settings, OptionsGoOverTheSettingsValues)
{
    const std::string plan = " --fwhm 2.5 --aperture 20 --focal-ratio 5 "
                             "--exposure 1h --count 30 --csv";
    const ShellResult over = shell(
        "$PLAN --instruments gear.toml --camera cmos --setting 120 "
        "--read-noise 7" + plan);
    const ShellResult alone = shell(
        "$PLAN --pixel 3.76 --read-noise 7 --full-well 20000 --gain 0.25 "
        "--offset 50" + plan);
    ASSERT_EQ(over.status, 0) << over.errors;
    ASSERT_EQ(alone.status, 0) << alone.errors;
    EXPECT_EQ(lines_of(over.output)[1], lines_of(alone.output)[1] + ",cmos,120");
}

// A rig's camera takes the settings too, and the table keeps their column
// beside the rig's name, which stands for its other items.
TEST_F(Settings, ARigsCameraTakesThem)
{
    write("rig.toml", gear + "[scope.s]\naperture = 20\nfocal-ratio = 5\n"
                             "[rig.r]\nscope = \"s\"\ncamera = \"cmos\"\n");
    const std::string plan = " --fwhm 2.5 --exposure 1h --count 30";
    const ShellResult rig = shell(
        "$PLAN --instruments rig.toml --rig r --setting 120,HCG" + plan);
    const ShellResult named = shell(
        "$PLAN --instruments rig.toml --scope s --camera cmos --setting "
        "120,HCG" + plan);
    ASSERT_EQ(rig.status, 0) << rig.errors;
    ASSERT_EQ(named.status, 0) << named.errors;
    const std::vector<std::string> rows = lines_of(rig.output),
                                   expected = lines_of(named.output);
    ASSERT_EQ(rows.size(), 5u) << rig.output;
    ASSERT_EQ(expected.size(), 5u) << named.output;
    const auto cells = [](const std::string &line) {
        std::vector<std::string> words;
        for (const std::string &word : split(line, ' '))
            if (!word.empty())
                words.push_back(word);
        return words;
    };
    EXPECT_EQ(cells(rows[1])[1], "setting") << rows[1];
    // Each row's rig name in place of its scope's and camera's.
    for (std::size_t r = 3; r < rows.size(); ++r) {
        const std::vector<std::string> a = cells(rows[r]),
                                       b = cells(expected[r]);
        ASSERT_EQ(b.size(), a.size() + 1) << rows[r] << "\n" << expected[r];
        EXPECT_EQ(a[0], "r");
        EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.end()),
                  std::vector<std::string>(b.begin() + 2, b.end()))
            << rows[r] << "\n" << expected[r];
    }
}

TEST_F(Settings, UsageFaultsAreOneLine)
{
    write("bare.toml", "[camera.ccd]\npixel = 9\n");
    write("deep.toml", "[camera.c]\noffset = 100\n"
                       "[camera.c.setting.high]\noffset = 70000\n");
    const struct {
        const char *arguments, *line;
    } faults[] = {
        {"--setting 120",
         "--setting: name the --camera (or --rig) whose settings these are"},
        {"--instruments bare.toml --camera ccd --setting 120",
         "--setting: no camera named has settings ([camera.NAME.setting.KEY] "
         "in the instruments file)"},
        {"--instruments gear.toml --camera cmos --setting 120,120.00",
         "--setting '120,120.00': '120.00' is '120' again"},
        {"--instruments gear.toml --camera cmos --setting 0,",
         "--setting '0,': an empty name"},
        // A setting's offset counts as the camera's own would.
        {"--instruments deep.toml --camera c --setting high --gain 1",
         "--offset 70000: at or above the 65536 that 16 bits count"},
    };
    for (const auto &f : faults) {
        const ShellResult result = shell(
            std::string("$PLAN --fwhm 3 --aperture 20 --focal-ratio 5 "
                        "--pixel 3 --exposure 60 --count 1 ") +
            f.arguments);
        EXPECT_EQ(result.status, 2) << f.arguments;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors,
                  std::string("maglim-plan: ") + f.line + "\n" + try_help)
            << f.arguments;
    }
}

// A file's setting tables, each fault one line naming where it is.
TEST_F(Settings, FileFaultsNameTheirPlace)
{
    const struct {
        const char *content, *error;
    } faults[] = {
        {"[camera.a.setting.100]\ngain = 1\n[camera.a.setting.\"100.0\"]\n",
         "3:1: camera.a.setting.100.0: the same setting as '100'"},
        {"[camera.a.setting.100]\npixel = 3\n",
         "2:9: camera.a.setting.100.pixel: not a key of a camera's setting "
         "(read-noise, dark, full-well, gain, offset)"},
        {"[camera.a.setting.HCG]\ngain = true\n",
         "2:8: camera.a.setting.HCG.gain: give a number or a text such as "
         "\"203mm\""},
        {"[camera.a.setting.100]\ngain = 0\n",
         "2:8: camera.a.setting.100.gain: '0': '0' is not above zero"},
        {"[camera.a]\nsetting = 5\n",
         "2:11: camera.a.setting: not a table [camera.NAME.setting.KEY]"},
        {"[camera.a.setting]\n100 = 5\n",
         "2:7: camera.a.setting.100: not a table [camera.NAME.setting.KEY]"},
        {"[camera.a]\nsettings = 5\n",
         "2:12: camera.a.settings: not a key of a camera (pixel, read-noise, "
         "dark, zero-point, binning, qe, full-well, gain, offset, bits, "
         "qe-r, qe-g, qe-b, sensor, bayer, band-r, band-g, band-b), or "
         "[camera.NAME.setting.KEY]"},
        {"[setting.a]\ngain = 1\n",
         "1:1: setting: not [scope.NAME], [camera.NAME], [site.NAME], "
         "[filter.NAME], [rig.NAME] or [target.NAME]"},
    };
    for (const auto &f : faults) {
        write("bad.toml", f.content);
        const ShellResult result =
            shell("$PLAN --instruments bad.toml --list-instruments");
        EXPECT_EQ(result.status, 2) << f.content;
        EXPECT_EQ(result.errors, "maglim-plan: bad.toml:" +
                                     std::string(f.error) + "\n" + try_help)
            << f.content;
    }
}

// A frame of 150 ADU of sky over a bias of 500 at 1.5 e-/ADU, in 120 s,
// in the pattern of the measures' tests, with the header's keys given.
std::string sky_frame(const std::string &path,
                      const std::vector<fits_key> &keys)
{
    fits_image image;
    image.sizes = {256, 192};
    for (long y = 0; y < 192; ++y)
        for (long x = 0; x < 256; ++x)
            image.pixels.push_back(650 + (x + 2 * y) % 5 - 2);
    image.keys = {{"EXPTIME", 120}, {"RDNOISE", 5}};
    image.keys.insert(image.keys.end(), keys.begin(), keys.end());
    EXPECT_TRUE(write_fits(path, image));
    return path;
}

// The measure of each frame takes the camera's values under the frame's
// own setting (GAIN as N.I.N.A. writes it, beside EGAIN and OFFSET; a
// word) over the header's EGAIN and the camera's own, and the command
// line's over both; the setting that the camera lacks leaves its own
// values, with a note. Each row is the frame measured with its values
// given as options.
TEST_F(Settings, MeasureTakesTheFramesOwnSetting)
{
    write("camera.toml",
          "[camera.cam]\ngain = 2\noffset = 300\n"
          "[camera.cam.setting.100]\ngain = 1.5\noffset = 500\n"
          "[camera.cam.setting.HCG]\ngain = 0.5\n");
    const std::string at_100 = sky_frame(
        file("a.fits"), {{"GAIN", 100}, {"EGAIN", 1.2}, {"OFFSET", 30}});
    const std::string at_200 =
        sky_frame(file("b.fits"), {{"GAIN", 200}, {"OFFSET", 30}});
    const std::string hcg = sky_frame(file("c.fits"), {{"GAIN", NAN, "HCG"}});
    // Below 20, alone: the gain in e-/ADU, no setting.
    const std::string plain = sky_frame(file("d.fits"), {{"GAIN", 1.2}});
    const Arguments camera = {"--measure", "--csv", "--instruments",
                              file("camera.toml"), "--camera", "cam"};
    const std::string lacks = "camera cam has no setting 200: its own values";
    const struct {
        Arguments with_camera;
        Arguments options;
        std::string note;
    } cases[] = {
        {{at_100}, {"--gain", "1.5", "--offset", "500", at_100}, ""},
        {{at_200}, {"--gain", "2", "--offset", "300", at_200}, lacks},
        {{hcg}, {"--gain", "0.5", "--offset", "300", hcg}, ""},
        {{plain}, {"--gain", "2", "--offset", "300", plain}, ""},
        {{"--gain", "4", at_100}, {"--gain", "4", "--offset", "500", at_100},
         ""},
        // --setting says every frame's, whatever its header says.
        {{"--setting", "HCG", at_100},
         {"--gain", "0.5", "--offset", "300", at_100}, ""},
        {{"--setting", "200.0", at_100},
         {"--gain", "2", "--offset", "300", at_100},
         "camera cam has no setting 200: its own values"},
    };
    for (const auto &c : cases) {
        const ChildResult taken = run_plan(with(camera, c.with_camera));
        const ChildResult given =
            run_plan(with({"--measure", "--csv"}, c.options));
        ASSERT_TRUE(taken.exited_with(0)) << taken.errors;
        ASSERT_TRUE(given.exited_with(0)) << given.errors;
        const auto rows = csv_rows(taken.output);
        const auto expected = csv_rows(given.output);
        ASSERT_EQ(rows.size(), 2u) << taken.output;
        ASSERT_EQ(expected.size(), 2u) << given.output;
        EXPECT_EQ(rows[0], expected[0]);
        std::vector<std::string> row = rows[1], expected_row = expected[1];
        const std::size_t notes = column(rows[0], "notes");
        const std::string note = row.size() > notes ? row[notes] : "";
        const std::string expected_note =
            expected_row.size() > notes ? expected_row[notes] : "";
        row.resize(notes);
        expected_row.resize(notes);
        EXPECT_EQ(row, expected_row) << c.options.back();
        // The setting's note after the measure's own.
        EXPECT_EQ(note, c.note.empty() || expected_note.empty()
                            ? expected_note + c.note
                            : expected_note + "; " + c.note)
            << c.options.back();
    }
    const ChildResult two = run_plan(with(camera, {"--setting", "100,HCG",
                                                   at_100}));
    EXPECT_TRUE(two.exited_with(2));
    EXPECT_EQ(two.errors, "maglim-plan: --setting '100,HCG': give one value "
                          "for --measure\n" + try_help);
}

}  // namespace
