#include "stack_model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Newton's steps from above stop as soon as one fails to go down; these
// many are more than a start 10^30 times too far needs.
constexpr int most_newton_steps = 200;

// One entry's star light per unit of 10^(-0.4 m) (a = Z D^2 t), its
// pixel's background (b), and how many subs it stands for (w).
struct sub_coefficients {
    double light_e, background_e, count;
};

// What the search needs of the subs: theirs, and their sums (weighted by
// the count), with which the unweighted stack's signal is worked out.
struct stack_coefficients {
    std::vector<sub_coefficients> subs;
    double light_sum_e = 0.0, background_sum_e = 0.0;
};

stack_coefficients coefficients_of(double aperture_cm, double pixel_arcsec,
                                   const std::vector<sub_terms> &subs,
                                   const detection_terms &common)
{
    const double d2 = aperture_cm * aperture_cm;
    const double pixel_area_arcsec2 = pixel_arcsec * pixel_arcsec;
    stack_coefficients stack;
    stack.subs.reserve(subs.size());
    for (const sub_terms &sub : subs) {
        const double light_e = sub.zero_point_rate * d2 * sub.exposure_s;
        // No light: the sub's SNR is 0 (a sub with neither light nor
        // background would make it 0 / 0).
        if (light_e == 0.0)
            continue;
        const double background_e =
            (sub.sky_rate * d2 * pixel_area_arcsec2 + common.dark_rate) *
                sub.exposure_s +
            common.read_variance;
        stack.subs.push_back({light_e, background_e, sub.sub_count});
        stack.light_sum_e += sub.sub_count * light_e;
        stack.background_sum_e += sub.sub_count * background_e;
    }
    return stack;
}

// The stack's SNR^2 for a signal x (the share in the box times
// 10^(-0.4 m)) and a box of c pixels; with its derivative in x when asked.
double snr_squared_at(const stack_coefficients &stack, double x,
                      double box_area, double *slope)
{
    double sum = 0.0, slope_sum = 0.0;
    for (const sub_coefficients &sub : stack.subs) {
        const double signal = sub.light_e * x;
        const double noise_squared = signal + box_area * sub.background_e;
        sum += sub.count * (signal * signal) / noise_squared;
        if (slope != nullptr)
            slope_sum += sub.count * sub.light_e * signal *
                         (noise_squared + box_area * sub.background_e) /
                         (noise_squared * noise_squared);
    }
    if (slope != nullptr)
        *slope = slope_sum;
    return sum;
}

// The signal x at which the stack's SNR^2 in a box of c pixels is s^2.
// The sum over subs grows with x and is convex, and by Cauchy-Schwarz is
// at least the unweighted stack's (sum a x)^2 / (sum a x + c sum b): the
// x of the unweighted stack is above the root, and Newton's steps from it
// come down to it without overshooting.
double signal_for_goal(const stack_coefficients &stack, double box_area,
                       double snr_squared)
{
    const double unweighted_signal_e =
        snr_squared / 2.0 *
        (1.0 +
         std::sqrt(1.0 + 4.0 * box_area * stack.background_sum_e /
                             snr_squared));
    double x = unweighted_signal_e / stack.light_sum_e;
    for (int step = 0; step < most_newton_steps; ++step) {
        double slope = 0.0;
        const double excess =
            snr_squared_at(stack, x, box_area, &slope) - snr_squared;
        if (!(excess > 0.0))
            break;
        const double next = x - excess / slope;
        if (!(next < x))
            break;
        x = next;
    }
    return x;
}

double magnitude_of_flux(double flux_ratio)
{
    return -2.5 * std::log10(flux_ratio);
}

}  // namespace

double stack_star_snr(double fwhm_arcsec, double aperture_cm,
                      double pixel_arcsec, const std::vector<sub_terms> &subs,
                      double star_magnitude, const detection_terms &common)
{
    const stack_coefficients stack =
        coefficients_of(aperture_cm, pixel_arcsec, subs, common);
    const double signal = maglim_pixel_share(fwhm_arcsec, pixel_arcsec) *
                          std::pow(10.0, -0.4 * star_magnitude);
    return std::sqrt(snr_squared_at(stack, signal, 1.0, nullptr));
}

double stack_limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                                double pixel_arcsec,
                                const std::vector<sub_terms> &subs,
                                const detection_terms &common)
{
    const stack_coefficients stack =
        coefficients_of(aperture_cm, pixel_arcsec, subs, common);
    const double signal = signal_for_goal(stack, 1.0, common.snr_squared);
    return magnitude_of_flux(signal /
                             maglim_pixel_share(fwhm_arcsec, pixel_arcsec));
}

