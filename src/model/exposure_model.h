// Exposure model: the arithmetic that turns one set of answers into the
// angular size of a detector pixel and the limiting magnitude.
//
// Both functions are stateless, validate nothing and cannot fail: absurd
// inputs give infinities or NaN, which the caller prints like any value.
// Every operation is an IEEE double operation, in the order written in the
// .cpp file; build without -ffast-math and with -ffp-contract=off.
#pragma once

#include <cstdint>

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
//
// Returns the limiting magnitude (no unit).
double limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                          double pixel_arcsec, double exposure_s,
                          std::int32_t exposure_count);
