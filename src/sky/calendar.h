// Dates and instants as ISO 8601 texts, and the instant as ERFA takes it.
// The days are the proleptic Gregorian calendar's, counted by ERFA
// (eraCal2jd, eraJd2cal).
//
// An instant is seconds since 1970-01-01T00:00 UTC with every day 86400 s
// long, as POSIX counts them: a leap second has no instant of its own, and
// 23:59:60 is read as the next day's 00:00, as POSIX's clocks show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ERFA's Moon is stated for 1950-2100; this program takes 1900 to 2100.
constexpr int first_year = 1900;
constexpr int last_year = 2100;

// An ISO 8601 instant, "2027-03-14T21:30", with seconds or not, in UTC
// unless it ends with Z or an offset (+01:00, -0500, +02, 14:00 at most).
// 23:59:60 only ends a day that ERFA's table of leap seconds lengthens.
// Returns false with reason when text is not one, or outside
// first_year..last_year in UTC.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC, POSIX's count
bool parse_instant(std::string_view text, double &instant_s,
                   std::string &reason);

// An ISO 8601 date, "2027-03-14", as the instant of its 00:00 UTC.
//
//   midnight_s  seconds since 1970-01-01T00:00 UTC
bool parse_date(std::string_view text, double &midnight_s,
                std::string &reason);

// "2027-03-14T21:30Z", to the nearest second, with ":SS" when that has
// seconds; the table's form has a blank for the T and no Z. text holds 32
// characters.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
std::size_t instant_text(double instant_s, bool table_form, char *text);

// "2027-03-14", the UTC date of an instant (of instant_text's second).
std::string date_text(double instant_s);

// ERFA's two-part quasi Julian date of an instant's UTC (eraDtf2d's, whose
// day of a leap second is 86401 s long), for eraUtctai and eraUtcut1.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
//   utc1 + utc2  days
void utc_julian_date(double instant_s, double &utc1, double &utc2);
