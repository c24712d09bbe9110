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
     "2:9: site.a.pixel: not a key of a site (fwhm, sky)"},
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
     "[filter.NAME] or [rig.NAME]"},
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
