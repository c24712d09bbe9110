#!/usr/bin/python3
"""maglim-plan's target azimuth (target_azimuth_deg, north 0, east 90)
against Debian's python3-ephem (libastro, no code shared with ERFA), on
sites north and south, east and west, and targets round the sky: within
0.05 degrees of the sky, that is 0.05 / cos(altitude) of azimuth, which
grows towards the zenith, where the azimuth turns fast. Refraction lifts
a star straight up: the azimuth is the same with it or without.

Usage: tests/sky/azimuth_check.py MAGLIM_PLAN
"""
import math
import os
import subprocess
import sys

import ephem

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
INSTANTS = ["1969-07-20T20:17", "2000-01-01T00:00", "2024-04-08T18:18",
            "2027-03-22T23:30", "2027-03-23T03:30", "2038-01-19T03:14",
            "2063-10-05T02:40", "2099-12-31T22:00"]


def rows_of(site, target):
    _, lat, lon, elevation = site
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    out = subprocess.run(
        emulator + [sys.argv[1], "--csv", "--fwhm", "3", "--aperture", "20",
                    "--focal-ratio", "5", "--pixel", "4", "--exposure", "60",
                    "--count", "1", "--latitude", str(lat), "--longitude",
                    str(lon), "--elevation", str(elevation), "--ra", target[1],
                    "--dec", target[2], "--at", ",".join(INSTANTS),
                    "--columns", "target_altitude_deg,target_azimuth_deg"],
        check=True, capture_output=True, text=True, timeout=60).stdout
    lines = [line.split(",") for line in out.strip().splitlines()]
    return [dict(zip(lines[0], row)) for row in lines[1:]]


def main():
    failures, checks, largest = [], 0, 0.0
    for site in SITES:
        for target in TARGETS:
            rows = rows_of(site, target)
            if len(rows) != len(INSTANTS):
                failures.append("%s %s: %d rows" % (site[0], target[0],
                                                    len(rows)))
                continue
            for instant, row in zip(INSTANTS, rows):
                o = ephem.Observer()
                o.lat, o.lon, o.elevation = (str(site[1]), str(site[2]),
                                             site[3])
                o.date = ephem.Date(instant.replace("-", "/")
                                    .replace("T", " "))
                o.pressure = 0
                star = ephem.FixedBody()
                star._ra = ephem.hours(target[1])
                star._dec = ephem.degrees(target[2])
                star._epoch = ephem.J2000
                star.compute(o)
                altitude = math.degrees(star.alt)
                if abs(altitude) > 85:
                    continue  # the azimuth of the zenith is any
                expected = math.degrees(star.az)
                got = float(row["target_azimuth_deg"])
                if not 0 <= got < 360:
                    failures.append("%s %s %s: azimuth %.5f outside 0..360"
                                    % (site[0], target[0], instant, got))
                apart = abs((got - expected + 180) % 360 - 180)
                checks += 1
                largest = max(largest, apart * math.cos(star.alt))
                if not apart <= 0.05 / math.cos(star.alt):
                    failures.append("%s %s %s: azimuth %.5f, ephem %.5f "
                                    "(altitude %.2f)" % (site[0], target[0],
                                                         instant, got,
                                                         expected, altitude))
    print("%d checks made; the largest difference on the sky: %.4f degrees"
          % (checks, largest))
    for failure in failures:
        print("FAIL", failure)
    print("%d checks failed" % len(failures))
    return 1 if failures or checks < 100 else 0


sys.exit(main())
