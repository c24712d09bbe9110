#include "frame.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>

#include <fitsio.h>
#include <libintl.h>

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

double number_key(fitsfile *file, const char *name, double fallback = NAN)
{
    int status = 0;
    double value = 0;
    if (fits_read_key(file, TDOUBLE, name, &value, nullptr, &status) != 0)
        return fallback;
    return value;
}

std::string text_key(fitsfile *file, const char *name)
{
    int status = 0;
    char value[FLEN_VALUE] = {};
    if (fits_read_key(file, TSTRING, name, value, nullptr, &status) != 0)
        return "";
    return value;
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

}  // namespace

bool parse_section(const std::string &text, frame_section &section)
{
    char end = 0;
    return std::sscanf(text.c_str(), " [%ld:%ld,%ld:%ld%c", &section.x1,
                       &section.x2, &section.y1, &section.y2, &end) == 5 &&
           end == ']' && section.x1 >= 1 && section.y1 >= 1 &&
           section.x1 <= section.x2 && section.y1 <= section.y2;
}

bool read_frame(const std::string &path, frame &image, std::string &fault)
{
    image = frame{};
    image.path = path;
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
    fitsfile *file = nullptr;
    int status = 0;
    // The name as it stands: no extended syntax ("x.fits[1]" is a file).
    if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) {
        fault = formatted(_("not a FITS file (%s)"),
                          fits_reason(status).c_str());
        if (file != nullptr) {
            int ignored = 0;
            fits_close_file(file, &ignored);
        }
        return false;
    }
    int bitpix = 0, axes = 0;
    long sizes[4] = {1, 1, 1, 1};
    bool read = find_image(file, bitpix, axes, sizes, fault);
    if (read && !(axes == 2 || (axes == 3 && sizes[2] == 3))) {
        fault = axes == 3
                    ? _("a 3-axis image whose third axis is not 3 (RGB)")
                    : formatted(_("%d-axis image: give a 2-axis frame or an "
                                  "RGB cube"),
                                axes);
        read = false;
    }
    if (read) {
        image.width = sizes[0];
        image.height = sizes[1];
        image.planes = axes == 3 ? 3 : 1;
        image.bitpix = bitpix;
        const long long count = static_cast<long long>(image.width) *
                                image.height * image.planes;
        float null_value = std::numeric_limits<float>::quiet_NaN();
        int any_null = 0;
        // SEP counts a plane's pixels in an int. A header may claim more
        // pixels than the file holds: its last one is read before room is
        // made for them all.
        const auto unreadable = [&] {
            fault = formatted(_("truncated or unreadable pixels (%s)"),
                              fits_reason(status).c_str());
            read = false;
        };
        long last[3] = {image.width, image.height, image.planes};
        float last_pixel = 0;
        if (static_cast<long long>(image.width) * image.height >
            std::numeric_limits<int>::max()) {
            fault = formatted(_("%ld x %ld pixels: too large to measure"),
                              image.width, image.height);
            read = false;
        } else if (fits_read_pix(file, TFLOAT, last, 1, &null_value,
                                 &last_pixel, &any_null, &status) != 0) {
            unreadable();
        } else {
            try {
                image.pixels.resize(static_cast<std::size_t>(count));
            } catch (const std::bad_alloc &) {
                fault = formatted(_("%ld x %ld pixels: more than this "
                                    "machine's memory holds"),
                                  image.width, image.height);
                read = false;
            }
        }
        long first[3] = {1, 1, 1};
        if (read && fits_read_pix(file, TFLOAT, first, count, &null_value,
                                  image.pixels.data(), &any_null,
                                  &status) != 0)
            unreadable();
    }
    if (read) {
        image.exposure_s = number_key(file, "EXPTIME",
                                      number_key(file, "EXPOSURE"));
        image.gain = number_key(file, "GAIN", number_key(file, "EGAIN"));
        image.offset_adu = number_key(file, "OFFSET",
                                      number_key(file, "PEDESTAL"));
        image.pixel_um = number_key(file, "XPIXSZ",
                                    number_key(file, "PIXSIZE1"));
        image.focal_mm = number_key(file, "FOCALLEN");
        image.saturate_adu = number_key(file, "SATURATE");
        image.read_noise_e = number_key(file, "RDNOISE");
        const double binning = number_key(file, "XBINNING", 1);
        image.binning = binning >= 1 && binning <= 64
                            ? static_cast<int>(binning)
                            : 1;
        image.bayer = text_key(file, "BAYERPAT");
        const std::string biassec = text_key(file, "BIASSEC");
        const std::string trimsec = text_key(file, "TRIMSEC");
        image.has_biassec =
            !biassec.empty() && parse_section(biassec, image.biassec);
        image.has_trimsec =
            !trimsec.empty() && parse_section(trimsec, image.trimsec);
        if (!biassec.empty() && !image.has_biassec) {
            fault = formatted(_("%s '%s' is not [x1:x2,y1:y2]"), "BIASSEC",
                              biassec.c_str());
            read = false;
        }
        if (!trimsec.empty() && !image.has_trimsec) {
            fault = formatted(_("%s '%s' is not [x1:x2,y1:y2]"), "TRIMSEC",
                              trimsec.c_str());
            read = false;
        }
        for (const auto &[has, section, name] :
             {std::tuple{image.has_biassec, image.biassec, "BIASSEC"},
              std::tuple{image.has_trimsec, image.trimsec, "TRIMSEC"}})
            if (read && has &&
                (section.x2 > image.width || section.y2 > image.height)) {
                fault = formatted(_("%s is outside the image"), name);
                read = false;
            }
        if (bitpix > 0) {
            // The largest raw value of the type, as BZERO and BSCALE scale it.
            const double raw = bitpix == 8 ? 255.0
                                           : std::ldexp(1.0, bitpix - 1) - 1;
            image.largest_adu = raw * number_key(file, "BSCALE", 1) +
                                number_key(file, "BZERO", 0);
        }
    }
    int ignored = 0;
    fits_close_file(file, &ignored);
    if (!read)
        image.pixels.clear();
    return read;
}
