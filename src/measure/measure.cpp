#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <libintl.h>

extern "C" {
#include <sep.h>
}

#include "bayer_pattern.h"
#include "formatted.h"
#include "moffat_fit.h"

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
// is a hot pixel; a sharp star's brightest pixel holds under half).
constexpr double most_elongation = 1.5;
constexpr double most_peak_share = 0.7;
// The stars fitted with a Moffat profile: an even sample beyond.
constexpr std::size_t most_fitted_stars = 200;
// Sources on more of the frame than this leave its sky in doubt.
constexpr double most_source_share = 0.3;
// 1 / Phi^-1(3/4): a Gaussian's sigma over its median absolute deviation.
constexpr double sigma_per_mad = 1.482602218505602;
// The background's pixels whose noise is measured: an even sample beyond.
constexpr std::size_t most_noise_pixels = std::size_t{1} << 20;
// The background's noise is clipped at 5 sigma, which takes off this share
// of a Gaussian's variance: 2 k phi(k) / (2 Phi(k) - 1) at k = 5, phi(5) =
// exp(-12.5) / sqrt(2 pi) = 1.4867195e-6 and 2 Phi(5) - 1 = 0.99999943.
constexpr double clip_sigmas = 5;
constexpr double gaussian_clip_share = 1.4867204e-5;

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

// No mask (nullptr): every pixel has a value.
sep_image image_of(const float *data, const unsigned char *mask, long width,
                   long height)
{
    sep_image image{};
    image.data = data;
    image.mask = mask;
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

sep_image image_of(const std::vector<float> &data,
                   const std::vector<unsigned char> &mask, long width,
                   long height)
{
    return image_of(data.data(), mask.empty() ? nullptr : mask.data(), width,
                    height);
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
    // Without a mask (every pixel has a value), the sources' pixels are
    // marked here, a bit each: an eighth of a byte mask's memory.
    std::vector<std::uint64_t> source_marks;
    std::size_t marked_pixels = 0;
    // Superpixels: the largest of each one's four pixels until the
    // saturation level is known, then a bit each where one of the four is
    // at or above it. A sum of four would hide a clipped green under its
    // red and blue.
    std::vector<float> largest_adu;
    std::vector<std::uint64_t> clipped_marks;
    // The pixels of sources open at once that the sources' pass saw, for
    // the stars' pixel stack; 0 where it is not known.
    std::size_t open_source_pixels = 0;
    // Whole values from lowest_adu, fewer than 65536 apart, none masked (a
    // 16-bit camera's): the plane may be packed for its stars' bins.
    bool packable = false;
    float lowest_adu = 0;
    // Packed (pack_and_bin): data holds each pixel's value less lowest_adu
    // in 16 bits and the stars' bins, model its background yet to be taken
    // off.
    background model;
};

bool is_marked(const plane_data &plane, std::size_t i)
{
    return !plane.source_marks.empty() &&
           (plane.source_marks[i / 64] >> (i % 64) & 1) != 0;
}

// Marks the superpixels of which a pixel is at or above saturation_adu
// (of a native pixel); their largest values are let go.
void mark_clipped(plane_data &plane, double saturation_adu)
{
    const std::size_t count = plane.largest_adu.size();
    plane.clipped_marks.assign((count + 63) / 64, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (plane.largest_adu[i] >= saturation_adu)
            plane.clipped_marks[i / 64] |= std::uint64_t{1} << (i % 64);
    std::vector<float>().swap(plane.largest_adu);
}

bool is_clipped(const plane_data &plane, std::size_t i)
{
    return (plane.clipped_marks[i / 64] >> (i % 64) & 1) != 0;
}

// Whether pixel i of the plane counts where a mask of at most threshold
// does.
bool usable(const plane_data &plane, std::size_t i, unsigned char threshold)
{
    if (!plane.mask.empty())
        return plane.mask[i] <= threshold;
    return threshold >= source_pixel || !is_marked(plane, i);
}

// The mask, of no pixel masked yet, where the plane has none.
void ensure_mask(plane_data &plane)
{
    if (plane.mask.empty())
        plane.mask.assign(plane.data.size(), 0);
}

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
    if (x1 <= x2 && y1 <= y2)
        ensure_mask(plane);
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
        if (superpixels)
            out.largest_adu.resize(count);
        for (long y = 0; y < out.height; ++y) {
            const float *row = pixels + (kept.y1 - 1 + step * y) * image.width +
                               kept.x1 - 1;
            float *to = out.data.data() + y * out.width;
            if (step == 1) {
                std::memcpy(to, row,
                            static_cast<std::size_t>(out.width) * sizeof(float));
                continue;
            }
            float *largest = out.largest_adu.data() + y * out.width;
            for (long x = 0; x < out.width; ++x) {
                const float four[4] = {row[2 * x], row[2 * x + 1],
                                       row[image.width + 2 * x],
                                       row[image.width + 2 * x + 1]};
                to[x] = four[0] + four[1] + four[2] + four[3];
                largest[x] = std::fmax(std::fmax(four[0], four[1]),
                                       std::fmax(four[2], four[3]));
                if (!std::isfinite(to[x]))  // no value in any of the four
                    for (const float v : four)
                        out.pixels_without_value += std::isfinite(v) ? 0 : 1;
            }
        }
    }
    // A mask only where some pixel has no value.
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(out.data[i])) {
            ensure_mask(out);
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

// SEP's pixel stack and its deblending's limit of sub-objects are the
// library's own, shared by the threads: raised under the lock alone,
// never while another thread extracts, and never lowered.
std::shared_mutex sep_limits;

// SEP's statuses (sepcore.h) where either limit is reached.
constexpr int sep_pixstack_full = 2, sep_deblend_overflow = 7;

// The least pixel stack: a retry of a frame's few sources' bins is quick.
constexpr std::size_t least_pixstack = 65536;

void raise_sep_limits(std::size_t pixstack, int sub_objects)
{
    const std::unique_lock<std::shared_mutex> lock(sep_limits);
    // Once, before any extraction: from least_pixstack, under SEP's own
    // 300000.
    static std::once_flag lowered;
    std::call_once(lowered, [] { sep_set_extract_pixstack(least_pixstack); });
    if (sep_get_extract_pixstack() < pixstack)
        sep_set_extract_pixstack(pixstack);
    if (sep_get_sub_object_limit() < sub_objects)
        sep_set_sub_object_limit(sub_objects);
}

// The sources above threshold (ADU); with deblend, blended ones split as
// Source Extractor does, else as found (for the mask). Its cleaning of
// spurious sources in bright wings is left to the stars' isolation: it
// would cost a crowded frame a second. A satellite's trail or a nebula is
// one source of many pixels: SEP's pixel stack starts at twice what the
// sources' pass saw open at once (at a sixteenth of the plane's pixels
// without it) and doubles while it overflows, up to the whole plane. Its
// every entry (20 bytes) is written at the start: a stack larger than
// needed costs memory and time.
bool extract_image(const sep_image &image, std::size_t open_source_pixels,
                   double threshold, bool deblend, catalog &found,
                   std::string &fault)
{
    const std::size_t pixels =
        static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h) +
        1;
    std::size_t pixstack = std::max<std::size_t>(
        least_pixstack,
        open_source_pixels > 0 ? 2 * open_source_pixels : pixels / 16);
    int sub_objects = 1024;
    for (;;) {
        raise_sep_limits(std::min(pixstack, pixels), sub_objects);
        sep_catalog *objects = nullptr;
        int status = 0;
        {
            const std::shared_lock<std::shared_mutex> lock(sep_limits);
            status = sep_extract(&image, static_cast<float>(threshold),
                                 SEP_THRESH_ABS, 5, detection_kernel, 3, 3,
                                 SEP_FILTER_CONV, deblend ? 32 : 1,
                                 deblend ? 0.005 : 1.0, 0, 1.0, &objects);
        }
        found.reset(objects);
        if (status == sep_pixstack_full && pixstack < pixels) {
            pixstack *= 2;
            continue;
        }
        if (status == sep_deblend_overflow && sub_objects < 16384) {
            sub_objects *= 4;
            continue;
        }
        if (status != 0) {
            fault = formatted(_("source extraction: %s"),
                              sep_reason(status).c_str());
            return false;
        }
        return true;
    }
}

