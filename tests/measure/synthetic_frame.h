// Light frames made to order through cfitsio, for the measures' tests: a
// sky and a bias with Poisson and read noise, Gaussian stars of a known
// FWHM at random sub-pixel places (or Moffat stars of a known beta), an
// overscan strip, cosmic rays (hot pixels and short tracks), saturated
// stars, a satellite's trail and a face-on spiral's round knots. Every
// draw from a fixed seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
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
    int track_pixels = 5;       // each track's, 2 to 5
    double moffat_beta = 0;     // Moffat stars of this beta; 0: Gaussian
    // A satellite's trail from the left edge at a fifth of the height to
    // the right at four fifths, 3 pixels FWHM across: e- per pixel of its
    // length, 0 for none.
    double trail_e_per_pixel = 0;
    // A spiral galaxy at the centre: an exponential disc (its centre's
    // e- per pixel and its scale) and knots along two arms, round
    // Gaussians of FWHM and e- drawn between the bounds.
    double galaxy_e = 0, galaxy_scale_pixels = 60;
    int knots = 0;
    double least_knot_fwhm_pixels = 8, most_knot_fwhm_pixels = 15;
    double least_knot_e = 20000, most_knot_e = 200000;
    double knot_spread_pixels = 10;  // across the arm, end to end
    double knot_spacing_pixels = 0;  // between knots, at least
    long overscan_columns = 0;  // at the right: bias and read noise only
    double exposure_s = 120;
    unsigned seed = 20261221;
    bool write_gain = true, write_exposure = true;
    std::string extra_keys;     // "KEY=value;KEY=value"
    std::string bayer;          // BAYERPAT, when not empty
};

// The galaxy's disc and knots (none without knots or disc) added to
// electrons, width wide, each knot by add_gaussian(x, y, e-, sigma).
template <class Random, class Add>
void add_galaxy(const synthetic_sky &sky, std::vector<double> &electrons,
                long width, Random &random, Add add_gaussian)
{
    const double xc = sky.width / 2.0, yc = sky.height / 2.0;
    if (sky.galaxy_e > 0)
        for (long y = 0; y < sky.height; ++y)
            for (long x = 0; x < sky.width; ++x)
                electrons[static_cast<std::size_t>(y * width + x)] +=
                    sky.galaxy_e *
                    std::exp(-std::hypot(x - xc, y - yc) /
                             sky.galaxy_scale_pixels);
    // Two logarithmic arms from 15 pixels to 0.45 of the frame's side in
    // one and a half turns.
    const double r0 = 15, turns_rad = 3 * M_PI;
    const double growth =
        std::log(0.45 * std::min(sky.width, sky.height) / r0) / turns_rad;
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<std::pair<double, double>> knots;
    const auto apart = [&](double x, double y) {
        for (const auto &[kx, ky] : knots)
            if (std::hypot(x - kx, y - ky) < sky.knot_spacing_pixels)
                return false;
        return true;
    };
    for (int k = 0; k < sky.knots; ++k) {
        double x = 0, y = 0;
        // A place apart from the others', in 100 draws at most.
        for (int draw = 0; draw < 100; ++draw) {
            const double angle = turns_rad * uniform(random),
                         arm = (k % 2) * M_PI;
            const double r = r0 * std::exp(growth * angle);
            x = xc + r * std::cos(angle + arm) +
                (uniform(random) - 0.5) * sky.knot_spread_pixels;
            y = yc + r * std::sin(angle + arm) +
                (uniform(random) - 0.5) * sky.knot_spread_pixels;
            if (apart(x, y))
                break;
        }
        knots.emplace_back(x, y);
        const double fwhm =
            sky.least_knot_fwhm_pixels +
            (sky.most_knot_fwhm_pixels - sky.least_knot_fwhm_pixels) *
                uniform(random);
        const double flux = sky.least_knot_e *
                            std::pow(sky.most_knot_e / sky.least_knot_e,
                                     uniform(random));
        add_gaussian(x, y, flux, fwhm / (2 * std::sqrt(2 * std::log(2.0))));
    }
}

