// The camera measured by photon transfer from synthetic bias, dark and
// flat frames (calibration_frames.h): each expected value is the camera's
// as the frames were made, and the sorting, grouping and bad input cases
// by their construction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "calibrate.h"
#include "calibration_frames.h"

namespace {

// Makes a new folder under /tmp. mkdtemp writes over the six X's in the string's own buffer, so
// folder holds the real name on return. A failure gives "", and the caller removes the folder when
// done.
std::string made_folder(const char *name)
{
    std::string folder = std::string("/tmp/maglim-") + name + "-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return "";
    return folder;
}

// True if part stands anywhere in one of the notes, so callers may give just the fragment that
// matters. An empty list of notes gives false.
bool has_note(const std::vector<std::string> &notes, const std::string &part)
{
    for (const std::string &n : notes)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

// The notes one to a line, to be printed with a failed expectation.
std::string joined(const std::vector<std::string> &notes)
{
    std::string all;
    for (const std::string &n : notes)
        all += n + "\n";
    return all;
}

// The whole file as it lies on disk: binary mode and the stream buffer's iterators keep white
// space and line ends as they are. A file that can't be opened gives an empty string.
std::string bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The keys that decide a frame's row. Gain and offset are fixed here, so frames made with these
// keys can differ in temperature alone.
std::vector<fits_key> setting_keys(double temperature_c = -10)
{
    return {{"GAIN", 100}, {"OFFSET", 10}, {"CCD-TEMP", temperature_c}};
}

// A camera's set: 2 biases, 2 darks of 300 s, and flat pairs from nearly
// empty to past the full well, each pair's second 3% brighter.
class CameraSet : public testing::Test {
protected:
    // Runs once for all the tests of the suite, which share these frames and must leave them as
    // they are. The order of the add calls is part of the contract, as the tests name frames by
    // index: 0 and 1 the biases, 2 and 3 the darks, then flat pair k (from 0) at 4 + 2k and 5 +
    // 2k.
    static void SetUpTestSuite()
    {
        folder_ = made_folder("calibrate");
        camera_.width = 768;
        camera_.height = 512;
        camera_.glow_e_per_s = 20;
        // Worked out once the camera's fields are set, and given to every frame, so that the two
        // frames of a pair hold the same pattern.
        const camera_patterns patterns = patterns_of(camera_);
        unsigned seed = 1;
        // Writes one frame and notes its path. The seed is both the file's number and the frame's
        // own seed: the path takes it before seed++ moves it on for the next frame.
        const auto add = [&](const std::string &type, double exposure_s,
                             double light) {
            const std::string path =
                folder_ + "/" + std::to_string(seed) + ".fits";
            ASSERT_TRUE(write_calibration_frame(
                path, camera_, patterns,
                {type, exposure_s, light, seed++, setting_keys()}));
            frames_.push_back(path);
        };
        add("Bias Frame", 0, 0);
        add("Bias Frame", 0, 0);
        add("Dark Frame", 300, 0);
        add("Dark Frame", 300, 0);
        // Light in e- per pixel. The flats last 1 s, so the rate given equals the level reached.
        // The first pair is the nearly empty one, and the last two, 22000 and 26000, are the ones
        // expected to be saturated.
        for (const double level_e : {4, 2000, 6000, 12000, 17000, 19500,
                                     22000, 26000}) {
            add("Flat Field", 1, level_e);
            add("Flat Field", 1, level_e * 1.03);
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
    // Hands the frames over in one list, without naming their kinds, so that calibrate has to sort
    // them by IMAGETYP.
    static calibration_outcome calibrated(unsigned threads)
    {
        calibration_input input;
        input.frames = frames_;
        return calibrate(input, threads);
    }
    // Static because GoogleTest makes a new fixture object for each test, while the set is made
    // once by a static function.
    static std::string folder_;
    static synthetic_camera camera_;
    static std::vector<std::string> frames_;
};
std::string CameraSet::folder_;
synthetic_camera CameraSet::camera_;
std::vector<std::string> CameraSet::frames_;

TEST_F(CameraSet, MeasuresTheCameraItWasMadeAs)
{
    const calibration_outcome outcome = calibrated(2);
    ASSERT_TRUE(outcome.faults.empty()) << joined(outcome.faults);
    // All frames share gain, offset and temperature, hence a single row.
    ASSERT_EQ(outcome.rows.size(), 1u);
    const calibration_row &row = outcome.rows[0];
    const std::string notes = joined(row.notes);
    EXPECT_EQ(row.setting, "100");
    EXPECT_EQ(row.offset, 10);
    EXPECT_EQ(row.temperature_c, -10);
    // One bias pair, one dark pair and eight flat pairs. The nearly empty and the saturated pairs
    // count too.
    EXPECT_EQ(row.pairs, 10);
    // The bias with its pattern's mean (3 ADU over 393216 pixels).
    EXPECT_NEAR(row.bias_adu, camera_.bias_adu, 0.1);
    // The measured value over the true one, so that the tolerance is a relative one: 0.02 is 2% of
    // the gain.
    EXPECT_NEAR(row.gain_e_per_adu / camera_.gain_e_per_adu, 1, 0.02)
        << notes;
    EXPECT_NEAR(row.read_noise_e / camera_.read_noise_e, 1, 0.03);
    EXPECT_NEAR(row.dark_e_per_s / camera_.dark_e_per_s, 1, 0.05);
    EXPECT_NEAR(row.full_well_e / camera_.full_well_e, 1, 0.05) << notes;
    // Every hot pixel stands far above the threshold: the share drawn.
    EXPECT_NEAR(row.hot_pixel_share / camera_.hot_share, 1, 0.1);
    EXPECT_TRUE(has_note(row.notes, "amp glow")) << notes;
    // Indices 16 and 18 begin the flat pairs at 22000 and 26000 e-: 4 + 2 x 6 and 4 + 2 x 7. A
    // note on a pair names both its frames, joined by a comma.
    for (const std::size_t first : {16, 18})
        EXPECT_TRUE(has_note(row.notes, frames_[first] + ", " +
                                            frames_[first + 1] +
                                            ": saturated"))
            << notes;
    // Index 12 begins the 17000 e- pair, whose brighter frame is at 17510 e-. The path with its
    // comma is how a pair's note starts, so no note at all may name this pair.
    EXPECT_FALSE(has_note(row.notes, frames_[12] + ", ")) << notes;
    // Frames 4 and 5 are the flats at 4 e-, too faint to tell of the gain.
    EXPECT_TRUE(has_note(row.notes, frames_[4] + ", " + frames_[5] +
                                        ": nearly empty"))
        << notes;
    EXPECT_FALSE(has_note(row.notes, "ADC-limited")) << notes;
    EXPECT_FALSE(has_note(row.notes, "grid")) << notes;
    // A point a flat pair, rising with the light until the full well.
    ASSERT_EQ(row.transfer_curve.size(), 8u);
    // Points 1 and 5 are the pairs at 2000 and 19500 e-. Point 0 is nearly empty and points 6 and
    // 7 are saturated, so those three are kept out of the comparison.
    EXPECT_LT(row.transfer_curve[1].second, row.transfer_curve[5].second);
}

TEST_F(CameraSet, ReadsTheFramesWithoutWritingThemAndAlikeOnAnyThreads)
{
    // Read before the first calibration of this test, to be compared byte by byte after both have
    // run.
    std::vector<std::string> before;
    for (const std::string &path : frames_)
        before.push_back(bytes_of(path));
    const calibration_outcome one = calibrated(1), three = calibrated(3);
    for (std::size_t i = 0; i < frames_.size(); ++i)
        EXPECT_EQ(bytes_of(frames_[i]), before[i]) << frames_[i];
    ASSERT_EQ(one.rows.size(), 1u);
    ASSERT_EQ(three.rows.size(), 1u);
    // Equal to the last bit, not just near: neither the number of threads nor the order in which
    // they end may change a sum. The notes must also come in the same order.
    EXPECT_EQ(one.rows[0].gain_e_per_adu, three.rows[0].gain_e_per_adu);
    EXPECT_EQ(one.rows[0].dark_e_per_s, three.rows[0].dark_e_per_s);
    EXPECT_EQ(one.rows[0].notes, three.rows[0].notes);
}

// Without flats there is no gain, but the hot pixels and the glow are the
// darks' own.
TEST_F(CameraSet, FindsHotPixelsAndGlowWithoutFlats)
{
    calibration_input input;
    // The first four frames in the order of SetUpTestSuite: two biases and two darks.
    input.frames.assign(frames_.begin(), frames_.begin() + 4);
    const calibration_outcome outcome = calibrate(input, 2);
    ASSERT_EQ(outcome.rows.size(), 1u);
    const calibration_row &row = outcome.rows[0];
    const std::string notes = joined(row.notes);
    // NaN stands for a value that could not be measured. The dark current is in e-/s, so without a
    // gain to turn ADU into electrons it is NaN as well.
    EXPECT_TRUE(std::isnan(row.gain_e_per_adu));
    EXPECT_TRUE(std::isnan(row.dark_e_per_s));
    EXPECT_NEAR(row.hot_pixel_share / camera_.hot_share, 1, 0.1);
    EXPECT_TRUE(has_note(row.notes, "amp glow")) << notes;
}

// A 12-bit camera whose file holds its values times 16, its converter's
// top below the full well: the gain per camera ADU, the full well where
// the converter clips.
TEST(Calibrate, FindsACoarserGridAndAConverterLimitedFullWell)
{
    const std::string folder = made_folder("calibrate-grid");
    synthetic_camera camera;
    camera.width = 768;
    camera.height = 512;
    // A top value of 4095. The well of 60000 e- would need 60000 / 3.2 = 18750 ADU over the bias,
    // so the converter clips long before the pixels fill.
    camera.bits = 12;
    camera.gain_e_per_adu = 3.2;
    camera.bias_adu = 100;
    camera.pattern_adu = 0.5;
    camera.read_noise_e = 6;
    camera.full_well_e = 60000;
    const camera_patterns patterns = patterns_of(camera);
    calibration_input input;
    // The 14 frames take seeds 40 to 53, apart from the 1 to 20 of the camera's set.
    unsigned seed = 40;
    const auto add = [&](const std::string &type, double exposure_s,
                         double light) {
        const std::string path = folder + "/" + std::to_string(seed) + ".fit";
        ASSERT_TRUE(write_calibration_frame(
            path, camera, patterns,
            {type, exposure_s, light, seed++, setting_keys()}));
        input.frames.push_back(path);
    };
    add("BIAS", 0, 0);
    add("BIAS", 0, 0);
    // The converter clips at 12784 e-: no flat's uniform tiles just below.
    for (const double level_e : {1000, 3000, 6000, 9000, 11000, 16000}) {
        add("FLAT", 1, level_e);
        add("FLAT", 1, level_e * 1.02);
    }
    const calibration_outcome outcome = calibrate(input, 2);
    // Removed before the first assertion, since a failed ASSERT leaves the test at once and would
    // leave the folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(outcome.rows.size(), 1u);
    const calibration_row &row = outcome.rows[0];
    const std::string notes = joined(row.notes);
    // Per ADU of the camera, not of the file: the file's steps of 16 would make it 3.2 / 16 = 0.2
    // e-/ADU.
    EXPECT_NEAR(row.gain_e_per_adu / camera.gain_e_per_adu, 1, 0.02) << notes;
    // The read noise with the converter's own, 1/sqrt(12) of its ADU.
    const double read_noise_e =
        std::hypot(camera.read_noise_e, camera.gain_e_per_adu / std::sqrt(12));
    // Both noises added in quadrature: 3.2 / sqrt(12) = 0.92 e- with 6 e- makes 6.07 e-.
    EXPECT_NEAR(row.read_noise_e / read_noise_e, 1, 0.03);
    // The bias, unlike the gain, is given in the file's ADU: 16 x 100 = 1600.
    EXPECT_NEAR(row.bias_adu, 16 * camera.bias_adu, 0.5);
    // The converter's top, 4095, over the bias.
    const double full_well_e = (4095 - camera.bias_adu) * camera.gain_e_per_adu;
    EXPECT_NEAR(row.full_well_e / full_well_e, 1, 0.05) << notes;
    EXPECT_TRUE(has_note(row.notes, "ADC-limited")) << notes;
    EXPECT_TRUE(has_note(row.notes, "grid of 16 ADU")) << notes;
    EXPECT_EQ(row.grid_adu, 16);
    // No dark was added to this set, so the dark current can't be had although the gain is known.
    EXPECT_TRUE(has_note(row.notes, "fewer than 2 dark frames")) << notes;
    EXPECT_TRUE(std::isnan(row.dark_e_per_s));
}

// A frame of a sorting case: its IMAGETYP, exposure, light and keys, its
// size, and the list that names it (0 the frames sorted by IMAGETYP, 1
// --bias-frames, 2 each list twice, 3 the frames twice, as DIR/N.fits and
// DIR/./N.fits, 4 the frames listed as a shell's glob sorts them (10
// before 9), -1 a file that is not FITS, -2 one whose pixels are cut
// short).
struct case_frame {
    // Frames are made in the order listed and named 1.fits, 2.fits and so on, which is how the
    // checks refer to them.
    std::string type;
    // The light is a rate, so the level reached is rate times exposure: a longer flat of the same
    // level needs a lower rate.
    double exposure_s = 0, light_e_per_s = 0;
    std::vector<fits_key> keys = setting_keys();
    long width = 256, height = 256;
    int list = 0;
};

// One row of the table below: the frames to make, the setting to force (empty for the headers'
// own) and the check. The check gets the outcome and the folder, which it needs where it compares
// whole paths.
struct sorting_case {
    const char *name;
    std::vector<case_frame> frames;
    std::string setting;  // --setting
    std::function<void(const calibration_outcome &, const std::string &)>
        check;
};

// Gain and offset come as ready keys, so a case can give them as a number or, with NAN for the
// number, as text.
std::vector<fits_key> keys_of(fits_key gain, fits_key offset, double t_c)
{
    return {gain, offset, {"CCD-TEMP", t_c}};
}

// Defined ahead of sorting_cases, which copies them: globals within one source file are
// initialised in the order they are defined.
const fits_key gain_100 = {"GAIN", 100}, offset_10 = {"OFFSET", 10};

// Takes the frame by value, as the helpers below do, so the shared bias, dark and flat stay
// unchanged and calls can be nested.
case_frame with(case_frame f, const std::function<void(case_frame &)> &change)
{
    change(f);
    return f;
}

case_frame typed(case_frame f, const char *type)
{
    f.type = type;
    return f;
}

// Replaces all the frame's keys instead of adding to them, so a key left out of the list is
// missing from the frame.
case_frame keyed(case_frame f, std::vector<fits_key> keys)
{
    f.keys = std::move(keys);
    return f;
}

// The plain frames the cases vary: a 60 s dark, a 1 s flat of 8000 e- and a 1 s flat of just 4 e-,
// which a pair's note calls nearly empty.
const case_frame bias{"Bias"}, dark{"Dark", 60}, flat{"Flat", 1, 8000},
                 empty_flat{"Flat", 1, 4};

// Adds to the keys the frame has, so gain, offset and temperature stay and the frame keeps its
// row.
case_frame taken(case_frame f, const char *date_obs)
{
    f.keys.push_back({"DATE-OBS", NAN, date_obs});
    return f;
}
using outcome = const calibration_outcome &;
using text = const std::string &;

const std::vector<sorting_case> sorting_cases = {
    {"IMAGETYP in any case and spacing",
     {typed(bias, " zero "), typed(bias, "BIAS FRAME"),
      typed(dark, "dark frame"), typed(dark, "DARK"),
      typed(flat, "Flat Frame"), typed(flat, "flat field")},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // One pair of each kind: had a spelling not been known, its frame would have had no
         // partner.
         EXPECT_EQ(o.rows[0].pairs, 3);
         EXPECT_FALSE(std::isnan(o.rows[0].gain_e_per_adu));
         EXPECT_FALSE(std::isnan(o.rows[0].dark_e_per_s));
         // A flat pair at 40% of the full well: no turnover.
         EXPECT_TRUE(std::isnan(o.rows[0].full_well_e));
         EXPECT_TRUE(has_note(o.rows[0].notes, "full well not reached"));
     }},
    {"flat darks, the flats' zero without a bias",
     {typed(with(dark, [](case_frame &f) { f.exposure_s = 1; }),
            "DARKFLAT"),
      typed(with(dark, [](case_frame &f) { f.exposure_s = 1; }),
            "Flat Dark"),
      flat, flat},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // 0.8 e-/ADU is the gain expected of the camera with its defaults. The frames here are
         // 256 x 256, a sixth of the pixels of the 768 x 512 set, and the tolerance is 5% instead
         // of 2%.
         EXPECT_NEAR(o.rows[0].gain_e_per_adu / 0.8, 1, 0.05);
         // The flat darks serve as the flats' zero level, but are not reported as a bias.
         EXPECT_TRUE(std::isnan(o.rows[0].bias_adu));
         EXPECT_TRUE(has_note(o.rows[0].notes, "fewer than 2 bias"));
     }},
    {"each flat pair over the flat darks of its exposure",
     {typed(with(dark, [](case_frame &f) { f.exposure_s = 1; }), "DARKFLAT"),
      typed(with(dark, [](case_frame &f) { f.exposure_s = 1; }), "DARKFLAT"),
      typed(with(dark, [](case_frame &f) { f.exposure_s = 600; }), "DARKFLAT"),
      typed(with(dark, [](case_frame &f) { f.exposure_s = 600; }), "DARKFLAT"),
      flat, flat,
      with(flat, [](case_frame &f) {
          // 8000 / 600 = 13.3 e-/s over 600 s gives the same 8000 e- as the 1 s flats.
          f.exposure_s = 600;
          f.light_e_per_s = 8000.0 / 600;
      }),
      with(flat, [](case_frame &f) {
          f.exposure_s = 600;
          f.light_e_per_s = 8000.0 / 600;
      })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // The same light in both, the 600 s flats' 300 e- of dark taken
         // out by their own flat darks.
         ASSERT_EQ(o.rows[0].transfer_curve.size(), 2u);
         // The 300 e- are 3.75% of 8000, so taking the wrong flat darks from either pair would
         // move the ratio far out of the 0.5% allowed.
         EXPECT_NEAR(o.rows[0].transfer_curve[0].first /
                         o.rows[0].transfer_curve[1].first,
                     1, 0.005);
         EXPECT_NEAR(o.rows[0].gain_e_per_adu / 0.8, 1, 0.05);
     }},
    {"flats paired in their names' natural order, not a glob's",
     {bias, bias, bias, bias, bias, bias, bias, bias, empty_flat,
      with(empty_flat, [](case_frame &f) { f.list = 4; }), flat, flat},
     "",
     [](outcome o, text folder) {
         ASSERT_EQ(o.rows.size(), 1u);
         // Eight biases come first so that the faint flats are 9 and 10. Sorted as text, the flats
         // run 10, 11, 12, 9, which would pair a faint flat with a bright one twice. In number
         // order 9 goes with 10 and 11 with 12.
         EXPECT_TRUE(has_note(o.rows[0].notes,
                              folder + "/9.fits, " + folder +
                                  "/10.fits: nearly empty"))
             << joined(o.rows[0].notes);
         EXPECT_NEAR(o.rows[0].gain_e_per_adu / 0.8, 1, 0.05);
     }},
    {"flats paired in DATE-OBS order where every one has it",
     {bias, bias, taken(empty_flat, "2026-03-01T20:03:00"),
      taken(flat, "2026-03-01T20:01:00"),
      taken(empty_flat, "2026-03-01T20:04:00"),
      taken(flat, "2026-03-01T20:02:00")},
     "",
     [](outcome o, text folder) {
         ASSERT_EQ(o.rows.size(), 1u);
         // By time the order is 4, 6, 3, 5, so the faint flats 3 and 5 pair up. By name 3 would go
         // with 4, a faint one with a bright one.
         EXPECT_TRUE(has_note(o.rows[0].notes,
                              folder + "/3.fits, " + folder +
                                  "/5.fits: nearly empty"))
             << joined(o.rows[0].notes);
         EXPECT_NEAR(o.rows[0].gain_e_per_adu / 0.8, 1, 0.05);
     }},
    {"lights left out, masters and stacks refused",
     {typed(flat, "Light Frame"), typed(bias, "Master Bias"),
      keyed(bias, {gain_100, offset_10, {"CCD-TEMP", -10},
                   {"NCOMBINE", 5}}),
      bias, bias},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // Only frames 4 and 5 are left to pair. Frame 3 says "Bias" like them, and it is NCOMBINE
         // that gives it away as a stack.
         EXPECT_EQ(o.rows[0].pairs, 1);
         EXPECT_TRUE(has_note(o.rows[0].notes, "1.fits: a light frame"));
         EXPECT_TRUE(has_note(o.rows[0].notes, "2.fits: a master"));
         EXPECT_TRUE(has_note(o.rows[0].notes, "3.fits: a master"));
     }},
    {"settings compare as numbers, 100 = 100.0",
     {bias, keyed(bias, keys_of({"GAIN", NAN, "100.0"}, offset_10, -10))},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // The number 100 and the text "100.0" share one row, printed in the shorter form.
         EXPECT_EQ(o.rows[0].setting, "100");
         EXPECT_EQ(o.rows[0].pairs, 1);
     }},
    {"another gain or offset is another setting",
     {bias, keyed(bias, keys_of({"GAIN", 200}, offset_10, -10)),
      keyed(bias, keys_of(gain_100, {"OFFSET", 20}, -10))},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 3u);
         // Each row holds a lone bias, and its note must point to the setting where another one
         // was found.
         for (const calibration_row &r : o.rows) {
             EXPECT_EQ(r.pairs, 0);
             EXPECT_TRUE(has_note(r.notes, "the other bias frame is at "
                                           "setting"))
                 << joined(r.notes);
         }
     }},
    {"text settings compare as text",
     {keyed(bias, keys_of({"GAIN", NAN, "HCG"}, offset_10, -10)),
      keyed(bias, keys_of({"GAIN", NAN, " HCG "}, offset_10, -10)),
      keyed(bias, keys_of({"GAIN", NAN, "hcg"}, offset_10, -10))},
     "",
     [](outcome o, text) {
         // Spaces around the text don't count but its case does: "HCG" and " HCG " make a pair,
         // "hcg" a row of its own.
         ASSERT_EQ(o.rows.size(), 2u);
         EXPECT_EQ(o.rows[0].setting, "HCG");
         EXPECT_EQ(o.rows[0].pairs, 1);
         EXPECT_EQ(o.rows[1].setting, "hcg");
     }},
    {"--setting over the headers' settings",
     {bias, keyed(bias, keys_of({"GAIN", 200}, offset_10, -10))},
     "HCG",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].setting, "HCG");
         EXPECT_EQ(o.rows[0].pairs, 1);
     }},
    {"--setting over the headers' offsets too",
     {bias, keyed(bias, keys_of(gain_100, {"OFFSET", 20}, -10))},
     "HCG",
     [](outcome o, text) {
         // Offsets 10 and 20 would make two rows by the headers. Under a forced setting they pair,
         // and the row has no offset to give.
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 1);
         EXPECT_TRUE(std::isnan(o.rows[0].offset));
     }},
    {"rows in the settings' order: numbers by value, then words",
     {keyed(bias, keys_of({"GAIN", NAN, "HCG"}, offset_10, -10)),
      keyed(bias, keys_of(gain_100, {"OFFSET", 5}, -10)),
      keyed(bias, keys_of({"GAIN", 20}, offset_10, -10)),
      keyed(bias, keys_of(gain_100, {"OFFSET", 40}, -10)),
      keyed(bias, keys_of({"GAIN", 0}, offset_10, -10)),
      keyed(bias, keys_of(gain_100, {"OFFSET", 100}, -10))},
     "",
     [](outcome o, text) {
         std::string order;
         for (const calibration_row &r : o.rows)
             order += r.setting + "/" + std::to_string(int(r.offset)) + " ";
         // Compared as text, gain 100 would come before 20 and offset 100 before 40 and 5. Rows of
         // equal gain go by offset.
         EXPECT_EQ(order, "0/10 20/10 100/5 100/40 100/100 HCG/10 ");
     }},
    {"temperatures within 1 C together, 2 C apart",
     {bias, keyed(bias, keys_of(gain_100, offset_10, -10.6)),
      keyed(bias, keys_of(gain_100, offset_10, -12.5))},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 2u);
         // The colder row comes first. Its frame is 1.9 C from the nearest of the others, too far
         // to join them.
         EXPECT_EQ(o.rows[0].temperature_c, -12.5);
         // Either of the two warmer frames may be the one the note names.
         EXPECT_TRUE(has_note(o.rows[0].notes, "is at -10.6 C") ||
                     has_note(o.rows[0].notes, "is at -10.0 C"))
             << joined(o.rows[0].notes);
         // The mean of the pair: (-10 - 10.6) / 2 = -10.3.
         EXPECT_EQ(o.rows[1].temperature_c, -10.3);
         EXPECT_EQ(o.rows[1].pairs, 1);
     }},
    {"frames without CCD-TEMP (an uncooled camera) one group",
     {keyed(bias, {gain_100, offset_10}), keyed(bias, {gain_100, offset_10})},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 1);
         EXPECT_TRUE(std::isnan(o.rows[0].temperature_c));
     }},
    {"frames of other sizes not paired",
     {bias, with(bias, [](case_frame &f) { f.width = 384; })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 0);
         EXPECT_TRUE(has_note(o.rows[0].notes,
                              "1.fits: not paired: 256 x 256 pixels, the "
                              "other bias frame 384 x 256"))
             << joined(o.rows[0].notes);
         EXPECT_TRUE(std::isnan(o.rows[0].bias_adu));
     }},
    {"darks of other exposures not paired",
     {bias, bias, dark, with(dark, [](case_frame &f) {
          f.exposure_s = 120;
      })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_TRUE(has_note(o.rows[0].notes,
                              "3.fits: not paired: 60 s, the other dark "
                              "frame 120 s"))
             << joined(o.rows[0].notes);
         EXPECT_TRUE(std::isnan(o.rows[0].dark_e_per_s));
         // Darks that can't be paired don't keep the biases from being measured.
         EXPECT_FALSE(std::isnan(o.rows[0].bias_adu));
     }},
    {"hot pixels without flats: no gain, the share the camera's",
     {bias, bias, dark, dark},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_TRUE(std::isnan(o.rows[0].dark_e_per_s));
         // 0.2% of the pixels at 50 e-/s, 3000 e- in 60 s: all found.
         EXPECT_NEAR(o.rows[0].hot_pixel_share / 0.002, 1, 0.25);
         EXPECT_TRUE(has_note(o.rows[0].notes, "no gain: no dark current"));
     }},
    {"an unreadable file, the others measured",
     {with(bias, [](case_frame &f) { f.list = -1; }), bias, bias},
     "",
     [](outcome o, text folder) {
         ASSERT_EQ(o.faults.size(), 1u);
         // rfind from position 0 is a test of the beginning: the fault must start with the file's
         // path.
         EXPECT_EQ(o.faults[0].rfind(folder + "/1.fits: ", 0), 0u)
             << o.faults[0];
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 1);
     }},
    {"a pair's frame cut short: its fault, the other pairs measured",
     {with(bias, [](case_frame &f) { f.list = -2; }), bias, dark, dark},
     "",
     [](outcome o, text folder) {
         ASSERT_EQ(o.faults.size(), 1u);
         EXPECT_EQ(o.faults[0].rfind(folder + "/1.fits: truncated", 0),
                   0u)
             << o.faults[0];
         ASSERT_EQ(o.rows.size(), 1u);
         // The pair left is that of the darks. The cut frame took the only bias pair with it.
         EXPECT_EQ(o.rows[0].pairs, 1);
     }},
    {"--bias-frames over IMAGETYP",
     {with(typed(bias, "LIGHT"), [](case_frame &f) { f.list = 1; }),
      with(typed(bias, "LIGHT"), [](case_frame &f) { f.list = 1; })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 1);
     }},
    {"a light of a setting without calibration frames",
     {keyed(typed(flat, "LIGHT"), keys_of({"GAIN", 300}, offset_10, -10)),
      bias, bias},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // The note is among the outcome's own, not a row's: gain 300 has no calibration frames
         // and so no row to hold it.
         EXPECT_TRUE(has_note(o.notes, "1.fits: a light frame"));
     }},
    {"a frame named twice is read once, the list's kind over IMAGETYP",
     {with(typed(bias, "FLAT"), [](case_frame &f) { f.list = 2; })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // Named twice in each list, yet one frame: counted twice, it would be paired with itself
         // and differ by nothing.
         EXPECT_EQ(o.rows[0].pairs, 0);
         EXPECT_TRUE(has_note(o.rows[0].notes,
                              "1.fits: the only bias frame"))
             << joined(o.rows[0].notes);
     }},
    {"a frame named twice under two spellings is read once",
     {with(bias, [](case_frame &f) { f.list = 3; })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         EXPECT_EQ(o.rows[0].pairs, 0);
         // The difference of a frame with itself is zero, which would pass for a camera without
         // noise, so NaN is asked for.
         EXPECT_TRUE(std::isnan(o.rows[0].read_noise_e));
     }},
    {"a section smaller than a tile",
     {with(bias, [](case_frame &f) { f.width = 100; }),
      with(bias, [](case_frame &f) { f.width = 100; })},
     "",
     [](outcome o, text) {
         ASSERT_EQ(o.rows.size(), 1u);
         // The frames are 100 x 256: one side under 128 is enough to keep them from being paired.
         EXPECT_EQ(o.rows[0].pairs, 0);
         EXPECT_TRUE(has_note(o.rows[0].notes, "under 128 x 128"));
     }},
};

