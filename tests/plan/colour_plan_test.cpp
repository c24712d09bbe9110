// A colour camera's rows through the program: each channel is the mono
// model on its sub-grid of Bayer cells, so each row must agree with a
// mono plan of the terms that the manual gives the channel, worked out
// here by hand:
//   zero point  a_c * sum of Z(part) (a_c the cell's share: R 1/4, G 1/2,
//               B 1/4; all: the sum over the channels),
//   sky         a_c * sum of Z(part) 10^(-0.4 mu(part's centre)), as a
//               brightness against that zero point,
//   dark, read  n_c x dark, n_c x read noise^2 (n_c 1, 2, 1; all 4),
//   pixel       2 x the pixel (x K under --binning K).
// Z(part) is a mono plan's zero point of that band (the one-band zero
// point that tests/model holds against imaging_reference.py); mu is the
// dark sky's colour of Benn & Ellison (1998, La Palma Technical Note 115:
// B 22.7, V 21.9, R 21.0, I 20.0 at 438, 545, 641, 798 nm), linear
// between, added to the V sky.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "plan_arguments.h"
#include "shell_folder.h"
#include "test_folder.h"

namespace {

using Row = std::map<std::string, std::string>;

// The CSV's rows, each a field by its column's name.
std::vector<Row> plan_rows(const Arguments &arguments)
{
    const ChildResult result = run_plan(with(arguments, {"--csv"}));
    EXPECT_TRUE(result.exited_with(0)) << result.errors;
    const std::vector<std::vector<std::string>> rows = csv_rows(result.output);
    std::vector<Row> named;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        Row row;
        for (std::size_t c = 0; c < rows[0].size(); ++c)
            row[rows[0][c]] = c < rows[r].size() ? rows[r][c] : "";
        named.push_back(row);
    }
    return named;
}

double number(const Row &row, const std::string &name)
{
    const auto found = row.find(name);
    if (found == row.end() || found->second.empty()) {
        ADD_FAILURE() << "no value of " << name;
        return NAN;
    }
    return std::stod(found->second);
}

// The plans of every test: a 200 mm f/5, 3.76 um pixels; a minute
// unless given.
const Arguments geometry = {"--aperture", "20",   "--focal-ratio", "5",
                            "--pixel",    "3.76", "--fwhm",        "3",
                            "--count",    "1",    "--sky",         "21.3",
                            "--star",     "15"};
const Arguments scope = with(geometry, {"--exposure", "60"});
constexpr double v_sky = 21.3;

// The dark sky's brightness at nm under a V sky of v.
double sky_at(double nm, double v)
{
    const double at[4] = {438, 545, 641, 798};
    const double colour[4] = {22.7 - 21.9, 0, 21.0 - 21.9, 20.0 - 21.9};
    if (nm <= at[0])
        return v + colour[0];
    for (int i = 1; i < 4; ++i)
        if (nm <= at[i])
            return v + colour[i - 1] +
                   (colour[i] - colour[i - 1]) * (nm - at[i - 1]) /
                       (at[i] - at[i - 1]);
    return v + colour[3];
}

std::string text(double value)
{
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", value);
    return number;
}

// A mono plan's zero point of one band.
double band_zero_point(double centre_nm, double width_nm,
                       double transmission, double qe)
{
    const std::vector<Row> rows = plan_rows(
        with(scope, {"--wavelength", text(centre_nm), "--bandwidth",
                     text(width_nm), "--transmission", text(transmission),
                     "--qe", text(qe)}));
    return rows.empty() ? NAN : number(rows[0], "zero_point_e_per_s_cm2");
}

// A part of a channel's band: its centre, width and transmission.
struct part {
    double centre_nm, width_nm, transmission;
};

// A channel's light as the test works it out: its parts, QE, share and
// pixels in the cell.
struct channel_light {
    std::vector<part> parts;
    double qe, share;
    int pixels;
};

// The generic channels' whole pass bands, without a filter.
const channel_light red = {{{637.5, 125, 1}}, 0.7, 0.25, 1};
const channel_light green = {{{532.5, 85, 1}}, 0.8, 0.5, 2};
const channel_light blue = {{{445, 90, 1}}, 0.7, 0.25, 1};

