#!/usr/bin/env python3
"""maglim against libf2c alone: batch throughput, start-up and memory;
then maglim-plan against maglim on the same million plans.

Usage: bench/run.py BUILD_DIR [plan|night]   (plan: the maglim-plan part
alone; night: its week of nights alone)

The baseline, BUILD_DIR/bench/maglim_baseline, is the same dialogue with the
three additions that maglim makes to libf2c left out: the text filter on
standard input, the flush before a waiting read, and the lost-output check.
BUILD_DIR/bench/maglim_text_filter, ..._flush_rule and ..._output_check are
the baseline with one addition each.

Batch: 10^4, 10^5 and 10^6 generated cycles read from a file, output to
/dev/null. For each size the script prints the median of the wall-time
ratios of alternating runs (maglim, then the baseline, so that drift on a
shared machine hits both alike), the ratio of valgrind instruction counts,
which repeat exactly, the cost of each addition alone in instructions, and
maglim's peak resident memory. Counting 10^6 cycles under valgrind takes
minutes per program, so at that size only maglim and the baseline are
counted.

Start-up: one run per plan, as scripts use it: the example session, run
1000 times in alternating blocks; milliseconds per run.

maglim-plan: a night of 10-minute steps for 10 targets at 3 sites; and
a grid of 10^6 plans (10 FWHMs, 100 apertures, 100 pixel
sizes, 10 counts) written as CSV to /dev/null, against maglim answering the
same plans, taken from that CSV, from a file; the median of alternating
runs, and maglim-plan's peak resident memory for 10^4 and 10^6 plans; then
the table of the same plans against their CSV, as the median ratio of
alternating runs, and the CSV under the Gaussian model, alone and with a
surface's SNR and the saturation columns (--surface, --full-well, --gain);
and those plans through a one-shot-colour camera (a row per channel and
one of the cell) against a mono camera's, the ratio of their times per
plan.

maglim-plan's week: 30 targets over 7 nights at 10-minute steps, each
night's subs stacked (--summary), on one thread (MAGLIM_PLAN_THREADS=1).
"""
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

CYCLE = b"4\n20\n10\n9\n300\n5\no\n"
EXAMPLE_SESSION = b"4\n20\n10\n9\n300\n5\nn\n"
SIZES = (10**4, 10**5, 10**6)
# Short runs are the noisiest: they get more pairs.
PAIRS = {10**4: 21, 10**5: 11, 10**6: 7}
ADDITIONS = ("text_filter", "flush_rule", "output_check")
STARTUP_RUNS = 1000
STARTUP_BLOCK = 50


def answers(cycles):
    """That many cycles of answers, the last one ending in n."""
    return CYCLE * (cycles - 1) + EXAMPLE_SESSION


def run_from_file(program, path):
    """Seconds that one run takes with its input from the file at path."""
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        status = subprocess.run([program], stdin=stdin,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    if status.returncode != 0:
        sys.exit(f"{program} ended with status {status.returncode}: "
                 f"{status.stderr.decode(errors='replace')}")
    return seconds


def median_wall_ratio(program, baseline, path, pairs):
    ratios = []
    for _ in range(pairs):
        ratios.append(run_from_file(program, path) /
                      run_from_file(baseline, path))
    return statistics.median(ratios)


def peak_memory_kib(program, path):
    """Peak resident memory as GNU time reports it for the program alone."""
    with open(path, "rb") as stdin:
        report = subprocess.run(["/usr/bin/time", "-f", "%M", program],
                                stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, check=True).stderr
    return int(report.split()[-1])


def instructions(program, path):
    """Instructions that one run executes, as callgrind counts them."""
    with open(path, "rb") as stdin:
        report = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
             program], stdin=stdin, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, check=True).stderr.decode()
    return int(re.search(r"Collected : (\d+)", report).group(1))


