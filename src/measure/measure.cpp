#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <libintl.h>

extern "C" {
#include <sep.h>
}

#include "formatted.h"

// The notes and faults in the user's language, from the program's
// catalogue (gettext's text domain), else as written.
#define _(text) gettext(text)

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
// The sources to mask are found on bins of 4 x 4 of the frame's pixels
// (2 x 2 superpixels): a sixteenth of the work, at four times the signal
// to noise of a pixel.
constexpr long mask_bin_pixels = 4;
// A frame measured has a few such bins on each side, of its superpixels
// too.
constexpr long least_side_pixels = 16;
// The disc masked around a source, in its radii (the bins' a, as pixels):
// wider discs leave a crowded field's meshes too few pixels.
constexpr double mask_radii = 2;
// The stars are found on bins of 2 x 2 of the frame's pixels (the
// superpixels themselves), and measured on the pixels; a crowded frame's
// FWHM is the median of an even sample of its stars.
constexpr long star_bin_pixels = 2;
constexpr std::size_t most_measured_stars = 1000;
// The mask's values: a pixel without a value (NaN, Inf, the overscan),
// left out of everything, and a source's, left out of the background alone
// (SEP masks a pixel whose mask is above the threshold).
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
    // An empty mask: every pixel has a value.
    image.mask = mask.empty() ? nullptr : mask.data();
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
// its mask: the pixels without a value and the overscan.
struct plane_data {
    long width, height;
    std::vector<float> data;
    std::vector<unsigned char> mask;
    // The frame's pixels without a value: NaN, BLANK (read as NaN) or
    // infinite.
    double pixels_without_value = 0;
    double masked_pixels = 0;  // no value, or overscan: no_value in the mask
};

// The part of the frame measured: TRIMSEC, or the whole.
frame_section measured_section(const frame &image)
{
    return image.has_trimsec
               ? image.trimsec
               : frame_section{1, image.width, 1, image.height};
}

// Marks no_value in the plane's pixels (step x step of the frame's each,
// from the section kept) that hold any of the overscan.
void mask_overscan(const frame &image, const frame_section &kept, long step,
                   plane_data &plane)
{
    if (!image.has_biassec)
        return;
    // The overscan's frame pixels that the plane holds, 1-based.
    const long x1 = std::max(image.biassec.x1, kept.x1),
               x2 = std::min(image.biassec.x2, kept.x1 + step * plane.width - 1),
               y1 = std::max(image.biassec.y1, kept.y1),
               y2 = std::min(image.biassec.y2,
                             kept.y1 + step * plane.height - 1);
    for (long y = y1; y <= y2; ++y)
        for (long x = x1; x <= x2; ++x) {
            const std::size_t i = static_cast<std::size_t>(
                (y - kept.y1) / step * plane.width + (x - kept.x1) / step);
            if (plane.mask[i] != no_value) {
                plane.mask[i] = no_value;
                plane.data[i] = 0;
                ++plane.masked_pixels;
            }
        }
}

