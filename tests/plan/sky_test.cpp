// maglim-plan under the night sky: the target's airmass and extinction,
// the Moon's light, the instants and nights, and what it refuses. The
// sky's values come from tests/sky/sky_reference.py, worked out apart;
// the Sun's and the Moon's places are checked against python3-ephem by
// tests/sky/ephemeris_check.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "child_process.h"
#include "plan_arguments.h"
#include "test_folder.h"

namespace {

const Arguments one_plan = {"--fwhm",     "3",   "--aperture", "20",
                            "--focal-ratio", "5", "--pixel",   "3.76",
                            "--exposure", "1h",  "--count",    "12"};

// The CSV's value of a column in each row.
std::vector<std::string> column_of(const ChildResult &result,
                                   const std::string &name)
{
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    const auto rows = csv_rows(result.output);
    std::vector<std::string> values;
    if (rows.empty())
        return values;
    const std::size_t c = column(rows[0], name);
    for (std::size_t r = 1; r < rows.size(); ++r)
        values.push_back(c < rows[r].size() ? rows[r][c] : "");
    return values;
}

TEST(PlanSky, ExtinctionDimsTheStarAndLeavesTheSkyAsSeen)
{
    // At one airmass the zenith's sky is the sky there: only the star
    // loses k X magnitudes, and the limit moves by as much, exactly.
    const auto clear = column_of(
        run_plan(with(one_plan, {"--csv", "--sky", "20"})),
        "limiting_magnitude");
    const auto dimmed = column_of(
        run_plan(with(one_plan, {"--csv", "--sky", "20", "--airmass", "1",
                                 "--extinction", "0.3"})),
        "limiting_magnitude");
    ASSERT_EQ(clear.size(), 1u);
    ASSERT_EQ(dimmed.size(), 1u);
    EXPECT_NEAR(std::stod(dimmed[0]), std::stod(clear[0]) - 0.3, 2e-7);
}

TEST(PlanSky, MoonlitSkyMatchesTheReference)
{
    const struct {
        Arguments moon;
        double sky_there;
    } cases[] = {
        // A full Moon and a quarter, 45 degrees high and 60 from a target
        // 30 degrees high, then the Moon set.
        {{"--moon-phase", "100%", "--moon-altitude", "45"},
         17.974543260793507},
        {{"--moon-angle", "90", "--moon-altitude", "45"}, 20.115002955140632},
        {{"--moon-phase", "1", "--moon-altitude", "-5"}, 21.162000468991042},
    };
    for (const auto &c : cases) {
        const auto sky = column_of(
            run_plan(with(with(one_plan, {"--csv", "--sky", "21.7",
                                          "--extinction", "0.172",
                                          "--altitude", "30",
                                          "--moon-separation", "60"}),
                          c.moon)),
            "sky_at_target_mag_per_arcsec2");
        ASSERT_EQ(sky.size(), 1u);
        EXPECT_NEAR(std::stod(sky[0]), c.sky_there, 1e-12) << c.moon[0];
    }
}

TEST(PlanSky, TargetBelowTheHorizonHasNoMagnitude)
{
    const Arguments plan = with(one_plan, {"--altitude", "-5,30"});
    const auto csv = run_plan(with(plan, {"--csv"}));
    const auto limits = column_of(csv, "limiting_magnitude");
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[0], "");
    EXPECT_NE(limits[1], "");
    EXPECT_EQ(column_of(csv, "airmass")[0], "");
    const ChildResult table = run_plan(plan);
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("\"down\" where the target is below the horizon"),
              std::string::npos);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 4), "down");
}

