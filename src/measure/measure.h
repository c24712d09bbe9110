// What a light frame says of the sky and the seeing: the sky's level and
// noise by SEP's background (Source Extractor's algorithms, Debian's
// libsep), sources masked; the stars by sep_extract and their FWHM by
// sep_flux_radius; the read noise from the background's noise where the
// header lacks it.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"

// What the command line and the camera give, NaN where they give nothing:
// each replaces the header's.
struct measure_inputs {
    double gain = NAN;            // e-/ADU
    // The bias: --offset's (offset_by_option) or the camera's, before the
    // overscan's; a master bias's median (--bias-frame) after it.
    double offset_adu = NAN;
    bool offset_by_option = false;
    double bias_frame_adu = NAN;
    std::string bias_frame_fault;  // why the master bias is not read
    double full_well_e = NAN;     // the camera's, for its saturation
    double bits = NAN;            //   with its ADC's
    double exposure_s = NAN;
    double dark_e_per_s = NAN;    // the camera's dark, taken off the sky
    double zero_point = NAN;      // e- s^-1 per cm^2 of D^2, for the sky
    double aperture_cm = NAN;     //   in mag/arcsec2, with
    double pixel_arcsec = NAN;    //   the scale of a native pixel, times
                                  //   XBINNING (else the header's)
    double obstruction = 0;       //   and the central obstruction's
                                  //   diameter over the aperture's
    // The zero point of a frame whose FILTER is one of these, in place of
    // zero_point.
    std::vector<std::pair<std::string, double>> filter_zero_points;
    // A Bayer frame's: --bayer's pattern over the header's ("": the
    // header's), and each channel's zero point (R, G, B) for its sky in
    // mag/arcsec2, a pixel of the channel's own being all its light; the
    // same of each filter, as filter_zero_points.
    std::string bayer;
    std::array<double, 3> channel_zero_points = {NAN, NAN, NAN};
    std::vector<std::pair<std::string, std::array<double, 3>>>
        filter_channel_zero_points;
    // The camera's values under each of its gain settings, for a frame of
    // that setting (GAIN as capture programs write it, or setting_given's)
    // in place of the camera's own: NaN where the setting leaves one, or
    // the command line gives it.
    struct setting_values {
        std::string key;  // "100", "HCG"
        double gain = NAN, offset_adu = NAN, full_well_e = NAN,
               dark_e_per_s = NAN;
    };
    std::vector<setting_values> camera_settings;
    std::string camera_name;    // for the note of a setting it lacks
    std::string setting_given;  // --setting: every frame's
};

// One frame's measures (one plane's of an RGB cube), NaN where unknown.
struct frame_measure {
    std::string file;  // with " [R]", " [G]", " [B]" for a cube's planes
    // A Bayer frame's row of each channel: "R", "G" or "B" ("" for others).
    std::string channel;
    double exposure_s = NAN, gain = NAN, bias_adu = NAN, sky_adu = NAN,
           sky_e_per_s_pixel = NAN, background_rms_e = NAN,
           read_noise_e = NAN, fwhm_pixels = NAN, fwhm_arcsec = NAN,
           sky_mag_per_arcsec2 = NAN;
    // The stars' median half-flux diameter, Moffat beta and elongation
    // (major over minor axis).
    double hfd_pixels = NAN, moffat_beta = NAN, elongation = NAN;
    // The level from which a star is clipped and left out, ADU of a native
    // pixel.
    double saturation_adu = NAN;
    std::string filter;  // the header's FILTER, empty without one
    // The header's instant and places, as text (frame's date_avg...).
    std::string date_avg, date_obs, target_ra, target_dec, site_latitude,
        site_longitude;
    double stars = 0;
    double pixels_without_value = 0;  // NaN, Inf or BLANK
    // What the row should say: "bias unknown", "fewer than 3 stars".
    std::vector<std::string> notes;
};

// The stars that a frame needs for its FWHM.
constexpr int least_stars = 3;

// Measures every plane of image (a Bayer frame's every channel: its sky,
// noise and read noise from its own pixels, the stars from the 2x2
// superpixels), whose pixels it may use up. False with
// fault (the exposure or gain missing or not positive, a frame of one
// value) when it cannot.
bool measure_frame(frame &image, const measure_inputs &inputs,
                   std::vector<frame_measure> &measures, std::string &fault);

// The median of the finite values, NaN when there is none.
double median_of(std::vector<double> values);
