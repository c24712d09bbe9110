#!/usr/bin/python3
"""Pixel-level Monte Carlo of maglim-plan's columns, apart from its
formulas: photons drawn one by one (Poisson counts, star photons at
Gaussian positions on the pixel grid), Gaussian read noise per pixel and
sub, N subs summed, the known background subtracted. Each check compares
an empirical figure of many trials with the program's column, within four
standard errors of the estimate (a fixed seed: the same draws every run).

  - surface_snr: the pixel's signal over the noise of its stacked counts;
  - saturation_magnitude: a star of that magnitude centred on a pixel,
    with the sky of one sub, fills the pixel's capacity on average;
  - limiting_magnitude (--phase centred): a star at the limit, centred,
    reaches the SNR in the box that the program names;
  - the same of Moffat stars (--psf moffat, photons at radii drawn from the
    profile's encircled light), centred, within 0.5% of the SNR; anywhere
    on its pixel (the default phase), the mean signal of stars placed at
    random is the one that the SNR needs; and saturation_magnitude's
    centred Moffat star fills the pixel's capacity.

Usage: tests/model/pixel_monte_carlo.py MAGLIM_PLAN
"""
import math
import os
import subprocess
import sys

import numpy

RNG = numpy.random.default_rng(20261220)
failures = []


def csv(plan, arguments):
    # Another architecture's program runs under its emulator.
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    out = subprocess.run(emulator + [plan, "--csv"] + arguments, check=True,
                         capture_output=True, text=True).stdout
    lines = [line.split(",") for line in out.strip().split("\n")]
    header = [name.strip() for name in lines[0]]
    return [dict(zip(header, [v.strip() for v in row])) for row in lines[1:]]


def check(name, empirical, standard_error, expected):
    off = abs(empirical - expected)
    verdict = "ok" if off <= 4 * standard_error else "FAIL"
    print(f"{verdict} {name}: empirical {empirical:.6g} +- "
          f"{standard_error:.2g}, column {expected:.6g}")
    if verdict != "ok":
        failures.append(name)


def snr_of(samples):
    """An SNR, mean over standard deviation, and its standard error."""
    mean = samples.mean()
    sd = samples.std(ddof=1)
    n = len(samples)
    snr = mean / sd
    return snr, snr * math.sqrt(1 / (2 * (n - 1)) + 1 / (n * snr * snr))


# maglim's zero point and sky rate, as the program states them.
ZERO_POINT = 318000.0


def surface(plan):
    """A surface's pixel over N subs, binned 1 and 2, CMOS and CCD."""
    for arguments in (
            ["--read-noise", "1.5", "--dark", "0.002", "--sky", "18.3",
             "--surface", "22", "--count", "60", "--exposure", "3600"],
            ["--read-noise", "8", "--dark", "0.1", "--sky", "21",
             "--surface", "23", "--count", "12", "--exposure", "3600",
             "--binning", "2"]):
        row = csv(plan, ["--fwhm", "3", "--aperture", "20",
                         "--focal-ratio", "5", "--pixel", "3.76"]
                  + arguments)[0]
        d = float(row["aperture_cm"])
        k = int(row.get("binning", "1"))
        # The binned pixel's side, from the native scale.
        p = float(row["pixel_arcsec"]) * k
        t = float(row["exposure_s"])
        n = int(row["exposure_count"])
        rn = float(row["read_noise_e"])
        dark = float(row["dark_e_per_s"])
        sky = ZERO_POINT * 10 ** (-0.4 * float(row["sky_mag_per_arcsec2"]))
        mu = float(row["surface_mag_per_arcsec2"])
        signal = ZERO_POINT * 10 ** (-0.4 * mu) * d * d * p * p * t
        background = sky * d * d * p * p * t + dark * k * k * t
        trials = 20000
        counts = (RNG.poisson(signal + background, trials)
                  + RNG.normal(0, rn * math.sqrt(n * k * k), trials))
        snr, error = snr_of(counts - background)
        check(f"surface_snr (binning {k})", snr, error,
              float(row["surface_snr"]))
        # One square arcsecond holds 1/p^2 such pixels.
        check(f"surface_snr_arcsec2 (binning {k})", snr / p, error / p,
              float(row["surface_snr_arcsec2"]))