def startup_ms(programs, session_path):
    """Milliseconds per run of the example session, for each program."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    totals = {p: 0.0 for p in programs}
    for _ in range(STARTUP_RUNS // STARTUP_BLOCK):
        for program in programs:
            start = time.perf_counter()
            for _ in range(STARTUP_BLOCK):
                stdin = os.open(session_path, os.O_RDONLY)
                pid = os.posix_spawn(program, [program], os.environ,
                                     file_actions=[
                                         (os.POSIX_SPAWN_DUP2, stdin, 0),
                                         (os.POSIX_SPAWN_DUP2, devnull, 1)])
                os.close(stdin)
                _, status = os.waitpid(pid, 0)
                if status != 0:
                    sys.exit(f"{program} ended with wait status {status}")
            totals[program] += time.perf_counter() - start
    os.close(devnull)
    return {p: 1000 * t / STARTUP_RUNS for p, t in totals.items()}


def shared_libraries(program):
    dynamic = subprocess.run(["readelf", "-d", program], check=True,
                             capture_output=True, text=True).stdout
    return re.findall(r"Shared library: \[([^\]]+)\]", dynamic)


def percent(ratio):
    return f"{100 * (ratio - 1):+.2f}%"


def plan_grid(apertures, csv=True, model="maglim"):
    """maglim-plan's arguments for 10 * apertures * 100 * 10 plans."""
    return ["--fwhm", "1..10", "--aperture", f"10..{9 + apertures}",
            "--focal-ratio", "5", "--pixel", "1..100", "--exposure", "300",
            "--count", "1..10", "--model", model] + (["--csv"] if csv else [])


# The imager's columns: a surface's SNR and a sub's saturation.
IMAGER = ["--surface", "22", "--full-well", "50000", "--gain", "0.8"]


def timed(command, stdin_path=None, env=None):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    status = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if status.returncode != 0:
        sys.exit(f"{command[0]} ended with status {status.returncode}")
    return seconds


def plan_against_maglim(build_dir, work):
    plan = os.path.join(build_dir, "maglim-plan")
    maglim = os.path.join(build_dir, "maglim")
    csv = subprocess.run([plan] + plan_grid(100), check=True,
                         capture_output=True).stdout.split(b"\r\n")[1:-1]
    path = os.path.join(work, "plans.txt")
    with open(path, "wb") as file:
        for index, row in enumerate(csv):
            file.write(b"\n".join(row.split(b",")[:6]))
            file.write(b"\nn\n" if index == len(csv) - 1 else b"\no\n")
    plan_seconds, maglim_seconds = [], []
    for _ in range(5):
        plan_seconds.append(timed([plan] + plan_grid(100)))
        maglim_seconds.append(timed([maglim], path))
    memory = {}
    for apertures in (1, 100):
        report = subprocess.run(["/usr/bin/time", "-f", "%M", plan]
                                + plan_grid(apertures),
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, check=True).stderr
        memory[apertures] = int(report.split()[-1])
    table_ratios, gaussian_seconds, imager_seconds = [], [], []
    imager_memory = int(subprocess.run(
        ["/usr/bin/time", "-f", "%M", plan] + plan_grid(100, model="gaussian")
        + IMAGER, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        check=True).stderr.split()[-1])
    for _ in range(7):
        csv_seconds = timed([plan] + plan_grid(100))
        table_ratios.append(timed([plan] + plan_grid(100, csv=False))
                            / csv_seconds)
        gaussian_seconds.append(timed([plan]
                                      + plan_grid(100, model="gaussian")))
        imager_seconds.append(timed([plan] + plan_grid(100, model="gaussian")
                                    + IMAGER))
    plan_median = statistics.median(plan_seconds)
    maglim_median = statistics.median(maglim_seconds)
    print(f"\nmaglim-plan, {len(csv):,} plans as CSV: {plan_median:.3f} s;"
          f" maglim answering them from a file: {maglim_median:.3f} s;"
          f" maglim-plan {maglim_median / plan_median:.1f} times faster."
          f" Peak RSS: {memory[1]:,} KiB for 10,000 plans,"
          f" {memory[100]:,} KiB for 1,000,000.")
    print(f"maglim-plan's table of the same plans takes"
          f" {statistics.median(table_ratios):.2f} times the CSV's time"
          f" (median of 7 alternating pairs; the goal is 2 at most).")
    gaussian_median = statistics.median(gaussian_seconds)
    print(f"Under the Gaussian model (a star anywhere on its pixel) the CSV"
          f" takes {gaussian_median:.3f} s,"
          f" {gaussian_median / maglim_median:.2f} times maglim's time.")
    imager_median = statistics.median(imager_seconds)
    print(f"With --surface and the saturation columns it takes"
          f" {imager_median:.3f} s, {imager_median / maglim_median:.2f} times"
          f" maglim's time (the goal is 0.10 at most); peak RSS"
          f" {imager_memory:,} KiB.")
    colour_against_mono(build_dir, work)


