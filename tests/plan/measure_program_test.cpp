// maglim-plan --measure end to end: its rows, its CSV, the medians into a
// site and into a plan, and the frames it cannot measure, each one line
// while the others are measured. The frames are made with cfitsio
// (tests/measure/synthetic_frame.h).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fitsio.h>

#include "child_process.h"
#include "fits_fixture.h"
#include "maglim_command.h"
#include "plan_arguments.h"
#include "synthetic_frame.h"
#include "test_folder.h"

namespace {

class PlanMeasure : public TestFolder {
protected:
    // A FITS file of a header and data made by make(file, status).
    template <typename Make>
    std::string fits(const std::string &name, Make make)
    {
        fitsfile *out = nullptr;
        int status = 0;
        const std::string target = "!" + file(name);
        fits_create_file(&out, target.c_str(), &status);
        make(out, status);
        fits_close_file(out, &status);
        EXPECT_EQ(status, 0) << name;
        return file(name);
    }
    // The bytes gzipped by gzip(1).
    std::string gzip_member(const std::string &bytes)
    {
        write("member", bytes);
        EXPECT_EQ(std::system(("gzip -9 -c '" + file("member") + "' > '" +
                               file("member.gz") + "'")
                                  .c_str()),
                  0);
        return content("member.gz");
    }
    std::string frame(const std::string &name, synthetic_sky sky = {})
    {
        sky.overscan_columns = 20;
        EXPECT_TRUE(write_synthetic_frame(file(name), sky));
        return file(name);
    }
    // Two frames of a sky that the measures hold to the digit: 1500 and
    // 1700 ADU over a bias of 500, each pixel 2, 1 or 0 above or below it
    // in turn along (x + 2y), so that every background mesh holds the five
    // values alike; 120 s, 1.5 e-/ADU, RDNOISE 5 e-, and 1 um pixels at
    // 206.264806247 mm, 1 arcsec each. The camera's settings beside, as
    // N.I.N.A. writes them: GAIN 100 and OFFSET 50, which are no ADU.
    std::vector<std::string> golden_frames()
    {
        std::vector<std::string> paths;
        for (const double level : {1500.0, 1700.0}) {
            fits_image image;
            image.sizes = {256, 192};
            for (long y = 0; y < 192; ++y)
                for (long x = 0; x < 256; ++x)
                    image.pixels.push_back(level + (x + 2 * y) % 5 - 2);
            image.keys = {{"EXPTIME", 120}, {"GAIN", 100},
                          {"EGAIN", 1.5},   {"OFFSET", 50},
                          {"PEDESTAL", -500}, {"RDNOISE", 5},
                          {"XPIXSZ", 1},    {"FOCALLEN", 206.264806247}};
            paths.push_back(file(level == 1500 ? "a.fits" : "b.fits"));
            EXPECT_TRUE(write_fits(paths.back(), image));
        }
        return paths;
    }
    // A frame of golden_frames' pattern, sky_adu over a bias of 500 (the
    // gear's --offset, at its --gain of 1.5) and 1 arcsec pixels, with
    // more keys.
    std::string keyed_frame(const std::string &name, double sky_adu,
                            const std::vector<fits_key> &keys)
    {
        fits_image image;
        image.sizes = {256, 192};
        for (long y = 0; y < 192; ++y)
            for (long x = 0; x < 256; ++x)
                image.pixels.push_back(500 + sky_adu + (x + 2 * y) % 5 - 2);
        image.keys = {{"EXPTIME", 120},
                      {"RDNOISE", 5},
                      {"XPIXSZ", 1},
                      {"FOCALLEN", 206.264806247}};
        image.keys.insert(image.keys.end(), keys.begin(), keys.end());
        EXPECT_TRUE(write_fits(file(name), image));
        return file(name);
    }
};

// The sky of keyed_frame's 150 ADU: 225 e- in 120 s, 1.875 e-/s, by a zero
// point of 318000 at 20 cm and 1 arcsec pixels.
const double dim_sky_mag = 2.5 * std::log10(318000.0 * 400 / 1.875);
const Arguments one_arcsec_gear = {
    "--aperture", "20",    "--zero-point",   "318000",          "--pixel",
    "1",          "--focal-length", "206.264806247mm", "--gain",
    "1.5",        "--offset",       "500"};
// M51 seen from Paris, 2027-03-16 23:00 UTC, as the frames' headers write
// it: a Moon 65% lit 40 degrees high, 77 degrees away. The first frame is
// of two hours from 22:00, its sky 60 times keyed_frame's 150 ADU for the
// same rate.
const Arguments paris = {"--latitude", "48.85", "--longitude", "2.35"};
const std::vector<fits_key> m51_that_night = {
    {"EXPTIME", 7200},
    {"DATE-OBS", NAN, "2027-03-16T21:59:59.500"},
    {"OBJCTRA", NAN, "13 29 52.7"},
    {"OBJCTDEC", NAN, "+47 11 43"},
    {"SITELAT", NAN, "+48 51 00"},
    {"SITELONG", NAN, "2.35"}};
const std::vector<fits_key> m51_in_degrees = {
    {"DATE-AVG", NAN, "2027-03-16T23:00:00"},
    {"RA", 202.46958333333333},
    {"DEC", 47.195277777777778},
    {"SITELAT", 48.85},
    {"SITELONG", 2.35}};

TEST_F(PlanMeasure, ABinnedFrameAndAMasterBias)
{
    // --pixel is the native pixel: 0.5 um binned 2 x 2 is keyed_frame's
    // 1 arcsec. Its bias of 500 is a master bias's median, where nothing
    // else gives one.
    fits_image bias;
    bias.sizes = {64, 48};
    for (long i = 0; i < 64 * 48; ++i)
        bias.pixels.push_back(i < 64 * 24 ? 499 : 501 + i % 7);
    ASSERT_TRUE(write_fits(file("bias.fits"), bias));
    const std::string binned = keyed_frame(
        "binned.fits", 150, {{"EGAIN", 1.5}, {"XBINNING", 2}, {"YBINNING", 2}});
    const ChildResult result = run_plan(
        {"--measure", "--csv", "--aperture", "20", "--zero-point", "318000",
         "--pixel", "0.5", "--focal-length", "206.264806247mm",
         "--bias-frame", file("bias.fits"), binned});
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 2u);
    // The median of 1536 of 499 and 1536 above 500: their means, 500.
    EXPECT_EQ(rows[1][column(rows[0], "bias_adu")], "500");
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_mag_per_arcsec2")]),
                dim_sky_mag, 0.005);
    // A master bias that cannot be read: each frame refused, naming it.
    const ChildResult missing = run_plan(
        {"--measure", "--bias-frame", file("none.fits"), binned});
    EXPECT_TRUE(missing.exited_with(1));
    EXPECT_EQ(missing.errors,
              "maglim-plan: " + binned + ": --bias-frame " + file("none.fits") +
                  ": No such file or directory\n");
}

TEST_F(PlanMeasure, RowsAndTheirMedians)
{
    synthetic_sky second;
    second.seed = 7;
    second.sky_e = 1200;
    const std::string a = frame("a.fits"), b = frame("b.fits", second);
    const ChildResult csv = run_plan({"--measure", "--csv", a, b});
    ASSERT_TRUE(csv.exited_with(0)) << csv.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "file");
    EXPECT_EQ(rows[0].back(), "notes");
    EXPECT_EQ(rows[1][0], a);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_adu")]), 600, 6);
    EXPECT_NEAR(std::stod(rows[2][column(rows[0], "sky_adu")]), 800, 8);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "fwhm_pixels")]), 3.5,
                0.175);
    const ChildResult table = run_plan({"--measure", a, b});
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind("median", 0), 0u) << lines[4];
}

