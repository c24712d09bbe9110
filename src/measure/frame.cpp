#include "frame.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include <fitsio.h>
#include <libintl.h>
#include <zlib.h>

#include "bayer_pattern.h"
#include "formatted.h"

// The faults in the user's language, from the program's catalogue
// (gettext's text domain), else as written.
#define _(text) gettext(text)

namespace {

// cfitsio's text for a status.
std::string fits_reason(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

// The image's header: its HDU, and whether the keys it lacks are the
// primary header's (the INHERIT convention; only INHERIT = F says no).
struct fits_header {
    fitsfile *file = nullptr;
    int hdu = 1;
    bool inherit = false;
};

// fits_read_key's status for name, from the primary header where the
// image's lacks it and inherits.
int read_key(const fits_header &header, int type, const char *name,
             void *value)
{
    int status = 0;
    fits_read_key(header.file, type, name, value, nullptr, &status);
    if (status != KEY_NO_EXIST || !header.inherit || header.hdu == 1)
        return status;
    int kind = 0, moved = 0;
    if (fits_movabs_hdu(header.file, 1, &kind, &moved) == 0) {
        status = 0;
        fits_read_key(header.file, type, name, value, nullptr, &status);
    }
    moved = 0;
    fits_movabs_hdu(header.file, header.hdu, &kind, &moved);
    return status;
}

bool has_key(const fits_header &header, const char *name)
{
    char value[FLEN_VALUE] = {};
    return read_key(header, TSTRING, name, value) != KEY_NO_EXIST;
}

std::string text_key(const fits_header &header, const char *name)
{
    char value[FLEN_VALUE] = {};
    if (read_key(header, TSTRING, name, value) != 0)
        return "";
    return value;
}

// The header's number, else fallback; a key there but not a number is
// kept in unreadable.
double number_key(const fits_header &header, const char *name,
                  double fallback, std::vector<frame_key> &unreadable)
{
    double value = 0;
    const int status = read_key(header, TDOUBLE, name, &value);
    if (status == 0)
        return value;
    if (status != KEY_NO_EXIST)
        unreadable.push_back({name, text_key(header, name)});
    return fallback;
}

// The first of two keys that the header has as a number, or NaN.
double either_key(const fits_header &header, const char *name,
                  const char *other, std::vector<frame_key> &unreadable)
{
    const double value = number_key(header, name, NAN, unreadable);
    return std::isnan(value) ? number_key(header, other, NAN, unreadable)
                             : value;
}

// Whether the HDU is random groups (GROUPS = T), which cfitsio presents
// as an image.
bool random_groups(fitsfile *file)
{
    int status = 0, groups = 0;
    return fits_read_key(file, TLOGICAL, "GROUPS", &groups, nullptr,
                         &status) == 0 &&
           groups != 0;
}

// The first HDU that holds an image with pixels, or false.
bool find_image(fitsfile *file, int &bitpix, int &axes, long sizes[4],
                std::string &fault)
{
    int count = 0, status = 0;
    bool groups = false;
    fits_get_num_hdus(file, &count, &status);
    for (int hdu = 1; hdu <= count; ++hdu) {
        int type = 0;
        status = 0;
        if (fits_movabs_hdu(file, hdu, &type, &status) != 0) {
            fault = fits_reason(status);
            return false;
        }
        if (type != IMAGE_HDU)
            continue;
        if (hdu == 1 && random_groups(file)) {
            groups = true;
            continue;
        }
        if (fits_get_img_param(file, 4, &bitpix, &axes, sizes, &status) != 0) {
            fault = fits_reason(status);
            return false;
        }
        if (axes > 0)
            return true;
    }
    fault = groups ? _("random groups, not an image")
                   : _("no image in it (NAXIS 0 and no image extension)");
    return false;
}

constexpr std::size_t fits_block = 2880, card_bytes = 80;

std::size_t whole_blocks(std::size_t bytes)
{
    return (bytes + fits_block - 1) / fits_block * fits_block;
}

// Far more than any camera writes: past these, a header that never ends or
// a file of endless empty extensions is refused once its few kilobytes
// have expanded to megabytes.
constexpr std::size_t most_header_cards = 200000, most_hdus = 100000;

// The keys of a header that size its data, each as its first card has it.
struct sizing_keys {
    long long axes = 0, bits = 8, groups = 1, parameters = 0;
    bool random_groups = false;  // GROUPS = T
    std::map<long long, long long> sizes;  // NAXISn by n
    unsigned seen = 0;                     // of the keys above, by bit
};

long long card_value(const char *card)
{
    char value[card_bytes - 9];
    std::memcpy(value, card + 10, sizeof value - 1);
    value[sizeof value - 1] = '\0';
    return std::strtoll(value, nullptr, 10);
}

// n of a card named NAXISn, as "NAXIS" and n would be written; else 0.
long long axis_of(const char *name)
{
    if (std::memcmp(name, "NAXIS", 5) != 0 || name[5] < '1' || name[5] > '9')
        return 0;
    long long n = 0;
    int at = 5;
    for (; at < 8 && name[at] >= '0' && name[at] <= '9'; ++at)
        n = 10 * n + (name[at] - '0');
    for (; at < 8; ++at)
        if (name[at] != ' ')
            return 0;
    return n;
}

// The card's value kept when it is the first of a sizing key.
void take_card(const char *card, sizing_keys &keys)
{
    if (card[8] != '=')
        return;
    const struct {
        const char *name;
        long long *value;
    } numbers[] = {{"NAXIS   ", &keys.axes},
                   {"BITPIX  ", &keys.bits},
                   {"GCOUNT  ", &keys.groups},
                   {"PCOUNT  ", &keys.parameters}};
    for (unsigned k = 0; k < std::size(numbers); ++k)
        if (std::memcmp(card, numbers[k].name, 8) == 0) {
            if (!(keys.seen & 1u << k))
                *numbers[k].value = card_value(card);
            keys.seen |= 1u << k;
            return;
        }
    if (std::memcmp(card, "GROUPS  ", 8) == 0 && !(keys.seen & 16u)) {
        const char *value = card + 10;
        while (value < card + card_bytes - 1 && *value == ' ')
            ++value;
        keys.random_groups = *value == 'T';
        keys.seen |= 16u;
        return;
    }
    if (const long long n = axis_of(card))
        keys.sizes.emplace(n, card_value(card));  // the first one stays
}

// The bytes of the data after a header, as FITS counts them (GCOUNT
// groups of PCOUNT and the axes' pixels; a random groups' NAXIS1 of 0 is
// no axis); more than most is most + 1.
std::size_t data_bytes(const sizing_keys &keys, std::size_t most)
{
    if (keys.axes <= 0)
        return 0;
    const auto size_of = [&keys](long long n) {
        const auto found = keys.sizes.find(n);
        return found == keys.sizes.end() ? 0 : found->second;
    };
    const bool groups = keys.random_groups && size_of(1) == 0;
    unsigned long long pixels = 1;
    for (long long n = groups ? 2 : 1; n <= std::min(keys.axes, 999LL); ++n) {
        const long long size = size_of(n);
        if (size < 0 || __builtin_mul_overflow(
                            pixels, static_cast<unsigned long long>(size),
                            &pixels))
            return most + 1;
    }
    const long long bits = std::llabs(keys.bits);
    unsigned long long bytes = 0;
    if (keys.groups < 0 || keys.parameters < 0 ||
        __builtin_add_overflow(pixels,
                               static_cast<unsigned long long>(keys.parameters),
                               &bytes) ||
        __builtin_mul_overflow(bytes,
                               static_cast<unsigned long long>(keys.groups),
                               &bytes) ||
        __builtin_mul_overflow(bytes,
                               static_cast<unsigned long long>(bits / 8),
                               &bytes) ||
        bytes > most)
        return most + 1;
    return static_cast<std::size_t>(bytes);
}

// How far the headers of a gzipped file have been read, kept from one
// read of its stream to the next so that each card is scanned once.
struct header_reading {
    std::size_t at = 0;        // where the HDU being read starts
    std::size_t cards = 0;     // of its header, scanned (0: not begun)
    std::size_t hdus = 0;      // whose header is read
    std::size_t declared = 0;  // the end of the last of them
    sizing_keys keys;          // of the header being read
};

// Reads on through the headers that bytes hold. The bytes to have next
// into wanted: past bytes while a header is unfinished; else the extent
// that the headers declare, each HDU's header and data, and one block
// more, whatever follows the last. False with fault when the headers
// declare more than most bytes, or too many cards or HDUs.
bool read_headers(const std::vector<char> &bytes, std::size_t most,
                  header_reading &r, std::size_t &wanted, std::string &fault)
{
    while (r.at + fits_block <= bytes.size()) {
        const char *header = bytes.data() + r.at;
        if (r.cards == 0 &&
            std::memcmp(header, r.at == 0 ? "SIMPLE  =" : "XTENSION=", 9) != 0)
            break;
        for (; r.at + (r.cards + 1) * card_bytes <= bytes.size(); ++r.cards) {
            const char *card = header + r.cards * card_bytes;
            if (std::memcmp(card, "END     ", 8) == 0)
                break;
            if (r.cards == most_header_cards) {
                fault = formatted(_("gzipped, a header of more than %llu "
                                    "cards"),
                                  static_cast<unsigned long long>(
                                      most_header_cards));
                return false;
            }
            take_card(card, r.keys);
        }
        if (r.at + (r.cards + 1) * card_bytes > bytes.size()) {
            wanted = bytes.size() + fits_block;
            return true;
        }
        const std::size_t data = data_bytes(r.keys, most);
        if (data <= most)
            r.at += whole_blocks((r.cards + 1) * card_bytes) +
                    whole_blocks(data);
        if (data > most || r.at > most) {
            fault = formatted(_("gzipped, its headers declare more than "
                                "%llu bytes, its share of the memory "
                                "available"),
                              static_cast<unsigned long long>(most));
            return false;
        }
        if (++r.hdus > most_hdus) {
            fault = formatted(_("gzipped, more than %llu HDUs"),
                              static_cast<unsigned long long>(most_hdus));
            return false;
        }
        r.declared = r.at;
        r.cards = 0;
        r.keys = sizing_keys{};
    }
    wanted = r.at + fits_block;
    return true;
}

// Reads in up to wanted bytes of the gzip stream, its room grown twofold
// (up to most) so that reads a block at a time copy it a few times only;
// false with fault when the stream is broken.
bool read_stream(gzFile in, std::size_t wanted, std::size_t most,
                 std::vector<char> &bytes, std::string &fault)
{
    std::size_t got = bytes.size();
    if (wanted > bytes.capacity())
        bytes.reserve(std::min(most, std::max(wanted, 2 * bytes.capacity())));
    bytes.resize(wanted);
    while (got < wanted) {
        const auto ask = static_cast<unsigned>(
            std::min<std::size_t>(wanted - got, std::size_t{1} << 24));
        const int read = gzread(in, bytes.data() + got, ask);
        got += static_cast<std::size_t>(std::max(read, 0));
        // A stream cut short ends its last read with Z_BUF_ERROR.
        int code = Z_OK;
        const char *reason = gzerror(in, &code);
        if (read < 0 || (code != Z_OK && code != Z_STREAM_END)) {
            fault = formatted(_("gzipped, but its stream is broken (%s)"),
                              reason);
            return false;
        }
        if (read < static_cast<int>(ask))
            break;
    }
    bytes.resize(got);
    return true;
}

// False with fault when the stream of a file that begins as FITS does goes
// on past the bytes read.
bool ends_as_declared(gzFile in, const std::vector<char> &bytes,
                      std::string &fault)
{
    char more = 0;
    if (std::memcmp(bytes.data(), "SIMPLE  =", 9) != 0 ||
        gzread(in, &more, 1) <= 0)
        return true;
    fault = formatted(_("gzipped, it expands past %llu bytes, more than its "
                        "headers declare"),
                      static_cast<unsigned long long>(bytes.size()));
    return false;
}

// The gzipped FITS file expanded into bytes, no further than its headers
// declare and at most most_bytes: a few kilobytes of zeros may expand to
// gigabytes. False with fault when it would go past.
bool expand_gzipped(const std::string &path, std::size_t most_bytes,
                    std::vector<char> &bytes, std::string &fault)
{
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        fault = std::strerror(errno);
        return false;
    }
    gzbuffer(in, 1 << 17);
    // Far below what a size holds: no sum of sizes here overflows.
    most_bytes =
        std::min(most_bytes, std::numeric_limits<std::size_t>::max() / 4);
    bool read = true;
    header_reading headers;
    for (std::size_t wanted = fits_block;;) {
        if (wanted > most_bytes) {
            fault = formatted(_("gzipped, it expands past %llu bytes, its "
                                "share of the memory available"),
                              static_cast<unsigned long long>(most_bytes));
            read = false;
            break;
        }
        try {
            read = read_stream(in, wanted, most_bytes, bytes, fault);
        } catch (const std::bad_alloc &) {
            fault = _("gzipped, it expands past this machine's memory");
            read = false;
        }
        if (read && bytes.size() < headers.declared) {
            fault = _("gzipped, it ends before the data that its headers "
                      "declare");
            read = false;
        }
        if (!read || bytes.size() < wanted)
            break;
        read = read_headers(bytes, most_bytes, headers, wanted, fault);
        if (!read)
            break;
        if (wanted <= bytes.size()) {
            read = ends_as_declared(in, bytes, fault);
            break;
        }
    }
    gzclose(in);
    return read;
}

// What packs the file whole, by its first bytes: "gzip", another that
// cfitsio would expand without bound, or nothing.
std::string packing_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char start[4] = {};
    in.read(reinterpret_cast<char *>(start), sizeof start);
    if (start[0] == 0x1f && start[1] == 0x8b)
        return "gzip";
    if (start[0] == 0x1f && (start[1] == 0x9d || start[1] == 0xa0))
        return "compress";
    if (start[0] == 0x1f && start[1] == 0x1e)
        return "pack";
    if (std::memcmp(start, "PK\3\4", 4) == 0)
        return "zip";
    if (std::memcmp(start, "BZh", 3) == 0)
        return "bzip2";
    return "";
}

