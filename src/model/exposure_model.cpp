#include "exposure_model.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
// The factor that libf2c's d_lg10 applies to the natural logarithm.
constexpr double log10_e = 0.4342944819032518;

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
                          std::int32_t exposure_count)
{
    const double background_sum =
        ((((aperture_cm * 0.00666) * aperture_cm) * pixel_arcsec) *
             pixel_arcsec +
         0.1) * exposure_s +
        (static_cast<double>(exposure_count) * 225.0);

    // At equality, and only when neither value is NaN, the pixel covers the
    // whole star image.
    double pixel_fraction = 1.0;
    if (!(pixel_arcsec >= fwhm_arcsec))
        pixel_fraction = ((pixel_arcsec * 4.0) * pixel_arcsec) /
                         ((pi * fwhm_arcsec) * fwhm_arcsec);

    const double root_term =
        std::sqrt((background_sum * 4.0) / 25.0 + 1.0) + 1.0;
    const double flux_ratio =
        (root_term * 25.0) /
        ((((pixel_fraction * 636000.0) * aperture_cm) * aperture_cm) *
         exposure_s);
    const double log10_flux_ratio = std::log(flux_ratio) * log10_e;
    return -(log10_flux_ratio * 2.5);
}
