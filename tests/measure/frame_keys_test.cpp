// The header's keys as capture programs (N.I.N.A., SharpCap, ASIAIR,
// KStars/Ekos, APT) and observatories write them: the gain, the bias, the
// sections, the pattern, the binning, the saturation and the values that
// refuse a frame, each expected from the case's own construction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fits_fixture.h"
#include "frame.h"
#include "measure.h"

namespace {

// Runs frames with chosen headers through the real reading and measuring code and checks the gain,
// bias, scale, saturation, notes and refusals that come out. Each test builds a fits_image in
// memory. The fixture writes it to a file in a temporary folder of its own, reads it back with
// read_frame and hands it to measure_frame. A case ends either in a frame_measure or in a
// non-empty fault, so tests look at the fault before they rely on the numbers. The folder's name
// is the fixture's one piece of state, set in SetUp and used up in TearDown.
class FrameKeys : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/maglim-frame-keys-XXXXXX";
        // A fatal failure here leaves SetUp before folder_ is set, and GoogleTest then skips the
        // test's body, so no test writes to a path built on an empty folder.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    // Also runs after a failed assertion in the test's body, so the files of a failing case go
    // too; to look at one, keep the folder from being removed here.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string &name) const
    {
        return folder_ + "/" + name;
    }
    // The first row of the frame in file, or why it is refused.
    static frame_measure measure_file(const std::string &file,
                                      const measure_inputs &inputs,
                                      std::string &fault)
    {
        frame image;
        std::vector<frame_measure> measures;
        // Callers may reuse one string over several measurements; without this an earlier refusal
        // would look like this frame's.
        fault.clear();
        // The short circuit keeps measure_frame off an image that was not read. On either failure
        // the result is a default frame_measure, whose values mean nothing; the reason is in
        // fault.
        if (!read_frame(file, image, fault) ||
            !measure_frame(image, inputs, measures, fault))
            return {};
        // at() throws on an empty list, which fails the test instead of reading past the end.
        return measures.at(0);
    }
    // Writes image and measures it in one step. Each call uses the same file name, which
    // write_fits overwrites through cfitsio's "!" prefix, so a loop of cases leaves one file
    // behind and no case sees the one before.
    frame_measure measured(const fits_image &image, std::string &fault,
                           const measure_inputs &inputs = {})
    {
        const std::string file = path("frame.fits");
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(write_fits(file, image));
        return measure_file(file, inputs, fault);
    }
    std::string folder_;
};

// 192 x 192 whole ADU of 16-bit camera, a sky of 1000 and its noise of 10,
// with keys.
fits_image camera_frame(std::vector<fits_key> keys, unsigned seed = 3)
{
    fits_image image;
    image.type = USHORT_IMG;
    image.sizes = {192, 192};
    // The seed is fixed by default, so two frames made with different keys have identical pixels
    // and any difference in their measures comes from the keys.
    image.pixels = sky_field(192, 192, 1000, 10, seed);
    image.keys = std::move(keys);
    return image;
}

// Matches any part of a note, so a case can give just the telling words. An empty text would match
// the first note there is, and fail when there are none, which is why the tables' "" is tested for
// before the call.
bool has_note(const frame_measure &m, const std::string &text)
{
    for (const std::string &note : m.notes)
        if (note.find(text) != std::string::npos)
            return true;
    return false;
}

// The notes joined for a failure message, so that a missing note shows what was said in its place.
std::string notes_of(const frame_measure &m)
{
    std::string all;
    for (const std::string &note : m.notes)
        all += note + "; ";
    return all;
}

