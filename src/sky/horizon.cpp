/*
 * Reads a horizon from text and answers how high it stands at an azimuth. parse_horizon_text cuts
 * the text into lines, content_of strips each, fields_of splits it and number_of converts the two
 * fields. The points then go to horizon_mask::assign, which checks and sorts them and stores them
 * only when all pass. altitude_at relies on that order, and on no azimuth coming twice, for its
 * binary search and its division.
 */
#include "horizon.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include <libintl.h>

#define _(text) gettext(text)

double horizon_mask::altitude_at(double azimuth_deg) const
{
    if (points_.empty())
        return -90;
    if (points_.size() == 1)
        return points_[0].altitude_deg;
    // fmod keeps the sign, so -90 stays -90 here and the turn added below makes it 270.
    double azimuth = std::fmod(azimuth_deg, 360.0);
    if (azimuth < 0)
        azimuth += 360;
    // The first point strictly beyond the azimuth, so that an azimuth equal to a point's starts
    // the span there and gets its exact altitude.
    const auto after = std::upper_bound(
        points_.begin(), points_.end(), azimuth,
        [](double a, const horizon_point &p) { return a < p.azimuth_deg; });
    horizon_point from, to;
    // With points (10, 5) and (350, 15), azimuth 5 comes before the first: the span runs from 350
    // to 370, the azimuth becomes 365, and the altitude is 15 - 10 * 15 / 20 = 7.5.
    if (after == points_.begin() || after == points_.end()) {
        // Across north: from the last point to the first, a turn on.
        from = points_.back();
        to = points_.front();
        to.azimuth_deg += 360;
        if (azimuth < from.azimuth_deg)
            azimuth += 360;
    } else {
        from = *(after - 1);
        to = *after;
    }
    // The divisor is above zero because stored azimuths strictly increase and stay below 360.
    return from.altitude_deg + (to.altitude_deg - from.altitude_deg) *
                                   (azimuth - from.azimuth_deg) /
                                   (to.azimuth_deg - from.azimuth_deg);
}

bool horizon_mask::assign(const std::vector<horizon_point> &points,
                          std::size_t &fault_place, std::string &reason)
{
    // A copy, since 360 is folded to 0 below and the caller's points are const.
    std::vector<horizon_point> kept = points;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const horizon_point &p = kept[i];
        // Written for each point, so it means something to the caller only when the result is
        // false.
        fault_place = i;
        if (!std::isfinite(p.azimuth_deg) || !std::isfinite(p.altitude_deg)) {
            reason = _("not a number");
            return false;
        }
        if (!(p.azimuth_deg >= 0 && p.azimuth_deg <= 360)) {
            reason = _("an azimuth is 0 to 360 degrees");
            return false;
        }
        if (!(p.altitude_deg >= -90 && p.altitude_deg <= 90)) {
            reason = _("an altitude is -90 to 90 degrees");
            return false;
        }
        if (kept[i].azimuth_deg == 360)
            kept[i].azimuth_deg = 0;
    }
    // By azimuth, each azimuth's points in their order: a point whose
    // azimuth came before with another altitude is at fault, the earliest
    // such.
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indexes keeps each point's place in the input; stability makes the first given at an
    // azimuth the one that later ones are held against.
    std::stable_sort(order.begin(), order.end(),
                     [&kept](std::size_t a, std::size_t b) {
                         return kept[a].azimuth_deg < kept[b].azimuth_deg;
                     });
    bool clash = false;
    std::vector<horizon_point> sorted;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const horizon_point &p = kept[order[k]];
        if (!sorted.empty() && sorted.back().azimuth_deg == p.azimuth_deg) {
            // For (90, 10), (0, 5), (90, 12), (360, 6) the sorted walk meets place 3 first,
            // clashing at north, then place 2 at 90; the smaller place, 2, is reported.
            if (sorted.back().altitude_deg != p.altitude_deg &&
                (!clash || order[k] < fault_place)) {
                clash = true;
                fault_place = order[k];
            }
            // A repeat with the same altitude is dropped, which keeps the azimuths distinct.
            continue;
        }
        sorted.push_back(p);
    }
    if (clash) {
        reason = _("this azimuth has another altitude already");
        return false;
    }
    points_ = sorted;
    return true;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A field as a number: a decimal, maybe signed, maybe with an exponent.
bool number_of(std::string_view field, double &value)
{
    // from_chars takes no leading plus, so one is removed; "+-5" keeps its plus and is refused.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-')
        field.remove_prefix(1);
    const auto read =
        std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used, so "12x" fails; from_chars also reads "inf" and "nan", which
    // isfinite turns away.
    return read.ec == std::errc() && read.ptr == field.data() + field.size() &&
           std::isfinite(value);
}

// A line's fields, apart by blanks or by one comma (and blanks); false
// where a comma has no field on one side.
bool fields_of(std::string_view line, std::vector<std::string_view> &fields)
{
    fields.clear();
    bool comma = false;  // since the last field
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
        } else if (line[i] == ',') {
            // Refuses ",5" and "10,,20"; a trailing comma, as in "10,", is caught by the return at
            // the end.
            if (fields.empty() || comma)
                return false;
            comma = true;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !is_blank(line[i]) && line[i] != ',')
                ++i;
            fields.push_back(line.substr(start, i - start));
            comma = false;
        }
    }
    return !comma;
}

// The line without its comment, its CR and its blanks at both ends.
std::string_view content_of(std::string_view line)
{
    // Without a "#", find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

bool parse_horizon_text(std::string_view text, horizon_mask &mask,
                        horizon_fault &fault)
{
    // A byte order mark, as some editors begin a UTF-8 file.
    if (text.substr(0, 3) == "\xef\xbb\xbf")
        text.remove_prefix(3);
    std::vector<horizon_point> points;
    // Runs parallel to points, as contents does, so that the place assign reports leads back to a
    // line.
    std::vector<std::size_t> lines;
    std::vector<std::string_view> contents, fields;
    std::size_t line_number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may lack its newline: npos is cut to the text's size, and the next start
        // then ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line =
            content_of(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines are skipped, so that it matches the line's number in the
        // file.
        ++line_number;
        if (line.empty())
            continue;
        // Filled before the line is tested, so after a success it still holds the last line with
        // content.
        fault = {line_number, std::string(line), ""};
        if (!fields_of(line, fields) || fields.size() != 2) {
            fault.reason = _("give an azimuth and an altitude, in degrees");
            return false;
        }
        horizon_point point{};
        for (int i = 0; i < 2; ++i)
            if (!number_of(fields[static_cast<std::size_t>(i)],
                           i == 0 ? point.azimuth_deg : point.altitude_deg)) {
                fault.field = std::string(fields[static_cast<std::size_t>(i)]);
                fault.reason = _("not a number");
                return false;
            }
        points.push_back(point);
        lines.push_back(line_number);
        contents.push_back(line);
    }
    if (points.empty()) {
        fault = {0, "", _("no point of the horizon")};
        return false;
    }
    std::size_t place = 0;
    std::string reason;
    if (!mask.assign(points, place, reason)) {
        fault = {lines[place], std::string(contents[place]), reason};
        return false;
    }
    return true;
}
