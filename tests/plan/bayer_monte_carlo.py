#!/usr/bin/python3
"""A colour camera's star and surface SNRs against electrons drawn pixel
by pixel on an RGGB mosaic (numpy, seeded), apart from the program's cell
model: each physical pixel's star light is the Gaussian star integrated
over that pixel alone, its sky its own channel's (each channel's zero
point and sky from colour_reference.py's Bessell and Benn & Ellison
tables), its dark and its read noise its own; Poisson counts per pixel
and trial, Gaussian read noise per pixel over the subs.

  - star_snr: a star centred as --phase centred has it, on the channel's
    sub-grid pixel, the Bayer cell's centre, where the cell's four pixels
    take equal light as the model's shares have it (on an R pixel itself
    R takes more, about 1% at a FWHM of 4 cells: printed); the channel's
    pixels summed over the box of star_box_pixels cells about it;
  - surface_snr: a uniform surface, the channel's pixels of one binned
    cell (K x K cells).

Each SNR of many trials must be within 0.5% of the program's column; the
trials put its standard error near 0.1%.

Usage: tests/plan/bayer_monte_carlo.py MAGLIM_PLAN
"""
import math
import os
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import colour_reference as model  # noqa: E402

RNG = numpy.random.default_rng(20261221)
TOLERANCE = 0.005
failures = []

# The top-left cell of RGGB: row 0 R G, row 1 G B.
PATTERN = ("RG", "GB")
CHANNELS = ("R", "G", "B", "all")

GEAR = """[camera.osc]
pixel = "3.76um"
read-noise = 1.5
dark = 0.002
bayer = "RGGB"
"""
D_CM, FOCAL_RATIO, PIXEL_UM = 20.3, 4.9, 3.76
READ_NOISE, DARK = 1.5, 0.002
FWHM, SKY_V, EXPOSURE_S, COUNT = 6.0, 20.5, 3600.0, 30
STAR, SURFACE = 17.0, 22.0


def csv_rows(plan, arguments):
    rows, error = model.csv_rows(plan, arguments)
    if rows is None:
        sys.exit(f"FAIL maglim-plan refused {arguments}: {error}")
    return {row.get("channel", ""): row for row in rows}


def channel_rates():
    """Each channel's Z and K: the generic pass bands seen whole."""
    rates = {}
    for c in "RGB":
        low, high = model.GENERIC_BAND[c]
        parts = [((low + high) / 2, high - low, 1)]
        rates[c] = model.rates(parts, model.GENERIC_QE[c], 1, SKY_V, None)
    return rates


def axis_light(centres, p, sigma):
    """The share of a 1-D Gaussian about 0 in pixels of side p."""
    a = math.sqrt(2) * sigma
    return numpy.array([(math.erf((x + p / 2) / a) - math.erf((x - p / 2) / a))
                        / 2 for x in centres])


def box_pixels(channel, cells, star=(0.5, 0.5)):
    """The channel's pixels in the box of cells x cells about the star, as
    (colour, dx, dy) in pixels from it; star in pixels from the top-left R
    pixel's centre. The box spans the star +- cells pixels, its edges
    between pixels."""
    pixels = []
    span = range(int(star[0]) - cells - 1, int(star[0]) + cells + 2)
    for y in span:
        for x in span:
            colour = PATTERN[y % 2][x % 2]
            dx, dy = x - star[0], y - star[1]
            if channel in ("all", colour) and abs(dx) + 0.5 <= cells \
                    and abs(dy) + 0.5 <= cells:
                pixels.append((colour, dx, dy))
    return pixels


def star_light(pixels, p, sigma, rates, flux):
    """Each pixel's electrons from the star: its channel's zero point
    times the star's light integrated over that pixel."""
    dx = numpy.array([x for _, x, _ in pixels]) * p
    dy = numpy.array([y for _, _, y in pixels]) * p
    light = axis_light(dx, p, sigma) * axis_light(dy, p, sigma)
    return numpy.array([rates[c][0] for c, _, _ in pixels]) * flux * light


def snr_of(samples):
    mean = samples.mean()
    sd = samples.std(ddof=1)
    n = len(samples)
    snr = mean / sd
    return snr, snr * math.sqrt(1 / (2 * (n - 1)) + 1 / (n * snr * snr))


def check(name, snr, error, column):
    off = snr / column - 1
    ok = abs(off) <= TOLERANCE
    print(f"{'ok' if ok else 'FAIL'} {name}: drawn {snr:.6g} +- "
          f"{error:.2g}, column {column:.6g} ({off:+.3%})")
    if not ok:
        failures.append(name)