plane_data plane_of(frame &image, long plane, bool superpixels)
{
    const frame_section kept = measured_section(image);
    const long step = superpixels ? 2 : 1;
    plane_data out;
    out.width = (kept.x2 - kept.x1 + 1) / step;
    out.height = (kept.y2 - kept.y1 + 1) / step;
    const std::size_t count = static_cast<std::size_t>(out.width * out.height);
    if (image.planes == 1 && !superpixels) {
        // One plane: the frame's pixels, trimmed in place (the rows only
        // move towards the start); the spare capacity is not worth a copy.
        out.data = std::move(image.pixels);
        for (long y = 0; y < out.height; ++y)
            std::memmove(out.data.data() + y * out.width,
                         out.data.data() + (kept.y1 - 1 + y) * image.width +
                             kept.x1 - 1,
                         static_cast<std::size_t>(out.width) * sizeof(float));
        out.data.resize(count);
    } else {
        const float *pixels = image.pixels.data() +
                              plane * image.width * image.height;
        out.data.resize(count);
        for (long y = 0; y < out.height; ++y) {
            const float *row = pixels + (kept.y1 - 1 + step * y) * image.width +
                               kept.x1 - 1;
            float *to = out.data.data() + y * out.width;
            if (step == 1) {
                std::memcpy(to, row,
                            static_cast<std::size_t>(out.width) * sizeof(float));
                continue;
            }
            for (long x = 0; x < out.width; ++x) {
                const float four[4] = {row[2 * x], row[2 * x + 1],
                                       row[image.width + 2 * x],
                                       row[image.width + 2 * x + 1]};
                to[x] = four[0] + four[1] + four[2] + four[3];
                if (!std::isfinite(to[x]))  // no value in any of the four
                    for (const float v : four)
                        out.pixels_without_value += std::isfinite(v) ? 0 : 1;
            }
        }
    }
    out.mask.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(out.data[i])) {
            out.mask[i] = no_value;
            out.data[i] = 0;
            ++out.masked_pixels;
        }
    if (!superpixels)
        out.pixels_without_value = out.masked_pixels;
    mask_overscan(image, kept, step, out);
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

// The sources above threshold (ADU); with deblend, blended ones split as
// Source Extractor does, else as found (for the mask). Its cleaning of
// spurious sources in bright wings is left to the stars' isolation: it
// would cost a crowded frame a second.
bool extract(const plane_data &plane, double threshold, bool deblend,
             catalog &found, std::string &fault)
{
    const sep_image image = image_of(plane.data, plane.mask, plane.width,
                                     plane.height);
    sep_catalog *objects = nullptr;
    const int status = sep_extract(&image, static_cast<float>(threshold),
                                   SEP_THRESH_ABS, 5, detection_kernel, 3, 3,
                                   SEP_FILTER_CONV, deblend ? 32 : 1,
                                   deblend ? 0.005 : 1.0, 0,
                                   1.0, &objects);
    found.reset(objects);
    if (status != 0) {
        fault = formatted(_("source extraction: %s"), sep_reason(status).c_str());
        return false;
    }
    return true;
}

// The sums of bin x bin pixels of plane (a last part row or column left
// out), no_value where any of them has none; no mask where plane has none.
plane_data bins_of(const plane_data &plane, long bin)
{
    plane_data bins;
    bins.width = plane.width / bin;
    bins.height = plane.height / bin;
    bins.data.assign(static_cast<std::size_t>(bins.width * bins.height), 0);
    if (!plane.mask.empty())
        bins.mask.assign(bins.data.size(), 0);
    for (long y = 0; y < bins.height * bin; ++y) {
        const float *row = plane.data.data() + y * plane.width;
        float *sums = bins.data.data() + (y / bin) * bins.width;
        for (long b = 0; b < bins.width; ++b)
            for (long x = b * bin; x < (b + 1) * bin; ++x)
                sums[b] += row[x];
        if (plane.mask.empty())
            continue;
        const unsigned char *row_mask = plane.mask.data() + y * plane.width;
        unsigned char *empty = bins.mask.data() + (y / bin) * bins.width;
        for (long b = 0; b < bins.width; ++b)
            for (long x = b * bin; x < (b + 1) * bin; ++x)
                if (row_mask[x] == no_value)
                    empty[b] = no_value;
    }
    for (std::size_t b = 0; b < bins.mask.size(); ++b)
        if (bins.mask[b] == no_value) {
            bins.data[b] = 0;
            ++bins.masked_pixels;
        }
    return bins;
}

// Where a place on bin x bin bins (SEP's, 0 at a bin's centre) is in the
// plane's pixels.
double plane_place(double bins_place, long bin)
{
    return bin * bins_place + (bin - 1) / 2.0;
}

