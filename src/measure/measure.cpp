#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <sep.h>
}

namespace {

// Source Extractor's defaults: 64-pixel meshes filtered 3 by 3, its 3x3
// pyramid for detection.
constexpr int mesh_pixels = 64;
constexpr int mesh_filter = 3;
const float detection_kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
// Sources above 2 sigma are masked for the background; stars are found
// above 5 sigma.
constexpr double mask_sigmas = 2;
constexpr double star_sigmas = 5;
// The mask's values: a pixel without a value (NaN, the overscan), left out
// of everything, and a source's, left out of the background alone (SEP
// masks a pixel whose mask is above the threshold).
constexpr unsigned char no_value = 2, source_pixel = 1;
// A star: rounder than this, and a single pixel holds less of it (more
// is a cosmic ray or a hot pixel).
constexpr double most_elongation = 1.5;
constexpr double most_peak_share = 0.4;

struct bkg_deleter {
    void operator()(sep_bkg *bkg) const { sep_bkg_free(bkg); }
};
struct catalog_deleter {
    void operator()(sep_catalog *catalog) const { sep_catalog_free(catalog); }
};
using background = std::unique_ptr<sep_bkg, bkg_deleter>;
using catalog = std::unique_ptr<sep_catalog, catalog_deleter>;

std::string sep_reason(int status)
{
    char text[61] = {};
    sep_get_errmsg(status, text);
    return text;
}

sep_image image_of(const std::vector<float> &data,
                   const std::vector<unsigned char> &mask, long width,
                   long height)
{
    sep_image image{};
    image.data = data.data();
    image.mask = mask.data();
    image.dtype = SEP_TFLOAT;
    image.mdtype = SEP_TBYTE;
    image.w = static_cast<int>(width);
    image.h = static_cast<int>(height);
    image.noise_type = SEP_NOISE_NONE;
    image.gain = 0;
    // The pixels without a value; the background's pass sets 0 to leave
    // the sources out too.
    image.maskthresh = source_pixel;
    return image;
}

// One plane, trimmed (and summed into superpixels for a Bayer frame), with
// its mask: NaN pixels and the overscan.
struct plane_data {
    long width, height;
    std::vector<float> data;
    std::vector<unsigned char> mask;
    double nan_pixels = 0;
};

// The part of the frame measured: TRIMSEC, or the whole.
frame_section measured_section(const frame &image)
{
    return image.has_trimsec
               ? image.trimsec
               : frame_section{1, image.width, 1, image.height};
}

// Whether the frame's pixel (1-based) is in its overscan.
bool in_overscan(const frame &image, long x, long y)
{
    return image.has_biassec && x >= image.biassec.x1 &&
           x <= image.biassec.x2 && y >= image.biassec.y1 &&
           y <= image.biassec.y2;
}

plane_data plane_of(frame &image, long plane, bool superpixels)
{
    const frame_section kept = measured_section(image);
    const long x1 = kept.x1, x2 = kept.x2, y1 = kept.y1, y2 = kept.y2;
    if (image.planes == 1 && !superpixels) {
        // One plane: the frame's pixels, trimmed in place.
        plane_data out;
        out.width = x2 - x1 + 1;
        out.height = y2 - y1 + 1;
        out.data = std::move(image.pixels);
        for (long y = 0; y < out.height; ++y)
            std::memmove(out.data.data() + y * out.width,
                         out.data.data() + (y1 - 1 + y) * image.width + x1 - 1,
                         static_cast<std::size_t>(out.width) * sizeof(float));
        out.data.resize(static_cast<std::size_t>(out.width * out.height));
        out.data.shrink_to_fit();
        out.mask.assign(out.data.size(), 0);
        for (long y = 0; y < out.height; ++y)
            for (long x = 0; x < out.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * out.width + x);
                if (std::isnan(out.data[i]))
                    ++out.nan_pixels;
                if (in_overscan(image, x1 + x, y1 + y) ||
                    std::isnan(out.data[i])) {
                    out.mask[i] = no_value;
                    out.data[i] = 0;
                }
            }
        return out;
    }
    const float *pixels = image.pixels.data() +
                          plane * image.width * image.height;
    const long step = superpixels ? 2 : 1;
    plane_data out;
    out.width = (x2 - x1 + 1) / step;
    out.height = (y2 - y1 + 1) / step;
    out.data.assign(static_cast<std::size_t>(out.width * out.height), 0);
    out.mask.assign(out.data.size(), 0);
    for (long y = 0; y < out.height; ++y)
        for (long x = 0; x < out.width; ++x) {
            double sum = 0;
            bool masked = false;
            for (long dy = 0; dy < step; ++dy)
                for (long dx = 0; dx < step; ++dx) {
                    const long fx = x1 + x * step + dx, fy = y1 + y * step + dy;
                    const float v = pixels[(fy - 1) * image.width + fx - 1];
                    if (std::isnan(v)) {
                        ++out.nan_pixels;
                        masked = true;
                    }
                    masked = masked || in_overscan(image, fx, fy);
                    sum += v;
                }
            const std::size_t i = static_cast<std::size_t>(y * out.width + x);
            out.mask[i] = masked ? no_value : 0;
            out.data[i] = masked ? 0.0f : static_cast<float>(sum);
        }
    return out;
}

