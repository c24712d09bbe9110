#!/usr/bin/python3
"""maglim-plan's colour-camera rows against the model as the manual states
it, worked out here from scratch: the photon rates of Bessell, Castelli &
Plez (1998, table A2), the dark sky's colours of Benn & Ellison (1998, La
Palma Technical Note 115), each channel's pass band cut by the filter's
bands, its share of the Bayer cell, and the Gaussian box model searched in
full over the boxes of the channel's sub-grid (a star centred on one of
its pixels, or anywhere on it: each box's share averaged numerically).
Mono plans through a multi-band filter and through one band away from V
are checked the same way.

Each row's limiting_magnitude, sky_limited_sub_s, saturation_magnitude,
band_sky_mag_per_arcsec2, star_snr, surface_snr and line_snr must agree
within 1e-6 (relative; the CSV's printed digits and two erf's), and a
channel that sees none of the filter must leave its depth blank; the
table's first line names the longest of the channels' sky-limited subs.
A zero point, a QE or maglim's model with a colour camera must be
refused.

Usage: tests/plan/colour_reference.py MAGLIM_PLAN
"""
import os
import subprocess
import sys
import tempfile
from math import atan, erf, log, log10, pi, sqrt

H = 6.62607015e-27   # erg s (SI 2019)
C = 2.99792458e10    # cm/s
# Bessell, Castelli & Plez (1998), table A2: lambda (A), f_lambda of mag 0.
BESSELL = [(3600, 4.175e-9), (4380, 6.32e-9), (5450, 3.631e-9),
           (6410, 2.177e-9), (7980, 1.126e-9)]
# Benn & Ellison (1998): the dark sky's B, V, R, I at their centres, nm.
SKY_BANDS = [(438, 22.7), (545, 21.9), (641, 21.0), (798, 20.0)]
# The manual's generic channels: pass bands (nm), peak QE, share, pixels.
GENERIC_BAND = {"R": (575, 700), "G": (490, 575), "B": (400, 490)}
GENERIC_QE = {"R": 0.7, "G": 0.8, "B": 0.7}
SHARE = {"R": 0.25, "G": 0.5, "B": 0.25}
PIXELS = {"R": 1, "G": 2, "B": 1}
# maglim's sky: 0.00666 e-/s/cm2/arcsec2 under its zero point of 318000.
MAGLIM_SKY = -2.5 * log10(0.00666 / 318000)
MARGIN = 0.05
TOLERANCE = 1e-6

failures = []


def photon_rate(nm):
    """photons s^-1 cm^-2 nm^-1 of magnitude 0, linear between, held."""
    points = [(a / 10, f * 10 * (a * 1e-8) / (H * C)) for a, f in BESSELL]
    if nm <= points[0][0]:
        return points[0][1]
    if nm >= points[-1][0]:
        return points[-1][1]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= nm <= x1:
            return y0 + (y1 - y0) * (nm - x0) / (x1 - x0)


def sky_at(nm, v, colours=None):
    """The sky at nm under a V sky v: v plus the colour, linear between
    the bands' centres, held beyond; colours {nm: colour} replace the dark
    sky's."""
    points = [(x, m - 21.9) for x, m in SKY_BANDS]
    if colours:
        points = [(x, colours.get(x, c)) for x, c in points]
    if nm <= points[0][0]:
        return v + points[0][1]
    if nm >= points[-1][0]:
        return v + points[-1][1]
    for (x0, c0), (x1, c1) in zip(points, points[1:]):
        if x0 <= nm <= x1:
            return v + c0 + (c1 - c0) * (nm - x0) / (x1 - x0)


def parts_of(band, filter_bands):
    """(centre, width, transmission) of a channel's pass band that the
    filter's bands overlap; band None: a mono camera takes them whole."""
    parts = []
    for centre, width, transmission in filter_bands:
        low, high = centre - width / 2, centre + width / 2
        if band is not None:
            low, high = max(low, band[0]), min(high, band[1])
        if high > low:
            parts.append(((low + high) / 2, high - low, transmission))
    return parts


def rates(parts, qe, throughput, v, colours):
    """Z and K of parts: electrons per s per cm2 of D2 (per arcsec2)."""
    z = k = 0.0
    for centre, width, transmission in parts:
        zp = photon_rate(centre) * width * transmission * qe * throughput \
            * pi / 4
        z += zp
        k += zp * 10 ** (-0.4 * sky_at(centre, v, colours))
    return z, k


def pixel_scale(aperture_cm, focal_ratio, pixel_um):
    return 2 * atan(pixel_um / 10000 / (2 * aperture_cm * focal_ratio)) \
        * 180 / pi * 3600