// A regular file that exists; else false with fault.
bool regular_file(const std::string &path, std::string &fault)
{
    struct stat file_stat;
    if (stat(path.c_str(), &file_stat) != 0) {
        fault = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(file_stat.st_mode)) {
        fault = S_ISDIR(file_stat.st_mode) ? _("a directory, not a file")
                                           : _("not a regular file");
        return false;
    }
    return true;
}

// A FITS file in memory: the bytes and what cfitsio holds of them.
struct fits_memory {
    std::vector<char> bytes;
    void *start = nullptr;
    std::size_t size = 0;
};

// The file opened, a gzipped one expanded into memory first.
bool open_frame(const std::string &path, std::size_t most_bytes,
                fits_memory &memory, fitsfile *&file, std::string &fault)
{
    const std::string packing = packing_of(path);
    if (!packing.empty() && packing != "gzip") {
        fault = formatted(_("compressed with %s: give it uncompressed or "
                            "gzipped"),
                          packing.c_str());
        return false;
    }
    if (packing == "gzip" &&
        !expand_gzipped(path, most_bytes, memory.bytes, fault))
        return false;
    int status = 0;
    if (packing == "gzip") {
        memory.start = memory.bytes.data();
        memory.size = memory.bytes.size();
        fits_open_memfile(&file, path.c_str(), READONLY, &memory.start,
                          &memory.size, 0, nullptr, &status);
    } else {
        // The name as it stands: no extended syntax ("x.fits[1]" is a
        // file).
        fits_open_diskfile(&file, path.c_str(), READONLY, &status);
    }
    if (status != 0) {
        fault = formatted(_("not a FITS file (%s)"),
                          fits_reason(status).c_str());
        if (file != nullptr) {
            int ignored = 0;
            fits_close_file(file, &ignored);
            file = nullptr;
        }
        return false;
    }
    return true;
}