TEST(PlanSky, StarDimmedByKastenYoungSkyBrightenedByKrisciunasSchaefer)
{
    // 18.9 degrees high, or Kasten & Young's airmass of it: the airmass
    // column is K&Y's, the sky K&S's X of the same altitude
    // (tests/sky/sky_reference.py, in 40-digit decimals).
    const Arguments sky = with(one_plan, {"--csv", "--sky", "21.7",
                                          "--extinction", "0.172"});
    const auto high = run_plan(with(sky, {"--altitude", "18.9"}));
    ASSERT_EQ(column_of(high, "airmass").size(), 1u);
    EXPECT_NEAR(std::stod(column_of(high, "airmass")[0]), 3.062515817183924,
                1e-12);
    EXPECT_NEAR(std::stod(column_of(high, "sky_at_target_mag_per_arcsec2")[0]),
                20.921974104644047, 1e-12);
    const auto given =
        run_plan(with(sky, {"--airmass", "3.062515817183924"}));
    ASSERT_EQ(column_of(given, "sky_at_target_mag_per_arcsec2").size(), 1u);
    EXPECT_NEAR(std::stod(column_of(given, "sky_at_target_mag_per_arcsec2")[0]),
                20.921974104644047, 1e-9);
    // Under the same sky the star loses k X, X K&Y's: k (X - 1) more than
    // at one airmass, 0.41250316343678478 for k = 0.2.
    const auto low = run_plan(with(
        one_plan, {"--csv", "--airmass", "3.062515817183924", "--sky", "21.7"}));
    const std::string sky_there =
        column_of(low, "sky_at_target_mag_per_arcsec2").at(0);
    const auto zenith = run_plan(
        with(one_plan, {"--csv", "--airmass", "1", "--sky", sky_there}));
    EXPECT_NEAR(std::stod(column_of(zenith, "limiting_magnitude").at(0)) -
                    std::stod(column_of(low, "limiting_magnitude").at(0)),
                0.41250316343678478, 2e-7);
}

// Paris, and a target 12 h 22 m 27 s, +2.35 degrees, near the full Moon
// of 2027-03-22 (12.3742 h, -6.62 degrees at 22:00 UTC by python3-ephem).
const Arguments near_the_moon = {"--latitude", "48.8", "--longitude", "2.3",
                                 "--ra", "12.3742", "--dec", "2.35"};

// Paris, and M42, up in the evening.
const Arguments paris_m42 = {"--latitude", "48.8", "--longitude", "2.3",
                             "--ra", "5.6", "--dec", "-5.4"};

TEST(PlanSky, NoSkyInDaylightTwilightOrBesideTheMoon)
{
    // At 12:00, 19:00 and 22:00 UTC the Sun stands at 41.85, -9.61 and
    // -34.27 degrees, the target at 1.2, 32.2 and 10.1 (python3-ephem).
    const Arguments at =
        with(with(one_plan, paris_m42),
             {"--at", "2027-03-22T12:00,2027-03-22T19:00,2027-03-22T22:00"});
    const ChildResult csv = run_plan(with(at, {"--csv"}));
    const auto limits = column_of(csv, "limiting_magnitude");
    const auto skies = column_of(csv, "sky_at_target_mag_per_arcsec2");
    const auto airmasses = column_of(csv, "airmass");
    ASSERT_EQ(limits.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(limits[r].empty(), r < 2) << r;
        EXPECT_EQ(skies[r].empty(), r < 2) << r;
        EXPECT_NE(airmasses[r], "") << r;  // the target is up
    }
    const ChildResult table = run_plan(at);
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find("\"day\" and \"twilight\" where the Sun is"),
              std::string::npos);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 4), " day");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 9), " twilight");
    // The Moon's rows of a night, two hours apart: the first two within
    // 10 degrees (9.19 and 9.74 by python3-ephem), the others out of it
    // (10.33, 10.94, 11.57); none usable.
    const Arguments night =
        with(with(one_plan, near_the_moon),
             {"--night", "2027-03-22", "--step", "2h", "--csv"});
    const ChildResult steps = run_plan(night);
    const auto step_limits = column_of(steps, "limiting_magnitude");
    const auto usable = column_of(steps, "usable");
    ASSERT_EQ(step_limits.size(), 5u);
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(step_limits[r].empty(), r < 2) << r;
        EXPECT_EQ(usable[r], r < 2 ? "0" : "1") << r;
        EXPECT_EQ(column_of(steps, "sky_at_target_mag_per_arcsec2")[r].empty(),
                  r < 2)
            << r;
    }
    const ChildResult moon_table = run_plan(with(
        with(one_plan, near_the_moon), {"--night", "2027-03-22", "--step", "2h"}));
    const auto moon_lines = split(moon_table.output, '\n');
    ASSERT_GE(moon_lines.size(), 4u);
    EXPECT_EQ(moon_lines[3].substr(moon_lines[3].size() - 11),
              " Moon <10\xc2\xb0");
    // Civil twilight's night: its steps with the Sun above -18 degrees
    // and the target up have no depth and are not usable.
    const ChildResult civil = run_plan(
        with(with(one_plan, paris_m42), {"--night", "2027-03-22", "--twilight",
                                          "civil", "--step", "10min", "--csv"}));
    const auto suns = column_of(civil, "sun_altitude_deg");
    const auto altitudes = column_of(civil, "target_altitude_deg");
    const auto civil_limits = column_of(civil, "limiting_magnitude");
    const auto civil_usable = column_of(civil, "usable");
    ASSERT_GT(suns.size(), 4u);
    int twilight_rows = 0, dark_rows = 0;
    for (std::size_t r = 0; r < suns.size(); ++r) {
        if (!(std::stod(altitudes[r]) > 0))
            continue;
        const bool twilight = std::stod(suns[r]) > -18;
        (twilight ? twilight_rows : dark_rows) += 1;
        EXPECT_EQ(civil_limits[r].empty(), twilight) << suns[r];
        if (twilight) {
            EXPECT_EQ(civil_usable[r], "0") << suns[r];
        }
    }
    // Civil dusk (-6) to astronomical (-18), 75 minutes at Paris in March;
    // M42 sets at 23:20.
    EXPECT_GE(twilight_rows, 6);
    EXPECT_GE(dark_rows, 6);
}

