#!/usr/bin/python3
"""Reference shares of a Moffat star in a box of pixels, worked out apart
from maglim-plan's quadrature: the profile
  I(r) = (beta - 1) / (pi alpha^2) [1 + (r/alpha)^2]^-beta
summed on a fine grid of cells (each cell's value at its centre times its
area), the grid's sum then refined by Richardson's rule from two grids (the
midpoint sum's error goes as the cell's side squared).

  - centred: the cells of the box [-n p/2, n p/2]^2 (one quadrant, times 4);
  - random: the star at every node of a grid of places on its pixel, each
    place's box share four look-ups in the grid's summed-area table, the
    places averaged by the trapezoid rule.

And the limiting magnitudes of a few plans, every box searched in full with
those shares.

Usage: tests/model/moffat_reference.py   (prints the rows of the test tables)
"""
from math import atan, log10, pi, sqrt

import numpy


def alpha_of(fwhm, beta):
    return fwhm / (2 * sqrt(2 ** (1 / beta) - 1))


def profile(x, y, alpha, beta):
    return (beta - 1) / (pi * alpha * alpha) \
        * (1 + (x * x + y * y) / (alpha * alpha)) ** -beta


def centred_sum(fwhm, p, n, beta, cells_per_pixel):
    alpha = alpha_of(fwhm, beta)
    # The quadrant [0, n p / 2]: n * cells / 2 cells across (cells even).
    count = n * cells_per_pixel // 2
    step = n * p / 2 / count
    centres = (numpy.arange(count) + 0.5) * step
    x, y = numpy.meshgrid(centres, centres)
    return 4 * profile(x, y, alpha, beta).sum() * step * step


def random_sum(fwhm, p, n, beta, cells_per_pixel):
    alpha = alpha_of(fwhm, beta)
    m = cells_per_pixel
    step = p / m
    # Every box the star's places make lies in [-H, H]^2, H = (n + 1) p / 2.
    count = (n + 1) * m
    centres = -(n + 1) * p / 2 + (numpy.arange(count) + 0.5) * step
    x, y = numpy.meshgrid(centres, centres)
    cells = profile(x, y, alpha, beta) * step * step
    table = numpy.zeros((count + 1, count + 1))
    table[1:, 1:] = cells.cumsum(0).cumsum(1)
    # The star at u = -p/2 + i step: its box spans cells M - i to
    # count - i along each axis.
    i = numpy.arange(m + 1)
    lo, hi = m - i, count - i
    lo_y, lo_x = numpy.meshgrid(lo, lo, indexing="ij")
    hi_y, hi_x = numpy.meshgrid(hi, hi, indexing="ij")
    shares = (table[hi_y, hi_x] - table[lo_y, hi_x] - table[hi_y, lo_x]
              + table[lo_y, lo_x])
    weights = numpy.ones(m + 1)
    weights[0] = weights[-1] = 0.5
    return weights @ shares @ weights / (m * m)


def refined(sum_of, fwhm, p, n, beta):
    # Cells a small fraction of alpha, and of the pixel.
    alpha = alpha_of(fwhm, beta)
    cells = 2 * max(32, int(numpy.ceil(p / alpha * 100)))
    if sum_of is centred_sum and n * cells > 6000:
        cells = max(2, 6000 // n // 2 * 2)
    coarse = sum_of(fwhm, p, n, beta, cells)
    fine = sum_of(fwhm, p, n, beta, 2 * cells)
    return (4 * fine - coarse) / 3


CASES = [
    # fwhm, pixel, box, beta: well sampled, undersampled, heavy wings,
    # nearly Gaussian, and the box wide against the star.
    (3.0, 1.0, 1, 4.765), (3.0, 1.0, 3, 4.765), (3.0, 1.0, 5, 4.765),
    (3.0, 1.0, 4, 4.765), (2.5, 1.58, 3, 2.5), (2.5, 1.58, 2, 2.5),
    (1.0, 2.0, 1, 1.5), (1.0, 2.0, 2, 1.5), (2.0, 0.5, 9, 1.2),
    (2.0, 0.5, 8, 1.2), (3.0, 1.0, 7, 20.0), (3.0, 1.0, 6, 20.0),
    (4.0, 3.0, 1, 3.0), (1.5, 0.4, 15, 10.0),
]

def pixel_scale(aperture_cm, focal_ratio, pixel_um):
    return 2 * atan(pixel_um / 10000 / (2 * aperture_cm * focal_ratio)) \
        * 180 / pi * 3600


def limit(fwhm, beta, d, ratio, pixel_um, t, count, rn, sky, phase):
    """The limiting magnitude at SNR 5 and its box, every box up to the
    first odd one that reaches 4 FWHM searched in full (odd ones about a
    centred star, all about one anywhere on its pixel)."""
    p = pixel_scale(d, ratio, pixel_um)
    zero_point = 318000
    b1 = (zero_point * 10 ** (-0.4 * sky) * d * d * p * p + 0.1) * t \
        + count * rn * rn
    widest = 1
    while widest * p < 4 * fwhm:
        widest += 2
    sum_of = centred_sum if phase == "centred" else random_sum
    best = max(
        (-2.5 * log10(12.5 * (1 + sqrt(1 + 4 * n * n * b1 / 25))
                      / (refined(sum_of, fwhm, p, n, beta)
                         * zero_point * d * d * t)), -n)
        for n in range(1, widest + 1, 2 if phase == "centred" else 1))
    return best[0], -best[1]


# fwhm, beta, aperture, focal ratio, pixel, exposure, count, read noise,
# sky, phase.
PLANS = [
    (2.5, 4.765, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, "centred"),
    (2.5, 2.5, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, "centred"),
    (2.5, 4.765, 20.3, 4.9, 3.76, 7200, 60, 1.5, 20.3, "random"),
    (4.0, 1.5, 10.2, 7, 3.76, 3600, 10, 8, 19, "random"),
]

if __name__ == "__main__":
    for fwhm, p, n, beta in CASES:
        centred = refined(centred_sum, fwhm, p, n, beta)
        random = refined(random_sum, fwhm, p, n, beta)
        print(f"    {{{fwhm}, {p}, {n}, {beta}, {centred:.12g}, "
              f"{random:.12g}}},")
    for plan in PLANS:
        magnitude, box = limit(*plan)
        print(f"    {{{', '.join(map(str, plan[:-1]))}, "
              f"star_phase::{plan[-1]}, {magnitude:.12g}, {box}}},")