// --columns picks the measures' columns in the order given, the file
// always first and the notes last, in the CSV and the table alike.
TEST_F(PlanMeasure, ColumnsPickTheMeasures)
{
    const std::string a = frame("a.fits");
    const ChildResult csv =
        run_plan({"--measure", "--csv", "--columns", "stars,sky_adu,file", a});
    ASSERT_TRUE(csv.exited_with(0)) << csv.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "stars", "sky_adu",
                                                 "notes"}));
    EXPECT_NEAR(std::stod(rows[1][2]), 600, 6);
    const ChildResult table = run_plan({"--measure", "--columns", "sky_adu", a});
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const auto lines = split(table.output, '\n');
    ASSERT_EQ(lines.size(), 3u);  // two heading lines, one frame
    EXPECT_EQ(lines[0].find("exposure"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sky"), std::string::npos) << lines[0];
    const ChildResult unknown = run_plan({"--measure", "--columns", "limiting_magnitude", a});
    EXPECT_TRUE(unknown.exited_with(2));
    EXPECT_EQ(unknown.output, "");
}

// The pixel and the focal length are the whole scale: no aperture needed,
// 206.264806247 x 3.76 um / 1000 mm arcsec a pixel.
TEST_F(PlanMeasure, ThePixelAndTheFocalLengthAreTheScale)
{
    const std::string a = frame("a.fits");
    const ChildResult csv =
        run_plan({"--measure", "--csv", "--columns", "fwhm_pixels,fwhm_arcsec",
                  "--pixel", "3.76", "--focal-length", "1000mm", a});
    ASSERT_TRUE(csv.exited_with(0)) << csv.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(std::stod(rows[1][2]),
                std::stod(rows[1][1]) * 206.264806247 * 3.76 / 1000, 1e-9);
}

TEST_F(PlanMeasure, CompressedFramesAsCfitsioReadsThem)
{
    const std::string plain = frame("plain.fits");
    // Tile-compressed (Rice) by cfitsio, and gzipped whole.
    fitsfile *in = nullptr, *out = nullptr;
    int status = 0;
    const std::string packed = "!" + file("tiles.fits.fz") + "[compress R]";
    fits_open_file(&in, plain.c_str(), READONLY, &status);
    fits_create_file(&out, packed.c_str(), &status);
    fits_copy_hdu(in, out, 0, &status);
    fits_close_file(out, &status);
    fits_close_file(in, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(std::system(("gzip -c '" + plain + "' > '" + file("whole.fits.gz") +
                           "'")
                              .c_str()),
              0);
    const ChildResult result =
        run_plan({"--measure", "--csv", plain, file("tiles.fits.fz"),
                  file("whole.fits.gz")});
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 4u);
    // The same pixels, the same measures.
    for (std::size_t r = 2; r < rows.size(); ++r)
        for (std::size_t c = 1; c < rows[0].size(); ++c)
            EXPECT_EQ(rows[r][c], rows[1][c]) << rows[0][c];
}

TEST_F(PlanMeasure, MediansIntoASiteAndAPlan)
{
    // The frames' pixel scale: 3.76 um at 800 mm, 0.969 arcsec.
    synthetic_sky sky;
    sky.extra_keys = "XPIXSZ=3.76;FOCALLEN=800";
    const std::string a = frame("a.fits", sky);
    const Arguments gear = {"--aperture", "20", "--focal-length", "800mm",
                            "--pixel", "3.76", "--zero-point", "318000"};
    const ChildResult site =
        run_plan(with(with({"--measure", "--site-toml", "backyard"}, gear),
                      {a}));
    ASSERT_TRUE(site.exited_with(0)) << site.errors;
    EXPECT_NE(site.output.find("\n[site.backyard]\nfwhm = "),
              std::string::npos)
        << site.output;
    EXPECT_NE(site.output.find("\nsky = "), std::string::npos);
    // The sky of the frame: 900 e- in 120 s, by the zero point, per
    // arcsec2 of 0.969" pixels.
    const double sky_mag =
        -2.5 * std::log10(900.0 / 120 /
                          (318000.0 * 400 * std::pow(206.264806247 * 3.76 / 800, 2)));
    const ChildResult plan = run_plan(with(
        gear, {"--csv", "--exposure", "1h", "--count", "12", "--sky-from", a,
               "--fwhm-from", a}));
    ASSERT_TRUE(plan.exited_with(0)) << plan.errors;
    const auto rows = csv_rows(plan.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_mag_per_arcsec2")]),
                sky_mag, 0.011);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "fwhm_arcsec")]),
                3.5 * 206.264806247 * 3.76 / 800, 0.05 * 3.39);
    // The frames' FWHM is a Moffat star's unless --psf says otherwise, and
    // the first line says so.
    const auto limit_of = [&](const Arguments &psf) {
        const ChildResult result = run_plan(with(
            with(gear, {"--csv", "--exposure", "1h", "--count", "12",
                        "--fwhm-from", a, "--columns", "limiting_magnitude"}),
            psf));
        EXPECT_TRUE(result.exited_with(0)) << result.errors;
        const auto limits = csv_rows(result.output);
        return limits.size() == 2 ? std::stod(limits[1][0]) : NAN;
    };
    const double moffat = limit_of({"--psf", "moffat"});
    EXPECT_EQ(limit_of({}), moffat);
    // Less light in the box than a Gaussian's of the same FWHM, whatever
    // the beta.
    EXPECT_LT(moffat, limit_of({"--psf", "gaussian"}) - 0.01);
    const ChildResult table = run_plan(
        with(gear, {"--exposure", "1h", "--count", "12", "--fwhm-from", a}));
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const std::string first_line = table.output.substr(0, table.output.find('\n'));
    EXPECT_EQ(first_line.rfind("Model: gaussian, a Moffat star of beta ", 0), 0u)
        << first_line;
    EXPECT_NE(first_line.find("the frames' FWHM a Moffat star's (--psf "
                              "gaussian: a Gaussian's)"),
              std::string::npos)
        << first_line;
}