# A one-shot-colour camera: its pixel, QE and the rest from the options.
COLOUR_GEAR = """
[camera.osc]
bayer = "RGGB"
"""


def colour_against_mono(build_dir, work):
    """The same million plans with the imager's columns through a colour
    camera (a row for each of R, G, B and the cell) and a mono one whose
    zero point and sky follow from its band as the channels' do (QE 0.8),
    in alternating runs: the ratio of their times per plan (goal 4); and
    against a mono camera at maglim's zero point, which skips the band."""
    plan = os.path.join(build_dir, "maglim-plan")
    gear = os.path.join(work, "colour.toml")
    with open(gear, "w") as file:
        file.write(COLOUR_GEAR)
    plain = [plan] + plan_grid(100, model="gaussian") + IMAGER
    mono = plain + ["--qe", "0.8"]
    colour = plain + ["--instruments", gear, "--camera", "osc"]
    rows = subprocess.run(colour, check=True, capture_output=True
                          ).stdout.count(b"\n") - 1
    channels = rows // 10**6
    ratios, plain_ratios = [], []
    for _ in range(7):
        mono_seconds = timed(mono)
        plain_seconds = timed(plain)
        colour_seconds = timed(colour)
        ratios.append(colour_seconds / mono_seconds)
        plain_ratios.append(colour_seconds / plain_seconds)
    ratio = statistics.median(ratios)
    # Instructions repeat exactly where a shared machine's times do not:
    # 100,000 plans of each (10 apertures), on one thread.
    counted = {}
    for name, command in (("mono", mono), ("colour", colour)):
        command = command[:command.index("--aperture") + 1] + ["10..19"] \
            + command[command.index("--aperture") + 2:]
        report = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
            + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=dict(os.environ, MAGLIM_PLAN_THREADS="1"), check=True,
            text=True).stderr
        counted[name] = int(re.search(r"Collected : (\d+)", report).group(1))
    print(f"Through a colour camera, {channels} rows a plan, the same plans"
          f" take {ratio:.2f} times a mono camera's time per plan (QE 0.8;"
          f" {ratio / channels:.2f} per row; median of 7 alternating runs;"
          f" the goal is 4 at most per plan), and"
          f" {statistics.median(plain_ratios):.2f} times a mono camera's at"
          f" maglim's zero point; in instructions, of 100,000 plans on one"
          f" thread, {counted['colour'] / counted['mono']:.2f} times the"
          f" QE 0.8 camera's (whose 100,000 plans are checked before they"
          f" are written, the colour camera's 400,000 rows as they go).")


NIGHT_GEAR = """
[site.paris]
latitude = 48.85
longitude = 2.35
fwhm = 3
[site.la_silla]
latitude = -29.26
longitude = -70.73
elevation = 2400
fwhm = 1.2
[site.tokyo]
latitude = 35.68
longitude = 139.69
fwhm = 2.5
""" + "".join(f"[target.t{i}]\nra = {2.4 * i}\ndec = {-60 + 13 * i}\n"
              for i in range(10))


def nights(build_dir, work):
    """A night of 10-minute steps for 10 targets at 3 sites (goal 0.1 s)."""
    plan = os.path.join(build_dir, "maglim-plan")
    gear = os.path.join(work, "night.toml")
    with open(gear, "w") as file:
        file.write(NIGHT_GEAR)
    command = [plan, "--instruments", gear, "--site", "paris,la_silla,tokyo",
               "--target", ",".join(f"t{i}" for i in range(10)),
               "--aperture", "20", "--focal-ratio", "5", "--pixel", "3.76",
               "--night", "2027-03-22"]
    seconds = statistics.median(timed(command) for _ in range(7))
    print(f"A night of 10-minute steps for 10 targets at 3 sites:"
          f" {seconds:.3f} s (median of 7; the goal is 0.1 s at most).")


WEEK_GEAR = """
[site.la_palma]
latitude = 28.76
longitude = -17.88
elevation = 2400
fwhm = 1.5
""" + "".join(f"[target.w{i}]\nra = {0.8 * i}\ndec = {-35 + 3 * i}\n"
              for i in range(30))


