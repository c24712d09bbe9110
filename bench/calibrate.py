#!/usr/bin/python3
"""make bench-calibrate: the photon transfer of a setting's 2 bias, 2 dark
and 10 flat frames of 6248 x 4176 16-bit pixels, made by
tests/measure/make_calibration_frames, measured by
tests/measure/calibrate_frames (calibrate() itself) on one thread, on two
and on the machine's threads: the time (goal 3 s on the machine's cores)
and the peak resident memory, against a frame's pixels as read (floats)
times the threads (goal within 3 frames a thread).

Usage: bench/calibrate.py BUILD_DIR
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v"] + command,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s failed:\n%s" % (command[0], result.stderr))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                     result.stderr)
    return seconds, int(peak.group(1)) if peak else 0, result.stdout


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    make = os.path.join(build, "tests", "make_calibration_frames")
    calibrate = os.path.join(build, "tests", "calibrate_frames")
    with tempfile.TemporaryDirectory(prefix="maglim-bench-calibrate-") as work:
        made = subprocess.run([make, work, "6248", "4176"], check=True,
                              stdout=subprocess.PIPE, text=True)
        frames = made.stdout.split()
        frame_mib = 6248 * 4176 * 4 / 2**20
        cores = os.cpu_count() or 1
        for threads in sorted({1, min(2, cores), cores}):
            runs = [timed([calibrate, str(threads)] + frames)
                    for _ in range(3)]
            seconds = statistics.median(r[0] for r in runs)
            peak_mib = max(r[1] for r in runs) / 1024
            print("%d frames of 6248 x 4176 on %d thread%s: %.2f s, peak RSS"
                  " %.0f MiB, %.2f frames of %.0f MiB a thread." % (
                      len(frames), threads, "" if threads == 1 else "s",
                      seconds, peak_mib, peak_mib / frame_mib / threads,
                      frame_mib))
        print(runs[0][2].splitlines()[0])


main()
