// maglim-plan's targets from its catalogue: --target by an object's name
// with no instruments file, the file's target of that name over it, an
// unknown name or a missing catalogue refused with what went wrong, and
// --list-targets showing both.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "shell_folder.h"

namespace {

// An object at RA 150 deg = 10 h exactly, Dec -20.25, M42 under its own
// name, where the real catalogue has it at 5h35.4m, and one whose RA is
// 86399.976 s, shown as 0h00m00s, and whose Dec is 0.9 arcsec, shown as 1.
const std::string small_catalogue =
    "# a catalogue for the tests\n"
    "X1\tTest Object; NGC 9999\t150\t-20.25\tgalaxy\t9.5\t10x5\t22.0\n"
    "M42\tNGC 1976; Orion Nebula\t83.85\t-5.45\tnebula\t4\t66x60\t21.6\n"
    "X3\t\t359.9999\t0.00025\tstar\t\t\t\n";

const std::string plan =
    " --at 2027-01-10T22:00 --latitude 45 --longitude 5 --fwhm 3 --aperture 20"
    " --focal-ratio 5 --pixel 3.76 --exposure 1h --count 10 --csv";

// Each CSV row as its fields by heading.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string &text)
{
    const auto split = [](const std::string &line) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos)
                return fields;
            start = comma + 1;
        }
    };
    const std::vector<std::string> lines = lines_of(text);
    std::vector<std::map<std::string, std::string>> rows;
    if (lines.empty())
        return rows;
    const std::vector<std::string> heading = split(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i]);
        std::map<std::string, std::string> row;
        for (std::size_t f = 0; f < fields.size() && f < heading.size(); ++f)
            row[heading[f]] = fields[f];
        rows.push_back(row);
    }
    return rows;
}

class CatalogueTargets : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("targets.tsv", small_catalogue);
        write("gear.toml", "[target.M42]\nra = 1\ndec = 2\n"
                           "[target.mine]\nra = \"03:00\"\ndec = 30\n");
    }
    // The script with no instruments file where XDG looks, and the
    // catalogue given (the folder's by default).
    ShellResult run(const std::string &script,
                    const std::string &catalogue = "$PWD/targets.tsv") const
    {
        return shell("export XDG_CONFIG_HOME=$PWD/nothing MAGLIM_CATALOGUE=" +
                     catalogue + "\n" + script);
    }
};

// Any of an object's names, as it is typed, is the object: its place in
// the row, its name as the catalogue writes it.
TEST_F(CatalogueTargets, ANameOfTheCatalogueIsATargetWithoutTheFile)
{
    const ShellResult result =
        run("$PLAN --target 'ngc 9999,X1,test object'" + plan);
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 3u) << result.output;
    for (const auto &row : rows) {
        EXPECT_EQ(row.at("target"), "X1");
        EXPECT_EQ(std::stod(row.at("ra_hours")), 10.0);
        EXPECT_EQ(std::stod(row.at("dec_deg")), -20.25);
    }
}

// The catalogue installed: M42 where SEDS's Messier list puts it,
// 5h35.4m -5 deg 27 arcmin, within 1.5 arcmin.
TEST_F(CatalogueTargets, TheRealCatalogueHasM42)
{
    const ShellResult result =
        run("$PLAN --target 'Orion Nebula'" + plan, MAGLIM_SOURCE_CATALOGUE);
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 1u) << result.output;
    EXPECT_EQ(rows[0].at("target"), "M42");
    EXPECT_NEAR(std::stod(rows[0].at("ra_hours")), 5 + 35.4 / 60, 1.5 / 60 / 15);
    EXPECT_NEAR(std::stod(rows[0].at("dec_deg")), -(5 + 27 / 60.0), 1.5 / 60);
}

// The file's [target.M42] is M42, by that name or another of the
// object's; the catalogue's X1 beside it.
TEST_F(CatalogueTargets, TheFilesTargetOfTheNameWins)
{
    const ShellResult result = run(
        "$PLAN --instruments gear.toml --target 'M42,orion nebula,X1,mine'" + plan);
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 4u) << result.output;
    const struct {
        const char *target;
        double ra_h, dec_deg;
    } expected[] = {{"M42", 1, 2}, {"M42", 1, 2}, {"X1", 10, -20.25}, {"mine", 3, 30}};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(rows[r].at("target"), expected[r].target) << r;
        EXPECT_EQ(std::stod(rows[r].at("ra_hours")), expected[r].ra_h) << r;
        EXPECT_EQ(std::stod(rows[r].at("dec_deg")), expected[r].dec_deg) << r;
    }
}