// The overscan's median, ADU.
double overscan_median(const frame &image, long plane)
{
    std::vector<double> values;
    const float *pixels = image.pixels.data() +
                          plane * image.width * image.height;
    for (long y = image.biassec.y1; y <= image.biassec.y2; ++y)
        for (long x = image.biassec.x1; x <= image.biassec.x2; ++x)
            values.push_back(pixels[(y - 1) * image.width + x - 1]);
    return median_of(values);
}

// The sources above threshold (ADU); with deblend, blended ones split
// and cleaned as Source Extractor does, else as found (for the mask).
bool extract(const plane_data &plane, double threshold, bool deblend,
             catalog &found, std::string &fault)
{
    const sep_image image = image_of(plane.data, plane.mask, plane.width,
                                     plane.height);
    sep_catalog *objects = nullptr;
    const int status = sep_extract(&image, static_cast<float>(threshold),
                                   SEP_THRESH_ABS, 5, detection_kernel, 3, 3,
                                   SEP_FILTER_CONV, deblend ? 32 : 1,
                                   deblend ? 0.005 : 1.0, deblend ? 1 : 0,
                                   1.0, &objects);
    found.reset(objects);
    if (status != 0) {
        fault = "source extraction: " + sep_reason(status);
        return false;
    }
    return true;
}

// Marks the sources of plane in its mask (source_pixel), found on 2x2
// bins of it: each source's pixels, and a disc of 4 of its radii around
// its centre for its wings below the threshold.
bool mask_sources(plane_data &plane, std::string &fault)
{
    plane_data bins;
    bins.width = plane.width / 2;
    bins.height = plane.height / 2;
    bins.data.assign(static_cast<std::size_t>(bins.width * bins.height), 0);
    bins.mask.assign(bins.data.size(), 0);
    for (long y = 0; y < bins.height; ++y)
        for (long x = 0; x < bins.width; ++x) {
            float sum = 0;
            bool empty = false;
            for (long dy = 0; dy < 2; ++dy)
                for (long dx = 0; dx < 2; ++dx) {
                    const std::size_t i = static_cast<std::size_t>(
                        (2 * y + dy) * plane.width + 2 * x + dx);
                    empty = empty || plane.mask[i] == no_value;
                    sum += plane.data[i];
                }
            const std::size_t b = static_cast<std::size_t>(y * bins.width + x);
            bins.data[b] = empty ? 0.0f : sum / 4;
            bins.mask[b] = empty ? no_value : 0;
        }
    const sep_image image = image_of(bins.data, bins.mask, bins.width,
                                     bins.height);
    sep_bkg *found_bkg = nullptr;
    const int status = sep_background(&image, mesh_pixels / 2, mesh_pixels / 2,
                                      mesh_filter, mesh_filter, 0.0,
                                      &found_bkg);
    background bkg(found_bkg);
    if (status != 0) {
        fault = "background: " + sep_reason(status);
        return false;
    }
    sep_bkg_subarray(bkg.get(), bins.data.data(), SEP_TFLOAT);
    catalog sources;
    if (!extract(bins, mask_sigmas * sep_bkg_globalrms(bkg.get()), false,
                 sources, fault))
        return false;
    const auto mark = [&plane](long x, long y) {
        if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
            return;
        unsigned char &m =
            plane.mask[static_cast<std::size_t>(y * plane.width + x)];
        if (m != no_value)
            m = source_pixel;
    };
    for (int i = 0; i < sources->nobj; ++i) {
        for (int k = 0; k < sources->npix[i]; ++k) {
            const long bx = sources->pix[i][k] % bins.width,
                       by = sources->pix[i][k] / bins.width;
            for (long dy = 0; dy < 2; ++dy)
                for (long dx = 0; dx < 2; ++dx)
                    mark(2 * bx + dx, 2 * by + dy);
        }
        // In the frame's pixels: a bin's centre is at 2 x + 0.5.
        const double r = 2 * (4.0 * sources->a[i] + 2);
        const double x0 = 2 * sources->x[i] + 0.5, y0 = 2 * sources->y[i] + 0.5;
        const long reach = static_cast<long>(std::ceil(r));
        const long xc = std::lround(x0), yc = std::lround(y0);
        for (long y = yc - reach; y <= yc + reach; ++y)
            for (long x = xc - reach; x <= xc + reach; ++x) {
                const double dx = static_cast<double>(x) - x0,
                             dy = static_cast<double>(y) - y0;
                if (dx * dx + dy * dy <= r * r)
                    mark(x, y);
            }
    }
    return true;
}

