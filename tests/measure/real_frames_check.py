#!/usr/bin/python3
"""maglim-plan --measure on real frames (tools/fetch-test-frames, from
Debian packages' test data) against real_frames_reference.py: the FWHM
within 5% of its Moffat fit, the background level within 1% of
source-extractor's and its RMS within 3% of the robust sigma of the pixels
that source-extractor leaves as sky. A missing frame fails: the fetch is part
of the suite, and a broken one must not pass unseen.

Usage: real_frames_check.py MAGLIM_PLAN FRAMES_FOLDER
"""
import csv
import io
import math
import os
import resource
import subprocess
import sys

import numpy as np

# The reference beside this file, without a __pycache__ in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_frames_reference  # noqa: E402

# The FWHM: the program's Moffat and the reference's differ in their
# quadrature, weights and stamps; on a few stars of a real frame they agree
# to a few percent, a wrong width, centre or sampling misses by far more.
FWHM_TOLERANCE = 0.05
# Both backgrounds are Source Extractor's algorithm on 64-pixel meshes:
# they differ by the program's masking of sources, a fraction of a percent
# of the level. The RMS, a second moment, scatters more on a real sky's
# tails (cosmic rays, faint sources).
LEVEL_TOLERANCE = 0.01
RMS_TOLERANCE = 0.03
# The RMS is held to the whole frame's sky noise by the reference's robust
# sigma, as the program gives one noise for the frame; source-extractor's
# RMS, the median of its meshes', is shown: on the SAAO frame, whose top
# meshes are noisier, it is 4% below both.

# name, the options the frame's header lacks, and whether its background is
# sky. M51 fills the KPNO frame and nebulosity the UKIRT one: no mesh there
# is sky, and a level or RMS, the program's or source-extractor's, is the
# galaxy's or the cloud's as much as the sky's (source-extractor's RMS on
# M51 is 5 times the noise of neighbouring pixels' differences).
FRAMES = [
    ("saao-1.0m", [], True),
    # No gain in dev$pix: 1 keeps the noise in ADU.
    ("kpno-m51", ["--gain", "1"], False),
    # Its exposure is in EXP_TIME.
    ("ukirt-wfcam", [], False),
]
RUN_SECONDS = 120
OUTPUT_BYTES = 1 << 20


def bounded():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_BYTES, OUTPUT_BYTES))


def measured(plan, frame, options):
    """The program's CSV row for the frame, by column name."""
    emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
    run = subprocess.run(emulator + [plan, "--measure", "--csv"] + options
                         + [frame], capture_output=True, text=True,
                         timeout=RUN_SECONDS, preexec_fn=bounded)
    rows = list(csv.reader(io.StringIO(run.stdout)))
    if run.returncode != 0 or len(rows) != 2:
        raise RuntimeError("maglim-plan failed (status %d): %s"
                           % (run.returncode, run.stderr.strip()))
    return dict(zip(rows[0], rows[1]))


def number(row, name, empty=math.nan):
    return float(row[name]) if row[name] else empty


def compare(name, row, ref, sky_is_sky):
    """The failures of one frame, and its line for the table."""
    gain = number(row, "gain_e_per_adu")
    # The sky is reported above the bias, or with it when there is none.
    level = number(row, "bias_adu", 0.0) + number(row, "sky_adu")
    rms = number(row, "background_rms_e") / gain
    fwhm = number(row, "fwhm_pixels")
    checks = [("FWHM", fwhm, ref["fwhm_pixels"], FWHM_TOLERANCE)]
    if sky_is_sky:
        checks += [("level", level, ref["level_adu"], LEVEL_TOLERANCE),
                   ("RMS", rms, ref["sigma_adu"], RMS_TOLERANCE)]
    failures = []
    for what, ours, theirs, tolerance in checks:
        # NaN fails too: a frame with stars must have its FWHM.
        if not abs(ours - theirs) <= tolerance * abs(theirs):
            failures.append("%s %s: %.4g, reference %.4g (%+.1f%%, %g%% "
                            "allowed)" % (name, what, ours, theirs,
                                          100 * (ours / theirs - 1),
                                          100 * tolerance))
    line = ("%-12s %s  FWHM %.2f, fit %.2f (%d stars), FWHM_IMAGE %.2f px;"
            "  level %.2f, SE %.2f; RMS %.3f, sky's sigma %.3f, SE %.3f ADU%s"
            % (name, ref["size"], fwhm, ref["fwhm_pixels"], ref["stars"],
               ref["fwhm_image_pixels"], level, ref["level_adu"], rms,
               ref["sigma_adu"], ref["rms_adu"],
               "" if sky_is_sky else " (not checked)"))
    return failures, line


def reference_on_known_stars():
    """The reference's own fit on stars made here, written apart from its
    model: Moffat surfaces with their axes along the rows and columns,
    integrated on 21 x 21 points a pixel, over a sky of 100 with noise."""
    failures = []
    rng = np.random.default_rng(7)
    steps = (np.arange(21) + 0.5) / 21 - 0.5
    for fwhm, beta, elongation in [(3.2, 2.8, 1.3), (2.0, 4.5, 1.0),
                                   (7.5, 2.0, 1.1)]:
        alpha = fwhm / (2 * math.sqrt(2 ** (1 / beta) - 1))
        alpha_x, alpha_y = alpha * math.sqrt(elongation), alpha / math.sqrt(
            elongation)
        points = np.arange(80 * 21) / 21 + steps[0]
        x = (points - 40.3) / alpha_x
        y = (points - 39.6) / alpha_y
        fine = (1 + x[None, :] ** 2 + y[:, None] ** 2) ** -beta
        star = 4000 * fine.reshape(80, 21, 80, 21).mean(axis=(1, 3))
        plane = 100 + star + rng.normal(0, 3, star.shape)
        found = real_frames_reference.fit_star(plane, 40, 40, 1.1 * fwhm)
        if found is None or abs(found - fwhm) > 0.01 * fwhm:
            failures.append("the reference's fit of a star of FWHM %g: %s"
                            % (fwhm, found))
    return failures


def main():
    plan, folder = sys.argv[1], sys.argv[2]
    failures = reference_on_known_stars()
    for name, options, sky_is_sky in FRAMES:
        frame = os.path.join(folder, name + ".fits")
        if not os.path.isfile(frame):
            failures.append("%s missing: run tools/fetch-test-frames %s"
                            % (frame, folder))
            continue
        try:
            ref = real_frames_reference.reference(frame)
            row = measured(plan, frame, options)
        except (OSError, RuntimeError, ValueError,
                subprocess.SubprocessError) as e:
            failures.append("%s: %s" % (name, e))
            continue
        found, line = compare(name, row, ref, sky_is_sky)
        print(line)
        failures += found
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