TEST_F(PlanMeasure, FramesItCannotMeasure)
{
    const std::string good = frame("good.fits");
    write("text.fits", "SIMPLE? not at all\n");
    // A frame cut short in its pixels.
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        write("cut.fits", bytes.substr(0, bytes.size() / 2));
    }
    const std::string header_only = fits("empty.fits", [](fitsfile *f, int &s) {
        fits_create_img(f, SHORT_IMG, 0, nullptr, &s);
    });
    const std::string table = fits("table.fits", [](fitsfile *f, int &s) {
        fits_create_img(f, SHORT_IMG, 0, nullptr, &s);
        char name[] = "X", form[] = "1E";
        char *names[] = {name}, *forms[] = {form};
        fits_create_tbl(f, BINARY_TBL, 0, 1, names, forms, nullptr, "T", &s);
    });
    const auto image_of_axes = [&](const std::string &name, int axes) {
        return fits(name, [axes](fitsfile *f, int &s) {
            long sizes[4] = {8, 8, 2, 2};
            fits_create_img(f, SHORT_IMG, axes, sizes, &s);
        });
    };
    const std::string one_axis = image_of_axes("line.fits", 1);
    const std::string four_axes = image_of_axes("hyper.fits", 4);
    const std::string flat = fits("flat.fits", [](fitsfile *f, int &s) {
        long sizes[2] = {100, 100};
        fits_create_img(f, FLOAT_IMG, 2, sizes, &s);
        double exposure = 60;
        fits_update_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &s);
        std::vector<float> pixels(10000, 1000);
        long first[2] = {1, 1};
        fits_write_pix(f, TFLOAT, first, 10000, pixels.data(), &s);
    });
    // Two columns of three without a value: no mesh has half its pixels.
    const std::string mostly_nan = fits("holes.fits", [](fitsfile *f, int &s) {
        long sizes[2] = {300, 200};
        fits_create_img(f, FLOAT_IMG, 2, sizes, &s);
        double exposure = 60, gain = 1;
        fits_update_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &s);
        fits_update_key(f, TDOUBLE, "GAIN", &gain, nullptr, &s);
        std::mt19937 random(5);
        std::normal_distribution<float> noise(600, 10);
        std::vector<float> pixels(60000);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = i % 3 == 0 ? noise(random) : NAN;
        long first[2] = {1, 1};
        fits_write_pix(f, TFLOAT, first, 60000, pixels.data(), &s);
    });
    const std::string overscan_outside = frame("outside.fits");
    {
        fitsfile *f = nullptr;
        int s = 0;
        fits_open_file(&f, overscan_outside.c_str(), READWRITE, &s);
        char section[] = "[601:700,1:400]";
        fits_update_key(f, TSTRING, "BIASSEC", section, nullptr, &s);
        fits_close_file(f, &s);
        ASSERT_EQ(s, 0);
    }
    // Headers alone, of 80-character cards, that claim pixels: more than
    // SEP can count, and more than the file holds (within any share of
    // the memory).
    const auto claim = [this](const std::string &name, const char *width,
                              const char *height) {
        std::string header;
        for (const std::string &card :
             {std::string("SIMPLE  =                    T"),
              std::string("BITPIX  =                   16"),
              std::string("NAXIS   =                    2"),
              "NAXIS1  = " + std::string(20 - std::strlen(width), ' ') + width,
              "NAXIS2  = " + std::string(20 - std::strlen(height), ' ') + height,
              std::string("EXPTIME =                   60"), std::string("END")})
            header += card + std::string(80 - card.size(), ' ');
        header.resize(2880, ' ');
        write(name, header + std::string(2880, '\0'));
        return file(name);
    };
    const std::string huge = claim("huge.fits", "60000", "60000");
    const std::string claimed = claim("claimed.fits", "2000", "2000");
    const std::string zero_row = frame("zero.fits");
    {
        fitsfile *f = nullptr;
        int s = 0;
        fits_open_file(&f, zero_row.c_str(), READWRITE, &s);
        char section[] = "[1:200,0:150]";
        fits_update_key(f, TSTRING, "TRIMSEC", section, nullptr, &s);
        fits_close_file(f, &s);
        ASSERT_EQ(s, 0);
    }
    // A header of 100 x 100 pixels (2880 + 20160 bytes) and 64 MiB of
    // zeros after them, gzipped: a few hundred kilobytes.
    const std::string small = fits("small.fits", [](fitsfile *f, int &s) {
        long sizes[2] = {100, 100};
        fits_create_img(f, SHORT_IMG, 2, sizes, &s);
    });
    ASSERT_EQ(std::system(("{ cat '" + small + "'; head -c 67108864 /dev/zero; }"
                           " | gzip -c > '" + file("bomb.fits.gz") + "'")
                              .c_str()),
              0);
    ASSERT_EQ(mkfifo(file("pipe.fits").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(file("folder.fits").c_str(), 0700), 0);
    const std::vector<std::pair<std::string, std::string>> faults = {
        {file("text.fits"), "not a FITS file"},
        {file("cut.fits"), "truncated or unreadable pixels"},
        {header_only, "no image in it"},
        {table, "no image in it"},
        {one_axis, "1-axis image"},
        {four_axes, "4-axis image"},
        {flat, "a frame of one value"},
        {mostly_nan, "no 64-pixel mesh has half its pixels with a value"},
        {huge, "60000 x 60000 pixels: too large to measure"},
        {claimed, "truncated or unreadable pixels"},
        {file("bomb.fits.gz"), "gzipped, it expands past 25920 bytes, more "
                               "than its headers declare"},
        {file("pipe.fits"), "not a regular file"},
        {file("folder.fits"), "a directory, not a file"},
        {file("missing.fits"), "No such file or directory"},
    };
    // Read, never written: the frame may be read-only, and stays as it was.
    ASSERT_EQ(chmod(good.c_str(), 0444), 0);
    std::ifstream before_file(good, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(before_file)), {});
    Arguments arguments = {"--measure", "--csv", good, overscan_outside,
                           zero_row};
    for (const auto &[path, fault] : faults)
        arguments.push_back(path);
    const ChildResult result = run_plan(arguments);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited_with(1)) << result.errors;
    // The good frame's row, written, and the frame as it was; the sections
    // that are not the image's noted and left out.
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][0], overscan_outside);
    const auto lines_out = split(result.output, '\n');
    EXPECT_NE(lines_out[2].find("\"BIASSEC [601:700,1:400] is outside the "),
              std::string::npos)
        << lines_out[2];
    EXPECT_EQ(rows[3][0], zero_row);
    EXPECT_NE(lines_out[3].find("\"TRIMSEC '[1:200,0:150]' is not "
                                "[x1:x2,y1:y2]: ignored"),
              std::string::npos)
        << lines_out[3];
    std::ifstream after_file(good, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_file)), {}),
              before);
    const auto lines = split(result.errors, '\n');
    ASSERT_EQ(lines.size(), faults.size()) << result.errors;
    for (std::size_t i = 0; i < faults.size(); ++i)
        EXPECT_EQ(lines[i].rfind("maglim-plan: " + faults[i].first + ": " +
                                     faults[i].second,
                                 0),
                  0u)
            << lines[i];
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
#else
constexpr bool sanitized_build = false;
#endif

TEST_F(PlanMeasure, GzippedHeadersAreReadOnce)
{
    // Each a few hundred kilobytes of gzip members, which expand one after
    // the other: a header of 64 MiB of blank cards that never ends, and
    // 20000 and 100001 empty image extensions (58 and 288 MB).
    const std::string primary = fits_header(
        {fits_card("SIMPLE", "T"), fits_card("BITPIX", "16"),
         fits_card("NAXIS", "0"), fits_card("EXTEND", "T")});
    const std::string extension = fits_header(
        {"XTENSION= 'IMAGE   '", fits_card("BITPIX", "16"),
         fits_card("NAXIS", "0"), fits_card("PCOUNT", "0"),
         fits_card("GCOUNT", "1")});
    std::string thousand;
    for (int k = 0; k < 1000; ++k)
        thousand += extension;
    const std::string blanks = gzip_member(std::string(1 << 20, ' ')),
                      start = gzip_member(fits_card("SIMPLE", "T")),
                      first = gzip_member(primary),
                      one = gzip_member(extension),
                      many = gzip_member(thousand);
    std::string endless = start, fewer = first, more = first;
    for (int k = 0; k < 64; ++k)
        endless += blanks;
    for (int k = 0; k < 100; ++k)
        (k < 20 ? fewer : more) += many;
    for (int k = 0; k < 100; ++k)
        more += many;
    more += one;
    write("endless.fits.gz", endless);
    write("fewer.fits.gz", fewer);
    write("more.fits.gz", more);
    // Each block scanned once: within the run's 20 s.
    const ChildResult result =
        run_plan({"--measure", file("endless.fits.gz"), file("fewer.fits.gz"),
                  file("more.fits.gz")});
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited_with(1)) << result.errors;
    EXPECT_EQ(result.errors,
              "maglim-plan: " + file("endless.fits.gz") +
                  ": gzipped, a header of more than 200000 cards\n"
                  "maglim-plan: " + file("fewer.fits.gz") +
                  ": no image in it (NAXIS 0 and no image extension)\n"
                  "maglim-plan: " + file("more.fits.gz") +
                  ": gzipped, more than 100000 HDUs\n");
}

