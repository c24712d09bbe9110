#include "time_zone.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include <date/ptz.h>
#include <date/tz.h>

#include "calendar.h"
#include "formatted.h"

#define _(text) gettext(text)

namespace {

using std::chrono::seconds;

// Where Debian's tzdata lies, and the library reads it.
constexpr const char *zoneinfo_dir = "/usr/share/zoneinfo";

const std::vector<date::time_zone> &zones() { return date::get_tzdb().zones; }

// The rule a TZif file ends with ("CET-1CEST,M3.5.0,M10.5.0/3"), which
// holds after its last transition: libdate-tz keeps the last offset
// there. Read once per zone, on first use; nullptr when the file has none
// that the rule's reader takes.
const Posix::time_zone *footer_rule(int id)
{
    struct footer {
        std::once_flag once;
        std::unique_ptr<Posix::time_zone> rule;
    };
    static std::vector<footer> footers(zones().size());
    footer &entry = footers[static_cast<std::size_t>(id)];
    std::call_once(entry.once, [&entry, id] {
        const std::string path = std::string(zoneinfo_dir) + "/" +
                                 zones()[static_cast<std::size_t>(id)].name();
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        // The file ends "\nRULE\n".
        if (bytes.size() < 2 || bytes.back() != '\n')
            return;
        const std::size_t start = bytes.rfind('\n', bytes.size() - 2);
        if (start == std::string::npos || start + 2 >= bytes.size())
            return;
        try {
            entry.rule = std::make_unique<Posix::time_zone>(
                bytes.substr(start + 1, bytes.size() - start - 2));
        } catch (const std::exception &) {
            // A rule past the reader's grammar (a transition at hour -1 or
            // past 24): the last offset goes on, as the library has it.
        }
    });
    return entry.rule.get();
}

// Whether the library's span is its last, open to the end of time.
bool open_ended(const date::sys_info &info)
{
    return info.end > date::sys_days{date::year{3000} / 1 / 1};
}

date::sys_info info_at(zone_ref zone, double instant_s)
{
    const date::sys_seconds at{seconds{static_cast<long long>(
        std::floor(instant_s))}};
    const date::sys_info info =
        zones()[static_cast<std::size_t>(zone.id)].get_info(at);
    if (open_ended(info))
        if (const Posix::time_zone *rule = footer_rule(zone.id))
            return rule->get_info(at);
    return info;
}

// The span of one offset that the thread looked at last: a sweep's rows
// mostly fall in the same one.
struct offset_span {
    int id = -1;
    double begin_s = 0, end_s = 0, offset_s = 0;
};
thread_local offset_span last_span;

const offset_span &span_at(zone_ref zone, double instant_s)
{
    if (last_span.id != zone.id || !(instant_s >= last_span.begin_s) ||
        !(instant_s < last_span.end_s)) {
        const date::sys_info info = info_at(zone, instant_s);
        last_span = {zone.id,
                     static_cast<double>(info.begin.time_since_epoch().count()),
                     static_cast<double>(info.end.time_since_epoch().count()),
                     static_cast<double>(info.offset.count())};
    }
    return last_span;
}

// A name as a message may quote it: no control character.
std::string printable_name(std::string_view name)
{
    std::string text(name.substr(0, 64));
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

}  // namespace

bool find_zone(std::string_view name, zone_ref &zone, std::string &reason)
{
    try {
        const date::time_zone *found = date::locate_zone(name);
        zone.id = static_cast<int>(found - zones().data());
        return true;
    } catch (const std::exception &) {
        // No zone of that name, or no tzdata at all.
    }
    reason = formatted(_("no time zone \"%s\" in the system's tzdata (%s)"),
                       printable_name(name).c_str(), zoneinfo_dir);
    return false;
}

zone_ref zone_of_id(double id)
{
    zone_ref zone;
    // Only a place of the list: the tzdata is read once a zone was found.
    if (!(id >= 0 && id == std::floor(id) && id < 1e6))
        return zone;
    static const std::size_t zone_count = zones().size();
    if (static_cast<std::size_t>(id) < zone_count)
        zone.id = static_cast<int>(id);
    return zone;
}

std::string zone_name(zone_ref zone)
{
    return zone.known() ? zones()[static_cast<std::size_t>(zone.id)].name()
                        : std::string();
}

double utc_offset_s(zone_ref zone, double instant_s)
{
    if (!zone.known() || !std::isfinite(instant_s))
        return 0;
    return span_at(zone, std::floor(instant_s)).offset_s;
}

std::string zone_abbreviation(zone_ref zone, double instant_s)
{
    if (!zone.known() || !std::isfinite(instant_s))
        return "";
    return info_at(zone, instant_s).abbrev;
}

double local_to_instant_s(zone_ref zone, double civil_s)
{
    if (!zone.known() || !std::isfinite(civil_s))
        return civil_s;
    const double whole_s = std::floor(civil_s);
    // A day inside the last span, the civil time is that span's alone: no
    // change of offset moves the clocks a day.
    constexpr double day_s = 86400;
    const double guess_s = whole_s - last_span.offset_s;
    if (last_span.id == zone.id && guess_s >= last_span.begin_s + day_s &&
        guess_s < last_span.end_s - day_s)
        return guess_s + (civil_s - whole_s);
    const date::local_seconds civil{seconds{static_cast<long long>(whole_s)}};
    date::local_info info =
        zones()[static_cast<std::size_t>(zone.id)].get_info(civil);
    if (info.result == date::local_info::unique && open_ended(info.first))
        if (const Posix::time_zone *rule = footer_rule(zone.id))
            info = rule->get_info(civil);
    if (info.result == date::local_info::nonexistent)
        return static_cast<double>(
            info.second.begin.time_since_epoch().count());
    // Unique, or repeated: the first offset is the one before the change.
    return whole_s - static_cast<double>(info.first.offset.count()) +
           (civil_s - whole_s);
}

std::string offset_text(double offset_s)
{
    const long whole_s = std::lround(std::fabs(offset_s));
    char text[16];
    const int hours = static_cast<int>(whole_s / 3600);
    const int minutes = static_cast<int>(whole_s / 60 % 60);
    const int rest_s = static_cast<int>(whole_s % 60);
    if (rest_s != 0)
        std::snprintf(text, sizeof text, "%c%02d:%02d:%02d",
                      offset_s < 0 ? '-' : '+', hours, minutes, rest_s);
    else
        std::snprintf(text, sizeof text, "%c%02d:%02d",
                      offset_s < 0 ? '-' : '+', hours, minutes);
    return text;
}

std::size_t local_instant_text(zone_ref zone, double instant_s,
                               bool table_form, char *text)
{
    if (!zone.known() || !std::isfinite(instant_s))
        return instant_text(instant_s, table_form, text);
    // The offset of the second shown.
    const double whole_s = std::floor(instant_s + 0.5);
    // A sweep writes the same instant on many rows in turn.
    thread_local struct {
        int id = -1;
        double whole_s = 0;
        bool table_form = false;
        std::size_t length = 0;
        char text[40];
    } last;
    if (last.id == zone.id && last.whole_s == whole_s &&
        last.table_form == table_form) {
        std::copy(last.text, last.text + last.length + 1, text);
        return last.length;
    }
    const double offset_s = utc_offset_s(zone, whole_s);
    std::size_t length = instant_text(whole_s + offset_s, table_form, text);
    if (length > 0 && text[length - 1] == 'Z')
        --length;
    const std::string offset = offset_text(offset_s);
    const std::size_t room = std::min(offset.size(), 39 - length);
    std::copy(offset.begin(), offset.begin() + static_cast<long>(room),
              text + length);
    length += room;
    text[length] = '\0';
    last.id = zone.id;
    last.whole_s = whole_s;
    last.table_form = table_form;
    last.length = length;
    std::copy(text, text + length + 1, last.text);
    return length;
}