def photons_in_box(total, sigma, centre, half_width):
    """Photons of a Gaussian star at centre (x, y) that fall in the box
    |x|, |y| <= half_width, for each trial's Poisson total."""
    inside = numpy.empty(len(total))
    for i, count in enumerate(total):
        xy = RNG.normal(0, sigma, (count, 2)) + centre
        inside[i] = numpy.count_nonzero(
            (numpy.abs(xy[:, 0]) <= half_width)
            & (numpy.abs(xy[:, 1]) <= half_width))
    return inside


def moffat_offsets(count, fwhm, beta):
    """Photon places about a Moffat star's centre: the light within r is
    1 - (1 + r^2/alpha^2)^(1 - beta), drawn by its inverse."""
    alpha = fwhm / (2 * math.sqrt(2 ** (1 / beta) - 1))
    left = 1 - RNG.random(count)  # in (0, 1]
    r = alpha * numpy.sqrt(left ** (1 / (1 - beta)) - 1)
    angle = RNG.random(count) * 2 * math.pi
    return r * numpy.cos(angle), r * numpy.sin(angle)


def moffat_in_box(total, fwhm, beta, p, box, random_phase):
    """Photons of Moffat stars that fall in the box, for each trial's
    Poisson total: the box about the star (centred on its pixel), or with
    the star anywhere on its pixel, about its pixel (box odd) or its
    nearest corner (box even). In chunks of trials, to bound the memory."""
    inside = numpy.empty(len(total))
    chunk = max(1, int(4e6 / max(1.0, total.mean())))
    for first in range(0, len(total), chunk):
        counts = total[first:first + chunk]
        trial = numpy.repeat(numpy.arange(len(counts)), counts)
        x, y = moffat_offsets(len(trial), fwhm, beta)
        if random_phase:
            star = RNG.uniform(-p / 2, p / 2, (len(counts), 2))
            if box % 2 == 0:
                star -= numpy.where(star < 0, -p / 2, p / 2)
            x += star[trial, 0]
            y += star[trial, 1]
        hit = (numpy.abs(x) <= box * p / 2) & (numpy.abs(y) <= box * p / 2)
        inside[first:first + chunk] = numpy.bincount(
            trial[hit], minlength=len(counts))
    return inside


def moffat(plan):
    """Moffat stars at the limit, centred and anywhere on their pixel."""
    fwhm, beta = 2.5, 3.0
    for phase in ("centred", "random"):
        row = csv(plan, ["--psf", "moffat", "--beta", str(beta), "--phase",
                         phase, "--fwhm", str(fwhm), "--aperture", "20.3",
                         "--focal-ratio", "4.9", "--pixel", "3.76",
                         "--read-noise", "1.5", "--sky", "20.3",
                         "--exposure", "600", "--count", "10"])[0]
        d = float(row["aperture_cm"])
        p = float(row["pixel_arcsec"])
        t = float(row["exposure_s"])
        n = int(row["exposure_count"])
        box = int(row["box_pixels"])
        m = float(row["limiting_magnitude"])
        sky = ZERO_POINT * 10 ** (-0.4 * 20.3)
        background = box * box * ((sky * d * d * p * p + 0.1) * t)
        star = ZERO_POINT * d * d * t * 10 ** (-0.4 * m)
        trials = 200000
        signal = moffat_in_box(RNG.poisson(star, trials), fwhm, beta, p, box,
                               phase == "random")
        counts = (signal + RNG.poisson(background, trials)
                  + RNG.normal(0, 1.5 * math.sqrt(n * box * box), trials))
        if phase == "centred":
            snr, error = snr_of(counts - background)
            check(f"Moffat limiting_magnitude's SNR in the {box} x {box} box",
                  snr, error, 5.0)
            if abs(snr / 5 - 1) > 0.005:
                print(f"FAIL Moffat SNR {snr:.6g}: more than 0.5% off")
                failures.append("Moffat SNR within 0.5%")
        else:
            # The signal that gives the SNR over the box's noise.
            noise = background + n * box * box * 1.5 ** 2
            needed = 12.5 * (1 + math.sqrt(1 + 4 * noise / 25))
            check(f"Moffat limiting_magnitude's mean signal anywhere on the "
                  f"pixel, {box} x {box} box", signal.mean(),
                  signal.std(ddof=1) / math.sqrt(trials), needed)
    row = csv(plan, ["--psf", "moffat", "--beta", str(beta), "--fwhm", "3",
                     "--aperture", "20.3", "--focal-ratio", "4",
                     "--pixel", "3.76", "--sky", "18.3", "--exposure", "600",
                     "--count", "10", "--full-well", "20000"])[0]
    d = float(row["aperture_cm"])
    p = float(row["pixel_arcsec"])
    sub = float(row["sub_exposure_s"])
    m = float(row["saturation_magnitude"])
    star = ZERO_POINT * d * d * sub * 10 ** (-0.4 * m)
    trials = 400
    peak = (moffat_in_box(RNG.poisson(star, trials), 3, beta, p, 1, False)
            + RNG.poisson(float(row["sky_e"]), trials))
    check("Moffat saturation_magnitude fills the capacity", peak.mean(),
          peak.std(ddof=1) / math.sqrt(trials), 20000)


