// maglim-plan over a range of nights: the night column of the steps, the
// nights without darkness beside those with, and --summary's rows. The
// instants come from python3-ephem (libastro, apart from ERFA): the Sun's
// centre at the twilight's altitude (geometric, no refraction), the
// target's centre at 20 degrees (refracted, 10 C and 1013.25 hPa), the
// Moon's and the Sun's upper limbs at -34' (its refraction), and the
// target's transit; the others follow from the cases' construction.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "plan_arguments.h"
#include "shell_folder.h"

namespace {

// M42's neighbourhood from Paris: it sets through 20 degrees an hour
// after dusk in late March.
const Arguments paris = {"--ra",       "5.6",  "--dec",         "-5.4",
                         "--latitude", "48.8", "--longitude",   "2.3",
                         "--aperture", "20",   "--focal-ratio", "5",
                         "--pixel",    "3.76", "--fwhm",        "3"};

std::vector<std::vector<std::string>> csv_of(const Arguments &arguments)
{
    const ChildResult result = run_plan(with(arguments, {"--csv"}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    return csv_rows(result.output);
}

// The values of a column, row by row.
std::vector<std::string> column_values(
    const std::vector<std::vector<std::string>> &rows, const std::string &name)
{
    std::vector<std::string> values;
    if (rows.empty())
        return values;
    const std::size_t c = column(rows[0], name);
    for (std::size_t r = 1; r < rows.size(); ++r)
        values.push_back(c < rows[r].size() ? rows[r][c] : "");
    return values;
}

// Seconds since 1970 of "2027-03-22T19:53:36Z".
double instant_of(const std::string &text)
{
    std::tm parts{};
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year,
                          &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                          &parts.tm_min, &parts.tm_sec),
              6)
        << text;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<double>(timegm(&parts));
}

TEST(PlanNights, EachStepOfARangeNamesItsNight)
{
    // Two-hour steps from the first whole minute of each night's dark
    // until dawn (ephem's: 19:53:36 to 04:00:51, 19:55:23 to 03:58:28,
    // 19:57:10 to 03:56:04, and 20:08:15 to 03:41:23 on the 30th): five
    // steps, or four where the fifth would fall after dawn.
    const struct {
        const char *nights;
        std::vector<std::string> dates, first_steps;
        std::vector<std::size_t> steps;
    } cases[] = {
        {"2027-03-22..2027-03-24",
         {"2027-03-22", "2027-03-23", "2027-03-24"},
         {"2027-03-22T19:54Z", "2027-03-23T19:56Z", "2027-03-24T19:58Z"},
         {5, 5, 4}},
        // A list's nights come in date order.
        {"2027-03-30,2027-03-22",
         {"2027-03-22", "2027-03-30"},
         {"2027-03-22T19:54Z", "2027-03-30T20:09Z"},
         {5, 4}},
    };
    for (const auto &c : cases) {
        const auto rows =
            csv_of(with(paris, {"--exposure", "1h", "--step", "2h",
                                "--night", c.nights}));
        const auto nights = column_values(rows, "night");
        const auto times = column_values(rows, "time_utc");
        std::size_t first = 0;
        for (std::size_t n = 0; n < c.dates.size(); ++n) {
            ASSERT_LE(first + c.steps[n], nights.size()) << c.nights;
            for (std::size_t step = 0; step < c.steps[n]; ++step)
                EXPECT_EQ(nights[first + step], c.dates[n]) << c.nights;
            EXPECT_EQ(times[first], c.first_steps[n]) << c.nights;
            first += c.steps[n];
        }
        EXPECT_EQ(first, nights.size()) << c.nights;
    }
}

TEST(PlanNights, ASiteWithoutDarknessIsANoteBesideTheOthers)
{
    // At 69.6 N the Sun stays up at midsummer; at 30 S the night is long,
    // and a target of 13.5 h, -47 degrees high in it.
    const Arguments sites =
        with(paris, {"--latitude", "-30,69.6", "--ra", "13.5", "--dec", "-47",
                     "--night", "2027-06-21"});
    const ChildResult steps = run_plan(with(sites, {"--step", "2h", "--csv"}));
    ASSERT_TRUE(steps.exited_with(0)) << steps.errors;
    EXPECT_EQ(steps.errors,
              "maglim-plan: --night 2027-06-21: no astronomical darkness at "
              "latitude 69.6, longitude 2.3: the Sun stays above -18 degrees "
              "(for latitude 69.6 deg)\n");
    const auto latitudes =
        column_values(csv_rows(steps.output), "latitude_deg");
    ASSERT_FALSE(latitudes.empty());
    for (const std::string &latitude : latitudes)
        EXPECT_EQ(latitude, "-30");
    // The summary has a row for each, the dark-less one empty but its note.
    const auto rows = csv_of(with(sites, {"--summary"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(column_values(rows, "latitude_deg"),
              (std::vector<std::string>{"-30", "69.6"}));
    EXPECT_EQ(column_values(rows, "dark_start_utc")[1], "");
    EXPECT_EQ(column_values(rows, "usable_s")[1], "0");
    EXPECT_EQ(column_values(rows, "notes")[1],
              "no darkness: the Sun stays above -18 degrees");
    EXPECT_NE(column_values(rows, "night_limiting_magnitude")[0], "");
}

TEST(PlanNights, NoDarknessNamesTheTwilightAsked)
{
    // At midsummer the Sun's centre sinks no lower than the latitude less
    // 90 + 23.44 degrees: -2.6 at 64 N (above civil twilight's -6), -6.6
    // at 60 N (above nautical's -12), +2.7 at 69.3 N.
    const struct {
        const char *twilight, *latitude, *lacking, *sun_deg;
    } cases[] = {
        {"civil", "64", "no civil darkness", "-6"},
        {"nautical", "60", "no nautical darkness", "-12"},
        {"astronomical", "69.3", "no astronomical darkness", "-18"},
    };
    for (const auto &c : cases) {
        const ChildResult result = run_plan(
            with(paris, {"--latitude", c.latitude, "--longitude", "0",
                         "--night", "2027-06-21", "--twilight", c.twilight}));
        EXPECT_TRUE(result.exited_with(2)) << c.twilight;
        EXPECT_EQ(result.first_error_line(),
                  std::string("maglim-plan: --night 2027-06-21: ") + c.lacking +
                      " at latitude " + c.latitude +
                      ", longitude 0: the Sun stays above " + c.sun_deg +
                      " degrees")
            << c.twilight;
    }
}

TEST(PlanNights, SummaryWithoutAnyDarknessEndsWithStatusOne)
{
    // 64 N at midsummer (the Sun no lower than -2.6 degrees): each night's
    // row says it has no darkness, and the run fails.
    const ChildResult result = run_plan(with(
        paris, {"--latitude", "64", "--sub-exposure", "300", "--night",
                "2027-06-20,2027-06-21", "--summary", "--csv"}));
    EXPECT_TRUE(result.exited_with(1)) << result.errors;
    const auto rows = csv_rows(result.output);
    EXPECT_EQ(column_values(rows, "notes"),
              (std::vector<std::string>(
                  2, "no darkness: the Sun stays above -18 degrees")));
}

TEST(PlanNights, SummaryFindsTheNightsEventsToASecond)
{
    const struct {
        const char *twilight;
        // ephem's dusk and dawn of the two nights.
        const char *dusk[2], *dawn[2];
    } cases[] = {
        {"astronomical",
         {"2027-03-22T19:53:36Z", "2027-03-23T19:55:23Z"},
         {"2027-03-23T04:00:51Z", "2027-03-24T03:58:28Z"}},
        {"nautical",
         {"2027-03-22T19:14:57Z", "2027-03-23T19:16:34Z"},
         {"2027-03-23T04:39:27Z", "2027-03-24T04:37:14Z"}},
        {"civil",
         {"2027-03-22T18:37:41Z", "2027-03-23T18:39:13Z"},
         {"2027-03-23T05:16:40Z", "2027-03-24T05:14:31Z"}},
    };
    for (const auto &c : cases) {
        const auto rows = csv_of(with(
            paris, {"--sub-exposure", "300", "--night",
                    "2027-03-22..2027-03-23", "--summary", "--twilight",
                    c.twilight}));
        ASSERT_EQ(rows.size(), 3u) << c.twilight;
        const auto starts = column_values(rows, "dark_start_utc");
        const auto ends = column_values(rows, "dark_end_utc");
        for (int n = 0; n < 2; ++n) {
            EXPECT_NEAR(instant_of(starts[n]), instant_of(c.dusk[n]), 2)
                << c.twilight << " " << n;
            EXPECT_NEAR(instant_of(ends[n]), instant_of(c.dawn[n]), 2)
                << c.twilight << " " << n;
        }
    }
    // The target sets through 20 degrees at 20:51:58 and 20:48:02, an
    // hour after astronomical dusk; the Moon rises at 18:35:16 and sets at
    // 05:47:23, then rises at 19:54:40 and sets after sunrise (none); M42
    // transits at 17:28:10 and 17:24:14, the nearest to each night's
    // middle.
    const auto rows = csv_of(with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-03-22..2027-03-23",
                                          "--summary"}));
    const double usable_s[] = {3501.9, 3159.1};
    const char *const moonrise[] = {"2027-03-22T18:35:16Z",
                                    "2027-03-23T19:54:40Z"};
    const char *const transit[] = {"2027-03-22T17:28:10Z",
                                   "2027-03-23T17:24:14Z"};
    for (int n = 0; n < 2; ++n) {
        EXPECT_NEAR(std::stod(column_values(rows, "usable_s")[n]), usable_s[n],
                    2);
        EXPECT_NEAR(instant_of(column_values(rows, "moonrise_utc")[n]),
                    instant_of(moonrise[n]), 2);
        EXPECT_NEAR(instant_of(column_values(rows, "transit_utc")[n]),
                    instant_of(transit[n]), 2);
    }
    EXPECT_NEAR(instant_of(column_values(rows, "moonset_utc")[0]),
                instant_of("2027-03-23T05:47:23Z"), 2);
    EXPECT_EQ(column_values(rows, "moonset_utc")[1], "");
    // The Moon is up through the first night's usable hour.
    EXPECT_EQ(column_values(rows, "moon_free_s")[0], "0");
}

TEST(PlanNights, MoonFreeTimeEndsAtMoonrise)
{
    // M51 stays above 20 degrees from dusk to dawn in late March; the Moon
    // rises in the night (ephem: dusk 20:00:48, moonrise 23:42:27, dawn
    // 03:51:14; then 20:02:38, 00:47:12, 03:48:47), its upper limb on the
    // horizon, and sets after dawn.
    const auto rows = csv_of(with(
        paris, {"--ra", "13.5", "--dec", "47", "--sub-exposure", "300",
                "--night", "2027-03-26..2027-03-27", "--summary"}));
    const struct {
        double usable_s, moon_free_s;
    } nights[] = {{28226, 13299}, {27969, 17074}};
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t n = 0; n < 2; ++n) {
        EXPECT_NEAR(std::stod(column_values(rows, "usable_s")[n]),
                    nights[n].usable_s, 2)
            << n;
        EXPECT_NEAR(std::stod(column_values(rows, "moon_free_s")[n]),
                    nights[n].moon_free_s, 2)
            << n;
    }
}

TEST(PlanNights, TwilightTimeIsNotUsable)
{
    // Under nautical twilight the night starts at 19:14:57 (ephem), and
    // the target is high enough until 20:51:58; but no sky is modelled
    // before astronomical dusk (19:53:36): 3502 s are usable, 11 whole
    // subs of 300 s from their start.
    const auto rows = csv_of(with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-03-22", "--summary",
                                          "--twilight", "nautical"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(column_values(rows, "dark_start_utc")[0], "2027-03-22T19:14:57Z");
    EXPECT_NEAR(std::stod(column_values(rows, "usable_s")[0]), 3502, 2);
    EXPECT_EQ(column_values(rows, "usable_subs")[0], "11");
}

TEST(PlanNights, SummaryDoesNotDependOnTheStep)
{
    const Arguments summary = with(paris, {"--sub-exposure", "300", "--night",
                                           "2027-03-22..2027-03-24",
                                           "--summary", "--star", "18"});
    const ChildResult plain = run_plan(with(summary, {"--csv"}));
    ASSERT_TRUE(plain.exited_with(0)) << plain.errors;
    for (const char *step : {"1min", "7min", "1h", "12h"}) {
        const ChildResult stepped =
            run_plan(with(summary, {"--csv", "--step", step}));
        ASSERT_TRUE(stepped.exited_with(0)) << stepped.errors;
        EXPECT_EQ(stepped.output, plain.output) << step;
    }
    // The lines under the steps' table sum each night up the same way,
    // whatever the steps shown.
    const auto lines_under = [](const std::string &table) {
        std::string lines;
        std::istringstream in(table);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Night of ", 0) == 0)
                lines += line + "\n";
        return lines;
    };
    const Arguments nights = with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-03-22..2027-03-24"});
    const ChildResult fine = run_plan(with(nights, {"--step", "5min"}));
    ASSERT_TRUE(fine.exited_with(0)) << fine.errors;
    EXPECT_NE(lines_under(fine.output).find("usable as one weighted stack of "
                                            "11 subs"),
              std::string::npos)
        << fine.output;
    for (const char *step : {"10min", "4h"}) {
        const ChildResult coarse = run_plan(with(nights, {"--step", step}));
        ASSERT_TRUE(coarse.exited_with(0)) << coarse.errors;
        EXPECT_EQ(lines_under(coarse.output), lines_under(fine.output)) << step;
    }
}

TEST(PlanNights, WholeSubsFitTheUsableTimeOrNone)
{
    // The two nights hold 3501.9 s and 3159.1 s of usable time (ephem):
    // whole subs of each length from its start.
    const struct {
        const char *sub;
        const char *subs[2];
    } cases[] = {
        {"300", {"11", "10"}}, {"1500", {"2", "2"}}, {"3000", {"1", "1"}},
        {"3200", {"1", "0"}},  {"3600", {"0", "0"}},
    };
    for (const auto &c : cases) {
        const auto rows = csv_of(with(paris, {"--sub-exposure", c.sub,
                                              "--night",
                                              "2027-03-22..2027-03-23",
                                              "--summary"}));
        ASSERT_EQ(rows.size(), 3u) << c.sub;
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(column_values(rows, "usable_subs")[n], c.subs[n])
                << c.sub << " " << n;
            const bool none = std::string(c.subs[n]) == "0";
            EXPECT_EQ(column_values(rows, "night_limiting_magnitude")[n] == "",
                      none)
                << c.sub << " " << n;
            EXPECT_EQ(column_values(rows, "notes")[n],
                      none ? "no whole sub fits" : "")
                << c.sub << " " << n;
        }
    }
}

TEST(PlanNights, SummaryColumnsAsAsked)
{
    // Those named, in their order; a column of the steps is not one.
    const Arguments nights = with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-03-22..2027-03-23",
                                          "--summary", "--csv"});
    const ChildResult chosen =
        run_plan(with(nights, {"--columns", "usable_subs,night"}));
    ASSERT_TRUE(chosen.exited_with(0)) << chosen.errors;
    EXPECT_EQ(chosen.output,
              "usable_subs,night\r\n11,2027-03-22\r\n10,2027-03-23\r\n");
    const ChildResult refused =
        run_plan(with(nights, {"--columns", "night,usable"}));
    EXPECT_TRUE(refused.exited_with(2));
    EXPECT_EQ(refused.errors.rfind("maglim-plan: --columns: 'usable' is not a "
                                   "column of these plans (night,",
                                   0),
              0u)
        << refused.errors;
}