// The mono plan of the channels' sum, as the manual's terms give it.
struct mono_terms {
    double zero_point, sky_mag;
    int pixels;
};

mono_terms terms_of(const std::vector<channel_light> &channels)
{
    double zero_point = 0, sky = 0;
    int pixels = 0;
    for (const channel_light &c : channels) {
        for (const part &p : c.parts) {
            const double z =
                band_zero_point(p.centre_nm, p.width_nm, p.transmission, c.qe);
            zero_point += c.share * z;
            sky += c.share * z *
                   std::pow(10.0, -0.4 * sky_at(p.centre_nm, v_sky));
        }
        pixels += c.pixels;
    }
    return {zero_point, -2.5 * std::log10(sky / zero_point), pixels};
}

// The mono plan that a channel's row must equal: its terms, on a pixel
// twice as wide.
Arguments mono_of(const mono_terms &terms, const Arguments &more = {})
{
    return with(with(scope, {"--pixel", "7.52", "--zero-point",
                             text(terms.zero_point), "--sky",
                             text(terms.sky_mag), "--dark",
                             text(0.1 * terms.pixels), "--read-noise",
                             text(15 * std::sqrt(terms.pixels))}),
                more);
}

void expect_close(double got, double expected, const std::string &what)
{
    EXPECT_NEAR(got / expected, 1, 1e-8) << what << ": " << got << " vs "
                                         << expected;
}