TEST_F(PlanMeasure, TileCompressedFrameWithinTheMemoryLeft)
{
    // 20000 x 20000 pixels in a few kilobytes, 3.6 GB to measure, read
    // with a gibibyte of address space: refused before any allocation.
    if (sanitized_build)
        GTEST_SKIP() << "AddressSanitizer's shadow takes terabytes of "
                        "address space";
    if (maglim_emulated)
        GTEST_SKIP() << "the emulator's memory is its own, not the "
                        "program's address space";
    const std::string tile =
        gzip_member(std::string(20000 * 100, '\7'));
    write("bomb.fits.fz", tile_compressed_file(20000, 20000, 100, tile));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit bounded{
        pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) +
            (std::size_t{1} << 30),
        before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &bounded), 0);
    const ChildResult result = run_plan({"--measure", file("bomb.fits.fz")});
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited_with(1)) << result.errors;
    EXPECT_EQ(result.errors.rfind("maglim-plan: " + file("bomb.fits.fz") +
                                      ": 20000 x 20000 pixels: more than "
                                      "its share of the memory available (",
                                  0),
              0u)
        << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1)
        << result.errors;
}

TEST_F(PlanMeasure, HeaderTextIsShownNotObeyed)
{
    // Header values patched to hold a colour and a window title: notes
    // quote BAYERPAT and BIASSEC.
    const auto patch = [this](const std::string &path, const std::string &from,
                              const std::string &to) {
        ASSERT_EQ(from.size(), to.size());
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        write(path.substr(path.rfind('/') + 1), bytes);
    };
    synthetic_sky bayer;
    bayer.bayer = "RGGB@@@@";
    const std::string noted = frame("noted.fits", bayer);
    const std::string faulty = frame("faulty.fits");
    patch(noted, "RGGB@@@@", "RG\x1b[31mG");
    patch(faulty, "[601:620,1:400]", "[\x1b]0;titles\a:1]");
    fits_image timeless;
    timeless.sizes = {100, 100};
    timeless.pixels = sky_field(100, 100, 1000, 10, 1);
    timeless.keys = {{"EXPTIME", NAN, "@@@@@@"}};
    ASSERT_TRUE(write_fits(file("timeless.fits"), timeless));
    patch(file("timeless.fits"), "@@@@@@", "2\x1b[2Jm");
    for (const Arguments &arguments :
         {Arguments{"--measure", noted, faulty, file("timeless.fits")},
          Arguments{"--measure", "--csv", noted, faulty,
                    file("timeless.fits")}}) {
        const ChildResult result = run_plan(arguments);
        EXPECT_TRUE(result.exited_with(1)) << result.errors;
        for (const std::string &text : {result.output, result.errors}) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
            EXPECT_EQ(text.find('\a'), std::string::npos) << text;
        }
        EXPECT_NE(result.output.find("BAYERPAT 'RG\\x1b[31mG' is not"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("BIASSEC '[\\x1b]0;titles\\x07:1]'"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.errors.find("timeless.fits: EXPTIME '2\\x1b[2Jm' is "
                                     "not a number, and no --exposure"),
                  std::string::npos)
            << result.errors;
    }
}

TEST_F(PlanMeasure, NanPixelsAndAHugeHeader)
{
    const std::string frame_path = fits("nan.fits", [](fitsfile *f, int &s) {
        long sizes[2] = {200, 200};
        fits_create_img(f, FLOAT_IMG, 2, sizes, &s);
        double exposure = 60, gain = 1, pedestal = -100;
        fits_update_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &s);
        fits_update_key(f, TDOUBLE, "GAIN", &gain, nullptr, &s);
        fits_update_key(f, TDOUBLE, "PEDESTAL", &pedestal, nullptr, &s);
        // A header of 100 000 keywords.
        for (int k = 0; k < 100000; ++k) {
            const std::string key = "K" + std::to_string(k);
            int value = k;
            fits_write_key(f, TINT, key.c_str(), &value, nullptr, &s);
        }
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0, 10);
        std::vector<float> pixels(40000);
        for (float &p : pixels)
            p = 600 + noise(random);
        for (int i = 0; i < 50; ++i)
            pixels[static_cast<std::size_t>(i * 797)] = NAN;
        long first[2] = {1, 1};
        fits_write_pix(f, TFLOAT, first, 40000, pixels.data(), &s);
    });
    // Gzipped, its 100 000 cards are within those a header may have.
    ASSERT_EQ(std::system(("gzip -c '" + frame_path + "' > '" +
                           file("nan.fits.gz") + "'")
                              .c_str()),
              0);
    const ChildResult result = run_plan(
        {"--measure", "--csv", frame_path, file("nan.fits.gz")});
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_adu")]), 500, 5);
    EXPECT_NE(rows[1].back().find(
                  "50 pixels without a value (NaN/Inf/BLANK) skipped"),
              std::string::npos)
        << rows[1].back();
    for (std::size_t c = 1; c < rows[0].size(); ++c)
        EXPECT_EQ(rows[2][c], rows[1][c]) << rows[0][c];
}

TEST_F(PlanMeasure, SkyLimitedSubOfTheFramesSkyNeedsNoZeroPoint)
{
    const std::string a = frame("a.fits");
    const Arguments gear = {"--aperture", "20", "--focal-length", "800mm",
                            "--pixel", "3.76", "--read-noise", "6",
                            "--dark", "0"};
    const auto measured = csv_rows(run_plan(with({"--measure", "--csv"}, {a}))
                                       .output);
    ASSERT_EQ(measured.size(), 2u);
    const double rate =
        std::stod(measured[1][column(measured[0], "sky_e_per_s_pixel")]);
    const ChildResult plan = run_plan(with(
        gear, {"--csv", "--fwhm", "3", "--exposure", "1h", "--count", "12",
               "--sky-from", a}));
    ASSERT_TRUE(plan.exited_with(0)) << plan.errors;
    const auto rows = csv_rows(plan.output);
    ASSERT_EQ(rows.size(), 2u);
    // r^2 / (((1 + 5%)^2 - 1) sky): 36 e- against the frame's sky rate.
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_limited_sub_s")]),
                36 / (0.05 * 2.05 * rate), 1e-6 * 36 / (0.1025 * rate));
}

// An RGGB frame of keyed_frame's pattern in each channel's pixels (which
// leaves their mean the level itself): red_adu, 300 and 60 ADU of sky over
// the bias of 500 in R, G and B.
std::string bayer_frame(const std::string &name, double red_adu,
                        const std::vector<fits_key> &keys = {})
{
    fits_image image;
    image.sizes = {256, 192};
    for (long y = 0; y < 192; ++y)
        for (long x = 0; x < 256; ++x) {
            const int cell = 2 * (y % 2) + x % 2;  // R G / G B
            const double sky_adu =
                cell == 0 ? red_adu : cell == 3 ? 60 : 300;
            image.pixels.push_back(500 + sky_adu + (x + 2 * y) % 5 - 2);
        }
    image.keys = {{"EXPTIME", 120},
                  {"RDNOISE", 5},
                  {"XPIXSZ", 1},
                  {"FOCALLEN", 206.264806247},
                  {"BAYERPAT", NAN, "RGGB"}};
    image.keys.insert(image.keys.end(), keys.begin(), keys.end());
    EXPECT_TRUE(write_fits(name, image));
    return name;
}

