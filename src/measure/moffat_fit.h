// One star's profile: an elliptical Moffat surface,
//   I(x, y) = A [1 + (u/alpha_a)^2 + (v/alpha_b)^2]^-beta + c,
// (u, v the place turned by theta about the centre) integrated over each
// pixel, fitted by least squares (Debian's cminpack, MINPACK's
// Levenberg-Marquardt).
#pragma once

#include <cmath>

struct moffat_fit {
    double fwhm_pixels = NAN;  // 2 sqrt(alpha_a alpha_b) sqrt(2^(1/beta) - 1)
    double beta = NAN;         // 1.5 to 20; 20 where the star is Gaussian-like
    double elongation = NAN;   // alpha_a / alpha_b, 1 or more
    double x = NAN, y = NAN;   // the centre, pixels of the stamp (0 at the
                               //   first pixel's centre)
    double flux = NAN;         // the surface's whole volume, stamp's units
    double peak_share = NAN;   // its brightest pixel's share of flux
};

// Fits the star in stamp: width x height pixels, row after row, its
// background taken off, NaN where a pixel has no value; x0, y0 and
// fwhm0_pixels the first guess of its centre and FWHM. False where the
// fit fails or ends outside the stamp.
bool fit_moffat(const float *stamp, long width, long height, double x0,
                double y0, double fwhm0_pixels, moffat_fit &fit);