def share(fwhm, p, n):
    sigma = fwhm / (2 * sqrt(2 * log(2)))
    return erf(n * p / (2 * sqrt(2) * sigma)) ** 2


def averaged_share(fwhm, p, n, steps=4000):
    """A star anywhere on its pixel: one axis' share of the n-pixel box
    about its pixel (n odd) or nearest corner (n even), averaged over its
    offset u in [-p/2, p/2] by the midpoint rule; squared for two axes."""
    a = sqrt(2) * fwhm / (2 * sqrt(2 * log(2)))
    total = 0.0
    for i in range(steps):
        u = -p / 2 + (i + 0.5) * p / steps
        total += (erf((n * p / 2 - u) / a) + erf((n * p / 2 + u) / a)) / 2
    return (total / steps) ** 2


def boxes(fwhm, p, phase="centred"):
    """Odd boxes about a centred star, every box about one anywhere, up
    to the first odd one that spans 4 FWHM; with their shares."""
    widest = 1
    while widest * p < 4 * fwhm:
        widest += 2
    step = 2 if phase == "centred" else 1
    for n in range(1, widest + 1, step):
        yield n, share(fwhm, p, n) if phase == "centred" \
            else averaged_share(fwhm, p, n)


def limit(fwhm, d, p, t, count, zp, sky, dark, read, snr, phase):
    """The best box's magnitude (the smaller box of a tie)."""
    b1 = (sky * d * d * p * p + dark) * t + count * read
    s2 = snr * snr
    best = None
    for n, light in boxes(fwhm, p, phase):
        m = -2.5 * log10(s2 / 2 * (1 + sqrt(1 + 4 * n * n * b1 / s2))
                         / (light * zp * d * d * t))
        if best is None or m > best:
            best = m
    return best


def star_snr(fwhm, d, p, t, count, star, zp, sky, dark, read, phase):
    b1 = (sky * d * d * p * p + dark) * t + count * read
    whole = zp * d * d * t * 10 ** (-0.4 * star)
    return max(light * whole / sqrt(light * whole + n * n * b1)
               for n, light in boxes(fwhm, p, phase))


def surface_snr(rate, d, p, t, count, sky, dark, read):
    s = rate * d * d * p * p * t
    return s / sqrt(s + sky * d * d * p * p * t + dark * t + count * read)


def saturation(capacity, sky_e, peak, zp, d, sub):
    if capacity <= sky_e:
        return None
    return -2.5 * log10((capacity - sky_e) / (peak * zp * d * d * sub))