TEST(PlanNights, CumulativeStackAddsTheNightsSquaredSnrs)
{
    // The stack of every sub so far: its SNR's square is the sum of the
    // nights' (each sub weighted by its signal over its variance), and the
    // first night's is that night's.
    const auto rows = csv_of(with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-03-22..2027-03-25",
                                          "--summary", "--star", "19",
                                          "--surface", "21"}));
    ASSERT_EQ(rows.size(), 5u);
    for (const char *kind : {"star", "surface"}) {
        const auto night =
            column_values(rows, std::string("night_") + kind + "_snr");
        const auto cumulative =
            column_values(rows, std::string("cumulative_") + kind + "_snr");
        double sum_squares = 0;
        for (std::size_t n = 0; n < night.size(); ++n) {
            sum_squares += std::stod(night[n]) * std::stod(night[n]);
            EXPECT_NEAR(std::stod(cumulative[n]), std::sqrt(sum_squares),
                        1e-9 * std::sqrt(sum_squares))
                << kind << " " << n;
        }
    }
    EXPECT_EQ(column_values(rows, "cumulative_limiting_magnitude")[0],
              column_values(rows, "night_limiting_magnitude")[0]);
    // The best night is the one of the deepest stack.
    const auto depths = column_values(rows, "night_limiting_magnitude");
    const auto best = column_values(rows, "best");
    std::size_t deepest = 0;
    for (std::size_t n = 1; n < depths.size(); ++n)
        if (std::stod(depths[n]) > std::stod(depths[deepest]))
            deepest = n;
    for (std::size_t n = 0; n < best.size(); ++n)
        EXPECT_EQ(best[n], n == deepest ? "1" : "0") << n;
}

