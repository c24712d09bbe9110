/*
 * Formulas for airmass, sky brightness and moonlight, built on one another. Light adds in
 * nanolamberts, not in magnitudes, so the two conversions stand at either end of a sum.
 * moon_sky_nl multiplies the scattering, the Moon's illuminance and two extinction terms, and
 * dark_zenith_nl takes such a value off a measured sky.
 */
#include "sky_model.h"

#include <cmath>

namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

}  // namespace

double airmass_of_altitude(double altitude_deg)
{
    const double sin_z = std::sin((90.0 - altitude_deg) * degree);
    // The sine is the same on both sides of the horizon, so -10 degrees gives the airmass of 10.
    return 1.0 / std::sqrt(1.0 - 0.96 * (sin_z * sin_z));
}

double kasten_young_airmass(double altitude_deg)
{
    // Below -6.07995 degrees the power's base is negative and the result is NaN.
    return 1.0 / (std::sin(altitude_deg * degree) +
                  0.50572 * std::pow(altitude_deg + 6.07995, -1.6364));
}

double altitude_of_kasten_young_airmass(double airmass)
{
    // One airmass is the zenith's, though the fit dips under it there.
    if (!(airmass > 1))
        return 90;
    // The airmass falls as the altitude rises: halve the bracket, 60 times
    // taking 90 degrees below a double's step.
    double low_deg = 0, high_deg = 90;
    // An airmass beyond the horizon's never raises low_deg, so the bracket closes on 0.
    for (int i = 0; i < 60; ++i) {
        const double middle_deg = (low_deg + high_deg) / 2;
        (kasten_young_airmass(middle_deg) > airmass ? low_deg : high_deg) =
            middle_deg;
    }
    return (low_deg + high_deg) / 2;
}

double nanolamberts_of_magnitude(double mag_per_arcsec2)
{
    return 34.08 * std::exp(20.7233 - 0.92104 * mag_per_arcsec2);
}

double magnitude_of_nanolamberts(double nanolamberts)
{
    // Zero nanolamberts give an infinite magnitude and a negative value NaN, both of which
    // dark_zenith_nl's result can lead to.
    return (20.7233 - std::log(nanolamberts / 34.08)) / 0.92104;
}

double sky_at_airmass_nl(double zenith_nl, double extinction_mag,
                         double airmass)
{
    // For k 0.15 at airmass 2 the dimming is 0.871 and the longer path doubles the glow: 1.74
    // times the zenith.
    return zenith_nl * std::pow(10.0, -0.4 * extinction_mag * (airmass - 1.0)) *
           airmass;
}

double dark_zenith_nl(double sky_nl, double moon_nl, double extinction_mag,
                      double airmass)
{
    return (sky_nl - moon_nl) /
           (std::pow(10.0, -0.4 * extinction_mag * (airmass - 1.0)) * airmass);
}

double moon_illuminance(double phase_angle_deg)
{
    const double alpha = std::fabs(phase_angle_deg);
    const double alpha_2 = alpha * alpha;
    return std::pow(10.0,
                    -0.4 * (3.84 + 0.026 * alpha + 4e-9 * (alpha_2 * alpha_2)));
}

double moon_scattering(double separation_deg)
{
    const double cos_rho = std::cos(separation_deg * degree);
    return std::pow(10.0, 5.36) * (1.06 + cos_rho * cos_rho) +
           std::pow(10.0, 6.15 - separation_deg / 40.0);
}

double moon_sky_nl(double phase_angle_deg, double separation_deg,
                   double moon_airmass, double target_airmass,
                   double extinction_mag)
{
    // The last factor is the share of light lost along the target's path; with no extinction it is
    // 0, and so is the scattered moonlight.
    return moon_scattering(separation_deg) * moon_illuminance(phase_angle_deg) *
           extinction_share(extinction_mag, moon_airmass) *
           (1.0 - extinction_share(extinction_mag, target_airmass));
}

double illumination_of_phase_angle(double phase_angle_deg)
{
    return (1.0 + std::cos(phase_angle_deg * degree)) / 2.0;
}

double phase_angle_of_illumination(double illumination)
{
    // Gives 0 to 180 degrees, 90 for a half-lit Moon; a fraction outside 0 to 1 gives NaN.
    return std::acos(2.0 * illumination - 1.0) / degree;
}

double extinction_share(double extinction_mag, double airmass)
{
    return std::pow(10.0, -0.4 * extinction_mag * airmass);
}