TEST_F(PlanMeasure, ABayerFramesChannelsIntoAColourPlan)
{
    const std::string frame = bayer_frame(file("rggb.fits"), 150);
    const Arguments gear = {"--aperture", "20", "--pixel", "1",
                            "--focal-length", "206.264806247mm", "--gain",
                            "1.5", "--offset", "500"};
    const Arguments taking = {"--fwhm", "3", "--exposure", "1h", "--count", "12"};
    const ChildResult measured = run_plan(
        with(gear, {"--measure", "--csv", "--columns", "channel,sky_adu", frame}));
    ASSERT_TRUE(measured.exited_with(0)) << measured.errors;
    EXPECT_EQ(measured.output.substr(0, measured.output.find("\r\n")),
              "file,channel,sky_adu,notes");
    const auto measures = csv_rows(measured.output);
    ASSERT_EQ(measures.size(), 4u);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(measures[c + 1][1], std::string(1, "RGB"[c]));
        EXPECT_NEAR(std::stod(measures[c + 1][2]), c == 0 ? 150 : c == 1 ? 300 : 60,
                    1e-3);
    }
    // Each channel's band sky is its frame's: its rate, sky_adu x 1.5 / 120
    // s, over its zero point (the plan's zero-point column is the channel's
    // share of the cell, 1/4, 1/2, 1/4, of it) at 20 cm and 1 arcsec.
    const auto plan_of = [&](double red_adu) {
        const std::string from =
            bayer_frame(file("from" + std::to_string(red_adu) + ".fits"), red_adu);
        const ChildResult plan = run_plan(with(
            with(gear, taking), {"--bayer", "RGGB", "--channels", "R,G,B", "--csv",
                   "--columns",
                   "channel,zero_point_e_per_s_cm2,band_sky_mag_per_arcsec2,"
                   "limiting_magnitude",
                   "--sky-from", from}));
        EXPECT_TRUE(plan.exited_with(0)) << plan.errors;
        return csv_rows(plan.output);
    };
    const auto rows = plan_of(150);
    ASSERT_EQ(rows.size(), 4u);
    const double sky_adu[3] = {150, 300, 60}, share[3] = {0.25, 0.5, 0.25};
    for (std::size_t c = 0; c < 3; ++c) {
        const double zero_point =
            std::stod(rows[c + 1][column(rows[0], "zero_point_e_per_s_cm2")]) /
            share[c];
        EXPECT_NEAR(
            std::stod(rows[c + 1][column(rows[0], "band_sky_mag_per_arcsec2")]),
            -2.5 * std::log10(sky_adu[c] * 1.5 / 120 / (zero_point * 400)),
            0.005)
            << "RGB"[c];
    }
    // A red sky 4 times brighter: 1.5 mag in R's band sky, a shallower R
    // limit; G and B as they were.
    const auto brighter = plan_of(600);
    ASSERT_EQ(brighter.size(), 4u);
    const std::size_t band = column(rows[0], "band_sky_mag_per_arcsec2"),
                      limit = column(rows[0], "limiting_magnitude");
    EXPECT_NEAR(std::stod(rows[1][band]) - std::stod(brighter[1][band]),
                2.5 * std::log10(4.0), 0.005);
    EXPECT_LT(std::stod(brighter[1][limit]), std::stod(rows[1][limit]) - 0.1);
    for (std::size_t r = 2; r < 4; ++r)
        EXPECT_EQ(brighter[r], rows[r]);
}

// A colour plan of Bayer frames: its V sky is its channels' (G's band sky
// less G's colour under the dark sky's, +0.09 mag for the generic green,
// 490 to 575 nm, worked apart in Python), so that the Moon brightens each
// channel as much as that V; a channel that sees none of the filter's
// bands needs no sky; and a mono frame's sky is the same whichever
// channel comes first.
TEST_F(PlanMeasure, AColourPlansSkyFromItsFrames)
{
    const std::string frame = bayer_frame(file("rggb.fits"), 150);
    const Arguments gear = {"--aperture", "20", "--pixel", "1",
                            "--focal-length", "206.264806247mm", "--gain",
                            "1.5", "--offset", "500", "--fwhm", "3",
                            "--exposure", "1h", "--count", "12",
                            "--altitude", "60", "--csv",
                            "--columns",
                            "channel,sky_mag_per_arcsec2,"
                            "sky_at_target_mag_per_arcsec2,"
                            "band_sky_mag_per_arcsec2"};
    const auto rows_of = [&](const Arguments &more) {
        // The camera's pattern, where no camera item gives one.
        const bool item = std::find(more.begin(), more.end(), "--camera") !=
                          more.end();
        const ChildResult plan = run_plan(
            with(with(gear, item ? Arguments{} : Arguments{"--bayer", "RGGB"}),
                 more));
        EXPECT_TRUE(plan.exited_with(0)) << plan.errors;
        return csv_rows(plan.output);
    };
    const Arguments moon = {"--moon-phase", "0.9", "--moon-separation", "30",
                            "--moon-altitude", "40", "--channels", "R,G",
                            "--sky-from", frame};
    const auto lit = rows_of(moon);
    ASSERT_EQ(lit.size(), 3u);
    const auto dark = rows_of({"--channels", "R,G", "--sky-from", frame});
    ASSERT_EQ(dark.size(), 3u);
    const std::size_t v = column(lit[0], "sky_mag_per_arcsec2"),
                      at = column(lit[0], "sky_at_target_mag_per_arcsec2"),
                      band = column(lit[0], "band_sky_mag_per_arcsec2");
    // At the target, as at the zenith, V is G's band sky less its colour.
    EXPECT_NEAR(std::stod(dark[2][at]), std::stod(dark[2][band]) - 0.09, 0.01);
    const double v_shift = std::stod(dark[1][at]) - std::stod(lit[1][at]);
    EXPECT_GT(v_shift, 0.5);
    for (std::size_t r = 1; r < 3; ++r)
        EXPECT_NEAR(std::stod(dark[r][band]) - std::stod(lit[r][band]), v_shift,
                    1e-6)
            << lit[r][0];
    write("duo.toml", "[filter.duo]\nbands = [[656.3, 7, 0.9], [500.7, 7, 0.9]]\n");
    const auto duo = rows_of({"--instruments", file("duo.toml"), "--filter",
                              "duo", "--channels", "R,G", "--sky-from", frame});
    EXPECT_EQ(duo.size(), 3u);
    const std::string mono = keyed_frame("mono.fits", 150, {});
    write("osc.toml", "[camera.osc]\nbayer = \"RGGB\"\n");
    const auto first_r = rows_of({"--instruments", file("osc.toml"), "--camera",
                                  "osc", "--channels", "R,all", "--sky-from",
                                  mono});
    const auto first_all = rows_of({"--instruments", file("osc.toml"),
                                    "--camera", "osc", "--channels", "all,R",
                                    "--sky-from", mono});
    ASSERT_EQ(first_r.size(), 3u);
    ASSERT_EQ(first_all.size(), 3u);
    EXPECT_EQ(first_r[1][v], first_all[1][v]);
}

