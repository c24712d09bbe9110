#include "frame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <tuple>

#include <fitsio.h>
#include <libintl.h>
#include <zlib.h>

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

std::string text_key(fitsfile *file, const char *name)
{
    int status = 0;
    char value[FLEN_VALUE] = {};
    if (fits_read_key(file, TSTRING, name, value, nullptr, &status) != 0)
        return "";
    return value;
}

// The header's number, else fallback; a key there but not a number is
// kept in unreadable.
double number_key(fitsfile *file, const char *name, double fallback,
                  std::vector<frame_key> &unreadable)
{
    int status = 0;
    double value = 0;
    if (fits_read_key(file, TDOUBLE, name, &value, nullptr, &status) == 0)
        return value;
    if (status != KEY_NO_EXIST)
        unreadable.push_back({name, text_key(file, name)});
    return fallback;
}

// The first of two keys that the header has as a number, or NaN.
double either_key(fitsfile *file, const char *name, const char *other,
                  std::vector<frame_key> &unreadable)
{
    const double value = number_key(file, name, NAN, unreadable);
    return std::isnan(value) ? number_key(file, other, NAN, unreadable)
                             : value;
}

// The first HDU that holds an image with pixels, or false.
bool find_image(fitsfile *file, int &bitpix, int &axes, long sizes[4],
                std::string &fault)
{
    int count = 0, status = 0;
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
        if (fits_get_img_param(file, 4, &bitpix, &axes, sizes, &status) != 0) {
            fault = fits_reason(status);
            return false;
        }
        if (axes > 0)
            return true;
    }
    fault = _("no image in it (NAXIS 0 and no image extension)");
    return false;
}

constexpr std::size_t fits_block = 2880, card_bytes = 80;

std::size_t whole_blocks(std::size_t bytes)
{
    return (bytes + fits_block - 1) / fits_block * fits_block;
}

// The whole number that a header's key holds in its count cards, or
// fallback.
long long card_number(const char *cards, std::size_t count, const char *key,
                      long long fallback)
{
    char name[9];
    std::snprintf(name, sizeof name, "%-8s", key);
    for (std::size_t c = 0; c < count; ++c) {
        const char *card = cards + c * card_bytes;
        if (std::memcmp(card, name, 8) != 0 || card[8] != '=')
            continue;
        char value[card_bytes - 9];
        std::memcpy(value, card + 10, sizeof value - 1);
        value[sizeof value - 1] = '\0';
        return std::strtoll(value, nullptr, 10);
    }
    return fallback;
}

// The bytes of the data after a header of count cards, as FITS counts
// them (GCOUNT groups of PCOUNT and the axes' pixels); more than most is
// most + 1.
std::size_t data_bytes(const char *cards, std::size_t count, std::size_t most)
{
    const long long axes = card_number(cards, count, "NAXIS", 0);
    if (axes <= 0)
        return 0;
    unsigned long long pixels = 1;
    for (long long n = 1; n <= std::min(axes, 999LL); ++n) {
        const std::string key = "NAXIS" + std::to_string(n);
        const long long size = card_number(cards, count, key.c_str(), 0);
        if (size < 0 || __builtin_mul_overflow(
                            pixels, static_cast<unsigned long long>(size),
                            &pixels))
            return most + 1;
    }
    const long long bits = std::llabs(card_number(cards, count, "BITPIX", 8));
    const long long groups = card_number(cards, count, "GCOUNT", 1),
                    parameters = card_number(cards, count, "PCOUNT", 0);
    unsigned long long bytes = 0;
    if (groups < 0 || parameters < 0 ||
        __builtin_add_overflow(pixels,
                               static_cast<unsigned long long>(parameters),
                               &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<unsigned long long>(groups),
                               &bytes) ||
        __builtin_mul_overflow(bytes,
                               static_cast<unsigned long long>(bits / 8),
                               &bytes) ||
        bytes > most)
        return most + 1;
    return static_cast<std::size_t>(bytes);
}

// How far the FITS file whose first blocks are bytes reaches by its
// headers: each HDU's header and data and then one block more, whatever
// follows the last. Past bytes where a header is still to be read. The end
// of the last HDU whose header is read into declared.
std::size_t declared_extent(const std::vector<char> &bytes, std::size_t most,
                            std::size_t &declared)
{
    std::size_t at = 0;
    declared = 0;
    while (at + fits_block <= bytes.size()) {
        const char *header = bytes.data() + at;
        if (std::memcmp(header, at == 0 ? "SIMPLE  =" : "XTENSION=", 9) != 0)
            return at + fits_block;
        std::size_t cards = 0;
        while (at + (cards + 1) * card_bytes <= bytes.size() &&
               std::memcmp(header + cards * card_bytes, "END     ", 8) != 0)
            ++cards;
        if (at + (cards + 1) * card_bytes > bytes.size())
            return bytes.size() + fits_block;
        const std::size_t data = data_bytes(header, cards, most);
        if (data > most)
            return most + 1;
        at += whole_blocks((cards + 1) * card_bytes) + whole_blocks(data);
        if (at > most)
            return most + 1;
        declared = at;
    }
    return at + fits_block;
}

