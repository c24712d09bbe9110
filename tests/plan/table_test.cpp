// The plan table byte for byte: each column's width and cell form, and
// the first line's terms. The numbers are the reference models' of
// tests/model (gaussian_reference.py: pixel_scale, model, star_box, share;
// imaging_reference.py: zero_point, line_rate, surface, saturation),
// evaluated apart in Python and written by the table's rules: six
// significant figures, tenths of a second, three or two decimals, fewer
// figures of the same form where a column is too narrow; each column as
// wide as its least width (quantities.cpp), its heading and its names,
// right-aligned, two blanks apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "plan_arguments.h"
#include "test_folder.h"

namespace {

// An imager of a 200 mm f/5 scope and a CMOS camera of 12 bits, and the
// same as a broadband rig and as an H-alpha rig.
const std::string gear = R"([scope.newt8]
aperture = "200mm"
focal-ratio = 5
[camera.cmos]
pixel = 3.76
read-noise = 1.6
qe = "80%"
full-well = 20000
gain = 0.5
offset = 100
bits = 12
[rig.imager]
scope = "newt8"
camera = "cmos"
[filter.ha7]
wavelength = 656.3
bandwidth = 7
transmission = "90%"
[rig.bb]
scope = "newt8"
camera = "cmos"
[rig.ha]
scope = "newt8"
camera = "cmos"
filter = "ha7"
)";

// An hour in one sub or four, through a narrow filter and two QEs, with a
// star, a faint surface and a faint line: SNRs below one, of columns
// narrower than six figures of them.
const Arguments imaging = {
    "--exposure",  "1h",     "--count",        "1,4",   "--wavelength",
    "656.3",       "--bandwidth", "7",         "--qe",  "60,80%",
    "--star",      "16",     "--surface",      "24",    "--line-surface",
    "1e-17"};

class GoldenTable : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        write("gear.toml", gear);
    }
    // The rigs through a centred star's model, with the arguments.
    std::string table(const Arguments &more,
                      const std::string &rigs = "imager") const
    {
        const ChildResult result = run_plan(
            with({"--instruments", file("gear.toml"), "--rig", rigs,
                  "--model", "gaussian", "--phase", "centred", "--fwhm", "3",
                  "--sky", "20.3"},
                 more));
        EXPECT_TRUE(result.exited_with(0)) << result.errors;
        return result.output;
    }
};

// Every form of a number's cell: general (FWHM, zero point, QE, the
// SNRs, the sky's ADU), seconds, whole, three and two decimals, and a
// name; a zero point of the band that varies with the QE is a column.
// At 656.3 nm the sky is 20.3 + the dark sky's colour there (Benn &
// Ellison: -0.9 at R 641 nm, -1.9 at I 798 nm, linear between),
// 19.30254777: the references' numbers are of that sky.
TEST_F(GoldenTable, EveryFormOfCellInItsColumn)
{
    const std::string expected =
        "Model: gaussian, a Gaussian star centred on a pixel, in its best "
        "box of pixels; sky 20.3 mag/arcsec2, wavelength 656.3 nm, bandwidth "
        "7 nm, star 16 mag, surface 24 mag/arcsec2, line 1e-17 "
        "erg/s/cm2/arcsec2; dark 0.1 e-/s (maglim's), SNR 5 (maglim's), zero "
        "point from the filter's band and QE (its column); --qe over camera "
        "cmos; \"sky\" where the sky alone fills a pixel in one sub\n"
        "    rig     FWHM   zero-pt.       QE   exposure    count    scale   "
        "sub-exp.   sky-lim.      star      SNR       SNR  line SNR  line SNR"
        "  band sky   sky/sub    clips   limiting\n"
        "          arcsec       e-/s                   s            arcsec   "
        "       s          s       SNR    pixel   arcsec2     pixel   arcsec2"
        "   mag/as2       ADU      mag        mag\n"
        " imager        3    22368.7      0.6     3600.0        1    0.776   "
        "  3600.0      123.5   58.2449  0.17942  0.231343  0.049835  0.064257"
        "     19.30   1556.61    15.40      18.88\n"
        " imager        3    29824.9      0.8     3600.0        1    0.776   "
        "  3600.0      105.6   70.1516  0.22125  0.285282  0.061475  0.079266"
        "     19.30   1802.15    15.83      19.11\n"
        " imager        3    22368.7      0.6     3600.0        4    0.776   "
        "   900.0      123.5   58.0464  0.17849  0.230145  0.049576  0.063923"
        "     19.30   464.153    13.51      18.87\n"
        " imager        3    29824.9      0.8     3600.0        4    0.776   "
        "   900.0      105.6   69.9563  0.22027  0.284017  0.061201  0.078913"
        "     19.30   525.538    13.84      19.10\n";
    EXPECT_EQ(table(imaging), expected);
}

