#!/usr/bin/python3
"""The table of places_test.cpp: the Sun's, the Moon's and two targets'
altitudes at four sites, north and south, east and west of Greenwich, at
instants from 1999 to 2035, from Debian's python3-ephem (libastro: no code
shared with ERFA). The Sun's altitude is geometric; the Moon's and the
targets' are refracted for the program's air (10 C, the pressure of the
site's height) when above the horizon, seen from the site.

Prints the C++ rows. Run: /usr/bin/python3 tests/sky/places_reference.py
"""
import math

import ephem

# name, latitude, longitude (east), elevation m
SITES = [
    ("santiago", -33.45, -70.67, 570),
    ("sydney", -33.87, 151.21, 50),
    ("paris", 48.85, 2.35, 60),
    ("hawaii", 19.82, -155.47, 4200),
]
# RA (J2000, hours), Dec (degrees): M42 near the equator, then the LMC in
# the south and M51 in the north.
TARGETS = {
    "santiago": [("05:35:17.3", "-05:23:28"), ("05:23:34", "-69:45:22")],
    "sydney": [("05:35:17.3", "-05:23:28"), ("05:23:34", "-69:45:22")],
    "paris": [("05:35:17.3", "-05:23:28"), ("13:29:52.7", "47:11:43")],
    "hawaii": [("05:35:17.3", "-05:23:28"), ("13:29:52.7", "47:11:43")],
}
INSTANTS = ["1999-03-01T03:00", "2000-01-01T00:00", "2009-07-22T02:35",
            "2016-12-31T23:59:59", "2024-04-08T18:18", "2027-03-22T23:30",
            "2028-02-29T21:00", "2031-07-15T09:00", "2035-10-01T14:45"]


def observer(site, instant, refracting):
    _, lat, lon, elevation = site
    o = ephem.Observer()
    o.lat, o.lon, o.elevation = str(lat), str(lon), elevation
    o.date = ephem.Date(instant.replace("-", "/").replace("T", " "))
    o.temp = 10
    o.pressure = (1013.25 * math.exp(-elevation / (29.3 * 283.15))
                  if refracting else 0)
    return o


def altitude(body, site, instant):
    # Refracted above the horizon, geometric below, as the program has it.
    body.compute(observer(site, instant, False))
    if body.alt > 0:
        body.compute(observer(site, instant, True))
    return math.degrees(body.alt)


def hours(text):
    return math.degrees(float(ephem.hours(text))) / 15


def degrees(text):
    return math.degrees(float(ephem.degrees(text)))


def main():
    for site in SITES:
        for instant in INSTANTS:
            sun = ephem.Sun()
            sun.compute(observer(site, instant, False))
            moon = altitude(ephem.Moon(), site, instant)
            cells = []
            for ra, dec in TARGETS[site[0]]:
                star = ephem.FixedBody()
                star._ra, star._dec = ephem.hours(ra), ephem.degrees(dec)
                star._epoch = ephem.J2000
                cells.append("{%.7f, %.6f, %.5f}" % (
                    hours(ra), degrees(dec), altitude(star, site, instant)))
            print('    {%s, "%s", %.5f, %.5f, {%s}},' % (
                site[0], instant, math.degrees(sun.alt), moon,
                ", ".join(cells)))


main()
