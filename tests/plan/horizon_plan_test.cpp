// maglim-plan behind a site's horizon and through a camera's field: a row
// hidden where the target is above --min-altitude but below the horizon at
// its azimuth, the horizon from the file's points, from a file beside it
// or from --horizon; each fault one line naming the file and the line,
// whatever the file's name holds; the field of a sensor, worked out from
// the pixel's angle, and whether a target's box fits in it (as a search
// over the angles finds, tests/plan/field_of_view_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plan_arguments.h"
#include "shell_folder.h"

namespace {

// Both sites stand at the same place, so rows for one instant differ between them only through the
// horizon. Tests append more tables to this text, which ends after a complete table.
const std::string site_and_target = R"([site.open]
latitude = 48.85
longitude = 2.35

[site.trees]
latitude = 48.85
longitude = 2.35
horizon = [[0, 0], [180, 30]]

[target.m42]
ra = "05:35:17"
dec = "-05:23:28"
)";

// The mask of site trees, straight from 0 at north to 30 at south and
// back, worked out apart.
double trees_deg(double azimuth_deg)
{
    // Straight lines between the two points, wrapping through north: azimuth 90 and azimuth 270
    // both give 15, and at 180 the two branches meet at 30.
    return azimuth_deg <= 180 ? azimuth_deg / 6 : (360 - azimuth_deg) / 6;
}

// It ends in a space so that each test can append its own --site and further options. The floor of
// 10 degrees is part of it, and the expectations below repeat that number.
const std::string night =
    "$PLAN $P --count 12 --instruments gear/gear.toml --target m42 "
    "--night 2027-01-10 --step 20min --min-altitude 10 --csv ";

// The rows of a CSV, by their header's names.
struct csv_table {
    // Row 0 is the header; the data rows follow it.
    std::vector<std::vector<std::string>> rows;
    // Row r counts from 0 without the header, so at(0, name) reads rows[1]. The caller must keep r
    // below size(), since nothing is checked here.
    std::string at(std::size_t r, const std::string &name) const
    {
        return rows[r + 1][column(rows[0], name)];
    }
    // Without the test for empty, 0 - 1 in an unsigned type would wrap to a huge count and send
    // the loops past the end.
    std::size_t size() const { return rows.empty() ? 0 : rows.size() - 1; }
};

// A failed run is reported with EXPECT, since ASSERT can't be used in a function that returns a
// value. The caller therefore still gets a table, perhaps an empty one, and checks its size before
// indexing into it.
csv_table table_of(const ShellResult &result)
{
    EXPECT_EQ(result.status, 0) << result.errors;
    // A copy, because the final line end is taken off before the text is split. The check for
    // empty comes first, as back() on an empty string is undefined.
    std::string csv = result.output;
    if (!csv.empty() && csv.back() == '\n')
        csv.pop_back();
    return {csv_rows(csv)};
}

// Gives each test its own gear/gear.toml with the two sites and the target; a test that needs more
// writes the file again in full. The base's SetUp must run first, before its file() and write()
// are used, and the folder is made before the file in it.
class Horizon : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        std::filesystem::create_directory(file("gear"));
        write("gear/gear.toml", site_and_target);
    }
};

