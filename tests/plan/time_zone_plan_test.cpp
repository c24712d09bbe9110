// maglim-plan's civil time: a site's time-zone or --time-zone sets the
// night's date, reads --at without an offset and adds time_local. The
// offsets are the tzdata's published rules (Europe/Paris +01:00 in winter
// and +02:00 from 2027-03-28 01:00 UTC, America/New_York -04:00 from
// 2027-03-14, Pacific/Kiritimati +14:00), as python3's zoneinfo gives them.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "plan_arguments.h"
#include "shell_folder.h"

namespace {

// Runs the planner in a shell on a gear file of four sites, three with a time zone and one
// without, and checks how civil times are read and shown. A test takes either the CSV, whose cells
// are found by their column's heading, or the table, whose lines are taken by position. Expected
// local times are written out for fixed instants; for computed ones, such as a night's ends, they
// are worked out from the CSV's UTC cell. Places and dates are chosen around the clock changes of
// 2027 and around a zone a day away from its longitude.
const std::string sites = R"([site.paris]
latitude = 48.85
longitude = 2.35
time-zone = "Europe/Paris"

[site.newyork]
latitude = 40.71
longitude = -74.01
time-zone = "America/New_York"

[site.kiritimati]
latitude = 1.87
longitude = -157.47
time-zone = "Pacific/Kiritimati"

[site.bare]
latitude = 1.87
longitude = -157.47
)";

// Ends in --csv, so it serves the tests that read cells by heading. Those that look at the table
// spell the same options out again without it.
const std::string plan =
    " --fwhm 2 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h"
    " --count 10 --ra 5.6 --dec -5.4 --csv";

// Writes the sites anew for each test and reads pairs of CSV columns for the tests that compare
// two of them.
class TimeZonePlans : public ShellFolder {
protected:
    void SetUp() override
    {
        // The base goes first: the gear file can only be written once the test's folder is there.
        ShellFolder::SetUp();
        write("sites.toml", sites);
    }
    // The CSV's values of two columns, row by row.
    std::vector<std::pair<std::string, std::string>> columns(
        const std::string &options, const char *a, const char *b) const
    {
        const ShellResult result =
            shell("$PLAN --instruments sites.toml" + plan + " " + options);
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a
        // function that returns one. After a failed run the code goes on, and the caller's check
        // of the row count ends the test.
        EXPECT_EQ(result.status, 0) << options << "\n" << result.errors;
        const auto rows = csv_rows(result.output);
        std::vector<std::pair<std::string, std::string>> values;
        // Without a header and at least one row there is nothing to pair: an empty list, and
        // rows[0] is not read where it may not exist.
        if (rows.size() < 2)
            return values;
        const std::size_t ca = column(rows[0], a), cb = column(rows[0], b);
        // Starts past the header. A row too short for either column is left out and not read past
        // its end, so it shows up as a missing pair.
        for (std::size_t r = 1; r < rows.size(); ++r)
            if (rows[r].size() > std::max(ca, cb))
                values.emplace_back(rows[r][ca], rows[r][cb]);
        return values;
    }
};

