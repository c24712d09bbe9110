// The measures' rows as text, from rows made by hand: the columns that
// --columns chooses, in its order, in the table and the CSV; nothing at
// all without rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "measure_rows.h"

namespace {

// What write_measures writes, as text.
std::string written(const std::vector<frame_measure> &rows, bool csv,
                    const measure_column_list &columns)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    write_measures(out, rows, csv, columns);
    std::fclose(out);
    std::string bytes(text, size);
    std::free(text);
    return bytes;
}

// Two rows whose digits show each column's decimals: a sky of 1000.25 and
// 1200.5 ADU, 3 and 2 stars, a FWHM of 2.345 and none.
std::vector<frame_measure> two_rows()
{
    frame_measure a, b;
    a.file = "a.fits";
    a.sky_adu = 1000.25;
    a.stars = 3;
    a.fwhm_pixels = 2.345;
    a.notes = {"bias unknown: the sky in ADU with its bias"};
    b.file = "night/b.fits";
    b.sky_adu = 1200.5;
    b.stars = 2;
    return {a, b};
}

TEST(MeasureColumns, ChosenByTheirCsvNamesInTheirOrder)
{
    measure_column_list columns;
    std::string message;
    // file and notes are there whether named or not.
    ASSERT_TRUE(measure_columns({"stars", "notes", "sky_adu", "file",
                                 "fwhm_pixels"},
                                columns, message))
        << message;
    EXPECT_EQ(written(two_rows(), true, columns),
              "file,stars,sky_adu,fwhm_pixels,notes\r\n"
              "a.fits,3,1000.25,2.345,bias unknown: the sky in ADU with its "
              "bias\r\n"
              "night/b.fits,2,1200.5,,\r\n");
    // The table: the names' width (12), then stars (6 wide, whole), sky (9,
    // one decimal; 1000.25 is 1000.2 to the nearest even) and FWHM (7, two
    // decimals); the medians of 2.5 stars, 1100.375 ADU and the one FWHM.
    EXPECT_EQ(written(two_rows(), false, columns),
              "file           stars        sky     FWHM\n"
              "                            ADU   pixels\n"
              "a.fits             3     1000.2     2.35  bias unknown: the sky "
              "in ADU with its bias\n"
              "night/b.fits       2     1200.5        -\n"
              "median           2.5     1100.4     2.35\n");
}

TEST(MeasureColumns, NamesShorterThanTheMedianLinesWord)
{
    // The file column is as wide as "median" (6) under names of 1 and 5.
    std::vector<frame_measure> rows = two_rows();
    rows[0].file = "a";
    rows[0].notes.clear();
    rows[1].file = "b.fit";
    measure_column_list stars;
    std::string message;
    ASSERT_TRUE(measure_columns({"stars"}, stars, message)) << message;
    EXPECT_EQ(written(rows, false, stars),
              "file     stars\n"
              "              \n"
              "a            3\n"
              "b.fit        2\n"
              "median     2.5\n");
}

TEST(MeasureColumns, AnUnknownNameIsRefusedWithTheKnownOnes)
{
    measure_column_list columns;
    std::string message;
    EXPECT_FALSE(measure_columns({"sky_adu", "sky"}, columns, message));
    EXPECT_EQ(message,
              "--columns: 'sky' is not a column of the measures (file,"
              "channel,filter,exposure_s,gain_e_per_adu,bias_adu,sky_adu,sky_e_per_s_pixel,"
              "background_rms_e,read_noise_e,fwhm_pixels,fwhm_arcsec,stars,"
              "sky_mag_per_arcsec2,hfd_pixels,moffat_beta,elongation,notes)");
}

TEST(MeasureColumns, EveryColumnByDefault)
{
    const std::string csv = written(two_rows(), true, all_measure_columns());
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "file,filter,exposure_s,gain_e_per_adu,bias_adu,sky_adu,"
              "sky_e_per_s_pixel,background_rms_e,read_noise_e,fwhm_pixels,"
              "fwhm_arcsec,stars,sky_mag_per_arcsec2,hfd_pixels,moffat_beta,"
              "elongation,notes");
}