// Reads in up to wanted bytes of the gzip stream; false with fault when
// the stream is broken.
bool read_stream(gzFile in, std::size_t wanted, std::vector<char> &bytes,
                 std::string &fault)
{
    std::size_t got = bytes.size();
    bytes.reserve(wanted);  // no more than that, nor twice over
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
    std::size_t declared = 0;
    for (std::size_t wanted = fits_block;;) {
        if (wanted > most_bytes) {
            fault = formatted(_("gzipped, it expands past %llu bytes, its "
                                "share of the memory available"),
                              static_cast<unsigned long long>(most_bytes));
            read = false;
            break;
        }
        try {
            read = read_stream(in, wanted, bytes, fault);
        } catch (const std::bad_alloc &) {
            fault = _("gzipped, it expands past this machine's memory");
            read = false;
        }
        if (read && bytes.size() < declared) {
            fault = _("gzipped, it ends before the data that its headers "
                      "declare");
            read = false;
        }
        if (!read || bytes.size() < wanted)
            break;
        const std::size_t extent =
            declared_extent(bytes, most_bytes, declared);
        char more = 0;
        if (extent <= bytes.size()) {
            if (std::memcmp(bytes.data(), "SIMPLE  =", 9) == 0 &&
                gzread(in, &more, 1) > 0) {
                const auto read_bytes =
                    static_cast<unsigned long long>(bytes.size());
                fault = formatted(_("gzipped, it expands past %llu bytes, "
                                    "more than its headers declare"),
                                  read_bytes);
                read = false;
            }
            break;
        }
        wanted = extent;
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

// The image's pixels as floats, NaN where the file has none.
bool read_pixels(fitsfile *file, frame &image, std::string &fault)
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

// BIASSEC and TRIMSEC, which must be sections inside the image.
bool read_sections(fitsfile *file, frame &image, std::string &fault)
{
    const std::string biassec = text_key(file, "BIASSEC");
    const std::string trimsec = text_key(file, "TRIMSEC");
    image.has_biassec =
        !biassec.empty() && parse_section(biassec, image.biassec);
    image.has_trimsec =
        !trimsec.empty() && parse_section(trimsec, image.trimsec);
    for (const auto &[text, has, name] :
         {std::tuple{&biassec, image.has_biassec, "BIASSEC"},
          std::tuple{&trimsec, image.has_trimsec, "TRIMSEC"}})
        if (!text->empty() && !has) {
            fault = formatted(_("%s '%s' is not [x1:x2,y1:y2]"), name,
                              text->c_str());
            return false;
        }
    for (const auto &[has, section, name] :
         {std::tuple{image.has_biassec, image.biassec, "BIASSEC"},
          std::tuple{image.has_trimsec, image.trimsec, "TRIMSEC"}})
        if (has && (section.x2 > image.width || section.y2 > image.height)) {
            fault = formatted(_("%s is outside the image"), name);
            return false;
        }
    return true;
}

// The keys that say how the frame was taken.
bool read_keys(fitsfile *file, frame &image, std::string &fault)
{
    std::vector<frame_key> &unreadable = image.unreadable_keys;
    image.exposure_s = either_key(file, "EXPTIME", "EXPOSURE", unreadable);
    image.gain = either_key(file, "GAIN", "EGAIN", unreadable);
    image.offset_adu = either_key(file, "OFFSET", "PEDESTAL", unreadable);
    image.pixel_um = either_key(file, "XPIXSZ", "PIXSIZE1", unreadable);
    image.focal_mm = number_key(file, "FOCALLEN", NAN, unreadable);
    image.saturate_adu = number_key(file, "SATURATE", NAN, unreadable);
    image.read_noise_e = number_key(file, "RDNOISE", NAN, unreadable);
    const double binning = number_key(file, "XBINNING", 1, unreadable);
    image.binning = binning >= 1 && binning <= 64
                        ? static_cast<int>(binning)
                        : 1;
    image.bayer = text_key(file, "BAYERPAT");
    if (!read_sections(file, image, fault))
        return false;
    if (image.bitpix > 0) {
        // The largest raw value of the type, as BZERO and BSCALE scale it.
        std::vector<frame_key> ignored;
        const double raw = image.bitpix == 8
                               ? 255.0
                               : std::ldexp(1.0, image.bitpix - 1) - 1;
        image.largest_adu = raw * number_key(file, "BSCALE", 1, ignored) +
                            number_key(file, "BZERO", 0, ignored);
    }
    return true;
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
    const bool read = find_image(file, bitpix, axes, sizes, fault) &&
                      take_shape(bitpix, axes, sizes, image, fault) &&
                      read_pixels(file, image, fault) &&
                      read_keys(file, image, fault);
    int ignored = 0;
    fits_close_file(file, &ignored);
    if (!read)
        image.pixels.clear();
    return read;
}
