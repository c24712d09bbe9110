#!/usr/bin/python3
"""The tables of night_test.cpp, from Debian's python3-ephem (libastro:
Meeus's and Brown's theories, no code shared with ERFA).

A night is the span from a date's local mean noon (12:00 UTC less the
longitude's hours) to the next, as night_of searches it. For each site,
date and twilight: the Sun's lowest altitude in the span, the crossings of
the twilight (the Sun's centre, geometric: pressure 0), sunset and sunrise
and the Moon's rise and set (the upper limb, horizon -0:34 with pressure 0:
the almanacs' standard refraction, use_center False), each as night.h
defines them. A case whose body passes within GRAZING_DEG of the level
at a culmination, or whose event falls within two minutes of its span's
ends, is marked grazing: there a hundredth of a degree moves the crossing
by minutes, or takes it away.

Then the targets' geometric altitudes, their azimuths (north 0, east 90)
and their upper transits nearest an instant.

Prints the C++ rows. Run: /usr/bin/python3 tests/sky/night_reference.py
"""
import calendar
import math

import ephem

# name, latitude, longitude (east), elevation m: from 70 S to 78 N, both
# sides of the date line (Suva, Apia).
SITES = [
    ("novolazarevskaya", -70.77, 11.83, 100),
    ("ushuaia", -54.80, -68.30, 20),
    ("sydney", -33.87, 151.21, 50),
    ("suva", -18.14, 178.44, 10),
    ("apia", -13.83, -171.76, 2),
    ("quito", -0.18, -78.47, 2850),
    ("mauna_kea", 19.82, -155.47, 4205),
    ("paris", 48.85, 2.35, 60),
    ("cambridge", 52.47, 0.0, 0),
    ("tromso", 69.65, 18.96, 10),
    ("longyearbyen", 78.22, 15.65, 10),
]
# Summer time begins in Europe on 2027-03-28 and ends on 2027-10-31;
# Sydney's ends on 2027-04-04. 2027-07-25 at Cambridge has nine minutes
# of astronomical night.
DATES = ["2027-03-28", "2027-04-04", "2027-06-21", "2027-07-25",
         "2027-10-31", "2027-12-21", "2031-02-14"]
TWILIGHTS = [-18.0, -12.0, -6.0]
GRAZING_DEG = 0.3
EPOCH = ephem.Date("1970/1/1")


def seconds(date):
    return (date - EPOCH) * 86400.0


def date_of(instant_s):
    return ephem.Date(EPOCH + instant_s / 86400.0)


def observer(site, instant_s):
    _, lat, lon, elevation = site
    o = ephem.Observer()
    o.lat, o.lon, o.elevation = str(lat), str(lon), elevation
    o.pressure = 0
    o.date = date_of(instant_s)
    return o


def sun_altitude(site, instant_s):
    return math.degrees(ephem.Sun(observer(site, instant_s)).alt)


def moon_limb(site, instant_s):
    # The upper limb with the horizon's 34', as the riset search has it.
    moon = ephem.Moon(observer(site, instant_s))
    return math.degrees(moon.alt) + moon.radius / ephem.degree + 34 / 60


def extreme(f, a, b, lowest):
    """The instant of f's least (or greatest) value in [a, b]: ten-minute
    samples, then a golden-section search about the best."""
    sign = 1 if lowest else -1
    steps = max(1, int(math.ceil((b - a) / 600)))
    step = (b - a) / steps
    best = min(range(steps + 1), key=lambda i: sign * f(a + i * step))
    lo, hi = a + max(best - 1, 0) * step, a + min(best + 1, steps) * step
    ratio = (math.sqrt(5) - 1) / 2
    while hi - lo > 0.5:
        c, d = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
        if sign * f(c) < sign * f(d):
            hi = d
        else:
            lo = c
    return (lo + hi) / 2


def next_event(site, start_s, body, horizon, rising, use_center):
    o = observer(site, start_s)
    o.horizon = horizon
    try:
        if rising:
            return seconds(o.next_rising(body, use_center=use_center))
        return seconds(o.next_setting(body, use_center=use_center))
    except (ephem.AlwaysUpError, ephem.NeverUpError):
        return math.nan


def before(t, limit):
    return t if t == t and t < limit else math.nan


def cell(value):
    return "NAN" if value != value else "%.1f" % value