// Works out each row's expected flags again from the altitude and azimuth printed in that same
// row, so the check needs no ephemeris of its own.
TEST_F(Horizon, HidesTheTargetAboveTheLeastAltitude)
{
    const csv_table rows = table_of(shell(night + "--site open,trees"));
    ASSERT_GT(rows.size(), 10u);
    // Counted over the rows of site trees, so that a night in which the mask never matters can't
    // pass unnoticed.
    int hidden_above_least = 0, usable_behind_trees = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double altitude_deg =
            std::stod(rows.at(r, "target_altitude_deg"));
        const double azimuth_deg = std::stod(rows.at(r, "target_azimuth_deg"));
        const bool trees = rows.at(r, "site") == "trees";
        // The higher of the two limits holds: at azimuth 30 the mask is 5 and the floor of 10
        // stays, at azimuth 120 the mask of 20 takes over.
        const double least_deg =
            trees ? std::fmax(10, trees_deg(azimuth_deg)) : 10;
        const bool usable = altitude_deg >= least_deg;
        EXPECT_EQ(rows.at(r, "usable"), usable ? "1" : "0")
            << r << ": " << altitude_deg << " at " << azimuth_deg;
        // Being seen is apart from being usable: --min-altitude plays no part in it. At the open
        // site a target 5 degrees up is not usable, yet still has its airmass and limiting
        // magnitude; behind the trees' line both are left empty.
        const bool seen = altitude_deg > 0 &&
                          (!trees || altitude_deg >= trees_deg(azimuth_deg));
        EXPECT_EQ(rows.at(r, "limiting_magnitude").empty(), !seen) << r;
        EXPECT_EQ(rows.at(r, "airmass").empty(), !seen) << r;
        // Rows that --min-altitude alone would have called usable; the bool adds 0 or 1.
        hidden_above_least += trees && !seen && altitude_deg >= 10;
        usable_behind_trees += trees && usable;
    }
    // The night has both: the test means something.
    EXPECT_GT(hidden_above_least, 0);
    EXPECT_GT(usable_behind_trees, 0);
}

TEST_F(Horizon, FromAFileBesideTheInstrumentsOrFromTheOption)
{
    // The same two points as site trees, written with what a file may hold: a comment line, a
    // comment after a point, a blank line, CRLF ends, and a comma or a blank between the numbers.
    write("gear/trees.hrz", "# the oaks\r\n0, 0\r\n\r\n180 30 # south\r\n");
    // The horizon file is named without its folder: it is looked for beside gear.toml, not where
    // the command runs.
    write("gear/gear.toml", site_and_target +
                                "\n[site.file]\nlatitude = 48.85\n"
                                "longitude = 2.35\nhorizon-file = "
                                "\"trees.hrz\"\n");
    const csv_table inline_points = table_of(shell(night + "--site trees"));
    const csv_table beside = table_of(shell(night + "--site file"));
    // The loop indexes both tables with one r, so unequal sizes have to stop the test here.
    ASSERT_EQ(inline_points.size(), beside.size());
    for (std::size_t r = 0; r < beside.size(); ++r)
        EXPECT_EQ(beside.at(r, "usable"), inline_points.at(r, "usable")) << r;
    // --horizon for every site: a wall higher than the target ever gets.
    write("wall.hrz", "90 75\n");
    // One point holds for all azimuths. From latitude 48.85 a target at declination -5.4 climbs to
    // about 36 degrees, far under 75. Site trees, with a horizon of its own, is walled in as well.
    const csv_table walled =
        table_of(shell(night + "--site open,trees --horizon wall.hrz"));
    ASSERT_GT(walled.size(), 0u);
    for (std::size_t r = 0; r < walled.size(); ++r) {
        EXPECT_EQ(walled.at(r, "usable"), "0") << r;
        EXPECT_EQ(walled.at(r, "limiting_magnitude"), "") << r;
    }
}

