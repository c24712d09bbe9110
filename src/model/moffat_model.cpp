#include "moffat_model.h"

#include <cmath>

#include "gaussian_model.h"

namespace {

// The Gamma(beta - 1) average of a Gaussian's share, gaussian_share(F)
// of each component's FWHM F, by the trapezoid rule in ln t (see the
// header).
template <typename share_of_fwhm>
double gaussian_mixture(double fwhm_arcsec, double pixel_arcsec,
                        std::int64_t box_pixels, double beta,
                        share_of_fwhm gaussian_share)
{
    const double k = beta - 1.0;
    const double alpha_arcsec =
        fwhm_arcsec / (2.0 * std::sqrt(std::expm1(std::log(2.0) / beta)));
    // A component of t has a = sqrt(2) sigma = alpha / sqrt(t), and FWHM
    // 2 sqrt(ln 2) a.
    const double fwhm_per_a = 2.0 * std::sqrt(std::log(2.0));
    const double reach = static_cast<double>(box_pixels + 1) * pixel_arcsec /
                         (2.0 * alpha_arcsec);
    const double log_gamma = std::lgamma(k);
    const double low =
        std::fmax(std::log(1e-17 / (1.0 + reach * reach)),
                  (std::lgamma(k + 1.0) - 39.2) / k);
    const double high = std::log(k + 12.0 * std::sqrt(k) + 40.0);
    const double step = 1.0 / (4.0 + 2.0 * std::sqrt(k));
    const auto nodes = static_cast<std::int64_t>(std::ceil((high - low) / step));
    double sum = 0;
    for (std::int64_t j = 0; j <= nodes; ++j) {
        const double s = low + static_cast<double>(j) * step;
        const double t = std::exp(s);
        // g_k(t) dt = exp(k s - t) / Gamma(k) ds.
        const double weight = std::exp(k * s - t - log_gamma);
        if (weight == 0)
            continue;
        sum += weight *
               gaussian_share(fwhm_per_a * alpha_arcsec / std::sqrt(t));
    }
    // The sum's rounding may pass 1 by an ulp or two where all the light
    // is in.
    return std::fmin(sum * step, 1.0);
}

}  // namespace

double moffat_box_share(double fwhm_arcsec, double pixel_arcsec,
                        std::int64_t box_pixels, double beta)
{
    return gaussian_mixture(
        fwhm_arcsec, pixel_arcsec, box_pixels, beta, [&](double fwhm) {
            return gaussian_box_share(fwhm, pixel_arcsec, box_pixels);
        });
}

double moffat_box_share_averaged(double fwhm_arcsec, double pixel_arcsec,
                                 std::int64_t box_pixels, double beta)
{
    return gaussian_mixture(
        fwhm_arcsec, pixel_arcsec, box_pixels, beta, [&](double fwhm) {
            return gaussian_box_share_averaged(fwhm, pixel_arcsec, box_pixels);
        });
}
