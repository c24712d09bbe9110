// FITS files made pixel by pixel for the measures' tests: any cfitsio
// image type and axes, the header's keys as numbers or text, NaN written
// as NaN in a float image and as BLANK in an integer one; a sky of
// Gaussian noise and stars sampled at the pixels' centres.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fitsio.h>

struct fits_key {
    std::string name;
    double number = NAN;
    std::string text = {};  // a text key when not empty
    int logical = -1;       // a logical key, T (1) or F (0), when not -1
};

struct fits_image {
    int type = FLOAT_IMG;        // BYTE_IMG, SHORT_IMG, USHORT_IMG, ...
    std::vector<long> sizes;     // NAXIS1, NAXIS2, ...
    std::vector<double> pixels;  // in ADU, BZERO applied
    std::vector<fits_key> keys;
};

// The raw value written for BLANK in an integer image.
constexpr long fixture_blank = -32768;

inline void write_keys(fitsfile *file, const std::vector<fits_key> &keys,
                       int &status)
{
    for (const fits_key &key : keys) {
        if (key.logical >= 0) {
            int value = key.logical;
            fits_update_key(file, TLOGICAL, key.name.c_str(), &value, nullptr,
                            &status);
        } else if (!key.text.empty()) {
            fits_update_key(file, TSTRING, key.name.c_str(),
                            const_cast<char *>(key.text.c_str()), nullptr,
                            &status);
        } else {
            double number = key.number;
            fits_update_key(file, TDOUBLE, key.name.c_str(), &number, nullptr,
                            &status);
        }
    }
}

// The image into the HDU being written: its keys and its pixels.
inline void write_image(fitsfile *file, const fits_image &image, int &status)
{
    std::vector<long> sizes = image.sizes;
    fits_create_img(file, image.type, static_cast<int>(sizes.size()),
                    sizes.data(), &status);
    write_keys(file, image.keys, status);
    std::vector<double> pixels = image.pixels;
    std::vector<long> first(sizes.size(), 1);
    if (image.type > 0) {
        // An integer image: NaN as BLANK, which cfitsio writes for the
        // value given as null.
        long blank = fixture_blank;
        fits_update_key(file, TLONG, "BLANK", &blank, nullptr, &status);
        double null_value = -1e30;
        for (double &p : pixels)
            if (std::isnan(p))
                p = null_value;
        fits_write_pixnull(file, TDOUBLE, first.data(),
                           static_cast<long long>(pixels.size()), pixels.data(),
                           &null_value, &status);
    } else {
        fits_write_pix(file, TDOUBLE, first.data(),
                       static_cast<long long>(pixels.size()), pixels.data(),
                       &status);
    }
}

inline bool write_fits(const std::string &path, const fits_image &image)
{
    fitsfile *file = nullptr;
    int status = 0;
    const std::string target = "!" + path;
    fits_create_file(&file, target.c_str(), &status);
    write_image(file, image, status);
    fits_close_file(file, &status);
    return status == 0;
}

// The image in an extension after a primary HDU of keys alone (NAXIS 0),
// as observatories write each detector of a mosaic.
inline bool write_fits_extension(const std::string &path,
                                 const std::vector<fits_key> &primary_keys,
                                 const fits_image &image)
{
    fitsfile *file = nullptr;
    int status = 0;
    const std::string target = "!" + path;
    fits_create_file(&file, target.c_str(), &status);
    fits_create_img(file, BYTE_IMG, 0, nullptr, &status);
    write_keys(file, primary_keys, status);
    write_image(file, image, status);
    fits_close_file(file, &status);
    return status == 0;
}

// A flat sky of level ADU with Gaussian noise of noise ADU, whole ADU
// where whole is set.
inline std::vector<double> sky_field(long width, long height, double level,
                                     double noise, unsigned seed,
                                     bool whole = true)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, noise);
    std::vector<double> pixels(static_cast<std::size_t>(width * height));
    for (double &p : pixels) {
        p = level + normal(random);
        if (whole)
            p = std::nearbyint(p);
    }
    return pixels;
}

