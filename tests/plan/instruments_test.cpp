// maglim-plan and the observer's instruments file: the gear named, paired
// rather than crossed, every fault of the file and every conflict with an
// option one line and status 2, the default file found as XDG says; and
// the plot's axis chosen by --x, in the unit its times were given in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "imager_gear.h"
#include "shell_folder.h"

namespace {

// Two telescopes, two cameras and a back yard.
const std::string gear = R"([scope.newt8]
aperture = "203mm"
focal-ratio = 4.9
obstruction = "33%"

[scope.frac4]
aperture = "102mm"
focal-length = "714mm"

[camera.asi-a]
pixel = "3.76um"
read-noise = 1.5

[camera.asi-b]
pixel = "2.4um"
read-noise = 1.0
dark = 0.002

[site.backyard]
fwhm = 2.5
sky = 20.3
)";

class Instruments : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("gear.toml", gear);
    }
};

// The four rigs that exist, each row the same rig given by its options:
// every field, the names after them apart (a term that an item leaves
// unset is maglim's, given here as an option).
TEST_F(Instruments, ListsOfItemsArePairedIntoTheRigsThatExist)
{
    const std::string plan = "--exposure 2h --sub-exposure 60 --csv";
    const ShellResult rigs = shell(
        "$PLAN --instruments gear.toml --scope newt8,frac4 --camera "
        "asi-a,asi-b --site backyard " + plan);
    ASSERT_EQ(rigs.status, 0) << rigs.errors;
    const std::vector<std::string> rows = lines_of(rigs.output);
    ASSERT_EQ(rows.size(), 5u);
    const struct {
        const char *names, *options;
    } explicit_rigs[] = {
        {",newt8,asi-a,backyard",
         "--aperture 203mm --focal-ratio 4.9 --obstruction 33% --pixel 3.76um "
         "--read-noise 1.5 --dark 0.1"},
        {",newt8,asi-b,backyard",
         "--aperture 203mm --focal-ratio 4.9 --obstruction 33% --pixel 2.4um "
         "--read-noise 1.0 --dark 0.002"},
        {",frac4,asi-a,backyard",
         "--aperture 102mm --focal-length 714mm --obstruction 0 "
         "--pixel 3.76um --read-noise 1.5 --dark 0.1"},
        {",frac4,asi-b,backyard",
         "--aperture 102mm --focal-length 714mm --obstruction 0 "
         "--pixel 2.4um --read-noise 1.0 --dark 0.002"},
    };
    for (std::size_t r = 0; r < 4; ++r) {
        const auto &rig = explicit_rigs[r];
        const ShellResult alone = shell(std::string("$PLAN ") + rig.options +
                                        " --fwhm 2.5 --sky 20.3 " + plan);
        ASSERT_EQ(alone.status, 0) << alone.errors;
        const std::vector<std::string> alone_lines = lines_of(alone.output);
        ASSERT_EQ(alone_lines.size(), 2u);
        EXPECT_EQ(rows[0], alone_lines[0] + ",scope,camera,site");
        EXPECT_EQ(rows[r + 1], alone_lines[1] + rig.names) << rig.options;
    }
}

TEST_F(Instruments, ListShowsEachItemAsUnderstood)
{
    const ShellResult list =
        shell("$PLAN --instruments gear.toml --list-instruments");
    EXPECT_EQ(list.status, 0) << list.errors;
    EXPECT_EQ(list.output,
              "camera asi-a: pixel 3.76 um, read noise 1.5 e-\n"
              "camera asi-b: pixel 2.4 um, read noise 1 e-, dark 0.002 e-/s\n"
              "scope frac4: aperture 102 mm, focal length 714 mm\n"
              "scope newt8: aperture 203 mm, F/D 4.9, obstruction 0.33\n"
              "site backyard: FWHM 2.5 arcsec, sky 20.3 mag/arcsec2\n");
}

// $XDG_CONFIG_HOME/maglim/instruments.toml, else ~/.config/maglim/; none
// there is no error until an item is named.
TEST_F(Instruments, DefaultFileIsFoundAsXdgSays)
{
    std::filesystem::create_directories(file("config/maglim"));
    std::filesystem::create_directories(file("home/.config/maglim"));
    write("config/maglim/instruments.toml", "[site.xdg]\nfwhm = 3\n");
    write("home/.config/maglim/instruments.toml", "[site.home]\nfwhm = 4\n");
    EXPECT_EQ(shell("XDG_CONFIG_HOME=$PWD/config HOME=$PWD/home $PLAN "
                    "--list-instruments")
                  .output,
              "site xdg: FWHM 3 arcsec\n");
    EXPECT_EQ(shell("unset XDG_CONFIG_HOME; HOME=$PWD/home $PLAN "
                    "--list-instruments")
                  .output,
              "site home: FWHM 4 arcsec\n");
    const ShellResult none = shell(
        "XDG_CONFIG_HOME=$PWD/none $PLAN --fwhm 3 --aperture 20 "
        "--focal-ratio 5 --pixel 9 --exposure 60 --count 1 --csv");
    EXPECT_EQ(none.status, 0) << none.errors;
    const ShellResult named = shell(
        "XDG_CONFIG_HOME=$PWD/none $PLAN --site dark-sky --aperture 20 "
        "--focal-ratio 5 --pixel 9 --exposure 60 --count 1");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.errors.substr(0, named.errors.find('\n')),
              "maglim-plan: --site 'dark-sky': no site 'dark-sky' (no "
              "instruments file at " + folder_ +
                  "/none/maglim/instruments.toml)");
    // Listing it says where it looked, and is no fault.
    const ShellResult list =
        shell("XDG_CONFIG_HOME=$PWD/none $PLAN --list-instruments");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, "");
    EXPECT_EQ(list.errors, "maglim-plan: no instruments file at " + folder_ +
                               "/none/maglim/instruments.toml\n");
    const ShellResult homeless =
        shell("env -u HOME -u XDG_CONFIG_HOME $PLAN --list-instruments");
    EXPECT_EQ(homeless.status, 0);
    EXPECT_EQ(homeless.errors, "maglim-plan: no instruments file: neither "
                               "XDG_CONFIG_HOME nor HOME is set\n");
}

