#include "calibrate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <thread>
#include <tuple>

#include <libintl.h>
#include <sys/stat.h>

#include "formatted.h"
#include "frame.h"
#include "gain_setting.h"
#include "measure.h"

// The notes and faults in the user's language, from the program's
// catalogue (gettext's text domain), else as written.
#define _(text) gettext(text)
// The same in a context ("bias" is a heading too); in_context() drops the
// context where the catalogue has no translation.
#define NC_(context, text) context "\004" text

namespace {

constexpr long tile_pixels = 128;
// Every 4th pixel each way sets a tile's window.
constexpr long sample_step = 4;
constexpr double window_sigmas = 5, hot_sigmas = 5;
constexpr double sigma_per_mad = 1.482602218505602;
// Frames of one setting whose CCD-TEMP lie within this of the first.
constexpr double temperature_step_c = 1;
// A tile's variance within 2% of the largest is at the turnover; below
// 90% of it, past it, the curve has turned over.
constexpr double turnover_share = 0.98, linear_share = 0.9;
// A uniform tile: its flat's level spread (vignetting, dust, the pixels'
// response) under 2.5% of it, 1 sigma.
constexpr double uniform_spread = 0.025;

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Upper case, its runs of spaces as one.
std::string folded(const std::string &text)
{
    std::string out;
    for (const char c : trimmed(text)) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

frame_kind kind_of_type(const std::string &image_type)
{
    const std::string type = folded(image_type);
    const std::map<std::string, frame_kind> kinds = {
        {"BIAS", frame_kind::bias},          {"ZERO", frame_kind::bias},
        {"BIAS FRAME", frame_kind::bias},    {"DARK", frame_kind::dark},
        {"DARK FRAME", frame_kind::dark},    {"FLAT", frame_kind::flat},
        {"FLAT FIELD", frame_kind::flat},    {"FLAT FRAME", frame_kind::flat},
        {"DARKFLAT", frame_kind::flat_dark}, {"FLAT DARK", frame_kind::flat_dark},
        {"LIGHT", frame_kind::light},        {"LIGHT FRAME", frame_kind::light},
        {"OBJECT", frame_kind::light}};
    const auto found = kinds.find(type);
    return found == kinds.end() ? frame_kind::unknown : found->second;
}

const char *in_context(const char *text)
{
    const char *translation = gettext(text);
    const char *end = std::strchr(translation, '\004');
    return end != nullptr ? end + 1 : translation;
}

// The kind as the notes name it: "the other bias frame".
const char *kind_name(frame_kind kind)
{
    switch (kind) {
    case frame_kind::bias: return in_context(NC_("frame kind", "bias"));
    case frame_kind::dark: return in_context(NC_("frame kind", "dark"));
    case frame_kind::flat: return in_context(NC_("frame kind", "flat"));
    case frame_kind::flat_dark:
        return in_context(NC_("frame kind", "flat dark"));
    default: return in_context(NC_("frame kind", "light"));
    }
}

// A number as a number (100 and 100.0 alike), else the text as it is.
std::string setting_key(const std::string &text)
{
    return setting_text(text);
}

// Settings in order: numbers by their value (0, 20, 100), then words.
bool setting_before(const std::string &a, const std::string &b)
{
    double x = 0, y = 0;
    const bool a_number = setting_number(a, x), b_number = setting_number(b, y);
    if (a_number != b_number)
        return a_number;
    return a_number ? x < y : a < b;
}

// A group's key: its setting, then its offset, each in setting_before's
// order.
struct setting_order {
    bool operator()(const std::pair<std::string, std::string> &a,
                    const std::pair<std::string, std::string> &b) const
    {
        if (a.first != b.first)
            return setting_before(a.first, b.first);
        return a.second != b.second && setting_before(a.second, b.second);
    }
};

struct entry {
    frame header;
    frame_kind kind = frame_kind::unknown;
    std::string setting, offset;  // setting_key's
    bool used = false;  // a calibration frame, not left out
};

struct group {
    std::string setting, offset;
    std::vector<std::size_t> members;  // into the entries
    double temperature_c = NAN;
    frame_section section;
    long across = 0, down = 0;  // its tiles
    std::vector<std::string> notes;
};

// A tile's sums over the pixels within its window, about ref1 and ref2.
struct tile_sums {
    double n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    double ref1 = 0, ref2 = 0;
    double top = -INFINITY;  // the largest value of either frame
    double hot = 0, pixels = 0;
    bool measured() const { return n > 1; }
    double mean1() const { return ref1 + x / n; }
    double mean2() const { return ref2 + y / n; }
};

struct pair_unit {
    std::size_t group = 0;
    frame_kind kind = frame_kind::unknown;
    std::size_t first = 0, second = 0;  // entries
    double exposure_s = NAN;
    std::vector<tile_sums> tiles;
    double grid_adu = 0;  // the gcd of the values' steps, 0 where unknown
    double largest_adu = NAN;
    bool read = false;
};

// What a Gaussian keeps of its variance within window_sigmas.
double kept_variance_share()
{
    const double k = window_sigmas;
    const double density = std::exp(-k * k / 2) / std::sqrt(2 * M_PI);
    return 1 - 2 * k * density / std::erf(k / std::sqrt(2.0));
}

// sigma^2(F1 - k F2) of the tile.
double difference_variance(const tile_sums &t, double k)
{
    const double mx = t.x / t.n, my = t.y / t.n;
    const double vx = t.xx / t.n - mx * mx, vy = t.yy / t.n - my * my,
                 cxy = t.xy / t.n - mx * my;
    static const double kept = kept_variance_share();
    return (vx + k * k * vy - 2 * k * cxy) * t.n / (t.n - 1) / kept;
}

double median_in(std::vector<double> &values)
{
    if (values.empty())
        return NAN;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    double m = *middle;
    if (values.size() % 2 == 0)
        m = (m + *std::max_element(values.begin(), middle)) / 2;
    return m;
}

// The tile's window: its sample's medians, the scale of F2 to F1 and the
// difference's median and sigma.
struct tile_window {
    double m1 = NAN, m2 = NAN, k = 1, centre = 0, sigma = 0;
};

tile_window window_of(const float *a, const float *b, long width, bool scaled)
{
    std::vector<double> va, vb;
    for (long y = 0; y < tile_pixels; y += sample_step)
        for (long x = 0; x < tile_pixels; x += sample_step) {
            const long i = y * width + x;
            if (std::isfinite(a[i]) && std::isfinite(b[i])) {
                va.push_back(a[i]);
                vb.push_back(b[i]);
            }
        }
    tile_window w;
    if (va.size() < 8)
        return w;
    std::vector<double> d(va.size());
    std::vector<double> sa = va, sb = vb;
    w.m1 = median_in(sa);
    w.m2 = median_in(sb);
    w.k = scaled && w.m2 > 0 ? w.m1 / w.m2 : 1;
    for (std::size_t i = 0; i < va.size(); ++i)
        d[i] = va[i] - w.k * vb[i];
    std::vector<double> sd = d;
    w.centre = median_in(sd);
    for (double &v : sd)
        v = std::fabs(v - w.centre);
    w.sigma = sigma_per_mad * median_in(sd);
    if (w.sigma == 0) {
        double sum = 0;
        for (const double v : d)
            sum += (v - w.centre) * (v - w.centre);
        w.sigma = std::sqrt(sum / static_cast<double>(d.size()));
    }
    return w;
}

// The tile's hot pixels: above the mean of their four neighbours (a glow's
// gradient cancels) by hot_sigmas of that difference's noise, in both
// frames (a cosmic ray is in one). The tile's edge is left out.
void count_hot(const float *a, const float *b, long width, double sigma,
               tile_sums &t)
{
    const double threshold = hot_sigmas * sigma * std::sqrt(1.25);
    const auto stands_out = [&](const float *f, long i) {
        return f[i] - (f[i - 1] + f[i + 1] + f[i - width] + f[i + width]) / 4 >
               threshold;
    };
    for (long y = 1; y + 1 < tile_pixels; ++y)
        for (long x = 1; x + 1 < tile_pixels; ++x) {
            const long i = y * width + x;
            if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
                continue;
            t.pixels += 1;
            t.hot += stands_out(a, i) && stands_out(b, i);
        }
}

tile_sums tile_of(const float *a, const float *b, long width, bool scaled,
                  bool hot)
{
    const tile_window w = window_of(a, b, width, scaled);
    tile_sums t;
    if (std::isnan(w.m1))
        return t;
    t.ref1 = w.m1;
    t.ref2 = w.m2;
    const double window = w.sigma > 0 ? window_sigmas * w.sigma : INFINITY;
    // NaN fails every comparison: a pixel without a value is in none.
    float top = -INFINITY;
    for (long y = 0; y < tile_pixels; ++y) {
        const float *ra = a + y * width, *rb = b + y * width;
        for (long x = 0; x < tile_pixels; ++x) {
            const double p = ra[x], q = rb[x];
            top = ra[x] > top ? ra[x] : top;
            top = rb[x] > top ? rb[x] : top;
            if (!(std::fabs(p - w.k * q - w.centre) <= window))
                continue;
            const double u = p - w.m1, v = q - w.m2;
            t.n += 1;
            t.x += u;
            t.y += v;
            t.xx += u * u;
            t.yy += v * v;
            t.xy += u * v;
        }
    }
    t.top = top;
    if (hot)
        count_hot(a, b, width, w.sigma / std::sqrt(2.0), t);
    return t;
}

// The step of the values' grid in a frame's sample: the gcd of their
// differences from the least (0 for values not whole).
double grid_of(const frame &image, const group &g)
{
    long long least = std::numeric_limits<long long>::max();
    std::vector<long long> values;
    for (long y = g.section.y1 - 1; y < g.section.y2; y += 17)
        for (long x = g.section.x1 - 1; x < g.section.x2; x += 7) {
            const double p = image.pixels[static_cast<std::size_t>(
                y * image.width + x)];
            if (!std::isfinite(p))
                continue;
            if (p != std::floor(p) || std::fabs(p) > 1e15)
                return 0;
            values.push_back(static_cast<long long>(p));
            least = std::min(least, values.back());
        }
    long long step = 0;
    for (const long long v : values)
        step = std::gcd(step, v - least);
    return static_cast<double>(step);
}

std::size_t frame_bytes_share(unsigned threads)
{
    return available_memory_bytes() / (2 * std::max(1u, threads));
}

// Both frames of the pair read and their tiles summed.
void measure_pair(pair_unit &u, const std::vector<entry> &entries,
                  const std::vector<group> &groups, unsigned threads,
                  std::vector<std::string> &faults)
{
    const group &g = groups[u.group];
    frame a, b;
    std::string fault;
    for (const auto &[index, image] :
         {std::pair{u.first, &a}, std::pair{u.second, &b}}) {
        const std::string &path = entries[index].header.path;
        if (!read_frame(path, *image, fault, frame_bytes_share(threads))) {
            faults.push_back(path + ": " + fault);
            return;
        }
    }
    if (a.width != b.width || a.height != b.height) {
        faults.push_back(b.path + ": " + _("its size changed while read"));
        return;
    }
    const bool scaled = u.kind == frame_kind::flat;
    const bool hot = u.kind == frame_kind::dark;
    for (long ty = 0; ty < g.down; ++ty)
        for (long tx = 0; tx < g.across; ++tx) {
            const long x0 = g.section.x1 - 1 + tx * tile_pixels,
                       y0 = g.section.y1 - 1 + ty * tile_pixels;
            const std::size_t at = static_cast<std::size_t>(y0 * a.width + x0);
            u.tiles.push_back(tile_of(a.pixels.data() + at,
                                      b.pixels.data() + at, a.width, scaled,
                                      hot));
        }
    u.grid_adu = std::gcd(static_cast<long long>(grid_of(a, g)),
                          static_cast<long long>(grid_of(b, g)));
    u.largest_adu = a.largest_adu;
    u.read = true;
}

// The units measured on up to threads threads; the faults in the units'
// order.
void measure_pairs(std::vector<pair_unit> &units,
                   const std::vector<entry> &entries,
                   const std::vector<group> &groups, unsigned threads,
                   std::vector<std::string> &faults)
{
    std::vector<std::vector<std::string>> unit_faults(units.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < units.size();)
            measure_pair(units[i], entries, groups, threads, unit_faults[i]);
    };
    const unsigned count = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(units.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    for (const auto &f : unit_faults)
        faults.insert(faults.end(), f.begin(), f.end());
}


bool same_exposure(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-3 * std::max(std::fabs(a), std::fabs(b)) +
                                   1e-6;
}

// Why the frame is left out, or nothing.
std::string left_out(const entry &e)
{
    const frame &f = e.header;
    const char *path = f.path.c_str();
    if (f.combined > 1 || folded(f.image_type).find("MASTER") !=
                              std::string::npos)
        return formatted(_("%s: a master or stacked frame (IMAGETYP '%s', "
                           "NCOMBINE %g): refused for photon transfer"),
                         path, f.image_type.c_str(), f.combined);
    if (e.kind == frame_kind::light)
        return formatted(_("%s: a light frame, left out"), path);
    if (e.kind == frame_kind::unknown)
        return formatted(_("%s: IMAGETYP '%s' is not a bias, dark or flat "
                           "frame: left out"),
                         path, f.image_type.c_str());
    if (f.planes != 1)
        return formatted(_("%s: an RGB image, not a camera's raw frame: "
                           "left out"),
                         path);
    return "";
}

// The file a path names, the same under any spelling (./f/1.fits,
// f/1.fits, a link): its device and inode; the path where it has none.
std::string file_identity(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return "path " + path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Every frame's header, sorted by the option that names it, else by
// IMAGETYP.
std::vector<entry> read_entries(const calibration_input &input,
                                std::vector<std::string> &faults)
{
    const std::pair<const std::vector<std::string> *, frame_kind> lists[] = {
        {&input.frames, frame_kind::unknown},
        {&input.bias_frames, frame_kind::bias},
        {&input.dark_frames, frame_kind::dark},
        {&input.flat_frames, frame_kind::flat}};
    std::vector<entry> entries;
    // A frame once: the list that names it over IMAGETYP.
    std::set<std::string> named;
    for (const auto &[paths, kind] : lists)
        for (const std::string &path : *paths)
            if (kind != frame_kind::unknown)
                named.insert(file_identity(path));
    std::set<std::string> seen;
    for (const auto &[paths, kind] : lists)
        for (const std::string &path : *paths) {
            const std::string identity = file_identity(path);
            if ((kind == frame_kind::unknown && named.count(identity) > 0) ||
                !seen.insert(identity).second)
                continue;
            entry e;
            std::string fault;
            if (!read_frame_keys(path, e.header, fault)) {
                faults.push_back(path + ": " + fault);
                continue;
            }
            e.kind = kind == frame_kind::unknown
                         ? kind_of_type(e.header.image_type)
                         : kind;
            e.setting = setting_key(input.setting.empty()
                                        ? e.header.gain_setting
                                        : input.setting);
            // --setting names the whole setting: the header's offset
            // would split it again.
            if (input.setting.empty())
                e.offset = setting_key(e.header.offset_setting);
            entries.push_back(std::move(e));
        }
    return entries;
}

// The section that every calibration frame of the group has, and its
// tiles.
void take_section(group &g, const std::vector<entry> &entries)
{
    bool first = true;
    for (const std::size_t i : g.members) {
        const frame &f = entries[i].header;
        if (!entries[i].used)
            continue;
        frame_section s = f.has_trimsec ? f.trimsec
                                        : frame_section{1, f.width, 1,
                                                        f.height};
        if (first)
            g.section = s;
        g.section.x1 = std::max(g.section.x1, s.x1);
        g.section.y1 = std::max(g.section.y1, s.y1);
        g.section.x2 = std::min(g.section.x2, s.x2);
        g.section.y2 = std::min(g.section.y2, s.y2);
        first = false;
    }
    g.across = std::max(0L, (g.section.x2 - g.section.x1 + 1) / tile_pixels);
    g.down = std::max(0L, (g.section.y2 - g.section.y1 + 1) / tile_pixels);
}

// The frames of one setting (GAIN with OFFSET) in groups whose CCD-TEMP lie
// within temperature_step_c of the first's (those without one apart).
std::vector<group> group_entries(const std::vector<entry> &entries)
{
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>,
             setting_order>
        settings;
    for (std::size_t i = 0; i < entries.size(); ++i)
        settings[{entries[i].setting, entries[i].offset}].push_back(i);
    std::vector<group> groups;
    for (auto &[key, members] : settings) {
        const auto temperature = [&](std::size_t i) {
            const double t = entries[i].header.temperature_c;
            return std::isnan(t) ? INFINITY : t;
        };
        std::stable_sort(members.begin(), members.end(),
                         [&](std::size_t a, std::size_t b) {
                             return temperature(a) < temperature(b);
                         });
        double first = NAN;
        for (const std::size_t i : members) {
            const double t = temperature(i);
            if (groups.empty() || groups.back().setting != key.first ||
                groups.back().offset != key.second ||
                // Frames without CCD-TEMP (INFINITY) are one group.
                !(t == first || t - first <= temperature_step_c)) {
                groups.emplace_back();
                groups.back().setting = key.first;
                groups.back().offset = key.second;
                first = t;
            }
            groups.back().members.push_back(i);
        }
    }
    for (group &g : groups) {
        std::vector<double> temperatures;
        for (const std::size_t i : g.members)
            if (std::isfinite(entries[i].header.temperature_c))
                temperatures.push_back(entries[i].header.temperature_c);
        g.temperature_c = median_in(temperatures);
        take_section(g, entries);
    }
    return groups;
}

// Why a frame of the group found no other to pair with.
std::string unpaired_reason(const entry &e, const std::vector<entry> &entries,
                            const std::vector<std::size_t> &others)
{
    const frame &f = e.header;
    const char *path = f.path.c_str(), *kind = kind_name(e.kind);
    const auto alike = [&](const frame &o) {
        return o.width == f.width && o.height == f.height &&
               (e.kind == frame_kind::bias ||
                same_exposure(o.exposure_s, f.exposure_s));
    };
    for (const std::size_t i : others)
        if (&entries[i] != &e && alike(entries[i].header))
            return formatted(_("%s: the odd %s frame out: not paired"), path,
                             kind);
    for (const std::size_t i : others) {
        const frame &o = entries[i].header;
        if (o.width != f.width || o.height != f.height)
            return formatted(_("%s: not paired: %ld x %ld pixels, the other "
                               "%s frame %ld x %ld"),
                             path, f.width, f.height, kind, o.width,
                             o.height);
        if (&entries[i] != &e)
            return formatted(_("%s: not paired: %g s, the other %s frame "
                               "%g s"),
                             path, f.exposure_s, kind, o.exposure_s);
    }
    for (const entry &o : entries) {
        if (&o == &e || !o.used || o.kind != e.kind || !alike(o.header))
            continue;
        if (o.setting != e.setting || o.offset != e.offset)
            return formatted(_("%s: not paired: the other %s frame is at "
                               "setting %s, offset %s"),
                             path, kind, o.setting.c_str(), o.offset.c_str());
        return formatted(_("%s: not paired: the other %s frame is at "
                           "%.1f C"),
                         path, kind, o.header.temperature_c);
    }
    return formatted(_("%s: the only %s frame of its setting and "
                       "temperature: not paired"),
                     path, kind);
}

// Names in their natural order: runs of digits compared as numbers, so
// that a shell's glob of 1, 10, 2 comes as 1, 2, 10.
bool natural_less(const std::string &a, const std::string &b)
{
    const auto digit = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
            continue;
        }
        std::size_t ei = i, ej = j;
        while (ei < a.size() && digit(a[ei]))
            ++ei;
        while (ej < b.size() && digit(b[ej]))
            ++ej;
        const std::size_t zi = std::min(a.find_first_not_of('0', i), ei),
                          zj = std::min(b.find_first_not_of('0', j), ej);
        const std::string na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
        if (na.size() != nb.size())
            return na.size() < nb.size();
        if (na != nb)
            return na < nb;
        i = ei;
        j = ej;
    }
    return a.size() - i < b.size() - j;
}

// Flats in the order they were taken, as their light rose or fell: by
// DATE-OBS where every one has it, else by their names' natural order.
void order_flats(std::vector<std::size_t> &flats,
                 const std::vector<entry> &entries)
{
    std::stable_sort(flats.begin(), flats.end(),
                     [&](std::size_t a, std::size_t b) {
                         return natural_less(entries[a].header.path,
                                             entries[b].header.path);
                     });
    if (std::any_of(flats.begin(), flats.end(), [&](std::size_t i) {
            return trimmed(entries[i].header.date_obs).empty();
        }))
        return;
    std::stable_sort(flats.begin(), flats.end(),
                     [&](std::size_t a, std::size_t b) {
                         return trimmed(entries[a].header.date_obs) <
                                trimmed(entries[b].header.date_obs);
                     });
}

// The group's frames of each kind paired in their order (the flats in
// order_flats'), of one size (and of one exposure, but for biases); the
// others noted.
void pair_group(std::size_t index, group &g, const std::vector<entry> &entries,
                std::vector<pair_unit> &units)
{
    for (const frame_kind kind : {frame_kind::bias, frame_kind::flat_dark,
                                  frame_kind::dark, frame_kind::flat}) {
        std::vector<std::size_t> of_kind;
        for (const std::size_t i : g.members)
            if (entries[i].used && entries[i].kind == kind)
                of_kind.push_back(i);
        if (kind == frame_kind::flat)
            order_flats(of_kind, entries);
        std::vector<bool> paired(of_kind.size());
        for (std::size_t a = 0; a < of_kind.size(); ++a) {
            const frame &f = entries[of_kind[a]].header;
            for (std::size_t b = a + 1; b < of_kind.size() && !paired[a];
                 ++b) {
                const frame &o = entries[of_kind[b]].header;
                if (paired[b] || o.width != f.width || o.height != f.height ||
                    (kind != frame_kind::bias &&
                     !same_exposure(o.exposure_s, f.exposure_s)))
                    continue;
                paired[a] = paired[b] = true;
                pair_unit u;
                u.group = index;
                u.kind = kind;
                u.first = of_kind[a];
                u.second = of_kind[b];
                u.exposure_s = f.exposure_s;
                units.push_back(std::move(u));
            }
        }
        for (std::size_t a = 0; a < of_kind.size(); ++a)
            if (!paired[a])
                g.notes.push_back(
                    unpaired_reason(entries[of_kind[a]], entries, of_kind));
    }
}

// A zero level per tile and its pairs' difference variance.
struct zero_level {
    std::vector<double> level;
    double difference_variance = NAN;
    int pairs = 0;
};

zero_level zero_of(const std::vector<const pair_unit *> &units,
                   std::size_t tiles)
{
    zero_level z;
    std::vector<double> sums(tiles), counts(tiles), variances;
    for (const pair_unit *u : units) {
        std::vector<double> v;
        for (std::size_t t = 0; t < u->tiles.size(); ++t) {
            const tile_sums &s = u->tiles[t];
            if (!s.measured())
                continue;
            sums[t] += (s.mean1() + s.mean2()) / 2;
            counts[t] += 1;
            v.push_back(difference_variance(s, 1));
        }
        if (!v.empty()) {
            variances.push_back(median_in(v));
            ++z.pairs;
        }
    }
    z.level.assign(tiles, NAN);
    for (std::size_t t = 0; t < tiles; ++t)
        if (counts[t] > 0)
            z.level[t] = sums[t] / counts[t];
    if (!variances.empty())
        z.difference_variance =
            std::accumulate(variances.begin(), variances.end(), 0.0) /
            static_cast<double>(variances.size());
    return z;
}

// A flat tile over the zero: its level, its shot variance per frame and
// the pair's 1/g by it.
struct flat_point {
    double signal = NAN, variance = NAN, inverse_gain = NAN, read = NAN;
    double brighter = NAN;  // the pair's brighter level, which clips first
    bool clipped = false;
    bool uniform = false;  // its level's spread over the tile small
    double top = NAN;      // its brightest pixel over the zero
};

std::vector<flat_point> flat_points(const pair_unit &u, const zero_level &z,
                                    double converter_top_adu)
{
    std::vector<flat_point> points;
    for (std::size_t t = 0; t < u.tiles.size(); ++t) {
        const tile_sums &s = u.tiles[t];
        const double s1 = s.measured() ? s.mean1() - z.level[t] : NAN,
                     s2 = s.measured() ? s.mean2() - z.level[t] : NAN;
        if (!(s1 > 0 && s2 > 0))
            continue;
        const double k = s1 / s2;
        flat_point p;
        p.read = (1 + k * k) / 2 * z.difference_variance;
        const double difference = difference_variance(s, k),
                     shot = difference - p.read;
        const double mx = s.x / s.n,
                     spread = s.xx / s.n - mx * mx - difference / 2;
        p.uniform = !(spread > uniform_spread * uniform_spread * s1 * s1);
        p.signal = s1;
        p.brighter = std::max(s1, s2);
        p.variance = shot / (1 + k);
        p.inverse_gain = shot / (s1 * (1 + k));
        p.read /= 1 + k;
        p.clipped = s.top >= converter_top_adu;
        p.top = s.top - z.level[t];
        points.push_back(p);
    }
    return points;
}

// Where the flats' uniform tiles (else all) turn over: the highest level of
// those within turnover_share of the largest variance, NaN unless a tile
// past it has fallen below linear_share of it.
double turnover_of(const std::vector<std::vector<flat_point>> &pairs,
                   bool &converter_clipped)
{
    bool any_uniform = false;
    for (const auto &points : pairs)
        for (const flat_point &p : points)
            any_uniform = any_uniform || p.uniform;
    double most = -INFINITY;
    for (const auto &points : pairs)
        for (const flat_point &p : points)
            if (p.uniform || !any_uniform)
                most = std::max(most, p.variance);
    double signal = -INFINITY;
    for (const auto &points : pairs)
        for (const flat_point &p : points)
            if ((p.uniform || !any_uniform) &&
                p.variance >= turnover_share * most)
                signal = std::max(signal, p.brighter);
    bool turned = false;
    converter_clipped = false;
    for (const auto &points : pairs)
        for (const flat_point &p : points)
            if (p.brighter > signal && p.variance < linear_share * most) {
                turned = true;
                converter_clipped = converter_clipped || p.clipped;
            }
    return turned ? signal : NAN;
}

std::string pair_names(const pair_unit &u, const std::vector<entry> &entries)
{
    return entries[u.first].header.path + ", " +
           entries[u.second].header.path;
}

// The gain from the flat pairs' tiles where no pixel reaches the full well
// nor the converter's top: 1/g the mean of the pairs' medians. A pair
// without such a tile is saturated.
double gain_of(const std::vector<const pair_unit *> &units,
               const std::vector<std::vector<flat_point>> &pairs,
               double turnover_adu, const std::vector<entry> &entries,
               calibration_row &row)
{
    double sum = 0;
    int count = 0;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        std::vector<double> inverse, variance, read;
        for (const flat_point &f : pairs[p])
            if (!f.clipped && !(f.top >= turnover_adu)) {
                inverse.push_back(f.inverse_gain);
                variance.push_back(f.variance);
                read.push_back(f.read);
            }
        const std::string names = pair_names(*units[p], entries);
        if (inverse.empty()) {
            row.notes.push_back(formatted(
                _("%s: saturated, left out of the gain"), names.c_str()));
            continue;
        }
        if (!(median_in(variance) > median_in(read))) {
            row.notes.push_back(formatted(
                _("%s: nearly empty (its shot noise under the read noise), "
                      "left out of the gain"),
                names.c_str()));
            continue;
        }
        sum += median_in(inverse);
        ++count;
    }
    return count > 0 && sum > 0 ? count / sum : NAN;
}