bool extract(const plane_data &plane, double threshold, bool deblend,
             catalog &found, std::string &fault)
{
    return extract_image(
        image_of(plane.data, plane.mask, plane.width, plane.height),
        plane.open_source_pixels, threshold, deblend, found, fault);
}

// The sums of bin x bin pixels of plane (a last part row or column left
// out), no_value where any of them has none; no mask where plane has none.
plane_data bins_of(const plane_data &plane, long bin)
{
    plane_data bins;
    bins.width = plane.width / bin;
    bins.height = plane.height / bin;
    bins.open_source_pixels =
        plane.open_source_pixels / static_cast<std::size_t>(bin * bin);
    bins.data.assign(static_cast<std::size_t>(bins.width * bins.height), 0);
    if (!plane.mask.empty())
        bins.mask.assign(bins.data.size(), 0);
    // Each bin summed in a register, its pixels row after row.
    for (long by = 0; by < bins.height; ++by) {
        const float *rows = plane.data.data() + by * bin * plane.width;
        float *sums = bins.data.data() + by * bins.width;
        for (long b = 0; b < bins.width; ++b) {
            float sum = 0;
            for (long dy = 0; dy < bin; ++dy)
                for (long x = b * bin; x < (b + 1) * bin; ++x)
                    sum += rows[dy * plane.width + x];
            sums[b] = sum;
        }
    }
    for (long y = 0; !plane.mask.empty() && y < bins.height * bin; ++y) {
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

// The most pixels of sources (found on bin x bin bins) that span one row,
// in the plane's pixels: what SEP's pixel stack holds at once of them.
std::size_t open_pixels_of(const sep_catalog &sources, long bin)
{
    std::vector<std::pair<int, long long>> changes;
    for (int i = 0; i < sources.nobj; ++i) {
        const long long pixels = static_cast<long long>(sources.npix[i]);
        changes.push_back({sources.ymin[i], pixels});
        changes.push_back({sources.ymax[i] + 1, -pixels});
    }
    std::sort(changes.begin(), changes.end());
    long long open = 0, most = 0;
    for (const auto &change : changes) {
        open += change.second;
        most = std::max(most, open);
    }
    return static_cast<std::size_t>(most * bin * bin);
}

// Marks the sources on the plane (source_pixel in its mask, else a bit in
// source_marks), found on bin x bin bins bins_width wide: each source's
// pixels, and a disc of mask_radii of its radii around its centre for its
// wings below the threshold; source_pixels the plane's pixels in the
// sources' bins.
void mark_sources(plane_data &plane, long bin, const sep_catalog &sources,
                  long bins_width, double &source_pixels)
{
    if (plane.mask.empty())
        plane.source_marks.assign(plane.data.size() / 64 + 1, 0);
    const auto mark = [&plane](long x, long y) {
        if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
            return;
        const auto i = static_cast<std::size_t>(y * plane.width + x);
        if (plane.mask.empty()) {
            std::uint64_t &word = plane.source_marks[i / 64];
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            plane.marked_pixels += (word & bit) == 0 ? 1 : 0;
            word |= bit;
        } else if (plane.mask[i] != no_value) {
            plane.mask[i] = source_pixel;
        }
    };
    for (int i = 0; i < sources.nobj; ++i) {
        source_pixels += static_cast<double>(sources.npix[i] * bin * bin);
        for_each_pixel_of(sources, i, bin, bins_width, mark);
        // In the plane's pixels, its radius is bin a; 4 pixels more for the
        // wings of the sharpest. A long source (a satellite's trail, which
        // would take the frame in its disc) has an ellipse of bin b across.
        const bool long_source = sources.a[i] >= 3 * sources.b[i];
        const double major = mask_radii * bin * sources.a[i] + 4,
                     minor = long_source ? mask_radii * bin * sources.b[i] + 4
                                         : major;
        const double c = std::cos(sources.theta[i]),
                     s = std::sin(sources.theta[i]);
        const double x0 = plane_place(sources.x[i], bin),
                     y0 = plane_place(sources.y[i], bin);
        const long reach = static_cast<long>(std::ceil(major));
        const long xc = std::lround(x0), yc = std::lround(y0);
        for (long y = std::max(0L, yc - reach);
             y <= std::min(plane.height - 1, yc + reach); ++y)
            for (long x = std::max(0L, xc - reach);
                 x <= std::min(plane.width - 1, xc + reach); ++x) {
                const double dx = static_cast<double>(x) - x0,
                             dy = static_cast<double>(y) - y0;
                const double u = (dx * c + dy * s) / major,
                             v = (dy * c - dx * s) / minor;
                if (u * u + v * v <= 1)
                    mark(x, y);
            }
    }
}

// The sources of plane, found on bin x bin bins of it, marked
// (mark_sources).
bool mask_sources(plane_data &plane, long bin, double &source_pixels,
                  std::string &fault)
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
    std::vector<unsigned char>().swap(bins.mask);
    plane.open_source_pixels = open_pixels_of(*sources, bin);
    mark_sources(plane, bin, *sources, bins.width, source_pixels);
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
        for (long y = y0; y < y0 + rows; ++y)
            for (long x = 0; x < plane.width; ++x)
                counts[static_cast<std::size_t>(x / mesh_pixels)] +=
                    usable(plane, static_cast<std::size_t>(y * plane.width + x),
                           threshold)
                        ? 1
                        : 0;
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

// The sources of stars (found on bin x bin bins of plane) that may be
// stars: round on the bins, whole, unsaturated at their highest pixel of
// the plane (a superpixel's at none of its four), no single pixel holding nearly all of them (a hot pixel),
// and apart from the others.
std::vector<int> candidate_stars(const plane_data &plane, long bin,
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
    // Superpixels by their pixels' marks, else by the peak.
    const bool by_pixels = !plane.clipped_marks.empty();
    std::vector<int> kept;
    for (int i = 0; i < stars.nobj; ++i) {
        const double a = bin * stars.a[i];
        if ((stars.flag[i] & (SEP_OBJ_MERGED | SEP_OBJ_TRUNC)) != 0 ||
            !(stars.b[i] > 0) || stars.a[i] / stars.b[i] >= most_elongation ||
            !(stars.flux[i] > 0))
            continue;
        float peak = -INFINITY;
        bool clipped = false;
        for_each_pixel_of(stars, i, bin, plane.width / bin,
                          [&](long x, long y) {
                              const auto j = static_cast<std::size_t>(
                                  y * plane.width + x);
                              peak = std::max(peak, plane.data[j]);
                              clipped = clipped ||
                                        (by_pixels && is_clipped(plane, j));
                          });
        if ((by_pixels ? clipped : !(peak + level_adu < saturation_adu)) ||
            peak / stars.flux[i] > most_peak_share ||
            crowded(places[static_cast<std::size_t>(i)],
                    std::fmax(10.0, 6.0 * a)))
            continue;
        kept.push_back(i);
    }
    return kept;
}

// A source's light in a Gaussian window: its centroid, and its
// elongation (major over minor axis) by its second moments, infinite for
// a line of pixels, which a cosmic ray's track is and no star.
struct windowed {
    place centre;
    double elongation = NAN;
};

// The light about p in a window of window_pixels (sigma), moved twice to
// the window's centroid first.
windowed moments_at(const plane_data &plane, place p, double window_pixels)
{
    const long reach = static_cast<long>(std::ceil(3 * window_pixels));
    const double spread = 2 * window_pixels * window_pixels;
    for (int pass = 0;; ++pass) {
        double sum = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        const long xc = std::lround(p.x), yc = std::lround(p.y);
        for (long y = std::max(0L, yc - reach);
             y <= std::min(plane.height - 1, yc + reach); ++y)
            for (long x = std::max(0L, xc - reach);
                 x <= std::min(plane.width - 1, xc + reach); ++x) {
                const auto i = static_cast<std::size_t>(y * plane.width + x);
                if (!plane.mask.empty() && plane.mask[i] == no_value)
                    continue;
                const double dx = static_cast<double>(x) - p.x,
                             dy = static_cast<double>(y) - p.y;
                const double w = std::exp(-(dx * dx + dy * dy) / spread) *
                                 plane.data[i];
                sum += w;
                sx += w * dx;
                sy += w * dy;
                sxx += w * dx * dx;
                syy += w * dy * dy;
                sxy += w * dx * dy;
            }
        if (!(sum > 0))
            return {p, NAN};
        const double mx = sx / sum, my = sy / sum;
        if (pass < 2 && std::fabs(mx) < reach && std::fabs(my) < reach) {
            p = {p.x + mx, p.y + my};
            continue;
        }
        const double xx = sxx / sum - mx * mx, yy = syy / sum - my * my,
                     xy = sxy / sum - mx * my;
        const double mean = (xx + yy) / 2,
                     half = std::hypot((xx - yy) / 2, xy);
        return {p, mean - half > 0 ? std::sqrt((mean + half) / (mean - half))
                                   : INFINITY};
    }
}

// What a source that may be a star shows on the plane.
struct candidate {
    place at{};
    double hfd_pixels = NAN;   // twice sep_flux_radius's half-flux radius
    double size_pixels = NAN;  // the same, the pixel's width taken off
    double elongation = NAN;   // of its windowed second moments
};

// Each candidate (of stars, found on bin x bin bins) that sep_flux_radius
// measures whole on the plane.
std::vector<candidate> measured_candidates(const plane_data &plane, long bin,
                                           const sep_catalog &stars,
                                           const std::vector<place> &places,
                                           const std::vector<int> &kept)
{
    const sep_image image = image_of(plane.data, plane.mask, plane.width,
                                     plane.height);
    std::vector<candidate> measured;
    // Twice sep_flux_radius's half-flux radius about at, false where it
    // is not measured whole.
    const auto hfd_at = [&image](place at, double reach, double &hfd) {
        const double fraction = 0.5;
        double radius = 0;
        short flag = 0;
        if (sep_flux_radius(&image, at.x, at.y, reach, 0, 5, 0, nullptr,
                            &fraction, 1, &radius, &flag) != 0 ||
            (flag & (SEP_APER_TRUNC | SEP_APER_HASMASKED)) != 0)
            return false;
        hfd = 2 * radius;
        return true;
    };
    for (const int i : kept) {
        // At the bins' centroid first, which is coarse for the sharpest
        // stars, then at the windowed centroid of the plane's pixels.
        const double reach = std::fmax(5.0, 6.0 * bin * stars.a[i]);
        double hfd = 0;
        if (!hfd_at(places[static_cast<std::size_t>(i)], reach, hfd))
            continue;
        // A window of about the star's sigma, and of more than a pixel's
        // width for the sharpest.
        const windowed light = moments_at(
            plane, places[static_cast<std::size_t>(i)],
            std::fmax(0.6, hfd / 2.3548));
        candidate c;
        c.at = light.centre;
        c.elongation = light.elongation;
        if (!hfd_at(c.at, reach, c.hfd_pixels))
            continue;
        // A Gaussian's half-light diameter is its FWHM; the pixel's own
        // width (a variance of 1/12 pixel^2 on each axis) is taken off.
        const double pixel_fwhm2 = 8 * std::log(2.0) / 12;
        c.size_pixels = std::sqrt(
            std::fmax(c.hfd_pixels * c.hfd_pixels - pixel_fwhm2, 0.0));
        measured.push_back(c);
    }
    return measured;
}

// The stars' locus, as logs of size_pixels.
struct size_band {
    double low = -INFINITY, high = INFINITY;
};

// Point sources share the frame's one profile, so their sizes gather
// tightly about one value; a galaxy's knots and nebulae spread over
// larger sizes, and may outnumber the stars. The locus is the smallest
// size about which (within 10%) the round candidates gather at least half
// as densely as about the densest (least_stars of them at least): its
// centre the median size there, its band three robust sigmas of the sizes
// (1.4826 MAD, within 35% of the centre) on each side, 10% at least;
// sizes spread wider gather nowhere (blends of a packed field), and no
// size is the stars'. What is sharper (cosmic rays: a track is long for
// its size, a hot pixel's light is in one) was left out before. Fewer
// candidates: any size.
size_band stellar_locus(const std::vector<candidate> &candidates)
{
    std::vector<double> logs;
    for (const candidate &c : candidates)
        if (c.size_pixels > 0 && c.elongation < most_elongation)
            logs.push_back(std::log(c.size_pixels));
    size_band band;
    const std::size_t n = logs.size();
    if (n < static_cast<std::size_t>(least_stars))
        return band;
    std::sort(logs.begin(), logs.end());
    const double near = std::log(1.1), far = std::log(1.35);
    std::vector<std::size_t> counts(n);
    for (std::size_t i = 0, low = 0, high = 0; i < n; ++i) {
        while (logs[i] - logs[low] > near)
            ++low;
        while (high < n && logs[high] - logs[i] <= near)
            ++high;
        counts[i] = high - low;
    }
    const std::size_t densest = *std::max_element(counts.begin(), counts.end());
    if (densest < static_cast<std::size_t>(least_stars))
        return band;
    std::size_t first = 0;
    while (2 * counts[first] < densest)
        ++first;
    // That gathering's densest place.
    std::size_t peak = first;
    for (std::size_t j = first; j < n && logs[j] - logs[first] <= near; ++j)
        if (counts[j] > counts[peak])
            peak = j;
    std::vector<double> gathered;
    for (const double l : logs)
        if (std::fabs(l - logs[peak]) <= near)
            gathered.push_back(l);
    const double centre = median_of(gathered);
    std::vector<double> deviations;
    for (const double l : logs)
        if (std::fabs(l - centre) <= far)
            deviations.push_back(std::fabs(l - centre));
    const double half = std::fmax(3 * sigma_per_mad * median_of(deviations),
                                  near);
    if (half > far)
        return {INFINITY, -INFINITY};
    band = {centre - half, centre + half};
    return band;
}

// The frame's profile by the Moffat fits of its stars.
struct star_profile {
    double fwhm_pixels = NAN, beta = NAN, elongation = NAN;
    std::size_t fitted = 0;
};

// The plane's pixels (NaN where they have no value) in a square of
// half_side about p, cut at the plane's edges; p's place in it.
std::vector<float> stamp_of(const plane_data &plane, place p, long half_side,
                            long &width, long &height, place &in_stamp)
{
    const long xc = std::lround(p.x), yc = std::lround(p.y);
    const long x1 = std::max(0L, xc - half_side),
               x2 = std::min(plane.width - 1, xc + half_side),
               y1 = std::max(0L, yc - half_side),
               y2 = std::min(plane.height - 1, yc + half_side);
    width = x2 - x1 + 1;
    height = y2 - y1 + 1;
    in_stamp = {p.x - static_cast<double>(x1), p.y - static_cast<double>(y1)};
    std::vector<float> stamp;
    stamp.reserve(static_cast<std::size_t>(width * height));
    for (long y = y1; y <= y2; ++y)
        for (long x = x1; x <= x2; ++x) {
            const auto i = static_cast<std::size_t>(y * plane.width + x);
            stamp.push_back(!plane.mask.empty() && plane.mask[i] == no_value
                                ? NAN
                                : plane.data[i]);
        }
    return stamp;
}

// The medians of the Moffat fits of an even sample of the stars, each on
// a stamp of 2.5 of its sizes on each side (3 pixels at least).
star_profile fitted_profile(const plane_data &plane,
                            const std::vector<candidate> &stars)
{
    std::vector<double> fwhms, betas, elongations;
    const std::size_t count = std::min(stars.size(), most_fitted_stars);
    for (std::size_t k = 0; k < count; ++k) {
        const candidate &star = stars[k * stars.size() / count];
        const long half_side = std::max(
            3L, static_cast<long>(std::ceil(2.5 * star.size_pixels)));
        long width = 0, height = 0;
        place at{};
        const std::vector<float> stamp =
            stamp_of(plane, star.at, half_side, width, height, at);
        moffat_fit fit;
        if (!fit_moffat(stamp.data(), width, height, at.x, at.y,
                        star.size_pixels, fit))
            continue;
        fwhms.push_back(fit.fwhm_pixels);
        betas.push_back(fit.beta);
        elongations.push_back(fit.elongation);
    }
    star_profile profile;
    profile.fitted = fwhms.size();
    if (profile.fitted >= static_cast<std::size_t>(least_stars)) {
        profile.fwhm_pixels = median_of(fwhms);
        profile.beta = median_of(betas);
        profile.elongation = median_of(elongations);
    }
    return profile;
}

// A plane's stars: the candidates on the stellar locus.
struct star_set {
    std::vector<candidate> stars;
    std::size_t candidates = 0;  // before a crowded frame's sample
    std::size_t extended = 0;    // measured, and larger than the locus
    star_profile profile;
};

// The stars among the sources found on bin x bin bins of plane
// (bins_of): each one's place, size and flux are the bins', its peak the
// plane's highest pixel in it, and its profile the plane's. A crowded
// frame's from an even sample of its candidates.
star_set stars_of(const plane_data &plane, long bin, const sep_catalog &found,
                  double level_adu, double saturation_adu)
{
    std::vector<place> places(static_cast<std::size_t>(found.nobj));
    for (int i = 0; i < found.nobj; ++i)
        places[static_cast<std::size_t>(i)] = {plane_place(found.x[i], bin),
                                               plane_place(found.y[i], bin)};
    std::vector<int> kept =
        candidate_stars(plane, bin, found, places, level_adu, saturation_adu);
    star_set set;
    set.candidates = kept.size();
    if (kept.size() > most_measured_stars) {
        std::vector<int> sample(most_measured_stars);
        for (std::size_t k = 0; k < most_measured_stars; ++k)
            sample[k] = kept[k * kept.size() / most_measured_stars];
        kept.swap(sample);
    }
    const std::vector<candidate> measured =
        measured_candidates(plane, bin, found, places, kept);
    const size_band band = stellar_locus(measured);
    for (const candidate &c : measured) {
        const double size = std::log(c.size_pixels);
        if (size > band.high)
            ++set.extended;
        else if (size >= band.low && c.elongation < most_elongation)
            set.stars.push_back(c);
    }
    set.profile = fitted_profile(plane, set.stars);
    return set;
}

// What every plane of a frame shares.
struct frame_context {
    double exposure_s = NAN, gain = NAN, pixel_arcsec = NAN;
    // Bayer frames as 2x2 superpixels, each the sum of an R, two G and a B.
    bool superpixels = false;
    double native_per_plane = 1, linear_per_plane = 1;
    // What every row says of the header: keys ignored and why.
    std::vector<std::string> notes;
};

// The exposure, given or the header's; false with fault when there is
// none, or the header's is not an exposure.
bool exposure_of(const frame &image, const measure_inputs &inputs,
                 frame_context &context, std::string &fault)
{
    const double exposure_s =
        std::isnan(inputs.exposure_s) ? image.exposure_s : inputs.exposure_s;
    if (std::isnan(exposure_s)) {
        // A key there but not a number is not a key missing.
        for (const frame_key &key : image.unreadable_keys)
            if (key.name == "EXPTIME" || key.name == "EXPOSURE" ||
                key.name == "EXP_TIME") {
                fault = formatted(_("%s '%s' is not a number, and no "
                                    "--exposure"),
                                  key.name.c_str(), key.text.c_str());
                return false;
            }
        fault = _("no EXPTIME, EXPOSURE or EXP_TIME in the header, and no "
                  "--exposure");
        return false;
    }
    if (!(exposure_s > 0)) {
        fault = formatted(_("an exposure of %g s: give a positive one "
                            "(--exposure)"),
                          exposure_s);
        return false;
    }
    // A microsecond to ten days: anything else is a header's fault (a
    // time in ms or in days).
    if (std::isnan(inputs.exposure_s) &&
        !(exposure_s >= 1e-6 && exposure_s <= 864000)) {
        fault = formatted(_("%s = %g s is not a plausible exposure (1 us to "
                            "10 days): give --exposure"),
                          image.exposure_key.c_str(), exposure_s);
        return false;
    }
    context.exposure_s = exposure_s;
    return true;
}

// The gain, given or the header's, and the header's keys that are not
// numbers; false with fault when the gain is not one.
bool gain_of(const frame &image, const measure_inputs &inputs,
             frame_context &context, std::string &fault)
{
    for (const frame_key &key : image.unreadable_keys)
        for (const char *name : {"GAIN", "EGAIN", "OFFSET", "PEDESTAL",
                                 "RDNOISE"})
            if (key.name == name)
                context.notes.push_back(
                    formatted(_("%s '%s' is not a number: ignored"),
                              key.name.c_str(), key.text.c_str()));
    const double gain = std::isnan(inputs.gain) ? image.gain : inputs.gain;
    if (!std::isnan(gain) && !(gain > 0)) {
        fault = formatted(_("a gain of %g e-/ADU: give a positive one "
                            "(--gain)"),
                          gain);
        return false;
    }
    if (std::isnan(inputs.gain) && !std::isnan(gain) &&
        !(gain >= 0.01 && gain <= 100)) {
        fault = formatted(_("%s = %g e-/ADU is not a plausible gain (0.01 "
                            "to 100): give --gain"),
                          image.gain_key.c_str(), gain);
        return false;
    }
    if (std::isnan(gain) && !image.gain_note.empty())
        context.notes.push_back(image.gain_note);
    if (image.read_noise_e < 0) {
        fault = formatted(_("RDNOISE = %g e-: a read noise is not negative"),
                          image.read_noise_e);
        return false;
    }
    context.gain = gain;
    return true;
}

// The scale of the frame's pixels: a native pixel's given, times the
// frame's binning, else the header's binned XPIXSZ over FOCALLEN; none
// where the binning differs along the axes.
void scale_of(const frame &image, const measure_inputs &inputs,
              frame_context &context)
{
    context.pixel_arcsec = inputs.pixel_arcsec * image.binning;
    if (std::isnan(context.pixel_arcsec) && image.pixel_um > 0 &&
        image.focal_mm > 0)
        context.pixel_arcsec = 206.264806247 * image.pixel_um / image.focal_mm;
    if (image.binning != image.binning_y) {
        context.pixel_arcsec = NAN;
        context.notes.push_back(formatted(_("binned %d x %d: measures in "
                                            "pixels only"),
                                          image.binning, image.binning_y));
    }
}

// The exposure, the gain and the pixel scale, given or the header's; false
// with fault when the frame cannot be measured by them or by its size.
bool context_of(const frame &image, const measure_inputs &inputs,
                frame_context &context, std::string &fault)
{
    if (!inputs.bias_frame_fault.empty()) {
        fault = inputs.bias_frame_fault;
        return false;
    }
    context.notes = image.notes;
    if (!exposure_of(image, inputs, context, fault) ||
        !gain_of(image, inputs, context, fault))
        return false;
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
    context.superpixels = !image.bayer.empty() && image.planes == 1;
    context.native_per_plane = context.superpixels ? 4 : 1;
    context.linear_per_plane = context.superpixels ? 2 : 1;
    scale_of(image, inputs, context);
    return true;
}

// The lowest and highest of values (all finite), as std::min and std::max
// find them one after the other: in four lanes, a chain of one being slow.
// Only -0 and +0 compare equal with different bits: a 0 at either end is
// found again in the values' order.
void lowest_and_highest(const std::vector<float> &values, float &low,
                        float &high)
{
    float lows[4] = {INFINITY, INFINITY, INFINITY, INFINITY},
          highs[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    const std::size_t whole = values.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4)
        for (std::size_t k = 0; k < 4; ++k) {
            lows[k] = std::min(lows[k], values[i + k]);
            highs[k] = std::max(highs[k], values[i + k]);
        }
    low = INFINITY;
    high = -INFINITY;
    for (std::size_t k = 0; k < 4; ++k) {
        low = std::min(low, lows[k]);
        high = std::max(high, highs[k]);
    }
    for (std::size_t i = whole; i < values.size(); ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    if (low != 0 && high != 0)
        return;
    low = INFINITY;
    high = -INFINITY;
    for (const float v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

// The highest of the plane's pixels with a value; false with fault when
// they do not differ. A plane without a mask whose values are whole
// (whole_values) is packable where they span less than 65536.
bool highest_value(plane_data &plane, bool whole_values, float &high,
                   std::string &fault)
{
    float low = INFINITY;
    high = -INFINITY;
    if (plane.mask.empty())
        lowest_and_highest(plane.data, low, high);
    for (std::size_t i = 0; i < plane.data.size() && !plane.mask.empty(); ++i)
        if (plane.mask[i] != no_value) {
            low = std::min(low, plane.data[i]);
            high = std::max(high, plane.data[i]);
        }
    plane.packable = whole_values && plane.mask.empty() && high - low < 65536;
    plane.lowest_adu = low;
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

// The median of values, as median_of has it, from a copy in floats: half
// the memory of a million pixels' doubles.
double float_median(std::vector<float> values)
{
    const std::size_t middle = values.size() / 2;
    if (values.empty())
        return NAN;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    return (static_cast<double>(*std::max_element(
                values.begin(), values.begin() + static_cast<long>(middle))) +
            upper) / 2;
}

// The noise of the plane's pixels (the background taken off) whose mask
// is at most threshold, of an even sample of most_noise_pixels beyond
// (values, for clipped_noise): their standard deviation clipped at
// clip_sigmas about their mean, from rough_adu, until the clip keeps the
// same pixels. SEP's global RMS is
// clipped at 3 sigma, which takes a Gaussian's tails and lowers it to
// about 0.985 sigma; at 5 sigma the tails hold 6e-7 of the pixels and
// gaussian_clip_share of the variance, taken back by dividing by the
// square root of what is left. Cosmic rays and hot pixels are clipped.
double clipped_noise(const std::vector<float> &values, double rough_adu)
{
    double centre = float_median(values), sigma = rough_adu;
    std::size_t kept = 0;
    for (int pass = 0; pass < 20; ++pass) {
        double sum = 0, sum2 = 0;
        std::size_t count = 0;
        for (const double v : values)
            if (std::fabs(v - centre) <= clip_sigmas * sigma) {
                sum += v;
                sum2 += v * v;
                ++count;
            }
        if (count < 2 || count == kept)
            break;
        kept = count;
        const double mean = sum / static_cast<double>(count);
        centre = mean;
        sigma = std::sqrt(std::fmax(sum2 / static_cast<double>(count) -
                                        mean * mean,
                                    0.0) *
                          static_cast<double>(count) /
                          static_cast<double>(count - 1));
    }
    return sigma / std::sqrt(1 - gaussian_clip_share);
}

// The pixels of the noise's even sample, their indices a multiple of it.
std::size_t noise_stride(const plane_data &plane)
{
    return plane.data.size() / most_noise_pixels + 1;
}

double background_noise(const plane_data &plane, unsigned char threshold,
                        double rough_adu)
{
    std::vector<float> values;
    values.reserve(plane.data.size() / noise_stride(plane) + 1);
    for (std::size_t i = 0; i < plane.data.size(); i += noise_stride(plane))
        if (usable(plane, i, threshold))
            values.push_back(plane.data[i]);
    return clipped_noise(values, rough_adu);
}

// A packed plane's memory: in bytes, N floats' 4N. Row y's slot, at N +
// 3 w y, holds its 16-bit values (2w bytes) and w bytes of the bins (the
// bins' row y / 2 in the slots of its two rows); the slots fill from the
// end as the rows are read from the last, behind the floats still to be
// read, and the bins are gathered at the start.
unsigned char *slot_of(plane_data &plane, long y)
{
    return reinterpret_cast<unsigned char *>(plane.data.data()) +
           plane.data.size() +
           3 * static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width);
}

// Row y's values less the background into less, its 16 bits into its slot;
// the noise's sample (background_noise's) in values, last first.
void pack_row(plane_data &plane, const sep_bkg &model, long y,
              unsigned char threshold, std::vector<float> &less,
              std::vector<float> &values)
{
    const auto w = static_cast<std::size_t>(plane.width);
    std::vector<float> row(plane.data.begin() + static_cast<long>(w) * y,
                           plane.data.begin() + static_cast<long>(w) * (y + 1));
    sep_bkg_line(&model, static_cast<int>(y), less.data(), SEP_TFLOAT);
    const std::size_t stride = noise_stride(plane);
    for (std::size_t x = w; x-- > 0;) {
        less[x] = row[x] - less[x];
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (i % stride == 0 && usable(plane, i, threshold))
            values.push_back(less[x]);
    }
    std::vector<std::uint16_t> packed(w);
    for (std::size_t x = 0; x < w; ++x)
        packed[x] = static_cast<std::uint16_t>(row[x] - plane.lowest_adu);
    std::memcpy(slot_of(plane, y), packed.data(), 2 * w);
}

// The sums of 2 x 2 pixels of rows y and y + 1 (less their background),
// as bins_of sums them, into the slots of the two rows.
void bin_rows(plane_data &plane, long y, const std::vector<float> &first,
              const std::vector<float> &second)
{
    const auto w = static_cast<std::size_t>(plane.width);
    std::vector<float> sums(w / 2);
    for (std::size_t b = 0; b < sums.size(); ++b) {
        float sum = 0;
        sum += first[2 * b];
        sum += first[2 * b + 1];
        sum += second[2 * b];
        sum += second[2 * b + 1];
        sums[b] = sum;
    }
    const std::size_t bytes = sums.size() * sizeof(float),
                      in_first = std::min(bytes, w);
    const auto *from = reinterpret_cast<const unsigned char *>(sums.data());
    std::memcpy(slot_of(plane, y) + 2 * w, from, in_first);
    std::memcpy(slot_of(plane, y + 1) + 2 * w, from + in_first,
                bytes - in_first);
}

// The background taken off the plane's pixels as sep_bkg_subarray takes
// it, for the noise's sample (returned), their 2 x 2 bins, and the plane
// packed in place for the bins' room (a quarter of a plane not copied).
std::vector<float> pack_and_bin(plane_data &plane, const sep_bkg &model,
                                unsigned char threshold)
{
    static_assert(star_bin_pixels == 2, "the stars' bins are 2 x 2");
    std::vector<float> values, less(static_cast<std::size_t>(plane.width)),
        below(less.size());
    for (long y = plane.height - 1; y >= 0; --y) {
        pack_row(plane, model, y, threshold, less, values);
        if (y % 2 == 0 && y + 1 < plane.height)
            bin_rows(plane, y, less, below);
        less.swap(below);
    }
    std::reverse(values.begin(), values.end());
    // The bins gathered at the start, where the floats were.
    const std::size_t w = less.size(), bytes = w / 2 * sizeof(float),
                      in_first = std::min(bytes, w);
    auto *start = reinterpret_cast<unsigned char *>(plane.data.data());
    for (long b = 0; b < plane.height / 2; ++b) {
        unsigned char *to = start + static_cast<std::size_t>(b) * bytes;
        std::memcpy(to, slot_of(plane, 2 * b) + 2 * w, in_first);
        std::memcpy(to + in_first, slot_of(plane, 2 * b + 1) + 2 * w,
                    bytes - in_first);
    }
    return values;
}

// The packed plane's pixels less their background, as sep_bkg_subarray
// leaves them, back in place, the first row first: a row's floats end
// before the next row's slot.
void unpack(plane_data &plane)
{
    const auto w = static_cast<std::size_t>(plane.width);
    std::vector<std::uint16_t> packed(w);
    std::vector<float> line(w);
    for (long y = 0; y < plane.height; ++y) {
        std::memcpy(packed.data(), slot_of(plane, y), 2 * w);
        sep_bkg_line(plane.model.get(), static_cast<int>(y), line.data(),
                     SEP_TFLOAT);
        float *row = plane.data.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x)
            row[x] = (plane.lowest_adu + static_cast<float>(packed[x])) -
                     line[x];
    }
    plane.model.reset();
}

// visit(i) for each pixel i marked in source_marks, in order.
template <class Visit>
void for_each_marked(const plane_data &plane, Visit visit)
{
    for (std::size_t w = 0; w < plane.source_marks.size(); ++w)
        for (std::uint64_t bits = plane.source_marks[w]; bits != 0;
             bits &= bits - 1)
            visit(64 * w + static_cast<std::size_t>(__builtin_ctzll(bits)));
}

// The byte mask of the sources marked on a plane without one.
void mask_from_marks(plane_data &plane)
{
    ensure_mask(plane);
    for_each_marked(plane, [&plane](std::size_t i) {
        plane.mask[i] = source_pixel;
    });
    std::vector<std::uint64_t>().swap(plane.source_marks);
}

// SEP's background, sources masked unless unmasked, taken off the plane:
// its level and noise into sky. The sources are masked in a byte mask:
// SEP bins a NaN as whatever its architecture makes of it as an integer,
// so they cannot be NaN meanwhile.
bool sky_background(plane_data &plane, sky_level &sky, std::string &fault)
{
    if (!sky.unmasked && plane.mask.empty())
        mask_from_marks(plane);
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
    const unsigned char threshold =
        sky.unmasked ? source_pixel : static_cast<unsigned char>(0);
    if (plane.packable) {
        const std::vector<float> values = pack_and_bin(plane, *found, threshold);
        std::vector<std::uint64_t>().swap(plane.source_marks);
        sky.rms_adu = clipped_noise(values, sep_bkg_globalrms(found.get()));
        plane.model = std::move(found);
        return true;
    }
    sep_bkg_subarray(found.get(), plane.data.data(), SEP_TFLOAT);
    sky.rms_adu = background_noise(plane, threshold,
                                   sep_bkg_globalrms(found.get()));
    return true;
}

// The plane's background with its sources masked (a first pass finds them
// on bins), taken off its pixels.
bool measure_background(plane_data &plane, bool superpixels, sky_level &sky,
                        frame_measure &m, std::string &fault)
{
    // Where the sources cannot be told apart, or leave no mesh its share
    // of sky (a crowded field), the background is SEP's clipped mode among
    // them.
    std::string crowded;
    double source_pixels = 0;
    // A Bayer frame's stars are found on its superpixels themselves.
    plane.packable = plane.packable && !superpixels;
    if (!mask_sources(plane, mask_bin_pixels / (superpixels ? 2 : 1),
                      source_pixels, crowded) ||
        !has_sky_mesh(plane, 0)) {
        sky.unmasked = true;
        m.notes.push_back(_("sources everywhere: background unmasked"));
    }
    const double valued = static_cast<double>(plane.data.size()) -
                          plane.masked_pixels;
    if (source_pixels > most_source_share * valued)
        m.notes.push_back(formatted(_("sources on %.0f%% of the frame: the "
                                      "sky may be high"),
                                    100 * source_pixels / valued));
    if (!has_sky_mesh(plane, source_pixel)) {
        fault = _("no 64-pixel mesh has half its pixels with a value");
        return false;
    }
    if (!sky_background(plane, sky, fault))
        return false;
    std::vector<std::uint64_t>().swap(plane.source_marks);
    return true;
}

// The bias of a native pixel, ADU, NaN where unknown: --offset; for a
// calibrated or stacked frame none left (but its pedestal); the camera's;
// the overscan's; a master bias's median; the header's PEDESTAL.
double bias_of(const frame &image, const measure_inputs &inputs,
               double overscan_adu, frame_measure &m)
{
    if (inputs.offset_by_option)
        return inputs.offset_adu;
    if (image.calibrated || image.combined > 1) {
        m.notes.push_back(
            image.combined > 1
                ? formatted(_("a stack of %g frames: no bias left, no single "
                              "frame's read noise"),
                            image.combined)
                : std::string(_("calibrated (CALSTAT): no bias left, no "
                                "single frame's read noise")));
        return std::isnan(image.offset_adu) ? 0 : image.offset_adu;
    }
    for (const double bias :
         {inputs.offset_adu, image.has_biassec ? overscan_adu : NAN,
          inputs.bias_frame_adu, image.offset_adu})
        if (!std::isnan(bias))
            return bias;
    return NAN;
}

// What a plane's values show of the camera: the grid they lie on (16 for
// a 12-bit camera's values times 16 in a 16-bit file; 1 for floats), its
// highest value (ADU of a native pixel), and whether a clipped star's core
// holds it: least_pile_pixels or more at it, 2 x 2 of them side by side
// (hot pixels and cosmic rays' tracks are thinner).
struct data_top {
    double grid = 1, highest_adu = -INFINITY, at_highest = 0;
    bool piled = false;
    // Every value with one is whole, below 2^24 and not -0 (which a
    // plane's packing would give back as +0).
    bool whole = false;
};

// A clipped star's core holds at least these pixels at one value.
constexpr double least_pile_pixels = 5;

// Whether 2 x 2 pixels side by side hold value.
bool square_at(const float *pixels, long width, long height, float value)
{
    for (long y = 0; y + 1 < height; ++y) {
        const float *row = pixels + y * width, *next = row + width;
        for (long x = 0; x + 1 < width; ++x)
            if (row[x] == value && row[x + 1] == value && next[x] == value &&
                next[x + 1] == value)
                return true;
    }
    return false;
}

data_top top_of(const frame &image, long p)
{
    data_top top;
    const std::size_t count =
        static_cast<std::size_t>(image.width * image.height);
    const float *pixels = image.pixels.data() + p * count;
    unsigned long long bits = 0;
    bool whole = image.bitpix > 0;
    // In locals of the pixels' own types: a double's sum per pixel would
    // be a chain of slow additions.
    float highest = -INFINITY;
    std::size_t at_highest = 0;
    bool small = true;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = pixels[i];
        if (!std::isfinite(v))
            continue;
        if (v > highest) {
            highest = v;
            at_highest = 0;
        }
        at_highest += v == highest ? 1 : 0;
        // A whole value is one that a cast to an integer keeps (a cast is
        // far quicker than nearbyint).
        if (!whole)
            continue;
        const long long integer =
            std::fabs(v) < 0x1p62f ? static_cast<long long>(v) : 0;
        whole = std::fabs(v) < 0x1p62f && static_cast<float>(integer) == v;
        small = small && std::fabs(v) < 0x1p24f && !(v == 0 && std::signbit(v));
        if (whole)
            bits |= static_cast<unsigned long long>(integer);
    }
    top.highest_adu = highest;
    top.at_highest = static_cast<double>(at_highest);
    top.whole = whole && small;
    // Coarser than 256 is no camera's.
    if (whole && bits != 0)
        top.grid = std::fmin(256, static_cast<double>(bits & (~bits + 1)));
    top.piled = top.at_highest >= least_pile_pixels &&
                square_at(pixels, image.width, image.height,
                          static_cast<float>(top.highest_adu));
    return top;
}

// The level from which a star is clipped, ADU of a native pixel: SATURATE
// or DATAMAX; else the camera's full well over its gain above the bias and
// its ADC's top; and where the data show their clip (the top of their
// grid, a pile of pixels at one value far above the sky) lower, that; with
// none of these, a tenth under the data type's top. seen: whether the
// level is the data's clip.
double saturation_of(const frame &image, const measure_inputs &inputs,
                     const frame_context &c, const data_top &top,
                     const sky_level &sky, float high, double bias_adu,
                     bool &seen, frame_measure &m)
{
    double stated = image.saturate_adu;
    if (std::isnan(stated)) {
        const double well_adu = (std::isnan(bias_adu) ? 0 : bias_adu) +
                                inputs.full_well_e / c.gain;
        const double adc_adu =
            inputs.bits >= 1 && inputs.bits <= 32
                ? (std::ldexp(1.0, static_cast<int>(inputs.bits)) - 1) *
                      top.grid
                : NAN;
        stated = std::fmin(well_adu, adc_adu);
    }
    const double sky_native_adu = sky.level_adu / c.native_per_plane,
                 rms_native_adu = sky.rms_adu / c.linear_per_plane;
    // A level at or under the sky (DATAMAX = 0 for "unknown") is none.
    if (!(stated > sky_native_adu + 10 * rms_native_adu) &&
        !std::isnan(stated)) {
        m.notes.push_back(formatted(_("a saturation level of %g ADU, not "
                                      "above the sky: ignored"),
                                    stated));
        stated = NAN;
    }
    double clip = NAN;
    if (top.grid > 1 && !std::isnan(image.largest_adu))
        clip = image.largest_adu - std::fmod(image.largest_adu, top.grid);
    if (top.piled && top.highest_adu > sky_native_adu + 10 * rms_native_adu)
        clip = std::fmin(clip, top.highest_adu);
    // A superpixel's sum over 4 is no pixel's value: a Bayer frame's
    // highest is its brightest native pixel's.
    if (std::isnan(stated) && std::isnan(clip))
        return 0.9 * (!std::isnan(image.largest_adu) ? image.largest_adu
                      : c.superpixels                ? top.highest_adu
                                                     : high);
    seen = !std::isnan(clip) && !(stated < clip);
    return std::fmin(stated, clip);
}

// The bias, the sky in ADU and electrons and mag/arcsec2, the background's
// noise and the read noise, per native pixel.
void bias_and_sky(const frame &image, const measure_inputs &inputs,
                  const frame_context &c, double overscan_adu,
                  const sky_level &sky, frame_measure &m)
{
    double bias_adu = bias_of(image, inputs, overscan_adu, m);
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
            // A calibrated or stacked frame's dark went with its bias.
            const double dark_e =
                std::isnan(inputs.dark_e_per_s) || image.calibrated ||
                        image.combined > 1
                    ? 0
                    : inputs.dark_e_per_s * c.exposure_s;
            m.sky_e_per_s_pixel = (sky_e - dark_e) / c.exposure_s;
            // The background's noise is the sky's (and dark's) shot noise
            // and the read noise.
            const double read_variance =
                m.background_rms_e * m.background_rms_e - sky_e;
            if (!std::isnan(image.read_noise_e))
                m.read_noise_e = image.read_noise_e;
            else if (image.calibrated || image.combined > 1)
                ;  // its noise is not one frame's: said with its bias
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
                               inputs.aperture_cm *
                               (1.0 - inputs.obstruction * inputs.obstruction) *
                               c.pixel_arcsec * c.pixel_arcsec));
}

// The plane's sources above star_sigmas, found on bins of bin x bin of
// its pixels, whose noise is bin times a pixel's where the pixels' is not
// correlated. A packed plane's bins are in its own memory (pack_and_bin),
// and it is unpacked after.
bool find_stars(plane_data &plane, long bin, double rms_adu, catalog &found,
                std::string &fault)
{
    const double threshold = star_sigmas * bin * rms_adu;
    if (bin == 1)
        return extract(plane, threshold, true, found, fault);
    if (!plane.model)
        return extract(bins_of(plane, bin), threshold, true, found, fault);
    const bool extracted = extract_image(
        image_of(plane.data.data(), nullptr, plane.width / bin,
                 plane.height / bin),
        plane.open_source_pixels / static_cast<std::size_t>(bin * bin),
        threshold, true, found, fault);
    unpack(plane);
    return extracted;
}

// The stars of the plane, its background taken off, and their profile.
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
    const long bin = star_bin_pixels / (c.superpixels ? 2 : 1);
    // A field too crowded to split into stars has no FWHM.
    catalog found;
    std::string no_stars;
    const bool extracted =
        find_stars(plane, bin, sky.rms_adu, found, no_stars);
    star_set set;
    if (extracted)
        set = stars_of(plane, bin, *found, sky.level_adu, saturation_adu);
    else
        m.notes.push_back(formatted(_("no stars: %s"), no_stars.c_str()));
    m.stars = static_cast<double>(set.stars.size());
    if (set.candidates > most_measured_stars)
        m.notes.push_back(formatted(_("FWHM of an even sample of %zu of "
                                      "%zu stars"),
                                    most_measured_stars, set.candidates));
    if (set.extended > set.stars.size())
        m.notes.push_back(_("most sources are extended (a galaxy, a "
                            "nebula): the sky may be high"));
    if (set.stars.size() < static_cast<std::size_t>(least_stars)) {
        if (extracted)
            m.notes.push_back(_("fewer than 3 stars: no FWHM"));
        return;
    }
    std::vector<double> hfds, sizes;
    for (const candidate &star : set.stars) {
        hfds.push_back(star.hfd_pixels);
        sizes.push_back(star.size_pixels);
    }
    // The Moffat fits' FWHM where enough stars were fitted, else their
    // half-flux diameters', a Gaussian's FWHM.
    const star_profile &fitted = set.profile;
    const bool by_fits = fitted.fitted >= static_cast<std::size_t>(least_stars);
    m.hfd_pixels = median_of(hfds) * c.linear_per_plane;
    m.fwhm_pixels =
        (by_fits ? fitted.fwhm_pixels : median_of(sizes)) * c.linear_per_plane;
    m.moffat_beta = fitted.beta;
    m.elongation = fitted.elongation;
    if (c.pixel_arcsec > 0)
        m.fwhm_arcsec = m.fwhm_pixels * c.pixel_arcsec;
}

