// The table's cells and the CSV's fields of a row, written into a buffer
// handed over whole, and the line that sums up a night.
#include "writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ephemeris.h"
#include "local_time.h"
#include "number_field.h"
#include "translation.h"

namespace {

// Any fixed form of a double fits: 309 digits, a point and 3 decimals.
constexpr std::size_t longest_fixed = 400;

std::size_t printed(char *text, std::size_t room, double value,
                    std::chars_format format, int precision)
{
    return static_cast<std::size_t>(
        std::to_chars(text, text + room, value, format, precision).ptr - text);
}

std::size_t shortest(double value, char *text)
{
    return static_cast<std::size_t>(std::to_chars(text, text + 32, value).ptr -
                                    text);
}

std::size_t csv_time(double value, char *text)
{
    return instant_text(value, false, text);
}

std::size_t csv_date(double value, char *text)
{
    const std::string date = date_text(value);
    const std::size_t length = std::min<std::size_t>(date.size(), 31);
    std::memcpy(text, date.data(), length);
    return length;
}

std::size_t whole(double value, char *text)
{
    return static_cast<std::size_t>(
        std::to_chars(text, text + 32, static_cast<long long>(value)).ptr -
        text);
}

}  // namespace

std::size_t fitted_number(double value, std::chars_format format,
                          int precision, int least_precision, int width,
                          char *text)
{
    char fixed[longest_fixed];
    const std::size_t room = static_cast<std::size_t>(width);
    std::size_t length =
        printed(fixed, sizeof fixed, value, format, precision);
    // Fewer figures in the column's own form, as the cells beside it
    // show, before an exponent form: 0.22777 rather than 2.3e-01.
    while (length > room && precision > least_precision)
        length = printed(fixed, sizeof fixed, value, format, --precision);
    if (length > room) {
        // As many figures as the column holds; "-1e+300" is the longest
        // with none after the point, so that 7 always fits.
        for (int figures = width; figures >= 0; --figures) {
            length = printed(fixed, sizeof fixed, value,
                             std::chars_format::scientific, figures);
            if (length <= room)
                break;
        }
    }
    std::memcpy(text, fixed, length);
    return length;
}

std::size_t table_cell(double value, cell_form form, int width, char *text)
{
    char fixed[longest_fixed];
    std::size_t length = 0;
    // A number's form, and the fewest figures after the point (or
    // significant) that it may fall to where its text is too wide.
    std::chars_format format = std::chars_format::general;
    int precision = 6, least_precision = 1;
    bool printf_form = true;
    switch (form) {
    case cell_form::general:
        break;
    case cell_form::seconds:
        if (value >= 1) {
            format = std::chars_format::fixed;
            precision = 1;
            least_precision = 0;
        } else {
            precision = 3;
        }
        break;
    case cell_form::whole:
        if (std::fabs(value) < 1e18) {
            length = whole(value, fixed);
            printf_form = false;
        }
        break;
    case cell_form::fixed_3:
    case cell_form::fixed_2:
        format = std::chars_format::fixed;
        precision = form == cell_form::fixed_3 ? 3 : 2;
        least_precision = 0;
        break;
    case cell_form::name:  // the writer's, not a number's
        printf_form = false;
        break;
    case cell_form::time:
    case cell_form::local_time:  // the row's zone is the writer's
        length = instant_text(value, true, fixed);
        printf_form = false;
        break;
    case cell_form::date:
        length = csv_date(value, fixed);
        printf_form = false;
        break;
    case cell_form::yes_no: {
        const char *word = value > 0 ? translated(NC_("cell", "yes"))
                                     : translated(NC_("cell", "no"));
        // A word is not a number to shorten.
        length = std::min<std::size_t>(std::strlen(word), 31);
        std::memcpy(text, word, length);
        return length;
    }
    }
    if (printf_form)
        return fitted_number(value, format, precision, least_precision, width,
                             text);
    if (length > static_cast<std::size_t>(width))
        length = fitted_number(value, std::chars_format::scientific, width, 0,
                               width, fixed);
    std::memcpy(text, fixed, length);
    return length;
}

std::size_t maglim_number(double value, char *text)
{
    // to_chars with a precision converts exactly as printf does, in the
    // C locale, but in lower case.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits - 1,
                                      std::fabs(value),
                                      std::chars_format::general, 9);
    *result.ptr = '\0';
    // Digits and a point at most, the field of most values (17.6515111):
    // the sign, the digits, and a point if they have none.
    bool point = false, letter = false;
    for (const char *c = digits; c < result.ptr; ++c) {
        point = point || *c == '.';
        letter = letter || (*c >= 'a' && *c <= 'z');
    }
    if (!letter && value != 0) {
        char *out = text;
        if (value < 0)
            *out++ = '-';
        const std::size_t count = static_cast<std::size_t>(result.ptr - digits);
        std::memcpy(out, digits, count);
        out += count;
        if (!point)
            *out++ = '.';
        *out = '\0';
        return static_cast<std::size_t>(out - text);
    }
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

