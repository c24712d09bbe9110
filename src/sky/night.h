// The night of a date at a site: where the Sun crosses astronomical
// twilight, found from ephemeris.h's Sun.
#pragma once

struct site_place;

// The night that begins on the evening of a local date: from the end of
// evening astronomical twilight (the Sun's centre at -18 degrees) to the
// start of morning twilight, to a second, searched from local mean noon
// (by the longitude) to the next. A night with no twilight (polar) is the
// whole day. False when the Sun stays above -18 degrees.
//
//   date_midnight_s  the date's 00:00 UTC (parse_date's), seconds since
//                    1970-01-01T00:00 UTC
//   dusk_s, dawn_s   the night's ends, seconds since 1970-01-01T00:00 UTC
bool night_of(const site_place &site, double date_midnight_s, double &dusk_s,
              double &dawn_s);