// The top value the converter gives: the type's largest, on the values'
// grid.
double converter_top(const std::vector<const pair_unit *> &units,
                     double grid_adu)
{
    double largest = NAN;
    for (const pair_unit *u : units)
        if (!std::isnan(u->largest_adu))
            largest = u->largest_adu;
    if (std::isnan(largest))
        return INFINITY;
    return grid_adu > 1 ? largest - (grid_adu - 1) : largest;
}

// The gain, the full well and the photon transfer curve from the flat
// pairs, each over its zero (zeros[i] units[i]'s).
void measure_flats(const std::vector<const pair_unit *> &units,
                   const std::vector<zero_level> &zeros, double grid_adu,
                   const std::vector<entry> &entries, calibration_row &row)
{
    if (units.empty()) {
        row.notes.push_back(_("fewer than 2 flat frames alike: no gain nor "
                              "full well"));
        return;
    }
    if (zeros.front().pairs == 0) {
        row.notes.push_back(_("no bias nor flat dark pair: no gain nor "
                              "full well"));
        return;
    }
    const double top_adu = converter_top(units, grid_adu);
    std::vector<std::vector<flat_point>> pairs;
    for (std::size_t i = 0; i < units.size(); ++i) {
        pairs.push_back(flat_points(*units[i], zeros[i], top_adu));
        std::vector<double> signal, variance;
        for (const flat_point &p : pairs.back()) {
            signal.push_back(p.signal);
            variance.push_back(p.variance + p.read);
        }
        if (!signal.empty())
            row.transfer_curve.emplace_back(median_in(signal),
                                            median_in(variance));
    }
    std::sort(row.transfer_curve.begin(), row.transfer_curve.end());
    bool converter_clipped = false;
    const double turnover_adu = turnover_of(pairs, converter_clipped);
    row.gain_e_per_adu = gain_of(units, pairs, turnover_adu, entries, row);
    if (std::isnan(row.gain_e_per_adu))
        row.notes.push_back(_("no flat pair left for the gain"));
    if (std::isnan(turnover_adu))
        row.notes.push_back(_("full well not reached: the flats' photon "
                              "transfer curve does not turn over"));
    row.full_well_e = turnover_adu * row.gain_e_per_adu;
    if (converter_clipped && !std::isnan(row.full_well_e)) {
        // The pixels clip where the converter does: at its top, over the
        // longest flats' zero (the brightest, of the most dark).
        std::size_t longest = 0;
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i]->exposure_s > units[longest]->exposure_s)
                longest = i;
        std::vector<double> levels;
        for (const double l : zeros[longest].level)
            if (!std::isnan(l))
                levels.push_back(l);
        row.full_well_e = (top_adu - median_in(levels)) * row.gain_e_per_adu;
        row.notes.push_back(formatted(_("full well ADC-limited: the flats "
                                        "clip at the converter's top (%g "
                                        "ADU)"),
                                      top_adu));
    }
}