TEST(PlanSky, NothingPlacedIsTheZenithOfToday)
{
    // No altitude, airmass, Moon or target: the columns and digits of a
    // plan that knows nothing of the sky.
    const ChildResult plain = run_plan(with(one_plan, {"--csv"}));
    ASSERT_TRUE(plain.exited_with(0));
    EXPECT_EQ(plain.output.find("airmass"), std::string::npos);
    EXPECT_EQ(plain.output.find("extinction"), std::string::npos);
}

// A site and two targets of an instruments file.
const char *const night_gear =
    "[site.backyard]\nfwhm = 3\nsky = 20.5\nlatitude = 48\n"
    "longitude = 2.35\nelevation = 60\n"
    "[site.north]\nlatitude = 69.6\nlongitude = 18.9\n"
    "[target.m51]\nra = \"13:29:52.7\"\ndec = \"47:11:43\"\n"
    "[target.m42]\nra = 5.588\ndec = \"-05:23:28\"\n";

class PlanNight : public TestFolder {};

TEST_F(PlanNight, NightStepsFromDuskToDawn)
{
    write("gear.toml", night_gear);
    const Arguments night = {"--instruments", file("gear.toml"),
                             "--site", "backyard", "--target", "m51,m42",
                             "--aperture", "20", "--focal-ratio", "5",
                             "--pixel", "3.76", "--sub-exposure", "300",
                             "--night", "2027-03-22", "--step", "1h"};
    const auto csv = run_plan(with(night, {"--csv"}));
    const auto times = column_of(csv, "time_utc");
    const auto usable = column_of(csv, "usable");
    const auto altitudes = column_of(csv, "target_altitude_deg");
    // Dusk at 19:51 UTC, dawn at 04:02 (python3-ephem: 19:51:26 and
    // 04:02:41): nine steps for each target, from the first whole minute.
    ASSERT_EQ(times.size(), 18u);
    EXPECT_EQ(times[0], "2027-03-22T19:52Z");
    EXPECT_EQ(times[8], "2027-03-23T03:52Z");
    EXPECT_EQ(times[9], "2027-03-22T19:52Z");
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(usable[i], std::stod(altitudes[i]) >= 20 ? "1" : "0") << i;
    // The table sums each night up under its rows.
    const ChildResult table = run_plan(night);
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 3u + 18u + 2u);
    EXPECT_EQ(lines[21].rfind("Night of 2027-03-22, site backyard, target m51: "
                              "dark from 19:51 to 04:02 UTC; deepest at ",
                              0),
              0u)
        << lines[21];
    EXPECT_NE(lines[22].find("target m42"), std::string::npos) << lines[22];
}

TEST_F(PlanNight, NightStackAddsItsStepsLight)
{
    // The stack of the night is deeper than its deepest hour, and not
    // deeper than the deepest step's sky for the whole time (each step
    // is at its own sky and airmass).
    write("gear.toml", night_gear);
    const ChildResult table = run_plan(
        {"--instruments", file("gear.toml"), "--site", "backyard",
         "--target", "m51", "--aperture", "20", "--focal-ratio", "5",
         "--pixel", "3.76", "--sub-exposure", "600", "--night",
         "2027-03-22", "--step", "10min"});
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    const std::string &summary = lines.back();
    double best = 0, stack = 0, subs = 0;
    const std::size_t deepest = summary.find("deepest at ");
    ASSERT_NE(deepest, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + deepest,
                          "deepest at %*d:%*d UTC, %lf", &best),
              1)
        << summary;
    const std::size_t of = summary.find("stack of ");
    ASSERT_EQ(std::sscanf(summary.c_str() + of, "stack of %lf subs: %lf",
                          &subs, &stack),
              2)
        << summary;
    // 50 steps from 19:52 to 04:02, each a sub of 600 s but the last,
    // 41 s before dawn: 49 subs.
    EXPECT_EQ(subs, 49);
    // The stack is 8 h 10 min against the steps' hour: 2.5 log10 of the
    // square root of the time ratio, 1.14 mag, less the poorer skies.
    EXPECT_GT(stack, best + 0.9);
    EXPECT_LT(stack, best + 1.15);
}