TEST_F(Horizon, ANightsWindowsStayAboveIt)
{
    // A horizon of 30 degrees all round over --min-altitude 10 is
    // --min-altitude 30; one of 5 leaves 10 in force.
    write("level30.hrz", "0 30\n");
    write("level5.hrz", "0 5\n");
    // No --min-altitude here: each run below adds its own.
    const std::string summary =
        "$PLAN $P --count 12 --instruments gear/gear.toml --target m42 "
        "--site open --night 2027-01-10..2027-01-12 --summary --csv ";
    const auto csv = [this](const std::string &script) {
        const ShellResult result = shell(script);
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.output;
    };
    // If the two floors gave the same output, the comparisons below would pass even with --horizon
    // ignored.
    const std::string at_30 = csv(summary + "--min-altitude 30");
    const std::string at_10 = csv(summary + "--min-altitude 10");
    EXPECT_NE(at_30, at_10);
    // The same nights, each crossing found to a second (a horizon is
    // searched in finer samples, so the seconds may part by one).
    const auto same_nights = [this](const std::string &masked,
                                    const std::string &plain) {
        // The time may part by a second, but the count of whole subs must be equal and the
        // magnitude agree to 1e-6.
        const csv_table a = table_of(shell(masked)), b = table_of(shell(plain));
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t r = 0; r < a.size(); ++r) {
            EXPECT_NEAR(std::stod(a.at(r, "usable_s")),
                        std::stod(b.at(r, "usable_s")), 1)
                << r;
            EXPECT_EQ(a.at(r, "usable_subs"), b.at(r, "usable_subs")) << r;
            EXPECT_NEAR(std::stod(a.at(r, "night_limiting_magnitude")),
                        std::stod(b.at(r, "night_limiting_magnitude")), 1e-6)
                << r;
        }
    };
    same_nights(summary + "--min-altitude 10 --horizon level30.hrz",
                summary + "--min-altitude 30");
    same_nights(summary + "--min-altitude 10 --horizon level5.hrz",
                summary + "--min-altitude 10");
    // The trees take some time away, never add any.
    const csv_table open = table_of(shell(summary + "--min-altitude 10"));
    // Spelled out in full, because summary already fixes --site open.
    const csv_table trees = table_of(shell(
        "$PLAN $P --count 12 --instruments gear/gear.toml --target m42 "
        "--site trees --night 2027-01-10..2027-01-12 --summary --csv "
        "--min-altitude 10"));
    // Both ends of the range of nights count: 10, 11 and 12 January, a row for each.
    ASSERT_EQ(open.size(), 3u);
    ASSERT_EQ(trees.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_LT(std::stod(trees.at(r, "usable_s")),
                  std::stod(open.at(r, "usable_s")))
            << r;
}

TEST_F(Horizon, ListedWithTheirItems)
{
    // Items with only some of their keys: a site without coordinates, a camera without a pixel.
    // The single point checks the singular in the listing.
    write("gear/gear.toml", site_and_target + R"(
[site.one]
horizon = [[10, 5]]

[camera.big]
sensor = "6248x4176"

[target.wide]
ra = 1
dec = 2
size = "85.5x60"
)");
    const ShellResult list =
        shell("$PLAN --instruments gear/gear.toml --list-instruments");
    ASSERT_EQ(list.status, 0) << list.errors;
    // The line end is part of what is searched for, so "horizon of 1 point" would not match
    // "horizon of 1 points".
    for (const char *line :
         {"site trees: latitude 48.85 deg, longitude 2.35 deg, horizon of 2 "
          "points",
          "site one: horizon of 1 point", "camera big: sensor 6248x4176 px",
          "target wide: RA 1 h, Dec 2 deg, size 85.5x60 arcmin"})
        EXPECT_NE(list.output.find(std::string(line) + "\n"),
                  std::string::npos)
            << line << "\n"
            << list.output;
}

TEST_F(Horizon, TheTableSaysHidden)
{
    const ShellResult table = shell(
        "$PLAN $P --count 12 --instruments gear/gear.toml --target m42 "
        "--site trees --at 2027-01-11T02:00");
    ASSERT_EQ(table.status, 0) << table.errors;
    // At 02:00 M42 is 15.8 degrees up at azimuth 241.9: under the trees'
    // 19.7 degrees there.
    EXPECT_NE(table.output.find("\"hidden\" where the site's horizon hides it"),
              std::string::npos)
        << table.output;
    const std::vector<std::string> lines = lines_of(table.output);
    // Stops before lines[3] is read from a table that is too short.
    ASSERT_GE(lines.size(), 4u);
    // " hidden" is 7 characters, so this compares the end of the row.
    EXPECT_EQ(lines[3].substr(lines[3].size() - 7), " hidden") << lines[3];
    EXPECT_NE(lines[1].find("azimuth"), std::string::npos) << lines[1];
}