// The tiles that glow in the longest dark pair: their excess variance over
// twice the typical tile's and well past its own noise.
void note_glow(const pair_unit &u, const zero_level &z, double typical,
               const group &g, calibration_row &row)
{
    std::size_t glowing = 0, brightest = 0;
    double most = -INFINITY;
    for (std::size_t t = 0; t < u.tiles.size(); ++t) {
        const tile_sums &s = u.tiles[t];
        if (!s.measured())
            continue;
        const double v = difference_variance(s, 1),
                     excess = v - z.difference_variance;
        if (excess > 2 * typical && excess > typical + 10 * v *
                                                  std::sqrt(2 / s.n)) {
            ++glowing;
            if (excess > most) {
                most = excess;
                brightest = t;
            }
        }
    }
    if (glowing == 0)
        return;
    const long x1 = g.section.x1 +
                    static_cast<long>(brightest) % g.across * tile_pixels,
               y1 = g.section.y1 +
                    static_cast<long>(brightest) / g.across * tile_pixels;
    row.notes.push_back(formatted(
        _("amp glow: %zu of %zu tiles' dark over twice the typical, the "
          "brightest [%ld:%ld,%ld:%ld]"),
        glowing, u.tiles.size(), x1, x1 + tile_pixels - 1, y1,
        y1 + tile_pixels - 1));
}