// A Bayer frame's FILTER cuts its channels' bands: a filter passing half
// of the generic red pass band (575 to 700 nm) and nothing bluer than
// 575 nm halves R's zero point, 0.753 mag on its sky, and leaves G and B
// no light, no sky in mag/arcsec2.
TEST_F(PlanMeasure, ABayerFramesFilterCutsItsChannels)
{
    write("gear.toml", "[filter.Red]\nbands = [[637.5, 125, 0.5]]\n");
    const std::string open = bayer_frame(file("open.fits"), 150),
                      red = bayer_frame(file("red.fits"), 150,
                                        {{"FILTER", NAN, "Red"}});
    const ChildResult measured = run_plan(
        {"--measure", "--csv", "--columns", "filter,sky_mag_per_arcsec2",
         "--aperture", "20", "--pixel", "1", "--focal-length",
         "206.264806247mm", "--gain", "1.5", "--offset", "500",
         "--instruments", file("gear.toml"), open, red});
    ASSERT_TRUE(measured.exited_with(0)) << measured.errors;
    const auto rows = csv_rows(measured.output);
    ASSERT_EQ(rows.size(), 7u);
    const std::size_t sky = column(rows[0], "sky_mag_per_arcsec2");
    EXPECT_EQ(rows[4][column(rows[0], "filter")], "Red");
    EXPECT_NEAR(std::stod(rows[1][sky]) - std::stod(rows[4][sky]),
                2.5 * std::log10(2.0), 1e-6);
    EXPECT_NE(rows[2][sky], "");
    EXPECT_EQ(rows[5][sky], "");
    EXPECT_EQ(rows[6][sky], "");
}

// --site-toml: each channel's sky under the key of the band nearest its
// pass band's centre; the camera's bands move them. With the generic ones
// R (637.5 nm) is nearest R's 641, G (532.5) V's 545, B (445) B's 438; a
// camera's red of 740 to 860 nm (800) is nearest I's 798, its green of
// 600 to 700 (650) R's.
TEST_F(PlanMeasure, EachChannelsSkyIntoItsSiteKey)
{
    const std::string frame = bayer_frame(file("rggb.fits"), 150);
    write("gear.toml", "[camera.osc]\nbayer = \"RGGB\"\n"
                       "band-r = [740, 860]\nband-g = [600, 700]\n");
    const Arguments gear = {"--aperture", "20", "--pixel", "1",
                            "--focal-length", "206.264806247mm", "--gain",
                            "1.5", "--offset", "500", "--measure"};
    const auto keys_of = [&](const Arguments &more) {
        const ChildResult site =
            run_plan(with(with(gear, more), {"--site-toml", "home", frame}));
        EXPECT_TRUE(site.exited_with(0)) << site.errors;
        std::string keys;
        for (std::size_t at = site.output.find("\nsky"); at != std::string::npos;
             at = site.output.find("\nsky", at + 1))
            keys += site.output.substr(at + 1, site.output.find(' ', at) - at);
        return keys;
    };
    EXPECT_EQ(keys_of({"--bayer", "RGGB"}), "sky sky-b sky-r ");
    EXPECT_EQ(keys_of({"--instruments", file("gear.toml"), "--camera", "osc"}),
              "sky-b sky-r sky-i ");
}

TEST_F(PlanMeasure, AMonoPlanTakesTheChannelOfItsWavelength)
{
    const std::string frame = bayer_frame(file("rggb.fits"), 150);
    const Arguments gear = {"--aperture", "20", "--pixel", "1",
                            "--focal-length", "206.264806247mm", "--gain",
                            "1.5", "--offset", "500"};
    const Arguments taking = {"--fwhm", "3", "--exposure", "1h", "--count", "12"};
    // The generic pass bands, R 575-700, G 490-575, B 400-490 nm; 545 nm
    // without a wavelength.
    const struct {
        const char *wavelength;
        std::size_t channel;
    } cases[] = {{nullptr, 1}, {"650", 0}, {"420", 2}, {"560", 1}};
    for (const auto &c : cases) {
        const Arguments band =
            c.wavelength != nullptr ? Arguments{"--wavelength", c.wavelength}
                                    : Arguments{};
        // The channels' skies through the plan's band, as --measure gives
        // them.
        const ChildResult measured = run_plan(
            with(with(gear, band), {"--measure", "--csv", "--columns",
                                    "sky_mag_per_arcsec2", frame}));
        ASSERT_TRUE(measured.exited_with(0)) << measured.errors;
        const auto skies = csv_rows(measured.output);
        ASSERT_EQ(skies.size(), 4u);
        const ChildResult result = run_plan(
            with(with(with(gear, taking), band),
                 {"--csv", "--columns", "sky_mag_per_arcsec2", "--sky-from",
                  frame}));
        ASSERT_TRUE(result.exited_with(0)) << result.errors;
        const auto rows = csv_rows(result.output);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(std::stod(rows[1][0]), std::stod(skies[c.channel + 1][1]),
                    0.005)
            << (c.wavelength ? c.wavelength : "545");
    }
    const ChildResult refused = run_plan(
        with(with(gear, taking), {"--wavelength", "850", "--sky-from", frame}));
    EXPECT_TRUE(refused.exited_with(2));
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors.substr(0, refused.errors.find('\n') + 1),
              "maglim-plan: --sky-from: no channel of the colour frames holds "
              "the plan's wavelength, 850 nm: give a mono frame's sky, or a "
              "colour camera\n");
}

TEST_F(PlanMeasure, RgbCubeFileByItsPlanes)
{
    // Planes of 1100, 2100 and 3100 ADU over a bias of 100: each plane's
    // own sky.
    fits_image cube;
    cube.sizes = {200, 160, 3};
    for (int p = 0; p < 3; ++p) {
        const std::vector<double> plane =
            sky_field(200, 160, 1100 + 1000 * p, 10, 20 + p);
        cube.pixels.insert(cube.pixels.end(), plane.begin(), plane.end());
    }
    cube.keys = {{"EXPTIME", 60}, {"GAIN", 1}, {"PEDESTAL", -100}};
    ASSERT_TRUE(write_fits(file("rgb.fits"), cube));
    const ChildResult result =
        run_plan({"--measure", "--csv", file("rgb.fits")});
    ASSERT_TRUE(result.exited_with(0)) << result.errors;
    const auto rows = csv_rows(result.output);
    ASSERT_EQ(rows.size(), 4u);
    const char *const names[] = {" [R]", " [G]", " [B]"};
    for (int p = 0; p < 3; ++p) {
        const auto &row = rows[static_cast<std::size_t>(p + 1)];
        EXPECT_EQ(row[0], file("rgb.fits") + names[p]);
        EXPECT_NEAR(std::stod(row[column(rows[0], "sky_adu")]), 1000 + 1000 * p,
                    1)
            << names[p];
    }
}

TEST_F(PlanMeasure, NothingOnStandardOutputWithoutAFrameMeasured)
{
    write("text.fits", "SIMPLE? not at all\n");
    for (const Arguments &arguments :
         {Arguments{"--measure", file("text.fits")},
          Arguments{"--measure", "--csv", file("text.fits")},
          Arguments{"--measure", "--site-toml", "backyard", "--aperture", "20",
                    "--zero-point", "318000", "--pixel", "1",
                    "--focal-length", "200mm", file("text.fits"),
                    file("missing.fits")}}) {
        const ChildResult result = run_plan(arguments);
        EXPECT_TRUE(result.exited_with(1)) << result.errors;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors.rfind("maglim-plan: " + file("text.fits") +
                                          ": not a FITS file (",
                                      0),
                  0u)
            << result.errors;
    }
}