// visit(x, y) for each of the plane's pixels in the bins of source i of
// sources, found on bin x bin bins bins_width wide.
template <class Visit>
void for_each_pixel_of(const sep_catalog &sources, int i, long bin,
                       long bins_width, Visit visit)
{
    for (int k = 0; k < sources.npix[i]; ++k) {
        const long bx = sources.pix[i][k] % bins_width,
                   by = sources.pix[i][k] / bins_width;
        for (long dy = 0; dy < bin; ++dy)
            for (long dx = 0; dx < bin; ++dx)
                visit(bin * bx + dx, bin * by + dy);
    }
}

// Marks the sources of plane in its mask (source_pixel), found on bin x
// bin bins of it: each source's pixels, and a disc of mask_radii of its
// radii around its centre for its wings below the threshold.
bool mask_sources(plane_data &plane, long bin, std::string &fault)
{
    plane_data bins = bins_of(plane, bin);
    const sep_image image = image_of(bins.data, bins.mask, bins.width,
                                     bins.height);
    sep_bkg *found_bkg = nullptr;
    const int status = sep_background(&image, mesh_pixels / bin,
                                      mesh_pixels / bin, mesh_filter,
                                      mesh_filter, 0.0, &found_bkg);
    background bkg(found_bkg);
    if (status != 0) {
        fault = formatted(_("background: %s"), sep_reason(status).c_str());
        return false;
    }
    sep_bkg_subarray(bkg.get(), bins.data.data(), SEP_TFLOAT);
    catalog sources;
    if (!extract(bins, mask_sigmas * sep_bkg_globalrms(bkg.get()), false,
                 sources, fault))
        return false;
    std::vector<float>().swap(bins.data);
    const auto mark = [&plane](long x, long y) {
        if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
            return;
        unsigned char &m =
            plane.mask[static_cast<std::size_t>(y * plane.width + x)];
        if (m != no_value)
            m = source_pixel;
    };
    for (int i = 0; i < sources->nobj; ++i) {
        for_each_pixel_of(*sources, i, bin, bins.width, mark);
        // In the plane's pixels, its radius is bin a; 4 pixels more for the
        // wings of the sharpest.
        const double r = mask_radii * bin * sources->a[i] + 4;
        const double x0 = plane_place(sources->x[i], bin),
                     y0 = plane_place(sources->y[i], bin);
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

// Whether a mesh of the background has at least half its pixels with a
// mask at most threshold, which SEP needs of a mesh to measure it.
bool has_sky_mesh(const plane_data &plane, unsigned char threshold)
{
    for (long y0 = 0; y0 < plane.height; y0 += mesh_pixels) {
        const long rows = std::min<long>(mesh_pixels, plane.height - y0);
        std::vector<long> counts(
            static_cast<std::size_t>((plane.width - 1) / mesh_pixels + 1), 0);
        for (long y = y0; y < y0 + rows; ++y) {
            const unsigned char *row = plane.mask.data() + y * plane.width;
            for (long x = 0; x < plane.width; ++x)
                counts[static_cast<std::size_t>(x / mesh_pixels)] +=
                    row[x] <= threshold ? 1 : 0;
        }
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const long columns = std::min<long>(
                mesh_pixels,
                plane.width - static_cast<long>(i) * mesh_pixels);
            if (2 * counts[i] >= columns * rows)
                return true;
        }
    }
    return false;
}

// A source's place in the plane's pixels.
struct place {
    double x, y;
};

// The sources of stars (found on bin x bin bins of plane) that are
// stars: round, whole, unsaturated at their highest pixel of the plane,
// no single pixel holding most of them, and apart from the others.
std::vector<int> kept_stars(const plane_data &plane, long bin,
                            const sep_catalog &stars,
                            const std::vector<place> &places,
                            double level_adu, double saturation_adu)
{
    std::vector<place> by_row = places;
    std::sort(by_row.begin(), by_row.end(),
              [](const place &p, const place &q) { return p.y < q.y; });
    // Whether another source is within reach of p.
    const auto crowded = [&by_row](const place &p, double reach) {
        auto q = std::lower_bound(
            by_row.begin(), by_row.end(), p.y - reach,
            [](const place &o, double y) { return o.y < y; });
        for (; q != by_row.end() && q->y <= p.y + reach; ++q) {
            const double dx = q->x - p.x, dy = q->y - p.y;
            if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= reach * reach)
                return true;
        }
        return false;
    };
    std::vector<int> kept;
    for (int i = 0; i < stars.nobj; ++i) {
        const double a = bin * stars.a[i];
        if ((stars.flag[i] & (SEP_OBJ_MERGED | SEP_OBJ_TRUNC)) != 0 ||
            !(stars.b[i] > 0) || stars.a[i] / stars.b[i] >= most_elongation ||
            !(stars.flux[i] > 0))
            continue;
        float peak = -INFINITY;
        for_each_pixel_of(stars, i, bin, plane.width / bin,
                          [&](long x, long y) {
                              peak = std::max(
                                  peak, plane.data[static_cast<std::size_t>(
                                            y * plane.width + x)]);
                          });
        if (!(peak + level_adu < saturation_adu) ||
            peak / stars.flux[i] > most_peak_share ||
            crowded(places[static_cast<std::size_t>(i)],
                    std::fmax(10.0, 6.0 * a)))
            continue;
        kept.push_back(i);
    }
    return kept;
}