// The satellite's trail added to electrons, width wide: a Gaussian
// across it of 3 pixels FWHM, trail_e_per_pixel along it.
inline void add_trail(const synthetic_sky &sky, std::vector<double> &electrons,
                      long width)
{
    const double x1 = 0, y1 = 0.2 * sky.height, x2 = sky.width,
                 y2 = 0.8 * sky.height;
    const double length = std::hypot(x2 - x1, y2 - y1);
    const double sigma = 3 / (2 * std::sqrt(2 * std::log(2.0)));
    for (long y = 0; y < sky.height; ++y)
        for (long x = 0; x < sky.width; ++x) {
            const double across =
                ((x - x1) * (y2 - y1) - (y - y1) * (x2 - x1)) / length;
            electrons[static_cast<std::size_t>(y * width + x)] +=
                sky.trail_e_per_pixel *
                std::exp(-across * across / (2 * sigma * sigma)) /
                (sigma * std::sqrt(2 * M_PI));
        }
}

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
    const double fwhm_per_sigma = 2 * std::sqrt(2 * std::log(2.0));
    const auto add_gaussian = [&](double x0, double y0, double total_e,
                                  double sigma) {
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
    // (beta - 1) / (pi alpha^2) (1 + r^2/alpha^2)^-beta, whose volume is 1,
    // out to 6 FWHM, on 10 x 10 points of each pixel within 2 FWHM of the
    // centre, on its centre beyond.
    const auto add_moffat = [&](double x0, double y0, double total_e) {
        const double beta = sky.moffat_beta, fwhm = sky.fwhm_pixels;
        const double alpha =
            fwhm / (2 * std::sqrt(std::pow(2.0, 1 / beta) - 1));
        const double height = (beta - 1) / (M_PI * alpha * alpha);
        const auto at = [&](double dx, double dy) {
            return height *
                   std::pow(1 + (dx * dx + dy * dy) / (alpha * alpha), -beta);
        };
        const long reach = static_cast<long>(std::ceil(6 * fwhm));
        for (long y = static_cast<long>(y0) - reach; y <= y0 + reach; ++y)
            for (long x = static_cast<long>(x0) - reach; x <= x0 + reach; ++x) {
                if (x < 0 || y < 0 || x >= sky.width || y >= sky.height)
                    continue;
                const double dx = static_cast<double>(x) - x0,
                             dy = static_cast<double>(y) - y0;
                const int points = std::hypot(dx, dy) < 2 * fwhm ? 10 : 1;
                double sum = 0;
                for (int j = 0; j < points; ++j)
                    for (int i = 0; i < points; ++i)
                        sum += at(dx - 0.5 + (i + 0.5) / points,
                                  dy - 0.5 + (j + 0.5) / points);
                electrons[static_cast<std::size_t>(y * width + x)] +=
                    total_e * sum / (points * points);
            }
    };
    const auto add_star = [&](double x0, double y0, double total_e) {
        if (sky.moffat_beta > 0)
            add_moffat(x0, y0, total_e);
        else
            add_gaussian(x0, y0, total_e, sky.fwhm_pixels / fwhm_per_sigma);
    };
    // Stars away from the edges and from each other (a grid, jittered).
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
    add_galaxy(sky, electrons, width, random, add_gaussian);
    if (sky.trail_e_per_pixel > 0)
        add_trail(sky, electrons, width);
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
    // Cosmic rays: single hot pixels, and tracks of track_pixels.
    std::uniform_int_distribution<long> any_x(5, sky.width - 6),
        any_y(5, sky.height - 6);
    for (int h = 0; h < sky.hot_pixels; ++h)
        adu[static_cast<std::size_t>(any_y(random) * width + any_x(random))] =
            30000;
    for (int t = 0; t < sky.tracks; ++t) {
        const long x = any_x(random), y = any_y(random);
        for (int k = 0; k < sky.track_pixels; ++k)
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