// The image's sizes into image: a 2-axis image, or a 3-axis one of one
// plane or of three (RGB).
bool take_shape(int bitpix, int axes, const long sizes[4], frame &image,
                std::string &fault)
{
    if (!(axes == 2 || (axes == 3 && (sizes[2] == 1 || sizes[2] == 3)))) {
        fault = axes == 3
                    ? _("a 3-axis image whose third axis is neither 1 nor 3 "
                        "(RGB)")
                    : formatted(_("%d-axis image: give a 2-axis frame or an "
                                  "RGB cube"),
                                axes);
        return false;
    }
    image.width = sizes[0];
    image.height = sizes[1];
    image.planes = axes == 3 ? sizes[2] : 1;
    image.bitpix = bitpix;
    return true;
}

// What reading and measuring an image of count pixels takes, in bytes:
// its floats, a plane's copy of them and its mask, and for a
// tile-compressed image the largest tile that cfitsio expands (as doubles
// at most); SIZE_MAX when the file cannot tell.
std::size_t pixel_memory_bytes(fitsfile *file, unsigned long long count)
{
    constexpr unsigned long long per_pixel = 2 * sizeof(float) + 1;
    const unsigned long long most = std::numeric_limits<std::size_t>::max();
    unsigned long long bytes = 0, tile = 1;
    int status = 0;
    if (fits_is_compressed_image(file, &status)) {
        long sides[3] = {1, 1, 1};
        if (fits_get_tile_dim(file, 3, sides, &status) != 0)
            return most;
        for (const long side : sides)
            if (side < 0 || __builtin_mul_overflow(
                                tile, static_cast<unsigned long long>(side),
                                &tile))
                return most;
    } else {
        tile = 0;
    }
    if (__builtin_mul_overflow(count, per_pixel, &bytes) ||
        __builtin_mul_overflow(tile, sizeof(double), &tile) ||
        __builtin_add_overflow(bytes, tile, &bytes) || bytes > most)
        return most;
    return static_cast<std::size_t>(bytes);
}