// The dark pair's typical excess variance over the bias pair's, NaN where
// it has no tile measured.
double typical_excess(const pair_unit &u, const zero_level &z)
{
    std::vector<double> excess;
    for (const tile_sums &s : u.tiles)
        if (s.measured())
            excess.push_back(difference_variance(s, 1) -
                             z.difference_variance);
    return median_in(excess);
}

// The longest dark pair of a positive exposure with a tile measured.
const pair_unit *longest_dark(const std::vector<const pair_unit *> &units)
{
    const pair_unit *longest = nullptr;
    for (const pair_unit *u : units)
        if (u->exposure_s > 0 &&
            std::any_of(u->tiles.begin(), u->tiles.end(),
                        [](const tile_sums &s) { return s.measured(); }) &&
            (longest == nullptr || u->exposure_s > longest->exposure_s))
            longest = u;
    return longest;
}

// The typical pixel's dark current from the dark pairs' excess variance
// over the bias pair's, and from their level; the hot pixels and the glow
// from the longest pair, which need no gain (the hot pixels no bias).
void measure_darks(const std::vector<const pair_unit *> &units,
                   const zero_level &z, const group &g, calibration_row &row)
{
    if (units.empty()) {
        row.notes.push_back(_("fewer than 2 dark frames alike: no dark "
                              "current"));
        return;
    }
    const pair_unit *longest_pair = longest_dark(units);
    if (longest_pair == nullptr) {
        row.notes.push_back(_("no dark pair of a positive exposure: no dark "
                              "current"));
        return;
    }
    double hot = 0, pixels = 0;
    for (const tile_sums &s : longest_pair->tiles) {
        hot += s.hot;
        pixels += s.pixels;
    }
    if (pixels > 0)
        row.hot_pixel_share = hot / pixels;
    if (z.pairs > 0)
        note_glow(*longest_pair, z, typical_excess(*longest_pair, z), g, row);
    if (z.pairs == 0 || std::isnan(row.gain_e_per_adu)) {
        row.notes.push_back(z.pairs == 0
                                ? _("no bias pair: no dark current")
                                : _("no gain: no dark current in e-"));
        return;
    }
    double excess_sum = 0, level_sum = 0, exposure_sum = 0;
    for (const pair_unit *u : units) {
        std::vector<double> level;
        for (std::size_t t = 0; t < u->tiles.size(); ++t)
            if (u->tiles[t].measured())
                level.push_back((u->tiles[t].mean1() + u->tiles[t].mean2()) /
                                    2 -
                                z.level[t]);
        if (level.empty() || !(u->exposure_s > 0))
            continue;
        excess_sum += typical_excess(*u, z);
        level_sum += median_in(level);
        exposure_sum += u->exposure_s;
    }
    const double g2 = row.gain_e_per_adu * row.gain_e_per_adu;
    row.dark_e_per_s = excess_sum * g2 / (2 * exposure_sum);
    const double by_level = level_sum * row.gain_e_per_adu / exposure_sum;
    if (row.dark_e_per_s > 0 && by_level < row.dark_e_per_s / 2)
        row.notes.push_back(formatted(_("the darks' level gives %.3g e-/s: "
                                        "the black level clamped"),
                                      by_level));
}

