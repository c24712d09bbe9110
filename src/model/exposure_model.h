// Exposure model: the arithmetic that turns one set of answers into the
// angular size of a detector pixel and the limiting magnitude.
//
// Every function is stateless, validates nothing and cannot fail: absurd
// inputs give infinities or NaN, which the caller prints like any value.
// Every operation is an IEEE double operation, in the order written in the
// .cpp file; build without -ffast-math and with -ffp-contract=off.
//
// What the constants stand for: a star is detected when its signal S in the
// brightest pixel reaches a signal-to-noise ratio s, S / sqrt(S + B) = s, so
// S = s^2 / 2 * (1 + sqrt(1 + 4 B / s^2)). A star of magnitude m gives
// pixel_fraction * 318000 * D^2 * T * 10^(-0.4 m) electrons there (D in cm,
// T in s). B is what one pixel collects besides: the sky, a dark current and
// the read noise of each exposure.
#pragma once

#include <cstdint>

// The terms of the detection budget that a camera and a sky may change.
struct detection_terms {
    // Sky, electrons per second per cm^2 of aperture per arcsec^2.
    double sky_rate;
    // Dark current, electrons per second per pixel.
    double dark_rate;
    // Read noise squared, electrons^2 per exposure.
    double read_variance;
    // Signal-to-noise ratio squared at detection.
    double snr_squared;
    // The zero point: electrons per second from a star of magnitude 0, per
    // cm^2 of D^2 (the aperture's diameter squared, not its area).
    double zero_point_rate = 318000.0;
};

// maglim's own terms: a sky of about 19.2 magnitudes per arcsec^2, 0.1
// electrons per second of dark current, 15 electrons of read noise (a CCD of
// its time), a signal-to-noise ratio of 5 and a zero point of 318000.
inline constexpr detection_terms maglim_terms = {0.00666, 0.1, 225.0, 25.0,
                                                 318000.0};

// Angular size of one detector pixel on the sky.
//
//   aperture_cm    double  aperture diameter, centimetres
//   focal_ratio    double  F/D, no unit
//   pixel_microns  double  pixel size, microns
//
// Returns the full angle that one pixel subtends at the focal length,
// arcseconds.
double pixel_scale_arcsec(double aperture_cm, double focal_ratio,
                          double pixel_microns);

// Faintest stellar magnitude that an exposure plan reaches.
//
//   fwhm_arcsec     double   star image full width at half maximum, arcseconds
//   aperture_cm     double   aperture diameter, centimetres
//   pixel_arcsec    double   pixel size on the sky, arcseconds, as returned
//                            by pixel_scale_arcsec (unrounded)
//   exposure_s      double   total exposure time, seconds
//   exposure_count  int32_t  number of elementary exposures
//   terms           detection_terms, maglim_terms unless given
//
// Returns the limiting magnitude (no unit).
double limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                          double pixel_arcsec, double exposure_s,
                          std::int32_t exposure_count,
                          const detection_terms &terms = maglim_terms);

// Total exposure at which a plan's limiting magnitude is a given one: the
// model solved for the exposure (a quadratic in it; its positive root).
//
//   fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_count, terms:
//                   as for limiting_magnitude
//   magnitude       double   the limiting magnitude to reach
//
// Returns the total exposure time, seconds.
double exposure_for_magnitude(double fwhm_arcsec, double aperture_cm,
                              double pixel_arcsec, double magnitude,
                              std::int32_t exposure_count,
                              const detection_terms &terms = maglim_terms);

// The sky term of a sky brightness.
//
//   sky_mag_per_arcsec2  double  surface brightness, magnitudes per arcsec^2
//   zero_point_rate      double  electrons per second per cm^2 of D^2 from a
//                                star of magnitude 0 (maglim's 318000)
//
// Returns the sky rate, electrons per second per cm^2 per arcsec^2.
double sky_rate_of_brightness(double sky_mag_per_arcsec2,
                              double zero_point_rate = 318000.0);

// What one pixel collects per second besides the star: the sky and the
// dark current.
//
//   aperture_cm, pixel_arcsec, terms: as for limiting_magnitude
//
// Returns sky rate * D^2 * p^2 + dark, electrons per second.
double pixel_sky_and_dark_rate(double aperture_cm, double pixel_arcsec,
                               const detection_terms &terms = maglim_terms);

// What one pixel collects over a plan besides the star: sky and dark over
// the whole exposure, and the read noise of each sub-exposure.
//
//   aperture_cm, pixel_arcsec, exposure_s, exposure_count, terms:
//                   as for limiting_magnitude
//
// Returns the background, electrons. (limiting_magnitude has its own, in
// maglim's order of evaluation.)
double pixel_background_e(double aperture_cm, double pixel_arcsec,
                          double exposure_s, std::int32_t exposure_count,
                          const detection_terms &terms = maglim_terms);

// The share of a star's light in its brightest pixel, maglim's way: all
// of it once the pixel is as wide as the FWHM, else the pixel's area over
// that of a disc of diameter FWHM.
//
//   fwhm_arcsec, pixel_arcsec: as for limiting_magnitude
//
// Returns the share, no unit.
double maglim_pixel_share(double fwhm_arcsec, double pixel_arcsec);

// Signal-to-noise ratio of a star in its brightest pixel, maglim's way.
//
//   fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s, exposure_count,
//   terms:          as for limiting_magnitude
//   star_magnitude  double   the star's magnitude
//
// Returns S / sqrt(S + B), S the star's electrons in the pixel over the
// whole plan (maglim's pixel fraction of them), B the pixel's background.
double star_snr(double fwhm_arcsec, double aperture_cm, double pixel_arcsec,
                double exposure_s, std::int32_t exposure_count,
                double star_magnitude,
                const detection_terms &terms = maglim_terms);

// The shortest sub-exposure whose read noise raises the noise of one sub in
// a pixel by at most a margin: beyond it the sky (and dark) dominate.
//
//   aperture_cm, pixel_arcsec, terms: as for limiting_magnitude
//   noise_margin    double   the rise allowed, as a fraction (0.05 for 5%)
//
// Returns r^2 / (margin * (2 + margin) * (sky rate * D^2 * p^2 + dark)),
// seconds, r^2 the read variance: (1 + margin)^2 - 1 without its
// cancellation.
double sky_limited_sub_s(double aperture_cm, double pixel_arcsec,
                         double noise_margin,
                         const detection_terms &terms = maglim_terms);
