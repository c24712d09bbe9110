// The colour gear on the command line and in the instruments file: the
// Bayer pattern, the wheel of channels (a colour camera's rows only),
// --line's lines in the order given, the keys of a colour camera and of a
// filter of several bands, and what a colour camera refuses, each refusal
// one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "instruments.h"
#include "options.h"
#include "test_folder.h"

namespace {

// Checks how colour-camera settings are read from the command line and from an instruments file,
// mostly through tables of cases compared with exact results. The text below is the shared file;
// the fixture writes it to gear.toml for each of its tests, and parse() names it in front of the
// arguments a case adds. Tests of the command line then inspect the filled plan_request or the
// refusal's message, while tests of the file call read_instruments and look at the items or at the
// fault reported. The last test stands apart: it runs the built program through a pipe and
// compares the lines it prints.
const char *const gear_file = R"([camera.osc]
pixel = 3.76
bayer = "rggb"
band-r = [580, 690]
qe-g = "85%"

[camera.wide]
pixel = 3.76
bayer = "GBRG"
band-b = [380.5, 2000]

[camera.bare]
bayer = "BGGR"

[camera.bare.setting.100]
gain = 0.25

[camera.mono]
pixel = 3.76
qe = 0.8

[camera.plain]
pixel = 2.4

[filter.duo]
bands = [[656.3, 7, 0.9], [500.7, 7.5, 0.85]]

[filter.ha]
wavelength = 656.3
bandwidth = 7

[site.home]
sky = 21
sky-b = 21.9
sky-i = 19
)";

class ColourGear : public TestFolder {
protected:
    // GoogleTest makes a new fixture object for each test, so gear.toml is written afresh before
    // every test body and no test sees another's changes.
    void SetUp() override
    {
        TestFolder::SetUp();
        write("gear.toml", gear_file);
    }
    // The plans of a scope and a sky with arguments after them.
    parse_outcome parse(const std::vector<std::string> &arguments,
                        plan_request &request, std::string &message) const
    {
        // These arguments name the instruments file but choose no camera, site or filter from it;
        // a case picks its items by adding --camera, --site or --filter after them.
        std::vector<std::string> texts = {
            "maglim-plan", "--instruments", file("gear.toml"), "--fwhm", "3",
            "--aperture",  "20",           "--focal-ratio",   "5",
            "--pixel",     "3.76",         "--exposure",      "1h",
            "--count",     "60"};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        // The pointers go into the strings' own buffers, so they are taken only after the insert
        // above: growing texts could move its strings and leave earlier pointers dangling.
        std::vector<char *> argv;
        for (std::string &text : texts)
            argv.push_back(text.data());
        // The closing null matches the argv that main receives; it isn't counted in the size
        // passed below.
        argv.push_back(nullptr);
        // The strings die when this returns, so whatever a test reads from request afterwards must
        // not point into them.
        return parse_command_line(static_cast<int>(texts.size()), argv.data(),
                                  request, message);
    }
};

// Every value of a wheel, in its order.
std::vector<double> wheel_of(const plan_request &request, quantity q)
{
    // Flattens the runs into single values, so a test compares what the wheel holds and in which
    // order, however the parser split it into runs. For --sky-r 20.5..21:0.5 the result is 20.5,
    // 21.
    std::vector<double> values;
    for (const value_run &run : request[q].runs)
        for (std::uint64_t i = 0; i < run.count; ++i)
            values.push_back(run.at(i));
    return values;
}

// One command line and the channel wheel it should give. With channels empty, the test expects the
// quantity to be absent from the request and from its order, and last isn't looked at.
struct WheelCase {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<double> channels;  // empty: no channel's wheel
    bool by_option;
    bool last;  // the channel's wheel turns fastest
};