void measure_bias(const zero_level &z, calibration_row &row)
{
    if (z.pairs == 0) {
        row.notes.push_back(_("fewer than 2 bias frames alike: no bias level "
                              "nor read noise"));
        return;
    }
    std::vector<double> levels;
    for (const double l : z.level)
        if (!std::isnan(l))
            levels.push_back(l);
    row.bias_adu = median_in(levels);
    row.read_noise_e =
        row.gain_e_per_adu * std::sqrt(z.difference_variance / 2);
}

// The values' grid of the group's pairs, 0 or 1 where there is none.
double grid_of(const std::vector<pair_unit> &units, std::size_t index)
{
    long long step = 0;
    for (const pair_unit &u : units)
        if (u.group == index && u.read)
            step = std::gcd(step, static_cast<long long>(u.grid_adu));
    // A power of two: a converter's fewer bits.
    return step > 1 && step <= 256 && (step & (step - 1)) == 0
               ? static_cast<double>(step)
               : 1;
}

// Each flat pair's zero: the flat dark pairs of its exposure, else all the
// flat dark pairs, else the bias.
std::vector<zero_level> flat_zeros(
    const std::vector<const pair_unit *> &flats,
    const std::vector<const pair_unit *> &flat_darks, const zero_level &bias,
    std::size_t tiles)
{
    const zero_level all_darks = zero_of(flat_darks, tiles);
    const zero_level &fallback = all_darks.pairs > 0 ? all_darks : bias;
    std::vector<zero_level> zeros;
    for (const pair_unit *f : flats) {
        std::vector<const pair_unit *> alike;
        for (const pair_unit *d : flat_darks)
            if (same_exposure(d->exposure_s, f->exposure_s))
                alike.push_back(d);
        const zero_level matched = zero_of(alike, tiles);
        zeros.push_back(matched.pairs > 0 ? matched : fallback);
    }
    return zeros;
}

