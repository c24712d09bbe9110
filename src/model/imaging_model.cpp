/*
 * Turns a filter's and camera's properties into electron rates, and those rates into
 * signal-to-noise ratios, exposure times and saturation limits. Photon rates come from a five-band
 * table and are scaled to electrons per second per cm^2 of D^2, the unit detection_terms uses, so
 * the pi/4 of a round aperture is applied once, in the rate, and later steps multiply by D^2
 * alone. The exposure functions all rest on one quadratic, exposure_for_snr, which the box search
 * in gaussian_model.cpp also calls. Nothing is kept between calls.
 */
#include "imaging_model.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
// The SI's exact values (2019), in CGS: erg s and cm/s.
constexpr double planck_erg_s = 6.62607015e-27;
constexpr double light_cm_per_s = 2.99792458e10;

// Photons per erg at a wavelength: lambda / (h c), lambda in cm.
double photons_per_erg(double wavelength_nm)
{
    // The factor 1e-7 takes nm to cm, to match the CGS constants: 545 nm gives about 2.74e11
    // photons per erg.
    return wavelength_nm * 1e-7 / (planck_erg_s * light_cm_per_s);
}

// Bessell, Castelli & Plez (1998), table A2: U B V R I.
struct band_point {
    double wavelength_nm;
    double f_lambda;  // erg cm^-2 s^-1 A^-1 of magnitude 0
};
// Wavelengths must rise strictly: the lookup stops at the first band not below the one asked for
// and divides by the gap between neighbours. band_count must follow the table's length.
constexpr band_point bands[] = {{360.0, 4.175e-9},
                                {438.0, 6.32e-9},
                                {545.0, 3.631e-9},
                                {641.0, 2.177e-9},
                                {798.0, 1.126e-9}};
constexpr int band_count = 5;

// A band's photons s^-1 cm^-2 nm^-1: 10 Angstroms to the nm.
double photon_rate_of(const band_point &band)
{
    return band.f_lambda * 10.0 * photons_per_erg(band.wavelength_nm);
}

}  // namespace

double magnitude_zero_photon_rate(double wavelength_nm)
{
    // The negated test also sends a NaN wavelength to the first band.
    if (!(wavelength_nm > bands[0].wavelength_nm))
        return photon_rate_of(bands[0]);
    for (int i = 1; i < band_count; ++i)
        if (wavelength_nm <= bands[i].wavelength_nm) {
            const double low = photon_rate_of(bands[i - 1]);
            const double high = photon_rate_of(bands[i]);
            // Photon rates are interpolated, not f_lambda. At 593 nm, halfway from 545 to 641, the
            // result is the mean of about 9962 and 7025, near 8490.
            const double along =
                (wavelength_nm - bands[i - 1].wavelength_nm) /
                (bands[i].wavelength_nm - bands[i - 1].wavelength_nm);
            return low + (high - low) * along;
        }
    // Past the last band its rate is held, not extrapolated.
    return photon_rate_of(bands[band_count - 1]);
}

double band_zero_point_rate(double wavelength_nm, double bandwidth_nm,
                            double transmission, double qe,
                            double throughput)
{
    // The rate at the one wavelength given stands for the whole bandwidth.
    return magnitude_zero_photon_rate(wavelength_nm) * bandwidth_nm *
           transmission * qe * throughput * (pi / 4.0);
}

double line_surface_rate(double line_erg, double wavelength_nm,
                         double transmission, double qe, double throughput,
                         double open_share)
{
    // No bandwidth enters, since a line's light is all taken at one wavelength.
    return line_erg * photons_per_erg(wavelength_nm) * transmission * qe *
           throughput * (pi / 4.0) * open_share;
}

double surface_rate(double surface_mag_per_arcsec2, double zero_point_rate)
{
    // A surface is as bright as a sky of the same magnitude.
    return sky_rate_of_brightness(surface_mag_per_arcsec2, zero_point_rate);
}