TEST(PlanNights, NightsToReachCountsTheNightsWithoutDarkness)
{
    // At 60 N the Sun stays above -18 degrees at midsummer (ephem: -6.6 at
    // its lowest); at midwinter M42 stands 24 degrees high at midnight.
    const Arguments north = with(
        paris, {"--latitude", "60", "--longitude", "10", "--sub-exposure",
                "300", "--night", "2027-06-21,2027-12-21", "--summary"});
    const struct {
        const char *reach;
        std::vector<std::string> nights, notes;
    } cases[] = {
        {"10", {"2", "2"},
         {"no darkness: the Sun stays above -18 degrees", ""}},
        {"40", {"", ""},
         {"no darkness: the Sun stays above -18 degrees",
          "the range does not reach the goal"}},
    };
    for (const auto &c : cases) {
        const auto rows = csv_of(with(north, {"--reach", c.reach}));
        EXPECT_EQ(column_values(rows, "nights_to_reach"), c.nights) << c.reach;
        EXPECT_EQ(column_values(rows, "notes"), c.notes) << c.reach;
    }
}

TEST_F(ShellFolder, SummaryPlotsEachNightsStacksAgainstItsDate)
{
    // A gnuplot that keeps its script: the summary's two curves, the
    // nights' midnights (2027-03-22 and 23, 1805673600 and 1805760000 s)
    // against the rows' depths.
    fake_gnuplot("cat >script.gp; printf '<?xml </svg>'");
    const ShellResult result = shell(
        "PATH=$FAKE:$PATH $PLAN --ra 5.6 --dec -5.4 --latitude 48.8 "
        "--longitude 2.3 --aperture 20 --focal-ratio 5 --pixel 3.76 --fwhm 3 "
        "--sub-exposure 300 --night 2027-03-22..2027-03-23 --summary --csv "
        "--plot p.svg");
    ASSERT_EQ(result.status, 0) << result.errors;
    const auto rows = csv_rows(result.output);
    const std::string script = content("script.gp");
    EXPECT_NE(script.find("set format x '%m-%d'"), std::string::npos);
    const std::size_t plot = script.find("\nplot '-' using 1:2 with linespoints "
                                         "title 'the night''s stack', '-' using "
                                         "1:2 with linespoints title 'the "
                                         "nights'' stack so far'\n");
    ASSERT_NE(plot, std::string::npos) << script;
    std::istringstream data(script.substr(script.find('\n', plot + 1) + 1));
    for (const char *name :
         {"night_limiting_magnitude", "cumulative_limiting_magnitude"}) {
        const auto depths = column_values(rows, name);
        ASSERT_EQ(depths.size(), 2u);
        for (std::size_t n = 0; n < 2; ++n) {
            double x = 0, y = 0;
            ASSERT_TRUE(data >> x >> y) << name;
            EXPECT_EQ(x, 1805673600.0 + 86400.0 * static_cast<double>(n));
            EXPECT_NEAR(y, std::stod(depths[n]), 1e-12) << name << n;
        }
        std::string end;
        data >> end;
        EXPECT_EQ(end, "e");
    }
    // The nights' stacks are of their usable time: the title names the
    // sub, not the hour of exposure that --summary does not use.
    const std::size_t title = script.find("set title ");
    ASSERT_NE(title, std::string::npos);
    const std::string title_line =
        script.substr(title, script.find('\n', title) - title);
    EXPECT_NE(title_line.find(", sub-exposure 300 s,"), std::string::npos)
        << title_line;
    EXPECT_EQ(title_line.find("exposure 3600"), std::string::npos)
        << title_line;
}

