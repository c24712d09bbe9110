#!/usr/bin/env python3
"""Reference values of maglim-plan's Gaussian model, worked out apart from
its C++ code: every odd box up to the first whose side reaches 4 FWHM,
searched in full (no early stop), in Python's doubles.

Usage: tests/model/gaussian_reference.py   (prints the rows of the test table)
"""
from math import atan, erf, log, log10, pi, sqrt


def pixel_scale(aperture_cm, focal_ratio, pixel_um):
    return 2 * atan(pixel_um / 10000 / (2 * aperture_cm * focal_ratio)) \
        * 180 / pi * 3600


def boxes(fwhm, p):
    n = 1
    while True:
        yield n
        if n * p >= 4 * fwhm:
            return
        n += 2


def share(fwhm, p, n):
    sigma = fwhm / (2 * sqrt(2 * log(2)))
    return erf(n * p / (2 * sqrt(2) * sigma)) ** 2


def model(fwhm, d, ratio, pixel_um, t, count, rn=15, dark=0.1, sky=None,
          snr=5, zero_point=318000, star=None, reach=None):
    p = pixel_scale(d, ratio, pixel_um)
    sky_rate = 0.00666 if sky is None else zero_point * 10 ** (-0.4 * sky)
    b1 = (sky_rate * d * d * p * p + dark) * t + count * rn * rn
    s2 = snr * snr
    best = max(
        (-2.5 * log10(s2 / 2 * (1 + sqrt(1 + 4 * n * n * b1 / s2))
                      / (share(fwhm, p, n) * zero_point * d * d * t)), -n)
        for n in boxes(fwhm, p))
    row = [p, best[0], -best[1]]
    if reach is not None:
        f = 10 ** (-0.4 * reach)
        exposures = []
        for n in boxes(fwhm, p):
            k = share(fwhm, p, n) * zero_point * d * d * f
            a = n * n * (sky_rate * d * d * p * p + dark)
            c = n * n * count * rn * rn
            exposures.append(((s2 * (k + a) + sqrt((s2 * (k + a)) ** 2
                                                   + 4 * k * k * s2 * c))
                              / (2 * k * k), n))
        row += list(min(exposures))
    if star is not None:
        whole = zero_point * d * d * t * 10 ** (-0.4 * star)
        row.append(max(share(fwhm, p, n) * whole
                       / sqrt(share(fwhm, p, n) * whole + n * n * b1)
                       for n in boxes(fwhm, p)))
    return row


def star_box(fwhm, d, ratio, pixel_um, t, count, star, rn=15, dark=0.1,
             sky=None, zero_point=318000):
    """The box that gives a star its best SNR (the smaller of two that tie)."""
    p = pixel_scale(d, ratio, pixel_um)
    sky_rate = 0.00666 if sky is None else zero_point * 10 ** (-0.4 * sky)
    b1 = (sky_rate * d * d * p * p + dark) * t + count * rn * rn
    whole = zero_point * d * d * t * 10 ** (-0.4 * star)
    return -max((share(fwhm, p, n) * whole
                 / sqrt(share(fwhm, p, n) * whole + n * n * b1), -n)
                for n in boxes(fwhm, p))[1]


CASES = [
    # name, fwhm, aperture, F/D, pixel, exposure, count, keywords
    ("newtonian_8in", 2.5, 20.3, 4.9, 3.76, 7200, 60,
     dict(rn=1.5, sky=20.3, star=16, reach=21)),
    ("newtonian_8in_small_pixels", 2.5, 20.3, 4.9, 2.4, 7200, 60,
     dict(rn=1.0, sky=20.3, star=16, reach=21)),
    ("refractor_4in_f4_9", 2.5, 10.2, 4.9, 3.76, 7200, 60,
     dict(rn=1.5, sky=20.3, star=16, reach=21)),
    ("refractor_4in_f7", 2.5, 10.2, 7, 3.76, 7200, 60,
     dict(rn=1.5, sky=20.3, star=16, reach=21)),
    ("maglim_example_4", 4, 20, 10, 9, 300, 5, dict(star=15, reach=17)),
    ("pixel_over_four_fwhm", 1, 10, 1, 24, 600, 10, dict(star=12, reach=15)),
    ("fine_sampling", 4, 100, 10, 2.4, 600, 10, dict(star=18, reach=20)),
    ("one_long_exposure", 3, 28, 6.3, 7.4, 3600, 1, dict(star=17, reach=19)),
]

if __name__ == "__main__":
    for name, *arguments, keywords in CASES:
        p, m, n, t, tn, star = model(*arguments, **keywords)
        print(f'    {{"{name}", {m:.17g}, {n}, {t:.17g}, {tn}, {star:.17g}}},'
              f'  // p = {p:.6g}')
    # maglim's model with the terms that maglim-plan adds, FWHM 3, 20 cm
    # F/5, 3.76 um, 3600 s in 4 (maglim-plan's CameraTerms test).
    def maglim_model(zero_point=318000, obstruction=0, binning=1, sky=None,
                     rn=15, dark=0.1, star=None, margin=0.05):
        p = pixel_scale(20, 5, 3.76) * binning
        light = 1 - obstruction ** 2
        z = zero_point * light
        sky_rate = (0.00666 * zero_point / 318000 if sky is None
                    else zero_point * 10 ** (-0.4 * sky)) * light
        dark *= binning ** 2
        rv = rn * rn * binning ** 2
        b = (sky_rate * 400 * p * p + dark) * 3600 + 4 * rv
        f = 1 if p >= 3 else 4 * p * p / (pi * 9)
        s = 12.5 * (1 + sqrt(1 + 4 * b / 25))
        m = -2.5 * log10(s / (f * z * 400 * 3600))
        sub = rv / ((((1 + margin) ** 2) - 1) * (sky_rate * 400 * p * p + dark))
        row = [m, sub]
        if star is not None:
            signal = f * z * 400 * 3600 * 10 ** (-0.4 * star)
            row.append(signal / sqrt(signal + b))
        return row
    for name, keywords in [
            ("zero_point", dict(zero_point=450000)),
            ("zero_point_and_sky", dict(zero_point=450000, sky=20.3)),
            ("obstruction", dict(obstruction=0.33)),
            ("binning", dict(binning=2, rn=1.6, sky=20.3)),
            ("margin", dict(rn=1.6, sky=20.3, margin=0.1)),
            ("star", dict(star=16))]:
        print(f'    {{"{name}", ' + ", ".join(f"{v:.12g}" for v in
                                              maglim_model(**keywords)) + "},")
    # maglim-plan's rows of a pixel grid, FWHM 3, 20 cm F/5, 600 s in 10.
    for pixel in (1, 2, 5, 10, 20, 50, 100, 200):
        p, m, n = model(3, 20, 5, pixel, 600, 10)
        print(f'    {{"{pixel}", {m:.12f}, {n}}},  // p = {p:.6g}')
    # maglim-plan's star boxes: the 8" f/4.9 Newtonian, 3.76 um, 7200 s in
    # 60, read noise 1.5, sky 20.3, FWHM 2.5 (the limit's box is 3).
    for star in (8, 12, 17, 21):
        print(f'    {{"{star}", {star_box(2.5, 20.3, 4.9, 3.76, 7200, 60, star, rn=1.5, sky=20.3)}}},')
    # maglim-plan's edge cases: no read noise with a reach; a sky of 100
    # mag/arcsec2 with no dark and no read noise (box and magnitude).
    print(model(3, 20, 5, 3.76, 3600, 1, rn=0, reach=18)[3])
    print(model(3, 20, 2, 9, 3600, 1, rn=0, dark=0, sky=100)[1:])