// Equal, NaN to NaN.
bool same(double a, double b)
{
    // NaN compares unequal to itself, so a plain == would fail the cases that expect an unknown
    // value. Numbers must match exactly, without a tolerance.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

struct header_case {
    const char *what;
    std::vector<fits_key> keys;
    // NAN stands for a value the frame must report as unknown, which differs from a bias of 0,
    // known to be none.
    double gain, bias_adu;
    const char *note;  // a note the row has, "" for none looked for
};

TEST_F(FrameKeys, TheGainAndTheBiasAsTheHeaderWritesThem)
{
    // A key given as {"GAIN", 100} is written as a number, one given as {"EGAIN", NAN, "high"} as
    // text, since write_keys prefers a non-empty text to the number. That is how the "no number"
    // cases get a text value under a numeric key.
    const header_case cases[] = {
        {"N.I.N.A.: the settings beside EGAIN",
         {{"EXPTIME", 60}, {"GAIN", 100}, {"EGAIN", 0.25}, {"OFFSET", 50}},
         0.25, NAN, "bias unknown"},
        {"GAIN alone, below 20: e-/ADU",
         {{"EXPTIME", 60}, {"GAIN", 1.5}}, 1.5, NAN, ""},
        {"GAIN alone, 20 or more: a setting",
         {{"EXPTIME", 60}, {"GAIN", 100}}, NAN, NAN,
         "GAIN 100 is a setting (20 or more), not e-/ADU: ignored"},
        {"GAIN 0 alone: a camera's lowest setting",
         {{"EXPTIME", 60}, {"GAIN", 0}}, NAN, NAN,
         "GAIN 0 is a setting (not positive), not e-/ADU: ignored"},
        {"GAIN below 20 beside OFFSET: a setting",
         {{"EXPTIME", 60}, {"GAIN", 1.5}, {"OFFSET", 10}}, NAN, NAN,
         "GAIN 1.5 is a setting beside OFFSET, not e-/ADU: ignored"},
        {"GAIN beside an EGAIN that is no number",
         {{"EXPTIME", 60}, {"GAIN", 1.5}, {"EGAIN", NAN, "high"}}, NAN, NAN,
         "GAIN 1.5 is a setting beside EGAIN, not e-/ADU: ignored"},
        {"EGAIN that is no number, said",
         {{"EXPTIME", 60}, {"EGAIN", NAN, "high"}}, NAN, NAN,
         "EGAIN 'high' is not a number: ignored"},
        {"OFFSET is never ADU",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"OFFSET", 100}}, 1, NAN,
         "bias unknown"},
        {"OFFSET that is no number, said",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"OFFSET", NAN, "low"}}, 1, NAN,
         "OFFSET 'low' is not a number: ignored"},
        {"PEDESTAL added to the data: the bias is its opposite",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"PEDESTAL", -100}}, 1, 100, ""},
        {"calibrated: no bias left but the pedestal",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"CALSTAT", NAN, "BDF"},
          {"PEDESTAL", -100}},
         1, 100, "calibrated (CALSTAT): no bias left"},
        {"a stack: no bias left",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"NCOMBINE", 20}}, 1, 0,
         "a stack of 20 frames: no bias left"},
        {"a single frame is no stack",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"NCOMBINE", 1}}, 1, NAN,
         "bias unknown"},
        {"RDNOISE that is no number, said",
         {{"EXPTIME", 60}, {"EGAIN", 1}, {"RDNOISE", NAN, "n/a"}}, 1, NAN,
         "RDNOISE 'n/a' is not a number: ignored"},
        {"EXP_TIME is the exposure",
         {{"EXP_TIME", 30}, {"EGAIN", 1}}, 1, NAN, ""},
    };
    for (const header_case &c : cases) {
        std::string fault;
        const frame_measure m = measured(camera_frame(c.keys), fault);
        // Stops at a refused frame, since the default measure it returns would only add misleading
        // failures below.
        ASSERT_EQ(fault, "") << c.what;
        EXPECT_TRUE(same(m.gain, c.gain)) << c.what << ": " << m.gain;
        EXPECT_TRUE(same(m.bias_adu, c.bias_adu)) << c.what << ": "
                                                  << m.bias_adu;
        if (*c.note != '\0') {
            EXPECT_TRUE(has_note(m, c.note)) << c.what << ": " << notes_of(m);
        }
        // A GAIN read as e-/ADU, or one beside EGAIN's, is not said.
        if (!std::isnan(c.gain)) {
            // The trailing space matters: it finds notes that begin "GAIN 100 is a setting" and
            // would find "EGAIN 'high'" as well, but the rows with such a note expect a NaN gain
            // and do not get here.
            EXPECT_FALSE(has_note(m, "GAIN ")) << c.what << ": "
                                               << notes_of(m);
        }
    }
    // The exposure is EXP_TIME's.
    std::string fault;
    EXPECT_EQ(measured(camera_frame({{"EXP_TIME", 30}}), fault).exposure_s,
              30);
    // A noise of 50 e- over 1000 e- of sky: a single frame's read noise is
    // the rest, sqrt(2500 - 1000); a stack's noise is no single frame's.
    fits_image noisy = camera_frame({{"EXPTIME", 60}, {"EGAIN", 1},
                                     {"PEDESTAL", 0}});
    // PEDESTAL 0 makes the bias known and zero, so at a gain of 1 the 1000 ADU are 1000 e- of sky
    // with a shot noise variance of 1000. Of the total 50 x 50 = 2500, 1500 remain, a read noise
    // of about 38.7 e-.
    noisy.pixels = sky_field(192, 192, 1000, 50, 5);
    EXPECT_NEAR(measured(noisy, fault).read_noise_e, std::sqrt(1500.0), 2);
    // The same pixels with one more key, so the read noise turns to NaN because of NCOMBINE alone.
    noisy.keys.push_back({"NCOMBINE", 20});
    EXPECT_TRUE(std::isnan(measured(noisy, fault).read_noise_e));
}