// The columns that the default table leaves to the CSV, and the rig's
// items by name, as --columns asks for them.
TEST_F(GoldenTable, ColumnsAskedForKeepTheirForms)
{
    const std::string row =
        "     3.76     1000     3.87        5        5    0.776      1";
    const std::string expected =
        "Model: gaussian, a Gaussian star centred on a pixel, in its best "
        "box of pixels; dark 0.1 e-/s (maglim's), SNR 5 (maglim's), zero "
        "point from the filter's band and QE (its column); --qe over camera "
        "cmos\n"
        "    rig    scope   camera    pixel    focal     FWHM      box     "
        "star    scale   limiting\n"
        "                                um       mm   pixels   pixels      "
        "box   arcsec        mag\n"
        " imager    newt8     cmos" + row + "8.88\n" +
        " imager    newt8     cmos" + row + "9.11\n" +
        " imager    newt8     cmos" + row + "8.87\n" +
        " imager    newt8     cmos" + row + "9.10\n";
    EXPECT_EQ(table(with(imaging,
                         {"--columns",
                          "rig,scope,camera,pixel_microns,focal_length_cm,"
                          "fwhm_pixels,box_pixels,star_box_pixels,"
                          "pixel_arcsec,limiting_magnitude"})),
              expected);
}

// --reach: the exposure that reaches each magnitude, over six decades, a
// sky level past six figures, and a sky that fills the pixel.
TEST_F(GoldenTable, ReachGivesTheExposureInItsColumn)
{
    const std::string expected =
        "Model: gaussian, a Gaussian star centred on a pixel, in its best "
        "box of pixels; sky 20.3 mag/arcsec2; dark 0.1 e-/s (maglim's), SNR 5 "
        "(maglim's), zero point 550819 e-/s/cm2 from the V band (545 nm, 88 "
        "nm wide) and QE; \"sky\" where the sky alone fills a pixel in one "
        "sub\n"
        "    rig     FWHM    reach   exposure    count    scale   sub-exp.   "
        "sky-lim.   sky/sub    clips   limiting\n"
        "          arcsec      mag          s            arcsec          s   "
        "       s       ADU      mag        mag\n"
        " imager        3       19       51.9        4    0.776       13.0   "
        "    22.6   128.692    12.29      19.00\n"
        " imager        3       21     1599.6        4    0.776      399.9   "
        "    22.6   984.044    16.28      21.00\n"
        " imager        3       25  2463105.9        4    0.776   615776.5   "
        "    22.6  1.36e+06      sky      25.00\n";
    EXPECT_EQ(table({"--count", "4", "--reach", "19,21,25"}), expected);
}

// Rigs with a filter and without differ in their band: a zero point
// each, in its column, however the items' own lists agree; and a sky each,
// V's and H-alpha's (20.3 + the dark sky's colour at 656.3 nm, 19.3025).
TEST_F(GoldenTable, RigsOfTwoBandsHaveTheirZeroPointsInAColumn)
{
    const std::string expected =
        "Model: gaussian, a Gaussian star centred on a pixel, in its best "
        "box of pixels; sky 20.3 mag/arcsec2; dark 0.1 e-/s (maglim's), SNR 5 "
        "(maglim's), zero point from the filter's band, transmission and QE "
        "(its column); \"sky\" where the sky alone fills a pixel in one sub\n"
        "    rig     FWHM   zero-pt.   exposure    count    scale   sub-exp.   "
        "sky-lim.  band sky   sky/sub    clips   limiting\n"
        "          arcsec       e-/s          s            arcsec          s   "
        "       s   mag/as2       ADU      mag        mag\n"
        "     bb        3     550819     3600.0        1    0.776     3600.0   "
        "    22.6     20.30   8058.14      sky      21.45\n"
        "     ha        3    26842.4     3600.0        1    0.776     3600.0   "
        "   112.1     19.30   1703.94    15.67      19.02\n";
    EXPECT_EQ(table({"--exposure", "1h", "--count", "1"}, "bb,ha"), expected);
}

}  // namespace