// Only --scope named: the default file is read all the same, and a list
// of three keeps the order given, not the file's.
TEST_F(Instruments, DefaultFileServesAScopeAloneInTheOrderGiven)
{
    std::filesystem::create_directories(file("config/maglim"));
    write("config/maglim/instruments.toml",
          gear + "[scope.mak5]\naperture = \"127mm\"\nfocal-ratio = 12\n");
    const ShellResult result = shell(
        "XDG_CONFIG_HOME=$PWD/config $PLAN --scope newt8,mak5,frac4 "
        "--fwhm 3 --pixel 3.76 --exposure 1h --count 4 --csv");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<std::string> rows = lines_of(result.output);
    ASSERT_EQ(rows.size(), 4u);
    const char *order[] = {",newt8", ",mak5", ",frac4"};
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].substr(rows[r].rfind(',')), order[r - 1]) << rows[r];
}

// Every kind of path, as --instruments: a fault is one line saying what
// the path is, status 2, at once; a pipe or a FIFO is read, never waited
// on; /dev/null is empty.
TEST_F(Instruments, EveryKindOfPathIsSaidForWhatItIs)
{
    write("empty.toml", "");
    write("locked.toml", gear);
    std::filesystem::permissions(file("locked.toml"),
                                 std::filesystem::perms::none);
    const struct {
        const char *set_up, *path, *error;  // error after "maglim-plan: "
    } paths[] = {
        {"mkdir dir", "dir", "dir: a directory"},
        {"", "/dev/zero", "/dev/zero: not a regular file"},
        {"/usr/bin/python3 -c 'import socket; "
         "socket.socket(socket.AF_UNIX).bind(\"sock\")'",
         "sock", "sock: not a regular file"},
        {"ln -s loop2 loop1; ln -s loop1 loop2", "loop1",
         "loop1: a loop of symbolic links"},
        {"", "nowhere.toml", "nowhere.toml: no such file"},
        {"", "gear.toml/x", "gear.toml/x: a folder on its path is a file"},
        {"mkfifo fifo", "fifo",
         "--scope 'newt8': no scope 'newt8' (fifo is empty)"},
        {"", "empty.toml",
         "--scope 'newt8': no scope 'newt8' (empty.toml is empty)"},
        {"", "/dev/null",
         "--scope 'newt8': no scope 'newt8' (/dev/null is empty)"},
        {"", "<(head -c 2000000 /dev/zero)",
         "/dev/fd/63: more than 1 MiB: not an instruments file"},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.path);
        // bash, for the process substitution.
        const ShellResult result = shell(
            std::string(p.set_up) + "\nexec timeout 10 bash -c '$PLAN "
            "--instruments " + p.path + " --scope newt8 --fwhm 3 "
            "--pixel 9 --exposure 60 --count 1'");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors.substr(0, result.errors.find('\n')),
                  std::string("maglim-plan: ") + p.error);
    }
    // Root reads any file.
    if (geteuid() != 0) {
        EXPECT_EQ(lines_of(shell("$PLAN --instruments locked.toml "
                                 "--list-instruments").errors)[0],
                  "maglim-plan: locked.toml: permission denied");
    }
    // A pipe's items are read whole, however slowly they come.
    const ShellResult piped = shell(
        "exec timeout 10 bash -c '$PLAN --instruments <(sleep 0.3; "
        "cat gear.toml) --list-instruments'");
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(lines_of(piped.output).size(), 5u) << piped.output;
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// Each fault of the file: one line naming the file, line and column, and
// the key; status 2; nothing computed. A control character is shown as
// \xNN, never handed to the terminal.
struct FileFault {
    const char *name;
    std::string content;
    std::string error;  // after "maglim-plan: bad.toml:"
};

void PrintTo(const FileFault &f, std::ostream *out) { *out << f.name; }

