// The dark sky's colour: its brightness in B, R and I against V's, by
// which a band's sky follows from the V sky that the plans are given.
#pragma once

// A sky's B - V, R - V and I - V, mag per arcsec^2.
struct sky_colours {
    double b_minus_v, r_minus_v, i_minus_v;
};

// The dark sky at La Palma's zenith (Benn & Ellison 1998, La Palma
// Technical Note 115): B 22.7, V 21.9, R 21.0, I 20.0 mag per arcsec^2.
constexpr sky_colours dark_sky_colours = {0.8, -0.9, -1.9};

// The sky's brightness at a wavelength: v_sky_mag plus the colour,
// linear in the wavelength between B 438, V 545, R 641 and I 798 nm (the
// bands' centres of the zero points' table) and held beyond the ends.
//
//   wavelength_nm  double       nanometres
//   v_sky_mag      double       the V sky, mag per arcsec^2
//   colours        sky_colours  the sky's colours
//
// Returns mag per arcsec^2.
double sky_mag_at(double wavelength_nm, double v_sky_mag,
                  const sky_colours &colours);