def expected_rows(plan):
    """Each channel's numbers from the plan's inputs, by the manual."""
    g = plan["gear"]
    d, t, n = g["aperture"], g["exposure"], g["count"]
    k_bin = g.get("binning", 1)
    p = pixel_scale(d, g["focal_ratio"], g["pixel"])
    open_share = 1 - g.get("obstruction", 0) ** 2
    throughput = g.get("throughput", 1)
    v = g.get("sky", MAGLIM_SKY)
    rn2, dark = g["read_noise"] ** 2, g["dark"]
    capacity = g["full_well"]
    if "gain" in g:
        capacity = min(capacity, (2 ** g["bits"] - 1 - g["offset"])
                       * g["gain"])
    sub = t / n
    # The clipping star is centred on its pixel whatever the phase.
    peak = share(g["fwhm"], p, 1)
    phase = g.get("phase", "centred")
    filter_bands = plan.get("bands", [])
    rows = {}
    per_channel = {}
    for c in ("R", "G", "B") if plan["colour"] else ("mono",):
        if plan["colour"]:
            band = plan.get("band", {}).get(c, GENERIC_BAND[c])
            qe = plan.get("qe", {}).get(c, GENERIC_QE[c])
            parts = parts_of(band, filter_bands) if filter_bands else \
                [((band[0] + band[1]) / 2, band[1] - band[0],
                  g.get("transmission", 1))]
            a, pixels = SHARE[c], PIXELS[c]
        else:
            # A mono pixel: all of the light, one pixel binned K x K.
            qe, a, pixels = g.get("qe", 1), 1, 1
            parts = parts_of(None, filter_bands)
        z, k = rates(parts, qe, throughput, v, plan.get("colours"))
        sky_e = (k * open_share * d * d * p * p + dark) * sub
        sat = saturation(capacity, sky_e, peak, z * open_share, d, sub) \
            if z > 0 else None
        terms = (a * z * open_share, a * k * open_share,
                 pixels * k_bin ** 2 * dark, pixels * k_bin ** 2 * rn2)
        per_channel[c] = (z, k, terms, sat, sky_e, parts, qe, a)
    if plan["colour"]:
        z_all = sum(SHARE[c] * per_channel[c][0] for c in "RGB")
        k_all = sum(SHARE[c] * per_channel[c][1] for c in "RGB")
        clipping = [c for c in "RGB" if per_channel[c][3] is not None]
        first = max(clipping, key=lambda c: per_channel[c][3])
        per_channel["all"] = (
            z_all, k_all, (z_all * open_share, k_all * open_share,
                               4 * k_bin ** 2 * dark, 4 * k_bin ** 2 * rn2),
            per_channel[first][3], per_channel[first][4], None, None, 1)
        big_p = 2 * p * k_bin
    else:
        big_p = p * k_bin
    for c, (z, k, terms, sat, sky_e, parts, qe, a) in per_channel.items():
        zp, sky, dark_c, read_c = terms
        row = {"band_sky_mag_per_arcsec2": -2.5 * log10(k / z)} if z else {}
        if z > 0:
            row["limiting_magnitude"] = limit(g["fwhm"], d, big_p, t, n, zp,
                                              sky, dark_c, read_c, 5, phase)
            row["sky_limited_sub_s"] = read_c / (
                MARGIN * (2 + MARGIN) * (sky * d * d * big_p ** 2 + dark_c))
            row["saturation_magnitude"] = sat
            if "star" in g:
                row["star_snr"] = star_snr(g["fwhm"], d, big_p, t, n,
                                           g["star"], zp, sky, dark_c, read_c,
                                           phase)
            if "surface" in g:
                row["surface_snr"] = surface_snr(
                    zp * 10 ** (-0.4 * g["surface"]), d, big_p, t, n, sky,
                    dark_c, read_c)
        else:
            for column in ("limiting_magnitude", "sky_limited_sub_s",
                           "saturation_magnitude"):
                row[column] = None
        if "line" in plan and z > 0:
            row["line_snr"] = surface_snr(
                line_electrons(plan, c, per_channel, throughput, open_share),
                d, big_p, t, n, sky, dark_c, read_c)
        rows[c] = row
    return rows


def line_electrons(plan, c, per_channel, throughput, open_share):
    """A line's electrons per s per cm2 of D2 per arcsec2 in channel c:
    through the filter band that holds it, at the channel's QE if its pass
    band holds it, times the channel's share."""
    nm, flux = plan["line"]
    if c == "all":
        return sum(line_electrons(plan, each, per_channel, throughput,
                                  open_share) for each in "RGB")
    transmission = next((tr for centre, width, tr in plan.get("bands", [])
                         if centre - width / 2 <= nm <= centre + width / 2),
                        0 if plan.get("bands") else 1)
    band = plan.get("band", {}).get(c, GENERIC_BAND[c]) if plan["colour"] \
        else None
    qe = per_channel[c][6] if band is None or band[0] <= nm <= band[1] else 0
    return flux * (nm * 1e-7) / (H * C) * transmission * qe * throughput \
        * pi / 4 * open_share * per_channel[c][7]


GEAR = """[camera.osc]
pixel = "3.76um"
read-noise = 1.5
dark = 0.002
full-well = 20000
bayer = "RGGB"

[camera.osc-own]
pixel = "2.9um"
read-noise = 1.0
dark = 0.001
full-well = 14000
bayer = "BGGR"
band-r = [590, 690]
band-b = [410, 500]

[site.dark]
latitude = 28.76
longitude = -17.88
sky = 21.5
sky-r = 20.4

[filter.duo]
bands = [[656.3, 7, 0.9], [500.7, 7, 0.85]]

[filter.red-only]
bands = [[656.3, 7, 0.9], [672.4, 6, 0.92]]
"""

COMMON = {"aperture": 20.3, "focal_ratio": 4.9, "fwhm": 3.0,
          "exposure": 3600, "count": 30}
OSC = {"pixel": 3.76, "read_noise": 1.5, "dark": 0.002, "full_well": 20000}
OSC_OWN = {"pixel": 2.9, "read_noise": 1.0, "dark": 0.001,
           "full_well": 14000}
MONO = {"pixel": 3.76, "read_noise": 1.5, "dark": 0.002, "full_well": 20000}
MONO_OPTIONS = ["--pixel", "3.76", "--read-noise", "1.5", "--dark",
                "0.002", "--full-well", "20000", "--qe", "0.8"]