// A horizon file's name as a user may make it: an escape that would
// colour the terminal, a command for a shell, a line's end.
const std::string hostile_name = "tree\x1b[31m$(touch pwned)\n.hrz";
// The two control characters, escape and line feed, are shown as \x1b and \x0a; the rest of the
// name stays as it is. The leading ./ comes from the pattern the shell expands.
const std::string hostile_shown = "./tree\\x1b[31m$(touch pwned)\\x0a.hrz";

TEST_F(Horizon, AFaultyFileIsOneLineNamingTheFileAndTheLine)
{
    // Where a line is at fault, its number counts from 1, after either kind of line end. The last
    // content holds a valid point but comes to 1,100,005 bytes, over the 1,048,576 of a MiB, so
    // its size alone refuses it.
    const struct {
        std::string content, error;
    } faults[] = {
        {"0 15\n400 20\n", ":2: '400 20': an azimuth is 0 to 360 degrees"},
        {"0 15\r\n0 16\r\n",
         ":2: '0 16': this azimuth has another altitude already"},
        {"# nothing\n\n", ": no point of the horizon"},
        {"0 15\n10 \x1b[2Jhigh\n", ":2: '\\x1b[2Jhigh': not a number"},
        {"0 15 20\n", ":1: '0 15 20': give an azimuth and an altitude, in "
                      "degrees"},
        {std::string(200000, '\n') + "0 15\n" + std::string(900000, ' '),
         ": more than 1 MiB: not a horizon file"},
    };
    for (const auto &fault : faults) {
        write(hostile_name, fault.content);
        // The pattern spares quoting the name, and a shell doesn't run a $(...) that comes out of
        // an expanded pattern. So a file called pwned could not come from this command line
        // itself.
        const ShellResult result = shell("$PLAN $P --horizon ./tree*");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "maglim-plan: " + hostile_shown + fault.error +
                                     "\n" + try_help)
            << fault.error;
    }
    std::filesystem::remove(file(hostile_name));
    const ShellResult missing = shell("$PLAN $P --horizon nowhere.hrz");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(lines_of(missing.errors)[0],
              "maglim-plan: nowhere.hrz: no such file");
    EXPECT_FALSE(exists("pwned"));
}

TEST_F(Horizon, AFaultyKeyIsOneLine)
{
    // Each error starts with the line and column of the value, not of its key: "horizon = " takes
    // 10 characters, so the value is at column 11. Points are numbered from 0, so horizon[1] is
    // the second.
    const struct {
        std::string content, error;
    } faults[] = {
        {"[site.a]\nhorizon = [[0, 15], [400, 1]]\n",
         "2:11: site.a.horizon[1]: an azimuth is 0 to 360 degrees"},
        {"[site.a]\nhorizon = [[0, 15], [0, 1]]\n",
         "2:11: site.a.horizon[1]: this azimuth has another altitude already"},
        {"[site.a]\nhorizon = []\n",
         "2:11: site.a.horizon: give [[AZIMUTH, ALTITUDE], ...], in degrees"},
        {"[site.a]\nhorizon = [[0, \"high\"]]\n",
         "2:11: site.a.horizon[0]: give [[AZIMUTH, ALTITUDE], ...], in "
         "degrees"},
        {"[site.a]\nhorizon = [[0, 15]]\nhorizon-file = \"h.hrz\"\n",
         "3:16: site.a.horizon-file: give horizon or horizon-file, not both"},
        {"[site.a]\nhorizon-file = \"missing.hrz\"\n",
         "2:16: site.a.horizon-file: gear/missing.hrz: no such file"},
        {"[site.a]\nhorizon-file = 5\n",
         "2:16: site.a.horizon-file: give the horizon file's path"},
        {"[camera.a]\nsensor = \"6248\"\n",
         "2:10: camera.a.sensor: '6248': give WIDTHxHEIGHT, whole numbers "
         "from 1 to 100000"},
        {"[target.a]\nra = 1\ndec = 2\nsize = 5\n",
         "4:8: target.a.size: give WIDTHxHEIGHT, numbers above 0 and at "
         "most 21600"},
    };
    for (const auto &fault : faults) {
        write("gear/bad.toml", fault.content);
        // Listing is enough to bring out the faults, a missing horizon file among them; no plan
        // has to be asked for.
        const ShellResult result =
            shell("$PLAN --instruments gear/bad.toml --list-instruments");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.errors, "maglim-plan: gear/bad.toml:" + fault.error +
                                     "\n" + try_help);
    }
}