template <typename Format>
const text_cache::text &text_cache::of(double value, Format format)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (last_ != nullptr && last_->bits == bits)
        return *last_;
    text &slot = slots_[(bits ^ (bits >> 29) ^ (bits >> 47)) % 64];
    last_ = &slot;
    if (!slot.valid || slot.bits != bits) {
        slot.length = static_cast<unsigned char>(format(value, slot.characters));
        slot.bits = bits;
        slot.valid = true;
    }
    return slot;
}

void row_buffer::flush()
{
    if (text_ != nullptr)
        text_->append(buffer_, used_);
    else
        fwrite_unlocked(buffer_, 1, used_, out_);
    used_ = 0;
}

table_writer::table_writer(std::FILE *out, const column_set &columns)
    : row_buffer(out), layout_(columns), caches_(columns.table.size())
{
}

void table_writer::put_cell(std::size_t column, const char *text,
                            std::size_t length, std::size_t shown)
{
    if (column > 0) {
        buffer_[used_++] = ' ';
        buffer_[used_++] = ' ';
    }
    const std::size_t width =
        static_cast<std::size_t>(layout_.table_widths[column]);
    if (shown < width) {
        std::memset(buffer_ + used_, ' ', width - shown);
        used_ += width - shown;
    }
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
}

void table_writer::write_header()
{
    // Longer than a row may be: handed over at once.
    flush();
    std::fputs(layout_.model_line.c_str(), out_);
    std::fputc('\n', out_);
    for (const bool units : {false, true}) {
        for (std::size_t c = 0; c < layout_.table.size(); ++c) {
            const quantity_info &info = info_of(layout_.table[c]);
            const char *text =
                translated(units ? info.heading_unit : info.heading);
            put_cell(c, text, std::strlen(text), shown_width(text));
        }
        buffer_[used_++] = '\n';
    }
    row_done();
}

void table_writer::write_row(const plan_row &row)
{
    for (std::size_t c = 0; c < layout_.table.size(); ++c) {
        const quantity q = layout_.table[c];
        const quantity_info &info = info_of(q);
        if (q == quantity::channel && !row.is_blank(q)) {
            const char *name = channel_name(row[q]);
            put_cell(c, name, std::strlen(name), std::strlen(name));
            continue;
        }
        if (is_item(q)) {
            if (row[q] < 0) {
                put_cell(c, "-", 1, 1);
                continue;
            }
            const std::string &name =
                layout_.names[static_cast<int>(kind_of(q))]
                             [static_cast<std::size_t>(row[q])];
            put_cell(c, name.data(), name.size(), shown_width(name));
            continue;
        }
        if (info.cell == cell_form::local_time &&
            !row.is_blank(quantity::time) && !zone_of(row).known()) {
            // A site without a zone among zoned ones: its UTC, marked.
            char utc[40];
            std::size_t length =
                instant_text(row[quantity::time], true, utc);
            utc[length++] = 'Z';
            put_cell(c, utc, length, length);
            continue;
        }
        if (row.is_blank(q)) {
            if (q == quantity::saturation_magnitude && row.sky_fills_pixel) {
                // The sky's own heading, as the first line explains.
                const char *sky = translated(info_of(quantity::sky).heading);
                put_cell(c, sky, std::strlen(sky), shown_width(sky));
            } else if (q == quantity::limiting_magnitude && !row.seen()) {
                const char *down = unseen_word(row);
                put_cell(c, down, std::strlen(down), shown_width(down));
            } else {
                put_cell(c, "-", 1, 1);
            }
            continue;
        }
        if (info.cell == cell_form::local_time) {
            // Each row its own site's zone: no cache by value.
            char local[48];
            const std::size_t length =
                local_instant_text(zone_of(row), row[q], true, local);
            put_cell(c, local, length, length);
            continue;
        }
        const text_cache::text &text = caches_[c].of(
            shown_value(q, row[q]), [&info](double value, char *characters) {
                return table_cell(value, info.cell, info.width, characters);
            });
        put_cell(c, text.characters, text.length, text.length);
    }
    buffer_[used_++] = '\n';
    row_done();
}

inline void csv_writer::put(std::size_t column, const char *text,
                            std::size_t length)
{
    if (column > 0)
        buffer_[used_++] = ',';
    // A whole text of 32 characters at once, which the compiler copies in
    // two moves; only length characters of it count.
    std::memcpy(buffer_ + used_, text, sizeof text_cache::text::characters);
    used_ += length;
}

csv_writer::csv_writer(std::FILE *out, const column_set &columns)
    : row_buffer(out), columns_(columns.csv), caches_(columns.csv.size())
{
    for (quantity q : columns_)
        forms_.push_back(info_of(q).csv);
    // RFC 4180: a field with a quote, a comma or a line end is quoted, its
    // quotes doubled.
    for (int k = 0; k < item_kind_count; ++k)
        for (const std::string &name : columns.names[k]) {
            std::string field = name;
            if (name.find_first_of("\",\r\n") != std::string::npos) {
                field = "\"";
                for (char c : name)
                    field += c == '"' ? std::string("\"\"") : std::string(1, c);
                field += '"';
            }
            fields_[k].push_back(field);
        }
}

