#include "gaussian_model.h"

#include <cmath>

#include "imaging_model.h"

std::int64_t searched_box_step(star_phase phase)
{
    return phase == star_phase::random ? 1 : 2;
}

double kept_box_share(double fwhm_arcsec, double pixel_arcsec, std::int64_t n,
                      box_shares shares, star_phase phase,
                      star_profile profile)
{
    const std::size_t index =
        static_cast<std::size_t>((n - 1) / searched_box_step(phase));
    if (shares.kept != nullptr && index < shares.kept->size())
        return (*shares.kept)[index];
    const double share =
        box_share(fwhm_arcsec, pixel_arcsec, n, phase, profile);
    // Boxes are asked for in order: the next one is kept.
    if (shares.kept != nullptr && index == shares.kept->size() &&
        index < most_shares_kept)
        shares.kept->push_back(share);
    return share;
}

std::int64_t searched_widest_box(double fwhm_arcsec, double pixel_arcsec,
                                 box_shares shares)
{
    return shares.widest > 0 ? shares.widest
                             : widest_box_pixels(fwhm_arcsec, pixel_arcsec);
}

std::int64_t widest_box_pixels(double fwhm_arcsec, double pixel_arcsec)
{
    const double reach_arcsec = 4.0 * fwhm_arcsec;
    if (!(pixel_arcsec < reach_arcsec))
        return 1;
    const double across = std::ceil(reach_arcsec / pixel_arcsec);
    if (!(across < static_cast<double>(most_box_pixels)))
        return most_box_pixels;
    std::int64_t n = static_cast<std::int64_t>(across) | 1;
    // The division's rounding may leave n one step off either way.
    while (n > 1 && static_cast<double>(n - 2) * pixel_arcsec >= reach_arcsec)
        n -= 2;
    while (static_cast<double>(n) * pixel_arcsec < reach_arcsec &&
           n < most_box_pixels)
        n += 2;
    return n;
}

double gaussian_box_share(double fwhm_arcsec, double pixel_arcsec,
                          std::int64_t box_pixels)
{
    const double sigma_arcsec =
        fwhm_arcsec / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const double half_width = static_cast<double>(box_pixels) * pixel_arcsec /
                              (2.0 * std::sqrt(2.0) * sigma_arcsec);
    const double side_share = std::erf(half_width);
    return side_share * side_share;
}

namespace {

// The integral of erf from r0 to r1 (0 <= r0 <= r1). Near zero, where
// erf's closed-form integral r erf(r) + exp(-r^2) / sqrt(pi) is 1/sqrt(pi)
// plus a little, its difference would cancel: there the series of
// erf(t) = 2/sqrt(pi) sum (-1)^k t^(2k+1) / (k! (2k+1)), integrated term
// by term, takes its place.
double erf_integral(double r0, double r1)
{
    constexpr double sqrt_pi = 1.7724538509055159;
    if (r1 < 0.5) {
        const double square1 = r1 * r1, square0 = r0 * r0;
        double power1 = square1, power0 = square0;  // t^(2k+2)
        double factorial = 1, sum = 0;
        for (int k = 0; k < 30; ++k) {
            const double term = (power1 - power0) /
                                (factorial * (2.0 * k + 1.0) * (2.0 * k + 2.0));
            sum += k % 2 == 0 ? term : -term;
            power1 *= square1;
            power0 *= square0;
            factorial *= k + 1.0;
        }
        return 2.0 / sqrt_pi * sum;
    }
    const auto closed = [](double r) {
        return r * std::erf(r) + std::exp(-r * r) / sqrt_pi;
    };
    return closed(r1) - closed(r0);
}

}  // namespace

double gaussian_box_share_averaged(double fwhm_arcsec, double pixel_arcsec,
                                   std::int64_t box_pixels)
{
    // The one-axis share of a box [-n p/2, n p/2] about a star at u,
    // averaged over u in [-p/2, p/2], is (1/p) of the integral of
    // erf(x / a) from (n - 1) p/2 to (n + 1) p/2, a = sqrt(2) sigma: a / p
    // times erf's integral from (n - 1) p / (2 a) to (n + 1) p / (2 a).
    const double sigma_arcsec =
        fwhm_arcsec / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const double a = std::sqrt(2.0) * sigma_arcsec;
    const double n = static_cast<double>(box_pixels);
    const double half_step = pixel_arcsec / (2.0 * a);
    const double side_share =
        a / pixel_arcsec *
        erf_integral((n - 1.0) * half_step, (n + 1.0) * half_step);
    return side_share * side_share;
}

double box_share(double fwhm_arcsec, double pixel_arcsec,
                 std::int64_t box_pixels, star_phase phase,
                 star_profile profile)
{
    if (profile.psf == star_psf::moffat)
        return phase == star_phase::random
                   ? moffat_box_share_averaged(fwhm_arcsec, pixel_arcsec,
                                               box_pixels, profile.beta)
                   : moffat_box_share(fwhm_arcsec, pixel_arcsec, box_pixels,
                                      profile.beta);
    return phase == star_phase::random
               ? gaussian_box_share_averaged(fwhm_arcsec, pixel_arcsec,
                                             box_pixels)
               : gaussian_box_share(fwhm_arcsec, pixel_arcsec, box_pixels);
}

