// Light frames made to order through cfitsio, for the measures' tests: a
// sky and a bias with Poisson and read noise, Gaussian stars of a known
// FWHM at random sub-pixel places, an overscan strip, cosmic rays (hot
// pixels and short tracks) and saturated stars. Every draw from a fixed
// seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fitsio.h>

struct synthetic_sky {
    long width = 600, height = 400;
    double sky_e = 900;         // per pixel in the exposure
    double bias_adu = 500;
    double gain = 1.5;          // e-/ADU
    double read_noise_e = 6;
    double fwhm_pixels = 3.5;
    int stars = 60;
    double least_star_e = 20000, most_star_e = 200000;
    int saturated_stars = 0;
    int hot_pixels = 0;
    int tracks = 0;
    long overscan_columns = 0;  // at the right: bias and read noise only
    double exposure_s = 120;
    unsigned seed = 20261221;
    bool write_gain = true, write_exposure = true;
    std::string extra_keys;     // "KEY=value;KEY=value"
    std::string bayer;          // BAYERPAT, when not empty
};

// The frame as 16-bit unsigned FITS at path; the truth in the counts.
inline bool write_synthetic_frame(const std::string &path,
                                  const synthetic_sky &sky)
{
    std::mt19937_64 random(sky.seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> normal(0, 1);
    const long width = sky.width + sky.overscan_columns;
    std::vector<double> electrons(static_cast<std::size_t>(width * sky.height),
                                  0);
    const double sigma = sky.fwhm_pixels / (2 * std::sqrt(2 * std::log(2.0)));
    // Stars away from the edges and from each other (a grid, jittered).
    const auto add_star = [&](double x0, double y0, double total_e) {
        const long reach = static_cast<long>(std::ceil(5 * sigma));
        for (long y = static_cast<long>(y0) - reach; y <= y0 + reach; ++y)
            for (long x = static_cast<long>(x0) - reach; x <= x0 + reach; ++x) {
                if (x < 0 || y < 0 || x >= sky.width || y >= sky.height)
                    continue;
                // The pixel's share, by the error function on each axis.
                const auto share = [&](double a, double centre) {
                    const double s = sigma * std::sqrt(2.0);
                    return 0.5 * (std::erf((a + 0.5 - centre) / s) -
                                  std::erf((a - 0.5 - centre) / s));
                };
                electrons[static_cast<std::size_t>(y * width + x)] +=
                    total_e * share(static_cast<double>(x), x0) *
                    share(static_cast<double>(y), y0);
            }
    };
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(
        sky.stars * static_cast<double>(sky.width) / sky.height))));
    const int rows = (sky.stars + columns - 1) / columns;
    int made = 0;
    for (int r = 0; r < rows && made < sky.stars; ++r)
        for (int c = 0; c < columns && made < sky.stars; ++c, ++made) {
            const double x = (c + 0.5) * sky.width / columns +
                             (uniform(random) - 0.5) * 4;
            const double y = (r + 0.5) * sky.height / rows +
                             (uniform(random) - 0.5) * 4;
            const double flux =
                sky.least_star_e *
                std::pow(sky.most_star_e / sky.least_star_e, uniform(random));
            add_star(x, y, made < sky.saturated_stars ? 5e7 : flux);
        }
    std::vector<unsigned short> adu(electrons.size());
    for (long y = 0; y < sky.height; ++y)
        for (long x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * width + x);
            double e = 0;
            if (x < sky.width) {
                const double mean = sky.sky_e + electrons[i];
                e = mean > 1e6 ? mean + std::sqrt(mean) * normal(random)
                               : std::poisson_distribution<long>(mean)(random);
            }
            const double value = sky.bias_adu +
                                 (e + sky.read_noise_e * normal(random)) /
                                     sky.gain;
            adu[i] = static_cast<unsigned short>(
                std::fmin(65535, std::fmax(0, std::nearbyint(value))));
        }
    // Cosmic rays: single hot pixels, and tracks of 5 pixels.
    std::uniform_int_distribution<long> any_x(5, sky.width - 6),
        any_y(5, sky.height - 6);
    for (int h = 0; h < sky.hot_pixels; ++h)
        adu[static_cast<std::size_t>(any_y(random) * width + any_x(random))] =
            30000;
    for (int t = 0; t < sky.tracks; ++t) {
        const long x = any_x(random), y = any_y(random);
        for (int k = 0; k < 5; ++k)
            adu[static_cast<std::size_t>((y + k / 2) * width + x + k)] = 20000;
    }
    fitsfile *file = nullptr;
    int status = 0;
    const std::string target = "!" + path;
    long sizes[2] = {width, sky.height};
    fits_create_file(&file, target.c_str(), &status);
    fits_create_img(file, USHORT_IMG, 2, sizes, &status);
    if (sky.write_exposure) {
        double exposure = sky.exposure_s;
        fits_update_key(file, TDOUBLE, "EXPTIME", &exposure, nullptr, &status);
    }
    if (sky.write_gain) {
        double gain = sky.gain;
        fits_update_key(file, TDOUBLE, "GAIN", &gain, nullptr, &status);
    }
    if (sky.overscan_columns > 0) {
        const std::string biassec = "[" + std::to_string(sky.width + 1) + ":" +
                                    std::to_string(width) + ",1:" +
                                    std::to_string(sky.height) + "]";
        const std::string trimsec = "[1:" + std::to_string(sky.width) + ",1:" +
                                    std::to_string(sky.height) + "]";
        fits_update_key(file, TSTRING, "BIASSEC",
                        const_cast<char *>(biassec.c_str()), nullptr, &status);
        fits_update_key(file, TSTRING, "TRIMSEC",
                        const_cast<char *>(trimsec.c_str()), nullptr, &status);
    }
    if (!sky.bayer.empty())
        fits_update_key(file, TSTRING, "BAYERPAT",
                        const_cast<char *>(sky.bayer.c_str()), nullptr, &status);
    std::size_t start = 0;
    while (start < sky.extra_keys.size()) {
        std::size_t end = sky.extra_keys.find(';', start);
        if (end == std::string::npos)
            end = sky.extra_keys.size();
        const std::string entry = sky.extra_keys.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        double number = std::atof(entry.c_str() + equals + 1);
        const std::string key = entry.substr(0, equals);
        fits_update_key(file, TDOUBLE, key.c_str(), &number, nullptr, &status);
        start = end + 1;
    }
    long first[2] = {1, 1};
    fits_write_pix(file, TUSHORT, first, static_cast<long long>(adu.size()),
                   adu.data(), &status);
    fits_close_file(file, &status);
    return status == 0;
}
