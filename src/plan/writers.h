// The two ways of writing plans: a table to read, CSV for programs. Both
// write one row per call, as the plans are computed, into a buffer handed
// to the stream 64 KiB at a time, with no allocation per row.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "columns.h"
#include "options.h"
#include "sweep.h"

// A column's text for a value: the cell_form's, or where that would not
// fit in width characters, an exponent form that does (3.63e+67). Returns
// its length, at most width (7 to 31); text holds at least 32 characters.
std::size_t table_cell(double value, cell_form form, int width, char *text);

// value in format with precision figures (after the point, or significant),
// fewer down to least_precision where that is wider than width, else in an
// exponent form of as many figures as fit (7 characters always do). Writes
// no '\0'; returns the length.
std::size_t fitted_number(double value, std::chars_format format,
                          int precision, int least_precision, int width,
                          char *text);

// maglim's number field of value without its leading blanks (17.6515111,
// -0.5, INF), the same text as number_field's but faster to make. Returns
// its length; text holds at least 24 characters.
std::size_t maglim_number(double value, char *text);

// The texts of a column's recent values, by the bits of the value: in a
// sweep a column mostly repeats its last value, or cycles through a few,
// and each is formatted once.
class text_cache {
public:
    struct text {
        std::uint64_t bits;
        bool valid = false;
        unsigned char length;
        char characters[32];
    };
    // The text of value, made by format(value, characters) when not at
    // hand.
    template <typename Format>
    const text &of(double value, Format format);

private:
    text slots_[64];
    // The last text given: a column mostly repeats it.
    const text *last_ = nullptr;
};

// Rows gathered in a buffer with room for one more, handed over whole.
class row_buffer {
public:
    void flush();
    // Rows for another thread to write: flush appends them to text instead
    // of the stream.
    void write_into(std::string *text) { text_ = text; }

protected:
    explicit row_buffer(std::FILE *out) : out_(out) {}
    // After each row.
    void row_done()
    {
        if (used_ > sizeof buffer_ - row_room)
            flush();
    }
    // Every row fits: a column of each quantity, 32 characters each with
    // their separators, each kind's name (32 characters of up to 4 bytes,
    // padded, or quoted with its quotes doubled), and a CRLF.
    static constexpr std::size_t row_room =
        quantity_count * 36 + item_kind_count * 2 * 132 + 2;
    std::FILE *out_;
    std::string *text_ = nullptr;
    char buffer_[65536 + row_room];
    std::size_t used_ = 0;
};

class table_writer : public row_buffer {
public:
    table_writer(std::FILE *out, const column_set &columns);
    // The line of the model and its terms, then two lines: each column's
    // heading, then its unit, over its cells.
    void write_header();
    void write_row(const plan_row &row);

private:
    // shown is how many characters the length bytes of text show: fewer
    // than bytes in a translated heading or a name in UTF-8.
    void put_cell(std::size_t column, const char *text, std::size_t length,
                  std::size_t shown);
    column_set layout_;
    std::vector<text_cache> caches_;
};

// CSV (RFC 4180: CRLF line ends). Every input and derived number in the
// shortest form that reads back to the same double; pixel_arcsec and
// limiting_magnitude as maglim prints them.
class csv_writer : public row_buffer {
public:
    csv_writer(std::FILE *out, const column_set &columns);
    void write_header();
    void write_row(const plan_row &row);

private:
    // text holds 32 characters, of which length count; after a comma
    // unless in the first column.
    void put(std::size_t column, const char *text, std::size_t length);
    std::vector<quantity> columns_;
    // Each item's name as a CSV field, by kind and place.
    std::vector<std::string> fields_[item_kind_count];
    std::vector<csv_form> forms_;  // each column's, looked up once
    std::vector<text_cache> caches_;
};

// Why a dark night has no stack: the target too low, no sky that the
// model covers while it is up, or no whole sub in its usable time; ""
// when it has one.
std::string night_shortfall(const plan_request &request,
                            const night_summary &night);

// The line that sums up a night of --night: its ends, its deepest step,
// and the depth of all its usable steps as one stack.
std::string night_line(const plan_request &request,
                       const night_summary &night);