const FileFault file_faults[] = {
    {"unknown_key", "[scope.a]\ncolour = \"red\"\n",
     "2:10: scope.a.colour: not a key of a scope (aperture, focal-ratio, "
     "focal-length, obstruction, throughput)"},
    {"key_of_another_kind", "[site.a]\npixel = 3.76\n",
     "2:9: site.a.pixel: not a key of a site (fwhm, sky, latitude, "
     "longitude, elevation, extinction, time-zone, sky-b, sky-r, sky-i, "
     "horizon, horizon-file)"},
    {"value_refused", "[scope.a]\naperture = \"8ft\"\n",
     "2:12: scope.a.aperture: '8ft': unknown unit 'ft' (cm, mm, m, in)"},
    {"value_zero", "[camera.a]\npixel = 0\n",
     "2:9: camera.a.pixel: '0': '0' is not above zero"},
    {"a_list", "[scope.a]\naperture = \"20,30\"\n",
     "2:12: scope.a.aperture: '20,30': an item holds one value, not a list "
     "or a range"},
    {"not_a_number_or_text", "[scope.a]\naperture = true\n",
     "2:12: scope.a.aperture: give a number or a text such as \"203mm\""},
    {"both_focal_quantities",
     "[scope.a]\naperture = 20\nfocal-ratio = 5\nfocal-length = 100\n",
     "1:1: scope.a: give focal-ratio or focal-length, not both"},
    {"unknown_kind", "[telescope.a]\naperture = 20\n",
     "1:1: telescope: not [scope.NAME], [camera.NAME], [site.NAME], "
     "[filter.NAME], [rig.NAME] or [target.NAME]"},
    {"name_with_a_comma", "[scope.\"a,b\"]\naperture = 20\n",
     "1:1: scope.a,b: a comma in a name, where it would end it in a list"},
    {"name_empty", "[scope.\"\"]\naperture = 20\n",
     "1:1: scope.: an empty name"},
    {"name_too_long", "[scope." + std::string(33, 'x') + "]\naperture = 20\n",
     "1:1: scope." + std::string(33, 'x') +
         ": a name of 33 characters, more than 32"},
    {"name_too_long_in_characters",
     "[scope.\"" + repeated("\xe6\x9c\x9b", 33) + "\"]\naperture = 20\n",
     "1:1: scope." + repeated("\xe6\x9c\x9b", 33) +
         ": a name of 33 characters, more than 32"},
    {"name_with_a_tab", "[scope.\"a\\tb\"]\naperture = 20\n",
     "1:1: scope.a\\x09b: a control character (U+0009) in a name"},
    {"name_with_an_escape", "[scope.\"a\\u001b[31mb\"]\naperture = 20\n",
     "1:1: scope.a\\x1b[31mb: a control character (U+001B) in a name"},
    {"name_with_a_nul", "[scope.\"a\\u0000b\"]\naperture = 20\n",
     "1:1: scope.a\\x00b: a control character (U+0000) in a name"},
    {"name_with_a_c1_control", "[scope.\"a\\u009bb\"]\naperture = 20\n",
     "1:1: scope.a\\x9bb: a control character (U+009B) in a name"},
    {"filter_wavelength_too_short", "[filter.a]\nwavelength = 250\nbandwidth = 7\n",
     "2:14: filter.a.wavelength: '250': '250' is below 300"},
    {"filter_wavelength_too_long", "[filter.a]\nwavelength = \"1200nm\"\nbandwidth = 7\n",
     "2:14: filter.a.wavelength: '1200nm': '1200' is above 1100"},
    {"filter_bandwidth_zero", "[filter.a]\nwavelength = 656\nbandwidth = 0\n",
     "3:13: filter.a.bandwidth: '0': '0' is not above zero"},
    {"filter_bandwidth_too_wide", "[filter.a]\nwavelength = 656\nbandwidth = 1001\n",
     "3:13: filter.a.bandwidth: '1001': '1001' is above 1000"},
    {"filter_transmission_over_one", "[filter.a]\nwavelength = 656\nbandwidth = 7\ntransmission = \"101%\"\n",
     "4:16: filter.a.transmission: '101%': '101%' is above 100%"},
    {"filter_without_its_band", "[filter.a]\nwavelength = 656\n",
     "1:1: filter.a: a filter states its bandwidth"},
    {"qe_zero", "[camera.a]\nqe = 0\n",
     "2:6: camera.a.qe: '0': '0' is not above zero"},
    {"throughput_over_one", "[scope.a]\nthroughput = 1.2\n",
     "2:14: scope.a.throughput: '1.2': '1.2' is above 1"},
    {"full_well_negative", "[camera.a]\nfull-well = -5\n",
     "2:13: camera.a.full-well: '-5': '-5' is not above zero"},
    {"gain_zero", "[camera.a]\ngain = 0\n",
     "2:8: camera.a.gain: '0': '0' is not above zero"},
    {"bits_too_few", "[camera.a]\nbits = 7\n",
     "2:8: camera.a.bits: '7': '7' is below 8"},
    {"bits_too_many", "[camera.a]\nbits = 33\n",
     "2:8: camera.a.bits: '33': '33' is not a whole number from 1 to 32"},
    {"rig_item_missing", "[scope.a]\naperture = 20\n[rig.r]\nscope = \"a\"\ncamera = \"zz\"\n",
     " rig.r.camera: no camera 'zz' in the file"},
    {"rig_without_camera", "[scope.a]\naperture = 20\n[rig.r]\nscope = \"a\"\n",
     "3:1: rig.r: a rig names its camera"},
    {"rig_name_not_text", "[rig.r]\nscope = 5\n",
     "2:9: rig.r.scope: give the name of a scope as a text"},
};

