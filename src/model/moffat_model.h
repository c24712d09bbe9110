// A Moffat star for maglim-plan's box model: the light of a circular
// Moffat profile I(r) = (beta - 1) / (pi alpha^2) [1 + (r/alpha)^2]^-beta,
// of unit volume, FWHM = 2 alpha sqrt(2^(1/beta) - 1), in a square box of
// pixels, the way gaussian_model.h counts a Gaussian's.
//
// The profile is not separable, but for beta > 1 it is a mixture of
// circular Gaussians: with k = beta - 1,
//   [1 + r^2/alpha^2]^-beta (beta - 1) / (pi alpha^2)
//     = integral over t > 0 of g_k(t) t / (pi alpha^2) exp(-t r^2/alpha^2),
// g_k(t) = t^(k-1) exp(-t) / Gamma(k) the Gamma density of shape k: each
// component a unit Gaussian of sigma = alpha / sqrt(2 t). A box's share,
// centred or averaged over the star's position, is then the Gamma average
// of the Gaussian's closed-form share (erf, as gaussian_model.h has it),
// taken by the trapezoid rule in s = ln t, where the integrand is smooth,
// falls faster than exponentially as s grows and at least as exp(s) as it
// falls (a wide Gaussian's share goes as t):
//   - step 1 / (4 + 2 sqrt(k)), half the Gamma's width 1/sqrt(k) in s at
//     most;
//   - from the larger of ln(1e-17 / (1 + c^2)), c = (n + 1) p / (2 alpha),
//     below which the Gaussians are too wide to put light in the box, and
//     (ln Gamma(k + 1) - 39.2) / k, below which g_k holds less than 1e-17;
//   - up to t = k + 12 sqrt(k) + 40, past which g_k holds less than 1e-17.
// The shares so found agree with a fine-grid sum of the profile over the
// box's pixels to 1e-10 (the grid's own error), and with the centred box's one-dimensional
// form (4/pi) integral from 0 to pi/4 of 1 - (1 + h^2 / (alpha^2 cos^2
// theta))^(1 - beta) dtheta, h = n p / 2, to 2e-13.
//
// Every function is stateless and validates nothing: beta > 1.
#pragma once

#include <cstdint>

// Kolmogorov turbulence's beta: a Moffat fit of its long-exposure image
// (Trujillo et al. 2001, MNRAS 328, 977).
inline constexpr double default_moffat_beta = 4.765;

// The share of a Moffat star's light in a box centred on it.
//
//   fwhm_arcsec   double   star image FWHM, arcseconds
//   pixel_arcsec  double   pixel size on the sky, arcseconds
//   box_pixels    int64_t  the box's side, pixels
//   beta          double   the Moffat exponent, more than 1
//
// Returns the light in [-n p/2, n p/2]^2 over the whole, no unit.
double moffat_box_share(double fwhm_arcsec, double pixel_arcsec,
                        std::int64_t box_pixels, double beta);

// The same share averaged over the star's position, uniform within its
// pixel, the box about the star's pixel (n odd) or its nearest corner (n
// even), as gaussian_box_share_averaged has it.
//
//   the arguments: as for moffat_box_share
//
// Returns the average share, no unit.
double moffat_box_share_averaged(double fwhm_arcsec, double pixel_arcsec,
                                 std::int64_t box_pixels, double beta);