BASE_OPTIONS = ["--aperture", "20.3", "--focal-ratio", "4.9", "--fwhm",
                "3", "--exposure", "3600", "--count", "30", "--phase",
                "centred"]

PLANS = [
    {"name": "RGGB, no filter", "colour": True,
     "options": ["--camera", "osc", "--sky", "20.5", "--star", "14",
                 "--surface", "22"],
     "gear": dict(COMMON, **OSC, sky=20.5, star=14, surface=22)},
    {"name": "RGGB, no filter, a star anywhere on its cell", "colour": True,
     "options": ["--camera", "osc", "--sky", "20.5", "--star", "14",
                 "--phase", "random"],
     "gear": dict(COMMON, **OSC, sky=20.5, star=14, phase="random")},
    {"name": "RGGB, maglim's sky, a third obstructed, optics 0.9, "
     "transmission 0.8",
     "colour": True,
     "options": ["--camera", "osc", "--obstruction", "0.33",
                 "--throughput", "0.9", "--transmission", "0.8"],
     "gear": dict(COMMON, **OSC, obstruction=0.33, throughput=0.9,
                  transmission=0.8)},
    {"name": "RGGB, dual band H-alpha / OIII, its own R QE, a line",
     "colour": True, "bands": [(656.3, 7, 0.9), (500.7, 7, 0.85)],
     "qe": {"R": 0.75}, "line": (656.3, 1e-16),
     "options": ["--camera", "osc", "--filter", "duo", "--sky", "20.5",
                 "--qe-r", "0.75", "--star", "14", "--line",
                 "656.3:1e-16"],
     "gear": dict(COMMON, **OSC, sky=20.5, star=14)},
    {"name": "BGGR of its own bands, binning 2, a 14-bit ADC, the site's R",
     "colour": True, "band": {"R": (590, 690), "B": (410, 500)},
     "colours": {641: 20.0 - 21.0},
     "options": ["--camera", "osc-own", "--binning", "2", "--sky", "21",
                 "--sky-r", "20", "--gain", "0.8", "--offset", "100",
                 "--bits", "14", "--surface", "23"],
     "gear": dict(COMMON, **OSC_OWN, binning=2, sky=21, gain=0.8,
                  offset=100, bits=14, surface=23)},
    # 450 to 550 nm: B's 450 to 490 and G's 490 to 550, R nothing.
    {"name": "--bayer over a mono camera, one band across B and G",
     "colour": True, "bands": [(500, 100, 0.9)],
     "options": MONO_OPTIONS[:-2] + ["--bayer", "GRBG", "--wavelength",
                                     "500", "--bandwidth", "100",
                                     "--transmission", "0.9", "--sky",
                                     "20.5"],
     "gear": dict(COMMON, **MONO, sky=20.5)},
    # --sky shifts the site's whole set: R keeps its 20.4 - 21.5.
    {"name": "RGGB at a site of its own R sky, under --sky, R and the cell",
     "colour": True, "colours": {641: 20.4 - 21.5}, "channels": "R,all",
     "options": ["--camera", "osc", "--site", "dark", "--sky", "20.5",
                 "--channels", "R,all"],
     "gear": dict(COMMON, **OSC, sky=20.5)},
    {"name": "RGGB, a filter that blue and green do not see",
     "colour": True, "bands": [(656.3, 7, 0.9), (672.4, 6, 0.92)],
     "options": ["--camera", "osc", "--filter", "red-only", "--sky",
                 "20.5"],
     "gear": dict(COMMON, **OSC, sky=20.5)},
]

PLANS += [
    {"name": "mono, dual band H-alpha / OIII", "colour": False,
     "bands": [(656.3, 7, 0.9), (500.7, 7, 0.85)],
     "options": MONO_OPTIONS + ["--filter", "duo", "--sky", "20.5",
                                "--star", "14"],
     "gear": dict(COMMON, **MONO, qe=0.8, sky=20.5, star=14)},
    {"name": "mono, one band at H-alpha: the sky of its band",
     "colour": False, "bands": [(656.3, 7, 0.9)],
     "options": MONO_OPTIONS + ["--wavelength", "656.3", "--bandwidth",
                                "7", "--transmission", "0.9", "--sky",
                                "20.5"],
     "gear": dict(COMMON, **MONO, qe=0.8, sky=20.5)},
]


# What a colour camera refuses: a zero point or a QE over its channels',
# and maglim's model of one pixel; each plan accepted without the last.
REFUSED = [(["--camera", "osc"], ["--zero-point", "400000"]),
           (["--camera", "osc"], ["--qe", "0.8"]),
           (["--pixel", "3.76", "--model", "maglim"], ["--camera", "osc"]),
           (["--pixel", "3.76", "--model", "maglim"], ["--bayer", "RGGB"]),
           (["--pixel", "3.76", "--qe", "0.8"], ["--bayer", "RGGB"])]


