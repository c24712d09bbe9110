#!/usr/bin/python3
"""make bench-measure: maglim-plan --measure on a full-frame CMOS frame,
6248 x 4176 16-bit pixels, made by tests/measure/make_frame: the time of
one frame on one thread against Debian's source-extractor's on the same
frame (its background and its catalogue), for a frame of a star every
10000 pixels and a crowded one (a star every 1000), then 100 frames on
the machine's threads (links to the generated frames), with the peak
resident memory of each run.

Usage: bench/measure.py BUILD_DIR
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, environment=None, cwd=None):
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v"] + command,
                            stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True,
                            env=environment, cwd=cwd)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s failed:\n%s" % (command[0], result.stderr))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                     result.stderr)
    return seconds, int(peak.group(1)) if peak else 0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    plan = os.path.join(build, "maglim-plan")
    make_frame = os.path.join(build, "tests", "make_frame")
    with tempfile.TemporaryDirectory(prefix="maglim-bench-measure-") as work:
        frames = []
        for seed in range(4):
            path = os.path.join(work, "frame%d.fits" % seed)
            subprocess.run([make_frame, path, "6248", "4176", str(seed)],
                           check=True)
            frames.append(path)
        crowded = os.path.join(work, "crowded.fits")
        subprocess.run([make_frame, crowded, "6248", "4176", "9", "1000"],
                       check=True)
        one = dict(os.environ, MAGLIM_PLAN_THREADS="1")
        parameters = os.path.join(work, "one.param")
        with open(parameters, "w") as file:
            file.write("NUMBER\nFLUX_RADIUS\n")
        frame_mib = 6248 * 4176 * 2 / 2**20
        for name, frame in [("frame", frames[0]), ("crowded frame", crowded)]:
            # Turn about, so that a busy moment of the machine weighs on
            # both alike.
            runs, sex = [], []
            for _ in range(3):
                runs.append(timed([plan, "--measure", "--csv", frame], one))
                sex.append(timed(["source-extractor", frame, "-CATALOG_TYPE",
                                  "NONE", "-PARAMETERS_NAME", parameters,
                                  "-NTHREADS", "1", "-FILTER_NAME",
                                  "/usr/share/source-extractor/default.conv",
                                  "-VERBOSE_TYPE", "QUIET"], cwd=work))
            seconds = statistics.median(r[0] for r in runs)
            sex_seconds = statistics.median(r[0] for r in sex)
            peak_mib = max(r[1] for r in runs) / 1024
            print("One 6248 x 4176 16-bit %s on one thread: %.2f s, peak RSS"
                  " %.0f MiB, %.2f times the frame's %.0f MiB (goal 2.5);"
                  " source-extractor %.2f s, %d MiB: maglim-plan takes %.2f"
                  " times its time (goal 0.7)." % (
                      name, seconds, peak_mib, peak_mib / frame_mib,
                      frame_mib, sex_seconds, max(r[1] for r in sex) // 1024,
                      seconds / sex_seconds))
            if frame == frames[0]:
                one_seconds = seconds
        links = []
        for i in range(100):
            link = os.path.join(work, "link%03d.fits" % i)
            os.symlink(frames[i % len(frames)], link)
            links.append(link)
        threads = os.cpu_count() or 1
        many, many_memory = timed([plan, "--measure", "--csv"] + links)
        print("100 frames on %d threads: %.2f s, %.2f frames a second"
              " (%.2f times one thread's rate), peak RSS %d MiB." % (
                  threads, many, 100 / many,
                  (100 / many) / (1 / one_seconds), many_memory // 1024))


main()