// A Bayer frame's superpixels after their background: which of them are
// masked, the sources' and those without a value, for its channels' sky.
struct cell_mask {
    std::vector<unsigned char> mask;
    bool unmasked = false;
    long width = 0, height = 0;
};

// Channel ch's pixels of the measured section, one per superpixel, on the
// superpixels' grid and mask. The two greens of a cell are averaged: the
// channel keeps R's and B's grid, and a sensor's greens of slightly
// different levels do not widen its noise.
plane_data channel_plane_of(const frame &image, const cell_mask &cells,
                            int ch)
{
    const frame_section kept = measured_section(image);
    const bayer_layout layout{image.bayer, image.bayer_x_offset,
                              image.bayer_y_offset, image.bottom_up,
                              image.height};
    // The pattern repeats every 2 pixels: each cell's four have the
    // colours of the first's.
    int colour[2][2];
    for (long dy = 0; dy < 2; ++dy)
        for (long dx = 0; dx < 2; ++dx)
            colour[dy][dx] =
                channel_at(layout, kept.x1 - 1 + dx, kept.y1 - 1 + dy);
    plane_data out;
    out.width = cells.width;
    out.height = cells.height;
    out.mask = cells.mask;
    out.data.resize(static_cast<std::size_t>(out.width * out.height));
    for (long y = 0; y < out.height; ++y) {
        const float *row = image.pixels.data() +
                           (kept.y1 - 1 + 2 * y) * image.width + kept.x1 - 1;
        for (long x = 0; x < out.width; ++x) {
            float sum = 0;
            int count = 0;
            for (long dy = 0; dy < 2; ++dy)
                for (long dx = 0; dx < 2; ++dx)
                    if (colour[dy][dx] == ch) {
                        sum += row[dy * image.width + 2 * x + dx];
                        ++count;
                    }
            const auto i = static_cast<std::size_t>(y * out.width + x);
            const bool empty = !out.mask.empty() && out.mask[i] == no_value;
            out.data[i] = empty ? 0 : sum / static_cast<float>(count);
            out.masked_pixels += empty ? 1 : 0;
        }
    }
    return out;
}