TEST_F(ShellFolder, SummaryRefusesAnAxis)
{
    // Two latitudes would make a fine axis elsewhere; the summary's is the
    // date, with or without a plot.
    fake_gnuplot("cat >script.gp; printf '<?xml </svg>'");
    const std::string night =
        "PATH=$FAKE:$PATH $PLAN --ra 5.6 --dec -5.4 --latitude 48.8,50 "
        "--longitude 2.3 --aperture 20 --focal-ratio 5 --pixel 3.76 --fwhm 3 "
        "--sub-exposure 300 --night 2027-03-22..2027-03-23 --summary --x "
        "latitude";
    for (const char *plot : {" --plot p.svg", ""}) {
        const ShellResult result = shell(night + plot);
        EXPECT_EQ(result.status, 2) << plot;
        EXPECT_EQ(result.output, "") << plot;
        EXPECT_EQ(result.errors.substr(0, result.errors.find('\n')),
                  "maglim-plan: --x latitude: --summary plots the nights "
                  "against their date")
            << plot;
    }
}

TEST_F(ShellFolder, NoDarknessIsTheFaultWithoutAnInstrumentsFile)
{
    // A target of the catalogue, no instruments file where XDG looks: at
    // 78 N in June the Sun never sets, and that is what is said.
    write("targets.tsv",
          "M42\tNGC 1976; Orion Nebula\t83.85\t-5.45\tnebula\t4\t66x60\t"
          "21.6\n");
    const ShellResult result = shell(
        "XDG_CONFIG_HOME=$PWD/none MAGLIM_CATALOGUE=$PWD/targets.tsv $PLAN "
        "--fwhm 2.5 --aperture 20cm --focal-ratio 5 --pixel 3.76 "
        "--sub-exposure 300 --target M42 --latitude 78 --longitude 15 "
        "--night 2027-06-20");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors,
              "maglim-plan: --night 2027-06-20: no astronomical darkness at "
              "latitude 78, longitude 15: the Sun stays above -18 degrees\n" +
                  try_help);
}

}  // namespace