def draw(star_e, background_e, read_sd, trials):
    """Each pixel's stacked electrons, background taken off, summed over
    the pixels, for each trial (in chunks, to bound the memory)."""
    sums = numpy.empty(trials)
    chunk = max(1, 2_000_000 // len(star_e))
    for first in range(0, trials, chunk):
        size = min(chunk, trials - first)
        counts = RNG.poisson(star_e + background_e, (size, len(star_e)))
        noise = RNG.normal(0.0, 1.0, (size, len(star_e))) * read_sd
        sums[first:first + size] = (counts + noise - background_e).sum(axis=1)
    return sums


def stars(plan, gear):
    rows = csv_rows(plan, ["--instruments", gear, "--camera", "osc",
                           "--aperture", str(D_CM), "--focal-ratio",
                           str(FOCAL_RATIO), "--fwhm", str(FWHM), "--sky",
                           str(SKY_V), "--exposure", str(EXPOSURE_S),
                           "--count", str(COUNT), "--phase", "centred",
                           "--star", str(STAR)])
    p = model.pixel_scale(D_CM, FOCAL_RATIO, PIXEL_UM)
    sigma = FWHM / (2 * math.sqrt(2 * math.log(2)))
    rates = channel_rates()
    flux = D_CM * D_CM * EXPOSURE_S * 10 ** (-0.4 * STAR)
    for channel in CHANNELS:
        if channel not in rows:
            failures.append(f"star, {channel}")
            print(f"FAIL star: no row of channel {channel}")
            continue
        row = rows[channel]
        cells = int(row["star_box_pixels"])
        pixels = box_pixels(channel, cells)
        star_e = star_light(pixels, p, sigma, rates, flux)
        background_e = numpy.array(
            [(rates[c][1] * D_CM * D_CM * p * p + DARK) * EXPOSURE_S
             for c, _, _ in pixels])
        if channel in ("R", "B"):
            # On its own pixel rather than the cell's centre, the star puts
            # the peak on the channel: more light than the cell's share.
            own = (0.0, 0.0) if channel == "R" else (1.0, 1.0)
            on_pixel = star_light(box_pixels(channel, cells, own), p, sigma,
                                  rates, flux).sum()
            print(f"   {channel}: a star on one of its own pixels gives "
                  f"{on_pixel / star_e.sum() - 1:+.2%} of the signal")
        read_sd = READ_NOISE * math.sqrt(COUNT)
        snr, error = snr_of(draw(star_e, background_e, read_sd, 400_000))
        check(f"star_snr, {channel}, {len(pixels)} pixels in "
              f"{cells} x {cells} cells", snr, error, float(row["star_snr"]))


def surfaces(plan, gear):
    p = model.pixel_scale(D_CM, FOCAL_RATIO, PIXEL_UM)
    rates = channel_rates()
    for binning in (1, 2):
        rows = csv_rows(plan, ["--instruments", gear, "--camera", "osc",
                               "--aperture", str(D_CM), "--focal-ratio",
                               str(FOCAL_RATIO), "--fwhm", str(FWHM),
                               "--sky", str(SKY_V), "--exposure",
                               str(EXPOSURE_S), "--count", str(COUNT),
                               "--surface", str(SURFACE), "--binning",
                               str(binning)])
        # The channel's pixels of K x K cells.
        cell = [PATTERN[y % 2][x % 2] for y in range(2 * binning)
                for x in range(2 * binning)]
        for channel in CHANNELS:
            if channel not in rows:
                failures.append(f"surface, {channel}")
                print(f"FAIL surface: no row of channel {channel}")
                continue
            colours = [c for c in cell if channel in ("all", c)]
            star_e = numpy.array(
                [rates[c][0] * 10 ** (-0.4 * SURFACE) for c in colours]) \
                * D_CM * D_CM * p * p * EXPOSURE_S
            background_e = numpy.array(
                [(rates[c][1] * D_CM * D_CM * p * p + DARK) * EXPOSURE_S
                 for c in colours])
            snr, error = snr_of(draw(star_e, background_e,
                                     READ_NOISE * math.sqrt(COUNT), 400_000))
            check(f"surface_snr, {channel}, binning {binning}, "
                  f"{len(colours)} pixels", snr, error,
                  float(rows[channel]["surface_snr"]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as folder:
        gear_file = os.path.join(folder, "gear.toml")
        with open(gear_file, "w") as out:
            out.write(GEAR)
        stars(sys.argv[1], gear_file)
        surfaces(sys.argv[1], gear_file)
    sys.exit(1 if failures else 0)
