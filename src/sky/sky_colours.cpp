/*
 * Finds the two band centres around the wavelength and blends their colours, V's being 0.
 */
#include "sky_colours.h"

double sky_mag_at(double wavelength_nm, double v_sky_mag,
                  const sky_colours &colours)
{
    const double at_nm[4] = {438.0, 545.0, 641.0, 798.0};
    const double colour[4] = {colours.b_minus_v, 0.0, colours.r_minus_v,
                              colours.i_minus_v};
    if (!(wavelength_nm > at_nm[0]))
        return v_sky_mag + colour[0];
    for (int i = 1; i < 4; ++i)
        if (wavelength_nm <= at_nm[i]) {
            // At 593 nm along is 0.5; an R - V of -0.9 then turns a V sky of 21.9 into 21.45.
            const double along =
                (wavelength_nm - at_nm[i - 1]) / (at_nm[i] - at_nm[i - 1]);
            return v_sky_mag +
                   (colour[i - 1] + (colour[i] - colour[i - 1]) * along);
        }
    return v_sky_mag + colour[3];
}
