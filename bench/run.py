#!/usr/bin/env python3
"""Batch throughput of maglim: generated cycles piped in, output to /dev/null.

Usage: bench/run.py MAGLIM [BASELINE]

For 10^4, 10^5 and 10^6 cycles it prints cycles per second (best of 21, 9
and 5 runs: on a shared machine interference only ever slows a run down) and peak
resident memory as GNU time reports it for the program alone.
BASELINE is the same program built without the flush before a waiting read;
the last column is what that rule costs batch input. Wall-clock figures on
a shared machine move by some 10% from run to run, so when valgrind is
installed the script also counts the instructions of 10^4 piped cycles,
which repeat exactly.
"""
import contextlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

CYCLE = b"4\n20\n10\n9\n300\n5\no\n"
SIZES = (10**4, 10**5, 10**6)
# Short runs are the noisiest: they get more tries.
RUNS = {10**4: 21, 10**5: 9, 10**6: 5}


@contextlib.contextmanager
def answers_file(cycles):
    """A temporary file of that many cycles of answers, the last ending in n."""
    with tempfile.NamedTemporaryFile(prefix="maglim-bench-") as file:
        file.write(CYCLE * (cycles - 1) + CYCLE[:-2] + b"n\n")
        file.flush()
        yield file.name


def run_once(program, answers_path):
    """Seconds and peak resident KiB of one run, its input through a pipe."""
    start = time.perf_counter()
    feeder = subprocess.Popen(["cat", answers_path], stdout=subprocess.PIPE)
    # GNU time starts the program from its own small process, so the peak it
    # reports is the program's, not this script's.
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", program],
                             stdin=feeder.stdout,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    feeder.stdout.close()
    _, report = child.communicate()
    feeder.wait()
    seconds = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit(f"{program} ended with status {child.returncode}: "
                 f"{report.decode(errors='replace')}")
    return seconds, int(report.split()[-1])


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    programs = sys.argv[1:]
    header = "| cycles | cycles/s | peak RSS KiB |"
    if len(programs) == 2:
        header += " baseline cycles/s | cost of the flush rule |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for cycles in SIZES:
        with answers_file(cycles) as path:
            print(measure(programs, cycles, path), flush=True)
    if len(programs) == 2 and shutil.which("valgrind"):
        compare_instructions(programs)


def measure(programs, cycles, answers_path):
    """One table row."""
    seconds = {p: [] for p in programs}
    peak_kib = 0
    for _ in range(RUNS[cycles]):  # interleaved, so that drift hits both alike
        for program in programs:
            s, kib = run_once(program, answers_path)
            seconds[program].append(s)
            if program == programs[0]:
                peak_kib = max(peak_kib, kib)
    fastest = {p: min(s) for p, s in seconds.items()}
    row = (f"| {cycles:,} | {cycles / fastest[programs[0]]:,.0f} |"
           f" {peak_kib:,} |")
    if len(programs) == 2:
        base = fastest[programs[1]]
        row += (f" {cycles / base:,.0f} |"
                f" {100 * (fastest[programs[0]] / base - 1):+.1f}% |")
    return row


def instructions(program, answers_path):
    """Instructions that program executes, as callgrind counts them."""
    feeder = subprocess.Popen(["cat", answers_path], stdout=subprocess.PIPE)
    report = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
         program], stdin=feeder.stdout, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE, check=True).stderr.decode()
    feeder.wait()
    return int(re.search(r"Collected : (\d+)", report).group(1))


def compare_instructions(programs):
    cycles = SIZES[0]
    with answers_file(cycles) as path:
        counts = [instructions(p, path) for p in programs]
    print(f"\nInstructions for {cycles:,} piped cycles: maglim {counts[0]:,},"
          f" baseline {counts[1]:,}"
          f" ({100 * (counts[0] / counts[1] - 1):+.2f}%)")


if __name__ == "__main__":
    main()