TEST(PlanNights, SurfaceGoalCountsTheNightsOfItsStack)
{
    // Three nights of M42 from Paris in March 2027: the surface's SNR in
    // the nights' stack is the root of the sum of each night's squared,
    // and the goal is met on the first night whose stack reaches it.
    const auto rows = csv_of(with(
        paris, {"--sub-exposure", "300", "--night", "2027-03-22..2027-03-24",
                "--summary", "--surface", "22", "--surface-snr", "3"}));
    const auto nights = column_values(rows, "night_surface_snr");
    const auto so_far = column_values(rows, "cumulative_surface_snr");
    ASSERT_EQ(nights.size(), 3u);
    double squares = 0;
    std::size_t reached = 0;
    for (std::size_t n = 0; n < 3; ++n) {
        squares += std::stod(nights[n]) * std::stod(nights[n]);
        EXPECT_NEAR(std::stod(so_far[n]), std::sqrt(squares),
                    1e-9 * std::sqrt(squares))
            << n;
        if (reached == 0 && std::sqrt(squares) >= 3)
            reached = n + 1;
    }
    ASSERT_NE(reached, 0u);
    EXPECT_EQ(column_values(rows, "nights_to_reach"),
              std::vector<std::string>(3, std::to_string(reached)));
}

TEST(PlanNights, BestMomentIsThePlansDepthThere)
{
    // The summary's best moment gives the depth of the plan's own
    // exposure (an hour, twelve subs of 300 s, each read), as --at gives
    // it at that instant.
    const auto rows = csv_of(with(paris, {"--sub-exposure", "300", "--night",
                                          "2027-01-10", "--summary"}));
    ASSERT_EQ(rows.size(), 2u);
    const std::string best = column_values(rows, "best_time_utc")[0];
    const auto at = csv_of(with(paris, {"--sub-exposure", "300", "--exposure",
                                        "1h", "--at", best}));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(std::stod(column_values(rows, "best_limiting_magnitude")[0]),
                std::stod(column_values(at, "limiting_magnitude")[0]), 1e-6);
}

