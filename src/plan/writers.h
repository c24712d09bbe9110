// The two ways of writing plans: a table to read, CSV for programs. Both
// write one row per call, as the plans are computed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "sweep.h"

// The columns that a request shows: its camera and sky terms only when
// given.
struct column_set {
    std::vector<quantity> camera_terms;
};
column_set columns_of(const plan_request &request);

void write_table_header(std::FILE *out, const column_set &columns);
void write_table_row(std::FILE *out, const column_set &columns,
                     const plan_row &row);

// CSV (RFC 4180: CRLF line ends). Every input and derived number in the
// shortest form that reads back to the same double; pixel_arcsec and
// limiting_magnitude as maglim prints them.
class csv_writer {
public:
    csv_writer(std::FILE *out, const column_set &columns);
    void write_header();
    // Rows are gathered and handed to the stream a buffer at a time.
    void write_row(const plan_row &row);
    void flush();

private:
    // The texts of a column's recent values, by the bits of the value: in
    // a sweep a column mostly repeats its last value, or cycles through a
    // few, and each is formatted once.
    struct cached_text {
        std::uint64_t bits;
        bool valid = false;
        unsigned char length;
        char text[32];
    };
    struct cached_field {
        cached_text slots[64];
    };
    template <typename Format>
    void put_cached(cached_field &field, double value, Format format);
    void put(const char *text, std::size_t length);

    std::FILE *out_;
    column_set columns_;
    std::vector<cached_field> fields_;
    // Rows not yet handed over, and room for one more: 15 fields of 32
    // characters at most (each copied as 32), commas and CRLF.
    static constexpr std::size_t row_room = 15 * 33 + 2;
    char buffer_[65536 + row_room];
    std::size_t used_ = 0;
    std::size_t row_start_ = 0;
};

// maglim's number field of value without its leading blanks (17.6515111,
// -0.5, INF), the same text as number_field's but faster to make. Returns
// its length; text holds at least 24 characters.
std::size_t maglim_number(double value, char *text);
