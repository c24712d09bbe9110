#!/usr/bin/env python3
"""Reference values of maglim-plan's bands, surfaces, emission lines,
saturation and pixel phase, worked out apart from its C++ code: from the
papers' numbers and the formulas as stated, in Python's doubles; the
phase's averages by numerical integration over the star's position, not
by the closed form.

Usage: tests/model/imaging_reference.py   (prints the rows of the tables)
"""
from math import erf, log, log10, pi, sqrt

H = 6.62607015e-27   # erg s (SI 2019)
C = 2.99792458e10    # cm/s
# Bessell, Castelli & Plez (1998), table A2: lambda (A), f_lambda of mag 0.
BANDS = [(3600, 4.175e-9), (4380, 6.32e-9), (5450, 3.631e-9),
         (6410, 2.177e-9), (7980, 1.126e-9)]


def photon_rate(nm):
    """photons s^-1 cm^-2 nm^-1 of magnitude 0."""
    points = [(a / 10, f * 10 * (a * 1e-8) / (H * C)) for a, f in BANDS]
    if nm <= points[0][0]:
        return points[0][1]
    if nm >= points[-1][0]:
        return points[-1][1]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= nm <= x1:
            return y0 + (y1 - y0) * (nm - x0) / (x1 - x0)


def zero_point(nm, width, transmission=1, qe=1, throughput=1):
    return photon_rate(nm) * width * transmission * qe * throughput * pi / 4


def line_rate(erg, nm, transmission=1, qe=1, throughput=1, open_share=1):
    return erg * (nm * 1e-7) / (H * C) * transmission * qe * throughput \
        * pi / 4 * open_share


def surface(mu, zp, d, p, t, n, sky_rate, dark, rn):
    """SNR per pixel and per arcsec^2 of a surface of mu mag/arcsec^2."""
    r = zp * 10 ** (-0.4 * mu)
    s = r * d * d * p * p * t
    pixel = s / sqrt(s + sky_rate * d * d * p * p * t + dark * t + n * rn * rn)
    s1 = r * d * d * t
    arcsec = s1 / sqrt(s1 + sky_rate * d * d * t + (dark * t + n * rn * rn)
                       / (p * p))
    return pixel, arcsec


def surface_exposure(mu, zp, d, p, snr, n, sky_rate, dark, rn):
    """Bisection on the SNR, not the quadratic's root."""
    low, high = 1e-9, 1e12
    for _ in range(400):
        middle = sqrt(low * high)
        if surface(mu, zp, d, p, middle, n, sky_rate, dark, rn)[0] < snr:
            low = middle
        else:
            high = middle
    return high


def saturation(full_well, gain, offset, bits, sky_e, share, zp, d, t):
    capacity = full_well
    if gain:
        capacity = min(full_well, (2 ** bits - 1 - offset) * gain)
    if capacity <= sky_e:
        return None
    return -2.5 * log10((capacity - sky_e) / (share * zp * d * d * t))


def sigma(fwhm):
    return fwhm / (2 * sqrt(2 * log(2)))


def averaged_share(fwhm, p, n, steps=20000):
    """One axis' share of an n-pixel box averaged over the star's offset u
    from the box's centre line, uniform in [-p/2, p/2] (midpoint rule);
    squared for the two axes."""
    a = sqrt(2) * sigma(fwhm)
    total = 0.0
    for i in range(steps):
        u = -p / 2 + (i + 0.5) * p / steps
        total += (erf((n * p / 2 - u) / a) + erf((n * p / 2 + u) / a)) / 2
    return (total / steps) ** 2


if __name__ == "__main__":
    print("// photon rates, U B V R I and between")
    for nm in (300, 360, 400, 545, 600, 656.3, 798, 1000):
        print(f"    {{{nm}, {photon_rate(nm):.17g}}},")
    print("// zero points")
    for case in ((545, 88, 1, 1, 1), (545, 88, 1, 0.8, 1),
                 (656.3, 7, 0.9, 0.8, 0.95), (500.7, 3, 0.85, 0.75, 1)):
        print(f"    {{{', '.join(map(str, case))}, {zero_point(*case):.17g}}},")
    print("// line rates")
    for case in ((1e-16, 656.3, 0.9, 0.8, 0.95, 1 - 0.35 ** 2),
                 (3e-17, 500.7, 1, 1, 1, 1)):
        print(f"    {{{', '.join(map(repr, case))}, "
              f"{line_rate(*case):.17g}}},")
    print("// surfaces: mu, zp, d, p, t, n, sky_rate, dark, rn")
    for case in ((22, 318000, 20.3, 0.95, 7200, 60, 318000 * 10 ** -7.32,
                  0.002, 1.5),
                 (22, 688500, 7.2, 1.96, 3600, 30, 688500 * 10 ** -8.52,
                  0.02, 8),
                 (18, 318000, 20, 2.5, 600, 1, 0.00666, 0.1, 15)):
        pixel, arcsec = surface(*case)
        print(f"    {{{', '.join(map(repr, case))}, {pixel:.17g}, "
              f"{arcsec:.17g}}},")
    print("// surface exposures: mu, zp, d, p, snr, n, sky_rate, dark, rn")
    for case in ((22, 318000, 20.3, 0.95, 10, 60, 318000 * 10 ** -7.32,
                  0.002, 1.5),
                 (24, 318000, 20.3, 1.9, 3, 1, 0.00666, 0.1, 15)):
        print(f"    {{{', '.join(map(repr, case))}, "
              f"{surface_exposure(*case):.17g}}},")
    print("// saturation: full well, gain, offset, bits, sky_e, share, zp,"
          " d, t")
    for case in ((50000, 0.8, 100, 12, 1200, 0.35, 318000, 20.3, 60),
                 (20000, 0, 0, 16, 1200, 0.35, 318000, 20.3, 60),
                 (50000, 1, 0, 16, 5000, 1, 688500, 7.2, 300),
                 (50000, 0.5, 1000, 12, 1600, 0.35, 318000, 20.3, 60)):
        m = saturation(*case)
        print(f"    {{{', '.join(map(repr, case))}, "
              f"{'NAN' if m is None else f'{m:.17g}'}}},")
    print("// averaged shares: fwhm, p, n")
    for case in ((2.5, 0.625, 1), (2.5, 0.625, 4), (2.5, 1.25, 2),
                 (2.5, 2.5, 1), (2.5, 2.5, 2), (2.5, 5, 1), (3, 0.3, 17)):
        print(f"    {{{', '.join(map(repr, case))}, "
              f"{averaged_share(*case):.17g}}},")
