#!/usr/bin/python3
"""Reference values of maglim-plan's stack of subs under different skies,
worked out apart from its C++ code, in Python's doubles: each sub's SNR
by the manual's formulas, SNR^2 summed over the subs, every box searched in
full (no early stop), and each limiting magnitude found by bisection in
the magnitude (not Newton's method in the flux).

Usage: tests/model/stack_reference.py   (prints the rows of the test table)
"""
from math import erf, log, pi, sqrt


DARK = 0.1
SNR_SQUARED = 25


def star_terms(zero_point, sky, exposure, d, p, read_variance, share, n,
               flux):
    signal = share * zero_point * d * d * exposure * flux
    background = (sky * d * d * p * p + DARK) * exposure + read_variance
    return signal, n * n * background


def snr_squared(subs, d, p, read_variance, share, n, magnitude):
    flux = 10 ** (-0.4 * magnitude)
    total = 0
    for exposure, zero_point, sky, count in subs:
        s, b = star_terms(zero_point, sky, exposure, d, p, read_variance,
                          share, n, flux)
        if s != 0:
            total += count * s * s / (s + b)
    return total


def magnitude_at_goal(subs, d, p, read_variance, share, n):
    low, high = -30, 60  # SNR^2 falls as m grows
    for _ in range(200):
        middle = (low + high) / 2
        if snr_squared(subs, d, p, read_variance, share, n, middle) > \
                SNR_SQUARED:
            low = middle
        else:
            high = middle
    return low


def maglim_share(fwhm, p):
    return 1 if p >= fwhm else 4 * p * p / (pi * fwhm * fwhm)


def gaussian_share(fwhm, p, n):
    sigma = fwhm / (2 * sqrt(2 * log(2)))
    return erf(n * p / (2 * sqrt(2) * sigma)) ** 2


def boxes(fwhm, p):
    n = 1
    while True:
        yield n
        if n * p >= 4 * fwhm:
            return
        n += 2


def surface_snr_squared(subs, d, p, read_variance, mu, per_pixel):
    total = 0
    for exposure, zero_point, sky, count in subs:
        rate = zero_point * 10 ** (-0.4 * mu)
        if per_pixel:
            s = rate * d * d * p * p * exposure
            noise2 = s + sky * d * d * p * p * exposure + DARK * exposure \
                + read_variance
        else:
            s = rate * d * d * exposure
            noise2 = s + sky * d * d * exposure + \
                (DARK * exposure + read_variance) / (p * p)
        total += count * s * s / noise2
    return total


def row(name, fwhm, d, p, read_noise, star, mu, subs):
    fwhm, d, p, star, mu = map(float, (fwhm, d, p, star, mu))
    rv = float(read_noise) ** 2
    subs = [tuple(map(float, s)) for s in subs]
    share1 = maglim_share(fwhm, p)
    maglim_snr = sqrt(snr_squared(subs, d, p, rv, share1, 1, star))
    maglim_lim = magnitude_at_goal(subs, d, p, rv, share1, 1)
    best_lim, best_lim_box = None, None
    best_snr, best_snr_box = None, None
    for n in boxes(fwhm, p):
        share = gaussian_share(fwhm, p, n)
        lim = magnitude_at_goal(subs, d, p, rv, share, n)
        if best_lim is None or lim > best_lim:
            best_lim, best_lim_box = lim, n
        snr = sqrt(snr_squared(subs, d, p, rv, share, n, star))
        if best_snr is None or snr > best_snr:
            best_snr, best_snr_box = snr, n
    pixel = sqrt(surface_snr_squared(subs, d, p, rv, mu, True))
    arcsec2 = sqrt(surface_snr_squared(subs, d, p, rv, mu, False))
    values = [maglim_snr, maglim_lim, best_lim, best_lim_box, best_snr,
              best_snr_box, pixel, arcsec2]
    text = ', '.join(str(v) if isinstance(v, int) else repr(v)
                     for v in values)
    print(f'    {{"{name}", {text}}},')


def moonrise():
    # Twelve subs of 120 s: the sky brightens and the target sinks.
    return [(120, 300000 - 4000 * i, 0.002 + 0.0025 * i, 1)
            for i in range(12)]


CASES = [
    ('two_skies', 2.5, 20.3, 1.56, 1.5, 16, 22,
     [(300, 265000, 0.0020, 1), (300, 240000, 0.0080, 1)]),
    ('unequal_exposures', 3, 28, 1.2, 3.0, 17, 23,
     [(600, 290000, 0.0035, 1), (60, 300000, 0.0009, 3),
      (180, 150000, 0.0150, 2)]),
    ('moonrise', 2.5, 20.3, 1.56, 1.5, 16, 22, moonrise()),
    ('one_good_among_twilight', 2.5, 20.3, 1.56, 1.5, 16, 22,
     [(300, 265000, 0.0020, 1), (300, 200000, 50.0, 999)]),
    # Entries that stand for part of a sub: a share of a step.
    ('partial_steps', 2.5, 20.3, 1.56, 1.5, 16, 22,
     [(300, 265000, 0.0020, 0.25), (300, 240000, 0.0080, 0.5)]),
    ('fine_sampling', 4, 100, 0.5, 15, 18, 24,
     [(120, 280000, 0.0040, 10), (120, 260000, 0.0100, 10)]),
]

if __name__ == '__main__':
    for case in CASES:
        row(*case)