box_result gaussian_limiting_magnitude(double fwhm_arcsec, double aperture_cm,
                                       double pixel_arcsec, double exposure_s,
                                       std::int32_t exposure_count,
                                       const detection_terms &terms,
                                       box_shares shares, star_phase phase,
                                       star_profile profile)
{
    const double background = pixel_background_e(
        aperture_cm, pixel_arcsec, exposure_s, exposure_count, terms);
    const std::int64_t widest =
        searched_widest_box(fwhm_arcsec, pixel_arcsec, shares);
    // The least signal per share of the star's light, and its box.
    double best_ratio = INFINITY;
    std::int64_t best_box = 1;
    const double half_snr_squared = terms.snr_squared / 2.0;
    const double background_term = 4.0 * background / terms.snr_squared;
    for (std::int64_t n = 1; n <= widest; n += searched_box_step(phase)) {
        const double area = static_cast<double>(n) * static_cast<double>(n);
        const double signal =
            half_snr_squared * (1.0 + std::sqrt(1.0 + area * background_term));
        // The signal only grows with the box and a share is at most 1: no
        // wider box can need less.
        if (!(signal < best_ratio))
            break;
        const double ratio =
            signal /
            kept_box_share(fwhm_arcsec, pixel_arcsec, n, shares, phase,
                           profile);
        if (ratio < best_ratio) {
            best_ratio = ratio;
            best_box = n;
        }
    }
    const double flux_ratio = best_ratio / (terms.zero_point_rate *
                                            aperture_cm * aperture_cm *
                                            exposure_s);
    return {-2.5 * std::log10(flux_ratio), best_box};
}

box_result gaussian_exposure_for_magnitude(double fwhm_arcsec,
                                           double aperture_cm,
                                           double pixel_arcsec,
                                           double magnitude,
                                           std::int32_t exposure_count,
                                           const detection_terms &terms,
                                           box_shares shares,
                                           star_phase phase,
                                           star_profile profile)
{
    const double whole_star_rate = terms.zero_point_rate * aperture_cm *
                                   aperture_cm * std::pow(10.0, -0.4 * magnitude);
    const double pixel_rate =
        pixel_sky_and_dark_rate(aperture_cm, pixel_arcsec, terms);
    const double pixel_read =
        static_cast<double>(exposure_count) * terms.read_variance;
    const std::int64_t widest =
        searched_widest_box(fwhm_arcsec, pixel_arcsec, shares);
    double best_exposure = INFINITY;
    std::int64_t best_box = 1;
    for (std::int64_t n = 1; n <= widest; n += searched_box_step(phase)) {
        const double area = static_cast<double>(n) * static_cast<double>(n);
        // With all of the star's light, the least this box could need; it
        // grows with the box.
        if (!(exposure_for_snr(whole_star_rate, area * pixel_rate,
                           area * pixel_read, terms.snr_squared) <
              best_exposure))
            break;
        const double exposure = exposure_for_snr(
            kept_box_share(fwhm_arcsec, pixel_arcsec, n, shares, phase,
                           profile) *
                whole_star_rate,
            area * pixel_rate, area * pixel_read, terms.snr_squared);
        if (exposure < best_exposure) {
            best_exposure = exposure;
            best_box = n;
        }
    }
    return {best_exposure, best_box};
}

box_result gaussian_star_snr(double fwhm_arcsec, double aperture_cm,
                             double pixel_arcsec, double exposure_s,
                             std::int32_t exposure_count,
                             double star_magnitude,
                             const detection_terms &terms, box_shares shares,
                             star_phase phase, star_profile profile)
{
    const double background = pixel_background_e(
        aperture_cm, pixel_arcsec, exposure_s, exposure_count, terms);
    const double whole_signal = terms.zero_point_rate * aperture_cm *
                                aperture_cm * exposure_s *
                                std::pow(10.0, -0.4 * star_magnitude);
    const std::int64_t widest =
        searched_widest_box(fwhm_arcsec, pixel_arcsec, shares);
    double best_snr = -INFINITY;
    std::int64_t best_box = 1;
    for (std::int64_t n = 1; n <= widest; n += searched_box_step(phase)) {
        const double box_background =
            static_cast<double>(n) * static_cast<double>(n) * background;
        // With all of the star's light, the most this box could give; it
        // falls as the box grows.
        if (!(whole_signal / std::sqrt(whole_signal + box_background) >
              best_snr))
            break;
        const double signal =
            kept_box_share(fwhm_arcsec, pixel_arcsec, n, shares, phase,
                           profile) *
            whole_signal;
        const double snr = signal / std::sqrt(signal + box_background);
        if (snr > best_snr) {
            best_snr = snr;
            best_box = n;
        }
    }
    return {best_snr, best_box};
}