// R 0, G 1, B 2, all 3; the program's wheel turns fastest of the wheels
// given, --channels' where it stands.
TEST_F(ColourGear, ChannelsAreAWheelOfAColourCameraOnly)
{
    const std::vector<double> every = {0, 1, 2, 3};
    // The last two flags depend on where the wheel comes from and where it stands. With "--camera
    // osc --channels b,R" the values are 2, 0 in the order typed, given by option, and fastest
    // because --channels is the last wheel. With "--channels ALL,g --sky 20,21" the sky comes
    // later, so the channels no longer turn fastest. A wheel that only a colour camera brings in
    // isn't counted as given by option.
    const WheelCase cases[] = {
        {"bayer_given", {"--bayer", "gbrg", "--sky", "20,21"}, every, false,
         true},
        {"colour_camera", {"--camera", "osc"}, every, false, true},
        // A night's steps stay the fastest wheel, each channel's night
        // whole.
        {"night_steps_turn_faster",
         {"--camera", "osc", "--ra", "5.6", "--dec", "-5.4", "--latitude",
          "48.8", "--longitude", "2.3", "--night", "2027-01-10"},
         every, false, false},
        {"one_colour_camera_of_two", {"--camera", "plain,osc"}, every, false,
         true},
        {"a_mono_camera_with_its_qe_beside", {"--camera", "mono,osc"}, every,
         false, true},
        {"mono_camera", {"--camera", "plain"}, {}, false, false},
        {"no_camera", {"--sky", "20,21"}, {}, false, false},
        {"channels_chosen", {"--camera", "osc", "--channels", "b,R"}, {2, 0},
         true, true},
        {"channels_in_any_case",
         {"--bayer", "RGGB", "--channels", "ALL,g", "--sky", "20,21"}, {3, 1},
         true, false},
    };
    for (const WheelCase &c : cases) {
        plan_request request;
        std::string message;
        // ASSERT leaves the whole test at the first command line that doesn't parse, since the
        // checks below would read a request that was never completed.
        ASSERT_EQ(parse(c.arguments, request, message), parse_outcome::plans)
            << c.name << ": " << message;
        const bool wheel = !c.channels.empty();
        EXPECT_EQ(request.has(quantity::channel), wheel) << c.name;
        // Checked before the early continue, so that a plan without a channel wheel must also
        // report that no option gave one.
        EXPECT_EQ(request.given_by_option(quantity::channel), c.by_option)
            << c.name;
        const auto &order = request.order;
        // std::count returns a signed number; keeping it as std::size_t lets it be compared with
        // the unsigned 1u and 0u below.
        const std::size_t turns =
            std::count(order.begin(), order.end(), quantity::channel);
        EXPECT_EQ(turns, wheel ? 1u : 0u) << c.name;
        if (!wheel)
            continue;
        EXPECT_EQ(wheel_of(request, quantity::channel), c.channels) << c.name;
        EXPECT_EQ(order.back() == quantity::channel, c.last) << c.name;
    }
}

TEST_F(ColourGear, BayerPatternIsEveryCamerasInUpperCase)
{
    // The camera plain has no bayer key in the file, so the pattern found in the request can only
    // come from the option. Each std::pair deduces to two const char pointers, which gives the
    // braced list a single element type.
    for (const auto &[typed, kept] :
         {std::pair{"rggb", "RGGB"}, std::pair{"BgGr", "BGGR"},
          std::pair{"grbg", "GRBG"}, std::pair{"GBRG", "GBRG"}}) {
        plan_request request;
        std::string message;
        ASSERT_EQ(parse({"--camera", "plain", "--bayer", typed}, request,
                        message),
                  parse_outcome::plans)
            << typed << ": " << message;
        EXPECT_EQ(request.bayer, kept);
    }
}