void csv_writer::write_header()
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        // Names are short, but put copies 32 characters.
        char name[sizeof text_cache::text::characters] = {};
        std::strncpy(name, info_of(columns_[c]).csv_name, sizeof name - 1);
        put(c, name, std::strlen(name));
    }
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    row_done();
}

void csv_writer::write_row(const plan_row &row)
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const double value = row[columns_[c]];
        // No value: an empty field. A name's place is negative where a rig
        // has no such item.
        if (row.is_blank(columns_[c]) ||
            (forms_[c] == csv_form::name && value < 0)) {
            if (c > 0)
                buffer_[used_++] = ',';
            continue;
        }
        if (columns_[c] == quantity::channel) {
            // put copies 32 characters.
            char name[sizeof text_cache::text::characters] = {};
            std::strncpy(name, channel_name(value), sizeof name - 1);
            put(c, name, std::strlen(name));
            continue;
        }
        if (forms_[c] == csv_form::name) {
            const std::string &field =
                fields_[static_cast<int>(kind_of(columns_[c]))]
                       [static_cast<std::size_t>(value)];
            if (c > 0)
                buffer_[used_++] = ',';
            std::memcpy(buffer_ + used_, field.data(), field.size());
            used_ += field.size();
            continue;
        }
        if (forms_[c] == csv_form::local_time) {
            char local[48] = {};
            put(c, local,
                local_instant_text(zone_of(row), value, false, local));
            continue;
        }
        text_cache &cache = caches_[c];
        const text_cache::text &text =
            forms_[c] == csv_form::shortest ? cache.of(value, shortest)
            : forms_[c] == csv_form::maglim ? cache.of(value, maglim_number)
            : forms_[c] == csv_form::time   ? cache.of(value, csv_time)
            : forms_[c] == csv_form::date   ? cache.of(value, csv_date)
                                            : cache.of(value, whole);
        put(c, text.characters, text.length);
    }
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    row_done();
}

namespace {

// "21:30 UTC" (or "21:30" without say_utc), of an instant; "22:30+01:00"
// in a zone's civil time.
std::string clock_text(double instant_s, zone_ref zone, bool say_utc = true)
{
    char text[48];
    const double minute_s = std::floor(instant_s / 60) * 60;
    if (zone.known()) {
        local_instant_text(zone, minute_s, true, text);
        return std::string(text + 11);
    }
    instant_text(minute_s, true, text);
    return std::string(text + 11) + (say_utc ? " UTC" : "");
}

// "6 h 10 min", of a length of time.
std::string duration_text(double seconds)
{
    const long minutes = std::lround(seconds / 60);
    return minutes >= 60 ? formatted(_("%ld h %02ld min"), minutes / 60,
                                     minutes % 60)
                         : formatted(_("%ld min"), minutes);
}

}  // namespace

std::string night_shortfall(const plan_request &request,
                            const night_summary &night)
{
    if (!(night.high_s > 0))
        return formatted(_("the target stays below %g degrees"),
                         request.min_altitude_deg);
    if (!(night.usable_s > 0))
        return _("no sky is modelled while the target is up (twilight or "
                 "the Moon within 10 degrees)");
    if (!(night.subs > 0))
        return _("no whole sub fits");
    return "";
}

std::string night_line(const plan_request &request,
                       const night_summary &night)
{
    std::string plan;
    for (quantity q : request.order)
        if (q != quantity::time && (is_item(q) || request[q].size() > 1))
            plan += (plan.empty() ? "" : ", ") +
                    named_value(request, q, night.plan.asked(q));
    // TRANSLATORS: the date, the plan's inputs, then the night's ends.
    const zone_ref zone = zone_of(night.plan);
    std::string line = formatted(_("Night of %s%s%s: dark from %s to %s"),
                                 date_text(night.date_s).c_str(),
                                 plan.empty() ? "" : ", ", plan.c_str(),
                                 clock_text(night.dusk_s, zone, false).c_str(),
                                 clock_text(night.dawn_s, zone).c_str());
    const std::string shortfall = night_shortfall(request, night);
    if (!shortfall.empty())
        return line + semicolon() + shortfall;
    // TRANSLATORS: the best step's time and its limiting magnitude, then
    // the usable time, its subs, and the stack's limiting magnitude.
    return line + semicolon() +
           formatted(ngettext("deepest at %s, %.2f; the %s usable as "
                              "one weighted stack of %.0f sub: %.2f",
                              "deepest at %s, %.2f; the %s usable as "
                              "one weighted stack of %.0f subs: %.2f",
                              plural_count(night.subs)),
                     clock_text(night.best_s, zone).c_str(), night.best_magnitude,
                     duration_text(night.usable_s).c_str(), night.subs,
                     night.stack_magnitude);
}
