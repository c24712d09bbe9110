// The measures' rows as text, from rows made by hand: the columns that
// --columns chooses, in its order, in the table and the CSV; nothing at
// all without rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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
              "exposure_s,gain_e_per_adu,bias_adu,sky_adu,sky_e_per_s_pixel,"
              "background_rms_e,read_noise_e,fwhm_pixels,fwhm_arcsec,stars,"
              "sky_mag_per_arcsec2,notes)");
}

TEST(MeasureColumns, EveryColumnByDefault)
{
    const std::string csv = written(two_rows(), true, all_measure_columns());
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "file,exposure_s,gain_e_per_adu,bias_adu,sky_adu,"
              "sky_e_per_s_pixel,background_rms_e,read_noise_e,fwhm_pixels,"
              "fwhm_arcsec,stars,sky_mag_per_arcsec2,notes");
}

TEST(MeasureColumns, NothingWithoutRows)
{
    for (const bool csv : {false, true})
        EXPECT_EQ(written({}, csv, all_measure_columns()), "") << csv;
    EXPECT_EQ(site_toml("backyard", {}), "");
}

}  // namespace