// The channels' QEs and the sky's bands as wheels of their options and as
// the items' keys: a camera's QEs, a site's skies.
TEST_F(ColourGear, ChannelTermsAreWheelsAndKeys)
{
    plan_request request;
    std::string message;
    // Each kind of source is mixed here: qe-r and sky-r come from options, qe-g from camera osc,
    // sky-b and sky-i from site home, and qe-b from nowhere.
    ASSERT_EQ(parse({"--camera", "osc", "--site", "home", "--qe-r", "60,70%",
                     "--sky-r", "20.5..21:0.5"},
                    request, message),
              parse_outcome::plans)
        << message;
    // The percent sign at the end of "60,70%" covers the whole list, so 60 becomes 0.6 as well.
    // The comparison is exact: each value must be the double nearest to the literal, which
    // dividing by 100 gives and multiplying by 0.01 need not.
    EXPECT_EQ(wheel_of(request, quantity::qe_r),
              (std::vector<double>{0.6, 0.7}));
    EXPECT_EQ(wheel_of(request, quantity::sky_r),
              (std::vector<double>{20.5, 21}));
    // has() tells whether a quantity has a value at all, given_by_option() whether it was typed.
    // Values from the file must answer yes to the first and no to the second.
    for (const auto &[q, by_option] :
         {std::pair{quantity::qe_r, true}, std::pair{quantity::sky_r, true},
          std::pair{quantity::qe_g, false}, std::pair{quantity::sky_b, false},
          std::pair{quantity::sky_i, false}}) {
        EXPECT_TRUE(request.has(q)) << info_of(q).option;
        EXPECT_EQ(request.given_by_option(q), by_option) << info_of(q).option;
    }
    // Neither osc nor the arguments set it, so it must stay absent and not be filled in silently.
    EXPECT_FALSE(request.has(quantity::qe_b));
}

// Each line's wavelength and flux as typed, in the order given, and its
// wavelengths the wheel of line_nm.
TEST_F(ColourGear, LinesAreTakenInTheOrderGiven)
{
    plan_request request;
    std::string message;
    // The --sky between the two --line options is what gives the order check its force: had the
    // wheel kept the place of its first mention, sky would be last. The three spellings, a bare
    // number, "nm" and " nm", must all read as nanometres.
    ASSERT_EQ(parse({"--line", "656.3:2e-16,500.7nm:1e-16", "--sky", "20",
                     "--line", "486.1 nm:3e-17"},
                    request, message),
              parse_outcome::plans)
        << message;
    const std::vector<std::pair<double, double>> lines = {
        {656.3, 2e-16}, {500.7, 1e-16}, {486.1, 3e-17}};
    EXPECT_EQ(request.line_flux, lines);
    // The wheel isn't sorted: 656.3 stays ahead of 500.7 and 486.1. Values and fluxes thus keep
    // the same order in both containers.
    EXPECT_EQ(wheel_of(request, quantity::line_nm),
              (std::vector<double>{656.3, 500.7, 486.1}));
    EXPECT_TRUE(request.given_by_option(quantity::line_nm));
    // At its last mention, once.
    EXPECT_EQ(request.order.back(), quantity::line_nm);
    EXPECT_EQ(std::count(request.order.begin(), request.order.end(),
                         quantity::line_nm),
              1);
}

// A command line that must be refused, with the complete message expected. The text is compared
// whole, so a prefix, a second line or a trailing newline would fail the case.
struct Refusal {
    const char *name;
    std::vector<std::string> arguments;
    const char *message;
};