// The kept stars' FWHM, pixels of the plane.
std::vector<double> star_fwhms(const plane_data &plane, const sep_catalog &stars,
                               double level_adu, double saturation_adu)
{
    const sep_image image = image_of(plane.data, plane.mask, plane.width,
                                     plane.height);
    std::vector<double> fwhms;
    for (int i = 0; i < stars.nobj; ++i) {
        if ((stars.flag[i] & (SEP_OBJ_MERGED | SEP_OBJ_TRUNC)) != 0 ||
            !(stars.b[i] > 0) || stars.a[i] / stars.b[i] >= most_elongation ||
            !(stars.peak[i] + level_adu < saturation_adu) ||
            !(stars.flux[i] > 0) ||
            stars.peak[i] / stars.flux[i] > most_peak_share)
            continue;
        // No other source near.
        const double reach = std::fmax(10.0, 6.0 * stars.a[i]);
        bool isolated = true;
        for (int j = 0; j < stars.nobj && isolated; ++j) {
            const double dx = stars.x[j] - stars.x[i],
                         dy = stars.y[j] - stars.y[i];
            isolated = j == i || dx * dx + dy * dy > reach * reach;
        }
        if (!isolated)
            continue;
        const double fraction = 0.5;
        double radius = 0;
        short flag = 0;
        if (sep_flux_radius(&image, stars.x[i], stars.y[i],
                            std::fmax(5.0, 6.0 * stars.a[i]), 0, 5, 0, nullptr,
                            &fraction, 1, &radius, &flag) != 0 ||
            (flag & (SEP_APER_TRUNC | SEP_APER_HASMASKED)) != 0)
            continue;
        // A Gaussian's half-light radius is half its FWHM; the pixel's own
        // width (a variance of 1/12 pixel^2 on each axis) is taken off.
        const double measured = 2 * radius;
        const double pixel_fwhm2 = 8 * std::log(2.0) / 12;
        fwhms.push_back(std::sqrt(std::fmax(measured * measured - pixel_fwhm2,
                                            0.0)));
    }
    // Cosmic rays and hot pixels left are far sharper than the stars.
    const double median = median_of(fwhms);
    fwhms.erase(std::remove_if(fwhms.begin(), fwhms.end(),
                               [median](double f) { return f < 0.5 * median; }),
                fwhms.end());
    return fwhms;
}

}  // namespace

double median_of(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty())
        return NAN;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(),
                              values.begin() + static_cast<long>(middle)) +
            upper) / 2;
}