TEST_F(TimeZonePlans, AtWithoutAnOffsetIsTheSitesCivilTime)
{
    // The offset is that of the --at's own date, not of the day the test runs: 21:30 in Paris is
    // 20:30Z in March before the change and 19:30Z in July. New York's 21:30 at -04:00 falls on
    // the next UTC day, 01:30Z, and Kiritimati's at +14:00 is 07:30Z of the same date.
    const struct {
        const char *options, *utc, *local;
    } cases[] = {
        {"--site paris --at 2027-03-22T21:30", "2027-03-22T20:30Z",
         "2027-03-22T21:30+01:00"},
        {"--site paris --at 2027-07-01T21:30", "2027-07-01T19:30Z",
         "2027-07-01T21:30+02:00"},
        // Z or an offset stays as given.
        {"--site paris --at 2027-03-22T21:30Z", "2027-03-22T21:30Z",
         "2027-03-22T22:30+01:00"},
        {"--site paris --at 2027-03-22T21:30-05:00", "2027-03-23T02:30Z",
         "2027-03-23T03:30+01:00"},
        {"--site newyork --at 2027-03-22T21:30", "2027-03-23T01:30Z",
         "2027-03-22T21:30-04:00"},
        // Skipped by the change: the change itself.
        {"--site paris --at 2027-03-28T02:30", "2027-03-28T01:00Z",
         "2027-03-28T03:00+02:00"},
        // --time-zone over the site's.
        {"--site paris --time-zone America/New_York --at 2027-03-22T21:30",
         "2027-03-23T01:30Z", "2027-03-22T21:30-04:00"},
        {"--latitude 1.87 --longitude -157.47 --time-zone Pacific/Kiritimati "
         "--at 2027-03-22T21:30",
         "2027-03-22T07:30Z", "2027-03-22T21:30+14:00"},
    };
    for (const auto &c : cases) {
        const auto values = columns(c.options, "time_utc", "time_local");
        // One site and one instant make one row. The check must end the test, as values[0] is read
        // next.
        ASSERT_EQ(values.size(), 1u) << c.options;
        EXPECT_EQ(values[0].first, c.utc) << c.options;
        EXPECT_EQ(values[0].second, c.local) << c.options;
    }
}

TEST_F(TimeZonePlans, EachRowItsOwnSitesZone)
{
    // The same clock time is two instants, five hours apart on this date, as New York is already
    // on summer time and Paris is not. The rows come in the order of --site.
    const auto values = columns("--site paris,newyork --at 2027-03-22T21:30",
                                "time_utc", "time_local");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2027-03-22T20:30Z", "2027-03-22T21:30+01:00"},
        {"2027-03-23T01:30Z", "2027-03-22T21:30-04:00"}};
    EXPECT_EQ(values, expected);
    // A site without a zone beside one with: UTC, and no local time.
    const auto mixed = columns("--site paris,bare --at 2027-03-22T21:30",
                               "time_utc", "time_local");
    const std::vector<std::pair<std::string, std::string>> utc_for_bare = {
        {"2027-03-22T20:30Z", "2027-03-22T21:30+01:00"},
        {"2027-03-22T21:30Z", ""}};
    EXPECT_EQ(mixed, utc_for_bare);
}

// Kiritimati keeps UTC+14 at a longitude 10.5 h west of Greenwich: its
// civil date is a day ahead of the longitude's. Its night's date is the
// civil evening's, dark some 75 minutes after its 18:30 sunset.
TEST_F(TimeZonePlans, NightDateIsTheCivilDateOfTheZone)
{
    // Three ways to the same place and zone: both from the site, the zone from the option, and
    // both from options over another site's. Each must give the same first row.
    for (const char *options :
         {"--site kiritimati --night 2027-03-22 --step 1h",
          "--site bare --time-zone Pacific/Kiritimati --night 2027-03-22 "
          "--step 1h",
          "--site paris --time-zone Pacific/Kiritimati --latitude 1.87 "
          "--longitude -157.47 --night 2027-03-22 --step 1h"}) {
        const auto values = columns(options, "night", "time_local");
        ASSERT_FALSE(values.empty()) << options;
        EXPECT_EQ(values[0].first, "2027-03-22") << options;
        // Fourteen characters reach through the hour and its colon, so the minute of the first
        // dark step is left free.
        EXPECT_EQ(values[0].second.substr(0, 14), "2027-03-22T19:")
            << options << ": " << values[0].second;
        // The offset begins at index 16, after "2027-03-22T19:45" or any time given to the minute.
        // A time with seconds would not pass.
        EXPECT_EQ(values[0].second.substr(16), "+14:00") << options;
    }
    // Without a zone the date is the longitude's: the next civil evening,
    // in UTC the morning of the 23rd.
    const ShellResult bare = shell("$PLAN --instruments sites.toml" + plan +
                                   " --site bare --night 2027-03-22 --step 1h");
    ASSERT_EQ(bare.status, 0) << bare.errors;
    const auto rows = csv_rows(bare.output);
    ASSERT_GE(rows.size(), 2u);
    // 05:45Z on the 23rd, say, is 19:15 on the 22nd by the longitude (10.5 h behind) but 19:45 on
    // the 23rd by the zone (14 h ahead). So the same --night lands a day later than in the cases
    // above.
    EXPECT_EQ(rows[1][column(rows[0], "time_utc")].substr(0, 14),
              "2027-03-23T05:");
}

