// The stack of a night's subs (or of several nights'), when each sub has
// its own sky and extinction: the target's altitude and the Moon change
// through the night. Each sub is weighted by its signal over its noise
// variance, the weighting that makes the squares of the subs' SNRs add:
// the stack's SNR is sqrt(sum SNR_i^2), SNR_i = S_i / sqrt(S_i + B_i) of
// sub i alone, S_i its star's (or surface's) electrons, B_i what the same
// pixels collect besides in it.
//
// With F = 10^(-0.4 m), a box of n x n pixels holding the share f of the
// star's light, and per sub a_i = Z_i D^2 t_i (Z_i its zero point rate,
// extinction in; D the aperture, cm; t_i its exposure, s) and b_i =
// (k_i D^2 p^2 + dark) t_i + r^2 (k_i its sky rate, p the pixel, r^2 the
// read variance), the stack's SNR^2 is
//   sum_i w_i (f a_i F)^2 / (f a_i F + n^2 b_i),
// w_i the count of identical subs that entry stands for. It grows with F
// and is convex in it: the limiting magnitude's F is found by Newton's
// method from above, from the F of the subs summed without weights (which
// reach less, so start beyond it), each step O(subs).
//
// The Gaussian and Moffat boxes: one box serves all the subs, the box
// whose stack reaches farthest (limiting magnitude) or gives the highest
// SNR (a star's); the same search as gaussian_model.h, over the same
// boxes, the smaller of two that tie.
//
// With one entry, or identical ones, each result is that of the model of
// one sky with the subs' total exposure and count. A sub with no light
// (zero point 0) or no time adds nothing. Every function is stateless and
// validates nothing, as those of exposure_model.h.
#pragma once

#include <vector>

#include "exposure_model.h"
#include "gaussian_model.h"

// One sub, or several alike, under its own sky.
struct sub_terms {
    // The sub's exposure, seconds (each one's, when sub_count > 1).
    double exposure_s;
    // Electrons per second from a star of magnitude 0 per cm^2 of D^2,
    // the extinction at the sub's airmass in.
    double zero_point_rate;
    // The sky, electrons per second per cm^2 of aperture per arcsec^2.
    double sky_rate;
    // How many identical subs the entry stands for, no unit (may be
    // fractional: a share of a step).
    double sub_count = 1.0;
};

// The terms the subs share are a detection_terms' dark_rate,
// read_variance (per sub) and snr_squared; its sky_rate and
// zero_point_rate are not read (each sub has its own).

// SNR of a star in the stack of the subs, maglim's way (its brightest
// pixel, maglim_pixel_share of its light).
//
//   fwhm_arcsec     double  star image FWHM, arcseconds
//   aperture_cm     double  aperture diameter, centimetres
//   pixel_arcsec    double  pixel size on the sky, arcseconds
//   subs            the subs, any number (none: 0)
//   star_magnitude  double  the star's magnitude, above the atmosphere
//   common          detection_terms: dark, read variance
//
// Returns sqrt(sum SNR_i^2), no unit.
double stack_star_snr(double fwhm_arcsec, double aperture_cm,
                      double pixel_arcsec, const std::vector<sub_terms> &subs,
                      double star_magnitude, const detection_terms &common);

// Faintest stellar magnitude of the stack, maglim's way: where its SNR^2
// is common.snr_squared.
//
//   the arguments: as for stack_star_snr
//
// Returns the limiting magnitude (no unit); -infinity with no light.
double stack_limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                                double pixel_arcsec,
                                const std::vector<sub_terms> &subs,
                                const detection_terms &common);

// SNR of a star in the stack under the Gaussian (or Moffat) model, in the
// box that gives the stack the highest.
//
//   fwhm_arcsec, aperture_cm, pixel_arcsec, subs, star_magnitude, common:
//                   as for stack_star_snr
//   shares, phase, profile: as for gaussian_limiting_magnitude
//
// Returns the stack's SNR and that box.
box_result stack_gaussian_star_snr(double fwhm_arcsec, double aperture_cm,
                                   double pixel_arcsec,
                                   const std::vector<sub_terms> &subs,
                                   double star_magnitude,
                                   const detection_terms &common,
                                   box_shares shares = {nullptr, 0},
                                   star_phase phase = star_phase::centred,
                                   star_profile profile = {});

// Faintest stellar magnitude of the stack under the Gaussian (or Moffat)
// model: the largest over the boxes of the magnitude where the stack's
// SNR^2 in that box is common.snr_squared.
//
//   the arguments: as for stack_gaussian_star_snr, without the magnitude
//
// Returns the limiting magnitude and the box that reaches it.
box_result stack_gaussian_limiting_magnitude(
    double fwhm_arcsec, double aperture_cm, double pixel_arcsec,
    const std::vector<sub_terms> &subs, const detection_terms &common,
    box_shares shares = {nullptr, 0}, star_phase phase = star_phase::centred,
    star_profile profile = {});

// SNR of a surface in one pixel of the stack: per sub, as
// surface_pixel_snr, with S_i = Z_i 10^(-0.4 mu) D^2 p^2 t_i.
//
//   surface_mag_per_arcsec2  double  mu, above the atmosphere, mag/arcsec^2
//   aperture_cm, pixel_arcsec, subs, common: as for stack_star_snr (dark
//                   and read variance of the pixel as it is counted)
//
// Returns sqrt(sum SNR_i^2), no unit.
double stack_surface_pixel_snr(double surface_mag_per_arcsec2,
                               double aperture_cm, double pixel_arcsec,
                               const std::vector<sub_terms> &subs,
                               const detection_terms &common);

// SNR of a surface in one square arcsecond of the stack: per sub, as
// surface_arcsec2_snr.
//
//   the arguments: as for stack_surface_pixel_snr
//
// Returns sqrt(sum SNR_i^2), no unit.
double stack_surface_arcsec2_snr(double surface_mag_per_arcsec2,
                                 double aperture_cm, double pixel_arcsec,
                                 const std::vector<sub_terms> &subs,
                                 const detection_terms &common);

// The same two of any surface, an emission line's too, given as its rate
// over the zero point's, both above the air: each sub's surface rate is
// then surface_share * Z_i, dimmed as the sub's stars are.
//
//   surface_share  double  surface rate / zero point rate, per arcsec^2
//                          (10^(-0.4 mu) for a surface of mu; a line's
//                          line_surface_rate over band_zero_point_rate)
//   the others:    as for stack_surface_pixel_snr
//
// Returns sqrt(sum SNR_i^2), no unit.
double stack_surface_share_pixel_snr(double surface_share, double aperture_cm,
                                     double pixel_arcsec,
                                     const std::vector<sub_terms> &subs,
                                     const detection_terms &common);
double stack_surface_share_arcsec2_snr(double surface_share,
                                       double aperture_cm, double pixel_arcsec,
                                       const std::vector<sub_terms> &subs,
                                       const detection_terms &common);
