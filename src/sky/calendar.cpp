#include "calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <erfa.h>
#include <libintl.h>

#include "formatted.h"

// The faults in the user's language, from the program's catalogue
// (gettext's text domain), else as written.
#define _(text) gettext(text)

namespace {

constexpr double day_s = 86400.0;
// The Julian date of 1970-01-01T00:00, and its modified Julian date.
constexpr double posix_epoch_jd = 2440587.5;
constexpr double posix_epoch_mjd = 40587.0;

struct civil_date {
    int year, month, day;
};

// The date of a count of days since 1970-01-01.
// The date of a count of days since 1970-01-01; year 0 past ERFA's
// calendar, which the instants read never reach.
civil_date date_of_day(double day)
{
    civil_date date{0, 1, 1};
    double fraction;
    if (!std::isfinite(day) ||
        eraJd2cal(posix_epoch_jd, day, &date.year, &date.month, &date.day,
                  &fraction) != 0)
        return civil_date{0, 1, 1};
    return date;
}

// Reads exactly count digits at text[at], moving at past them.
bool digits(std::string_view text, std::size_t &at, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool mark(std::string_view text, std::size_t &at, char expected)
{
    return at < text.size() && text[at++] == expected;
}

bool read_date(std::string_view text, std::size_t &at, civil_date &date)
{
    return digits(text, at, 4, date.year) && mark(text, at, '-') &&
           digits(text, at, 2, date.month) && mark(text, at, '-') &&
           digits(text, at, 2, date.day);
}

bool outside_the_years(int year, std::string &reason)
{
    if (year >= first_year && year <= last_year)
        return false;
    reason = formatted(_("outside the years %d to %d that the Moon's "
                         "ephemeris covers"),
                       first_year, last_year);
    return true;
}

// Days since 1970-01-01 of a date of the calendar; false with reason for
// one that is not (2027-04-31) or outside the years.
// The days since 1970-01-01 of a date of the calendar, whatever its year.
bool calendar_day(const civil_date &date, double &day, std::string &reason)
{
    double mjd0, mjd;
    if (eraCal2jd(date.year, date.month, date.day, &mjd0, &mjd) != 0) {
        reason = _("not a date of the calendar");
        return false;
    }
    day = mjd - posix_epoch_mjd;
    return true;
}

// The same of a date within the years.
bool day_of_date(const civil_date &date, double &day, std::string &reason)
{
    return calendar_day(date, day, reason) &&
           !outside_the_years(date.year, reason);
}

// Whether ERFA's table of leap seconds makes the date's last minute 61 s
// long (the 1960s' steps of a tenth of a second give no second 60).
bool ends_with_a_leap_second(const civil_date &date)
{
    double utc1, utc2;
    const int status = eraDtf2d("UTC", date.year, date.month, date.day, 23,
                                59, 60.5, &utc1, &utc2);
    return status == 0 || status == 1;  // 1: a year ERFA calls dubious
}

// "+01:00", "-0500", "+02" at text[at], as minutes east of UTC; false with
// reason when it is not one.
bool read_offset(std::string_view text, std::size_t &at, int &minutes,
                 std::string &reason, const char *form)
{
    const int sign = text[at++] == '-' ? -1 : 1;
    int hours, extra = 0;
    if (!digits(text, at, 2, hours)) {
        reason = form;
        return false;
    }
    const bool colon = at < text.size() && text[at] == ':';
    if (colon)
        ++at;
    if ((colon || at < text.size()) && !digits(text, at, 2, extra)) {
        reason = form;
        return false;
    }
    if (extra > 59 || hours * 60 + extra > 14 * 60) {
        reason = _("an offset from UTC is at most 14:00");
        return false;
    }
    minutes = sign * (hours * 60 + extra);
    return true;
}

}  // namespace

bool parse_date(std::string_view text, double &midnight_s, std::string &reason)
{
    std::size_t at = 0;
    civil_date date;
    if (!read_date(text, at, date) || at != text.size()) {
        reason = _("give a date as YYYY-MM-DD (ISO 8601)");
        return false;
    }
    double day;
    if (!day_of_date(date, day, reason))
        return false;
    midnight_s = day * day_s;
    return true;
}

bool parse_instant(std::string_view text, double &instant_s,
                   std::string &reason)
{
    const char *const form =
        _("give an instant as YYYY-MM-DDTHH:MM[:SS] (ISO 8601), in UTC or "
          "with Z or an offset such as +01:00");
    std::size_t at = 0;
    civil_date date;
    int hour, minute, second = 0;
    if (!read_date(text, at, date) || !mark(text, at, 'T') ||
        !digits(text, at, 2, hour) || !mark(text, at, ':') ||
        !digits(text, at, 2, minute) ||
        (at < text.size() && text[at] == ':' &&
         !digits(text, ++at, 2, second))) {
        reason = form;
        return false;
    }
    int offset_minutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (!read_offset(text, at, offset_minutes, reason, form))
            return false;
    }
    if (at != text.size()) {
        reason = form;
        return false;
    }
    // A leap second is read as the second after the minute's 59th.
    const bool leap_second = second == 60;
    if (hour > 23 || minute > 59 || second > 60) {
        reason = _("not a time of the day (00:00 to 23:59:59)");
        return false;
    }
    // The years are UTC's: the local date may fall outside them.
    double day;
    if (!calendar_day(date, day, reason))
        return false;
    instant_s = day * day_s + hour * 3600.0 + minute * 60.0 +
                (leap_second ? 59 : second) - offset_minutes * 60.0;
    // The offset may carry the instant past the years.
    const double utc_day = std::floor(instant_s / day_s);
    const civil_date utc_date = date_of_day(utc_day);
    if (outside_the_years(utc_date.year, reason))
        return false;
    if (leap_second && !(instant_s - utc_day * day_s == day_s - 1 &&
                         ends_with_a_leap_second(utc_date))) {
        reason = _("not a time of the day (00:00 to 23:59:59)");
        return false;
    }
    if (leap_second)
        instant_s += 1;
    return true;
}

