// One star's profile: an elliptical Moffat surface,
//   I(x, y) = A [1 + (u/alpha_a)^2 + (v/alpha_b)^2]^-beta + c,
// (u, v the place turned by theta about the centre) integrated over each
// pixel (Gauss-Legendre points, more in the core), fitted by least squares
// with its derivatives (lmder of Debian's cminpack, MINPACK's
// Levenberg-Marquardt; <cminpack.h> in moffat_fit.cpp alone). Beta is
// bounded by a logistic curve onto 1.5 to 20. Safe on many threads at once.
#pragma once

#include <cmath>

struct moffat_fit {
    double fwhm_pixels = NAN;  // 2 sqrt(alpha_a alpha_b) sqrt(2^(1/beta) - 1)
    double beta = NAN;         // 1.5 to 20; 20 where the star is Gaussian-like
    double elongation = NAN;   // alpha_a / alpha_b, 1 or more
    double theta_rad = NAN;    // alpha_a's axis from x towards y,
                               //   -pi/2 to pi/2
    double x = NAN, y = NAN;   // the centre, pixels of the stamp (0 at the
                               //   first pixel's centre)
    double flux = NAN;         // the surface's whole volume, stamp's units
    double peak_share = NAN;   // its brightest pixel's share of the light
                               //   fitted, above the level; near 1 (and
                               //   the FWHM under a pixel) for a cosmic ray
};

// Fits the star in stamp: width x height pixels, row after row, its
// background taken off, NaN where a pixel has no value; x0, y0 and
// fwhm0_pixels the first guess of its centre and FWHM. The pixels fitted,
// all weighted alike, are those with values within 1.5 FWHM and 1.5 pixels
// of the centre (a neighbour further off is left out), so a stamp of about
// 2 FWHM each side of the star is enough. False where the fit fails, does
// not converge, or ends outside the stamp or wider than it. A fit that
// collapses onto a single lit pixel (a cosmic ray) stops at a FWHM under
// half a pixel and is returned as it is: its peak_share shows it.
bool fit_moffat(const float *stamp, long width, long height, double x0,
                double y0, double fwhm0_pixels, moffat_fit &fit);
