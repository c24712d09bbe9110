// Bayer frames measured per channel: frames made pixel by pixel whose R,
// G and B pixels have skies and noises of their own, the pattern placed
// on them by BAYERPAT (or COLORTYP, or --bayer), XBAYROFF, YBAYROFF and
// ROWORDER; each row's sky, noise and read noise against the truth drawn,
// and the stars' FWHM from the superpixels in every row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bayer_pattern.h"
#include "fits_fixture.h"
#include "frame.h"
#include "measure.h"

namespace {

class BayerFrames : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/maglim-bayer-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // The rows of image, written and measured, which must be had.
    std::vector<frame_measure> rows_of(const fits_image &image,
                                       const measure_inputs &inputs)
    {
        const std::string path = folder_ + "/bayer.fits";
        EXPECT_TRUE(write_fits(path, image));
        frame read;
        std::string fault;
        std::vector<frame_measure> rows;
        EXPECT_TRUE(read_frame(path, read, fault)) << fault;
        EXPECT_TRUE(measure_frame(read, inputs, rows, fault)) << fault;
        return rows;
    }
    std::string folder_;
};

// Each channel's sky in e- per pixel over the exposure: apart enough that
// a channel read from another's pixels is far off.
constexpr double sky_e[3] = {800, 2000, 400};  // R, G, B
constexpr double read_noise_e = 20, bias_adu = 100, exposure_s = 10;

// A frame of width x height whose file pixel (x, y) is of the channel
// colours[y % 2][x % 2] ('R', 'G', 'B'), sky and read noise of that
// channel's, gain 1: an even sky of Gaussian noise.
fits_image channel_frame(const char *const colours[2], long width, long height,
                         std::vector<fits_key> keys)
{
    std::mt19937_64 random(20261221);
    std::normal_distribution<double> normal(0, 1);
    fits_image image;
    image.type = FLOAT_IMG;
    image.sizes = {width, height};
    keys.push_back({"EXPTIME", exposure_s});
    keys.push_back({"EGAIN", 1});
    image.keys = keys;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            const char colour = colours[y % 2][x % 2];
            const double sky = sky_e[colour == 'R' ? 0 : colour == 'G' ? 1 : 2];
            image.pixels.push_back(
                bias_adu + sky +
                std::sqrt(sky + read_noise_e * read_noise_e) * normal(random));
        }
    return image;
}

measure_inputs channel_inputs()
{
    measure_inputs inputs;
    inputs.offset_adu = bias_adu;
    inputs.offset_by_option = true;
    inputs.aperture_cm = 10;
    inputs.pixel_arcsec = 1.5;
    inputs.channel_zero_points = {1000, 4000, 500};
    return inputs;
}

TEST(BayerPattern, ChannelOfEachPixelByTheKeys)
{
    // The colour of the file's pixels (0, 0), (1, 0), (0, 1), (1, 1) as
    // the keys place the pattern, worked by hand: an offset moves the
    // pattern's start, bottom-up rows count from the last (odd or even).
    const struct {
        const char *pattern;
        long x_offset, y_offset;
        bool bottom_up;
        long height;
        const char *colours;
    } cases[] = {
        {"RGGB", 0, 0, false, 8, "RGGB"}, {"BGGR", 0, 0, false, 8, "BGGR"},
        {"GRBG", 0, 0, false, 8, "GRBG"}, {"GBRG", 0, 0, false, 8, "GBRG"},
        {"RGGB", 1, 0, false, 8, "GRBG"}, {"RGGB", 0, 1, false, 8, "GBRG"},
        {"RGGB", 1, 1, false, 8, "BGGR"}, {"RGGB", -1, 0, false, 8, "GRBG"},
        {"RGGB", 3, 2, false, 8, "GRBG"}, {"RGGB", 0, 0, true, 8, "GBRG"},
        {"RGGB", 0, 0, true, 7, "RGGB"},  {"BGGR", 0, 1, true, 8, "BGGR"},
        {"GRBG", 1, 0, true, 5, "RGGB"},
    };
    const char names[] = "RGB";
    for (const auto &c : cases) {
        const bayer_layout layout{c.pattern, c.x_offset, c.y_offset,
                                  c.bottom_up, c.height};
        std::string seen;
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 2; ++x)
                seen += names[channel_at(layout, x, y)];
        EXPECT_EQ(seen, c.colours)
            << c.pattern << " " << c.x_offset << " " << c.y_offset << " "
            << c.bottom_up << " " << c.height;
    }
    EXPECT_EQ(bayer_pattern_of(" gbRG "), "GBRG");
    EXPECT_EQ(bayer_pattern_of("RGB"), "");
    EXPECT_EQ(bayer_pattern_of("RGGBX"), "");
}