// A Bayer frame's row of each channel from cell, the superpixels' (its
// stars' measures, notes and saturation): each channel's bias, sky, noise
// and read noise from its own pixels, through its own zero point.
bool measure_channels(const frame &image, const measure_inputs &inputs,
                      const frame_context &c, double overscan_adu,
                      const cell_mask &cells, const frame_measure &cell,
                      std::vector<frame_measure> &measures,
                      std::string &fault)
{
    static const char *const channel_names[] = {"R", "G", "B"};
    frame_context native = c;
    native.native_per_plane = 1;
    native.linear_per_plane = 1;
    for (int ch = bayer_red; ch <= bayer_blue; ++ch) {
        plane_data plane = channel_plane_of(image, cells, ch);
        sky_level sky;
        sky.unmasked = cells.unmasked;
        if (!sky_background(plane, sky, fault))
            return false;
        // A green pixel's noise: the average of two independent ones has
        // 1/sqrt(2) of it.
        if (ch == bayer_green)
            sky.rms_adu *= std::sqrt(2.0);
        frame_measure m = cell;
        m.channel = channel_names[ch];
        for (double frame_measure::*own :
             {&frame_measure::bias_adu, &frame_measure::sky_adu,
              &frame_measure::sky_e_per_s_pixel,
              &frame_measure::background_rms_e, &frame_measure::read_noise_e,
              &frame_measure::sky_mag_per_arcsec2})
            m.*own = NAN;
        measure_inputs through = inputs;
        through.zero_point = inputs.channel_zero_points[static_cast<std::size_t>(ch)];
        bias_and_sky(image, through, native, overscan_adu, sky, m);
        measures.push_back(m);
    }
    return true;
}