TEST_F(PlanNight, InstantsNameTheirTargetsBesideARig)
{
    // A rig's name stands for its scope and camera, not for the target.
    write("gear.toml", std::string(night_gear) +
                           "[scope.s]\naperture = 20\nfocal-ratio = 5\n"
                           "[camera.c]\npixel = 3.76\n"
                           "[rig.r]\nscope = \"s\"\ncamera = \"c\"\n");
    const ChildResult table = run_plan(
        {"--instruments", file("gear.toml"), "--rig", "r", "--site",
         "backyard", "--target", "m51,m42", "--exposure", "1h", "--count",
         "12", "--at", "2027-03-22T22:00,2027-03-22T23:30+01:00"});
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find("target"), std::string::npos) << lines[1];
    // The offset's instant in UTC, and each target named in its row.
    EXPECT_NE(lines[4].find("m51"), std::string::npos);
    EXPECT_NE(lines[4].find("2027-03-22 22:30"), std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find("m42"), std::string::npos);
}

TEST_F(PlanNight, NightWithoutDarknessSaysSo)
{
    write("gear.toml", night_gear);
    const ChildResult result = run_plan(
        {"--instruments", file("gear.toml"), "--site", "north",
         "--target", "m51", "--aperture", "20", "--focal-ratio", "5",
         "--pixel", "3.76", "--fwhm", "3", "--night", "2027-06-21"});
    EXPECT_TRUE(result.exited_with(2));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              "maglim-plan: --night 2027-06-21: no astronomical darkness at "
              "latitude 69.6, longitude 18.9: the Sun stays above -18 "
              "degrees\n" +
                  try_help);
}

TEST(PlanSky, NightsOverTheEndsOfMonthsAndYears)
{
    // Dusk and dawn at 48 N, 2.35 E from python3-ephem, the Sun's centre
    // at -18 degrees: hourly steps from the first whole minute after
    // dusk, and the summary's minutes, on the calendar's next day.
    const struct {
        const char *night, *first_step, *last_step, *dark;
        std::size_t steps;
    } nights[] = {
        // 19:17:17 to 04:47:50: a leap day, then 1 March.
        {"2028-02-29", "2028-02-29T19:18Z", "2028-03-01T04:18Z",
         "dark from 19:17 to 04:47 UTC", 10},
        // 19:16:07 to 04:49:17: 28 February, then 1 March.
        {"2027-02-28", "2027-02-28T19:17Z", "2027-03-01T04:17Z",
         "dark from 19:16 to 04:49 UTC", 10},
        // 18:00:46 to 05:47:08, over the leap second into 2017.
        {"2016-12-31", "2016-12-31T18:01Z", "2017-01-01T05:01Z",
         "dark from 18:00 to 05:47 UTC", 12},
    };
    const Arguments site = {"--latitude", "48", "--longitude", "2.35",
                            "--elevation", "60", "--ra", "13.5", "--dec",
                            "47.2", "--sub-exposure", "300", "--step", "1h"};
    const Arguments gear = {"--fwhm", "3", "--aperture", "20",
                            "--focal-ratio", "5", "--pixel", "3.76"};
    for (const auto &n : nights) {
        const Arguments night = with(with(gear, site), {"--night", n.night});
        const auto times = column_of(run_plan(with(night, {"--csv"})),
                                     "time_utc");
        ASSERT_EQ(times.size(), n.steps) << n.night;
        EXPECT_EQ(times.front(), n.first_step);
        EXPECT_EQ(times.back(), n.last_step);
        const ChildResult table = run_plan(night);
        ASSERT_TRUE(table.exited_with(0)) << table.errors;
        EXPECT_NE(table.output.find(std::string("Night of ") + n.night +
                                    ": " + n.dark),
                  std::string::npos)
            << table.output;
    }
}

