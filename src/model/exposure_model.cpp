#include "exposure_model.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
// The factor that libf2c's d_lg10 applies to the natural logarithm.
constexpr double log10_e = 0.4342944819032518;

// The share of the star's light that falls in its brightest pixel: all of
// it once the pixel is as wide as the FWHM (and only when neither value is
// NaN), else the pixel's area over that of a disc of diameter FWHM.
double pixel_fraction_of(double fwhm_arcsec, double pixel_arcsec)
{
    if (pixel_arcsec >= fwhm_arcsec)
        return 1.0;
    return ((pixel_arcsec * 4.0) * pixel_arcsec) /
           ((pi * fwhm_arcsec) * fwhm_arcsec);
}

}  // namespace

double pixel_scale_arcsec(double aperture_cm, double focal_ratio,
                          double pixel_microns)
{
    const double focal_length_cm = aperture_cm * focal_ratio;
    const double pixel_cm = pixel_microns / 10000.0;
    const double half_angle_tangent =
        pixel_cm / (focal_length_cm + focal_length_cm);
    const double half_angle_rad = std::atan(half_angle_tangent);
    const double angle_rad = half_angle_rad + half_angle_rad;
    const double angle_deg = (angle_rad * 180.0) / pi;
    return angle_deg * 3600.0;
}

double limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                          double pixel_arcsec, double exposure_s,
                          std::int32_t exposure_count,
                          const detection_terms &terms)
{
    const double background_sum =
        ((((aperture_cm * terms.sky_rate) * aperture_cm) * pixel_arcsec) *
             pixel_arcsec +
         terms.dark_rate) * exposure_s +
        (static_cast<double>(exposure_count) * terms.read_variance);
    const double pixel_fraction = pixel_fraction_of(fwhm_arcsec, pixel_arcsec);
    const double root_term =
        std::sqrt((background_sum * 4.0) / terms.snr_squared + 1.0) + 1.0;
    // Twice the zero point, exactly: maglim's 636000.
    const double twice_zero_point_rate =
        terms.zero_point_rate + terms.zero_point_rate;
    const double flux_ratio =
        (root_term * terms.snr_squared) /
        ((((pixel_fraction * twice_zero_point_rate) * aperture_cm) *
          aperture_cm) *
         exposure_s);
    const double log10_flux_ratio = std::log(flux_ratio) * log10_e;
    return -(log10_flux_ratio * 2.5);
}

double exposure_for_magnitude(double fwhm_arcsec, double aperture_cm,
                              double pixel_arcsec, double magnitude,
                              std::int32_t exposure_count,
                              const detection_terms &terms)
{
    // With flux_ratio = s^2 root_term / (K T), K the star's electrons per
    // second at magnitude 0, and B = a T + c, root_term = u T where
    // u = flux_ratio K / s^2; squaring sqrt(1 + 4 B / s^2) = u T - 1 gives
    // u^2 T^2 - (2 u + 4 a / s^2) T - 4 c / s^2 = 0.
    const double flux_ratio = std::pow(10.0, -0.4 * magnitude);
    const double pixel_fraction = pixel_fraction_of(fwhm_arcsec, pixel_arcsec);
    const double star_rate = pixel_fraction *
                             (terms.zero_point_rate + terms.zero_point_rate) *
                             aperture_cm * aperture_cm;
    const double background_rate =
        pixel_sky_and_dark_rate(aperture_cm, pixel_arcsec, terms);
    const double read_background =
        static_cast<double>(exposure_count) * terms.read_variance;
    const double u = flux_ratio * star_rate / terms.snr_squared;
    const double b = 2.0 * u + 4.0 * background_rate / terms.snr_squared;
    const double c = 4.0 * read_background / terms.snr_squared;
    return (b + std::sqrt(b * b + 4.0 * u * u * c)) / (2.0 * u * u);
}

double sky_rate_of_brightness(double sky_mag_per_arcsec2,
                              double zero_point_rate)
{
    return zero_point_rate * std::pow(10.0, -0.4 * sky_mag_per_arcsec2);
}

double pixel_sky_and_dark_rate(double aperture_cm, double pixel_arcsec,
                               const detection_terms &terms)
{
    return terms.sky_rate * aperture_cm * aperture_cm * pixel_arcsec *
               pixel_arcsec +
           terms.dark_rate;
}

double pixel_background_e(double aperture_cm, double pixel_arcsec,
                          double exposure_s, std::int32_t exposure_count,
                          const detection_terms &terms)
{
    return pixel_sky_and_dark_rate(aperture_cm, pixel_arcsec, terms) *
               exposure_s +
           static_cast<double>(exposure_count) * terms.read_variance;
}

double maglim_pixel_share(double fwhm_arcsec, double pixel_arcsec)
{
    return pixel_fraction_of(fwhm_arcsec, pixel_arcsec);
}

double star_snr(double fwhm_arcsec, double aperture_cm, double pixel_arcsec,
                double exposure_s, std::int32_t exposure_count,
                double star_magnitude, const detection_terms &terms)
{
    const double background = pixel_background_e(
        aperture_cm, pixel_arcsec, exposure_s, exposure_count, terms);
    const double signal = pixel_fraction_of(fwhm_arcsec, pixel_arcsec) *
                          terms.zero_point_rate * aperture_cm * aperture_cm *
                          exposure_s * std::pow(10.0, -0.4 * star_magnitude);
    return signal / std::sqrt(signal + background);
}

double sky_limited_sub_s(double aperture_cm, double pixel_arcsec,
                         double noise_margin, const detection_terms &terms)
{
    // (1 + m)^2 - 1, written so that a small margin does not cancel.
    const double rise = noise_margin * (2.0 + noise_margin);
    return terms.read_variance /
           (rise * pixel_sky_and_dark_rate(aperture_cm, pixel_arcsec, terms));
}