std::size_t instant_text(double instant_s, bool table_form, char *text)
{
    if (!std::isfinite(instant_s)) {
        text[0] = '\0';
        return 0;
    }
    // Half a second up, as the clock shows it.
    const double whole_s = std::floor(instant_s + 0.5);
    const double day = std::floor(whole_s / day_s);
    const civil_date date = date_of_day(day);
    const long second_of_day = static_cast<long>(whole_s - day * day_s);
    const int hour = static_cast<int>(second_of_day / 3600);
    const int minute = static_cast<int>(second_of_day / 60 % 60);
    const int second = static_cast<int>(second_of_day % 60);
    char seconds[8] = "";
    if (second != 0)
        std::snprintf(seconds, sizeof seconds, ":%02d", second);
    // Within the 32 characters whatever the date: a year has 4 digits here.
    const int length = std::snprintf(
        text, 32, "%04d-%02d-%02d%c%02d:%02d%s%s", date.year, date.month,
        date.day, table_form ? ' ' : 'T', hour, minute, seconds,
        table_form ? "" : "Z");
    return static_cast<std::size_t>(std::min(std::max(length, 0), 31));
}

std::string date_text(double instant_s)
{
    char text[32];
    instant_text(instant_s, true, text);
    return std::string(text, 10);
}

void utc_julian_date(double instant_s, double &utc1, double &utc2)
{
    const double day = std::floor(instant_s / day_s);
    const civil_date date = date_of_day(day);
    const double second_of_day = instant_s - day * day_s;
    const int hour = static_cast<int>(second_of_day / 3600);
    const int minute = static_cast<int>((second_of_day - hour * 3600) / 60);
    const double second = second_of_day - hour * 3600 - minute * 60;
    eraDtf2d("UTC", date.year, date.month, date.day, hour, minute, second,
             &utc1, &utc2);
}