// Each channel, the cell, binning and a filter band cut by a channel's
// edge: the row against its mono plan.
TEST(ColourPlan, EachChannelIsTheMonoPlanOfItsSubGrid)
{
    // 560-580 nm at 90%: green keeps 560-575, red 575-580.
    const channel_light green_cut = {{{567.5, 15, 0.9}}, 0.8, 0.5, 2};
    const channel_light red_cut = {{{577.5, 5, 0.9}}, 0.7, 0.25, 1};
    // Blue sees none of it, but its pixel is read.
    const channel_light blue_none = {{}, 0.7, 0.25, 1};
    const Arguments edge = {"--wavelength", "570", "--bandwidth", "20",
                            "--transmission", "0.9"};
    const Arguments binned = {"--binning", "2"};
    const struct {
        const char *name;
        const char *channel;
        std::vector<channel_light> light;
        Arguments more;
    } cases[] = {
        {"red", "R", {red}, {}},
        {"green", "G", {green}, {}},
        {"blue", "B", {blue}, {}},
        {"the cell", "all", {red, green, blue}, {}},
        {"green binned", "G", {green}, binned},
        {"the cell binned", "all", {red, green, blue}, binned},
        {"green cut by its red edge", "G", {green_cut}, edge},
        {"red cut by its green edge", "R", {red_cut}, edge},
        {"the cell of a cut band", "all", {red_cut, green_cut, blue_none},
         edge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> colour = plan_rows(with(
            with(scope, {"--bayer", "RGGB", "--channels", c.channel}), c.more));
        const mono_terms terms = terms_of(c.light);
        const std::vector<Row> mono = plan_rows(mono_of(terms, c.more));
        ASSERT_EQ(colour.size(), 1u);
        ASSERT_EQ(mono.size(), 1u);
        EXPECT_EQ(colour[0].at("channel"), c.channel);
        for (const char *column :
             {"limiting_magnitude", "sky_limited_sub_s", "star_snr",
              "zero_point_e_per_s_cm2", "fwhm_pixels"})
            expect_close(number(colour[0], column), number(mono[0], column),
                         column);
        expect_close(number(colour[0], "band_sky_mag_per_arcsec2"),
                     terms.sky_mag, "band sky");
    }
}

// Rows of a sweep whose sky (the target's altitude) or band turns are
// each the plan of their own: none keeps the row before's sky.
TEST(ColourPlan, EachRowOfASweepIsItsOwnPlan)
{
    const Arguments altitude = {"--altitude", "40,70"},
                    band = {"--wavelength", "600,650", "--bandwidth", "40"},
                    colour = {"--bayer", "RGGB", "--channels", "R,all"};
    // Each turning fastest in its turn (the last given).
    std::vector<Row> sweep =
        plan_rows(with(with(with(scope, colour), altitude), band));
    for (const Row &row :
         plan_rows(with(with(with(scope, colour), band), altitude)))
        sweep.push_back(row);
    ASSERT_EQ(sweep.size(), 16u);
    for (const Row &row : sweep) {
        const std::string altitude = row.at("target_altitude_deg"),
                          nm = row.at("wavelength_nm"),
                          channel = row.at("channel");
        SCOPED_TRACE(altitude + " " + nm + " " + channel);
        const std::vector<Row> one = plan_rows(with(
            scope, {"--bayer", "RGGB", "--channels", channel, "--altitude",
                    altitude, "--wavelength", nm, "--bandwidth", "40"}));
        ASSERT_EQ(one.size(), 1u);
        for (const char *column :
             {"limiting_magnitude", "band_sky_mag_per_arcsec2"})
            EXPECT_EQ(row.at(column), one[0].at(column)) << column;
    }
}

// A sub's sky and saturation are a physical pixel's: all of the channel's
// light on one native pixel, its own dark; the cell's is the channel's
// that clips first.
TEST(ColourPlan, SaturationIsOfAPhysicalPixel)
{
    const Arguments well = {"--full-well", "20000", "--gain", "1.5"};
    double clips_first = -INFINITY, clips_first_sky_e = NAN;
    const struct {
        const char *channel;
        channel_light light;
    } cases[] = {{"R", red}, {"G", green}, {"B", blue}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        const mono_terms terms = terms_of({c.light});
        // The pixel's zero point has no share of the cell.
        const std::vector<Row> mono = plan_rows(with(
            with(scope, {"--zero-point", text(terms.zero_point / c.light.share),
                         "--sky", text(terms.sky_mag)}),
            well));
        const std::vector<Row> colour = plan_rows(with(
            with(scope, {"--bayer", "RGGB", "--channels", c.channel}), well));
        ASSERT_EQ(mono.size(), 1u);
        ASSERT_EQ(colour.size(), 1u);
        for (const char *column : {"sky_e", "saturation_magnitude"})
            expect_close(number(colour[0], column), number(mono[0], column),
                         column);
        if (number(mono[0], "saturation_magnitude") > clips_first) {
            clips_first = number(mono[0], "saturation_magnitude");
            clips_first_sky_e = number(mono[0], "sky_e");
        }
    }
    const std::vector<Row> cell = plan_rows(
        with(with(scope, {"--bayer", "RGGB", "--channels", "all"}), well));
    ASSERT_EQ(cell.size(), 1u);
    expect_close(number(cell[0], "saturation_magnitude"), clips_first,
                 "the cell's saturation");
    expect_close(number(cell[0], "sky_e"), clips_first_sky_e, "the cell's sky");
}

// --channels picks the rows and their order; a mono camera beside the
// colour one gives one row, its channel blank.
class ColourGear : public TestFolder {};

TEST_F(ColourGear, ChannelsGiveTheColourCamerasRowsAlone)
{
    write("gear.toml", "[camera.osc]\npixel = 3.76\nbayer = \"RGGB\"\n"
                       "[camera.mono]\npixel = 3.76\nqe = 0.8\n");
    const struct {
        const char *channels;
        std::vector<std::string> cells;  // camera/channel of each row
    } cases[] = {
        {"G,all", {"mono/", "osc/G", "osc/all"}},
        {"all,B", {"mono/", "osc/all", "osc/B"}},
        {"R,G,B,all", {"mono/", "osc/R", "osc/G", "osc/B", "osc/all"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        const std::vector<Row> rows = plan_rows(with(
            geometry, {"--instruments", file("gear.toml"), "--camera",
                       "mono,osc", "--channels", c.channels, "--exposure",
                       "60,120"}));
        std::vector<std::string> cells;
        for (const Row &row : rows)
            if (row.at("exposure_s") == "60")
                cells.push_back(row.at("camera") + "/" + row.at("channel"));
        EXPECT_EQ(cells, c.cells);
    }
    // A camera of no band beside them has maglim's zero point, 318000.
    write("plain.toml", "[camera.osc]\npixel = 3.76\nbayer = \"RGGB\"\n"
                        "[camera.plain]\npixel = 3.76\n");
    const std::vector<Row> rows = plan_rows(
        with(geometry, {"--instruments", file("plain.toml"), "--camera",
                        "plain,osc", "--channels", "G", "--exposure", "60"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("camera"), "plain");
    EXPECT_EQ(rows[0].at("zero_point_e_per_s_cm2"), "318000");
}

// A large sweep on threads, whose mono camera's plans at the channels
// past the first give no row: each plan's rows once, as one thread has
// them (6500 exposures, a mono row and four colour rows each).
class ColourThreads : public ShellFolder {};

TEST_F(ColourThreads, RowsOfPlansThatGiveNoneAreNotRepeated)
{
    write("gear.toml", "[camera.osc]\npixel = 3.76\nbayer = \"RGGB\"\n"
                       "[camera.mono]\npixel = 3.76\nqe = 0.8\n");
    const std::string sweep =
        " timeout -k 1 30 $PLAN --instruments gear.toml --camera mono,osc "
        "--aperture 20 --focal-ratio 5 --fwhm 3 --count 1 --exposure 1..6500 "
        "--csv";
    const ShellResult one = shell("MAGLIM_PLAN_THREADS=1" + sweep + " | cksum");
    const ShellResult two = shell("MAGLIM_PLAN_THREADS=2" + sweep + " | cksum");
    EXPECT_EQ(two.output, one.output);
    const ShellResult lines =
        shell("MAGLIM_PLAN_THREADS=2" + sweep + " | wc -l");
    EXPECT_EQ(lines.output, std::to_string(6500 * 5 + 1) + "\n");
}

// A channel that none of the filter's bands reaches has no depth, and the
// first line says so once, however many plans it has.
TEST(ColourPlan, AChannelThatSeesNothingIsBlank)
{
    const Arguments halpha =
        with(geometry, {"--bayer", "RGGB", "--wavelength", "656.3",
                        "--bandwidth", "7", "--full-well", "20000",
                        "--exposure", "60,120"});
    const std::vector<Row> rows = plan_rows(halpha);
    ASSERT_EQ(rows.size(), 8u);
    for (const Row &row : rows) {
        const bool dark = row.at("channel") == "G" || row.at("channel") == "B";
        for (const char *column :
             {"limiting_magnitude", "sky_limited_sub_s", "star_snr",
              "saturation_magnitude", "band_sky_mag_per_arcsec2"})
            EXPECT_EQ(row.at(column).empty(), dark)
                << row.at("channel") << " " << column;
    }
    const ChildResult table = run_plan(halpha);
    const std::string first = split(table.output, '\n').at(0);
    for (const char *channel : {"G", "B"}) {
        const std::string note = std::string("channel ") + channel +
                                 ": none of the filter's bands is in its "
                                 "pass band";
        const std::size_t at = first.find(note);
        EXPECT_NE(at, std::string::npos) << first;
        EXPECT_EQ(first.find(note, at + 1), std::string::npos) << first;
    }
    EXPECT_EQ(first.find("channel R:"), std::string::npos) << first;
    EXPECT_NE(first.find("zero point from the colour camera's channels and "
                         "the filter's band (its column)"),
              std::string::npos)
        << first;
    // Its subs are the plan's all the same: 2 h of 300 s subs is 24.
    const std::vector<Row> subs = plan_rows(
        {"--aperture", "20", "--focal-ratio", "5", "--pixel", "3.76",
         "--fwhm", "3", "--bayer", "RGGB", "--wavelength", "656.3",
         "--bandwidth", "7", "--exposure", "2h", "--sub-exposure", "300",
         "--channels", "B"});
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].at("exposure_count"), "24");
    EXPECT_EQ(subs[0].at("limiting_magnitude"), "");
}

// A line counts in a channel whose pass band holds it, through the
// filter's band that holds it: its SNR is a mono plan's of --line-surface
// at the channel's share of its QE; outside either, none.
TEST(ColourPlan, LinesCountWhereTheChannelAndTheFilterHoldThem)
{
    const Arguments halpha = {"--wavelength", "656.3", "--bandwidth", "7",
                              "--transmission", "0.9"};
    const channel_light red_halpha = {{{656.3, 7, 0.9}}, 0.7, 0.25, 1};
    const struct {
        const char *name;
        const char *channel;
        Arguments filter;
        channel_light light;
        double line_nm, transmission;  // 0: the line is not seen
    } cases[] = {
        {"H-alpha in red through its filter", "R", halpha, red_halpha, 656.3,
         0.9},
        {"SII in red, outside the filter", "R", halpha, red_halpha, 671.6, 0},
        {"OIII in green without a filter", "G", {}, green, 500.7, 1},
        {"OIII outside red's pass band", "R", {}, red, 500.7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string flux = "3e-16";
        const std::vector<Row> colour = plan_rows(
            with(with(scope, {"--bayer", "RGGB", "--channels", c.channel,
                              "--line", text(c.line_nm) + ":" + flux}),
                 c.filter));
        ASSERT_EQ(colour.size(), 1u);
        if (c.transmission == 0) {
            EXPECT_EQ(number(colour[0], "line_snr"), 0);
            continue;
        }
        const std::vector<Row> mono = plan_rows(mono_of(
            terms_of({c.light}),
            {"--line-surface", flux, "--wavelength", text(c.line_nm),
             "--transmission", text(c.transmission), "--qe",
             text(c.light.qe * c.light.share)}));
        ASSERT_EQ(mono.size(), 1u);
        for (const char *column : {"line_snr", "line_snr_arcsec2"})
            expect_close(number(colour[0], column), number(mono[0], column),
                         column);
    }
}

// The sky of a mono plan's band: V's own at 545 nm, as the plans always
// had it; brighter at H-alpha by the dark sky's colour.
TEST(ColourPlan, AMonoBandTakesTheSkyOfItsWavelength)
{
    const struct {
        const char *wavelength;
        double sky_mag;
    } cases[] = {{"545", v_sky}, {"656.3", sky_at(656.3, v_sky)},
                 {"438", v_sky + 0.8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wavelength);
        const std::vector<Row> band = plan_rows(
            with(scope, {"--wavelength", c.wavelength, "--qe", "0.8"}));
        ASSERT_EQ(band.size(), 1u);
        const std::vector<Row> given = plan_rows(with(
            scope, {"--zero-point", band[0].at("zero_point_e_per_s_cm2"),
                    "--sky", text(c.sky_mag)}));
        ASSERT_EQ(given.size(), 1u);
        expect_close(number(band[0], "band_sky_mag_per_arcsec2"), c.sky_mag,
                     "band sky");
        for (const char *column : {"limiting_magnitude", "sky_limited_sub_s"})
            expect_close(number(band[0], column), number(given[0], column),
                         column);
    }
    // At 545 nm, digit for digit the plan of the V sky.
    const std::vector<Row> v_band =
        plan_rows(with(scope, {"--wavelength", "545", "--qe", "0.8"}));
    const std::vector<Row> v_given = plan_rows(with(
        scope, {"--zero-point", v_band.at(0).at("zero_point_e_per_s_cm2")}));
    EXPECT_EQ(v_band.at(0).at("limiting_magnitude"),
              v_given.at(0).at("limiting_magnitude"));
    EXPECT_EQ(v_band.at(0).at("sky_limited_sub_s"),
              v_given.at(0).at("sky_limited_sub_s"));
}

// The first line names the first plan's longest sky-limited sub of its
// channels, and which channel's it is.
TEST(ColourPlan, TheFirstLineNamesTheLongestChannelSub)
{
    const struct {
        const char *channel;
        channel_light light;
    } channels[] = {{"R", red}, {"G", green}, {"B", blue}};
    double longest_s = 0;
    std::string longest;
    for (const auto &c : channels) {
        const std::vector<Row> mono = plan_rows(mono_of(terms_of({c.light})));
        ASSERT_EQ(mono.size(), 1u);
        if (number(mono[0], "sky_limited_sub_s") > longest_s) {
            longest_s = number(mono[0], "sky_limited_sub_s");
            longest = c.channel;
        }
    }
    const ChildResult table =
        run_plan(with(scope, {"--bayer", "RGGB", "--channels", "all"}));
    char note[160];
    std::snprintf(note, sizeof note,
                  "sky-limited sub of the colour camera: %.0f s, its %s "
                  "channel's, the longest of its channels'",
                  longest_s, longest.c_str());
    EXPECT_NE(split(table.output, '\n').at(0).find(note), std::string::npos)
        << table.output << "\n" << note;
}

}  // namespace