TEST_F(TimeZonePlans, TheTableShowsTheLocalTimeOrSaysItIsUtc)
{
    // The plan's options without --csv, so that the table is printed.
    const std::string table = " --fwhm 2 --aperture 20 --focal-ratio 5 "
                              "--pixel 3.76 --exposure 1h --count 10 --ra 5.6 "
                              "--dec -5.4 --at 2027-03-22T21:30";
    const ShellResult local =
        shell("$PLAN --instruments sites.toml --site paris" + table);
    ASSERT_EQ(local.status, 0) << local.errors;
    const std::vector<std::string> lines = lines_of(local.output);
    ASSERT_GE(lines.size(), 4u);
    // The table opens with the model's line and two lines of headings: index 2 is the lower
    // heading and index 3 the first row.
    EXPECT_NE(lines[2].find("local"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("2027-03-22 21:30+01:00"), std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[0].find("times UTC"), std::string::npos) << lines[0];
    const ShellResult utc =
        shell("$PLAN --instruments sites.toml --site bare" + table);
    ASSERT_EQ(utc.status, 0) << utc.errors;
    const std::vector<std::string> utc_lines = lines_of(utc.output);
    ASSERT_GE(utc_lines.size(), 4u);
    EXPECT_NE(utc_lines[0].find("times UTC (a site's time-zone or "
                                "--time-zone for local ones)"),
              std::string::npos)
        << utc_lines[0];
    EXPECT_NE(utc_lines[2].find("UTC"), std::string::npos) << utc_lines[2];
    // The blank right after the minutes is part of the check: no offset and no Z may follow, as
    // the heading already says UTC.
    EXPECT_NE(utc_lines[3].find("2027-03-22 21:30 "), std::string::npos)
        << utc_lines[3];
}

// "2027-03-28T03:48:27Z" as Paris shows it, by the rule of 2027: +01:00
// until 2027-03-28T01:00Z, +02:00 after (glibc's gmtime_r for the sum).
std::string paris_text(const std::string &utc)
{
    // Zeroed, as strptime sets only the fields it reads: the seconds of a time given to the minute
    // must be 0.
    std::tm parts{};
    // A time with seconds has 20 characters, as in the example above, and one to the minute 17.
    // The answer is written in the form that came in.
    const bool seconds = utc.size() == 20;
    EXPECT_TRUE(strptime(utc.c_str(),
                         seconds ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%MZ",
                         &parts) != nullptr)
        << utc;
    // timegm takes the fields as UTC whatever zone the machine is set to; mktime would shift them
    // by the local one.
    const time_t instant = timegm(&parts);
    std::tm change{};
    strptime("2027-03-28T01:00", "%Y-%m-%dT%H:%M", &change);
    // The instant of the change itself already has the new offset, so the comparison is strict:
    // 00:59Z gives 01:59+01:00 and 01:00Z gives 03:00+02:00.
    const int offset_h = instant < timegm(&change) ? 1 : 2;
    // The offset is added to the instant and the sum split as if it were UTC, which gives the
    // local clock's digits and carries over midnight: 2027-03-27T23:30Z becomes 2027-03-28T00:30.
    const time_t local = instant + offset_h * 3600;
    std::tm shown{};
    gmtime_r(&local, &shown);
    char text[40];
    std::strftime(text, sizeof text,
                  seconds ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%dT%H:%M", &shown);
    return std::string(text) + (offset_h == 1 ? "+01:00" : "+02:00");
}

TEST_F(TimeZonePlans, SummaryHasEachInstantInTheZone)
{
    // Two nights, the first of them with the change to summer time in its dark hours, so both
    // offsets occur.
    const ShellResult result = shell(
        "$PLAN --instruments sites.toml --site paris --night "
        "2027-03-27..2027-03-28 --summary --fwhm 2 --aperture 20 "
        "--focal-ratio 5 --pixel 3.76 --ra 5.6 --dec -5.4 --csv");
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 3u);
    // Counts the instants really compared, so that a summary of blank cells cannot pass.
    int compared = 0;
    for (const char *name :
         {"dark_start", "dark_end", "moonrise", "moonset", "transit",
          "best_time"}) {
        const std::size_t utc = column(rows[0], std::string(name) + "_utc");
        const std::size_t local =
            column(rows[0], std::string(name) + "_local");
        // Each local column stands directly to the right of its UTC one; a column put between them
        // would fail here.
        EXPECT_EQ(local, utc + 1) << name;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // An event that a night does not have is blank in UTC and must be blank in local time
            // too. It is skipped before paris_text, which would fail on an empty string.
            if (rows[r][utc].empty()) {
                EXPECT_EQ(rows[r][local], "") << name;
                continue;
            }
            EXPECT_EQ(rows[r][local], paris_text(rows[r][utc])) << name;
            ++compared;
        }
    }
    // Both nights' ends at least, one on each side of the change.
    EXPECT_GE(compared, 4);
    // The table shows the zone's alone.
    const ShellResult table = shell(
        "$PLAN --instruments sites.toml --site paris --night 2027-03-27 "
        "--summary --fwhm 2 --aperture 20 --focal-ratio 5 --pixel 3.76 "
        "--ra 5.6 --dec -5.4");
    ASSERT_EQ(table.status, 0) << table.errors;
    // Under the plans' first line, which has no "times UTC" note.
    const std::vector<std::string> lines = lines_of(table.output);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].find("times UTC"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2].find("UTC"), std::string::npos) << lines[2];
    // One row has both offsets: this night begins before the change and ends after it.
    EXPECT_NE(lines[3].find("+01:00"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("+02:00"), std::string::npos) << lines[3];
}