bool measure_frame(frame &image, const measure_inputs &inputs,
                   std::vector<frame_measure> &measures, std::string &fault)
{
    measures.clear();
    const double exposure_s =
        std::isnan(inputs.exposure_s) ? image.exposure_s : inputs.exposure_s;
    if (std::isnan(exposure_s)) {
        fault = "no EXPTIME or EXPOSURE in the header, and no --exposure";
        return false;
    }
    if (!(exposure_s > 0)) {
        fault = "an exposure of " + std::to_string(exposure_s) +
                " s: give a positive one (--exposure)";
        return false;
    }
    const double gain = std::isnan(inputs.gain) ? image.gain : inputs.gain;
    if (!std::isnan(gain) && !(gain > 0)) {
        fault = "a gain of " + std::to_string(gain) +
                " e-/ADU: give a positive one (--gain)";
        return false;
    }
    // Bayer frames as 2x2 superpixels, each the sum of an R, two G and a B.
    const bool superpixels = !image.bayer.empty() && image.planes == 1;
    const double native_per_plane = superpixels ? 4 : 1;
    const double linear_per_plane = superpixels ? 2 : 1;
    double pixel_arcsec = inputs.pixel_arcsec;
    if (std::isnan(pixel_arcsec) && image.pixel_um > 0 && image.focal_mm > 0)
        pixel_arcsec = 206.264806247 * image.pixel_um / image.focal_mm;
    static const char *const plane_names[] = {" [R]", " [G]", " [B]"};
    for (long p = 0; p < image.planes; ++p) {
        frame_measure m;
        m.file = image.path + (image.planes == 3 ? plane_names[p] : "");
        m.exposure_s = exposure_s;
        m.gain = gain;
        if (superpixels)
            m.notes.push_back("Bayer " + image.bayer + ": 2x2 superpixels");
        // Before the plane may take the frame's pixels.
        const double overscan_adu =
            image.has_biassec ? overscan_median(image, p) : NAN;
        plane_data plane = plane_of(image, p, superpixels);
        if (p + 1 == image.planes)
            std::vector<float>().swap(image.pixels);  // no longer needed
        m.nan_pixels = plane.nan_pixels;
        if (plane.nan_pixels > 0)
            m.notes.push_back(std::to_string(static_cast<long long>(
                                  plane.nan_pixels)) +
                              " NaN pixels skipped");
        float low = INFINITY, high = -INFINITY;
        for (std::size_t i = 0; i < plane.data.size(); ++i)
            if (plane.mask[i] != no_value) {
                low = std::min(low, plane.data[i]);
                high = std::max(high, plane.data[i]);
            }
        if (!(low < high)) {
            fault = low == high ? "a frame of one value: no sky to measure"
                                : "no pixel with a value";
            return false;
        }
        // The background with the sources masked: a first pass finds them
        // on 2x2 bins, a quarter of the work, at twice the signal to noise.
        sep_image sep = image_of(plane.data, plane.mask, plane.width,
                                 plane.height);
        if (!mask_sources(plane, fault))
            return false;
        sep.maskthresh = 0;
        sep_bkg *sky_bkg = nullptr;
        int status = sep_background(&sep, mesh_pixels, mesh_pixels, mesh_filter,
                                mesh_filter, 0.0, &sky_bkg);
        background sky(sky_bkg);
        if (status != 0) {
            fault = "background: " + sep_reason(status);
            return false;
        }
        const double level_adu = sep_bkg_global(sky.get());
        const double rms_adu = sep_bkg_globalrms(sky.get());
        sep_bkg_subarray(sky.get(), plane.data.data(), SEP_TFLOAT);
        // The bias: the overscan's, else the one given, else the header's.
        double bias_adu = NAN;
        if (image.has_biassec)
            bias_adu = overscan_adu;
        else if (!std::isnan(inputs.offset_adu))
            bias_adu = inputs.offset_adu;
        else
            bias_adu = image.offset_adu;
        bias_adu *= native_per_plane;
        m.bias_adu = bias_adu / native_per_plane;
        if (std::isnan(bias_adu)) {
            m.notes.push_back("bias unknown: the sky in ADU with its bias");
            m.sky_adu = level_adu / native_per_plane;
        } else {
            m.sky_adu = (level_adu - bias_adu) / native_per_plane;
        }
        const double rms_native_adu = rms_adu / linear_per_plane;
        if (!std::isnan(gain)) {
            m.background_rms_e = rms_native_adu * gain;
            if (!std::isnan(bias_adu)) {
                const double sky_e = m.sky_adu * gain;
                const double dark_e =
                    std::isnan(inputs.dark_e_per_s) ? 0
                                                    : inputs.dark_e_per_s *
                                                          exposure_s;
                m.sky_e_per_s_pixel = (sky_e - dark_e) / exposure_s;
                // The background's noise is the sky's (and dark's) shot
                // noise and the read noise.
                const double read_variance =
                    m.background_rms_e * m.background_rms_e - sky_e;
                if (!std::isnan(image.read_noise_e))
                    m.read_noise_e = image.read_noise_e;
                else if (read_variance >
                         0.1 * m.background_rms_e * m.background_rms_e)
                    m.read_noise_e = std::sqrt(read_variance);
                else
                    m.notes.push_back("read noise unknown: the sky's noise "
                                      "hides it");
            }
        } else {
            m.notes.push_back("no gain: the sky in ADU");
        }
        if (m.sky_e_per_s_pixel > 0 && inputs.zero_point > 0 &&
            inputs.aperture_cm > 0 && pixel_arcsec > 0)
            m.sky_mag_per_arcsec2 =
                -2.5 * std::log10(m.sky_e_per_s_pixel /
                                  (inputs.zero_point * inputs.aperture_cm *
                                   inputs.aperture_cm * pixel_arcsec *
                                   pixel_arcsec));
        // The stars.
        double saturation_adu = image.saturate_adu;
        if (std::isnan(saturation_adu))
            saturation_adu = 0.9 * (std::isnan(image.largest_adu)
                                        ? high / native_per_plane
                                        : image.largest_adu);
        saturation_adu *= native_per_plane;
        // The sources' pixels have values again for the stars.
        for (unsigned char &m : plane.mask)
            if (m == source_pixel)
                m = 0;
        catalog stars;
        if (!extract(plane, star_sigmas * rms_adu, true, stars, fault))
            return false;
        const std::vector<double> fwhms =
            star_fwhms(plane, *stars, level_adu, saturation_adu);
        m.stars = static_cast<double>(fwhms.size());
        if (fwhms.size() >= static_cast<std::size_t>(least_stars)) {
            m.fwhm_pixels = median_of(fwhms) * linear_per_plane;
            if (pixel_arcsec > 0)
                m.fwhm_arcsec = m.fwhm_pixels * pixel_arcsec;
        } else {
            m.notes.push_back("fewer than 3 stars: no FWHM");
        }
        measures.push_back(m);
    }
    return true;
}