struct sky_refusal {
    const char *name;
    Arguments arguments;
    const char *first_line;
};

const Arguments place = {"--latitude", "48", "--longitude", "2.35",
                         "--ra", "13.5", "--dec", "47.2"};

const sky_refusal sky_refusals[] = {
    {"latitude_past_the_pole", {"--latitude", "91"},
     "--latitude '91': '91' is above 90"},
    {"longitude_past_180", {"--longitude", "-181"},
     "--longitude '-181': '-181' is below -180"},
    {"altitude_past_the_zenith", {"--altitude", "90.5"},
     "--altitude '90.5': '90.5' is above 90"},
    {"separation_past_180", {"--moon-separation", "181"},
     "--moon-separation '181': '181' is above 180"},
    {"phase_past_full", {"--moon-phase", "101%"},
     "--moon-phase '101%': '101%' is above 100%"},
    {"airmass_below_one", {"--airmass", "0.9"},
     "--airmass '0.9': '0.9' is below 1"},
    // Kasten & Young's 37.92 at the horizon, the last of a range.
    {"airmass_past_the_horizon", {"--airmass", "1..40"},
     "--airmass 40: at most 37.9, the airmass at the horizon"},
    {"airmass_just_past_the_horizon", {"--airmass", "37.93"},
     "--airmass 37.93: at most 37.9, the airmass at the horizon"},
    {"altitude_and_airmass", {"--altitude", "30", "--airmass", "2"},
     "give --altitude or --airmass, not both"},
    {"moon_half_given", {"--moon-phase", "50%"},
     "the Moon: give --moon-phase (or --moon-angle), --moon-separation and "
     "--moon-altitude, or --at an instant"},
    {"ra_without_dec", {"--ra", "13.5", "--at", "2027-03-22T21:00"},
     "--ra and --dec: give both, or a --target"},
    {"target_without_an_instant", {"--ra", "13.5", "--dec", "47"},
     "--target, --ra and --dec: give the instant (--at or --night) at "
     "which to look at it"},
    {"instant_without_a_target", {"--at", "2027-03-22T21:00"},
     "--at: name a --target, or give --ra and --dec"},
    {"instant_without_a_latitude",
     {"--ra", "13.5", "--dec", "47", "--at", "2027-03-22T21:00"},
     "--at: the Sun and the Moon need the site's latitude (a site's key, or "
     "--latitude)"},
    {"instant_and_an_altitude",
     with(place, {"--at", "2027-03-22T21:00", "--altitude", "30"}),
     "--altitude: computed for the instant of --at; give one or the other"},
    // A lone instant quoted once, an instant of a list named in it.
    {"instant_not_iso", with(place, {"--at", "2027-03-22 21:00"}),
     "--at '2027-03-22 21:00': give an instant as "
     "YYYY-MM-DDTHH:MM[:SS] (ISO 8601), in UTC or with Z or an offset such "
     "as +01:00"},
    {"instant_of_a_list", with(place, {"--at", "2027-03-22T21:00,2027-02-29T21:00"}),
     "--at '2027-03-22T21:00,2027-02-29T21:00': '2027-02-29T21:00': not a "
     "date of the calendar"},
    {"instant_of_no_month", with(place, {"--at", "2027-13-01T00:00"}),
     "--at '2027-13-01T00:00': not a date of the calendar"},
    {"instant_of_february_30", with(place, {"--at", "2028-02-30T00:00"}),
     "--at '2028-02-30T00:00': not a date of the calendar"},
    // 2015 ended without a leap second (its was on 30 June).
    {"leap_second_of_no_leap_day", with(place, {"--at", "2015-12-31T23:59:60"}),
     "--at '2015-12-31T23:59:60': not a time of the day (00:00 to 23:59:59)"},
    {"offset_without_its_minutes", with(place, {"--at", "2027-03-22T21:00+01:"}),
     "--at '2027-03-22T21:00+01:': give an instant as "
     "YYYY-MM-DDTHH:MM[:SS] (ISO 8601), in UTC or with Z or an offset such "
     "as +01:00"},
    {"offset_past_14_hours", with(place, {"--at", "2027-03-22T21:00+14:30"}),
     "--at '2027-03-22T21:00+14:30': an offset from UTC is at most 14:00"},
    {"instant_before_1900", with(place, {"--at", "1899-12-31T23:00"}),
     "--at '1899-12-31T23:00': outside the years 1900 "
     "to 2100 that the Moon's ephemeris covers"},
    {"offset_past_2100", with(place, {"--at", "2100-12-31T23:00-02:00"}),
     "--at '2100-12-31T23:00-02:00': outside the "
     "years 1900 to 2100 that the Moon's ephemeris covers"},
    {"night_not_iso", with(place, {"--night", "22/03/2027"}),
     "--night '22/03/2027': give a date as YYYY-MM-DD (ISO 8601)"},
    {"night_and_an_instant",
     with(place, {"--night", "2027-03-22", "--at", "2027-03-22T21:00"}),
     "give --at or --night, not both"},
    {"step_of_seconds", with(place, {"--night", "2027-03-22", "--step", "90s"}),
     "--step '90s': give whole minutes"},
    // The bound in the unit typed.
    {"step_over_half_a_day", with(place, {"--night", "2027-03-22", "--step", "25h"}),
     "--step '25h': '25h' is above 12h"},
    {"step_without_a_night", with(place, {"--step", "5min"}),
     "--step: for a --night, not given"},
    {"night_reaching", with(place, {"--night", "2027-03-22", "--reach", "20"}),
     "give --exposure or --reach, not both"},
    // A range of a year at most, in order, within the ephemeris's years.
    {"night_range_over_366_nights",
     with(place, {"--night", "2027-01-01..2028-01-02"}),
     "--night '2027-01-01..2028-01-02': more than 366 nights"},
    {"night_range_backwards", with(place, {"--night", "2027-03-22..2027-03-21"}),
     "--night '2027-03-22..2027-03-21': the last date comes before the first"},
    {"night_range_past_2100", with(place, {"--night", "2100-12-30..2101-01-01"}),
     "--night '2100-12-30..2101-01-01': outside the years 1900 to 2100 that "
     "the Moon's ephemeris covers"},
    {"night_list_of_a_wrong_date",
     with(place, {"--night", "2027-03-22,2027-3-23"}),
     "--night '2027-03-22,2027-3-23': '2027-3-23': give a date as "
     "YYYY-MM-DD (ISO 8601)"},
    {"summary_without_a_night", with(place, {"--summary"}),
     "--summary: for a --night, not given"},
    {"twilight_of_no_kind",
     with(place, {"--night", "2027-03-22", "--twilight", "dark"}),
     "--twilight 'dark': give astronomical, nautical or civil"},
    {"sexagesimal_minutes_past_60", {"--ra", "13:61", "--dec", "0"},
     "--ra '13:61': give hours, or HH:MM[:SS.S] with minutes and seconds "
     "below 60"},
    {"sexagesimal_in_a_list", {"--ra", "13:00,13:61", "--dec", "0"},
     "--ra '13:00,13:61': '13:61': give hours, or HH:MM[:SS.S] with minutes "
     "and seconds below 60"},
    {"ra_of_24_hours", {"--ra", "24", "--dec", "0"},
     "--ra '24': '24' is not below 24"},
};

