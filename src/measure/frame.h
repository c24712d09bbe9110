// A light frame as maglim-plan measures it: the first image of a FITS file
// (its primary HDU, or else its first image extension), read with cfitsio,
// never written, and the header keywords that say how it was taken.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// An IRAF-style section, [x1:x2,y1:y2], 1-based and inclusive.
struct frame_section {
    long x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// A header key that the frame has but not as a number: its text.
struct frame_key {
    std::string name, text;
};

struct frame {
    std::string path;
    long width = 0, height = 0;
    long planes = 1;  // 3 for an RGB cube
    int bitpix = 0;
    // Pixel values in ADU, BZERO and BSCALE applied: plane after plane,
    // row after row. NaN where the file has none.
    std::vector<float> pixels;
    // The header's, NaN (or empty) where it has none. An image extension's
    // header takes the keys it lacks from the primary's unless INHERIT = F.
    double exposure_s = NAN;    // EXPTIME, EXPOSURE or EXP_TIME
    std::string exposure_key;   //   which of them
    // EGAIN; else GAIN where the header has no EGAIN nor OFFSET and GAIN
    // is below 20 (else a capture program's gain setting, gain_note says).
    double gain = NAN;          // e-/ADU
    std::string gain_key;       //   EGAIN or GAIN
    std::string gain_note;      // why a GAIN there is not the gain
    // The data's zero level that PEDESTAL says: SBIG's convention, which
    // MaxIm DL writes, is PEDESTAL added to the data to have them from
    // zero, so the level is -PEDESTAL. OFFSET is a camera's setting, never
    // ADU, and is not read as one.
    double offset_adu = NAN;
    // CALSTAT or NCOMBINE > 1: its bias taken off, and no single sub's
    // read noise in it.
    bool calibrated = false;
    double combined = 1;        // NCOMBINE
    double pixel_um = NAN;      // XPIXSZ or PIXSIZE1, as binned
    double focal_mm = NAN;      // FOCALLEN
    double saturate_adu = NAN;  // SATURATE, or DATAMAX
    double read_noise_e = NAN;  // RDNOISE
    int binning = 1;            // XBINNING
    int binning_y = 1;          // YBINNING, else XBINNING
    std::string bayer;          // BAYERPAT (else COLORTYP): RGGB, BGGR,
                                //   GRBG or GBRG
    // XBAYROFF and YBAYROFF, and ROWORDER = 'BOTTOM-UP': where the
    // pattern's cell lies on the file's pixels (bayer_pattern.h).
    long bayer_x_offset = 0, bayer_y_offset = 0;
    bool bottom_up = false;
    // What the header has that is not read as it stands (a TRIMSEC outside
    // the image, a BAYERPAT of no pattern): said in every row.
    std::vector<std::string> notes;
    std::string filter;         // FILTER
    // As the capture program writes them, for sorting calibration frames:
    // IMAGETYP, GAIN and OFFSET as text (settings, not e-/ADU nor ADU),
    // CCD-TEMP in degrees C (NaN without one).
    std::string image_type, gain_setting, offset_setting;
    double temperature_c = NAN;
    // When and where it was taken, as the header writes them: DATE-AVG,
    // DATE-OBS, the target (OBJCTRA/OBJCTDEC, else RA/DEC) and the site
    // (SITELAT/SITELONG). Text, read by whoever needs them.
    std::string date_avg, date_obs, target_ra, target_dec, site_latitude,
        site_longitude;
    bool has_biassec = false, has_trimsec = false;
    frame_section biassec, trimsec;
    // The largest value the data type holds, in ADU (NaN for floats).
    double largest_adu = NAN;
    // The number keys above that are there but not numbers (EXPTIME='abc').
    std::vector<frame_key> unreadable_keys;
};

// What the machine's memory has free for new work, in bytes: MemAvailable,
// or less where RLIMIT_AS leaves less (SIZE_MAX when neither tells).
std::size_t available_memory_bytes();

// The file's first image into image. False with fault, a few words on
// what is wrong with the file ("not a FITS file", "no image in it"),
// when it cannot be read as one. A gzipped file is expanded in memory up to
// what its headers declare and at most most_bytes.
bool read_frame(const std::string &path, frame &image, std::string &fault,
                std::size_t most_bytes = available_memory_bytes());

// read_frame's header keys and sizes alone, its pixels left unread.
bool read_frame_keys(const std::string &path, frame &image,
                     std::string &fault);

// "[x1:x2,y1:y2]" into section; false when text is not one.
bool parse_section(const std::string &text, frame_section &section);