TEST_F(TimeZonePlans, UnknownZonesAreRefusedByName)
{
    const ShellResult option = shell(
        "$PLAN --instruments sites.toml --site paris --time-zone Mars/Olympus"
        " --at 2027-03-22T21:30" + plan);
    // A refusal is status 2, with the option and the zone's name quoted in the message, and
    // nothing on standard output, not even a heading.
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.errors.find("--time-zone"), std::string::npos)
        << option.errors;
    EXPECT_NE(option.errors.find("\"Mars/Olympus\""), std::string::npos)
        << option.errors;
    EXPECT_EQ(option.output, "");
    // The zone is on the third line of this file, and the refusal must point there by file and
    // line. Another line put before it would change the number expected below.
    write("typo.toml", "[site.lyon]\nlatitude = 45.76\n"
                       "time-zone = \"Europe/Lyon\"\n");
    const ShellResult file = shell(
        "$PLAN --instruments typo.toml --site lyon --at 2027-03-22T21:30" +
        plan);
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.errors.find("typo.toml:3"), std::string::npos)
        << file.errors;
    EXPECT_NE(file.errors.find("\"Europe/Lyon\""), std::string::npos)
        << file.errors;
}

}  // namespace

TEST_F(TimeZonePlans, NightsLineIsInTheZonesTime)
{
    // The night of the change to summer time: its line under the steps
    // has the ends of the summary's CSV, as Paris shows them.
    const std::string night = " --night 2027-03-27 --fwhm 2 --aperture 20 "
                              "--focal-ratio 5 --pixel 3.76 --ra 5.6 --dec "
                              "-5.4 --sub-exposure 300";
    // The expected ends come from the summary's UTC columns through paris_text, not from its local
    // columns, so the line is held against a conversion made apart from the program's.
    const ShellResult summary = shell(
        "$PLAN --instruments sites.toml --site paris --summary --csv" + night);
    ASSERT_EQ(summary.status, 0) << summary.errors;
    const auto rows = csv_rows(summary.output);
    ASSERT_EQ(rows.size(), 2u);
    // Brings a UTC cell to the form of the night's line, clock and offset without the date:
    // "2027-03-28T04:12+02:00" gives "04:12+02:00". Seconds, if there are any, are cut off and not
    // rounded.
    const auto clock = [&](const char *name) {
        const std::string local = paris_text(rows[1][column(rows[0], name)]);
        return local.substr(11, 5) + local.substr(local.size() - 6);
    };
    const ShellResult steps =
        shell("$PLAN --instruments sites.toml --site paris" + night);
    ASSERT_EQ(steps.status, 0) << steps.errors;
    const std::vector<std::string> lines = lines_of(steps.output);
    ASSERT_FALSE(lines.empty());
    // Found at 0 means that the line begins with this text. What follows the comma after the
    // deepest instant is left open.
    EXPECT_EQ(lines.back().find("Night of 2027-03-27, site paris: dark from " +
                                clock("dark_start_utc") + " to " +
                                clock("dark_end_utc") + "; deepest at " +
                                clock("best_time_utc") + ", "),
              0u)
        << lines.back();
    EXPECT_EQ(lines.back().find("UTC"), std::string::npos) << lines.back();
}

