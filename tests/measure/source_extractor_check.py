#!/usr/bin/python3
"""maglim-plan --measure's background against Debian's source-extractor
(Source Extractor itself, not SEP) on the same frames: the global level
and RMS within 1%, the RMS as clipped.

Usage: source_extractor_check.py MAGLIM_PLAN MAKE_FRAME
"""
import os
import re
import subprocess
import sys
import tempfile

plan, make_frame = sys.argv[1], sys.argv[2]
emulator = os.environ.get("MAGLIM_EMULATOR", "").split()
failures = []
with tempfile.TemporaryDirectory(prefix="maglim-sex-") as work:
    parameters = os.path.join(work, "one.param")
    with open(parameters, "w") as file:
        file.write("NUMBER\n")
    for width, height, seed in [(1000, 800, 1), (700, 1300, 2), (2000, 600, 3)]:
        frame = os.path.join(work, "frame%d.fits" % seed)
        subprocess.run(emulator + [make_frame, frame, str(width), str(height),
                                   str(seed)], check=True, timeout=120)
        out = subprocess.run(emulator + [plan, "--measure", "--csv", frame],
                             check=True, capture_output=True, text=True,
                             timeout=120).stdout.splitlines()
        row = dict(zip(out[0].split(","), out[1].split(",")))
        level = float(row["bias_adu"]) + float(row["sky_adu"])
        rms = float(row["background_rms_e"]) / float(row["gain_e_per_adu"])
        log = subprocess.run(
            ["source-extractor", frame, "-CATALOG_TYPE", "NONE",
             "-PARAMETERS_NAME", parameters, "-FILTER", "N", "-BACK_SIZE",
             "64", "-BACK_FILTERSIZE", "3", "-VERBOSE_TYPE", "NORMAL"],
            capture_output=True, text=True, cwd=work, timeout=120).stderr
        found = re.search(r"Background: *([0-9.]+) *RMS: *([0-9.]+)",
                          log.replace("\r", "\n"))
        if not found:
            failures.append("%s: source-extractor said no background" % frame)
            continue
        sex_level, sex_rms = float(found.group(1)), float(found.group(2))
        print("%dx%d: level %.3f against %.3f, RMS %.4f against %.4f"
              % (width, height, level, sex_level, rms, sex_rms))
        # Source Extractor's RMS is clipped at 3 sigma, a Gaussian's sigma
        # times sqrt(1 - 6 phi(3) / (2 Phi(3) - 1)) = 0.98658; ours is not.
        for name, ours, theirs in [("level", level, sex_level),
                                   ("RMS", rms * 0.98658, sex_rms)]:
            if abs(ours - theirs) > 0.01 * theirs:
                failures.append("%dx%d %s: %.4f, source-extractor %.4f"
                                % (width, height, name, ours, theirs))
for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
