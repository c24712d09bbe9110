#!/usr/bin/python3
"""What real frames' background and stars measure by means apart from
maglim-plan: the global background level and RMS by Debian's
source-extractor, and the FWHM by a fit of this file's own (scipy's
least_squares) of an elliptical Moffat surface plus a constant, integrated
over each pixel, to the bright, isolated, unsaturated stars that
source-extractor finds; the median. source-extractor's FWHM_IMAGE, which
is no fit, is given for information.

Usage: real_frames_reference.py FRAME... (prints a line for each)
"""
import os
import re
import resource
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares

SEX_DATA = "/usr/share/source-extractor"
# Source Extractor's default meshes, as maglim-plan's.
BACK_SIZE, BACK_FILTERSIZE = 64, 3
SUBPIXELS = 5           # each pixel integrated on 5 x 5 points
RUN_SECONDS = 120
OUTPUT_BYTES = 16 << 20


def bounded():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_BYTES, OUTPUT_BYTES))


def cards_of(data, pos):
    """The header at pos: its cards as a dict, and where its data start."""
    cards = {}
    while True:
        block = data[pos:pos + 2880].decode("ascii", "replace")
        pos += 2880
        if len(block) < 2880:
            raise ValueError("header cut short")
        for i in range(0, 2880, 80):
            card = block[i:i + 80]
            key = card[:8].strip()
            if key == "END":
                return cards, pos
            if card[8:10] == "= ":
                value = card[10:]
                if value.lstrip().startswith("'"):
                    value = value.split("'")[1]
                else:
                    value = value.split("/")[0]
                cards[key] = value.strip()


def section(text):
    """A FITS section [x1:x2,y1:y2] (from 1, both ends kept) as slices."""
    x1, x2, y1, y2 = map(int, re.findall(r"\d+", text))
    return slice(y1 - 1, y2), slice(x1 - 1, x2)


def read_plane(path):
    """The first 2-D image of the file (primary or extension), in physical
    values, trimmed to its TRIMSEC; and the header cards."""
    data = open(path, "rb").read()
    pos = 0
    while pos < len(data):
        cards, pos = cards_of(data, pos)
        bitpix, axes = int(cards["BITPIX"]), int(cards.get("NAXIS", 0))
        shape = [int(cards["NAXIS%d" % (k + 1)]) for k in range(axes)]
        count = int(np.prod(shape)) if axes else 0
        size = count * abs(bitpix) // 8
        if axes == 2 and count:
            kind = {8: ">u1", 16: ">i2", 32: ">i4", -32: ">f4", -64: ">f8"}
            plane = np.frombuffer(data[pos:pos + size], dtype=kind[bitpix])
            plane = plane.reshape(shape[1], shape[0]).astype(np.float64)
            plane = (plane * float(cards.get("BSCALE", 1))
                     + float(cards.get("BZERO", 0)))
            if "TRIMSEC" in cards:
                plane = plane[section(cards["TRIMSEC"])]
            return plane, cards
        pos += (size + 2879) // 2880 * 2880
    raise ValueError("%s: no 2-D image" % path)


def write_plane(path, plane):
    """plane as a FITS of 32-bit floats, bottom row first."""
    cards = ["SIMPLE  =                    T",
             "BITPIX  =                  -32",
             "NAXIS   =                    2",
             "NAXIS1  = %20d" % plane.shape[1],
             "NAXIS2  = %20d" % plane.shape[0], "END"]
    header = "".join("%-80s" % c for c in cards)
    header += " " * (-len(header) % 2880)
    pixels = plane.astype(">f4").tobytes()
    with open(path, "wb") as file:
        file.write(header.encode("ascii") + pixels
                   + b"\0" * (-len(pixels) % 2880))


COLUMNS = ["X_IMAGE", "Y_IMAGE", "FLUX_AUTO", "FLUXERR_AUTO", "FLUX_MAX",
           "BACKGROUND", "FWHM_IMAGE", "CLASS_STAR", "FLAGS"]