double surface_pixel_snr(double surface_rate_e, double aperture_cm,
                         double pixel_arcsec, double exposure_s,
                         std::int32_t exposure_count,
                         const detection_terms &terms)
{
    const double signal = surface_rate_e * aperture_cm * aperture_cm *
                          pixel_arcsec * pixel_arcsec * exposure_s;
    return signal / std::sqrt(signal + pixel_background_e(aperture_cm,
                                                          pixel_arcsec,
                                                          exposure_s,
                                                          exposure_count,
                                                          terms));
}

double surface_arcsec2_snr(double surface_rate_e, double aperture_cm,
                           double pixel_arcsec, double exposure_s,
                           std::int32_t exposure_count,
                           const detection_terms &terms)
{
    const double d2 = aperture_cm * aperture_cm;
    const double signal = surface_rate_e * d2 * exposure_s;
    // One square arcsecond covers 1/p^2 pixels, 4 at p = 0.5, so the per-pixel dark and read terms
    // are divided by p^2 while the sky needs no p. The result equals surface_pixel_snr divided by
    // p, but for rounding.
    const double noise_squared =
        signal + terms.sky_rate * d2 * exposure_s +
        (terms.dark_rate * exposure_s +
         static_cast<double>(exposure_count) * terms.read_variance) /
            (pixel_arcsec * pixel_arcsec);
    return signal / std::sqrt(noise_squared);
}

double exposure_for_snr(double signal_rate, double background_rate,
                        double read_background, double snr_squared)
{
    // Squaring S T / sqrt((S + B) T + R) = s gives S^2 T^2 - s^2 (S + B) T - s^2 R = 0, whose
    // positive root is returned. With S = B = 10, R = 24 and s^2 = 25, b is 500 and T = (500 +
    // 700) / 200 = 6: 60 electrons over sqrt(144) is 5. A zero signal rate with a positive
    // background gives infinity.
    const double b = snr_squared * (signal_rate + background_rate);
    return (b + std::sqrt(b * b + 4.0 * signal_rate * signal_rate *
                                      snr_squared * read_background)) /
           (2.0 * signal_rate * signal_rate);
}

double surface_exposure_for_snr(double surface_rate_e, double aperture_cm,
                                double pixel_arcsec, double snr,
                                std::int32_t exposure_count,
                                const detection_terms &terms)
{
    const double area = aperture_cm * aperture_cm * pixel_arcsec *
                        pixel_arcsec;
    // The read noise depends on the number of exposures, not on T, so it goes in as the constant
    // term. The target is snr, not terms.snr_squared.
    return exposure_for_snr(
        surface_rate_e * area,
        pixel_sky_and_dark_rate(aperture_cm, pixel_arcsec, terms),
        static_cast<double>(exposure_count) * terms.read_variance,
        snr * snr);
}

double pixel_capacity_e(double full_well_e, double gain_e_per_adu,
                        double offset_adu, double bits)
{
    // Without a positive gain the converter's limit is unknown, and the full well alone decides.
    if (!(gain_e_per_adu > 0))
        return full_well_e;
    // The highest code less the offset, in electrons: 12 bits, an offset of 95 and a gain of 0.5
    // give (4095 - 95) * 0.5 = 2000. A fractional bits is cut to a whole number.
    const double adc_e =
        (std::ldexp(1.0, static_cast<int>(bits)) - 1.0 - offset_adu) *
        gain_e_per_adu;
    return std::fmin(full_well_e, adc_e);
}

double saturation_magnitude(double capacity_e, double sky_e,
                            double peak_share, double aperture_cm,
                            double sub_exposure_s, double zero_point_rate)
{
    const double room_e = capacity_e - sky_e;
    // A sky that already fills the pixel leaves no magnitude to give, and the logarithm needs a
    // positive argument.
    if (!(room_e > 0))
        return NAN;
    // Solves peak_share * zero point * D^2 * t * 10^(-0.4 m) = room for m; a room of 1/100 of a
    // magnitude 0 star's peak electrons gives 5.
    return -2.5 * std::log10(room_e / (peak_share * zero_point_rate *
                                       aperture_cm * aperture_cm *
                                       sub_exposure_s));
}