class InstrumentsFileFault
    : public ShellFolder,
      public ::testing::WithParamInterface<FileFault> {};

TEST_P(InstrumentsFileFault, IsOneLineAndStatusTwo)
{
    write("bad.toml", GetParam().content);
    const ShellResult result =
        shell("$PLAN --instruments bad.toml --scope a --camera b --fwhm 3 "
              "--exposure 60 --count 1");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              "maglim-plan: bad.toml:" + GetParam().error +
                  "\nTry 'maglim-plan --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, InstrumentsFileFault,
                         ::testing::ValuesIn(file_faults),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Instruments, SyntaxErrorAndMissingFileAreOneLine)
{
    write("broken.toml", "[scope.a]\naperture = \"20\n");
    const ShellResult syntax =
        shell("$PLAN --instruments broken.toml --list-instruments");
    EXPECT_EQ(syntax.status, 2);
    EXPECT_EQ(syntax.errors.rfind("maglim-plan: broken.toml:2:", 0), 0u)
        << syntax.errors;
    EXPECT_EQ(lines_of(syntax.errors).size(), 2u) << syntax.errors;
    const ShellResult missing =
        shell("$PLAN --instruments nowhere.toml --list-instruments");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.errors.substr(0, missing.errors.find('\n')),
              "maglim-plan: nowhere.toml: no such file");
}

// An option given with items replaces their value in every item named,
// the focal ratio and length as one: each row is the same rig given by
// its options, and the table's first line says what was replaced.
TEST_F(Instruments, OptionsOverrideTheItemsNamed)
{
    const struct {
        const char *with_items, *options, *replaced;
    } overrides[] = {
        {"--scope newt8 --camera asi-a,asi-b --read-noise 4,8",
         "--aperture 203mm --focal-ratio 4.9 --obstruction 33% "
         "--pixel 3.76,2.4um --read-noise 4,8",
         "--read-noise over camera asi-a, camera asi-b; --dark over camera "
         "asi-b"},
        {"--scope newt8 --camera asi-a --focal-length 800mm",
         "--aperture 203mm --focal-length 800mm --obstruction 33% "
         "--pixel 3.76um --read-noise 1.5",
         "--focal-length over scope newt8"},
        {"--scope frac4 --camera asi-b --focal-ratio 5 --aperture 4in",
         "--aperture 4in --focal-ratio 5 --pixel 2.4um --read-noise 1.0",
         "--aperture over scope frac4; --focal-ratio over scope frac4; "
         "--dark over camera asi-b"},
    };
    const std::string plan =
        " --site backyard --exposure 2h --sub-exposure 60 --dark 0.1";
    for (const auto &o : overrides) {
        SCOPED_TRACE(o.with_items);
        const ShellResult items = shell(
            std::string("$PLAN --instruments gear.toml ") + o.with_items + plan);
        ASSERT_EQ(items.status, 0) << items.errors;
        const std::vector<std::string> lines = lines_of(items.output);
        // What was replaced, and nothing else.
        EXPECT_EQ(lines[0].substr(lines[0].find("; --")), std::string("; ") +
                                                              o.replaced)
            << lines[0];
        const ShellResult csv = shell(
            std::string("$PLAN --instruments gear.toml --csv ") +
            o.with_items + plan);
        const ShellResult alone = shell(std::string("$PLAN --csv ") +
                                        o.options + " --fwhm 2.5 --sky 20.3 " +
                                        plan.substr(plan.find(" --exp")));
        ASSERT_EQ(alone.status, 0) << alone.errors;
        const std::vector<std::string> rows = lines_of(csv.output),
                                       expected = lines_of(alone.output);
        ASSERT_EQ(rows.size(), expected.size());
        // Field for field, the names after them apart.
        for (std::size_t r = 1; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].rfind(expected[r] + ",", 0), 0u)
                << rows[r] << "\n" << expected[r];
    }
}

// Terminal columns of UTF-8 text whose wide characters are all CJK
// ideographs (U+4E00 to U+9FFF, two columns each) and whose accents are
// precomposed (one column).
std::size_t columns_of(const std::string &text)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2
                                 : lead < 0xf0 ? 3 : 4;
        columns += length == 3 && lead >= 0xe4 && lead <= 0xe9 ? 2 : 1;
        i += length;
    }
    return columns;
}

// Names of 32 characters of any script are whole, and the table's
// columns line up on a terminal, in any locale.
TEST_F(Instruments, NamesLineUpInTheirColumns)
{
    const std::string wide = repeated("\xe6\x9c\x9b", 32);  // 32 ideographs
    const std::string accents = repeated("\xc3\xa9", 32);    // 32 e-acute
    write("names.toml", "[scope.\"" + wide + "\"]\naperture = 20\n"
                        "focal-ratio = 5\n[scope.\"" + accents +
                            "\"]\naperture = 20\nfocal-ratio = 5\n"
                            "[scope.a]\naperture = 20\nfocal-ratio = 5\n");
    for (const char *locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ShellResult table = shell(
            std::string("LC_ALL=") + locale + " $PLAN --instruments "
            "names.toml --scope '" + wide + "," + accents + ",a' --fwhm 3 "
            "--pixel 3.76 --exposure 1h --count 4");
        ASSERT_EQ(table.status, 0) << table.errors;
        const std::vector<std::string> lines = lines_of(table.output);
        ASSERT_EQ(lines.size(), 6u);
        for (std::size_t l = 2; l < lines.size(); ++l)
            EXPECT_EQ(columns_of(lines[l]), columns_of(lines[1])) << lines[l];
        EXPECT_EQ(lines[3].find(wide), 0u);
        EXPECT_NE(lines[4].find(accents + " "), std::string::npos);
    }
}