// The FWHM of each kept star that sep_flux_radius measures whole, pixels of
// the plane.
std::vector<double> fwhms_of(const plane_data &plane, long bin,
                             const sep_catalog &stars,
                             const std::vector<place> &places,
                             const std::vector<int> &kept)
{
    const sep_image image = image_of(plane.data, plane.mask, plane.width,
                                     plane.height);
    std::vector<double> fwhms;
    for (const int i : kept) {
        const place &p = places[static_cast<std::size_t>(i)];
        const double fraction = 0.5;
        double radius = 0;
        short flag = 0;
        if (sep_flux_radius(&image, p.x, p.y,
                            std::fmax(5.0, 6.0 * bin * stars.a[i]), 0, 5, 0,
                            nullptr, &fraction, 1, &radius, &flag) != 0 ||
            (flag & (SEP_APER_TRUNC | SEP_APER_HASMASKED)) != 0)
            continue;
        // A Gaussian's half-light radius is half its FWHM; the pixel's own
        // width (a variance of 1/12 pixel^2 on each axis) is taken off.
        const double measured = 2 * radius;
        const double pixel_fwhm2 = 8 * std::log(2.0) / 12;
        fwhms.push_back(std::sqrt(std::fmax(measured * measured - pixel_fwhm2,
                                            0.0)));
    }
    return fwhms;
}

// The kept stars' FWHM, pixels of the plane, of the sources found on
// bin x bin bins of it (bins_of): each star's place, size and flux are
// the bins', its peak the plane's highest pixel in it, and its FWHM the
// plane's.
std::vector<double> star_fwhms(const plane_data &plane, long bin,
                               const sep_catalog &stars, double level_adu,
                               double saturation_adu, std::size_t &kept_count)
{
    std::vector<place> places(static_cast<std::size_t>(stars.nobj));
    for (int i = 0; i < stars.nobj; ++i)
        places[static_cast<std::size_t>(i)] = {plane_place(stars.x[i], bin),
                                               plane_place(stars.y[i], bin)};
    std::vector<int> kept =
        kept_stars(plane, bin, stars, places, level_adu, saturation_adu);
    // A crowded frame's FWHM from an even sample of its stars.
    kept_count = kept.size();
    if (kept.size() > most_measured_stars) {
        std::vector<int> sample(most_measured_stars);
        for (std::size_t k = 0; k < most_measured_stars; ++k)
            sample[k] = kept[k * kept.size() / most_measured_stars];
        kept.swap(sample);
    }
    std::vector<double> fwhms = fwhms_of(plane, bin, stars, places, kept);
    // Cosmic rays and hot pixels left are far sharper than the stars.
    const double median = median_of(fwhms);
    fwhms.erase(std::remove_if(fwhms.begin(), fwhms.end(),
                               [median](double f) { return f < 0.5 * median; }),
                fwhms.end());
    return fwhms;
}

