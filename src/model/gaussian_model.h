// A second exposure model, for maglim-plan: the star a circular Gaussian,
// measured in the square box of pixels centred on it that detects it best,
// the way aperture photometry and exposure-time calculators count. It
// shares maglim's detection terms (sky, dark, read noise, SNR, zero point).
// A Moffat star (moffat_model.h) goes through the same search with its own
// shares in place of erf's.
//
// With D the aperture (cm), p the pixel scale (arcsec), F the FWHM
// (arcsec), T the total exposure (s), N the number of exposures and s the
// SNR of a detection:
//   - the star's sigma is F / (2 sqrt(2 ln 2));
//   - a box of n x n pixels, n odd, holds the share erf(n p / (2 sqrt 2
//     sigma))^2 of its light;
//   - it collects besides n^2 B1, B1 one pixel's background over the plan,
//     sky rate * D^2 * p^2 * T + dark * T + N * read variance;
//   - it needs the signal S = s^2 / 2 * (1 + sqrt(1 + 4 n^2 B1 / s^2)), and
//     reaches m(n) = -2.5 log10(S / (share * zero point * D^2 * T));
//   - the limiting magnitude is the largest m(n) over n = 1, 3, 5, ... up to
//     and including the first odd n with n p >= 4 F;
//   - or, for a star anywhere on its pixel, over n = 1, 2, 3, ... with
//     each share averaged over the star's position.
//
// Every function is stateless and validates nothing. A box wider than
// most_box_pixels, more than any detector holds, is not searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exposure_model.h"
#include "moffat_model.h"

inline constexpr std::int64_t most_box_pixels = 100001;

// The widest box searched.
//
//   fwhm_arcsec   double  star image FWHM, arcseconds
//   pixel_arcsec  double  pixel size on the sky, arcseconds
//
// Returns the first odd n with n * pixel_arcsec >= 4 * fwhm_arcsec (at most
// most_box_pixels), pixels across.
std::int64_t widest_box_pixels(double fwhm_arcsec, double pixel_arcsec);

// The share of a Gaussian star's light in a box centred on it.
//
//   fwhm_arcsec, pixel_arcsec: as above
//   box_pixels    int64_t  the box's side, pixels (odd)
//
// Returns erf(n p / (2 sqrt(2) sigma))^2, no unit.
double gaussian_box_share(double fwhm_arcsec, double pixel_arcsec,
                          std::int64_t box_pixels);

// The same share averaged over the star's position, uniform within its
// pixel: the box centred on the star's pixel when n is odd, on the pixel
// corner nearest to it when n is even. The average of the product of the
// two axes' shares is the square of one axis' average.
//
//   fwhm_arcsec, pixel_arcsec: as above
//   box_pixels    int64_t  the box's side, pixels (any)
//
// Returns A^2, A = (1/p) [G((n+1) p/2) - G((n-1) p/2)], G(x) = x erf(x/a)
// + a/sqrt(pi) exp(-x^2/a^2), a = sqrt(2) sigma; no unit.
double gaussian_box_share_averaged(double fwhm_arcsec, double pixel_arcsec,
                                   std::int64_t box_pixels);

// Where the star falls on its pixel: at its centre, as maglim-plan's first
// Gaussian model had it, or anywhere (each box's share averaged over the
// position, every n searched).
enum class star_phase { centred, random };

// The star's profile: a circular Gaussian, or a Moffat of exponent beta.
enum class star_psf { gaussian, moffat };
struct star_profile {
    star_psf psf = star_psf::gaussian;
    double beta = default_moffat_beta;  // a Moffat's, more than 1
};

// The share of a star's light in a box: one of the four above, by the
// profile and the phase (centred: gaussian_box_share or moffat_box_share).
//
//   fwhm_arcsec, pixel_arcsec, box_pixels: as above
//   phase         star_phase
//   profile       star_profile
//
// Returns the share, no unit.
double box_share(double fwhm_arcsec, double pixel_arcsec,
                 std::int64_t box_pixels, star_phase phase,
                 star_profile profile);

// A result of the Gaussian model and the box that gives it.
struct box_result {
    double value;
    std::int64_t box_pixels;
};

// The box shares of one FWHM and pixel scale, kept by a caller as they are
// first needed: they depend on nothing else, so a sweep keeps them for the
// plans that share the FWHM, scale, phase and profile. kept holds those of
// n = 1, 3, ... (index (n - 1) / 2), or under star_phase::random of n = 1,
// 2, ... (index n - 1), up to most_shares_kept; nullptr: none kept.
struct box_shares {
    std::vector<double> *kept;
    // widest_box_pixels of the same FWHM and scale, or 0: worked out here.
    std::int64_t widest;
};
inline constexpr std::size_t most_shares_kept = 4096;

// The step between the boxes searched: 2 (odd boxes) about a centred
// star, 1 (every box) for a star anywhere on its pixel.
std::int64_t searched_box_step(star_phase phase);

// box_share of the box of n pixels, from shares' kept ones when there,
// else worked out and, when it is the next one, kept.
double kept_box_share(double fwhm_arcsec, double pixel_arcsec, std::int64_t n,
                      box_shares shares, star_phase phase,
                      star_profile profile);

// The widest box searched: shares' widest, else widest_box_pixels'.
std::int64_t searched_widest_box(double fwhm_arcsec, double pixel_arcsec,
                                 box_shares shares);

// Faintest stellar magnitude under the Gaussian model.
//
//   fwhm_arcsec     double   star image FWHM, arcseconds
//   aperture_cm     double   aperture diameter, centimetres
//   pixel_arcsec    double   pixel size on the sky, arcseconds
//   exposure_s      double   total exposure time, seconds
//   exposure_count  int32_t  number of exposures
//   terms           detection_terms
//   shares          box_shares of fwhm_arcsec and pixel_arcsec, or none
//   phase           star_phase: odd boxes about a centred star, or every
//                   box with its share averaged
//   profile         star_profile: the star's, a Gaussian by default
//
// Returns the limiting magnitude and the box that reaches it (the smaller
// of two that tie).
box_result gaussian_limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                                       double pixel_arcsec, double exposure_s,
                                       std::int32_t exposure_count,
                                       const detection_terms &terms,
                                       box_shares shares = {nullptr, 0},
                                       star_phase phase = star_phase::centred,
                                       star_profile profile = {});

// Total exposure at which the Gaussian model's limiting magnitude is a
// given one: the least over the boxes of each box's exposure, the positive
// root of its quadratic in T.
//
//   magnitude       double   the limiting magnitude to reach
//   the others:     as for gaussian_limiting_magnitude
//
// Returns the total exposure time, seconds, and the box that needs least.
box_result gaussian_exposure_for_magnitude(double fwhm_arcsec,
                                           double aperture_cm,
                                           double pixel_arcsec,
                                           double magnitude,
                                           std::int32_t exposure_count,
                                           const detection_terms &terms,
                                           box_shares shares = {nullptr, 0},
                                           star_phase phase =
                                               star_phase::centred,
                                           star_profile profile = {});

// Signal-to-noise ratio of a star under the Gaussian model, in the box
// that gives it the highest.
//
//   star_magnitude  double   the star's magnitude
//   the others:     as for gaussian_limiting_magnitude
//
// Returns S / sqrt(S + n^2 B1) at its best, and that box.
box_result gaussian_star_snr(double fwhm_arcsec, double aperture_cm,
                             double pixel_arcsec, double exposure_s,
                             std::int32_t exposure_count,
                             double star_magnitude,
                             const detection_terms &terms,
                             box_shares shares = {nullptr, 0},
                             star_phase phase = star_phase::centred,
                             star_profile profile = {});