def source_extractor(image, work, saturation_adu, seeing_pixels):
    """Its global background (level, RMS), catalogue (a row an object),
    and its background-subtracted image and segmentation map."""
    parameters = os.path.join(work, "reference.param")
    with open(parameters, "w") as file:
        file.write("\n".join(COLUMNS) + "\n")
    catalogue = os.path.join(work, "reference.cat")
    # PIXEL_SCALE 1 makes SEEING_FWHM, which CLASS_STAR needs, pixels.
    run = subprocess.run(
        ["source-extractor", image, "-CATALOG_NAME", catalogue,
         "-CATALOG_TYPE", "ASCII", "-PARAMETERS_NAME", parameters,
         "-FILTER_NAME", SEX_DATA + "/default.conv",
         "-STARNNW_NAME", SEX_DATA + "/default.nnw",
         "-BACK_SIZE", str(BACK_SIZE), "-BACK_FILTERSIZE",
         str(BACK_FILTERSIZE), "-SATUR_LEVEL",
         repr(min(saturation_adu, 1e30)),
         "-PIXEL_SCALE", "1", "-SEEING_FWHM", repr(seeing_pixels),
         "-CHECKIMAGE_TYPE", "-BACKGROUND,SEGMENTATION",
         "-CHECKIMAGE_NAME", "sky.fits,segments.fits",
         "-VERBOSE_TYPE", "NORMAL"],
        capture_output=True, text=True, cwd=work, timeout=RUN_SECONDS,
        preexec_fn=bounded)
    found = re.search(r"Background: *([-0-9.e+]+) *RMS: *([-0-9.e+]+)",
                      run.stderr.replace("\r", "\n"))
    if run.returncode != 0 or not found:
        raise RuntimeError("source-extractor failed:\n" + run.stderr)
    rows = (np.loadtxt(catalogue, ndmin=2) if os.path.getsize(catalogue)
            else np.zeros((0, len(COLUMNS))))
    objects = {name: rows[:, k] for k, name in enumerate(COLUMNS)}
    sky = read_plane(os.path.join(work, "sky.fits"))[0]
    segments = read_plane(os.path.join(work, "segments.fits"))[0]
    return (float(found.group(1)), float(found.group(2)), objects,
            whole_frame_sigma(sky, segments))


def whole_frame_sigma(sky, segments):
    """The noise of every sky pixel of the frame at once, where
    source-extractor's RMS is the median of its meshes' (a frame whose
    meshes differ has the two apart): the pixels of no object, and none
    within 2 of one for the wings below its threshold, by their median
    absolute deviation times 1.4826, a Gaussian's sigma, which the tails of
    a real sky (cosmic rays, faint sources) leave alone."""
    objects = segments > 0
    near = objects.copy()
    for dy in (-2, -1, 0, 1, 2):
        for dx in (-2, -1, 0, 1, 2):
            near |= np.roll(np.roll(objects, dy, axis=0), dx, axis=1)
    values = sky[~near]
    return float(1.482602218505602
                 * np.median(np.abs(values - np.median(values))))


def moffat_pixels(p, xs, ys):
    """The surface integrated over each pixel of centres (xs, ys), as the
    mean of SUBPIXELS^2 points."""
    x0, y0, amplitude, alpha_a, alpha_b, theta, beta, constant = p
    steps = (np.arange(SUBPIXELS) + 0.5) / SUBPIXELS - 0.5
    dx = (xs[..., None, None] + steps[None, :] - x0)
    dy = (ys[..., None, None] + steps[:, None] - y0)
    c, s = np.cos(theta), np.sin(theta)
    u, v = c * dx + s * dy, -s * dx + c * dy
    surface = (1 + (u / alpha_a) ** 2 + (v / alpha_b) ** 2) ** -beta
    return amplitude * surface.mean(axis=(-1, -2)) + constant


def fit_star(plane, x, y, fwhm0):
    """The FWHM of the Moffat fitted on a stamp about (x, y), pixels from
    0; None where the fit fails or strays. FWHM = 2 sqrt(alpha_a alpha_b)
    sqrt(2^(1/beta) - 1), the geometric mean of the axes' FWHM."""
    half = int(np.clip(np.ceil(3 * fwhm0), 6, 30))
    ix, iy = int(round(x)), int(round(y))
    y1, y2, x1, x2 = iy - half, iy + half + 1, ix - half, ix + half + 1
    if y1 < 0 or x1 < 0 or y2 > plane.shape[0] or x2 > plane.shape[1]:
        return None
    stamp = plane[y1:y2, x1:x2]
    ys, xs = np.mgrid[y1:y2, x1:x2].astype(np.float64)
    floor = np.median(np.concatenate([stamp[0], stamp[-1], stamp[:, 0],
                                      stamp[:, -1]]))
    peak = stamp.max() - floor
    alpha0 = fwhm0 / (2 * np.sqrt(2 ** (1 / 2.5) - 1))
    start = [x, y, peak, alpha0, alpha0, 0.0, 2.5, floor]
    low = [x - 3, y - 3, 0, 0.2, 0.2, -np.pi, 1.0, -np.inf]
    high = [x + 3, y + 3, np.inf, 4 * half, 4 * half, np.pi, 30, np.inf]
    try:
        result = least_squares(
            lambda p: (moffat_pixels(p, xs, ys) - stamp).ravel(), start,
            bounds=(low, high), x_scale="jac", max_nfev=2000)
    except ValueError:
        return None
    x0, y0, _, alpha_a, alpha_b, _, beta, _ = result.x
    if not result.success or abs(x0 - x) > 2 or abs(y0 - y) > 2:
        return None
    return 2 * np.sqrt(alpha_a * alpha_b) * np.sqrt(2 ** (1 / beta) - 1)