// What every plane of a frame shares.
struct frame_context {
    double exposure_s = NAN, gain = NAN, pixel_arcsec = NAN;
    // Bayer frames as 2x2 superpixels, each the sum of an R, two G and a B.
    bool superpixels = false;
    double native_per_plane = 1, linear_per_plane = 1;
};

// The exposure, the gain and the pixel scale, given or the header's; false
// with fault when the frame cannot be measured by them or by its size.
bool context_of(const frame &image, const measure_inputs &inputs,
                frame_context &context, std::string &fault)
{
    const double exposure_s =
        std::isnan(inputs.exposure_s) ? image.exposure_s : inputs.exposure_s;
    if (std::isnan(exposure_s)) {
        // A key there but not a number is not a key missing.
        for (const frame_key &key : image.unreadable_keys)
            if (key.name == "EXPTIME" || key.name == "EXPOSURE") {
                fault = formatted(_("%s '%s' is not a number, and no "
                                    "--exposure"),
                                  key.name.c_str(), key.text.c_str());
                return false;
            }
        fault = _("no EXPTIME or EXPOSURE in the header, and no --exposure");
        return false;
    }
    if (!(exposure_s > 0)) {
        fault = formatted(_("an exposure of %g s: give a positive one "
                            "(--exposure)"),
                          exposure_s);
        return false;
    }
    const double gain = std::isnan(inputs.gain) ? image.gain : inputs.gain;
    if (!std::isnan(gain) && !(gain > 0)) {
        fault = formatted(_("a gain of %g e-/ADU: give a positive one "
                            "(--gain)"),
                          gain);
        return false;
    }
    const frame_section kept = measured_section(image);
    const long kept_width = kept.x2 - kept.x1 + 1,
               kept_height = kept.y2 - kept.y1 + 1;
    if (kept_width < least_side_pixels || kept_height < least_side_pixels) {
        fault = formatted(_("%ld x %ld pixels: too small to measure (%ld x "
                            "%ld at least)"),
                          kept_width, kept_height, least_side_pixels,
                          least_side_pixels);
        return false;
    }
    context.exposure_s = exposure_s;
    context.gain = gain;
    context.superpixels = !image.bayer.empty() && image.planes == 1;
    context.native_per_plane = context.superpixels ? 4 : 1;
    context.linear_per_plane = context.superpixels ? 2 : 1;
    context.pixel_arcsec = inputs.pixel_arcsec;
    if (std::isnan(context.pixel_arcsec) && image.pixel_um > 0 &&
        image.focal_mm > 0)
        context.pixel_arcsec = 206.264806247 * image.pixel_um / image.focal_mm;
    return true;
}

// The highest of the plane's pixels with a value; false with fault when
// they do not differ.
bool highest_value(const plane_data &plane, float &high, std::string &fault)
{
    float low = INFINITY;
    high = -INFINITY;
    for (std::size_t i = 0; i < plane.data.size(); ++i)
        if (plane.mask[i] != no_value) {
            low = std::min(low, plane.data[i]);
            high = std::max(high, plane.data[i]);
        }
    if (!(low < high)) {
        fault = low == high ? _("a frame of one value: no sky to measure")
                            : _("no pixel with a value");
        return false;
    }
    return true;
}

// A plane's background: its global level and noise, ADU of the plane.
struct sky_level {
    double level_adu = NAN, rms_adu = NAN;
    bool unmasked = false;  // the sources left in: a crowded field
};