TEST_F(BayerFrames, EachChannelsSkyFromItsOwnPixels)
{
    // The keys as capture programs write them, and --bayer over them; the
    // file's colours each case's by hand, as above.
    const struct {
        std::vector<fits_key> keys;
        std::string bayer;  // --bayer
        const char *colours[2];
    } cases[] = {
        {{{"BAYERPAT", NAN, "RGGB"}, {"XBAYROFF", 0}, {"YBAYROFF", 0},
          {"ROWORDER", NAN, "TOP-DOWN"}},
         "",
         {"RG", "GB"}},
        {{{"BAYERPAT", NAN, "BGGR"}}, "", {"BG", "GR"}},
        {{{"BAYERPAT", NAN, "GRBG"}}, "", {"GR", "BG"}},
        {{{"BAYERPAT", NAN, "GBRG"}}, "", {"GB", "RG"}},
        {{{"BAYERPAT", NAN, "RGGB"}, {"XBAYROFF", 1}}, "", {"GR", "BG"}},
        {{{"BAYERPAT", NAN, "RGGB"}, {"YBAYROFF", 1}}, "", {"GB", "RG"}},
        {{{"BAYERPAT", NAN, "RGGB"}, {"ROWORDER", NAN, "BOTTOM-UP"}},
         "",
         {"GB", "RG"}},
        {{{"COLORTYP", NAN, "bggr"}, {"XBAYROFF", 1}, {"YBAYROFF", 1}},
         "",
         {"RG", "GB"}},
        {{{"BAYERPAT", NAN, "RGGB"}}, "GBRG", {"GB", "RG"}},
        {{}, "BGGR", {"BG", "GR"}},
    };
    for (const auto &c : cases) {
        measure_inputs inputs = channel_inputs();
        inputs.bayer = c.bayer;
        const std::vector<frame_measure> rows =
            rows_of(channel_frame(c.colours, 256, 192, c.keys), inputs);
        ASSERT_EQ(rows.size(), 3u) << c.colours[0] << c.colours[1];
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const frame_measure &m = rows[ch];
            const std::string where = std::string(c.colours[0]) + "/" +
                                      c.colours[1] + " " + "RGB"[ch];
            EXPECT_EQ(m.channel, std::string(1, "RGB"[ch])) << where;
            EXPECT_NEAR(m.bias_adu, bias_adu, 1e-9) << where;
            EXPECT_NEAR(m.sky_adu, sky_e[ch], 0.01 * sky_e[ch]) << where;
            EXPECT_NEAR(m.sky_e_per_s_pixel, sky_e[ch] / exposure_s,
                        0.01 * sky_e[ch] / exposure_s)
                << where;
            // A green pixel's noise, not the two greens' average's.
            const double noise_e =
                std::sqrt(sky_e[ch] + read_noise_e * read_noise_e);
            EXPECT_NEAR(m.background_rms_e, noise_e, 0.03 * noise_e) << where;
            EXPECT_NEAR(m.read_noise_e, read_noise_e, 0.1 * read_noise_e)
                << where;
            // Through the channel's own zero point: -2.5 log10(rate /
            // (Z_c D^2 p^2)).
            const double mag = -2.5 * std::log10(
                sky_e[ch] / exposure_s /
                (inputs.channel_zero_points[ch] * 100 * 1.5 * 1.5));
            EXPECT_NEAR(m.sky_mag_per_arcsec2, mag, 0.011) << where;
        }
    }
}