TEST_F(ColourGear, RefusalsAreOneLineNamingTheGear)
{
    // The messages follow a pattern. The option is quoted as typed, and an entry of a list is
    // quoted again after it, while a lone entry isn't repeated. When several items are chosen, the
    // offending one is named: osc of "plain,osc", mono of "plain,mono", duo of "ha,duo". A pattern
    // or repeated channel is named in upper case, so "rggb" appears as RGGB and the second r of
    // "R,g,r" as R. Repeated lines are found by value and not by spelling: 656.30 clashes with
    // 656.3.
    const Refusal cases[] = {
        {"bayer_unknown", {"--bayer", "RGB"},
         "--bayer 'RGB': give RGGB, BGGR, GRBG or GBRG"},
        {"channels_without_a_colour_camera",
         {"--camera", "plain", "--channels", "R"},
         "--channels: no camera is a colour one: give --bayer or a camera's "
         "bayer"},
        {"qe_r_without_a_colour_camera",
         {"--camera", "plain", "--qe-r", "0.8"},
         "--qe-r: no camera is a colour one: give --bayer or a camera's "
         "bayer"},
        {"channel_twice", {"--bayer", "rggb", "--channels", "R,g,r"},
         "--channels 'R,g,r': R twice"},
        {"channel_unknown", {"--bayer", "rggb", "--channels", "R,IR"},
         "--channels 'R,IR': 'IR' is not a channel (R, G, B, all)"},
        {"channel_empty", {"--bayer", "rggb", "--channels", "R,"},
         "--channels 'R,': '' is not a channel (R, G, B, all)"},
        {"qe_of_a_colour_camera", {"--camera", "plain,osc", "--qe", "0.8"},
         "--qe: a colour camera (camera osc) takes --qe-r, --qe-g and --qe-b"},
        {"zero_point_of_a_colour_camera",
         {"--bayer", "rggb", "--zero-point", "1e5"},
         "--zero-point: a colour camera (--bayer RGGB) takes its zero point "
         "from its channels' bands"},
        {"maglim_model", {"--camera", "osc", "--model", "maglim"},
         "--model maglim: a colour camera (camera osc) needs the Gaussian "
         "model"},
        {"bayer_over_a_cameras_qe", {"--camera", "plain,mono", "--bayer", "bggr"},
         "--bayer: camera mono sets qe, which a colour camera takes from its "
         "channels (qe-r, qe-g, qe-b)"},
        {"line_twice_in_a_list", {"--line", "656.3:1e-16,656.3nm:2e-16"},
         "--line '656.3:1e-16,656.3nm:2e-16': '656.3nm:2e-16': 656.3 nm is "
         "given twice"},
        {"line_twice_by_two_options",
         {"--line", "656.3:1e-16", "--line", "656.30:2e-16"},
         "--line '656.30:2e-16': 656.3 nm is given twice"},
        {"line_without_its_flux", {"--line", "656.3"},
         "--line '656.3': give NM:FLUX, a wavelength in nm and a surface flux "
         "in erg/s/cm2/arcsec2"},
        {"line_of_no_flux", {"--line", "656.3:0"},
         "--line '656.3:0': '0' is not above zero"},
        {"line_in_a_list_of_no_flux", {"--line", "656.3:1e-16,500.7:-1"},
         "--line '656.3:1e-16,500.7:-1': '500.7:-1': '-1' is not above zero"},
        {"line_of_a_range", {"--line", "600..700:1e-16"},
         "--line '600..700:1e-16': '600..700': give one value"},
        {"line_and_line_surface",
         {"--line", "656.3:1e-16", "--line-surface", "1e-16", "--wavelength",
          "656.3"},
         "give --line or --line-surface, not both"},
        {"line_surface_through_bands",
         {"--filter", "duo", "--line-surface", "1e-16"},
         "--line-surface: filter duo has bands of its own; give each line by "
         "--line NM:FLUX"},
        {"wavelength_over_bands", {"--filter", "ha,duo", "--wavelength", "656"},
         "--wavelength: filter duo has bands of its own, and no one "
         "wavelength, bandwidth or transmission"},
        {"transmission_over_bands",
         {"--filter", "duo", "--transmission", "0.5"},
         "--transmission: filter duo has bands of its own, and no one "
         "wavelength, bandwidth or transmission"},
    };
    for (const Refusal &c : cases) {
        plan_request request;
        std::string message;
        // EXPECT and not ASSERT, so that one wrong refusal doesn't hide the results of the cases
        // after it.
        EXPECT_EQ(parse(c.arguments, request, message),
                  parse_outcome::usage_error)
            << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

// The file's colour keys as read, and as --list-instruments says them.
TEST_F(ColourGear, KeysOfColourCamerasAndFiltersOfBands)
{
    std::vector<instrument> items;
    file_found found;
    std::string message;
    ASSERT_TRUE(read_instruments(file("gear.toml"), true, items, found,
                                 message))
        << message;
    // Finds an item by name and returns a copy. An unknown name records a failure and gives an
    // empty instrument, so the checks that follow still have an object to read. Both returns must
    // have the type instrument for the lambda's return type to be deduced.
    const auto item = [&items](const char *name) {
        for (const instrument &each : items)
            if (each.name == name)
                return each;
        ADD_FAILURE() << name;
        return instrument{};
    };
    const instrument osc = item("osc");
    EXPECT_EQ(osc.bayer, "RGGB");
    // Index 0 is R, 1 is G and 2 is B, the same numbering as the channel wheel.
    EXPECT_EQ(osc.channel_band_nm[0].low_nm, 580);
    EXPECT_EQ(osc.channel_band_nm[0].high_nm, 690);
    // The flags separate bands that the file sets from those it leaves out; osc sets band-r alone.
    EXPECT_EQ(osc.channel_band_given,
              (std::array<bool, colour_channel_count>{true, false, false}));
    // Has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(osc.value_of(quantity::qe_g), nullptr);
    EXPECT_EQ(*osc.value_of(quantity::qe_g), 0.85);
    const instrument wide = item("wide");
    EXPECT_EQ(wide.channel_band_given,
              (std::array<bool, colour_channel_count>{false, false, true}));
    EXPECT_EQ(wide.channel_band_nm[2].low_nm, 380.5);
    // An upper edge of exactly 2000 nm is accepted; the fault table below refuses 2000.5.
    EXPECT_EQ(wide.channel_band_nm[2].high_nm, 2000);
    const instrument duo = item("duo");
    // Has to stop the test on a wrong size, as bands[1] is read next. The bands stay in the file's
    // order, with 656.3 nm ahead of 500.7 nm.
    ASSERT_EQ(duo.bands.size(), 2u);
    EXPECT_EQ(duo.bands[1].centre_nm, 500.7);
    EXPECT_EQ(duo.bands[1].width_nm, 7.5);
    EXPECT_EQ(duo.bands[1].transmission, 0.85);
    // A filter given by wavelength and bandwidth doesn't fill bands; the list belongs to the bands
    // key alone. Likewise an empty bayer stands for a camera without a pattern.
    EXPECT_TRUE(item("ha").bands.empty());
    EXPECT_TRUE(item("mono").bayer.empty());
    const instrument home = item("home");
    ASSERT_NE(home.value_of(quantity::sky_i), nullptr);
    EXPECT_EQ(*home.value_of(quantity::sky_i), 19);
    // The site gives no sky-r, which shows as a null pointer and not as a copy of its plain sky.
    EXPECT_EQ(home.value_of(quantity::sky_r), nullptr);

    // Only what the file sets is described: band-r appears, but nothing of band-g or band-b. The
    // QE typed as "85%" is shown as the ratio 0.85.
    EXPECT_EQ(describe(osc),
              "camera osc: pixel 3.76 um, QE G 0.85, bayer RGGB, band-r "
              "580-690 nm");
    EXPECT_EQ(describe(wide),
              "camera wide: pixel 3.76 um, bayer GBRG, band-b 380.5-2000 nm");
    EXPECT_EQ(describe(duo), "filter duo: bands 656.3/7/0.9, 500.7/7.5/0.85");
    // A setting after the pattern, as after a value.
    EXPECT_EQ(describe(item("bare")),
              "camera bare: bayer BGGR; setting 100 (gain 0.25 e-/ADU)");
    EXPECT_EQ(describe(home),
              "site home: sky 21 mag/arcsec2, sky B 21.9 mag/arcsec2, sky I "
              "19 mag/arcsec2");
}

// A small file and the fault it must give. The message starts with ":line:column:", because the
// test puts the path of the written file in front.
struct FileFault {
    const char *name;
    const char *content;
    const char *message;  // after the file's path
};

TEST_F(ColourGear, FaultsOfTheColourKeysNameTheirLineAndKey)
{
    // A fault of one key points at its value: in `bayer = "RGBG"` the value starts at column 9, in
    // `band-g = [575, 490]` at column 10. Keys that are wrong only together point at the table's
    // header, 1:1, in either order of the keys. A bad filter band is named by its index, a bad
    // number of bands by the key alone. Edges lie half a width from the centre: centre 10, width
    // 100 reaches down to -40, and 656.3 and 660, both 7 wide, overlap because 659.8 is past
    // 656.5; the later band is blamed.
    const FileFault cases[] = {
        {"bayer_unknown", "[camera.a]\nbayer = \"RGBG\"\n",
         ":2:9: camera.a.bayer: 'RGBG': give \"RGGB\", \"BGGR\", \"GRBG\" or "
         "\"GBRG\""},
        {"bayer_not_a_text", "[camera.a]\nbayer = 4\n",
         ":2:9: camera.a.bayer: give \"RGGB\", \"BGGR\", \"GRBG\" or \"GBRG\""},
        {"bayer_of_a_filter", "[filter.a]\nbayer = \"RGGB\"\n",
         ":2:9: filter.a.bayer: not a key of a filter (wavelength, bandwidth, "
         "transmission, bands)"},
        {"band_reversed", "[camera.a]\nband-g = [575, 490]\n",
         ":2:10: camera.a.band-g: give [LOW, HIGH] in nm, 0 < LOW < HIGH <= "
         "2000"},
        {"band_past_2000", "[camera.a]\nband-r = [575, 2000.5]\n",
         ":2:10: camera.a.band-r: give [LOW, HIGH] in nm, 0 < LOW < HIGH <= "
         "2000"},
        {"band_from_zero", "[camera.a]\nband-b = [0, 490]\n",
         ":2:10: camera.a.band-b: give [LOW, HIGH] in nm, 0 < LOW < HIGH <= "
         "2000"},
        {"band_of_three", "[camera.a]\nband-b = [400, 450, 490]\n",
         ":2:10: camera.a.band-b: give [LOW, HIGH] in nm, 0 < LOW < HIGH <= "
         "2000"},
        {"band_as_a_text", "[camera.a]\nband-b = \"400-490\"\n",
         ":2:10: camera.a.band-b: give [LOW, HIGH] in nm, 0 < LOW < HIGH <= "
         "2000"},
        {"qe_of_a_colour_camera", "[camera.a]\nqe = 0.8\nbayer = \"RGGB\"\n",
         ":1:1: camera.a: a colour camera's QE is qe-r, qe-g, qe-b"},
        {"zero_point_of_a_colour_camera",
         "[camera.a]\nbayer = \"RGGB\"\nzero-point = 3e5\n",
         ":1:1: camera.a: a colour camera's zero point follows from its "
         "channels: give qe-r, qe-g, qe-b"},
        {"qe_r_over_one", "[camera.a]\nqe-r = 1.2\n",
         ":2:8: camera.a.qe-r: '1.2': '1.2' is above 1"},
        {"bands_and_a_bandwidth",
         "[filter.a]\nbands = [[656.3, 7, 0.9]]\nbandwidth = 7\n",
         ":1:1: filter.a: give bands or bandwidth, not both"},
        {"band_over_one", "[filter.a]\nbands = [[656.3, 7, 1.01]]\n",
         ":2:9: filter.a.bands[0]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"second_band_of_no_width",
         "[filter.a]\nbands = [[656.3, 7, 0.9], [500.7, 0, 0.9]]\n",
         ":2:9: filter.a.bands[1]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"band_of_two_numbers", "[filter.a]\nbands = [[656.3, 7]]\n",
         ":2:9: filter.a.bands[0]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"band_below_nought", "[filter.a]\nbands = [[10, 100, 1]]\n",
         ":2:9: filter.a.bands[0]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"band_past_2000_nm", "[filter.a]\nbands = [[1e308, 1e308, 1]]\n",
         ":2:9: filter.a.bands[0]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"bands_that_overlap",
         "[filter.a]\nbands = [[656.3, 7, 0.9], [660, 7, 0.9]]\n",
         ":2:9: filter.a.bands[1]: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"no_band", "[filter.a]\nbands = []\n",
         ":2:9: filter.a.bands: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"nine_bands",
         "[filter.a]\nbands = [[400, 5, 1], [450, 5, 1], [500, 5, 1], "
         "[550, 5, 1], [600, 5, 1], [650, 5, 1], [700, 5, 1], [750, 5, 1], "
         "[800, 5, 1]]\n",
         ":2:9: filter.a.bands: give 1 to 8 bands [CENTRE, WIDTH, "
         "TRANSMISSION], apart, each between 0 and 2000 nm, its "
         "transmission a ratio above 0, at most 1"},
        {"sky_b_of_a_camera", "[camera.a]\nsky-b = 22\n",
         ":2:9: camera.a.sky-b: not a key of a camera (pixel, read-noise, "
         "dark, zero-point, binning, qe, full-well, gain, offset, bits, qe-r, "
         "qe-g, qe-b, sensor, bayer, band-r, band-g, band-b), or "
         "[camera.NAME.setting.KEY]"},
    };
    for (const FileFault &c : cases) {
        write("bad.toml", c.content);
        // Items, found and message are new for each case, so nothing left by one faulty file can
        // help the next to pass.
        std::vector<instrument> items;
        file_found found;
        std::string message;
        EXPECT_FALSE(read_instruments(file("bad.toml"), true, items, found,
                                      message))
            << c.name;
        // The path is built in the same way as the one passed to read_instruments, so the expected
        // text holds wherever the test folder lies.
        EXPECT_EQ(message, file("bad.toml") + c.message) << c.name;
    }
    // Eight bands are the most, not too many.
    write("eight.toml",
          "[filter.a]\nbands = [[400, 5, 1], [450, 5, 1], [500, 5, 1], "
          "[550, 5, 1], [600, 5, 1], [650, 5, 1], [700, 5, 1], [750, 5, 1]]\n");
    // The bands are those of the nine_bands case without the one at 800 nm. They are 50 nm apart
    // and 5 nm wide, so they can't overlap and only their number is at stake.
    std::vector<instrument> items;
    file_found found;
    std::string message;
    ASSERT_TRUE(read_instruments(file("eight.toml"), true, items, found,
                                 message))
        << message;
    // at() throws on an empty list, which GoogleTest reports as a failure, where [] would be
    // undefined behaviour.
    EXPECT_EQ(items.at(0).bands.size(), 8u);
}

// The lines that the program writes for arguments, by sh, at most 20 s.
std::vector<std::string> program_lines(const std::string &arguments)
{
    // The program's path is a string literal joined in by the preprocessor, quoted so that spaces
    // in it survive sh; the arguments are left unquoted so that sh splits them into words. Errors
    // are merged into the output, so a refusal shows up in the failed comparison. timeout ends a
    // program that hangs, which would otherwise block the read loop.
    const std::string command = "timeout 20 '" MAGLIM_PLAN_PROGRAM "' " +
                                arguments + " 2>&1";
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    // Without a pipe the result is empty, which fails the callers' comparisons and needs no error
    // path of its own.
    if (pipe == nullptr)
        return lines;
    char buffer[4096];
    // fgets hands over at most 4095 characters at a time, so an element is a whole line only for
    // lines shorter than that.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        // Drops "\n" and "\r\n" endings alike. The test for an empty string must come first, since
        // back() on one is undefined; a blank line stays in the result as an empty string.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// The channels by name in the CSV and the table, in --channels' order.
TEST(ColourGearRows, ChannelsAreNamedInTheCsvAndTheTable)
{
    // GTEST_SKIP returns from the test, so the program isn't started at all in such a build.
    if (MAGLIM_PLAN_EMULATED)
        GTEST_SKIP() << "run natively here";
    // The pattern comes from --bayer and no instruments file is needed, so this test does without
    // the fixture. The channels are typed in mixed case and out of their numeric order, to show
    // that the output corrects the case and keeps the order.
    const std::string plan =
        "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --exposure 1h "
        "--count 60 --bayer rggb --channels B,all,r --columns channel";
    EXPECT_EQ(program_lines(plan + " --csv"),
              (std::vector<std::string>{"channel", "B", "all", "R"}));
    const std::vector<std::string> table = program_lines(plan);
    // One first line, two of headings and three rows make six. It must be an ASSERT, because
    // begin() + 3 would run past the end of a shorter table.
    ASSERT_EQ(table.size(), 6u);
    // The first line, the two headings, then a row each.
    const std::vector<std::string> rows(table.begin() + 3, table.end());
    // Cells are aligned right to the seven characters of the heading "channel": six spaces before
    // B, four before all.
    EXPECT_EQ(rows, (std::vector<std::string>{"      B", "    all",
                                              "      R"}));
}

}  // namespace
