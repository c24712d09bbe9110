// The night sky at a target: its airmass, the zenith sky seen lower down,
// and the Moon's scattered light, by Krisciunas & Schaefer (1991, PASP 103,
// 1033), a model of the V band fitted at Mauna Kea. Brightness in
// nanolamberts (nL) or V magnitudes per square arcsecond; angles in
// degrees; extinction k in magnitudes per airmass.
//
// Every function is stateless and validates nothing, as those of
// exposure_model.h.
#pragma once

// Airmass X = (1 - 0.96 sin^2 z)^(-1/2), z the zenith distance (the
// paper's eq. 3): 1 at the zenith, 5 at the horizon.
//
//   altitude_deg  double  above the horizon, degrees
//
// Returns the airmass, no unit.
double airmass_of_altitude(double altitude_deg);

// The star's airmass by Kasten & Young (1989, Applied Optics 28, 4735), a
// fit to their tables of the ISO standard atmosphere (1972) down to the
// horizon: X = 1 / (sin h + 0.50572 (h + 6.07995)^-1.6364). Their h is
// the apparent altitude, refraction included (as pvlib's documentation of
// the formula has it), which is the one that a row's altitude is. This
// one dims the star; K&S's X above stays for the sky's brightening, which
// the paper fitted with it.
//
//   altitude_deg  double  apparent, 0 to 90 degrees
//
// Returns the airmass, no unit: 37.92 at the horizon, 1 at 88.6 degrees,
// 0.9997 at the zenith (the fit dips there).
double kasten_young_airmass(double altitude_deg);

// The formula at the horizon, 1 / (0.50572 * 6.07995^-1.6364), to the
// double.
constexpr double kasten_young_horizon_airmass = 37.919608377836326;

// kasten_young_airmass's inverse: the apparent altitude, degrees, whose
// airmass is X, for 1 < X <= kasten_young_horizon_airmass (0 beyond);
// 90 for X <= 1, one airmass being the zenith's as the tables have it.
double altitude_of_kasten_young_airmass(double airmass);

// The paper's eq. 1 and its inverse: B = 34.08 exp(20.7233 - 0.92104 V).
//
//   mag_per_arcsec2  double  V, magnitudes per square arcsecond
//   nanolamberts     double  B, nL
double nanolamberts_of_magnitude(double mag_per_arcsec2);
double magnitude_of_nanolamberts(double nanolamberts);

// The zenith sky seen at airmass X: B_zen 10^(-0.4 k (X - 1)) X, the
// paper's eq. 2 (more air glows, and dims what it lets through).
//
//   zenith_nl       double  the zenith sky, nL
//   extinction_mag  double  k, magnitudes per airmass
//   airmass         double  X at the target
//
// Returns nL.
double sky_at_airmass_nl(double zenith_nl, double extinction_mag,
                         double airmass);

// The Moon's illuminance outside the atmosphere, in the paper's unit:
// I* = 10^(-0.4 (3.84 + 0.026 |alpha| + 4e-9 alpha^4)).
//
//   phase_angle_deg  double  alpha, the Sun-Moon-Earth angle: 0 full
double moon_illuminance(double phase_angle_deg);

// The scattering function of the sky at an angle rho from the Moon:
// f(rho) = 10^5.36 (1.06 + cos^2 rho) + 10^(6.15 - rho / 40), Rayleigh
// then Mie scattering.
//
//   separation_deg  double  rho, degrees
double moon_scattering(double separation_deg);

// sky_at_airmass_nl's inverse, the Moon's light taken off first: the
// zenith sky without the Moon that gives sky_nl at airmass X,
// (sky_nl - moon_nl) / (10^(-0.4 k (X - 1)) X).
//
//   sky_nl          double  the sky measured at the target, nL
//   moon_nl         double  the Moon's share of it (moon_sky_nl's), nL
//   extinction_mag  double  k, magnitudes per airmass
//   airmass         double  X at the target
//
// Returns nL; zero or less where the Moon alone is as bright as sky_nl.
double dark_zenith_nl(double sky_nl, double moon_nl, double extinction_mag,
                      double airmass);

// The Moon's light scattered at the target:
// B_moon = f(rho) I* 10^(-0.4 k X_moon) (1 - 10^(-0.4 k X)).
//
//   phase_angle_deg  double  alpha, degrees
//   separation_deg   double  rho, between the Moon and the target
//   moon_airmass     double  X_moon, from the Moon's altitude
//   target_airmass   double  X
//   extinction_mag   double  k
//
// Returns nL; the caller gives none when the Moon is down.
double moon_sky_nl(double phase_angle_deg, double separation_deg,
                   double moon_airmass, double target_airmass,
                   double extinction_mag);

// The Moon's illuminated fraction k = (1 + cos alpha) / 2, and alpha
// from it.
double illumination_of_phase_angle(double phase_angle_deg);
double phase_angle_of_illumination(double illumination);

// A star dimmed by extinction: the share of its light that k X
// magnitudes leave, 10^(-0.4 k X).
double extinction_share(double extinction_mag, double airmass);