// The file's targets named in another case or spacing, or by another of
// the object's names: [target.m42] is M42 and NGC 1976, [target."test
// object"] the catalogue's X1 whose alias it is.
TEST_F(CatalogueTargets, TheFilesTargetWinsWhateverTheCaseOrName)
{
    write("lower.toml", "[target.m42]\nra = 1\ndec = 2\n"
                        "[target.\"test object\"]\nra = 4\ndec = 5\n");
    const ShellResult result =
        run("$PLAN --instruments lower.toml --target "
            "'M42,m 42,NGC1976,X1,ngc 9999,Test Object'" + plan);
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 6u) << result.output;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool orion = r < 3;
        EXPECT_EQ(rows[r].at("target"), orion ? "m42" : "test object") << r;
        EXPECT_EQ(std::stod(rows[r].at("ra_hours")), orion ? 1 : 4) << r;
        EXPECT_EQ(std::stod(rows[r].at("dec_deg")), orion ? 2 : 5) << r;
    }
}

// Status 2 and one line that says what is wrong: an unknown name with
// the names it is close to, a catalogue that is not there named. A file's
// target needs no catalogue.
TEST_F(CatalogueTargets, UnknownNamesAndMissingCataloguesAreRefused)
{
    const ShellResult unknown =
        run("$PLAN --target M111" + plan, MAGLIM_SOURCE_CATALOGUE);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.errors.find("no target 'M111'"), std::string::npos)
        << unknown.errors;
    EXPECT_NE(unknown.errors.find("did you mean M11, "), std::string::npos)
        << unknown.errors;
    const ShellResult missing = run("$PLAN --target M42" + plan, "$PWD/none.tsv");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("none.tsv: cannot read the catalogue"),
              std::string::npos)
        << missing.errors;
    EXPECT_EQ(lines_of(missing.errors).size(), 2u) << missing.errors;  // and the hint
    const ShellResult broken = run("printf 'X1\\t1\\t2\\n' > bad.tsv\n"
                                   "$PLAN --target X1" + plan, "$PWD/bad.tsv");
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.errors.find("bad.tsv:1: not a target's line"), std::string::npos)
        << broken.errors;
    const ShellResult mine = run(
        "$PLAN --instruments gear.toml --target mine" + plan, "$PWD/none.tsv");
    EXPECT_EQ(mine.status, 0) << mine.errors;
}

// The catalogue's objects then the file's targets, each under a heading
// that names its file; without a catalogue, the file's and status 1.
TEST_F(CatalogueTargets, ListTargetsShowsTheCatalogueAndTheFile)
{
    const ShellResult both = run("$PLAN --instruments gear.toml --list-targets");
    ASSERT_EQ(both.status, 0) << both.errors;
    const std::vector<std::string> lines = lines_of(both.output);
    ASSERT_EQ(lines.size(), 9u) << both.output;
    EXPECT_EQ(lines[0], "Targets of the catalogue " + folder_ + "/targets.tsv:");
    EXPECT_EQ(lines[2], "X1     10h00m00s  -20d15m00s galaxy               9.5 10x5         "
                        "22.0  Test Object; NGC 9999");
    EXPECT_EQ(lines[3].substr(0, 39), "M42    5h35m24s   -5d27m00s  nebula    ");
    EXPECT_EQ(lines[4].substr(0, 33), "X3     0h00m00s   +0d00m01s  star");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Targets of the instruments file gear.toml:");
    EXPECT_EQ(lines[7], "M42    1h00m00s   +2d00m00s");
    EXPECT_EQ(lines[8].substr(0, 28), "mine   3h00m00s   +30d00m00s");
    const ShellResult alone = run("$PLAN --instruments gear.toml --list-targets",
                                  "$PWD/none.tsv");
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.errors.find("none.tsv: cannot read"), std::string::npos) << alone.errors;
    EXPECT_EQ(lines_of(alone.output).size(), 3u) << alone.output;
}

}  // namespace
