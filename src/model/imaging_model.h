// What maglim-plan adds for the imager's targets and gear: the zero point
// of a band, a filter, a camera's QE and the optics' throughput; the SNR
// of a surface (a nebula or galaxy, or an emission line's surface flux);
// and the brightest star that a sub leaves unclipped.
//
// Every function is stateless and validates nothing, as those of
// exposure_model.h. D is the aperture's diameter (cm); a rate "per cm^2
// of D^2" is multiplied by D^2, not by the aperture's area, as maglim's
// zero point is.
#pragma once

#include <cstdint>

#include "exposure_model.h"

// Photons s^-1 cm^-2 nm^-1 of a star of magnitude 0 (Vega's system) at a
// wavelength: Bessell, Castelli & Plez (1998, A&A 333, 231), table A2, the
// f_lambda of magnitude 0 at U 360, B 438, V 545, R 641 and I 798 nm, as
// f_lambda * lambda / (h c) photons, linear between those wavelengths and
// held beyond the ends.
//
//   wavelength_nm  double  the band's centre, nanometres
//
// Returns photons per second per cm^2 per nm.
double magnitude_zero_photon_rate(double wavelength_nm);

// The zero point of a band: electrons per second from a star of magnitude
// 0 per cm^2 of D^2, photon rate * bandwidth * transmission * QE *
// throughput * pi / 4 (the aperture's area per D^2).
//
//   wavelength_nm  double  the band's centre, nanometres
//   bandwidth_nm   double  its width, nanometres
//   transmission   double  the filter's, a ratio (1 without one)
//   qe             double  the camera's quantum efficiency, a ratio
//   throughput     double  the optics', a ratio
//
// Returns electrons per second per cm^2 of D^2.
double band_zero_point_rate(double wavelength_nm, double bandwidth_nm,
                            double transmission, double qe,
                            double throughput);

// An emission line's electrons from a surface: flux * lambda / (h c) *
// transmission * QE * throughput * pi / 4 * open share. The line is
// narrower than the filter, so the bandwidth does not enter.
//
//   line_erg       double  surface flux, erg s^-1 cm^-2 arcsec^-2
//   wavelength_nm  double  the line's (the filter's) wavelength, nm
//   transmission, qe, throughput: as for band_zero_point_rate
//   open_share     double  1 - obstruction^2, no unit
//
// Returns electrons per second per cm^2 of D^2 per arcsec^2.
double line_surface_rate(double line_erg, double wavelength_nm,
                         double transmission, double qe, double throughput,
                         double open_share);

// A surface's electrons: zero point * 10^(-0.4 mu).
//
//   surface_mag_per_arcsec2  double  surface brightness, mag per arcsec^2
//   zero_point_rate          double  as detection_terms' (the open share
//                                    in it)
//
// Returns electrons per second per cm^2 of D^2 per arcsec^2.
double surface_rate(double surface_mag_per_arcsec2, double zero_point_rate);

// SNR of a surface in one pixel of the stacked image: S = R D^2 p^2 T,
// noise^2 = S + sky D^2 p^2 T + dark T + N r^2.
//
//   surface_rate_e  double  R, electrons s^-1 per cm^2 of D^2 per arcsec^2
//   aperture_cm     double  aperture diameter, centimetres
//   pixel_arcsec    double  the pixel (binned when binned), arcseconds
//   exposure_s      double  total exposure time, seconds
//   exposure_count  int32_t number of exposures
//   terms           detection_terms (dark and read variance of the pixel
//                   as it is counted: binned when binned)
//
// Returns S / noise, no unit.
double surface_pixel_snr(double surface_rate_e, double aperture_cm,
                         double pixel_arcsec, double exposure_s,
                         std::int32_t exposure_count,
                         const detection_terms &terms);

// SNR of a surface in one square arcsecond: S1 = R D^2 T, noise^2 = S1 +
// sky D^2 T + (dark T + N r^2) / p^2.
//
//   the arguments: as for surface_pixel_snr
//
// Returns S1 / noise, no unit.
double surface_arcsec2_snr(double surface_rate_e, double aperture_cm,
                           double pixel_arcsec, double exposure_s,
                           std::int32_t exposure_count,
                           const detection_terms &terms);

// The exposure at which a signal reaches an SNR: the positive root of
// S^2 = s^2 (S + B), S = signal_rate T, B = background_rate T +
// read_background.
//
//   signal_rate      double  electrons per second
//   background_rate  double  electrons per second besides
//   read_background  double  electrons^2 over the plan (N r^2)
//   snr_squared      double  the SNR squared
//
// Returns T, seconds.
double exposure_for_snr(double signal_rate, double background_rate,
                        double read_background, double snr_squared);

// Total exposure at which one pixel of a surface reaches an SNR.
//
//   surface_rate_e, aperture_cm, pixel_arcsec, exposure_count, terms:
//                   as for surface_pixel_snr
//   snr             double  the SNR to reach
//
// Returns seconds.
double surface_exposure_for_snr(double surface_rate_e, double aperture_cm,
                                double pixel_arcsec, double snr,
                                std::int32_t exposure_count,
                                const detection_terms &terms);

// What a pixel holds before it clips: the full well, or what the ADC
// counts above the offset, whichever is less.
//
//   full_well_e     double  electrons; infinity when not known
//   gain_e_per_adu  double  electrons per ADU; 0 when not known
//   offset_adu      double  ADU
//   bits            double  the ADC's bits
//
// Returns min(full well, (2^bits - 1 - offset) * gain), electrons.
double pixel_capacity_e(double full_well_e, double gain_e_per_adu,
                        double offset_adu, double bits);

// The magnitude of the star whose peak pixel, with the sky, fills the
// pixel in one sub: share * zero point * D^2 * t * 10^(-0.4 m) + sky_e =
// capacity.
//
//   capacity_e       double  as pixel_capacity_e's
//   sky_e            double  sky and dark electrons of the pixel in the sub
//   peak_share       double  the star's light in its peak pixel, a ratio
//   aperture_cm      double  aperture diameter, centimetres
//   sub_exposure_s   double  t, seconds
//   zero_point_rate  double  as detection_terms'
//
// Returns the magnitude; NaN when the sky alone fills the pixel.
double saturation_magnitude(double capacity_e, double sky_e,
                            double peak_share, double aperture_cm,
                            double sub_exposure_s, double zero_point_rate);