TEST(Calibrate, SortsGroupsAndPairsTheFrames)
{
    for (const sorting_case &c : sorting_cases) {
        // Puts the case's name into the message of any failure below, the ones inside the check
        // included.
        SCOPED_TRACE(c.name);
        const std::string folder = made_folder("calibrate-sorting");
        calibration_input input;
        input.setting = c.setting;
        unsigned seed = 1;
        for (const case_frame &f : c.frames) {
            const std::string path =
                folder + "/" + std::to_string(seed) + ".fits";
            // A camera for each frame, since a case may mix sizes. All else keeps its defaults.
            synthetic_camera camera;
            camera.width = f.width;
            camera.height = f.height;
            if (f.list == -1)
                std::ofstream(path) << "not a FITS file\n";
            else
                ASSERT_TRUE(write_calibration_frame(
                    path, camera, patterns_of(camera),
                    {f.type, f.exposure_s, f.light_e_per_s, seed, f.keys}));
            // Cut after it is written: three FITS blocks of 2880 bytes, 8640 in all, are left of
            // the file.
            if (f.list == -2)
                std::filesystem::resize_file(path, 2880 * 3);
            // Moved on before the second spelling is built below, which therefore takes seed - 1
            // as this frame's number.
            ++seed;
            (f.list == 1 ? input.bias_frames : input.frames).push_back(path);
            if (f.list == 3)
                input.frames.push_back(folder + "/./" +
                                       std::to_string(seed - 1) + ".fits");
            // With the push above, the path ends up twice in frames and twice in bias_frames.
            if (f.list == 2) {
                input.frames.push_back(path);
                input.bias_frames.push_back(path);
                input.bias_frames.push_back(path);
            }
        }
        // One such frame is enough to have the whole list sorted, as text, where "10.fits" comes
        // before "9.fits".
        if (std::any_of(c.frames.begin(), c.frames.end(),
                        [](const case_frame &f) { return f.list == 4; }))
            std::sort(input.frames.begin(), input.frames.end());
        // A failed ASSERT within the check leaves only the check, so the folder is still removed
        // and the next cases still run.
        c.check(calibrate(input, 2), folder);
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
