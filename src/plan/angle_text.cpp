/*
 * Turns angles written with unit marks, hours or degrees with minutes and seconds, into plain
 * decimal text. lettered_as_decimal cuts its text into entries and hands each to
 * read_lettered_angle, which first asks is_lettered whether the marks are in use, then reads the
 * entry part by part against the hour or degree marks. Separators are copied through, so 5h30m..7h
 * in hours becomes 5.5..7. The first faulty entry ends the whole conversion with its reason.
 */
#include "angle_text.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "translation.h"
#include "values.h"

namespace {

struct mark {
    std::string_view text;
    int part;  // 0 the whole unit, 1 minutes, 2 seconds
};

const std::vector<mark> hour_marks = {{"h", 0}, {"m", 1}, {"s", 2}};
const std::vector<mark> degree_marks = {
    {"d", 0}, {"\xc2\xb0", 0}, {"m", 1}, {"'", 1}, {"\xe2\x80\xb2", 1},
    {"s", 2}, {"\"", 2}, {"\xe2\x80\xb3", 2}};

// The mark that text starts with, or nullptr.
const mark *mark_at(std::string_view text, const std::vector<mark> &marks)
{
    // No mark is the start of another, so the table's order does not affect which one is found.
    for (const mark &each : marks)
        if (text.substr(0, each.text.size()) == each.text)
            return &each;
    return nullptr;
}

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() &&
           text.substr(text.size() - end.size()) == end;
}

// Whether text is written with its marks: any mark, but not a lone unit
// at its end ("5.5h", "41deg", "41°"), which the units read.
bool is_lettered(std::string_view text, bool hours)
{
    const std::vector<mark> &marks = hours ? hour_marks : degree_marks;
    std::size_t count = 0, first = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (mark_at(text.substr(i), marks) != nullptr) {
            ++count;
            first = std::min(first, i);
        }
    if (count == 0)
        return false;
    // 5.5h has one mark, at index 3 of 4 characters, and is left to the units. 5h30 also has one,
    // but not at its end, so it counts as lettered and later faults for its unmarked 30.
    if (hours)
        return !(count == 1 && first == text.size() - 1);
    // The d of deg is itself a mark: in 41deg first is 2, just where the unit starts. 5d41deg has
    // first 1 and stays lettered, and so does 41d, which ends in neither unit.
    for (std::string_view unit : {"deg", "\xc2\xb0"})
        if (ends_with(text, unit) && first == text.size() - unit.size())
            return false;
    return true;
}

}  // namespace

// Sets value only when it returns read, and reason only when it returns fault.
lettered read_lettered_angle(std::string_view text, bool hours, double &value,
                             std::string &reason)
{
    if (!is_lettered(text, hours))
        return lettered::no;
    const std::vector<mark> &marks = hours ? hour_marks : degree_marks;
    // The literal is split after the degree sign because a hex escape would otherwise take in the
    // digits 16 that follow.
    const std::string order =
        hours ? _("write hours, minutes and seconds in that order, each "
                  "with its letter: 5h35m17s")
              : _("write degrees, minutes and seconds in that order, each "
                  "with its mark: -5d23m28s or 41\xc2\xb0" "16'09\"");
    // The sign is kept apart from the number and applied to the sum, so -0d30m gives -0.5 rather
    // than losing its sign with the zero.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        reason = _("one sign at most, before the first number");
        return lettered::fault;
    }
    double parts[3] = {};
    int count = 0;
    bool decimals = false;
    while (!text.empty()) {
        const std::size_t length = text.find_first_not_of("0123456789.");
        const std::string_view number = text.substr(0, length);
        const mark *found = length == std::string_view::npos
                                ? nullptr
                                : mark_at(text.substr(length), marks);
        // Requiring part to equal count rejects skipped, repeated and swapped parts, and keeps the
        // index into parts below 3, since no mark has a part above 2.
        if (number.empty() || found == nullptr || found->part != count) {
            reason = order;
            return lettered::fault;
        }
        const auto read = std::from_chars(number.data(), number.data() + number.size(),
                                          parts[count]);
        // The pointer check catches a number read only in part, such as 1.2.3, which stops at the
        // second dot.
        if (read.ec != std::errc() || read.ptr != number.data() + number.size()) {
            reason = order;
            return lettered::fault;
        }
        // Here decimals still describes the previous part: 5.5h30m faults at its minutes, while
        // 5h30.5m passes.
        if (decimals) {
            reason = _("only the last part may have decimals");
            return lettered::fault;
        }
        decimals = number.find('.') != std::string_view::npos;
        if (count > 0 && !(parts[count] < 60)) {
            reason = count == 1 ? _("the minutes must be below 60")
                                : _("the seconds must be below 60");
            return lettered::fault;
        }
        ++count;
        text.remove_prefix(length + found->text.size());
    }
    // 5h35m17s gives 5 + 0.58333 + 0.00472 = 5.58806; parts not written stay 0.
    value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (negative)
        value = -value;
    return lettered::read;
}

namespace {

// An entry with its unit alone ("6h", "41deg") as its number ("6", "41"),
// for a list whose other entries lose their letters.
std::string_view without_unit(std::string_view entry, bool hours)
{
    static const std::vector<std::string_view> hour_units = {"h"},
                                               degree_units = {"deg", "\xc2\xb0"};
    for (std::string_view unit : hours ? hour_units : degree_units)
        if (ends_with(entry, unit))
            return entry.substr(0, entry.size() - unit.size());
    return entry;
}

}  // namespace

// On false, decimal holds just the entries before the faulty one, so use it only after true.
bool lettered_as_decimal(std::string_view text, bool hours, std::string &decimal,
                         std::string &reason)
{
    decimal.clear();
    bool any_lettered = false;
    std::size_t start = 0;
    for (;;) {
        // The next value ends at a comma, a range's dots or its step's colon.
        std::size_t end = start;
        // A single dot does not end an entry, as it may be a decimal point.
        while (end < text.size() && text[end] != ',' && text[end] != ':' &&
               text.compare(end, 2, "..") != 0)
            ++end;
        const std::string_view entry = text.substr(start, end - start);
        double value;
        switch (read_lettered_angle(entry, hours, value, reason)) {
        case lettered::no:
            decimal += without_unit(entry, hours);
            break;
        case lettered::fault:
            // As for instants: a lone value is quoted by the option.
            if (entry.size() != text.size())
                reason = quoted(entry) + colon() + reason;
            return false;
        case lettered::read: {
            any_lettered = true;
            char digits[32];
            // to_chars writes the shortest text that reads back as the same double, which fits in
            // 32 characters.
            decimal.append(digits,
                           std::to_chars(digits, digits + sizeof digits, value).ptr);
            break;
        }
        }
        if (end == text.size()) {
            // With no lettered entry the text is given back whole, units included: 6h,7h stays as
            // it is, while 6h,5h30m becomes 6,5.5.
            if (!any_lettered)
                decimal = text;
            return true;
        }
        const std::size_t separator = text.compare(end, 2, "..") == 0 ? 2 : 1;
        decimal += text.substr(end, separator);
        start = end + separator;
    }
}
