// Bias, dark and flat frames of a camera made to order for the photon
// transfer's tests: a bias with a fixed pattern, read noise, dark current
// with hot pixels and a glowing corner, Poisson light through vignetting
// and dust shadows with a pixel response pattern, a full well where pixels
// clip, and a converter of fewer bits whose values a 16-bit file writes
// times 2^(16 - bits). Written as 16-bit FITS (BZERO 32768) with cfitsio.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fits_fixture.h"

struct synthetic_camera {
    long width = 512, height = 384;
    double gain_e_per_adu = 0.8;  // per the converter's own ADU
    // The bias's level and fixed pattern, in the converter's ADU.
    double bias_adu = 1000, pattern_adu = 3;
    double read_noise_e = 3;
    double dark_e_per_s = 0.5;
    double hot_share = 0.002, hot_dark_e_per_s = 50;
    // Glow from the corner (0, 0), fading over glow_pixels.
    double glow_e_per_s = 0, glow_pixels = 30;
    double full_well_e = 20000;
    double response_pattern = 0.01;  // the pixels' sensitivity, 1 sigma
    double vignetting = 0.3;         // the corners' loss
    int bits = 16;                   // the converter's
    unsigned pattern_seed = 7;       // the camera's own patterns
};

struct synthetic_exposure {
    std::string image_type;         // IMAGETYP; none when empty
    double exposure_s = 0;
    double light_e_per_s = 0;       // at the centre, before vignetting
    unsigned seed = 1;
    std::vector<fits_key> keys;     // GAIN, OFFSET, CCD-TEMP...
};

// The light's share that reaches a pixel: vignetting to the corners and
// two dust shadows.
inline double illumination(const synthetic_camera &c, long x, long y)
{
    const double cx = (c.width - 1) / 2.0, cy = (c.height - 1) / 2.0;
    const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) /
                      (cx * cx + cy * cy);
    double share = 1 - c.vignetting * r2;
    const double dust[2][3] = {{0.3, 0.6, 18}, {0.7, 0.3, 12}};
    for (const auto &d : dust) {
        const double dx = x - d[0] * c.width, dy = y - d[1] * c.height;
        if (dx * dx + dy * dy < d[2] * d[2])
            share *= 0.8;
    }
    return share;
}

// The camera's fixed patterns: each pixel's bias, sensitivity and dark.
struct camera_patterns {
    std::vector<double> bias_adu, response, dark_e_per_s;
};

inline camera_patterns patterns_of(const synthetic_camera &c)
{
    std::mt19937_64 random(c.pattern_seed);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    camera_patterns p;
    const std::size_t count = static_cast<std::size_t>(c.width * c.height);
    for (std::size_t i = 0; i < count; ++i) {
        const long x = static_cast<long>(i) % c.width,
                   y = static_cast<long>(i) / c.width;
        p.bias_adu.push_back(c.bias_adu + c.pattern_adu * normal(random));
        p.response.push_back(1 + c.response_pattern * normal(random));
        double dark = uniform(random) < c.hot_share ? c.hot_dark_e_per_s
                                                    : c.dark_e_per_s;
        dark += c.glow_e_per_s *
                std::exp(-std::hypot(double(x), double(y)) / c.glow_pixels);
        p.dark_e_per_s.push_back(dark);
    }
    return p;
}

// One frame: electrons drawn, clipped at the full well, converted with
// read noise on the converter's grid and clipped at its top.
inline bool write_calibration_frame(const std::string &path,
                                    const synthetic_camera &c,
                                    const camera_patterns &p,
                                    const synthetic_exposure &e)
{
    std::mt19937_64 random(e.seed * 7919u + 13);
    std::normal_distribution<double> normal(0, c.read_noise_e /
                                                   c.gain_e_per_adu);
    const double step = std::ldexp(1.0, 16 - c.bits);
    const double top = std::ldexp(1.0, c.bits) - 1;
    fits_image image;
    image.type = USHORT_IMG;
    image.sizes = {c.width, c.height};
    image.pixels.resize(p.bias_adu.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const long x = static_cast<long>(i) % c.width,
                   y = static_cast<long>(i) / c.width;
        const double mean_e =
            (e.light_e_per_s * illumination(c, x, y) * p.response[i] +
             p.dark_e_per_s[i]) *
            e.exposure_s;
        double electrons = 0;
        if (mean_e > 0) {
            std::poisson_distribution<long> poisson(mean_e);
            electrons = static_cast<double>(poisson(random));
        }
        electrons = std::min(electrons, c.full_well_e);
        const double adu = std::nearbyint(electrons / c.gain_e_per_adu +
                                          p.bias_adu[i] + normal(random));
        image.pixels[i] = std::clamp(adu, 0.0, top) * step;
    }
    if (!e.image_type.empty())
        image.keys.push_back({"IMAGETYP", NAN, e.image_type});
    image.keys.push_back({"EXPTIME", e.exposure_s});
    image.keys.insert(image.keys.end(), e.keys.begin(), e.keys.end());
    return write_fits(path, image);
}