calibration_row measure_group(std::size_t index, const group &g,
                              const std::vector<pair_unit> &units,
                              const std::vector<entry> &entries)
{
    calibration_row row;
    row.setting = g.setting;
    char *end = nullptr;
    const double offset = std::strtod(g.offset.c_str(), &end);
    row.offset = !g.offset.empty() && *end == '\0' ? offset : NAN;
    row.temperature_c = g.temperature_c;
    row.notes = g.notes;
    std::map<frame_kind, std::vector<const pair_unit *>> of_kind;
    for (const pair_unit &u : units)
        if (u.group == index && u.read) {
            of_kind[u.kind].push_back(&u);
            ++row.pairs;
        }
    const std::size_t tiles = static_cast<std::size_t>(g.across * g.down);
    const zero_level bias = zero_of(of_kind[frame_kind::bias], tiles);
    const double grid_adu = grid_of(units, index);
    measure_flats(of_kind[frame_kind::flat],
                  flat_zeros(of_kind[frame_kind::flat],
                             of_kind[frame_kind::flat_dark], bias, tiles),
                  grid_adu, entries, row);
    measure_bias(bias, row);
    measure_darks(of_kind[frame_kind::dark], bias, g, row);
    row.grid_adu = grid_adu;
    if (grid_adu > 1 && !std::isnan(row.gain_e_per_adu)) {
        row.gain_e_per_adu *= grid_adu;
        row.notes.push_back(formatted(_("values on a grid of %g ADU: the "
                                        "gain per camera ADU"),
                                      grid_adu));
    }
    return row;
}

}  // namespace