TEST_F(PlanMeasure, TableCsvAndSiteToTheByte)
{
    const std::vector<std::string> frames = golden_frames();
    // The sky: 1000 and 1200 ADU, times 1.5 over 120 s 12.5 and 15 e-/s;
    // by a zero point of 318000 at 20 cm and 1 arcsec pixels,
    // 2.5 log10(318000 x 400 / rate): 17.5189 and 17.3210, their median
    // 17.4200. The noise: the five values' variance is 2, sqrt(2) x 1.5 e-
    // is 2.1213. No stars, no FWHM. The file column is as wide as the
    // names, the same length in every run (mkdtemp's six letters).
    const std::size_t width = frames[0].size();
    const auto padded = [width](const std::string &file) {
        return file + std::string(width - file.size(), ' ');
    };
    const std::string no_fwhm = "  fewer than 3 stars: no FWHM\n";
    const std::string table =
        padded("file") + "  filter   exposure     gain      bias        sky        "
                         "sky    noise     read     FWHM     FWHM   stars    "
                         "   sky      HFD    beta  elong.\n" +
        padded("") + "                  s   e-/ADU       ADU        ADU    e-/s/px    "
                     "   e-       e-   pixels   arcsec           mag/as2   pixels" +
        std::string(16, ' ') + "\n" + frames[0] + "       -      120.0    1.500     500.0     1000.0     12.500     "
                    "2.12     5.00        -        -       0     17.52        -       -       -" +
        no_fwhm + frames[1] +
        "       -      120.0    1.500     500.0     1200.0     15.000     2.12     "
        "5.00        -        -       0     17.32        -       -       -" +
        no_fwhm + padded("median") +
        "       -      120.0    1.500     500.0     1100.0     13.750     2.12     "
        "5.00        -        -     0.0     17.42        -       -       -\n";
    const Arguments sky = {"--aperture", "20", "--zero-point", "318000"};
    const ChildResult shown = run_plan(with(with({"--measure"}, sky), frames));
    ASSERT_TRUE(shown.exited_with(0)) << shown.errors << shown.output;
    EXPECT_EQ(shown.output, table);
    // The CSV's shortest digits; the noise is SEP's estimate of the 2.1213,
    // checked apart.
    const ChildResult csv = run_plan(with({"--measure", "--csv"}, frames));
    ASSERT_TRUE(csv.exited_with(0)) << csv.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 3u);
    std::string text = csv.output;
    for (std::size_t r = 1; r < 3; ++r) {
        const std::string noise = rows[r][column(rows[0], "background_rms_e")];
        EXPECT_NEAR(std::stod(noise), 1.5 * std::sqrt(2.0), 0.002);
        text.replace(text.find("," + noise + ","), noise.size() + 2, ",NOISE,");
    }
    const std::string row_end =
        ",NOISE,5,,,0,,,,,fewer than 3 stars: no FWHM\r\n";
    EXPECT_EQ(text,
              "file,filter,exposure_s,gain_e_per_adu,bias_adu,sky_adu,"
              "sky_e_per_s_pixel,background_rms_e,read_noise_e,fwhm_pixels,"
              "fwhm_arcsec,stars,sky_mag_per_arcsec2,hfd_pixels,moffat_beta,"
              "elongation,notes\r\n" +
                  frames[0] + ",,120,1.5,500,1000,12.5" + row_end +
                  frames[1] + ",,120,1.5,500,1200,15" + row_end);
    // The options' pixel scale, as the header's: 1 um at 206.264806247 mm.
    const ChildResult site = run_plan(
        with(with({"--measure", "--site-toml", "backyard", "--pixel", "1",
                   "--focal-length", "206.264806247mm"},
                  sky),
             frames));
    ASSERT_TRUE(site.exited_with(0)) << site.errors;
    // Frames without their instant: their sky as measured, and said.
    EXPECT_EQ(site.output,
              "# the frames' sky as measured, not taken to the moonless "
              "zenith (" + frames[0] + ": no DATE-AVG or DATE-OBS)\n"
              "[site.backyard]\nsky = 17.42\n# the camera's read-noise = 5\n");
}

// The frames' sky, at their instant and target, taken to the zenith
// without its Moon; a plan at that instant and target gives it back, and
// other nights their own Moon. The values: python3-ephem's places and the
// sky model written apart, tests/sky/frame_sky_reference.py.
TEST_F(PlanMeasure, FramesSkyTakenToTheMoonlessZenith)
{
    const std::string a = keyed_frame("a.fits", 9000, m51_that_night);
    const std::string b = keyed_frame("b.fits", 150, m51_in_degrees);
    const Arguments plan = with(
        one_arcsec_gear,
        {"--fwhm", "3", "--exposure", "1h", "--count", "12", "--read-noise",
         "6", "--dark", "0", "--sky-from", a, "--sky-from", b});
    // From the headers alone, their site too: the zenith's sky, of which
    // the Moon was a third (0.339) of the frames'.
    const ChildResult table = run_plan(plan);
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const std::string first_line = table.output.substr(0, table.output.find('\n'));
    EXPECT_NE(first_line.find("the frames' sky taken to the moonless zenith, "
                              "the model's Moon 34% of it"),
              std::string::npos)
        << first_line;
    const ChildResult zenith = run_plan(with(plan, {"--csv"}));
    ASSERT_TRUE(zenith.exited_with(0)) << zenith.errors;
    const auto zenith_rows = csv_rows(zenith.output);
    ASSERT_EQ(zenith_rows.size(), 2u);
    EXPECT_NEAR(
        std::stod(zenith_rows[1][column(zenith_rows[0], "sky_mag_per_arcsec2")]),
        20.126496480127273, 0.02);
    const ChildResult nights = run_plan(with(
        with(plan, paris), {"--csv", "--ra", "13:29:52.7", "--dec", "47:11:43", "--at",
               "2027-03-16T23:00,2027-03-08T23:00,2027-03-21T23:00"}));
    ASSERT_TRUE(nights.exited_with(0)) << nights.errors;
    const auto rows = csv_rows(nights.output);
    ASSERT_EQ(rows.size(), 4u);
    const std::size_t there = column(rows[0], "sky_at_target_mag_per_arcsec2");
    // The frames' own night: their sky, and their sky-limited sub, r^2 /
    // (((1 + 5%)^2 - 1) sky) at 1.875 e-/s.
    EXPECT_NEAR(std::stod(rows[1][there]), dim_sky_mag, 0.02);
    const double own_sub_s = 36 / (0.1025 * 1.875);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_limited_sub_s")]),
                own_sub_s, 0.02 * own_sub_s);
    // New Moon, below the horizon; full, 55 degrees away.
    EXPECT_NEAR(std::stod(rows[2][there]), 19.987490511888666, 0.02);
    EXPECT_NEAR(std::stod(rows[3][there]), 18.31202095146801, 0.02);
    // A site's sky is the zenith's too, as --sky-from takes it: a plan from
    // the site adds the air and the Moon of its own night.
    const ChildResult site = run_plan(
        with(with({"--measure", "--site-toml", "frames"}, one_arcsec_gear),
             {a, b}));
    ASSERT_TRUE(site.exited_with(0)) << site.errors;
    EXPECT_NE(site.output.find("\nsky = 20.13\n"), std::string::npos)
        << site.output;
    EXPECT_EQ(site.output.rfind("# the frames' sky taken to the moonless "
                                "zenith, the model's Moon 34% of it\n",
                                0),
              0u)
        << site.output;
}

// The sky in mag/arcsec2 is per cm^2 of the aperture's open area, as the
// plans take the obstruction: (1 - 0.33^2) is 11% less light than D^2,
// (1 - 0.5^2) 25%; a plan through the same obstruction keeps the frame's
// own sky-limited sub.
TEST_F(PlanMeasure, SkyThroughTheOpenAreaOfTheAperture)
{
    const std::string a = keyed_frame("a.fits", 150, {});
    for (const double obstruction : {0.0, 0.33, 0.5}) {
        const Arguments gear =
            with(one_arcsec_gear, {"--obstruction", std::to_string(obstruction)});
        const ChildResult measured =
            run_plan(with(with({"--measure", "--csv"}, gear), {a}));
        ASSERT_TRUE(measured.exited_with(0)) << measured.errors;
        const auto rows = csv_rows(measured.output);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_mag_per_arcsec2")]),
                    dim_sky_mag +
                        2.5 * std::log10(1 - obstruction * obstruction),
                    1e-6)
            << obstruction;
        const ChildResult plan = run_plan(with(
            gear, {"--csv", "--fwhm", "3", "--exposure", "1h", "--count", "12",
                   "--read-noise", "6", "--dark", "0", "--sky-from", a}));
        ASSERT_TRUE(plan.exited_with(0)) << plan.errors;
        const auto plan_rows = csv_rows(plan.output);
        ASSERT_EQ(plan_rows.size(), 2u);
        const double own_sub_s = 36 / (0.1025 * 1.875);
        EXPECT_NEAR(std::stod(plan_rows[1][column(plan_rows[0],
                                                  "sky_limited_sub_s")]),
                    own_sub_s, 1e-6 * own_sub_s)
            << obstruction;
    }
}