def sun_cases():
    for site in SITES:
        for date in DATES:
            midnight = calendar.timegm(tuple(map(int, date.split("-"))) +
                                       (0, 0, 0))
            noon = midnight + 43200 - site[2] / 15 * 3600
            end = noon + 86400
            sun = lambda t: sun_altitude(site, t)
            lowest_t = extreme(sun, noon, end, True)
            evening_t = extreme(sun, noon, lowest_t, False)
            morning_t = extreme(sun, lowest_t, end, False)
            extremes = [sun(t) for t in (lowest_t, evening_t, morning_t)]
            sunset = before(next_event(site, noon, ephem.Sun(), "-0:34",
                                       False, False), lowest_t)
            sunrise = before(next_event(site, lowest_t, ephem.Sun(), "-0:34",
                                        True, False), end)
            sunset_grazing = any(abs(e - (-50 / 60)) < GRAZING_DEG
                                 for e in extremes)
            # The Moon between sunset and sunrise, or the night's ends.
            for twilight in TWILIGHTS:
                dark = extremes[0] < twilight
                dusk = dawn = math.nan
                if dark:
                    dusk = before(next_event(site, noon, ephem.Sun(),
                                             str(twilight), False, True),
                                  lowest_t)
                    dawn = before(next_event(site, lowest_t, ephem.Sun(),
                                             str(twilight), True, True), end)
                    dusk = noon if dusk != dusk else dusk
                    dawn = end if dawn != dawn else dawn
                grazing = any(abs(e - twilight) < GRAZING_DEG
                              for e in extremes)
                start = sunset if sunset == sunset else dusk
                stop = sunrise if sunrise == sunrise else dawn
                moonrise = moonset = math.nan
                moon_grazing = sunset_grazing
                if start == start and stop == stop:
                    moonrise = before(next_event(site, start, ephem.Moon(),
                                                 "-0:34", True, False), stop)
                    moonset = before(next_event(site, start, ephem.Moon(),
                                                "-0:34", False, False), stop)
                    limb = lambda t: moon_limb(site, t)
                    samples = [limb(start + (stop - start) * i / 200)
                               for i in range(201)]
                    peaks = [samples[i] for i in range(1, 200)
                             if (samples[i] - samples[i - 1]) *
                             (samples[i + 1] - samples[i]) <= 0]
                    moon_grazing = (
                        moon_grazing or any(abs(p) < GRAZING_DEG for p in peaks)
                        or any(abs(t - e) < 120 for t in (moonrise, moonset)
                               for e in (start, stop)))
                yield ('    {"%s %s %g", {%g, %g, %d}, %.1f, %g, %d, %.4f, '
                       '%s, %s, %s, %s, %s, %s, %s, %s, %s},' %
                       (site[0], date, twilight, site[1], site[2], site[3],
                        noon, twilight, dark, extremes[0], cell(dusk),
                        cell(dawn), cell(sunset), cell(sunrise),
                        cell(moonrise), cell(moonset),
                        "true" if grazing else "false",
                        "true" if sunset_grazing else "false",
                        "true" if moon_grazing else "false"))


# RA (J2000 hours), Dec (degrees); instants as UTC.
TARGETS = [("m42", "05:35:17.3", "-05:23:28"), ("m51", "13:29:52.7", "47:11:43"),
           ("lmc", "05:23:34", "-69:45:22")]
INSTANTS = ["2027-03-28T01:30:00", "2027-10-31T22:10:00", "2031-02-14T12:00:00"]


def place_cases():
    for site in SITES:
        for name, ra, dec in TARGETS:
            for instant in INSTANTS:
                instant_s = calendar.timegm(
                    tuple(map(int, instant[:10].split("-"))) +
                    tuple(map(int, instant[11:].split(":"))))
                star = ephem.FixedBody()
                star._ra, star._dec = ephem.hours(ra), ephem.degrees(dec)
                star._epoch = ephem.J2000
                o = observer(site, instant_s)
                star.compute(o)
                altitude, azimuth = math.degrees(star.alt), math.degrees(star.az)
                after = seconds(o.next_transit(star))
                o.date = date_of(instant_s)
                earlier = seconds(o.previous_transit(star))
                transit = (after if after - instant_s < instant_s - earlier
                           else earlier)
                yield ('    {"%s %s %s", {%g, %g, %d}, %.1f, %.9f, %.9f, '
                       '%.4f, %.4f, %.1f},' %
                       (site[0], name, instant, site[1], site[2], site[3],
                        instant_s, math.degrees(float(star._ra)) / 15,
                        math.degrees(float(star._dec)),
                        altitude, azimuth, transit))


print("// Written by night_reference.py.")
print("const night_case night_cases[] = {")
for row in sun_cases():
    print(row)
print("};")
print("const place_case place_cases[] = {")
for row in place_cases():
    print(row)
print("};")