def week_of_nights(build_dir, work):
    """30 targets over 7 nights of 10-minute steps, each night's subs
    stacked, on one thread (goal 0.2 s)."""
    plan = os.path.join(build_dir, "maglim-plan")
    gear = os.path.join(work, "week.toml")
    with open(gear, "w") as file:
        file.write(WEEK_GEAR)
    command = [plan, "--instruments", gear, "--site", "la_palma",
               "--target", ",".join(f"w{i}" for i in range(30)),
               "--aperture", "20", "--focal-ratio", "5", "--pixel", "3.76",
               "--night", "2027-03-20..2027-03-26", "--step", "10min",
               "--summary"]
    env = dict(os.environ, MAGLIM_PLAN_THREADS="1")
    seconds = statistics.median(timed(command, env=env) for _ in range(7))
    print(f"30 targets over 7 nights of 10-minute steps, stacked"
          f" (--summary), one thread: {seconds:.3f} s (median of 7; the goal"
          f" is 0.2 s at most).")


def main():
    if len(sys.argv) not in (2, 3) or \
            sys.argv[2:] not in ([], ["plan"], ["night"]):
        sys.exit(__doc__)
    build_dir = sys.argv[1]
    if sys.argv[2:] == ["night"]:
        with tempfile.TemporaryDirectory(prefix="maglim-bench-") as work:
            week_of_nights(build_dir, work)
        return
    if sys.argv[2:] == ["plan"]:
        with tempfile.TemporaryDirectory(prefix="maglim-bench-") as work:
            plan_against_maglim(build_dir, work)
            nights(build_dir, work)
        return
    maglim = os.path.join(build_dir, "maglim")
    bench = os.path.join(build_dir, "bench")
    baseline = os.path.join(bench, "maglim_baseline")
    alone = {a: os.path.join(bench, f"maglim_{a}") for a in ADDITIONS}

    with tempfile.TemporaryDirectory(prefix="maglim-bench-") as work:
        paths = {}
        for cycles in SIZES + (1,):
            paths[cycles] = os.path.join(work, f"{cycles}.txt")
            with open(paths[cycles], "wb") as file:
                file.write(answers(cycles))

        # The instruction counts run in parallel with nothing else timed.
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            for cycles in SIZES:
                counted = [maglim, baseline]
                if cycles < 10**6:
                    counted += alone.values()
                for program in counted:
                    jobs[cycles, program] = pool.submit(
                        instructions, program, paths[cycles])
            counts = {key: job.result() for key, job in jobs.items()}

        print("| cycles | wall, maglim / baseline | instructions, maglim /"
              " baseline | text filter | flush rule | lost-output check |"
              " maglim cycles/s | peak RSS KiB |")
        print("|---|---|---|---|---|---|---|---|")
        for cycles in SIZES:
            path = paths[cycles]
            wall = median_wall_ratio(maglim, baseline, path, PAIRS[cycles])
            base = counts[cycles, baseline]
            row = [f"{cycles:,}", percent(wall),
                   f"{percent(counts[cycles, maglim] / base)}"
                   f" ({counts[cycles, maglim]:,} / {base:,})"]
            for addition in ADDITIONS:
                key = (cycles, alone[addition])
                row.append(percent(counts[key] / base) if key in counts
                           else "not counted")
            seconds = min(run_from_file(maglim, path) for _ in range(3))
            row += [f"{cycles / seconds:,.0f}",
                    f"{peak_memory_kib(maglim, path):,}"]
            print("| " + " | ".join(row) + " |", flush=True)

        per_run = startup_ms([maglim, baseline], paths[1])
        print(f"\nOne plan per process ({STARTUP_RUNS} runs of the example"
              f" session each): maglim {per_run[maglim]:.3f} ms,"
              f" baseline {per_run[baseline]:.3f} ms"
              f" ({percent(per_run[maglim] / per_run[baseline])}).")
        print("Shared libraries: maglim " + ", ".join(shared_libraries(maglim))
              + "; baseline " + ", ".join(shared_libraries(baseline)) + ".")
        plan_against_maglim(build_dir, work)


if __name__ == "__main__":
    main()