// Where the frame has no instant, its sky is the plan's as measured, and
// the table's first line says so; where the model's Moon alone outshines
// it, no zenith sky is left and the plan is refused.
TEST_F(PlanMeasure, FramesSkyAsMeasuredOrRefused)
{
    const std::vector<fits_key> no_instant(m51_that_night.begin() + 2,
                                           m51_that_night.end());
    const std::string timeless = keyed_frame("timeless.fits", 150, no_instant);
    const Arguments plan =
        with(with(one_arcsec_gear, paris),
             {"--fwhm", "3", "--exposure", "1h", "--count", "12"});
    const ChildResult csv =
        run_plan(with(plan, {"--csv", "--sky-from", timeless}));
    ASSERT_TRUE(csv.exited_with(0)) << csv.errors;
    const auto rows = csv_rows(csv.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(std::stod(rows[1][column(rows[0], "sky_mag_per_arcsec2")]),
                dim_sky_mag, 0.005);
    const ChildResult table = run_plan(with(plan, {"--sky-from", timeless}));
    ASSERT_TRUE(table.exited_with(0)) << table.errors;
    const std::string first_line = table.output.substr(0, table.output.find('\n'));
    EXPECT_NE(first_line.find("the frames' sky as measured, not taken to the "
                              "moonless zenith (" + timeless +
                              ": no DATE-AVG or DATE-OBS)"),
              std::string::npos)
        << first_line;
    // Under the full Moon (the night of 2027-03-21, 55 degrees away) the
    // model's Moon alone is some 2.3 magnitudes brighter than this sky.
    std::vector<fits_key> full_moon = m51_in_degrees;
    full_moon[0].text = "2027-03-21T23:00:00";
    const std::string moonlit = keyed_frame("moonlit.fits", 150, full_moon);
    const ChildResult refused = run_plan(with(plan, {"--sky-from", moonlit}));
    EXPECT_TRUE(refused.exited_with(2));
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors.rfind("maglim-plan: --sky-from: " + moonlit +
                                       ": the model's Moon alone, ",
                                   0),
              0u)
        << refused.errors;
    // From Cape Town at 11:00 UTC M51 is 66.7 degrees down (python3-ephem):
    // a site or an instant that the frame cannot have been taken at.
    std::vector<fits_key> by_day = m51_in_degrees;
    by_day[0].text = "2027-03-16T11:00:00";
    const std::string down = keyed_frame("down.fits", 150, by_day);
    const ChildResult below = run_plan(
        with(with(one_arcsec_gear, {"--latitude", "-33.92", "--longitude",
                                    "18.42", "--fwhm", "3", "--exposure", "1h",
                                    "--count", "12"}),
             {"--sky-from", down}));
    EXPECT_TRUE(below.exited_with(2));
    EXPECT_EQ(below.errors.rfind("maglim-plan: --sky-from: " + down +
                                     ": its target is below the horizon at "
                                     "its instant (-66.7 degrees) from "
                                     "latitude -33.92, longitude 18.42",
                                 0),
              0u)
        << below.errors;
}

// A frame's FILTER picks the instruments file's filter of that name for
// its zero point, as naming that filter would; a site and a plan's sky
// are of one filter, the plan's.
TEST_F(PlanMeasure, EachFramesFilterItsOwnZeroPoint)
{
    write("gear.toml", "[filter.Ha]\nwavelength = 656\nbandwidth = 7\n"
                       "transmission = 0.9\n[filter.V]\nwavelength = 545\n"
                       "bandwidth = 88\n");
    const auto through = [this](const char *name, const char *filter) {
        return keyed_frame(name, 150, {{"FILTER", NAN, filter}});
    };
    const std::string ha = through("ha.fits", "Ha"),
                      l = through("l.fits", "L"), v = through("v.fits", "V");
    Arguments gear(one_arcsec_gear.begin() + 4, one_arcsec_gear.end());
    gear = with(gear, {"--aperture", "20", "--qe", "80%", "--instruments",
                       file("gear.toml")});
    const auto skies = [](const ChildResult &result,
                          const char *name = "sky_mag_per_arcsec2") {
        EXPECT_TRUE(result.exited_with(0)) << result.errors;
        const auto rows = csv_rows(result.output);
        std::vector<std::string> values;
        for (std::size_t r = 1; r < rows.size(); ++r)
            values.push_back(rows[r][column(rows[0], name)]);
        return values;
    };
    const ChildResult measured =
        run_plan(with(with({"--measure", "--csv"}, gear), {ha, l, v}));
    EXPECT_EQ(skies(measured, "filter"),
              (std::vector<std::string>{"Ha", "L", "V"}));
    const auto each = skies(measured);
    const auto named_ha = skies(run_plan(
        with(with({"--measure", "--csv", "--filter", "Ha"}, gear), {ha})));
    ASSERT_EQ(each.size(), 3u);
    ASSERT_EQ(named_ha.size(), 1u);
    EXPECT_EQ(each[0], named_ha[0]);
    // L is not in the file: the V band's, which the file's V is too.
    EXPECT_EQ(each[1], each[2]);
    EXPECT_NE(each[0], each[1]);
    const struct {
        Arguments arguments;
        int status;
        std::string line;
    } refused[] = {
        {with(with({"--measure", "--site-toml", "home", "--pixel", "1"}, gear),
              {ha, l}),
         1, "--site-toml: frames of several filters, 'Ha' and 'L': give each "
            "filter's frames apart"},
        {with(with({"--measure", "--site-toml", "home", "--pixel", "1",
                    "--filter", "Ha"},
                   gear),
              {v}),
         1, "--site-toml: the frames were taken through the filter 'V', the "
            "plan through 'Ha'"},
        {with(gear, {"--fwhm", "3", "--exposure", "1h", "--count", "12",
                     "--filter", "V", "--sky-from", ha}),
         2, "--sky-from: the frames were taken through the filter 'Ha', the "
            "plan through 'V'"},
    };
    for (const auto &c : refused) {
        const ChildResult result = run_plan(c.arguments);
        EXPECT_TRUE(result.exited_with(c.status)) << result.errors;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors.rfind("maglim-plan: " + c.line + "\n", 0), 0u)
            << result.errors;
    }
}

TEST(PlanMeasureUsage, IsOneLineAndStatusTwo)
{
    const struct {
        Arguments arguments;
        const char *line;
    } cases[] = {
        {{"--measure"}, "--measure: name the frames to measure"},
        {{"--site-toml", "x", "--fwhm", "3"},
         "--site-toml: for --measure, not given"},
        {{"--measure", "--site-toml", "a,b", "f.fits"},
         "--site-toml 'a,b': a comma in a name, where it would end it in a "
         "list"},
    };
    for (const auto &c : cases) {
        const ChildResult result = run_plan(c.arguments);
        EXPECT_TRUE(result.exited_with(2));
        EXPECT_EQ(result.errors,
                  std::string("maglim-plan: ") + c.line + "\n" + try_help);
    }
}

}  // namespace
