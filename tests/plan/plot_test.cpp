// maglim-plan's plot and output as a shell user meets them: gnuplot found
// or not, well or badly behaved (fakes on PATH), the user's own gnuplot
// settings, file size and descriptor limits, signals the caller ignores,
// a terminal of its own size, and standard output lost beside the plot.
// Each case is a shell script run in a folder of its own, with $PLAN the
// command that starts maglim-plan and $P a plan that varies the count.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "maglim_command.h"
#include "shell_folder.h"

extern char **environ;

namespace {

bool is_svg(const std::string &bytes)
{
    return bytes.rfind("<?xml", 0) == 0 &&
           bytes.find("</svg>") != std::string::npos;
}

const std::string old_plot = "<?xml the old plot, kept byte for byte </svg>";

// A gnuplot that is no good: each ends with status 1, its reason, and the
// old plot as it was, with nothing left beside it; none hangs, though the
// script is more than a pipe holds.
struct BadPlotter {
    const char *name;
    std::string body;  // of the fake, a sh script; "" for a binary one
    std::string error;
};

void PrintTo(const BadPlotter &b, std::ostream *out) { *out << b.name; }

const BadPlotter bad_plotters[] = {
    {"empty_answer", "cat >/dev/null",
     "maglim-plan: gnuplot gave no SVG picture\n"},
    {"not_an_image", "cat >/dev/null; echo 'all is well'",
     "maglim-plan: gnuplot gave no SVG picture\n"},
    {"writes_a_megabyte_before_reading",
     "head -c 1000000 /dev/zero; cat >/dev/null",
     "maglim-plan: gnuplot gave no SVG picture\n"},
    {"fails", "cat >/dev/null; echo '<?xml </svg>'; exit 1",
     "maglim-plan: gnuplot failed\n"},
    {"fails_after_closing_its_output",
     "exec >&-; cat >/dev/null; sleep 0.2; exit 3",
     "maglim-plan: gnuplot failed\n"},
    {"killed", "kill -9 $$", "maglim-plan: gnuplot failed\n"},
    {"reads_part_of_the_plot", "head -c 1000 >/dev/null; echo '<?xml </svg>'",
     "maglim-plan: gnuplot did not read the whole plot\n"},
    {"not_a_program", "",
     "maglim-plan: cannot start gnuplot: Exec format error\n"},
};

class BadGnuplot : public ShellFolder,
                   public ::testing::WithParamInterface<BadPlotter> {};

TEST_P(BadGnuplot, LeavesTheOldPlotAsItWas)
{
    // Under qemu-user the child's failed exec cannot reach the parent's
    // posix_spawn: it is a child that fails.
    if (GetParam().body.empty() && maglim_emulated)
        GTEST_SKIP() << "an exec error under an emulator";
    if (GetParam().body.empty()) {
        write("fake/gnuplot", "\x7f" "ELF\x02\x01\x01 no program");
        std::filesystem::permissions(file("fake/gnuplot"),
                                     std::filesystem::perms::owner_all);
    } else {
        fake_gnuplot(GetParam().body);
    }
    write("p.svg", old_plot);
    const ShellResult result =
        shell("PATH=$FAKE:$PATH timeout 20 $PLAN $P --count 1..5000 "
              "--read-noise 15,1.6 --plot p.svg >/dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, GetParam().error);
    EXPECT_EQ(content("p.svg"), old_plot);
    EXPECT_EQ(names(), std::vector<std::string>{"p.svg"});
}

INSTANTIATE_TEST_SUITE_P(Fakes, BadGnuplot, ::testing::ValuesIn(bad_plotters),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// What gnuplot writes is the picture, in as many pieces as it likes.
TEST_F(ShellFolder, PictureInPiecesIsWhole)
{
    fake_gnuplot("cat >/dev/null; printf '<?xml a'; sleep 0.2; "
                 "printf 'b </svg>'");
    const ShellResult result =
        shell("PATH=$FAKE:$PATH $PLAN $P --plot p.svg >/dev/null");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(content("p.svg"), "<?xml ab </svg>");
}

// The user's ~/.gnuplot changes nothing: gnuplot runs with its defaults.
TEST_F(ShellFolder, UsersGnuplotSettingsChangeNothing)
{
    const ShellResult before = shell("$PLAN $P --plot - | head -n 30");
    write(".gnuplot", "set datafile separator \",\"\nset logscale y\n"
                      "set xrange [5:6]\nset decimalsign ','\n");
    const ShellResult after = shell("HOME=. $PLAN $P --plot - | head -n 30");
    ASSERT_EQ(before.status, 0) << before.errors;
    EXPECT_EQ(after.errors, "");
    EXPECT_EQ(after.output, before.output);
    EXPECT_NE(after.output.find("20.6"), std::string::npos) << after.output;
    const ShellResult svg = shell("HOME=. $PLAN $P --plot p.svg >/dev/null");
    EXPECT_EQ(svg.status, 0) << svg.errors;
    EXPECT_TRUE(is_svg(content("p.svg")));
}

// A rewrite that cannot be written whole leaves the old plot, names the
// file, and leaves no temporary file behind.
TEST_F(ShellFolder, PlotRewriteOverTheFileSizeLimitKeepsTheOldPlot)
{
    ASSERT_EQ(shell("$PLAN $P --read-noise 15,1.6 --plot p.svg >/dev/null")
                  .status,
              0);
    const std::string good = content("p.svg");
    ASSERT_GT(good.size(), 10000u);
    ASSERT_TRUE(is_svg(good));
    const ShellResult result = shell(
        "ulimit -f 8 && $PLAN $P --read-noise 15,1.5 --plot p.svg >/dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "maglim-plan: p.svg: File too large\n");
    EXPECT_EQ(content("p.svg"), good);
    EXPECT_EQ(names(), std::vector<std::string>{"p.svg"});
}

TEST_F(ShellFolder, TooFewDescriptorsForThePipesIsSaid)
{
    const ShellResult result =
        shell("prlimit --nofile=5 $PLAN $P --plot p.svg >/dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "maglim-plan: cannot start gnuplot: Too many open files\n");
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// A caller that ignores SIGCHLD must not turn a failing gnuplot into
// success.
TEST_F(ShellFolder, IgnoredChildSignalHidesNoFailure)
{
    fake_gnuplot("cat >/dev/null; echo '<?xml </svg>'; exit 1");
    const ShellResult result =
        shell("PATH=$FAKE:$PATH env --ignore-signal=CHLD $PLAN $P --plot p.svg "
              ">/dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "maglim-plan: gnuplot failed\n");
    EXPECT_FALSE(std::filesystem::exists(file("p.svg")));
}

// Broken pipes are ignored while the script goes to gnuplot, and only
// then: a terminal plot into a pipe whose reader has gone still dies of
// SIGPIPE, as the table would, unless the caller ignores it.
TEST_F(ShellFolder, BrokenPipeAfterThePlotIsAsTheCallerSetIt)
{
    fake_gnuplot("cat >/dev/null; head -c 1000000 /dev/zero | tr '\\0' x");
    // As the caller set it, whatever this test's own caller did.
    const auto run = [](const char *pipe_signal) {
        return std::string("{ PATH=$FAKE:$PATH env --") + pipe_signal +
               "-signal=PIPE $PLAN $P --plot -; echo $? >status; } | true\n"
               "cat status";
    };
    EXPECT_EQ(shell(run("default")).output, "141\n");
    const ShellResult ignored = shell(run("ignore"));
    EXPECT_EQ(ignored.output, "1\n");
    EXPECT_EQ(ignored.errors, "maglim-plan: write error: Broken pipe\n");
}

TEST_F(ShellFolder, GnuplotIsFoundWithoutPath)
{
    // PATH unset: /usr/bin and /bin.
    const ShellResult unset = shell("env -u PATH $PLAN $P --plot p.svg");
    EXPECT_EQ(unset.status, 0) << unset.errors;
    EXPECT_TRUE(is_svg(content("p.svg")));
    // An empty PATH is the current folder.
    // With no PATH, only the shell's builtins.
    fake_gnuplot("while read -r line; do :; done; echo '<?xml here </svg>'");
    const ShellResult empty =
        shell("cd fake && PATH= $PLAN $P --plot ../q.svg >/dev/null");
    EXPECT_EQ(empty.status, 0) << empty.errors;
    EXPECT_EQ(content("q.svg"), "<?xml here </svg>\n");
}

std::size_t widest(const std::vector<std::string> &lines)
{
    std::size_t width = 0;
    for (const std::string &line : lines)
        width = std::max(width, line.size());
    return width;
}

TEST_F(ShellFolder, TerminalPlotTakesTheTerminalsWidth)
{
    const ShellResult piped = shell("$PLAN $P --plot - | cat");
    ASSERT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(widest(lines_of(piped.output)), 80u);
    // script(1) gives maglim-plan a terminal of 100 by 30.
    const ShellResult terminal =
        shell("script -qec 'stty cols 100 rows 30; $PLAN $P --plot -' "
              "/dev/null");
    ASSERT_EQ(terminal.status, 0) << terminal.errors;
    const std::vector<std::string> lines = lines_of(terminal.output);
    EXPECT_EQ(widest(lines), 100u) << terminal.output;
    EXPECT_LE(lines.size(), 31u);
}

// Lost standard output is reported, but the plot file is made all the
// same, and the table never lands in it.
TEST_F(ShellFolder, LostOutputStillMakesThePlotFile)
{
    const struct {
        const char *redirection;
        const char *error;
    } losses[] = {
        {">&-", "maglim-plan: write error: Bad file descriptor\n"},
        {"<&- >&-", "maglim-plan: write error: Bad file descriptor\n"},
        {">/dev/full", "maglim-plan: write error: No space left on device\n"},
    };
    for (const auto &loss : losses) {
        // More rows than one buffer holds, so that some are lost early.
        const ShellResult result =
            shell(std::string("$PLAN $P --count 1..2000 --plot p.svg ") +
                  loss.redirection);
        EXPECT_EQ(result.status, 1) << loss.redirection;
        EXPECT_EQ(result.errors, loss.error);
        const std::string svg = content("p.svg");
        EXPECT_TRUE(is_svg(svg)) << loss.redirection;
        EXPECT_EQ(svg.find("sub-exp."), std::string::npos);
        std::filesystem::remove(file("p.svg"));
    }
}

// In one log, the rows come before the message that follows them.
TEST_F(ShellFolder, RowsThenMessageInOneLog)
{
    fake_gnuplot("cat >/dev/null; exit 1");
    const ShellResult result = shell(
        "PATH=$FAKE:$PATH $PLAN $P --csv --plot p.svg >log 2>&1; echo $?");
    EXPECT_EQ(result.output, "1\n");
    const std::string log = content("log");
    const std::string message = "maglim-plan: gnuplot failed\n";
    ASSERT_GT(log.size(), message.size());
    EXPECT_EQ(log.substr(log.size() - message.size()), message);
    EXPECT_EQ(lines_of(log).size(), 22u);  // the header, 20 rows, message
}

// A reader that has gone stops a sweep of 2^31 rows at once; one that
// runs on is killed after 10 s (status 124), well before the suite's
// deadline.
TEST_F(ShellFolder, ReaderGoneStopsAHugeSweep)
{
    const auto run = [](const char *pipe_signal) {
        return std::string("{ timeout -k 1 10 env --") + pipe_signal +
               "-signal=PIPE $PLAN --fwhm 3 --aperture 20 --focal-ratio 5 "
               "--pixel 9 --exposure 1h --count 1..2147483647 --csv; "
               "echo $? >status; } | head -c 1000 >/dev/null; cat status";
    };
    EXPECT_EQ(shell(run("default")).output, "141\n");
    const ShellResult ignored = shell(run("ignore"));
    EXPECT_EQ(ignored.output, "1\n");
    EXPECT_EQ(ignored.errors, "maglim-plan: write error: Broken pipe\n");
}

// The texts of an SVG's <text> elements, XML's entities read.
std::vector<std::string> svg_texts(const std::string &svg)
{
    std::vector<std::string> texts;
    for (std::size_t at = svg.find("<text"); at != std::string::npos;
         at = svg.find("<text", at + 1)) {
        const std::size_t start = svg.find('>', at) + 1;
        const std::string raw = svg.substr(start, svg.find("</text>", start) - start);
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                text += raw[i];
                continue;
            }
            const std::size_t end = raw.find(';', i);
            const std::string entity = raw.substr(i + 1, end - i - 1);
            if (entity[0] == '#')
                text += static_cast<char>(std::stoi(
                    entity.substr(entity[1] == 'x' ? 2 : 1), nullptr,
                    entity[1] == 'x' ? 16 : 10));
            else
                text += entity == "lt" ? "<" : entity == "gt" ? ">"
                      : entity == "amp" ? "&" : entity == "quot" ? "\""
                      : "'";
            i = end;
        }
        texts.push_back(text);
    }
    return texts;
}

// A TOML basic string of text.
std::string toml_string(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' || c == '\\' ? std::string("\\") + c
                                         : std::string(1, c);
    return quoted + "\"";
}

// A shell word of text.
std::string shell_word(const std::string &text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Names that a shared instruments file might hold to run something, or to
// break the script: each is drawn as typed, by the real gnuplot, in the
// title (alone) and in the key (in a list), and runs nothing.
const char *const hostile_names[] = {
    "`touch ran`",
    "$(touch ran)",
    "x\"; system(\"touch ran\") #",
    "'.system('touch ran').'",
    "'; !touch ran; '",
    "\\'`touch ran`\\'",
    "back\\slash \\n \\U+0041 \\101",
    "@GPVAL_PWD @x",
    "<b>&amp;</b> {x} ^y_z",
    "\xc3\xa9toile \xe6\x9c\x9b\xe8\xbf\x9c\xe9\x95\x9c",
};

TEST_F(ShellFolder, HostileNamesRunNothingAndAreDrawnAsTyped)
{
    for (const char *name : hostile_names) {
        SCOPED_TRACE(name);
        write("gear.toml", "[scope." + toml_string(name) +
                               "]\naperture = 20\nfocal-ratio = 5\n"
                               "[scope.other]\naperture = 30\n"
                               "focal-ratio = 5\n");
        const std::string plan = "$PLAN --instruments gear.toml --fwhm 3 "
                                 "--pixel 3.76 --exposure 1h --count 1..4 ";
        const ShellResult alone = shell(
            "timeout 20 " + plan + "--scope " + shell_word(name) +
            " --plot p.svg >/dev/null");
        ASSERT_EQ(alone.status, 0) << alone.errors;
        const std::vector<std::string> title = svg_texts(content("p.svg"));
        EXPECT_TRUE(std::any_of(title.begin(), title.end(), [&](auto &t) {
            return t.find(std::string("scope ") + name) != std::string::npos;
        })) << content("p.svg");
        const ShellResult listed = shell(
            "timeout 20 " + plan + "--scope " + shell_word(std::string(name) + ",other") +
            " --plot p.svg >/dev/null");
        ASSERT_EQ(listed.status, 0) << listed.errors;
        const std::vector<std::string> key = svg_texts(content("p.svg"));
        EXPECT_NE(std::find(key.begin(), key.end(),
                            std::string("scope ") + name),
                  key.end())
            << content("p.svg");
        EXPECT_EQ(names(), (std::vector<std::string>{"gear.toml", "p.svg"}));
    }
}

// What gnuplot draws: a grid both ways across the plot, and the key below
// it, one entry a curve.
TEST_F(ShellFolder, SvgHasAGridAndTheKeyBelow)
{
    const ShellResult result =
        shell("$PLAN $P --read-noise 15,1.6 --plot p.svg >/dev/null");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string svg = content("p.svg");
    std::size_t across = 0, up = 0;
    double bottom = 0;
    for (std::size_t at = svg.find("class=\"gridline\"");
         at != std::string::npos; at = svg.find("class=\"gridline\"", at + 1)) {
        double x1, y1, x2, y2;
        ASSERT_EQ(std::sscanf(svg.c_str() + svg.find("d='M", at),
                              "d='M%lf,%lf L%lf,%lf", &x1, &y1, &x2, &y2),
                  4);
        across += y1 == y2;
        up += x1 == x2;
        bottom = std::max({bottom, y1, y2});
    }
    EXPECT_GE(across, 3u);
    EXPECT_GE(up, 3u);
    for (const char *key : {"read noise 15 e-", "read noise 1.6 e-"}) {
        const std::size_t text = svg.find(std::string("<text>") + key + "<");
        ASSERT_NE(text, std::string::npos) << key;
        const std::size_t place = svg.rfind("translate(", text);
        double x, y;
        ASSERT_EQ(std::sscanf(svg.c_str() + place, "translate(%lf,%lf)", &x, &y),
                  2);
        EXPECT_GT(y, bottom) << key;
    }
}

// The picture's file is made as any new file is, under the umask; one
// that cannot take its place is status 1, with nothing left beside it.
TEST_F(ShellFolder, PictureFileIsMadeAsAnyFile)
{
    for (const auto &[mask, mode] : {std::pair{"022", "644"},
                                     std::pair{"077", "600"},
                                     std::pair{"002", "664"}}) {
        const ShellResult result = shell(std::string("umask ") + mask +
                                         "; $PLAN $P --plot p.svg && "
                                         "stat -c %a p.svg");
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(lines_of(result.output).back(), mode) << mask;
        std::filesystem::remove(file("p.svg"));
    }
    std::filesystem::create_directory(file("taken.svg"));
    const ShellResult onto_folder =
        shell("$PLAN $P --plot taken.svg >/dev/null");
    EXPECT_EQ(onto_folder.status, 1);
    EXPECT_EQ(onto_folder.errors, "maglim-plan: taken.svg: Is a directory\n");
    EXPECT_EQ(names(), std::vector<std::string>{"taken.svg"});
}

// A folder named gnuplot on PATH is not the plotter: the next one is.
TEST_F(ShellFolder, FolderNamedGnuplotIsNotThePlotter)
{
    std::filesystem::create_directory(file("fake/gnuplot"));
    const ShellResult alone = shell("PATH=$FAKE $PLAN $P --plot p.svg");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.errors.rfind("maglim-plan: --plot needs gnuplot", 0), 0u)
        << alone.errors;
    const ShellResult next =
        shell("PATH=$FAKE:$PATH $PLAN $P --plot p.svg >/dev/null");
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(is_svg(content("p.svg")));
}

// The script that gnuplot is given, kept by a fake.
class PlotScript : public ShellFolder {
protected:
    std::string script_of(const std::string &arguments)
    {
        fake_gnuplot("cat >\"$FAKE/script\"\n"
                     "case $(head -n 1 \"$FAKE/script\") in\n"
                     "*png*) printf '\\211PNG\\r\\n\\032\\n' ;;\n"
                     "*) echo '<?xml </svg>' ;;\n"
                     "esac");
        const ShellResult result = shell(
            "PATH=$FAKE:$PATH $PLAN " + arguments + " >/dev/null");
        EXPECT_EQ(result.status, 0) << result.errors;
        return content("fake/script");
    }
};

// The title's lines, as its string's newlines separate them.
std::vector<std::string> title_lines(const std::string &script)
{
    const std::string mark = "set title '";
    const std::size_t start = script.find(mark);
    if (start == std::string::npos)
        return {};
    const std::string title = script.substr(
        start + mark.size(), script.find("'\n", start) - start - mark.size());
    const std::string newline = "'.\"\\012\".'";
    std::vector<std::string> lines;
    const auto add = [&lines](std::string line) {
        for (std::size_t at; (at = line.find("''")) != std::string::npos;)
            line.erase(at, 1);
        lines.push_back(line);
    };
    std::size_t from = 0;
    for (std::size_t at; (at = title.find(newline, from)) != std::string::npos;
         from = at + newline.size())
        add(title.substr(from, at - from));
    add(title.substr(from));
    return lines;
}

// The script with its string literals taken out: what gnuplot reads as
// code. A literal is '...' with '' for ', or "\ooo".
std::string code_of(const std::string &script)
{
    std::string code;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\'') {
            for (++i; i < script.size(); ++i)
                if (script[i] == '\'' &&
                    !(i + 1 < script.size() && script[i + 1] == '\'' && ++i))
                    break;
            code += "S";
        } else if (script.compare(i, 2, "\"\\") == 0 && i + 5 < script.size() &&
                   script[i + 5] == '"' &&
                   std::all_of(script.begin() + i + 2, script.begin() + i + 5,
                               [](char c) { return c >= '0' && c <= '7'; })) {
            i += 5;
            code += "S";
        } else {
            code += script[i];
        }
    }
    return code;
}

// No text given reaches gnuplot but as a literal: not the names, values,
// units or plot file name, in English or in another language.
TEST_F(PlotScript, NoGivenTextIsCode)
{
    write("gear.toml", "[site.\"`touch ran` $(x) @y !z\"]\nfwhm = 3\n"
                       "sky = 20\n");
    for (const char *target : {"'`touch ran`$(x)@y;!z\".svg'", "p.png"}) {
        const std::string script = script_of(
            std::string("--instruments gear.toml --site '`touch ran` $(x) @y "
                        "!z' --aperture 8in --focal-ratio 4.9 --pixel 3.76 "
                        "--exposure 1,2h --count 1..4 --read-noise 1.6,15 "
                        "--x count --plot ") + target);
        const std::string code = code_of(script);
        const std::string plotted = code.substr(0, code.find("\nplot "));
        for (const std::string &line : lines_of(plotted))
            EXPECT_TRUE(line.rfind("set ", 0) == 0) << line;
        const std::string commands = code.substr(0, code.find("\n", code.find("\nplot ") + 1));
        EXPECT_EQ(commands.find_first_of("`$@!\"#;\\"), std::string::npos)
            << commands;
        // The file is written here: gnuplot draws to its standard output.
        EXPECT_EQ(script.find(".svg"), std::string::npos);
    }
}

TEST_F(PlotScript, NamesEachQuantityWithItsUnit)
{
    const std::string script = script_of(
        "--fwhm 3 --aperture 8in --focal-length 1m --pixel 3.76 --dark 0.02 "
        "--sky 20.3 --snr 7 --exposure 1h --count 1..4 --read-noise 1.6,15 "
        "--plot p.svg");
    for (const char *text :
         {"set xlabel 'sub-exposures'", "set ylabel 'limiting magnitude'",
          "FWHM 3 arcsec", "aperture 203.2 mm", "focal length 1000 mm",
          "pixel 3.76 um", "dark 0.02 e-/s", "sky 20.3 mag/arcsec2", "SNR 7",
          "exposure 3600 s", "zero point 318000 e-/s/cm2 (maglim''s)",
          "title 'read noise 1.6 e-'",
          "title 'read noise 15 e-'"})
        EXPECT_NE(script.find(text), std::string::npos) << text << "\n"
                                                        << script;
}

// A colour camera's channels are curves beside another quantity's axis;
// a mono camera's curve among them names no channel.
TEST_F(PlotScript, ChannelsAreCurvesAndAMonoCameraHasNone)
{
    write("gear.toml", "[camera.osc]\nbayer = \"RGGB\"\n"
                       "[camera.mono]\nqe = 0.8\n");
    const std::string script = script_of(
        "--instruments gear.toml --camera osc,mono --fwhm 3 --aperture 20 "
        "--focal-ratio 5 --pixel 3.76 --exposure 60,300 --count 1 "
        "--plot p.svg");
    EXPECT_NE(script.find("set xlabel 'exposure"), std::string::npos)
        << script;
    for (const char *title :
         {"title 'camera osc, channel R'", "title 'camera osc, channel G'",
          "title 'camera osc, channel B'", "title 'camera osc, channel all'",
          "title 'camera mono'\n"})
        EXPECT_NE(script.find(title), std::string::npos) << title << "\n"
                                                         << script;
    EXPECT_EQ(script.find("camera mono, channel"), std::string::npos)
        << script;
}

TEST_F(PlotScript, TitleLinesFitTheirPicture)
{
    const std::string many =
        "--fwhm 3 --aperture 8in --focal-length 1m --pixel 3.76 --dark 0.02 "
        "--sky 20.3 --snr 7 --read-noise 1.6 --exposure 1h --count 1..4 ";
    const struct {
        const char *target;
        std::size_t width;  // characters of the picture's font in a line
    } pictures[] = {{"p.svg", 110}, {"p.png", 84}};
    for (const auto &picture : pictures) {
        const std::vector<std::string> lines =
            title_lines(script_of(many + "--plot " + picture.target));
        EXPECT_GE(lines.size(), 2u) << picture.target;
        for (const std::string &line : lines)
            EXPECT_LE(line.size(), picture.width) << picture.target << ": "
                                                  << line;
    }
}

TEST_F(PlotScript, ReachOverDecadesHasALogarithmicAxis)
{
    const std::string plan =
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --count 1 ";
    EXPECT_NE(script_of(plan + "--reach 15..21 --plot p.svg")
                  .find("set logscale y\n"),
              std::string::npos);
    // Within a factor of ten, linear.
    EXPECT_EQ(script_of(plan + "--reach 19..19.5:0.5 --plot p.svg")
                  .find("set logscale"),
              std::string::npos);
    // No magnitude plot is logarithmic.
    EXPECT_EQ(script_of(plan + "--exposure 1..100000 --plot p.svg")
                  .find("set logscale"),
              std::string::npos);
}

TEST_F(PlotScript, CountAxisHasWholeTicks)
{
    const std::string plan =
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h ";
    EXPECT_NE(script_of(plan + "--count 1..3 --plot p.svg").find("set xtics 1\n"),
              std::string::npos);
    EXPECT_NE(script_of(plan + "--count 1..100 --plot p.svg")
                  .find("set xtics 10\n"),
              std::string::npos);
    // The step from the span of the values, not from their size.
    EXPECT_NE(script_of(plan + "--count 1000..1010 --plot p.svg")
                  .find("set xtics 1\n"),
              std::string::npos);
    EXPECT_EQ(script_of(plan + "--count 4 --exposure 1..3h --plot p.svg")
                  .find("set xtics"),
              std::string::npos);
}

// Twenty curves are plotted, each in the key (21 are a usage error).
TEST_F(PlotScript, TwentyCurvesArePlotted)
{
    const std::string script = script_of(
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h "
        "--count 1..4 --read-noise 1..5 --dark 0,0.05,0.1,0.2 --x count "
        "--plot p.svg");
    std::size_t curves = 0;
    for (std::size_t at = script.find("title 'read noise");
         at != std::string::npos; at = script.find("title 'read noise", at + 1))
        ++curves;
    EXPECT_EQ(curves, 20u) << script;
    EXPECT_NE(script.find("title 'read noise 5 e-, dark 0.2 e-/s'"),
              std::string::npos);
}

// Under --sub-exposure the curves and the title group the plans by the
// exposure asked, not by the totals that whole subs round it to.
TEST_F(PlotScript, CurvesAreTheExposuresAsked)
{
    const std::string plan = "--fwhm 3 --aperture 20 --focal-ratio 5 "
                             "--pixel 3.76 --sub-exposure 7..13min ";
    const auto curves = [](const std::string &script) {
        std::vector<std::string> titles;
        for (std::size_t at = script.find("points title '");
             at != std::string::npos;
             at = script.find("points title '", at + 1))
            titles.push_back(script.substr(
                at + 14, script.find('\'', at + 14) - at - 14));
        return titles;
    };
    EXPECT_EQ(curves(script_of(plan + "--exposure 1,2h --plot p.svg")),
              (std::vector<std::string>{"exposure 3600 s", "exposure 7200 s"}));
    EXPECT_EQ(curves(script_of(plan + "--exposure 1..5h --plot p.svg")).size(),
              5u);
    const std::vector<std::string> title =
        title_lines(script_of(plan + "--exposure 1h --plot p.svg"));
    std::string whole;
    for (const std::string &line : title)
        whole += line + " ";
    EXPECT_NE(whole.find("exposure 3600 s"), std::string::npos) << whole;
}

// A row without a depth is a gap in its curve, never a point at 0: M42
// at Paris in the day, in twilight, in the dark and set (the Sun at 41.8,
// -9.6 and -34.3 degrees, the target at -19 at 01:00, by python3-ephem).
TEST_F(PlotScript, RowsWithoutADepthAreGaps)
{
    const std::string script = script_of(
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h "
        "--count 1 --latitude 48.8 --longitude 2.3 --ra 5.6 --dec -5.4 --at "
        "2027-03-22T12:00,2027-03-22T19:00,2027-03-22T22:00,2027-03-23T01:00 "
        "--plot p.svg");
    const std::size_t start = script.find("\nplot '-'");
    ASSERT_NE(start, std::string::npos) << script;
    std::vector<std::string> y;
    std::istringstream points(script.substr(script.find('\n', start + 1) + 1));
    for (std::string x, value; points >> x && x != "e" && points >> value;)
        y.push_back(value);
    ASSERT_EQ(y.size(), 4u) << script;
    EXPECT_EQ(y[0], "NaN");
    EXPECT_EQ(y[1], "NaN");
    EXPECT_NE(y[2], "NaN");
    EXPECT_GT(std::stod(y[2]), 15);
    EXPECT_EQ(y[3], "NaN");
}

// A million points are plotted; the limit is a usage error beyond.
TEST_F(PlotScript, AMillionPointsArePlotted)
{
    const std::string script = script_of(
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h "
        "--count 1..1000000 --plot p.svg");
    std::size_t points = 0;
    for (char c : script)
        points += c == '\n';
    EXPECT_GT(points, 1000000u);
}

}  // namespace