// Two sites at the same place, one zoned, one not: in the tables the
// zone-less site's cells hold its UTC, marked Z, as the CSV's UTC columns
// give it (to the minute below); its CSV local fields stay empty.
TEST_F(TimeZonePlans, ASiteWithoutAZoneAmongZonedOnesShowsItsUtc)
{
    // The garden has the coordinates of paris and differs only in having no time-zone.
    write("same.toml", sites + "\n[site.garden]\nlatitude = 48.85\n"
                               "longitude = 2.35\n");
    const std::string night =
        "$PLAN --instruments same.toml --site paris,garden --night 2027-01-10"
        " --fwhm 2 --aperture 20 --focal-ratio 5 --pixel 3.76 --ra 5.6"
        " --dec -5.4 --sub-exposure 300";
    // Collects every match of the form in a line, from left to right, each search starting where
    // the last match ended. The order counts, as the lists are compared whole.
    const auto marked = [](const std::string &line, const std::string &form) {
        std::vector<std::string> found;
        std::smatch match;
        for (auto at = line.cbegin();
             std::regex_search(at, line.cend(), match, std::regex(form));
             at = match.suffix().first)
            found.push_back(match.str());
        return found;
    };
    // The summary: dark from, dark until, moonrise, moonset, transit, best.
    const ShellResult csv = shell(night + " --summary --csv");
    const ShellResult table = shell(night + " --summary");
    ASSERT_EQ(csv.status, 0) << csv.errors;
    ASSERT_EQ(table.status, 0) << table.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 3u);
    // The rows follow the order of --site, so garden is the second after the header; the cells
    // below are taken from that row by index.
    ASSERT_EQ(rows[2][column(rows[0], "site")], "garden");
    std::vector<std::string> utc;
    for (const char *name : {"dark_start", "dark_end", "moonrise", "moonset",
                             "transit", "best_time"}) {
        const std::string base(name);
        const std::string &cell = rows[2][column(rows[0], base + "_utc")];
        // Blank events are left out of the expected list, so the table may not show a marked time
        // for them. The others are cut to the clock: "2027-01-10T18:05Z" gives "18:05Z". The names
        // above must stay in the order of the table's columns.
        if (!cell.empty())
            utc.push_back(cell.substr(11, 5) + "Z");
        EXPECT_EQ(rows[2][column(rows[0], base + "_local")], "") << name;
    }
    // At least four of the six, which leaves room for a night without a moonrise or a moonset and
    // still keeps two empty lists from agreeing.
    EXPECT_GE(utc.size(), 4u);
    const std::vector<std::string> lines = lines_of(table.output);
    // The model's line, two of headings and a row for each site: nothing may follow, and garden's
    // row is the last.
    ASSERT_EQ(lines.size(), 5u) << table.output;
    ASSERT_NE(lines[4].find("garden"), std::string::npos) << lines[4];
    EXPECT_EQ(marked(lines[4], "\\b\\d\\d:\\d\\dZ"), utc) << lines[4];
    // The steps: the local column holds garden's UTC instants.
    const ShellResult step_csv = shell(night + " --step 2h --csv");
    const ShellResult steps = shell(night + " --step 2h");
    ASSERT_EQ(step_csv.status, 0) << step_csv.errors;
    ASSERT_EQ(steps.status, 0) << steps.errors;
    const auto step_rows = csv_rows(step_csv.output);
    std::vector<std::string> garden_utc, shown;
    for (std::size_t r = 1; r < step_rows.size(); ++r)
        if (step_rows[r][column(step_rows[0], "site")] == "garden") {
            std::string at = step_rows[r][column(step_rows[0], "time_utc")];
            // The table has a blank where the CSV has the T, at index 10 after the date.
            at[10] = ' ';
            garden_utc.push_back(at);
            EXPECT_EQ(step_rows[r][column(step_rows[0], "time_local")], "");
        }
    EXPECT_GE(garden_utc.size(), 4u);
    // The blanks around the name pick out the table's rows. A night's line, which has the site's
    // name followed by a colon, does not match.
    for (const std::string &line : lines_of(steps.output))
        if (line.find(" garden ") != std::string::npos) {
            const auto found =
                marked(line, "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\dZ");
            shown.insert(shown.end(), found.begin(), found.end());
        }
    // Equal as whole lists: each of garden's rows has one instant marked Z, in the CSV's order,
    // with none missing or doubled.
    EXPECT_EQ(shown, garden_utc);
}

