// A camera measured from its own bias, dark and flat frames by photon
// transfer (Janesick): its bias, gain, read noise, dark current and full
// well, per gain setting and sensor temperature.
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
    std::vector<std::string> notes;
    // The photon transfer curve: (signal, variance) in ADU and ADU^2 over
    // the bias, one point a flat pair.
    std::vector<std::pair<double, double>> transfer_curve;
};

struct calibration_outcome {
    std::vector<calibration_row> rows;
    std::vector<std::string> faults;  // "FILE: why", one a file unread
};

// Every frame read (never written), at most threads at a time, sorted and
// grouped and measured.
calibration_outcome calibrate(const calibration_input &input,
                              unsigned threads);