// The camera's dark comes off a raw frame's sky, never off a calibrated or
// stacked one's, whose dark went with its bias.
TEST_F(FrameKeys, TheDarkOffTheSkyOnceOnly)
{
    const std::vector<fits_key> raw = {
        {"EXPTIME", 60}, {"EGAIN", 1}, {"PEDESTAL", -100}};
    // Both are copied before their own key is added, so each differs from raw by exactly one key.
    std::vector<fits_key> calibrated = raw, stacked = raw;
    calibrated.push_back({"CALSTAT", NAN, "BDF"});
    stacked.push_back({"NCOMBINE", 20});
    measure_inputs dark;
    dark.dark_e_per_s = 0.5;
    // Each pair holds a header and the dark rate expected to come off its sky: the full 0.5 e-/s
    // for the raw frame, nothing for the other two.
    for (const auto &[keys, dark_taken_e_per_s] :
         {std::pair{raw, 0.5}, std::pair{calibrated, 0.0},
          std::pair{stacked, 0.0}}) {
        std::string fault;
        const frame_measure without = measured(camera_frame(keys), fault);
        ASSERT_EQ(fault, "");
        const frame_measure with = measured(camera_frame(keys), fault, dark);
        ASSERT_EQ(fault, "");
        // Both frames have the same pixels, so the sky's noise cancels in the difference and the
        // tolerance can be as tight as 1e-9. The size printed on failure is 3 for the raw header
        // and 4 for the other two.
        EXPECT_NEAR(without.sky_e_per_s_pixel - with.sky_e_per_s_pixel,
                    dark_taken_e_per_s, 1e-9)
            << keys.size();
    }
}