TEST(PlanNights, TimeBesideTheMoonIsNotUsable)
{
    // On 2027-01-20 the Moon passes within 0.4 to 4 degrees of 6h34m
    // +26d47m all night (ephem): the target is high, but no sky is
    // modelled there, and the night says so.
    const Arguments near_moon = {
        "--ra", "6h34m", "--dec", "26d47m", "--latitude", "48.85",
        "--longitude", "2.35", "--aperture", "20", "--focal-ratio", "5",
        "--pixel", "3.76", "--fwhm", "2.5", "--sub-exposure", "300",
        "--night", "2027-01-20"};
    const auto rows = csv_of(with(near_moon, {"--summary"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(column_values(rows, "usable_s")[0], "0");
    EXPECT_EQ(column_values(rows, "notes")[0],
              "no sky is modelled while the target is up (twilight or the "
              "Moon within 10 degrees)");
    const ChildResult steps = run_plan(with(near_moon, {"--step", "3h"}));
    ASSERT_TRUE(steps.exited_with(0)) << steps.errors;
    EXPECT_NE(steps.output.find("; no sky is modelled while the target is "
                                "up"),
              std::string::npos)
        << steps.output;
}

TEST_F(ShellFolder, NarrowTreesOfTheHorizonAreFound)
{
    // A trunk 80 degrees high and 0.7 degrees wide, due south-south-east:
    // M42 passes behind it for about a minute at 21:54 on 2027-01-10 (its
    // azimuth there, ephem: 176.2 degrees), so the night keeps less time.
    write("trunk.hrz", "0 0\n175.9 0\n176 80\n176.5 80\n176.6 0\n");
    const std::string night =
        "$PLAN --ra 5.6 --dec -5.4 --latitude 48.8 --longitude 2.3 "
        "--aperture 20 --focal-ratio 5 --pixel 3.76 --fwhm 3 "
        "--sub-exposure 300 --night 2027-01-10 --summary --csv "
        "--columns usable_s";
    const ShellResult open = shell(night);
    const ShellResult trunk = shell(night + " --horizon trunk.hrz");
    ASSERT_EQ(open.status, 0) << open.errors;
    ASSERT_EQ(trunk.status, 0) << trunk.errors;
    const auto open_rows = csv_rows(open.output);
    const auto trunk_rows = csv_rows(trunk.output);
    ASSERT_EQ(open_rows.size(), 2u);
    ASSERT_EQ(trunk_rows.size(), 2u);
    const double lost_s =
        std::stod(open_rows[1][0]) - std::stod(trunk_rows[1][0]);
    EXPECT_GT(lost_s, 20);
    EXPECT_LT(lost_s, 300);
}

TEST(PlanNights, SummaryTableBeginsWithThePlansLine)
{
    // As the steps' table: the model and its terms first, and without a
    // zone, that the times are UTC and the dates the longitude's.
    const ChildResult result = run_plan(with(
        paris, {"--sub-exposure", "300", "--night", "2027-03-22",
                "--summary"}));
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    const std::string first = result.output.substr(0, result.output.find('\n'));
    EXPECT_EQ(first.rfind("Model: gaussian", 0), 0u) << first;
    EXPECT_NE(first.find("times UTC, the night's date by the longitude"),
              std::string::npos)
        << first;
    EXPECT_EQ(result.output.find("Model:", 1), std::string::npos);
}