def star_like(objects, rms):
    """Bright (peak 20 sigma and more), unflagged objects spread over
    pixels as a star is: a FWHM_IMAGE of 1.5 pixels and more and a peak
    pixel under 30% of the flux, which leaves out the cosmic rays."""
    return ((objects["FLAGS"] == 0) & (objects["FLUX_MAX"] > 20 * rms)
            & (objects["FWHM_IMAGE"] >= 1.5)
            & (objects["FLUX_MAX"] < 0.3 * objects["FLUX_AUTO"]))


def chosen_stars(objects, rms, saturation_adu, fwhm_guess):
    """The indices of the star-like objects that are stars
    (CLASS_STAR > 0.8), isolated (no other object within 4 FWHM) and
    unsaturated."""
    x, y = objects["X_IMAGE"] - 1, objects["Y_IMAGE"] - 1
    chosen = []
    for k in np.nonzero(star_like(objects, rms))[0]:
        others = np.hypot(x - x[k], y - y[k])
        others[k] = np.inf
        peak = objects["FLUX_MAX"][k] + objects["BACKGROUND"][k]
        if (objects["CLASS_STAR"][k] > 0.8 and peak < saturation_adu
                and others.min() > 4 * fwhm_guess):
            chosen.append(k)
    return chosen


def saturation_of(cards):
    """SATURATE, or 0.9 of the largest value the pixels' type holds."""
    if "SATURATE" in cards:
        return float(cards["SATURATE"])
    bitpix = int(cards["BITPIX"])
    if bitpix < 0:
        return np.inf
    largest = 2 ** (bitpix - 1) - 1 if bitpix > 8 else 255
    return 0.9 * (largest * float(cards.get("BSCALE", 1))
                  + float(cards.get("BZERO", 0)))


def reference(path):
    """The frame's reference values: background level and RMS (ADU),
    FWHM of the fit and source-extractor's FWHM_IMAGE (pixels), and the
    number of stars fitted."""
    plane, cards = read_plane(path)
    saturation_adu = saturation_of(cards)
    with tempfile.TemporaryDirectory(prefix="maglim-real-") as work:
        image = os.path.join(work, "plane.fits")
        write_plane(image, plane)
        # A first pass for the stars' size, then CLASS_STAR told of it.
        level, rms, objects, _ = source_extractor(image, work,
                                                  saturation_adu, 3.0)
        seeing = float(np.median(
            objects["FWHM_IMAGE"][star_like(objects, rms)]))
        level, rms, objects, sigma = source_extractor(image, work,
                                                      saturation_adu, seeing)
    stars = chosen_stars(objects, rms, saturation_adu, seeing)
    fwhms = [fit_star(plane, objects["X_IMAGE"][k] - 1,
                      objects["Y_IMAGE"][k] - 1, objects["FWHM_IMAGE"][k])
             for k in stars]
    fwhms = [f for f in fwhms if f is not None]
    return {"level_adu": level, "rms_adu": rms, "sigma_adu": sigma,
            "fwhm_pixels": float(np.median(fwhms)) if fwhms else np.nan,
            "fwhm_image_pixels": float(np.median(
                objects["FWHM_IMAGE"][stars])) if stars else np.nan,
            "stars": len(fwhms), "size": "%dx%d" % plane.shape[::-1]}


if __name__ == "__main__":
    for frame in sys.argv[1:]:
        r = reference(frame)
        print("%s %s: level %.3f RMS %.4f ADU, FWHM %.3f px (fit of %d "
              "stars), FWHM_IMAGE %.3f px"
              % (os.path.basename(frame), r["size"], r["level_adu"],
                 r["rms_adu"], r["fwhm_pixels"], r["stars"],
                 r["fwhm_image_pixels"]))