# A camera item with a QE and a pattern: a file refused whole.
QE_GEAR = """[camera.osc-qe]
pixel = "3.76um"
qe = 0.8
bayer = "RGGB"
"""


def refusals(plan_program, gear, qe_gear):
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    cases = [(["--instruments", gear] + accepted, refused)
             for accepted, refused in REFUSED]
    cases.append((["--instruments", gear, "--pixel", "3.76"],
                  ["--instruments", qe_gear, "--camera", "osc-qe"]))
    for accepted, refused in cases:
        # Without --phase, which maglim's model refuses anyway.
        statuses = [subprocess.run(emulator + [plan_program]
                                   + BASE_OPTIONS[:-2] + arguments,
                                   capture_output=True,
                                   timeout=60).returncode
                    for arguments in (accepted, accepted + refused)]
        ok = statuses == [0, 2]
        if not ok:
            failures.append(" ".join(refused))
        print(f"{'ok' if ok else 'FAIL'} {' '.join(accepted[2:])} and then "
              f"{' '.join(refused)}: statuses {statuses}, [0, 2] wanted")


def csv_rows(plan_program, arguments):
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    done = subprocess.run(emulator + [plan_program, "--csv"] + arguments,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return None, done.stderr.strip()
    lines = [line.split(",") for line in done.stdout.strip().split("\n")]
    header = [name.strip() for name in lines[0]]
    return [dict(zip(header, [v.strip() for v in row]))
            for row in lines[1:]], ""


def compare(name, row, expected):
    for column, value in expected.items():
        shown = row.get(column)
        if value is None:
            ok = shown in ("", None)
            text = f"blank, shown {shown!r}"
        else:
            try:
                ok = abs(float(shown) - value) <= TOLERANCE * abs(value)
            except (TypeError, ValueError):
                ok = False
            text = f"{value:.10g}, shown {shown!r}"
        if not ok:
            failures.append(f"{name}: {column}")
        print(f"{'ok' if ok else 'FAIL'} {name}: {column} {text}")


def longest_sub(plan_program, arguments, expected):
    """The table's first line names the longest of the R, G, B subs."""
    subs = {c: expected[c]["sky_limited_sub_s"] for c in "RGB"
            if expected[c].get("sky_limited_sub_s") is not None}
    longest = max(subs, key=subs.get)
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    done = subprocess.run(emulator + [plan_program] + arguments,
                          capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, LC_ALL="C", LANGUAGE=""))
    wanted = (f"sky-limited sub of the colour camera: {subs[longest]:.0f} s,"
              f" its {longest} channel's")
    ok = wanted in done.stdout.split("\n", 1)[0]
    if not ok:
        failures.append(f"{arguments}: longest sub")
    print(f"{'ok' if ok else 'FAIL'} the table's first line: {wanted}")


def main(plan_program):
    with tempfile.TemporaryDirectory() as folder:
        gear = os.path.join(folder, "gear.toml")
        with open(gear, "w") as out:
            out.write(GEAR)
        qe_gear = os.path.join(folder, "qe.toml")
        with open(qe_gear, "w") as out:
            out.write(QE_GEAR)
        refusals(plan_program, gear, qe_gear)
        for plan in PLANS:
            rows, error = csv_rows(plan_program, ["--instruments", gear]
                                   + BASE_OPTIONS + plan["options"])
            if rows is None:
                failures.append(plan["name"])
                print(f"FAIL {plan['name']}: maglim-plan refused it: {error}")
                continue
            expected = expected_rows(plan)
            if plan["colour"]:
                longest_sub(plan_program, ["--instruments", gear]
                            + BASE_OPTIONS + plan["options"], expected)
            if "channels" in plan:
                expected = {c: expected[c]
                            for c in plan["channels"].split(",")}
            for row in rows:
                channel = row.get("channel", "") or "mono"
                if channel not in expected:
                    failures.append(f"{plan['name']}: channel {channel!r}")
                    print(f"FAIL {plan['name']}: a row of channel "
                          f"{channel!r}")
                    continue
                compare(f"{plan['name']}, {channel}", row,
                        expected.pop(channel))
            for channel in expected:
                failures.append(f"{plan['name']}: no row of {channel}")
                print(f"FAIL {plan['name']}: no row of channel {channel}")
    if failures:
        print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