// The plane's background with its sources masked (a first pass finds them
// on bins), taken off its pixels.
bool measure_background(plane_data &plane, bool superpixels, sky_level &sky,
                        frame_measure &m, std::string &fault)
{
    // Where the sources cannot be told apart, or leave no mesh its share
    // of sky (a crowded field), the background is SEP's clipped mode among
    // them.
    std::string crowded;
    if (!mask_sources(plane, mask_bin_pixels / (superpixels ? 2 : 1),
                      crowded) ||
        !has_sky_mesh(plane, 0)) {
        sky.unmasked = true;
        m.notes.push_back(_("sources everywhere: background unmasked"));
    }
    if (!has_sky_mesh(plane, source_pixel)) {
        fault = _("no 64-pixel mesh has half its pixels with a value");
        return false;
    }
    sep_image sep = image_of(plane.data, plane.mask, plane.width,
                             plane.height);
    sep.maskthresh = sky.unmasked ? source_pixel : 0;
    sep_bkg *sky_bkg = nullptr;
    const int status = sep_background(&sep, mesh_pixels, mesh_pixels,
                                      mesh_filter, mesh_filter, 0.0, &sky_bkg);
    background found(sky_bkg);
    if (status != 0) {
        fault = formatted(_("background: %s"), sep_reason(status).c_str());
        return false;
    }
    sky.level_adu = sep_bkg_global(found.get());
    sky.rms_adu = sep_bkg_globalrms(found.get());
    sep_bkg_subarray(found.get(), plane.data.data(), SEP_TFLOAT);
    return true;
}

// The bias, the sky in ADU and electrons and mag/arcsec2, the background's
// noise and the read noise, per native pixel.
void bias_and_sky(const frame &image, const measure_inputs &inputs,
                  const frame_context &c, double overscan_adu,
                  const sky_level &sky, frame_measure &m)
{
    // The bias: the overscan's, else the one given, else the header's.
    double bias_adu = NAN;
    if (image.has_biassec)
        bias_adu = overscan_adu;
    else if (!std::isnan(inputs.offset_adu))
        bias_adu = inputs.offset_adu;
    else
        bias_adu = image.offset_adu;
    bias_adu *= c.native_per_plane;
    m.bias_adu = bias_adu / c.native_per_plane;
    if (std::isnan(bias_adu)) {
        m.notes.push_back(_("bias unknown: the sky in ADU with its bias"));
        m.sky_adu = sky.level_adu / c.native_per_plane;
    } else {
        m.sky_adu = (sky.level_adu - bias_adu) / c.native_per_plane;
    }
    const double rms_native_adu = sky.rms_adu / c.linear_per_plane;
    if (std::isnan(c.gain)) {
        m.notes.push_back(_("no gain: the sky in ADU"));
    } else {
        m.background_rms_e = rms_native_adu * c.gain;
        if (!std::isnan(bias_adu)) {
            const double sky_e = m.sky_adu * c.gain;
            const double dark_e =
                std::isnan(inputs.dark_e_per_s) ? 0
                                                : inputs.dark_e_per_s *
                                                      c.exposure_s;
            m.sky_e_per_s_pixel = (sky_e - dark_e) / c.exposure_s;
            // The background's noise is the sky's (and dark's) shot noise
            // and the read noise.
            const double read_variance =
                m.background_rms_e * m.background_rms_e - sky_e;
            if (!std::isnan(image.read_noise_e))
                m.read_noise_e = image.read_noise_e;
            else if (sky.unmasked)
                m.notes.push_back(_("read noise unknown: the sources' "
                                    "light is in the noise"));
            else if (read_variance >
                     0.1 * m.background_rms_e * m.background_rms_e)
                m.read_noise_e = std::sqrt(read_variance);
            else
                m.notes.push_back(
                    _("read noise unknown: the sky's noise hides it"));
        }
    }
    if (m.sky_e_per_s_pixel > 0 && inputs.zero_point > 0 &&
        inputs.aperture_cm > 0 && c.pixel_arcsec > 0)
        m.sky_mag_per_arcsec2 =
            -2.5 * std::log10(m.sky_e_per_s_pixel /
                              (inputs.zero_point * inputs.aperture_cm *
                               inputs.aperture_cm * c.pixel_arcsec *
                               c.pixel_arcsec));
}