// An unknown name, an item that leaves one of maglim's answers unset.
TEST_F(Instruments, ConflictsAreNamed)
{
    write("gear.toml", gear + "[camera.nopix]\nread-noise = 1\n");
    const struct {
        const char *arguments, *error;
    } conflicts[] = {
        {"--scope newt8 --camera asi-c",
         "--camera 'asi-c': no camera 'asi-c' (asi-a, asi-b, nopix)"},
        {"--scope newt8 --camera asi-a,nopix",
         "missing --pixel: the pixel size (camera nopix sets none)"},
    };
    for (const auto &c : conflicts) {
        const ShellResult result =
            shell(std::string("$PLAN --instruments gear.toml --site backyard "
                              "--exposure 1h --count 4 ") +
                  c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.errors.substr(0, result.errors.find('\n')),
                  std::string("maglim-plan: ") + c.error);
    }
}

// A name with a quote is quoted as RFC 4180 says; the table keeps it whole.
TEST_F(Instruments, NamesAreQuotedInTheCsv)
{
    write("gear.toml", gear + "[camera.'my \"big\" one']\npixel = 9\n");
    const ShellResult csv = shell(
        "$PLAN --instruments gear.toml --scope newt8 --camera "
        "'my \"big\" one' --site backyard --exposure 1h --count 4 --csv");
    ASSERT_EQ(csv.status, 0) << csv.errors;
    const std::vector<std::string> lines = lines_of(csv.output);
    ASSERT_EQ(lines.size(), 2u);
    const std::string &row = lines[1];
    const std::string names = ",newt8,\"my \"\"big\"\" one\",backyard";
    ASSERT_GT(row.size(), names.size());
    EXPECT_EQ(row.substr(row.size() - names.size()), names);
}

// The plot of two scopes and two cameras against the count: --x names the
// axis, each combination is a curve named in the key.
TEST_F(Instruments, PlotOfRigsHasACurveForEachCombination)
{
    fake_gnuplot("cat >\"$FAKE/script\"; echo '<?xml </svg>'");
    const ShellResult result = shell(
        "PATH=$FAKE:$PATH $PLAN --instruments gear.toml --scope newt8,frac4 "
        "--camera asi-a,asi-b --site backyard --exposure 2h --count 1..20 "
        "--x count --plot p.svg >/dev/null");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string script = content("fake/script");
    for (const char *title :
         {"title 'scope newt8, camera asi-a'",
          "title 'scope newt8, camera asi-b'",
          "title 'scope frac4, camera asi-a'",
          "title 'scope frac4, camera asi-b'", "set xlabel 'sub-exposures'"})
        EXPECT_NE(script.find(title), std::string::npos) << title << script;
}

// Times on the axis in the unit they were given in.
TEST_F(Instruments, HoursStayHoursOnTheAxis)
{
    fake_gnuplot("cat >\"$FAKE/script\"; echo '<?xml </svg>'");
    const ShellResult result = shell(
        "PATH=$FAKE:$PATH $PLAN --fwhm 3 --aperture 20 --focal-ratio 5 "
        "--pixel 3.76 --exposure 1..4h --count 4 --read-noise 1.6,15 "
        "--x exposure --plot p.svg >/dev/null");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string script = content("fake/script");
    EXPECT_NE(script.find("set xlabel 'exposure (h)'"), std::string::npos)
        << script;
    EXPECT_NE(script.find("\n4 "), std::string::npos) << script;
    EXPECT_EQ(script.find("\n14400 "), std::string::npos) << script;
}

}  // namespace

class Imager : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("imager.toml", imager_gear);
    }
    // The CSV's rows, header first, as fields.
    std::vector<std::vector<std::string>> csv(const std::string &arguments)
    {
        const ShellResult result =
            shell("$PLAN --instruments imager.toml --csv " + arguments);
        EXPECT_EQ(result.status, 0) << result.errors;
        std::vector<std::vector<std::string>> rows;
        for (const std::string &line : lines_of(result.output)) {
            std::vector<std::string> fields;
            std::string field;
            std::istringstream stream(line);
            while (std::getline(stream, field, ','))
                fields.push_back(field);
            if (!line.empty() && line.back() == ',')
                fields.push_back("");
            rows.push_back(fields);
        }
        return rows;
    }
};