// The image's pixels as floats, NaN where the file has none; refused when
// they would take more than most_bytes.
bool read_pixels(fitsfile *file, frame &image, std::size_t most_bytes,
                 std::string &fault)
{
    const long long count = static_cast<long long>(image.width) *
                            image.height * image.planes;
    float null_value = std::numeric_limits<float>::quiet_NaN();
    int any_null = 0, status = 0;
    const auto unreadable = [&] {
        fault = formatted(_("truncated or unreadable pixels (%s)"),
                          fits_reason(status).c_str());
        return false;
    };
    // SEP counts a plane's pixels in an int. A header may claim more
    // pixels than the file holds: its last one is read before room is
    // made for them all.
    if (static_cast<long long>(image.width) * image.height >
        std::numeric_limits<int>::max()) {
        fault = formatted(_("%ld x %ld pixels: too large to measure"),
                          image.width, image.height);
        return false;
    }
    // A compressed image of a few kilobytes may declare gigapixels.
    if (pixel_memory_bytes(file, static_cast<unsigned long long>(count)) >
        most_bytes) {
        fault = formatted(_("%ld x %ld pixels: more than its share of the "
                            "memory available (%llu bytes)"),
                          image.width, image.height,
                          static_cast<unsigned long long>(most_bytes));
        return false;
    }
    long last[3] = {image.width, image.height, image.planes};
    float last_pixel = 0;
    if (fits_read_pix(file, TFLOAT, last, 1, &null_value, &last_pixel,
                      &any_null, &status) != 0)
        return unreadable();
    try {
        image.pixels.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc &) {
        fault = formatted(_("%ld x %ld pixels: more than this machine's "
                            "memory holds"),
                          image.width, image.height);
        return false;
    }
    long first[3] = {1, 1, 1};
    if (fits_read_pix(file, TFLOAT, first, count, &null_value,
                      image.pixels.data(), &any_null, &status) != 0)
        return unreadable();
    return true;
}