TEST_F(BayerFrames, TheStarsFwhmFromSuperpixelsInEveryRow)
{
    // Gaussian stars of FWHM 5 native pixels, each pixel's share by the
    // error function, red at half green's light and blue at a third.
    const long width = 384, height = 256;
    const double fwhm = 5, sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    const char *colours[2] = {"RG", "GB"};
    // No SATURATE: a float frame's level is under its brightest pixel.
    fits_image image =
        channel_frame(colours, width, height, {{"BAYERPAT", NAN, "RGGB"}});
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-1, 1);
    const auto share = [sigma](double a, double centre) {
        const double s = sigma * std::sqrt(2.0);
        return 0.5 * (std::erf((a + 0.5 - centre) / s) -
                      std::erf((a - 0.5 - centre) / s));
    };
    for (long k = 0; k < 24; ++k) {
        const double x0 = (k % 6 + 0.5) * width / 6 + jitter(random),
                     y0 = (k / 6 + 0.5) * height / 4 + jitter(random);
        const double total = 60000 + 10000 * k;
        for (long y = std::lround(y0) - 12; y <= std::lround(y0) + 12; ++y)
            for (long x = std::lround(x0) - 12; x <= std::lround(x0) + 12;
                 ++x) {
                const char colour = colours[y % 2][x % 2];
                const double weight =
                    colour == 'G' ? 1 : colour == 'R' ? 0.5 : 1.0 / 3;
                image.pixels[static_cast<std::size_t>(y * width + x)] +=
                    weight * total * share(static_cast<double>(x), x0) *
                    share(static_cast<double>(y), y0);
            }
    }
    const std::vector<frame_measure> rows = rows_of(image, channel_inputs());
    ASSERT_EQ(rows.size(), 3u);
    for (const frame_measure &m : rows) {
        EXPECT_NEAR(m.fwhm_pixels, fwhm, 0.08 * fwhm) << m.channel;
        EXPECT_EQ(m.fwhm_pixels, rows[0].fwhm_pixels) << m.channel;
        EXPECT_NEAR(m.fwhm_arcsec, 1.5 * m.fwhm_pixels, 1e-9) << m.channel;
        EXPECT_GE(m.stars, 20) << m.channel;
        bool noted = false;
        for (const std::string &note : m.notes)
            noted = noted || note == "Bayer RGGB: FWHM from 2x2 superpixels";
        EXPECT_TRUE(noted) << m.channel;
    }
}

TEST_F(BayerFrames, KeysThatPlaceNoPatternAreSaid)
{
    const char *colours[2] = {"RG", "GB"};
    const struct {
        std::vector<fits_key> keys;
        std::size_t rows;
        const char *note;  // "" for none
    } cases[] = {
        {{{"BAYERPAT", NAN, "RGGB"}, {"ROWORDER", NAN, "SIDEWAYS"}},
         3,
         "ROWORDER 'SIDEWAYS' is not TOP-DOWN or BOTTOM-UP: read as "
         "TOP-DOWN"},
        {{{"BAYERPAT", NAN, "RGGB"}, {"XBAYROFF", 0.5}},
         3,
         "XBAYROFF 0.5 is not a whole number of pixels: read as 0"},
        // A COLORTYP of no pattern says the frame is not a Bayer one.
        {{{"COLORTYP", NAN, "MONO"}}, 1, ""},
    };
    for (const auto &c : cases) {
        const std::vector<frame_measure> rows =
            rows_of(channel_frame(colours, 128, 96, c.keys), channel_inputs());
        ASSERT_EQ(rows.size(), c.rows) << c.note;
        bool noted = false;
        for (const std::string &note : rows[0].notes)
            noted = noted || note == c.note;
        EXPECT_EQ(noted, *c.note != '\0') << c.note;
    }
}

}  // namespace