// The stars of the plane, its background taken off, and their FWHM.
void measure_stars(plane_data &plane, const frame_context &c,
                   const sky_level &sky, double saturation_adu,
                   frame_measure &m)
{
    // The sources' pixels have values again for the stars; a plane whose
    // every pixel has a value needs no mask.
    if (plane.masked_pixels == 0)
        std::vector<unsigned char>().swap(plane.mask);
    for (unsigned char &value : plane.mask)
        if (value == source_pixel)
            value = 0;
    // Found on bins, whose noise is bin times a pixel's where the pixels'
    // is not correlated.
    const long bin = star_bin_pixels / (c.superpixels ? 2 : 1);
    // A field too crowded to split into stars has no FWHM.
    catalog stars;
    std::string no_stars;
    const bool found =
        bin == 1 ? extract(plane, star_sigmas * sky.rms_adu, true, stars,
                           no_stars)
                 : extract(bins_of(plane, bin), star_sigmas * bin * sky.rms_adu,
                           true, stars, no_stars);
    std::size_t kept_count = 0;
    const std::vector<double> fwhms =
        found ? star_fwhms(plane, bin, *stars, sky.level_adu, saturation_adu,
                           kept_count)
              : std::vector<double>();
    if (!found)
        m.notes.push_back(formatted(_("no stars: %s"), no_stars.c_str()));
    m.stars = static_cast<double>(fwhms.size());
    if (kept_count > most_measured_stars)
        m.notes.push_back(formatted(_("FWHM of an even sample of %zu of "
                                      "%zu stars"),
                                    most_measured_stars, kept_count));
    if (fwhms.size() >= static_cast<std::size_t>(least_stars)) {
        m.fwhm_pixels = median_of(fwhms) * c.linear_per_plane;
        if (c.pixel_arcsec > 0)
            m.fwhm_arcsec = m.fwhm_pixels * c.pixel_arcsec;
    } else if (found) {
        m.notes.push_back(_("fewer than 3 stars: no FWHM"));
    }
}

// Plane p of image measured into m.
bool measure_plane(frame &image, const measure_inputs &inputs,
                   const frame_context &c, long p, frame_measure &m,
                   std::string &fault)
{
    static const char *const plane_names[] = {" [R]", " [G]", " [B]"};
    m.file = image.path + (image.planes == 3 ? plane_names[p] : "");
    m.exposure_s = c.exposure_s;
    m.gain = c.gain;
    if (c.superpixels)
        m.notes.push_back(
            formatted(_("Bayer %s: 2x2 superpixels"), image.bayer.c_str()));
    // Before the plane may take the frame's pixels.
    const double overscan_adu =
        image.has_biassec ? overscan_median(image, p) : NAN;
    plane_data plane = plane_of(image, p, c.superpixels);
    if (p + 1 == image.planes)
        std::vector<float>().swap(image.pixels);  // no longer needed
    m.pixels_without_value = plane.pixels_without_value;
    if (plane.pixels_without_value > 0) {
        const auto count =
            static_cast<unsigned long long>(plane.pixels_without_value);
        m.notes.push_back(formatted(
            ngettext("%llu pixel without a value (NaN/Inf/BLANK) skipped",
                     "%llu pixels without a value (NaN/Inf/BLANK) skipped",
                     static_cast<unsigned long>(count)),
            count));
    }
    float high = 0;
    if (!highest_value(plane, high, fault))
        return false;
    sky_level sky;
    if (!measure_background(plane, c.superpixels, sky, m, fault))
        return false;
    bias_and_sky(image, inputs, c, overscan_adu, sky, m);
    double saturation_adu = image.saturate_adu;
    if (std::isnan(saturation_adu))
        saturation_adu = 0.9 * (std::isnan(image.largest_adu)
                                    ? high / c.native_per_plane
                                    : image.largest_adu);
    saturation_adu *= c.native_per_plane;
    measure_stars(plane, c, sky, saturation_adu, m);
    return true;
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
    frame_context context;
    if (!context_of(image, inputs, context, fault))
        return false;
    for (long p = 0; p < image.planes; ++p) {
        frame_measure m;
        if (!measure_plane(image, inputs, context, p, m, fault))
            return false;
        measures.push_back(m);
    }
    return true;
}