// The clocks of Paris skip 02:00-03:00 on 2027-03-28 and show it twice on
// 2027-10-31 (the EU's last Sundays, at 01:00 UTC); New York's skip it on
// 2027-03-14. The table's first line says what such an --at became.
TEST_F(TimeZonePlans, SkippedAndRepeatedTimesAreNoted)
{
    const std::string table = " --fwhm 2 --aperture 20 --focal-ratio 5 "
                              "--pixel 3.76 --exposure 1h --count 10 --ra 5.6 "
                              "--dec -5.4";
    // The text that the first line must contain, or null where it may have no note. The cases
    // stand on both sides of each edge: 02:00 is the first minute skipped in March, 01:59 and
    // 03:00 the nearest ones shown. In October 02:30 comes at 00:30Z and again at 01:30Z, and the
    // earlier has +02:00. With two times given, only the skipped one is noted.
    const struct {
        const char *options, *note;
    } cases[] = {
        {"--site paris --at 2027-03-28T02:30",
         "--at 2027-03-28T02:30 as 2027-03-28 03:00+02:00 (Europe/Paris "
         "skips that time: the change)"},
        {"--site paris --at 2027-03-22T21:30,2027-03-28T02:00",
         "--at 2027-03-28T02:00 as 2027-03-28 03:00+02:00 (Europe/Paris "
         "skips that time: the change)"},
        {"--site paris --at 2027-10-31T02:30",
         "--at 2027-10-31T02:30 as 2027-10-31 02:30+02:00 (Europe/Paris "
         "shows that time twice: the earlier of the two)"},
        {"--site paris --time-zone America/New_York --at 2027-03-14T02:30",
         "--at 2027-03-14T02:30 as 2027-03-14 03:00-04:00 "
         "(America/New_York skips that time: the change)"},
        // Shown once, or given in UTC: no note.
        {"--site paris --at 2027-03-28T03:00,2027-03-28T01:59", nullptr},
        {"--site paris --at 2027-10-31T03:00,2027-10-31T01:59", nullptr},
        {"--site paris --at 2027-03-28T02:30Z", nullptr},
        {"--site bare --at 2027-03-28T02:30", nullptr},
    };
    for (const auto &c : cases) {
        const ShellResult result =
            shell("$PLAN --instruments sites.toml " + std::string(c.options) +
                  table);
        ASSERT_EQ(result.status, 0) << c.options << "\n" << result.errors;
        // at(0) throws if there is no output, which fails the test instead of reading a line that
        // is not there.
        const std::string first = lines_of(result.output).at(0);
        // Every note starts with the option's name, so its absence from the line shows that there
        // is none of either kind.
        if (c.note == nullptr)
            EXPECT_EQ(first.find("--at "), std::string::npos)
                << c.options << "\n" << first;
        else
            EXPECT_NE(first.find(c.note), std::string::npos)
                << c.options << "\n" << first;
    }
}