class PlanSkyRefusal : public testing::TestWithParam<sky_refusal> {};

TEST_P(PlanSkyRefusal, IsOneLineAndStatusTwo)
{
    const ChildResult result =
        run_plan(with(one_plan, GetParam().arguments));
    EXPECT_TRUE(result.exited_with(2)) << result.wait_status;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, std::string("maglim-plan: ") +
                                 GetParam().first_line + "\n" + try_help);
}

INSTANTIATE_TEST_SUITE_P(Sky, PlanSkyRefusal, testing::ValuesIn(sky_refusals),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// The nights' stacks are a star's and --surface's: a line's goal would
// never be met, so it is refused rather than left unmet.
TEST(PlanSky, SummaryRefusesALineToReach)
{
    const ChildResult result = run_plan(
        {"--fwhm", "3", "--aperture", "20", "--focal-ratio", "5", "--pixel",
         "3.76", "--surface-snr", "10", "--line-surface", "1e-16",
         "--wavelength", "656.3", "--bandwidth", "7", "--sub-exposure", "300",
         "--latitude", "48.8", "--longitude", "2.3", "--ra", "5.6", "--dec",
         "-5.4", "--night", "2027-03-22", "--summary"});
    EXPECT_TRUE(result.exited_with(2)) << result.errors;
    EXPECT_EQ(result.errors.rfind("maglim-plan: --summary with --surface-snr "
                                  "stacks the nights for --surface, not "
                                  "--line-surface\n",
                                  0),
              0u)
        << result.errors;
}