// BIASSEC and TRIMSEC where they are sections inside the image; else
// noted and left out (the whole image measured, no overscan).
void read_sections(const fits_header &file, frame &image)
{
    for (const auto &[name, has, section] :
         {std::tuple{"BIASSEC", &image.has_biassec, &image.biassec},
          std::tuple{"TRIMSEC", &image.has_trimsec, &image.trimsec}}) {
        const std::string text = text_key(file, name);
        if (text.empty())
            continue;
        if (!parse_section(text, *section))
            image.notes.push_back(formatted(
                _("%s '%s' is not [x1:x2,y1:y2]: ignored"), name,
                text.c_str()));
        else if (section->x2 > image.width || section->y2 > image.height)
            image.notes.push_back(formatted(
                _("%s %s is outside the %ld x %ld image: ignored"), name,
                text.c_str(), image.width, image.height));
        else
            *has = true;
    }
}

// The gain in e-/ADU: EGAIN, else GAIN. N.I.N.A., SharpCap, ASIAIR and
// Ekos write GAIN as the camera's gain setting (100, 139) beside OFFSET,
// its offset setting, and EGAIN for e-/ADU: a GAIN beside either, or of
// 20 or more, is a setting.
void read_gain(const fits_header &file, frame &image)
{
    std::vector<frame_key> &unreadable = image.unreadable_keys;
    // Each read, that one there but not a number be said; OFFSET's value
    // is not used.
    image.gain = number_key(file, "EGAIN", NAN, unreadable);
    const double gain = number_key(file, "GAIN", NAN, unreadable);
    number_key(file, "OFFSET", NAN, unreadable);
    if (!std::isnan(image.gain)) {
        image.gain_key = "EGAIN";
        return;
    }
    if (std::isnan(gain))
        return;
    const char *beside = has_key(file, "EGAIN")    ? "EGAIN"
                         : has_key(file, "OFFSET") ? "OFFSET"
                                                   : nullptr;
    if (beside != nullptr) {
        image.gain_note = formatted(_("GAIN %g is a setting beside %s, not "
                                      "e-/ADU: ignored"),
                                    gain, beside);
    } else if (!(gain < 20)) {
        image.gain_note = formatted(_("GAIN %g is a setting (20 or more), "
                                      "not e-/ADU: ignored"),
                                    gain);
    } else if (!(gain > 0)) {
        // A capture program's lowest gain setting, not a gain.
        image.gain_note = formatted(_("GAIN %g is a setting (not positive), "
                                      "not e-/ADU: ignored"),
                                    gain);
    } else {
        image.gain = gain;
        image.gain_key = "GAIN";
    }
}

