#!/usr/bin/python3
"""maglim-plan's Sun, Moon and target against Debian's python3-ephem
(libastro: Meeus's and Brown's theories, no code shared with ERFA): the
altitudes, the Moon's separation from the target and its illuminated
fraction on a table of sites and instants, within 0.05 degrees (the
fraction within 0.01), and the ends of astronomical twilight within a
minute.

Two figures differ by design. Refraction near the horizon: the models of
ERFA and libastro part by up to 0.3 degrees below 5 degrees of altitude,
which is checked to that. The Moon's illuminated fraction: ephem's is
seen from the Earth's centre, the program's from the site, and the
Moon's parallax (up to a degree) moves its phase angle by as much, 0.01
of the fraction at most.

Usage: tests/sky/ephemeris_check.py MAGLIM_PLAN
"""
import math
import os
import subprocess
import sys

import ephem

failures = []

# name, latitude, longitude (east), elevation m
SITES = [
    ("paris", 48.85, 2.35, 60),
    ("cape_town", -33.92, 18.42, 10),
    ("reykjavik", 64.15, -21.94, 30),
    ("mauna_kea", 19.82, -155.47, 4205),
]
# name, RA (J2000, hours), Dec (degrees)
TARGETS = [
    ("m51", "13:29:52.7", "47:11:43"),
    ("m42", "05:35:17.3", "-05:23:28"),
    ("lmc", "05:23:34", "-69:45:22"),
    ("polaris", "02:31:49.1", "89:15:51"),
]
INSTANTS = ["1910-05-18T21:00", "1969-07-20T20:17", "2000-01-01T00:00",
            "2024-04-08T18:18", "2027-03-22T23:30", "2038-01-19T03:14",
            "2063-10-05T02:40", "2099-12-31T22:00"]
# Instants of the nights checked, local dates.
NIGHTS = ["2027-03-22", "2027-06-21", "2027-12-21", "2052-09-05"]

# The air that the program refracts for: 10 C, the pressure of the height.
def pressure(elevation_m):
    return 1013.25 * math.exp(-elevation_m / (29.3 * 283.15))


def run(arguments):
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    out = subprocess.run(emulator + [sys.argv[1], "--csv"] + arguments,
                         check=True, capture_output=True, text=True,
                         timeout=60).stdout
    lines = [line.split(",") for line in out.strip().splitlines()]
    return [dict(zip(lines[0], row)) for row in lines[1:]]


checks = 0
largest = {}


def check(what, got, expected, tolerance):
    global checks
    checks += 1
    kind = " ".join(what.split()[3:]) if "(" not in what else what.split()[-2]
    largest[kind] = max(largest.get(kind, 0), abs(got - expected))
    if not abs(got - expected) <= tolerance:
        failures.append("%s: %.5f, ephem %.5f" % (what, got, expected))


def observer(site, date, refracting):
    _, lat, lon, elevation = site
    o = ephem.Observer()
    o.lat, o.lon, o.elevation = str(lat), str(lon), elevation
    o.date = ephem.Date(date)
    o.pressure = pressure(elevation) if refracting else 0
    o.temp = 10
    return o


def body_altitude(body, site, date):
    # Refracted above the horizon, geometric below, as the program has it.
    body.compute(observer(site, date, False))
    if body.alt > 0:
        body.compute(observer(site, date, True))
    return math.degrees(body.alt)


def plan(site, target, instants):
    _, lat, lon, elevation = site
    return run(["--fwhm", "3", "--aperture", "20", "--focal-ratio", "5",
                "--pixel", "4", "--exposure", "60", "--count", "1",
                "--latitude", str(lat), "--longitude", str(lon),
                "--elevation", str(elevation), "--ra", target[1],
                "--dec", target[2], "--at", instants])


def main():
    for site in SITES:
        for target in TARGETS:
            rows = plan(site, target, ",".join(INSTANTS))
            if len(rows) != len(INSTANTS):
                failures.append("%s %s: %d rows" % (site[0], target[0], len(rows)))
            for instant, row in zip(INSTANTS, rows):
                date = instant.replace("-", "/").replace("T", " ")
                where = "%s %s %s" % (site[0], target[0], instant)
                star = ephem.FixedBody()
                star._ra, star._dec = ephem.hours(target[1]), ephem.degrees(target[2])
                star._epoch = ephem.J2000
                altitude = body_altitude(star, site, date)
                low = " near the horizon" if 0 < altitude < 5 else ""
                check(where + " target altitude" + low,
                      float(row["target_altitude_deg"]), altitude,
                      0.3 if low else 0.05)
                moon = ephem.Moon()
                altitude = body_altitude(moon, site, date)
                low = " near the horizon" if 0 < altitude < 5 else ""
                check(where + " Moon altitude" + low,
                      float(row["moon_altitude_deg"]), altitude,
                      0.3 if low else 0.05)
                o = observer(site, date, False)
                moon.compute(o)
                star.compute(o)
                check(where + " Moon separation",
                      float(row["moon_separation_deg"]),
                      math.degrees(ephem.separation((moon.ra, moon.dec),
                                                    (star.ra, star.dec))),
                      0.05)
                check(where + " Moon illumination",
                      float(row["moon_illumination"]), moon.phase / 100, 0.01)
                sun = ephem.Sun(o)
                check(where + " Sun altitude", float(row["sun_altitude_deg"]),
                      math.degrees(sun.alt), 0.05)
    # Twilight: the first step, a minute after dusk at most, and the last.
    for site in SITES:
        for night in NIGHTS:
            _, lat, lon, elevation = site
            o = observer(site, night.replace("-", "/") + " 12:00", False)
            o.date = ephem.Date(o.date - lon / 360.0)
            o.horizon = "-18"
            try:
                dusk = o.next_setting(ephem.Sun(), use_center=True)
                dawn = o.next_rising(ephem.Sun(), use_center=True)
            except (ephem.AlwaysUpError, ephem.NeverUpError):
                continue
            if dawn < dusk:
                continue
            arguments = ["--fwhm", "3", "--aperture", "20", "--focal-ratio",
                         "5", "--pixel", "4", "--latitude", str(lat),
                         "--longitude", str(lon), "--elevation",
                         str(elevation), "--ra", "0", "--dec", "0", "--night",
                         night, "--step", "1min", "--columns", "time_utc"]
            rows = run(arguments)
            if not rows:
                failures.append("%s %s: no rows" % (site[0], night))
                continue
            first = ephem.Date(rows[0]["time_utc"].replace("-", "/")
                               .replace("T", " ").rstrip("Z"))
            last = ephem.Date(rows[-1]["time_utc"].replace("-", "/")
                              .replace("T", " ").rstrip("Z"))
            minute = ephem.minute
            # The first whole minute after dusk, the last before dawn.
            check("%s %s dusk (minutes)" % (site[0], night),
                  (first - dusk) / minute, 0.5, 1.5)
            check("%s %s dawn (minutes)" % (site[0], night),
                  (dawn - last) / minute, 0.5, 1.5)
    print("%d checks made; the largest differences:" % checks)
    for kind, difference in sorted(largest.items()):
        print("  %s: %.4f" % (kind, difference))
    for failure in failures:
        print("FAIL", failure)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


sys.exit(main())