// The field of 6248 x 4176 pixels of 3.76 um at 1000 mm: each pixel
// 2 atan(3.76 um / 2 m), 0.7756 arcsec; 80.76 x 53.98 arcmin.
TEST_F(Horizon, TheFieldAndWhetherTheTargetFitsInIt)
{
    // The field's diagonal is about 97.1 arcmin. The 90x3 box, turned 33 degrees, needs about 77.1
    // x 51.5 and fits. The 96x3 box is shorter than the diagonal too, but its width spoils it: at
    // 33 degrees it needs 82.1 across, at 35 degrees 57.5 upright.
    write("gear/gear.toml", site_and_target + R"(
[camera.big]
pixel = "3.76um"
sensor = "6248x4176"

[camera.bare]
pixel = "3.76um"

[target.wide]
ra = 1
dec = 2
size = "85x60"

[target.inside]
ra = 1
dec = 2
size = "80x50"

[target.upright]
ra = 1
dec = 2
size = "50x80"

[target.diagonal]
ra = 1
dec = 2
size = "90x3"

[target.long]
ra = 1
dec = 2
size = "96x3"
)");
    const csv_table rows = table_of(shell(
        "$PLAN --fwhm 3 --aperture 20 --focal-length 1000mm --exposure 1h "
        "--count 1 --binning 1,2 --instruments gear/gear.toml --site open "
        "--at 2027-01-10T22:00 --camera big,bare "
        "--target wide,inside,upright,diagonal,long,m42 --csv"));
    // The m42 target has no size, so its answer is empty, neither 0 nor 1.
    const struct {
        const char *target, *fits;
    } fits[] = {{"wide", "0"},     {"inside", "1"}, {"upright", "1"},
                {"diagonal", "1"}, {"long", "0"},   {"m42", ""}};
    // Two cameras, two binnings, six targets: 24 rows.
    ASSERT_EQ(rows.size(), 2u * 2 * 6);
    // The focal length of 1000 mm is the 1.0, in metres like the pixel.
    const double atan_arcsec =
        2 * std::atan(3.76e-6 / 2 / 1.0) * 180 / 3.14159265358979323846 * 3600;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string camera = rows.at(r, "camera");
        // Without a sensor there is no field, so all three columns stay empty, even for a target
        // that has a size.
        if (camera == "bare") {
            for (const char *name :
                 {"fov_width_arcmin", "fov_height_arcmin", "target_in_field"})
                EXPECT_EQ(rows.at(r, name), "") << r << " " << name;
            continue;
        }
        // Binned or not, the same field.
        EXPECT_NEAR(std::stod(rows.at(r, "fov_width_arcmin")),
                    6248 * atan_arcsec / 60, 1e-9);
        EXPECT_NEAR(std::stod(rows.at(r, "fov_height_arcmin")),
                    4176 * atan_arcsec / 60, 1e-9);
        for (const auto &f : fits) {
            if (rows.at(r, "target") == f.target) {
                EXPECT_EQ(rows.at(r, "target_in_field"), f.fits) << f.target;
            }
        }
    }
    // --sensor for every camera.
    const csv_table given = table_of(shell(
        "$PLAN --fwhm 3 --aperture 20 --focal-length 1000mm --exposure 1h "
        "--count 1 --instruments gear/gear.toml --camera bare "
        "--sensor 1000x500 --csv "
        "--columns fov_width_arcmin,fov_height_arcmin"));
    ASSERT_EQ(given.size(), 1u);
    EXPECT_NEAR(std::stod(given.at(0, "fov_width_arcmin")),
                1000 * atan_arcsec / 60, 1e-9);
    EXPECT_NEAR(std::stod(given.at(0, "fov_height_arcmin")),
                500 * atan_arcsec / 60, 1e-9);
}

}  // namespace