// BAYERPAT (else COLORTYP, which some capture programs write) as one of
// the four patterns, whatever its case and spaces; else noted, and the
// frame measured as mono. A COLORTYP of no pattern ("MONO") says nothing.
// XBAYROFF, YBAYROFF and ROWORDER place the pattern on the pixels.
void read_bayer(const fits_header &file, frame &image)
{
    std::string text = text_key(file, "BAYERPAT");
    const bool by_colortyp = text.find_first_not_of(' ') == std::string::npos;
    if (by_colortyp)
        text = text_key(file, "COLORTYP");
    if (text.find_first_not_of(' ') == std::string::npos)
        return;
    image.bayer = bayer_pattern_of(text);
    if (image.bayer.empty()) {
        if (!by_colortyp)
            image.notes.push_back(formatted(_("BAYERPAT '%s' is not RGGB, "
                                              "BGGR, GRBG or GBRG: measured "
                                              "as mono"),
                                            text.c_str()));
        return;
    }
    std::vector<frame_key> &unreadable = image.unreadable_keys;
    for (const auto &[name, offset] :
         {std::pair{"XBAYROFF", &image.bayer_x_offset},
          std::pair{"YBAYROFF", &image.bayer_y_offset}}) {
        const double value = number_key(file, name, 0, unreadable);
        if (value == std::nearbyint(value) && std::fabs(value) < 1e6)
            *offset = static_cast<long>(value);
        else
            image.notes.push_back(formatted(_("%s %g is not a whole number "
                                              "of pixels: read as 0"),
                                            name, value));
    }
    std::string order;
    for (const char c : text_key(file, "ROWORDER"))
        if (c != ' ')
            order += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    image.bottom_up = order == "BOTTOM-UP";
    if (!order.empty() && order != "BOTTOM-UP" && order != "TOP-DOWN")
        image.notes.push_back(formatted(_("ROWORDER '%s' is not TOP-DOWN or "
                                          "BOTTOM-UP: read as TOP-DOWN"),
                                        order.c_str()));
}