// The frame's header, its instant and places, and what the context says,
// into m.
void header_measures(const frame &image, const frame_context &c, long p,
                     frame_measure &m)
{
    static const char *const plane_names[] = {" [R]", " [G]", " [B]"};
    m.file = image.path + (image.planes == 3 ? plane_names[p] : "");
    m.exposure_s = c.exposure_s;
    m.gain = c.gain;
    m.filter = image.filter;
    m.date_avg = image.date_avg;
    m.date_obs = image.date_obs;
    m.target_ra = image.target_ra;
    m.target_dec = image.target_dec;
    m.site_latitude = image.site_latitude;
    m.site_longitude = image.site_longitude;
    m.notes = c.notes;
    if (c.superpixels)
        m.notes.push_back(formatted(_("Bayer %s: FWHM from 2x2 superpixels"),
                                    image.bayer.c_str()));
}

// Plane p of image measured into measures: its row, or a Bayer frame's
// row of each channel.
bool measure_plane(frame &image, const measure_inputs &inputs,
                   const frame_context &c, long p,
                   std::vector<frame_measure> &measures, std::string &fault)
{
    frame_measure m;
    header_measures(image, c, p, m);
    // Before the plane may take the frame's pixels.
    const double overscan_adu =
        image.has_biassec ? overscan_median(image, p) : NAN;
    const data_top top = top_of(image, p);
    plane_data plane = plane_of(image, p, c.superpixels);
    // A Bayer frame's channels are read from its pixels after.
    if (p + 1 == image.planes && !c.superpixels)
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
    if (!highest_value(plane, top.whole, high, fault))
        return false;
    sky_level sky;
    if (!measure_background(plane, c.superpixels, sky, m, fault))
        return false;
    const cell_mask cells{c.superpixels ? plane.mask
                                        : std::vector<unsigned char>(),
                          sky.unmasked, plane.width, plane.height};
    // A Bayer frame's superpixels give its bias and saturation alone: the
    // rest is each channel's, their notes too.
    frame_measure cell = m;
    frame_measure &sky_row = c.superpixels ? cell : m;
    bias_and_sky(image, inputs, c, overscan_adu, sky, sky_row);
    bool seen = false;
    m.saturation_adu = saturation_of(image, inputs, c, top, sky, high,
                                     sky_row.bias_adu, seen, m);
    // A superpixel's four are the frame's own values, no background taken
    // off: a clipped one holds the level itself.
    if (c.superpixels)
        mark_clipped(plane, m.saturation_adu);
    // A star clipped in the data holds the clip itself, but its pixels are
    // less the local background and the level is the global one: it may
    // come a few of the sky's noise under the clip.
    measure_stars(plane, c, sky,
                  m.saturation_adu * c.native_per_plane -
                      (seen ? 5 * sky.rms_adu : 0),
                  m);
    if (!c.superpixels) {
        measures.push_back(m);
        return true;
    }
    plane = plane_data();
    const bool measured = measure_channels(image, inputs, c, overscan_adu,
                                           cells, m, measures, fault);
    std::vector<float>().swap(image.pixels);
    return measured;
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
    if (!inputs.bayer.empty())
        image.bayer = inputs.bayer;
    frame_context context;
    if (!context_of(image, inputs, context, fault))
        return false;
    for (long p = 0; p < image.planes; ++p)
        if (!measure_plane(image, inputs, context, p, measures, fault))
            return false;
    return true;
}
