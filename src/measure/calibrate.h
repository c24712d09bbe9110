// A camera measured from its own bias, dark and flat frames by photon
// transfer (J. R. Janesick, Photon Transfer, SPIE Press 2007): its bias,
// gain, read noise, dark current and full well, per gain setting and
// sensor temperature.
//
// Over the frames' common section (TRIMSEC), in tiles of 128 x 128 pixels
// (the remainder at the right and top edges left out), from pairs so that
// fixed patterns cancel. A pair's second flat F2 is scaled by
// k = (F1 - B) / (F2 - B), its level over the bias B brought to the
// first's; its variance then counts k^2 times, so that
//   sigma^2(F1 - k F2) = (F1 - B)(1 + k)/g + (1 + k^2)/2 sigma^2(B1 - B2),
// which for k = 1 is Janesick's
//   g = ((F1 + F2) - (B1 + B2)) / (sigma^2(F1 - F2) - sigma^2(B1 - B2)).
// Each tile gives 1/g; a pair's is the median of its tiles' (vignetting,
// dust and glow kept out), and the gain the mean over the pairs (the slope
// of the shot noise over the signal, each pair weighing alike: once shot
// noise leads, every pair's variance has the same relative error).
//   Read noise  r = g sigma(B1 - B2) / sqrt(2);
//   dark        sigma^2(D1 - D2) - sigma^2(B1 - B2) = 2 D t / g^2, its
//               pairs' excess summed over their exposures summed, and
//               from the pairs' mean level (D - B) g / t;
//   full well   where the flats' photon transfer curve turns over, in
//               the uniform tiles (their level's spread under 2.5%): the
//               highest level (of a pair's brighter frame) of the tiles
//               within 2% of the largest variance, once a tile above it
//               has fallen under 90% of it; in e-, and where the tiles
//               past it touch the converter's top, that top over the bias
//               (ADC-limited). A tile with a pixel at the full well or at
//               the converter's top is left out of the gain, a pair of no
//               other tile is saturated, and one whose shot noise is under
//               the read noise nearly empty.
// A variance is the second moment of the pair's difference within 5 sigma
// of its median (sigma from the MAD of every 4th pixel each way), divided
// by what a Gaussian keeps of its variance within 5 sigma (0.99998): hot
// pixels and cosmic rays out, no clipping bias. A hot pixel stands above
// the mean of its four neighbours by 5 sigma of that difference in both
// frames of the longest dark pair (a glow's gradient cancels, a cosmic ray
// is in one frame); a tile glows whose dark is over twice the typical
// tile's. Biases and darks are differenced unscaled: their levels are the
// same but for noise. Flat darks (DARKFLAT), where there is a pair, are the
// flats' zero in place of the bias. Values on a coarser grid (a 12-bit
// camera's x16) give the gain per camera ADU.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// What a calibration frame is: IMAGETYP's, or the option that named it.
enum class frame_kind { unknown, bias, dark, flat, flat_dark, light };

// The frames to calibrate from: those sorted by IMAGETYP, and those that
// --bias-frames, --dark-frames and --flat-frames name.
struct calibration_input {
    std::vector<std::string> frames, bias_frames, dark_frames, flat_frames;
    std::string setting;  // --setting: every frame's, else the header's
};

// One setting's and temperature's measures, NaN where the frames cannot
// give them (a note says why).
struct calibration_row {
    std::string setting;        // "100", "HCG"; empty where none is written
    double offset = NAN;        // the frames' OFFSET setting
    double temperature_c = NAN; // CCD-TEMP's median
    double bias_adu = NAN, gain_e_per_adu = NAN, read_noise_e = NAN,
           dark_e_per_s = NAN, hot_pixel_share = NAN, full_well_e = NAN;
    int pairs = 0;              // the pairs measured
    double grid_adu = 1;        // the files' ADU per camera ADU (16: x16)
    std::vector<std::string> notes;
    // The photon transfer curve: (signal, variance) in ADU and ADU^2 over
    // the bias, one point a flat pair.
    std::vector<std::pair<double, double>> transfer_curve;
};

struct calibration_outcome {
    std::vector<calibration_row> rows;
    std::vector<std::string> faults;  // "FILE: why", one a file unread
    // Frames left out (lights, masters) of no row's setting and
    // temperature; those of a row's are in its notes.
    std::vector<std::string> notes;
};

// Every frame read (never written), at most threads at a time, sorted and
// grouped and measured.
calibration_outcome calibrate(const calibration_input &input,
                              unsigned threads);
