// What the frames put into a plan or a site, from rows and headers made by
// hand: the headers' angles and instants as capture programs write them,
// the rows of each filter and their medians, and a site's name of any
// characters read back by the instruments file's own reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "frames_into_plan.h"
#include "instruments.h"
#include "measure_rows.h"

namespace {

TEST(FramesHeader, AnglesAsCaptureProgramsWriteThem)
{
    const struct {
        const char *text;
        bool read, sexagesimal;
        double value;
    } cases[] = {
        {"05 35 17.3", true, true, 5 + 35 / 60.0 + 17.3 / 3600},
        {"-05 23 28", true, true, -(5 + 23 / 60.0 + 28 / 3600.0)},
        {"+47:11:43", true, true, 47 + 11 / 60.0 + 43 / 3600.0},
        // South of the equator by less than a degree: the sign is the
        // whole angle's.
        {"-00 30 00", true, true, -0.5},
        {" 13 29 52.7  ", true, true, 13 + 29 / 60.0 + 52.7 / 3600},
        {"12 30", true, true, 12.5},
        {"202.46958", true, false, 202.46958},
        {"-33.92", true, false, -33.92},
        {"", false, false, 0},
        {"north", false, false, 0},
        {"12 60 00", false, false, 0},
        {"12 30 60", false, false, 0},
        {"05 -23 28", false, false, 0},
        {"1 2 3 4", false, false, 0},
        {"1,5", false, false, 0},
    };
    for (const auto &c : cases) {
        bool sexagesimal = !c.sexagesimal;
        double value = NAN;
        ASSERT_EQ(read_header_angle(c.text, sexagesimal, value), c.read)
            << c.text;
        if (!c.read)
            continue;
        EXPECT_EQ(sexagesimal, c.sexagesimal) << c.text;
        EXPECT_NEAR(value, c.value, 1e-12) << c.text;
    }
}

// The instants against the C library's own count of the same date.
TEST(FramesHeader, InstantsWithTheirFraction)
{
    std::tm date{};
    date.tm_year = 2027 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 16;
    date.tm_hour = 22;
    date.tm_min = 58;
    date.tm_sec = 59;
    const double second_s = static_cast<double>(timegm(&date));
    const struct {
        const char *text;
        bool read;
        double instant_s;
    } cases[] = {
        {"2027-03-16T22:58:59", true, second_s},
        {"2027-03-16T22:58:59.500", true, second_s + 0.5},
        {"2027-03-16T22:58:59.25Z", true, second_s + 0.25},
        {"2027-03-16T22:58", true, second_s - 59},
        {"2027-03-16T22:58:59.", false, 0},
        {"2027-03-16", false, 0},
        {"16/03/27", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        double instant_s = NAN;
        ASSERT_EQ(read_header_instant(c.text, instant_s), c.read) << c.text;
        if (c.read) {
            EXPECT_NEAR(instant_s, c.instant_s, 1e-6) << c.text;
        }
    }
}

frame_measure row_of(const std::string &file, const std::string &filter,
                     double sky_adu)
{
    frame_measure row;
    row.file = file;
    row.filter = filter;
    row.sky_adu = sky_adu;
    return row;
}

TEST(FramesFilters, OneFilterOfTheFramesAndThePlan)
{
    plan_request request;
    std::string message;
    EXPECT_TRUE(one_filter({row_of("a", "L", 1), row_of("b", "L", 2)}, request,
                           "--sky-from", message));
    EXPECT_TRUE(one_filter({}, request, "--sky-from", message));
    const struct {
        std::vector<frame_measure> rows;
        const char *message;
    } mixed[] = {
        {{row_of("a", "L", 1), row_of("b", "R", 2)},
         "--sky-from: frames of several filters, 'L' and 'R': give each "
         "filter's frames apart"},
        {{row_of("a", "", 1), row_of("b", "L", 2)},
         "--sky-from: frames of several filters, no FILTER and 'L': give "
         "each filter's frames apart"},
    };
    for (const auto &c : mixed) {
        EXPECT_FALSE(one_filter(c.rows, request, "--sky-from", message));
        EXPECT_EQ(message, c.message);
    }
    // The plan through a filter of the file: the frames' own, or another.
    instrument l{}, ha{};
    l.kind = ha.kind = item_kind::filter;
    l.name = "L";
    ha.name = "Ha";
    request.items[static_cast<int>(item_kind::filter)] = {&l};
    EXPECT_TRUE(one_filter({row_of("a", "L", 1)}, request, "--site-toml",
                           message));
    // Frames without FILTER may be of any.
    EXPECT_TRUE(one_filter({row_of("a", "", 1)}, request, "--site-toml",
                           message));
    request.items[static_cast<int>(item_kind::filter)] = {&l, &ha};
    EXPECT_FALSE(one_filter({row_of("a", "L", 1)}, request, "--site-toml",
                            message));
    EXPECT_EQ(message, "--site-toml: the frames were taken through the "
                       "filter 'L', the plan through 'Ha'");
}

std::string table_of(const std::vector<frame_measure> &rows,
                     const std::vector<std::string> &names)
{
    measure_column_list columns;
    std::string message;
    EXPECT_TRUE(measure_columns(names, columns, message)) << message;
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    write_measures(out, rows, false, columns);
    std::fclose(out);
    std::string bytes(text, size);
    std::free(text);
    return bytes;
}

// A median line for each filter of two frames or more, in the order of
// their first frame, each naming its filter; no FILTER is one of them.
TEST(FramesFilters, AMedianLineForEachFilter)
{
    const std::vector<frame_measure> rows = {
        row_of("a.fits", "L", 1000), row_of("b.fits", "Ha", 3000),
        row_of("c.fits", "L", 1200), row_of("d.fits", "", 500),
        row_of("e.fits", "Ha", 3400), row_of("f.fits", "B", 2000),
        row_of("g.fits", "", 700)};
    EXPECT_EQ(table_of(rows, {"filter", "sky_adu"}),
              "file    filter        sky\n"
              "                      ADU\n"
              "a.fits       L     1000.0\n"
              "b.fits      Ha     3000.0\n"
              "c.fits       L     1200.0\n"
              "d.fits       -      500.0\n"
              "e.fits      Ha     3400.0\n"
              "f.fits       B     2000.0\n"
              "g.fits       -      700.0\n"
              "median       L     1100.0\n"
              "median      Ha     3200.0\n"
              "median       -      600.0\n");
    // Frames of one filter: one median line, as without the column.
    EXPECT_EQ(table_of({rows[0], rows[2]}, {"sky_adu"}),
              "file          sky\n"
              "              ADU\n"
              "a.fits     1000.0\n"
              "c.fits     1200.0\n"
              "median     1100.0\n");
}

// --site-toml's name, whatever its characters, is the key of a site that
// the instruments file's reader finds by that name; a control character
// is escaped, and then refused by the reader as any name's.
TEST(SiteToml, AnyNameReadBackByTheInstrumentsReader)
{
    char folder[] = "/tmp/maglim-site-toml-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/instruments.toml";
    frame_measure row;
    row.fwhm_arcsec = 2.5;
    row.sky_mag_per_arcsec2 = 20.25;
    const auto read_back = [&](const std::string &name,
                               std::vector<instrument> &items,
                               std::string &message) {
        std::ofstream(path, std::ios::binary) << site_toml(name, {row});
        file_found found = file_found::missing;
        return read_instruments(path, true, items, found, message);
    };
    for (const std::string name :
         {"backyard", "my site", "the \"dark\" one", "C:\\skies",
          "a]b", "[site.x]", "a.b", "#1 = best", "'quoted'",
          "\xc3\xa9toile \xe2\x98\x86", "-_-"}) {
        std::vector<instrument> items;
        std::string message;
        ASSERT_TRUE(read_back(name, items, message)) << name << ": " << message;
        ASSERT_EQ(items.size(), 1u) << name;
        EXPECT_EQ(items[0].kind, item_kind::site) << name;
        EXPECT_EQ(items[0].name, name);
        const double *fwhm = items[0].value_of(quantity::fwhm);
        ASSERT_NE(fwhm, nullptr) << name;
        EXPECT_EQ(*fwhm, 2.5) << name;
    }
    EXPECT_EQ(site_toml("back yard", {row}).substr(0, 19),
              "[site.\"back yard\"]\n");
    for (const auto &[name, code] :
         {std::pair{std::string("two\nlines"), "U+000A"},
          std::pair{std::string("tab\there"), "U+0009"},
          std::pair{std::string("del\x7f"), "U+007F"}}) {
        std::vector<instrument> items;
        std::string message;
        EXPECT_FALSE(read_back(name, items, message));
        EXPECT_NE(message.find(std::string("a control character (") + code +
                               ") in a name"),
                  std::string::npos)
            << message;
    }
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