box_result stack_gaussian_star_snr(double fwhm_arcsec, double aperture_cm,
                                   double pixel_arcsec,
                                   const std::vector<sub_terms> &subs,
                                   double star_magnitude,
                                   const detection_terms &common,
                                   box_shares shares, star_phase phase,
                                   star_profile profile)
{
    const stack_coefficients stack =
        coefficients_of(aperture_cm, pixel_arcsec, subs, common);
    const double flux_ratio = std::pow(10.0, -0.4 * star_magnitude);
    const std::int64_t widest =
        searched_widest_box(fwhm_arcsec, pixel_arcsec, shares);
    double best_snr_squared = -INFINITY;
    std::int64_t best_box = 1;
    for (std::int64_t n = 1; n <= widest; n += searched_box_step(phase)) {
        const double area = static_cast<double>(n) * static_cast<double>(n);
        // With all of the star's light, the most this box could give; it
        // falls as the box grows.
        if (!(snr_squared_at(stack, flux_ratio, area, nullptr) >
              best_snr_squared))
            break;
        const double share =
            kept_box_share(fwhm_arcsec, pixel_arcsec, n, shares, phase,
                           profile);
        const double snr_squared =
            snr_squared_at(stack, share * flux_ratio, area, nullptr);
        if (snr_squared > best_snr_squared) {
            best_snr_squared = snr_squared;
            best_box = n;
        }
    }
    return {std::sqrt(best_snr_squared), best_box};
}

box_result stack_gaussian_limiting_magnitude(
    double fwhm_arcsec, double aperture_cm, double pixel_arcsec,
    const std::vector<sub_terms> &subs, const detection_terms &common,
    box_shares shares, star_phase phase, star_profile profile)
{
    const stack_coefficients stack =
        coefficients_of(aperture_cm, pixel_arcsec, subs, common);
    const std::int64_t widest =
        searched_widest_box(fwhm_arcsec, pixel_arcsec, shares);
    // The least 10^(-0.4 m) the stack detects, and its box.
    double best_flux_ratio = INFINITY;
    std::int64_t best_box = 1;
    for (std::int64_t n = 1; n <= widest; n += searched_box_step(phase)) {
        const double area = static_cast<double>(n) * static_cast<double>(n);
        const double signal =
            signal_for_goal(stack, area, common.snr_squared);
        // The signal only grows with the box and a share is at most 1: no
        // wider box can need less.
        if (!(signal < best_flux_ratio))
            break;
        const double flux_ratio =
            signal /
            kept_box_share(fwhm_arcsec, pixel_arcsec, n, shares, phase,
                           profile);
        if (flux_ratio < best_flux_ratio) {
            best_flux_ratio = flux_ratio;
            best_box = n;
        }
    }
    return {magnitude_of_flux(best_flux_ratio), best_box};
}

namespace {

// sum w S^2 / noise^2 of a surface, per pixel (pixel_area_arcsec2 the
// pixel's area, dark and read noise as they are) or per arcsec^2 (area 1,
// the pixel's dark and read noise shared over its area).
double surface_snr_squared(double surface_share, double aperture_cm,
                           double pixel_arcsec, bool per_pixel,
                           const std::vector<sub_terms> &subs,
                           const detection_terms &common)
{
    const double d2 = aperture_cm * aperture_cm;
    const double pixel_area_arcsec2 = pixel_arcsec * pixel_arcsec;
    const double area_arcsec2 = per_pixel ? pixel_area_arcsec2 : 1.0;
    const double pixel_terms_scale = per_pixel ? 1.0 : pixel_area_arcsec2;
    double sum = 0.0;
    for (const sub_terms &sub : subs) {
        const double signal = sub.zero_point_rate * surface_share * d2 *
                              area_arcsec2 * sub.exposure_s;
        if (signal == 0.0)
            continue;
        const double noise_squared =
            signal + sub.sky_rate * d2 * area_arcsec2 * sub.exposure_s +
            (common.dark_rate * sub.exposure_s + common.read_variance) /
                pixel_terms_scale;
        sum += sub.sub_count * (signal * signal) / noise_squared;
    }
    return sum;
}

}  // namespace

double stack_surface_pixel_snr(double surface_mag_per_arcsec2,
                               double aperture_cm, double pixel_arcsec,
                               const std::vector<sub_terms> &subs,
                               const detection_terms &common)
{
    return stack_surface_share_pixel_snr(
        std::pow(10.0, -0.4 * surface_mag_per_arcsec2), aperture_cm,
        pixel_arcsec, subs, common);
}

double stack_surface_arcsec2_snr(double surface_mag_per_arcsec2,
                                 double aperture_cm, double pixel_arcsec,
                                 const std::vector<sub_terms> &subs,
                                 const detection_terms &common)
{
    return stack_surface_share_arcsec2_snr(
        std::pow(10.0, -0.4 * surface_mag_per_arcsec2), aperture_cm,
        pixel_arcsec, subs, common);
}

double stack_surface_share_pixel_snr(double surface_share, double aperture_cm,
                                     double pixel_arcsec,
                                     const std::vector<sub_terms> &subs,
                                     const detection_terms &common)
{
    return std::sqrt(surface_snr_squared(surface_share, aperture_cm,
                                         pixel_arcsec, true, subs, common));
}

double stack_surface_share_arcsec2_snr(double surface_share,
                                       double aperture_cm, double pixel_arcsec,
                                       const std::vector<sub_terms> &subs,
                                       const detection_terms &common)
{
    return std::sqrt(surface_snr_squared(surface_share, aperture_cm,
                                         pixel_arcsec, false, subs, common));
}
