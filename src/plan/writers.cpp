#include "writers.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "number_field.h"

namespace {

// A table column: a name and a unit on two header lines, right-aligned.
struct table_column {
    const char *name;
    const char *unit;
    int width;
};

const table_column fwhm_column = {"FWHM", "arcsec", 7};
const table_column aperture_column = {"aperture", "mm", 8};
const table_column ratio_column = {"F/D", "", 6};
const table_column pixel_column = {"pixel", "um", 6};
const table_column exposure_column = {"exposure", "s", 9};
const table_column count_column = {"count", "", 6};
const table_column focal_column = {"focal", "mm", 7};
const table_column scale_column = {"scale", "arcsec", 7};
const table_column sampling_column = {"FWHM", "pixels", 7};
const table_column sub_column = {"sub-exp.", "s", 9};
const table_column magnitude_column = {"limiting", "mag", 9};

table_column camera_column(quantity q)
{
    switch (q) {
    case quantity::read_noise:
        return {"read", "e-", 6};
    case quantity::dark:
        return {"dark", "e-/s", 7};
    case quantity::sky:
        return {"sky", "mag/as2", 8};
    default:
        return {"SNR", "", 5};
    }
}

std::vector<table_column> table_columns(const column_set &columns)
{
    std::vector<table_column> all = {fwhm_column, aperture_column,
                                     ratio_column, pixel_column};
    for (quantity q : columns.camera_terms)
        all.push_back(camera_column(q));
    for (const table_column &c :
         {exposure_column, count_column, focal_column, scale_column,
          sampling_column, sub_column, magnitude_column})
        all.push_back(c);
    return all;
}

void write_cells(std::FILE *out, const std::vector<table_column> &layout,
                 const std::vector<std::string> &cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string &cell = cells[i];
        const std::size_t width = static_cast<std::size_t>(layout[i].width);
        line += i == 0 ? "" : "  ";
        if (cell.size() < width)
            line.append(width - cell.size(), ' ');
        line += cell;
    }
    line += '\n';
    std::fputs(line.c_str(), out);
}

std::string printed(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string general(double value) { return printed("%.6g", value); }

// Exposure times to a tenth of a second, or to three figures below one.
std::string seconds(double value)
{
    return printed(value >= 1 ? "%.1f" : "%.3g", value);
}

}  // namespace

column_set columns_of(const plan_request &request)
{
    column_set columns;
    for (quantity q : {quantity::read_noise, quantity::dark, quantity::sky,
                       quantity::snr})
        if (request.has(q))
            columns.camera_terms.push_back(q);
    return columns;
}

void write_table_header(std::FILE *out, const column_set &columns)
{
    const std::vector<table_column> layout = table_columns(columns);
    std::vector<std::string> names, units;
    for (const table_column &c : layout) {
        names.push_back(c.name);
        units.push_back(c.unit);
    }
    write_cells(out, layout, names);
    write_cells(out, layout, units);
}

void write_table_row(std::FILE *out, const column_set &columns,
                     const plan_row &row)
{
    std::vector<std::string> cells = {
        general(row[quantity::fwhm]),
        general(shown_value(quantity::aperture, row[quantity::aperture])),
        general(row[quantity::focal_ratio]), general(row[quantity::pixel])};
    for (quantity q : columns.camera_terms)
        cells.push_back(general(row[q]));
    cells.push_back(seconds(row[quantity::exposure]));
    cells.push_back(std::to_string(row.exposure_count));
    cells.push_back(
        general(shown_value(quantity::focal_length, row.focal_length_cm)));
    cells.push_back(printed("%.3f", row.pixel_arcsec));
    cells.push_back(printed("%.2f", row.fwhm_pixels));
    cells.push_back(seconds(row.sub_exposure_s));
    cells.push_back(printed("%.2f", row.limiting_magnitude));
    write_cells(out, table_columns(columns), cells);
}

csv_writer::csv_writer(std::FILE *out, const column_set &columns)
    : out_(out), columns_(columns), fields_(11 + columns.camera_terms.size())
{
}

void csv_writer::write_header()
{
    std::string header =
        "fwhm_arcsec,aperture_cm,focal_ratio,pixel_microns,exposure_s,"
        "exposure_count";
    for (quantity q : columns_.camera_terms)
        header += q == quantity::read_noise ? ",read_noise_e"
                  : q == quantity::dark     ? ",dark_e_per_s"
                  : q == quantity::sky      ? ",sky_mag_per_arcsec2"
                                            : ",snr";
    header += ",focal_length_cm,pixel_arcsec,fwhm_pixels,sub_exposure_s,"
              "limiting_magnitude\r\n";
    std::fputs(header.c_str(), out_);
}

void csv_writer::put(const char *text, std::size_t length)
{
    if (used_ > row_start_)
        buffer_[used_++] = ',';
    // A whole slot at once, which the compiler copies in two moves; only
    // length characters of it count.
    std::memcpy(buffer_ + used_, text, sizeof cached_text::text);
    used_ += length;
}

void csv_writer::flush()
{
    fwrite_unlocked(buffer_, 1, used_, out_);
    used_ = 0;
}

template <typename Format>
void csv_writer::put_cached(cached_field &field, double value, Format format)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    cached_text &slot = field.slots[(bits ^ (bits >> 29) ^ (bits >> 47)) % 64];
    if (!slot.valid || slot.bits != bits) {
        slot.length = static_cast<unsigned char>(format(value, slot.text));
        slot.bits = bits;
        slot.valid = true;
    }
    put(slot.text, slot.length);
}

namespace {

std::size_t shortest(double value, char *text)
{
    return static_cast<std::size_t>(std::to_chars(text, text + 32, value).ptr -
                                    text);
}

}  // namespace

std::size_t maglim_number(double value, char *text)
{
    // to_chars with a precision converts exactly as printf does, in the
    // C locale, but in lower case.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits - 1,
                                      std::fabs(value),
                                      std::chars_format::general, 9);
    *result.ptr = '\0';
    for (char *c = digits; c < result.ptr; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    const number_text field = number_field_of_digits(value, digits);
    const char *start = field.text;
    while (*start == ' ')
        ++start;
    const std::size_t length = std::strlen(start);
    std::memcpy(text, start, length + 1);
    return length;
}

void csv_writer::write_row(const plan_row &row)
{
    row_start_ = used_;
    std::size_t f = 0;
    for (quantity q : {quantity::fwhm, quantity::aperture,
                       quantity::focal_ratio, quantity::pixel,
                       quantity::exposure})
        put_cached(fields_[f++], row[q], shortest);
    char count[sizeof cached_text::text] = {};
    const auto count_end =
        std::to_chars(count, count + sizeof count, row.exposure_count).ptr;
    put(count, static_cast<std::size_t>(count_end - count));
    for (quantity q : columns_.camera_terms)
        put_cached(fields_[f++], row[q], shortest);
    put_cached(fields_[f++], row.focal_length_cm, shortest);
    put_cached(fields_[f++], row.pixel_arcsec, maglim_number);
    put_cached(fields_[f++], row.fwhm_pixels, shortest);
    put_cached(fields_[f++], row.sub_exposure_s, shortest);
    put_cached(fields_[f++], row.limiting_magnitude, maglim_number);
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    if (used_ > sizeof buffer_ - row_room)
        flush();
}