// The exposure, the pixel's binning and whether the frame was calibrated
// or stacked.
void read_taking(const fits_header &file, frame &image)
{
    std::vector<frame_key> &unreadable = image.unreadable_keys;
    for (const char *name : {"EXPTIME", "EXPOSURE", "EXP_TIME"}) {
        image.exposure_s = number_key(file, name, NAN, unreadable);
        if (!std::isnan(image.exposure_s)) {
            image.exposure_key = name;
            break;
        }
    }
    const double pedestal = number_key(file, "PEDESTAL", NAN, unreadable);
    image.offset_adu = -pedestal;
    image.calibrated = !text_key(file, "CALSTAT").empty();
    image.combined = number_key(file, "NCOMBINE", 1, unreadable);
    const double binning = number_key(file, "XBINNING", 1, unreadable);
    image.binning = binning >= 1 && binning <= 64
                        ? static_cast<int>(binning)
                        : 1;
    const double binning_y =
        number_key(file, "YBINNING", image.binning, unreadable);
    image.binning_y = binning_y >= 1 && binning_y <= 64
                          ? static_cast<int>(binning_y)
                          : image.binning;
}

// The image's header, where find_image has moved: an extension's
// inherits unless INHERIT = F.
fits_header header_of(fitsfile *file)
{
    fits_header header;
    header.file = file;
    fits_get_hdu_num(file, &header.hdu);
    int status = 0, inherit = 1;
    if (fits_read_key(file, TLOGICAL, "INHERIT", &inherit, nullptr,
                      &status) != 0)
        inherit = 1;
    header.inherit = header.hdu > 1 && inherit != 0;
    return header;
}

// The keys that say how the frame was taken.
void read_keys(const fits_header &file, frame &image)
{
    std::vector<frame_key> &unreadable = image.unreadable_keys;
    read_taking(file, image);
    read_gain(file, image);
    image.pixel_um = either_key(file, "XPIXSZ", "PIXSIZE1", unreadable);
    image.focal_mm = number_key(file, "FOCALLEN", NAN, unreadable);
    image.saturate_adu = either_key(file, "SATURATE", "DATAMAX", unreadable);
    image.read_noise_e = number_key(file, "RDNOISE", NAN, unreadable);
    read_bayer(file, image);
    image.filter = text_key(file, "FILTER");
    image.image_type = text_key(file, "IMAGETYP");
    image.gain_setting = text_key(file, "GAIN");
    image.offset_setting = text_key(file, "OFFSET");
    image.temperature_c = number_key(file, "CCD-TEMP", NAN, unreadable);
    image.date_avg = text_key(file, "DATE-AVG");
    image.date_obs = text_key(file, "DATE-OBS");
    // Capture programs write OBJCTRA/OBJCTDEC as text; RA/DEC are degrees.
    image.target_ra = text_key(file, "OBJCTRA");
    image.target_dec = text_key(file, "OBJCTDEC");
    if (image.target_ra.empty() || image.target_dec.empty()) {
        image.target_ra = text_key(file, "RA");
        image.target_dec = text_key(file, "DEC");
    }
    image.site_latitude = text_key(file, "SITELAT");
    image.site_longitude = text_key(file, "SITELONG");
    read_sections(file, image);
    if (image.bitpix > 0) {
        // The largest raw value of the type, as the image's own BZERO and
        // BSCALE scale it.
        std::vector<frame_key> ignored;
        const fits_header own{file.file, file.hdu, false};
        const double raw = image.bitpix == 8
                               ? 255.0
                               : std::ldexp(1.0, image.bitpix - 1) - 1;
        image.largest_adu = raw * number_key(own, "BSCALE", 1, ignored) +
                            number_key(own, "BZERO", 0, ignored);
    }
}