// Two Bayer frames' rows, R, G and B each: a sky of 100, 200, 50 ADU in
// the first and 120, 240, 60 in the second.
std::vector<frame_measure> channel_rows()
{
    std::vector<frame_measure> rows;
    for (const double scale : {1.0, 1.2})
        for (const auto &[channel, sky] :
             {std::pair{"R", 100.0}, std::pair{"G", 200.0},
              std::pair{"B", 50.0}}) {
            frame_measure row;
            row.file = scale == 1 ? "a.fits" : "b.fits";
            row.channel = channel;
            row.sky_adu = sky * scale;
            rows.push_back(row);
        }
    return rows;
}

TEST(MeasureColumns, ABayerFramesChannelAndItsMedians)
{
    measure_column_list columns;
    std::string message;
    ASSERT_TRUE(measure_columns({"channel", "sky_adu"}, columns, message));
    EXPECT_EQ(written(channel_rows(), true, columns),
              "file,channel,sky_adu,notes\r\n"
              "a.fits,R,100,\r\na.fits,G,200,\r\na.fits,B,50,\r\n"
              "b.fits,R,120,\r\nb.fits,G,240,\r\nb.fits,B,60,\r\n");
    // Each channel's median, (100 + 120) / 2 and so on.
    const std::string table = written(channel_rows(), false, columns);
    EXPECT_NE(table.find("\nmedian      R      110.0\n"
                         "median      G      220.0\n"
                         "median      B       55.0\n"),
              std::string::npos)
        << table;
    // Mono frames' rows have no channel's column.
    std::vector<frame_measure> mono = channel_rows();
    for (frame_measure &row : mono)
        row.channel.clear();
    EXPECT_EQ(written({mono[0]}, true, columns),
              "file,sky_adu,notes\r\na.fits,100,\r\n");
}

TEST(MeasureColumns, EachChannelsSkyUnderItsBandsSiteKey)
{
    std::vector<frame_measure> rows = channel_rows();
    for (frame_measure &row : rows)
        row.sky_mag_per_arcsec2 = row.sky_adu / 10;
    // The generic channels' centres, 637.5, 532.5 and 445 nm: nearest R
    // (641), V (545) and B (438); medians 11, 22 and 5.5.
    EXPECT_EQ(site_toml("home", rows),
              "[site.home]\nsky = 22\nsky-b = 5.5\nsky-r = 11\n");
    // A red channel centred at 750 nm is nearest I (798; R is 641), a
    // green one at 600 nearest R (641; V is 545): both in sky-r's key
    // and the site's V sky none.
    EXPECT_EQ(site_toml("home", rows, {750, 600, 445}),
              "[site.home]\nsky-b = 5.5\nsky-r = 22\nsky-i = 11\n");
    // A mono frame's sky is the site's sky, with a green channel's.
    frame_measure mono;
    mono.file = "m.fits";
    mono.sky_mag_per_arcsec2 = 30;
    rows.push_back(mono);
    EXPECT_EQ(site_toml("home", rows),
              "[site.home]\nsky = 24\nsky-b = 5.5\nsky-r = 11\n");
}

TEST(MeasureColumns, NothingWithoutRows)
{
    for (const bool csv : {false, true})
        EXPECT_EQ(written({}, csv, all_measure_columns()), "") << csv;
    EXPECT_EQ(site_toml("backyard", {}), "");
}

// A header's extreme values keep to their column: fewer decimals, then an
// exponent form, never a cell wider than its column.
TEST(MeasureColumns, ExtremeValuesKeepToTheirColumns)
{
    measure_column_list columns;
    std::string message;
    ASSERT_TRUE(measure_columns({"gain_e_per_adu", "sky_adu", "stars"},
                                columns, message))
        << message;
    frame_measure row;
    row.file = "f";
    const struct {
        double gain, sky_adu, stars;
        const char *line;
    } cases[] = {
        // gain 7 wide, 3 decimals; sky 9 wide, 1 decimal; stars 6, whole.
        // The file column is as wide as "file".
        {1e300, -1e300, 1e300, "f      1e+300  -1.0e+300  1e+300"},
        {12345.678, 12345678.25, 999999, "f     12345.7   12345678  999999"},
        {-0.5, 1e-300, 0, "f      -0.500        0.0       0"},
        {123456789, 1234567890123, 1234567, "f     1.2e+08  1.235e+12   1e+06"},
    };
    for (const auto &c : cases) {
        row.gain = c.gain;
        row.sky_adu = c.sky_adu;
        row.stars = c.stars;
        const std::string text = written({row}, false, columns);
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
                  std::string(c.line) + "\n")
            << c.gain;
    }
}

}  // namespace