def saturation(plan):
    row = csv(plan, ["--fwhm", "3", "--aperture", "20.3", "--focal-ratio",
                     "4", "--pixel", "3.76", "--read-noise", "1.5", "--dark",
                     "0.002", "--sky", "18.3", "--exposure", "600",
                     "--count", "10", "--full-well", "50000", "--gain",
                     "0.8", "--offset", "100", "--bits", "12"])[0]
    d = float(row["aperture_cm"])
    p = float(row["pixel_arcsec"])
    sub = float(row["sub_exposure_s"])
    m = float(row["saturation_magnitude"])
    capacity = min(50000, (2 ** 12 - 1 - 100) * 0.8)
    sigma = 3 / (2 * math.sqrt(2 * math.log(2)))
    star = ZERO_POINT * d * d * sub * 10 ** (-0.4 * m)
    sky_e = float(row["sky_e"])
    trials = 2000
    peak = (photons_in_box(RNG.poisson(star, trials), sigma, (0, 0), p / 2)
            + RNG.poisson(sky_e, trials))
    check("saturation_magnitude fills the capacity", peak.mean(),
          peak.std(ddof=1) / math.sqrt(trials), capacity)
    check("sky_adu", 100 + sky_e / 0.8, 1e-9, float(row["sky_adu"]))


def limit(plan):
    """A centred star at the limiting magnitude, in the program's box."""
    row = csv(plan, ["--phase", "centred", "--fwhm", "2.5", "--aperture",
                     "20.3", "--focal-ratio", "4.9", "--pixel", "3.76",
                     "--read-noise", "1.5", "--sky", "20.3", "--exposure",
                     "600", "--count", "10"])[0]
    d = float(row["aperture_cm"])
    p = float(row["pixel_arcsec"])
    t = float(row["exposure_s"])
    n = int(row["exposure_count"])
    box = int(row["box_pixels"])
    m = float(row["limiting_magnitude"])
    sky = ZERO_POINT * 10 ** (-0.4 * 20.3)
    background = box * box * ((sky * d * d * p * p + 0.1) * t)
    star = ZERO_POINT * d * d * t * 10 ** (-0.4 * m)
    sigma = 2.5 / (2 * math.sqrt(2 * math.log(2)))
    trials = 100000
    counts = (photons_in_box(RNG.poisson(star, trials), sigma, (0, 0),
                             box * p / 2)
              + RNG.poisson(background, trials)
              + RNG.normal(0, 1.5 * math.sqrt(n * box * box), trials))
    snr, error = snr_of(counts - background)
    check(f"limiting_magnitude's SNR in the {box} x {box} box", snr, error,
          5.0)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    surface(sys.argv[1])
    saturation(sys.argv[1])
    limit(sys.argv[1])
    moffat(sys.argv[1])
    sys.exit(1 if failures else 0)