// What the machine has free: MemAvailable, SIZE_MAX when it cannot be
// told.
std::size_t free_memory_bytes()
{
    std::ifstream info("/proc/meminfo");
    std::string name;
    unsigned long long kib = 0;
    while (info >> name >> kib) {
        if (name == "MemAvailable:")
            return kib > std::numeric_limits<std::size_t>::max() / 1024
                       ? std::numeric_limits<std::size_t>::max()
                       : static_cast<std::size_t>(kib * 1024);
        info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES),
               page_bytes = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_bytes > 0)
        return static_cast<std::size_t>(pages) *
               static_cast<std::size_t>(page_bytes);
    return std::numeric_limits<std::size_t>::max();
}

// What RLIMIT_AS leaves the process past what it maps now; SIZE_MAX
// without a bound.
std::size_t address_space_left_bytes()
{
    rlimit bound{};
    if (getrlimit(RLIMIT_AS, &bound) != 0 || bound.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const std::size_t mapped =
        pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bound.rlim_cur > mapped ? static_cast<std::size_t>(bound.rlim_cur) -
                                         mapped
                                   : 0;
}

}  // namespace

bool parse_section(const std::string &text, frame_section &section)
{
    char end = 0;
    return std::sscanf(text.c_str(), " [%ld:%ld,%ld:%ld%c", &section.x1,
                       &section.x2, &section.y1, &section.y2, &end) == 5 &&
           end == ']' && section.x1 >= 1 && section.y1 >= 1 &&
           section.x1 <= section.x2 && section.y1 <= section.y2;
}

std::size_t available_memory_bytes()
{
    return std::min(free_memory_bytes(), address_space_left_bytes());
}

bool read_frame(const std::string &path, frame &image, std::string &fault,
                std::size_t most_bytes)
{
    image = frame{};
    image.path = path;
    if (!regular_file(path, fault))
        return false;
    fits_memory memory;
    fitsfile *file = nullptr;
    if (!open_frame(path, most_bytes, memory, file, fault))
        return false;
    int bitpix = 0, axes = 0;
    long sizes[4] = {1, 1, 1, 1};
    // The expanded bytes stay while the pixels are read.
    const std::size_t held = memory.bytes.capacity();
    const std::size_t pixel_bytes = most_bytes > held ? most_bytes - held : 0;
    const bool read = find_image(file, bitpix, axes, sizes, fault) &&
                      take_shape(bitpix, axes, sizes, image, fault) &&
                      read_pixels(file, image, pixel_bytes, fault);
    if (read)
        read_keys(header_of(file), image);
    int ignored = 0;
    fits_close_file(file, &ignored);
    if (!read)
        image.pixels.clear();
    return read;
}

bool read_frame_keys(const std::string &path, frame &image,
                     std::string &fault)
{
    image = frame{};
    image.path = path;
    if (!regular_file(path, fault))
        return false;
    fits_memory memory;
    fitsfile *file = nullptr;
    if (!open_frame(path, available_memory_bytes(), memory, file, fault))
        return false;
    int bitpix = 0, axes = 0;
    long sizes[4] = {1, 1, 1, 1};
    const bool read = find_image(file, bitpix, axes, sizes, fault) &&
                      take_shape(bitpix, axes, sizes, image, fault);
    if (read)
        read_keys(header_of(file), image);
    int ignored = 0;
    fits_close_file(file, &ignored);
    return read;
}