// A Gaussian star of FWHM fwhm added at the centre of pixel (x0, y0),
// 0-based: peak ADU more at its centre.
inline void add_star(std::vector<double> &pixels, long width, long x0, long y0,
                     double peak, double fwhm = 3.5)
{
    const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    const long height = static_cast<long>(pixels.size()) / width;
    for (long y = y0 - 12; y <= y0 + 12; ++y)
        for (long x = x0 - 12; x <= x0 + 12; ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const double r2 = static_cast<double>((x - x0) * (x - x0) +
                                                  (y - y0) * (y - y0));
            pixels[static_cast<std::size_t>(y * width + x)] +=
                std::nearbyint(peak * std::exp(-r2 / (2 * sigma * sigma)));
        }
}

// A header of 80-character cards ("NAXIS   =                    2"), END
// and blanks to a whole block of 2880 bytes.
inline std::string fits_header(const std::vector<std::string> &cards)
{
    std::string header;
    for (std::string card : cards) {
        card.resize(80, ' ');
        header += card;
    }
    header += "END";
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    return header;
}

// The 80-character card of a key and its value, written as FITS writes
// numbers and T.
inline std::string fits_card(const std::string &key, const std::string &value)
{
    std::string card = key;
    card.resize(8, ' ');
    card += "= " +
            std::string(20 - std::min<std::size_t>(20, value.size()), ' ') +
            value;
    card.resize(80, ' ');
    return card;
}

// A tile-compressed image (GZIP_1) of width x height 8-bit pixels in tiles
// of tile_rows rows (height a whole number of them), as cfitsio and fpack
// write one: a BINTABLE whose every row points at the one tile given,
// gzipped_tile (width x tile_rows bytes, gzipped). A few kilobytes that
// declare gigabytes.
inline std::string tile_compressed_file(long width, long height,
                                        long tile_rows,
                                        const std::string &gzipped_tile)
{
    const long rows = height / tile_rows;
    const std::string tile_bytes = std::to_string(gzipped_tile.size());
    std::string file =
        fits_header({fits_card("SIMPLE", "T"), fits_card("BITPIX", "8"),
                     fits_card("NAXIS", "0"), fits_card("EXTEND", "T")}) +
        fits_header({"XTENSION= 'BINTABLE'", fits_card("BITPIX", "8"),
                     fits_card("NAXIS", "2"), fits_card("NAXIS1", "8"),
                     fits_card("NAXIS2", std::to_string(rows)),
                     fits_card("PCOUNT", tile_bytes), fits_card("GCOUNT", "1"),
                     fits_card("TFIELDS", "1"), "TTYPE1  = 'COMPRESSED_DATA'",
                     "TFORM1  = '1PB(" + tile_bytes + ")'",
                     fits_card("ZIMAGE", "T"), fits_card("ZBITPIX", "8"),
                     fits_card("ZNAXIS", "2"),
                     fits_card("ZNAXIS1", std::to_string(width)),
                     fits_card("ZNAXIS2", std::to_string(height)),
                     fits_card("ZTILE1", std::to_string(width)),
                     fits_card("ZTILE2", std::to_string(tile_rows)),
                     "ZCMPTYPE= 'GZIP_1  '", fits_card("EXPTIME", "10.0")});
    // Each row's descriptor: the tile's size and its place in the heap,
    // big-endian.
    const auto size = static_cast<unsigned long>(gzipped_tile.size());
    const char descriptor[8] = {
        static_cast<char>(size >> 24), static_cast<char>(size >> 16),
        static_cast<char>(size >> 8),  static_cast<char>(size), 0, 0, 0, 0};
    std::string data;
    for (long r = 0; r < rows; ++r)
        data.append(descriptor, sizeof descriptor);
    data += gzipped_tile;
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    return file + data;
}