double field_of(const std::vector<std::vector<std::string>> &rows,
                std::size_t row, const std::string &name)
{
    for (std::size_t c = 0; c < rows[0].size(); ++c)
        if (rows[0][c] == name)
            return std::stod(rows.at(row).at(c));
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Each rig's surface, line and saturation columns against
// tests/model/imaging_reference.py's formulas, evaluated apart in Python
// for these rigs (an hour in subs of 60 s).
TEST_F(Imager, RigsAnswerTheirSurfacesLinesAndSaturation)
{
    const auto rows = csv("--rig big,small --site backyard --exposure 1h "
                          "--sub-exposure 60 --surface 22");
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        std::size_t row;
        const char *column;
        double expected;
    } cases[] = {
        // V with the CMOS's QE of 80%.
        {1, "zero_point_e_per_s_cm2", 550818.552162365},
        {1, "surface_snr", 5.751824018109647},
        {1, "surface_snr_arcsec2", 6.022109404146272},
        {1, "sky_e", 521.9306136348662},
        {1, "sky_adu", 752.4132670435827},
        // The 12-bit ADC clips at (4095 - 100) * 0.8 = 3196 e-.
        {1, "saturation_magnitude", 13.954202958693935},
        // 7 nm of H-alpha at 90%, a QE of 60%.
        {2, "zero_point_e_per_s_cm2", 20131.813445354423},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(field_of(rows, c.row, c.column) / c.expected, 1, 1e-13)
            << c.column << " in row " << c.row;
    // The CCD states no full well or gain: blank, not zero.
    const std::vector<std::string> &small = rows[2];
    for (const char *blank : {"full_well_e", "gain_e_per_adu", "sky_adu",
                              "saturation_magnitude"})
        for (std::size_t c = 0; c < rows[0].size(); ++c) {
            if (rows[0][c] == blank) {
                EXPECT_EQ(small.at(c), "") << blank;
            }
        }
    const auto line = csv("--rig small --site backyard --exposure 1h "
                          "--sub-exposure 60 --line-surface 1e-16 --columns "
                          "line_snr,rig,filter");
    ASSERT_EQ(line.size(), 2u);
    // Under the backyard's sky at 656.3 nm: 18.3 + the dark sky's colour
    // there (Benn & Ellison, -0.9 at 641 nm to -1.9 at 798 nm), 17.3025.
    EXPECT_NEAR(std::stod(line[1][0]) / 0.48292493787985763, 1, 1e-13);
    EXPECT_EQ(line[0][1], "rig");
    EXPECT_EQ(line[1][1], "small");
    EXPECT_EQ(line[1][2], "ha7");
}

// A rig gives the numbers of its items named one by one.
TEST_F(Imager, ARigIsItsItemsNamedOneByOne)
{
    const std::string plan =
        " --site backyard --exposure 1h --sub-exposure 60 --surface 22 "
        "--star 12 --columns limiting_magnitude,surface_snr,star_snr,"
        "zero_point_e_per_s_cm2,sky_limited_sub_s";
    for (const auto &[rig, items] :
         {std::pair{"big", "--scope newt8 --camera cmos"},
          std::pair{"small", "--scope frac72 --camera ccd --filter ha7"}}) {
        const auto by_rig = csv(std::string("--rig ") + rig + plan);
        const auto by_items = csv(items + plan);
        EXPECT_EQ(by_rig, by_items) << rig;
    }
}

// Narrowband: the sky through 7 nm is ten times and more fainter than
// through 88 nm, and the sky-limited sub as much longer; the line's
// signal does not depend on the filter's width, so its SNR grows.
TEST_F(Imager, NarrowbandLengthensTheSkyLimitedSub)
{
    // No dark current, so that the sky alone sets the sub.
    const auto rows = csv("--scope frac72 --camera ccd --site backyard "
                          "--exposure 1h --sub-exposure 60 --wavelength 656.3 "
                          "--bandwidth 88,7,3 --line-surface 1e-16 --dark 0");
    ASSERT_EQ(rows.size(), 4u);
    const double broad = field_of(rows, 1, "sky_limited_sub_s");
    EXPECT_GT(field_of(rows, 2, "sky_limited_sub_s") / broad, 10);
    EXPECT_NEAR(field_of(rows, 3, "sky_limited_sub_s") / broad, 88.0 / 3,
                1e-9);
    EXPECT_LT(field_of(rows, 1, "line_snr"), field_of(rows, 3, "line_snr"));
}

// Where the star falls on its pixel: averaged over its position the depth
// falls by 0.015 mag at p = F/4, 0.04 at F/2, 0.26 at F and 0.36 at 2F
// against a centred star, as a pixel-level Monte Carlo (10^5 trials a
// case, Poisson photons and read noise) finds, and the sampling ranking
// of F against F/2 reverses.
TEST_F(Imager, PhaseCostsWhatAMonteCarloFinds)
{
    // Pixels of 0.75, 1.5, 3 and 6 arcsec at 1 m: FWHM 3.
    const std::string plan =
        "--fwhm 3 --aperture 20 --focal-ratio 5 --exposure 1h --count 60 "
        "--read-noise 1.5 --sky 20 --pixel 3.636,7.272,14.544,29.089 "
        "--columns limiting_magnitude";
    const auto centred = csv(plan + " --phase centred");
    const auto random = csv(plan + " --phase random");
    const double loss[] = {0.015, 0.04, 0.26, 0.36};
    ASSERT_EQ(centred.size(), 5u);
    ASSERT_EQ(random.size(), 5u);
    for (std::size_t r = 1; r < 5; ++r)
        EXPECT_NEAR(std::stod(centred[r][0]) - std::stod(random[r][0]),
                    loss[r - 1], 0.006)
            << "row " << r;
    EXPECT_GT(std::stod(centred[3][0]), std::stod(centred[2][0]));
    EXPECT_LT(std::stod(random[3][0]), std::stod(random[2][0]) - 0.15);
}

// A Moffat star: the limits of tests/model/moffat_reference.py (its shares
// summed on a fine grid), --beta alone making it one, and the first line
// naming it. Its peak pixel holds less than the Gaussian's: it clips at a
// brighter magnitude.
TEST_F(Imager, MoffatStarsReachTheFineGridsLimits)
{
    const std::string plan =
        "--fwhm 2.5 --aperture 20.3 --focal-ratio 4.9 --pixel 3.76 "
        "--read-noise 1.5 --sky 20.3 --exposure 2h --count 60 "
        "--full-well 50000 --phase centred --columns "
        "limiting_magnitude,box_pixels,saturation_magnitude ";
    const auto moffat = csv(plan + "--psf moffat");
    const auto heavy = csv(plan + "--beta 2.5");
    const auto gaussian = csv(plan);
    ASSERT_EQ(moffat.size(), 2u);
    ASSERT_EQ(heavy.size(), 2u);
    ASSERT_EQ(gaussian.size(), 2u);
    // The CSV writes maglim's seven decimals.
    EXPECT_NEAR(std::stod(moffat[1][0]), 21.4979877867, 1e-7);
    EXPECT_EQ(moffat[1][1], "5");
    EXPECT_NEAR(std::stod(heavy[1][0]), 21.2982622527, 1e-7);
    EXPECT_LT(std::stod(moffat[1][2]), std::stod(gaussian[1][2]) - 0.05);
    EXPECT_LT(std::stod(heavy[1][2]), std::stod(moffat[1][2]) - 0.05);
    const ShellResult table =
        shell("$PLAN --instruments imager.toml " + plan + "--psf moffat");
    EXPECT_EQ(table.output.rfind("Model: gaussian, a Moffat star of beta "
                                 "4.765 (Kolmogorov turbulence's) centred on "
                                 "a pixel, in its best box of pixels;",
                                 0),
              0u)
        << table.output;
    const ShellResult given =
        shell("$PLAN --instruments imager.toml " + plan + "--beta 2.5");
    EXPECT_EQ(given.output.rfind("Model: gaussian, a Moffat star of beta 2.5 "
                                 "centred on a pixel,",
                                 0),
              0u)
        << given.output;
}

// --surface-snr: the exposure at which a pixel reaches the SNR, and with
// --sub-exposure the fewest whole subs.
TEST_F(Imager, SurfaceSnrGivesTheExposure)
{
    const auto exact = csv("--rig small --site backyard --count 1 --surface 22 "
                           "--surface-snr 3 --columns exposure_s,surface_snr");
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_NEAR(std::stod(exact[1][1]), 3, 1e-12);
    const auto subs = csv("--rig small --site backyard --sub-exposure 60 "
                          "--surface 22 --surface-snr 3 --columns "
                          "exposure_count,surface_snr");
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_GE(std::stod(subs[1][1]), 3);
    const auto one_less = csv(
        "--rig small --site backyard --exposure " +
        std::to_string((std::stoi(subs[1][0]) - 1) * 60) +
        " --sub-exposure 60 --surface 22 --columns surface_snr");
    ASSERT_EQ(one_less.size(), 2u);
    EXPECT_LT(std::stod(one_less[1][0]), 3);
}

struct ImagerRefusal {
    const char *name;
    const char *arguments;
    const char *error;  // after "maglim-plan: "
};

void PrintTo(const ImagerRefusal &r, std::ostream *out) { *out << r.name; }

const ImagerRefusal imager_refusals[] = {
    {"line_without_filter",
     "--scope newt8 --camera cmos --site backyard --exposure 1h --count 60 "
     "--line-surface 1e-16",
     "--line-surface: a line needs a filter's wavelength (--filter, a rig "
     "with one, or --wavelength)"},
    {"rig_and_scope", "--rig big --scope frac72 --site backyard --exposure 1h "
                      "--count 60",
     "give --rig or --scope, not both"},
    {"unknown_rig", "--rig huge --site backyard --exposure 1h --count 60",
     "--rig 'huge': no rig 'huge' (big, small)"},
    {"unknown_column", "--rig big --site backyard --exposure 1h --count 60 "
                       "--columns limiting_magnitude,star_snr",
     "--columns: 'star_snr' is not a column of these plans "
     "(fwhm_arcsec,aperture_cm,focal_ratio,pixel_microns,exposure_s,"
     "exposure_count,read_noise_e,dark_e_per_s,sky_mag_per_arcsec2,"
     "zero_point_e_per_s_cm2,obstruction,qe,full_well_e,gain_e_per_adu,"
     "offset_adu,adc_bits,focal_length_cm,pixel_arcsec,fwhm_pixels,"
     "sub_exposure_s,limiting_magnitude,sky_limited_sub_s,box_pixels,sky_e,"
     "sky_adu,saturation_magnitude,rig,scope,camera,site)"},
    {"repeated_column", "--rig big --site backyard --exposure 1h --count 60 "
                        "--columns sky_e,rig,sky_e",
     "--columns 'sky_e,rig,sky_e': 'sky_e' twice"},
    {"offset_past_the_bits", "--rig big --site backyard --exposure 1h "
                             "--count 60 --offset 5000",
     "--offset 5000: at or above the 4096 that 12 bits count"},
    {"wavelength_too_short", "--rig big --site backyard --exposure 1h "
                             "--count 60 --wavelength 299",
     "--wavelength '299': '299' is below 300"},
    {"surface_snr_alone", "--rig big --site backyard --count 60 "
                          "--surface-snr 5",
     "--surface-snr: give the --surface or --line-surface whose pixel is to "
     "reach it"},
    {"surface_snr_and_exposure", "--rig big --site backyard --count 60 "
                                 "--exposure 1h --surface 22 --surface-snr 5",
     "give --exposure or --surface-snr, not both"},
    {"phase_under_maglim", "--rig big --site backyard --exposure 1h "
                           "--count 60 --model maglim --phase centred",
     "--phase: maglim's model counts the brightest pixel, wherever the star "
     "falls; give --model gaussian"},
    {"phase_unknown", "--rig big --site backyard --exposure 1h --count 60 "
                      "--phase edge",
     "--phase 'edge': give random or centred"},
    {"psf_under_maglim", "--rig big --site backyard --exposure 1h "
                         "--count 60 --psf moffat --model maglim",
     "--psf: maglim's model has no star's profile; give --model gaussian"},
    {"beta_under_maglim", "--rig big --site backyard --exposure 1h "
                          "--count 60 --model maglim --beta 3",
     "--beta: maglim's model has no star's profile; give --model gaussian"},
    {"beta_of_a_gaussian", "--rig big --site backyard --exposure 1h "
                           "--count 60 --beta 3 --psf gaussian",
     "--beta: a Moffat star's exponent, not with --psf gaussian"},
    {"beta_of_one", "--rig big --site backyard --exposure 1h --count 60 "
                    "--beta 1",
     "--beta '1': give a beta above 1"},
    {"beta_past_twenty", "--rig big --site backyard --exposure 1h "
                         "--count 60 --beta 20.5",
     "--beta '20.5': '20.5' is above 20"},
    {"beta_list", "--rig big --site backyard --exposure 1h --count 60 "
                  "--beta 2,3",
     "--beta '2,3': give one value"},
    {"psf_unknown", "--rig big --site backyard --exposure 1h --count 60 "
                    "--psf airy",
     "--psf 'airy': give gaussian or moffat"},
};

class ImagerRefusals : public Imager,
                       public ::testing::WithParamInterface<ImagerRefusal> {
};

TEST_P(ImagerRefusals, AreOneLineAndStatusTwo)
{
    const ShellResult result = shell(
        std::string("$PLAN --instruments imager.toml ") + GetParam().arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              std::string("maglim-plan: ") + GetParam().error +
                  "\nTry 'maglim-plan --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(Refusals, ImagerRefusals,
                         ::testing::ValuesIn(imager_refusals),
                         [](const auto &info) { return info.param.name; });

// The table of two rigs with a star and their saturation fits 132
// columns, and says where the sky alone fills a pixel.
TEST_F(Imager, TableFitsAndSaysWhereTheSkyFills)
{
    const ShellResult result = shell(
        "$PLAN --instruments imager.toml --rig big,small --site backyard "
        "--exposure 1h --sub-exposure 60,1200 --star 12");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<std::string> lines = lines_of(result.output);
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t l = 1; l < lines.size(); ++l)
        EXPECT_LE(lines[l].size(), 132u) << lines[l];
    EXPECT_NE(lines[0].find("\"sky\" where the sky alone fills a pixel"),
              std::string::npos)
        << lines[0];
    // 1200 s in the back yard fill the CMOS's 3196 e-.
    EXPECT_NE(lines[4].find(" sky "), std::string::npos) << lines[4];
}

// A filter and a rig listed as understood, a rig's items in the table's
// order whatever the file's.
TEST_F(Imager, ListShowsFiltersAndRigs)
{
    write("order.toml", "[scope.a]\naperture = 20\n[camera.b]\npixel = 3\n"
                        "[filter.c]\nwavelength = 500.7\nbandwidth = 3\n"
                        "[rig.r]\nfilter = \"c\"\ncamera = \"b\"\n"
                        "scope = \"a\"\n");
    const ShellResult result =
        shell("$PLAN --instruments order.toml --list-instruments");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.output.find("filter c: wavelength 500.7 nm, bandwidth "
                                 "3 nm\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("rig r: scope a, camera b, filter c\n"),
              std::string::npos)
        << result.output;
}

// The plot of --surface-snr is the exposure that reaches it, and its
// title names the zero point in effect and where it comes from.
TEST_F(Imager, PlotOfTheSurfaceSnrIsTheExposure)
{
    const ShellResult result = shell(
        "$PLAN --fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --count 10 "
        "--surface 21..24 --surface-snr 5 --qe 80% --plot -");
    ASSERT_EQ(result.status, 0) << result.errors;
    for (const char *text :
         {"total exposure (s) (Gaussian model)", "surface SNR to reach 5",
          "zero point 550819 e-/s/cm2 from the V band"})
        EXPECT_NE(result.output.find(text), std::string::npos)
            << text << " in\n" << result.output;
}
