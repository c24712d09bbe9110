// A site's civil time: the zones of the system's tzdata (the TZif files of
// /usr/share/zoneinfo), read by Debian's date/tz library (libdate-tz,
// built to read the system's files, never a download). Past a zone's last
// transition in its file (2037 in Debian's files) its offsets follow the
// rule the file ends with, as glibc's do.
//
// Instants are calendar.h's: seconds since 1970-01-01T00:00 UTC, POSIX's
// count. A civil time is counted the same way as if its zone were UTC
// (parse_instant's value of "2027-03-22T21:30" without an offset). Every
// function may be called from several threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A zone, by its place in the library's list of zones; -1 is none.
struct zone_ref {
    int id = -1;
    bool known() const { return id >= 0; }
};

// The zone of name, "Europe/Paris" (a link's, "US/Eastern", is its
// target's). False with reason, naming it, when the tzdata has none.
bool find_zone(std::string_view name, zone_ref &zone, std::string &reason);

// The zone of an id as a double holds it (a quantity's value): none unless
// it is a zone's place.
zone_ref zone_of_id(double id);

// "Europe/Paris"; "" for none.
std::string zone_name(zone_ref zone);

// The zone's offset from UTC at an instant, daylight saving included:
// local civil time = instant + offset. 0 for none.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
double utc_offset_s(zone_ref zone, double instant_s);

// "CET", "CEST", "+13": the zone's abbreviation at an instant.
std::string zone_abbreviation(zone_ref zone, double instant_s);

// The instant at which the zone's clocks show civil_s. A civil time that a
// change of offset repeats is taken at its earlier instant (the offset
// before the change); one that a change skips (02:30 on the night clocks
// go from 02:00 to 03:00) is the instant right after the gap, the change
// itself. civil_s itself for none.
//
//   civil_s  the civil time counted as seconds since 1970-01-01T00:00 in
//            the zone
double local_to_instant_s(zone_ref zone, double civil_s);

// "+01:00", "-05:00", "+05:45": an offset as ISO 8601 writes it, with
// ":SS" when it has seconds (old local mean times).
std::string offset_text(double offset_s);

// "2027-03-22T21:30+01:00", the instant in the zone's civil time with its
// offset, or with table_form "2027-03-22 21:30+01:00"; to the nearest
// second as instant_text. text holds 40 characters.
std::size_t local_instant_text(zone_ref zone, double instant_s,
                               bool table_form, char *text);
