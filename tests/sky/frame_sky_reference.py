#!/usr/bin/python3
"""The frames' sky taken to the moonless zenith and back, for
tests/plan/measure_program_test.cpp (FramesSkyTakenToTheMoonlessZenith),
worked out apart from the program: the places of M51, the Moon and the Sun
seen from Paris by Debian's python3-ephem (libastro, no code shared with
ERFA), and Krisciunas & Schaefer's model (1991, PASP 103, 1033) written
again here. The Moon's phase angle is seen from the site, as the
program's: from the Sun-Moon elongation there and the two distances.

The frame: 150 ADU of sky at 1.5 e-/ADU in 120 s, 1.875 e-/s per 1 arcsec
pixel, by a zero point of 318000 at 20 cm. Run: python3
frame_sky_reference.py
"""
import math

import ephem

AU_KM = 149597870.7
K = 0.2  # the plans' extinction where none is given


def nl(v):
    return 34.08 * math.exp(20.7233 - 0.92104 * v)


def mag(b):
    return (20.7233 - math.log(b / 34.08)) / 0.92104


def airmass(alt):
    s = math.sin(math.radians(90 - alt))
    return 1 / math.sqrt(1 - 0.96 * s * s)


def lower_down(zenith_nl, x):
    return zenith_nl * 10 ** (-0.4 * K * (x - 1)) * x


def i_star(alpha):
    a = abs(alpha)
    return 10 ** (-0.4 * (3.84 + 0.026 * a + 4e-9 * a ** 4))


def f_rho(rho):
    c = math.cos(math.radians(rho))
    return 10 ** 5.36 * (1.06 + c * c) + 10 ** (6.15 - rho / 40)


def b_moon(alpha, rho, x_moon, x):
    return (f_rho(rho) * i_star(alpha) * 10 ** (-0.4 * K * x_moon) *
            (1 - 10 ** (-0.4 * K * x)))


def at(instant):
    """The target's airmass and the Moon's light on it, nL."""
    site = ephem.Observer()
    site.lat, site.lon, site.elevation = "48.85", "2.35", 0
    site.date, site.pressure, site.temp = instant, 1013.25, 10
    m51 = ephem.FixedBody()
    m51._ra, m51._dec = ephem.hours("13:29:52.7"), ephem.degrees("47:11:43")
    m51._epoch = ephem.J2000
    m51.compute(site)
    moon, sun = ephem.Moon(site), ephem.Sun(site)
    elongation = float(ephem.separation(moon, sun))
    r, big_r = moon.earth_distance * AU_KM, sun.earth_distance * AU_KM
    alpha = math.degrees(math.atan2(big_r * math.sin(elongation),
                                    r - big_r * math.cos(elongation)))
    x = airmass(math.degrees(m51.alt))
    moon_alt = math.degrees(moon.alt)
    rho = math.degrees(ephem.separation(m51, moon))
    return x, (b_moon(alpha, rho, airmass(moon_alt), x) if moon_alt > 0 else 0)


frame_mag = 2.5 * math.log10(318000 * 400 / (150 * 1.5 / 120))
x, moon = at("2027/03/16 23:00:00")
zenith = mag((nl(frame_mag) - moon) / (lower_down(1, x)))
print("frame's sky %.15g, the Moon's share %.3f" % (frame_mag,
                                                   moon / nl(frame_mag)))
print("moonless zenith %.17g" % zenith)
for instant in ["2027/03/08 23:00:00", "2027/03/21 23:00:00"]:
    x, moon = at(instant)
    print(instant, "sky there %.17g" % mag(lower_down(nl(zenith), x) + moon))