TEST_F(FrameKeys, ImplausibleValuesRefuseTheFrameNamingTheKey)
{
    const struct {
        std::vector<fits_key> keys;
        const char *fault;
    } cases[] = {
        {{{"EXPTIME", 60}, {"EGAIN", 1}, {"RDNOISE", -3}},
         "RDNOISE = -3 e-: a read noise is not negative"},
        {{{"EXPTIME", 1e-7}, {"EGAIN", 1}},
         "EXPTIME = 1e-07 s is not a plausible exposure (1 us to 10 days)"},
        {{{"EXPOSURE", 864001}, {"EGAIN", 1}},
         "EXPOSURE = 864001 s is not a plausible exposure (1 us to 10 days)"},
        {{{"EXPTIME", 60}, {"EGAIN", 500}},
         "EGAIN = 500 e-/ADU is not a plausible gain (0.01 to 100)"},
        {{{"EXPTIME", 60}, {"GAIN", 0.005}},
         "GAIN = 0.005 e-/ADU is not a plausible gain (0.01 to 100)"},
    };
    for (const auto &c : cases) {
        std::string fault;
        // The measure is dropped on purpose; a refused frame has nothing but its fault to check.
        measured(camera_frame(c.keys), fault);
        // rfind from position 0 can match at the start alone, so this is a prefix test: the
        // message must begin with the key and value at fault but may go on after them.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
    // At their bounds, and where the options stand in for them, measured.
    const std::vector<fits_key> bounds[] = {
        {{"EXPTIME", 1e-6}, {"EGAIN", 0.01}},
        {{"EXPTIME", 864000}, {"EGAIN", 100}},
        {{"EXPTIME", 60}, {"EGAIN", 1}, {"RDNOISE", 0}}};
    // The limits themselves are allowed: 864000 s is 10 x 86400 s, exactly ten days, while the
    // 864001 s above is refused. A read noise of 0 passes as well, as only a negative one is
    // refused.
    for (const auto &keys : bounds) {
        std::string fault;
        measured(camera_frame(keys), fault);
        EXPECT_EQ(fault, "") << keys[0].number;
    }
    // Both header values below would refuse the frame by themselves. With an exposure and a gain
    // given, they are neither used nor held against it.
    measure_inputs given;
    given.exposure_s = 60;
    given.gain = 2;
    std::string fault;
    const frame_measure m = measured(
        camera_frame({{"EXPTIME", 1e-7}, {"EGAIN", 500}}), fault, given);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(m.gain, 2);
    EXPECT_EQ(m.exposure_s, 60);
}

TEST_F(FrameKeys, TheBiasByItsPrecedence)
{
    // The options and the camera, then the header (its overscan, then
    // PEDESTAL), with a master bias between: each case's bias is the one
    // that comes first.
    fits_image overscan = camera_frame({{"EXPTIME", 60}, {"EGAIN", 1},
                                        {"PEDESTAL", -100},
                                        {"BIASSEC", NAN, "[161:192,1:192]"},
                                        {"TRIMSEC", NAN, "[1:160,1:192]"}});
    // BIASSEC counts from 1 and includes both ends, so its columns 161 to 192 are x = 160 to 191
    // here. A flat 250 without noise gives the overscan an exact level, which the exact comparison
    // below needs.
    for (long y = 0; y < 192; ++y)
        for (long x = 160; x < 192; ++x)
            overscan.pixels[static_cast<std::size_t>(y * 192 + x)] = 250;
    const fits_image pedestal =
        camera_frame({{"EXPTIME", 60}, {"EGAIN", 1}, {"PEDESTAL", -100}});
    const fits_image stack = camera_frame(
        {{"EXPTIME", 60}, {"EGAIN", 1}, {"CALSTAT", NAN, "BD"}});
    measure_inputs option, camera, master;
    // Every source has a level of its own: 400 by option, 300 by camera, 250 in the overscan, 200
    // in the master bias, 100 from PEDESTAL. The resulting bias therefore tells which source won.
    option.offset_adu = 400;
    // The option and the camera share offset_adu, and this flag is what tells them apart. It
    // matters for a calibrated frame, where --offset still counts (400) but the camera's offset
    // gives way to no bias at all (0).
    option.offset_by_option = true;
    camera.offset_adu = 300;
    master.bias_frame_adu = 200;
    const struct {
        const char *what;
        const fits_image *image;
        const measure_inputs *inputs;
        double bias_adu;
    } cases[] = {
        {"--offset over the overscan", &overscan, &option, 400},
        {"the camera's over the overscan", &overscan, &camera, 300},
        {"the overscan over a master bias", &overscan, &master, 250},
        {"a master bias over PEDESTAL", &pedestal, &master, 200},
        {"PEDESTAL alone", &pedestal, nullptr, 100},
        {"--offset over a calibrated frame's none", &stack, &option, 400},
        {"a calibrated frame's none over the camera's", &stack, &camera, 0},
    };
    for (const auto &c : cases) {
        std::string fault;
        // A null inputs pointer means default inputs, with neither an offset nor a master bias, so
        // that the header's PEDESTAL is left to decide.
        const frame_measure m =
            measured(*c.image, fault, c.inputs ? *c.inputs : measure_inputs{});
        ASSERT_EQ(fault, "") << c.what;
        EXPECT_EQ(m.bias_adu, c.bias_adu) << c.what;
    }
    // A master bias that could not be read refuses the frame with it.
    measure_inputs unread;
    // The frame's own PEDESTAL would have given a bias, but a master bias that was asked for and
    // failed is not passed over in silence; its message comes back unchanged.
    unread.bias_frame_fault = "--bias-frame b.fits: not a FITS file";
    std::string fault;
    measured(pedestal, fault, unread);
    EXPECT_EQ(fault, unread.bias_frame_fault);
}

TEST_F(FrameKeys, AnExtensionInheritsThePrimarysKeysUnlessInheritIsF)
{
    const std::vector<fits_key> primary = {
        {"EXPTIME", 60}, {"EGAIN", 2}, {"PEDESTAL", -100}};
    // INHERIT is given by the fourth field, 1 for T and 0 for F. write_keys looks at that field
    // first, so the NAN and the empty text beside it are not written.
    const struct {
        const char *what;
        std::vector<fits_key> own;
        double gain, bias_adu;
        const char *fault;
    } cases[] = {
        {"no INHERIT: the primary's keys", {}, 2, 100, ""},
        {"INHERIT = T", {{"INHERIT", NAN, "", 1}}, 2, 100, ""},
        {"its own keys first", {{"EGAIN", 0.5}}, 0.5, 100, ""},
        {"INHERIT = F: none of them",
         {{"INHERIT", NAN, "", 0}, {"EGAIN", 1}},
         1, NAN, "no EXPTIME, EXPOSURE or EXP_TIME in the header"},
        {"INHERIT = F, its own alone",
         {{"INHERIT", NAN, "", 0}, {"EXPTIME", 30}}, NAN, NAN, ""},
    };
    for (const auto &c : cases) {
        fits_image image = camera_frame(c.own);
        const std::string file = path("mosaic.fits");
        ASSERT_TRUE(write_fits_extension(file, primary, image)) << c.what;
        std::string fault;
        const frame_measure m = measure_file(file, {}, fault);
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.what << ": " << fault;
        // A refused frame has no measure, so the gain and bias in such a row are not compared.
        if (*c.fault != '\0')
            continue;
        EXPECT_TRUE(same(m.gain, c.gain)) << c.what << ": " << m.gain;
        EXPECT_TRUE(same(m.bias_adu, c.bias_adu)) << c.what << ": "
                                                  << m.bias_adu;
    }
    // The keys that scale the data are the image's own: a signed 16-bit
    // image's top is 32767 whatever BZERO the primary header has.
    fits_image signed_image = camera_frame({});
    // The sky of about 1000 ADU fits a signed 16-bit image, so the pixels need no change, just the
    // type that sets their top.
    signed_image.type = SHORT_IMG;
    std::vector<fits_key> scaled = primary;
    // Were this key inherited like the others, the top would move from 32767 to 32767 + 32768 =
    // 65535.
    scaled.push_back({"BZERO", 32768});
    ASSERT_TRUE(
        write_fits_extension(path("signed.fits"), scaled, signed_image));
    std::string fault;
    EXPECT_EQ(measure_file(path("signed.fits"), {}, fault).saturation_adu,
              0.9 * 32767)
        << fault;
}

TEST_F(FrameKeys, SectionsAndPatternsThatAreNotIgnoredAndSaid)
{
    // The two kinds of note differ by where the numbers fail. A start of 0 or a range that runs
    // backwards, as in 20:10, is no section at all, since FITS pixels count from 1. A well-formed
    // one that reaches 193 in a 192 pixel image is outside it. Patterns are accepted in any of the
    // cases shown, with a leading space or in mixed case, and are noted in capitals.
    const struct {
        fits_key key;
        const char *note;
        bool superpixels;
    } cases[] = {
        {{"TRIMSEC", NAN, "[1:2000,1:"},
         "TRIMSEC '[1:2000,1:' is not [x1:x2,y1:y2]: ignored", false},
        {{"TRIMSEC", NAN, "[1:2000,1:2000]"},
         "TRIMSEC [1:2000,1:2000] is outside the 192 x 192 image: ignored",
         false},
        {{"TRIMSEC", NAN, "[1:192,0:150]"},
         "TRIMSEC '[1:192,0:150]' is not [x1:x2,y1:y2]: ignored", false},
        {{"TRIMSEC", NAN, "[1:193,1:150]"},
         "TRIMSEC [1:193,1:150] is outside the 192 x 192 image: ignored",
         false},
        {{"TRIMSEC", NAN, "[1:100,1:193]"},
         "TRIMSEC [1:100,1:193] is outside the 192 x 192 image: ignored",
         false},
        {{"BIASSEC", NAN, "[20:10,1:150]"},
         "BIASSEC '[20:10,1:150]' is not [x1:x2,y1:y2]: ignored", false},
        {{"BIASSEC", NAN, "[1:10,0:192]"},
         "BIASSEC '[1:10,0:192]' is not [x1:x2,y1:y2]: ignored", false},
        {{"BIASSEC", NAN, "[190:193,1:192]"},
         "BIASSEC [190:193,1:192] is outside the 192 x 192 image: ignored",
         false},
        {{"BAYERPAT", NAN, "TRUE"},
         "BAYERPAT 'TRUE' is not RGGB, BGGR, GRBG or GBRG: measured as mono",
         false},
        {{"BAYERPAT", NAN, " rggb"}, "Bayer RGGB: FWHM from 2x2 superpixels", true},
        {{"BAYERPAT", NAN, "gbRG"}, "Bayer GBRG: FWHM from 2x2 superpixels", true},
    };
    // The whole image measured where a section is ignored: its sky is the
    // frame's, over no bias.
    for (const auto &c : cases) {
        std::string fault;
        const frame_measure m = measured(
            camera_frame({{"EXPTIME", 60}, {"EGAIN", 1}, c.key}), fault);
        ASSERT_EQ(fault, "") << c.key.text;
        EXPECT_TRUE(has_note(m, c.note)) << notes_of(m);
        // Checked in both directions: a mono frame must not mention superpixels, whatever else its
        // notes say.
        EXPECT_EQ(has_note(m, "superpixels"), c.superpixels) << c.key.text;
        // The header has no PEDESTAL, so a number here would mean that a faulty BIASSEC had been
        // used after all.
        EXPECT_TRUE(std::isnan(m.bias_adu)) << c.key.text;
        EXPECT_NEAR(m.sky_adu, 1000, 1) << c.key.text;
    }
}

TEST_F(FrameKeys, TheBinnedPixelsScale)
{
    // A sky of 1000 e- in 60 s on pixels of p arcsec, zero point 1 and a
    // 1 cm aperture: -2.5 log10(1000 / 60 / p^2) mag/arcsec2.
    const auto sky_mag = [](double p) {
        // For 0.75 arcsec this is -2.5 log10(16.67 / 0.5625) = -3.68, and for 1.5 arcsec -2.17.
        // Doubling the pixel's side shifts the result by 1.5 mag, so a binning factor missed or
        // applied twice cannot hide in the tolerance.
        return -2.5 * std::log10(1000.0 / 60 / (p * p));
    };
    measure_inputs native;
    native.zero_point = 1;
    native.aperture_cm = 1;
    // A bias of 0 leaves the whole 1000 ADU as sky, which at the gain of 1 is the 1000 e- that
    // sky_mag assumes.
    native.offset_adu = 0;
    native.pixel_arcsec = 0.75;
    // Keeps the zero point, aperture and offset but clears the pixel scale, so the scale has to
    // come from XPIXSZ and FOCALLEN.
    measure_inputs header_only = native;
    header_only.pixel_arcsec = NAN;
    // A given pixel scale is that of the unbinned pixel and is multiplied: 0.75 x 3 = 2.25. XPIXSZ
    // already includes the binning, so 7.52 um at 1000 mm gives 206.265 x 7.52 / 1000 = 1.55
    // arcsec, and multiplying by XBINNING again would give 3.10. The factor 206.265 is the
    // arcseconds in a radian, scaled for micrometres over millimetres.
    const struct {
        const char *what;
        std::vector<fits_key> keys;
        const measure_inputs *inputs;
        double pixel_arcsec;  // NaN: pixels only
    } cases[] = {
        {"a native pixel given, unbinned", {}, &native, 0.75},
        {"a native pixel given, times XBINNING",
         {{"XBINNING", 2}, {"YBINNING", 2}}, &native, 1.5},
        {"XBINNING alone bins both axes", {{"XBINNING", 3}}, &native, 2.25},
        {"XPIXSZ is the binned pixel",
         {{"XBINNING", 2}, {"XPIXSZ", 7.52}, {"FOCALLEN", 1000}},
         &header_only, 206.264806247 * 7.52 / 1000},
        {"unequal binning: pixels only",
         {{"XBINNING", 2}, {"YBINNING", 1}}, &native, NAN},
    };
    for (const auto &c : cases) {
        std::vector<fits_key> keys = {{"EXPTIME", 60}, {"EGAIN", 1}};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        std::string fault;
        const frame_measure m = measured(camera_frame(keys), fault, *c.inputs);
        ASSERT_EQ(fault, "") << c.what;
        // Unequal binning has no single pixel scale, so there is no brightness to compare, and the
        // note must say why. The text names 2 x 1 because one row alone expects this; another
        // would need its own.
        if (std::isnan(c.pixel_arcsec)) {
            EXPECT_TRUE(std::isnan(m.sky_mag_per_arcsec2)) << c.what;
            EXPECT_TRUE(has_note(m, "binned 2 x 1: measures in pixels only"))
                << notes_of(m);
            continue;
        }
        // The sky within the mode's lean on whole ADU.
        EXPECT_NEAR(m.sky_mag_per_arcsec2, sky_mag(c.pixel_arcsec), 0.002)
            << c.what;
    }
}

// pixels times 16, as a 12-bit camera's values are in a 16-bit file.
fits_image times_16(fits_image image)
{
    // Leaves the lowest four bits of each value at zero, the grid the measurement can recognise. A
    // sky of 1000 becomes 16000, well inside the 16-bit range.
    for (double &p : image.pixels)
        p *= 16;
    return image;
}

// A square of side pixels at value, from (x0, y0).
fits_image with_square(fits_image image, long x0, long y0, long side,
                       double value)
{
    // The index assumes a frame 192 pixels wide and is not checked, so the square has to lie
    // wholly inside it.
    for (long y = y0; y < y0 + side; ++y)
        for (long x = x0; x < x0 + side; ++x)
            image.pixels[static_cast<std::size_t>(y * 192 + x)] = value;
    return image;
}

TEST_F(FrameKeys, TheSaturationFromTheHeaderTheCameraOrTheData)
{
    // The bias of 100 and the gain of 0.5 put the full well of 20000 e- at 100 + 20000 / 0.5 =
    // 40100 ADU. That is close to but not equal to the SATURATE of 40000, so the row with both
    // shows that the header wins.
    const std::vector<fits_key> plain = {
        {"EXPTIME", 60}, {"EGAIN", 0.5}, {"PEDESTAL", -100}};
    std::vector<fits_key> saturate = plain, datamax = plain;
    saturate.push_back({"SATURATE", 40000});
    datamax.push_back({"DATAMAX", 30000});
    // DATAMAX = 0 for "unknown", a SATURATE under the sky of 1000 ADU.
    std::vector<fits_key> datamax_0 = plain, saturate_600 = plain;
    datamax_0.push_back({"DATAMAX", 0});
    saturate_600.push_back({"SATURATE", 600});
    measure_inputs well, bits_12;
    well.full_well_e = 20000;
    bits_12.bits = 12;
    // A track of 5 hot pixels in a row at one value is no clipped core.
    fits_image track = camera_frame(plain);
    for (long x = 50; x < 55; ++x)
        track.pixels[static_cast<std::size_t>(100 * 192 + x)] = 20000;
    fits_image floats = camera_frame(plain);
    floats.type = FLOAT_IMG;
    // One pixel far above the sky sets the highest value, so the expected 0.9 x 5000 does not
    // depend on the noise.
    floats.pixels[500] = 5000;
    // A guessed top, the data type's or the highest float, is lowered by a tenth; a level from the
    // header, the full well, the converter's bits, the grid or a clipped core is taken as it is. A
    // core needs enough touching pixels at one value: 3 x 3 counts, while 2 x 2 or five in a row
    // do not. Where both are present, a core at 20000 comes before the full well's 40100.
    const struct {
        const char *what;
        fits_image image;
        measure_inputs inputs;
        double saturation_adu;
    } cases[] = {
        {"the data type's top, less a tenth", camera_frame(plain), {},
         0.9 * 65535},
        {"SATURATE", camera_frame(saturate), well, 40000},
        {"DATAMAX", camera_frame(datamax), {}, 30000},
        {"DATAMAX 0 is none", camera_frame(datamax_0), {}, 0.9 * 65535},
        {"a SATURATE under the sky is none", camera_frame(saturate_600), {},
         0.9 * 65535},
        {"the full well over the gain, above the bias", camera_frame(plain),
         well, 100 + 20000 / 0.5},
        {"a 12-bit ADC's top", camera_frame(plain), bits_12, 4095},
        {"a 12-bit ADC's top, times 16", times_16(camera_frame(plain)),
         bits_12, 4095 * 16},
        {"values on a grid of 16: its top", times_16(camera_frame(plain)), {},
         65520},
        {"a clipped core of 3 x 3 at one value",
         with_square(camera_frame(plain), 90, 90, 3, 20000), {}, 20000},
        {"a clipped core under the full well's level",
         with_square(camera_frame(plain), 90, 90, 3, 20000), well, 20000},
        {"a clipped core of 2 x 2 is too few pixels",
         with_square(camera_frame(plain), 90, 90, 2, 20000), {},
         0.9 * 65535},
        {"a track of hot pixels", track, {}, 0.9 * 65535},
        {"floats: their highest value, less a tenth", floats, {}, 0.9 * 5000},
    };
    for (const auto &c : cases) {
        std::string fault;
        const frame_measure m = measured(c.image, fault, c.inputs);
        ASSERT_EQ(fault, "") << c.what;
        EXPECT_DOUBLE_EQ(m.saturation_adu, c.saturation_adu) << c.what;
        // The expectation is read from the row's own name: those containing " is none" must have
        // the note, the others must not. Rewording a name can therefore change what is tested.
        EXPECT_EQ(has_note(m, "not above the sky: ignored"),
                  std::string(c.what).find(" is none") != std::string::npos)
            << c.what;
    }
}

// A 16-bit frame of 4 x 4 Gaussian stars of peak ADU over the sky, each
// clipped at clip.
fits_image starry_frame(double peak, double clip)
{
    fits_image image = camera_frame({{"EXPTIME", 60}, {"EGAIN", 1}});
    // Centres run from 30 to 162 in steps of 44. add_star reaches 12 pixels each way, so the stars
    // neither overlap nor touch the frame's edge.
    for (long sy = 0; sy < 4; ++sy)
        for (long sx = 0; sx < 4; ++sx)
            add_star(image.pixels, 192, 30 + 44 * sx, 30 + 44 * sy, peak);
    for (double &p : image.pixels)
        p = std::fmin(p, clip);
    return image;
}

TEST_F(FrameKeys, StarsReachingTheClipAreNotMeasured)
{
    // The same stars, clipped at 20000 ADU by the camera, or below it.
    std::string fault;
    // Sky and peak add up to about 16000 ADU, below the clip, so all 4 x 4 stars keep their shape
    // and are counted.
    const frame_measure whole = measured(starry_frame(15000, 20000), fault);
    ASSERT_EQ(fault, "");
    EXPECT_EQ(whole.stars, 16);
    // The peaks would reach 31000 ADU. At the default FWHM of 3.5 pixels a diagonal neighbour of
    // the centre still gets about 19080 + 1000, just over 20000, so each star has a flat 3 x 3
    // core. A slightly lower peak or narrower star would lose those corners and with them the
    // clipped core.
    const frame_measure clipped = measured(starry_frame(30000, 20000), fault);
    ASSERT_EQ(fault, "");
    // No header key or input gives this level; it is found from the clipped cores themselves, and
    // the stars that reach it are then left out.
    EXPECT_EQ(clipped.saturation_adu, 20000);
    EXPECT_EQ(clipped.stars, 0);
}

}  // namespace