calibration_outcome calibrate(const calibration_input &input,
                              unsigned threads)
{
    calibration_outcome outcome;
    std::vector<entry> entries = read_entries(input, outcome.faults);
    for (entry &e : entries)
        e.used = left_out(e).empty();
    std::vector<group> groups = group_entries(entries);
    std::vector<pair_unit> units;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        group &g = groups[i];
        const bool used = std::any_of(
            g.members.begin(), g.members.end(),
            [&](std::size_t m) { return entries[m].used; });
        std::vector<std::string> &notes = used ? g.notes : outcome.notes;
        for (const std::size_t m : g.members)
            if (!entries[m].used)
                notes.push_back(left_out(entries[m]));
        if (!used)
            continue;
        if (g.across == 0 || g.down == 0)
            g.notes.push_back(formatted(_("the frames' common section is "
                                          "under %ld x %ld pixels: not "
                                          "measured"),
                                        tile_pixels, tile_pixels));
        else
            pair_group(i, g, entries, units);
    }
    measure_pairs(units, entries, groups, threads, outcome.faults);
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (std::any_of(groups[i].members.begin(), groups[i].members.end(),
                        [&](std::size_t m) { return entries[m].used; }))
            outcome.rows.push_back(measure_group(i, groups[i], units, entries));
    return outcome;
}
