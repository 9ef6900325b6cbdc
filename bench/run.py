#!/usr/bin/env python3
"""End-to-end speed and memory of VELK against floors of its own work.

For each fault count N, in a fresh directory per run:

  load      velk on empty standard input: loads the table, writes the banner
            and the menu, and ends at the choice with message 24 (expected)
  check     velk --check on the same table, standard output to /dev/null:
            the table read as a run reads it, with every finding judged; it
            may take at most 1.5 times the load
  job       velk with standard input "1\\n\\n" and standard output to
            /dev/null: the whole job
  records   the floor of the record-by-record rule: a C program that writes
            exactly the records of the job, one write() per record, to the
            result file and to standard output (/dev/null)
  parse     the floor of loading and evaluation: splits the same rows on
            blanks, tabs and commas, converts them with std::from_chars and
            computes the PGA, without the free-format rules and without output
  threaded  not a floor: the records floor with an idle second thread, which
            makes every system write dearer; it shows why VELK takes its
            console events in a signal handler rather than on a thread
  portable  the job of the portable velk (a static PIE, the portable
            preset's build/portable/velk), beside the job of the Debian
            build above: a static program saves its dynamic linking, so it
            may take at most 1.02 times the job's time

and, on the example data, the start-up to the menu against a C program that
writes the same banner and menu.  The runs go in rounds: each round runs
every program once at every count, so the programs a ratio compares run side
by side under the same load of the machine.  A ratio is the median of its
rounds' ratios, printed with the range they spread over; the script exits
with status 1 when a target is missed.
Every program is started through velk_bench_measure, which takes the wall
time around it and its user and system time and peak memory from the
kernel's accounting of the finished child (wait4), like /usr/bin/time but
to the microsecond.

Run from the repository root after building the benchmark and portable
presets (without the portable velk, its comparison is left out, and the
script says so):

    cmake --preset bench && cmake --build --preset bench
    cmake --preset portable && cmake --build --preset portable
    bench/run.py
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

FAULT_FILE = "1Fault_Source_Data.txt"
RESULT_FILE = "VELK_RESULT.txt"
MIB = 1024 * 1024
END_OF_FILE_STATUS = 0xC0000018 & 0xFF  # message 24, as the exit status keeps it

# The targets.
JOB_OVER_FLOORS = 1.10
LOAD_OVER_PARSE = 1.5
CHECK_OVER_LOAD = 1.5
LINEAR_LOW, LINEAR_HIGH = 8.0, 12.0
BYTES_PER_FAULT, MEMORY_BASE = 16, 4 * MIB
STARTUP_OVER_C = 2.0
PORTABLE_OVER_JOB = 1.02

# The programs of a round, in the order they run.
PROGRAMS = ("load", "check", "job", "records", "parse", "threaded")


class Sample:
    def __init__(self, wall, user, system, peak_kib):
        self.wall, self.user, self.system, self.peak_kib = wall, user, system, peak_kib


def median_sample(samples):
    return Sample(*(statistics.median(getattr(s, f) for s in samples)
                    for f in ("wall", "user", "system", "peak_kib")))


def spawn(argv, cwd, stdin, stdout, stderr):
    """Starts argv in cwd with the three standard streams on open descriptors."""
    here = os.getcwd()
    os.chdir(cwd)  # posix_spawn takes no working directory
    try:
        return os.posix_spawn(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, stdin, 0),
                                            (os.POSIX_SPAWN_DUP2, stdout, 1),
                                            (os.POSIX_SPAWN_DUP2, stderr, 2)])
    finally:
        os.chdir(here)


class Launcher:
    """Starts programs through velk_bench_measure, which reports their cost.

    A child's peak memory includes what it held before exec; a program
    started from Python directly would be charged Python's memory."""

    def __init__(self, path):
        self.path = path

    def measure(self, argv, cwd, stdin_path, stdout_path, expected_status, what):
        """Runs argv to its end in cwd and returns its Sample."""
        report = os.path.join(cwd, ".report")
        stdin = os.open(stdin_path, os.O_RDONLY)
        stdout = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        stderr = os.open(os.path.join(cwd, ".stderr"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            pid = spawn([self.path, report] + argv, cwd, stdin, stdout, stderr)
            _, status = os.waitpid(pid, 0)
        finally:
            for fd in (stdin, stdout, stderr):
                os.close(fd)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{what}: the launcher failed")
        with open(report) as f:
            wall, user, system, peak_kib, code = f.read().split()
        if int(code) != expected_status:
            with open(os.path.join(cwd, ".stderr"), "rb") as f:
                detail = f.read().decode(errors="replace")
            sys.exit(f"{what}: exit status {code}, expected {expected_status}\n{detail}")
        return Sample(float(wall), float(user), float(system), int(peak_kib))

    def time_to_menu(self, argv, cwd):
        """Seconds from starting argv to the last menu record on its output."""
        report = os.path.join(cwd, ".report")
        subprocess.run([self.path, "--to-menu", report] + argv, cwd=cwd, check=True,
                       stderr=subprocess.DEVNULL)
        with open(report) as f:
            return float(f.read())


def fresh_directory(parent, fault_file):
    directory = tempfile.mkdtemp(prefix="run_", dir=parent)
    target = os.path.join(directory, FAULT_FILE)
    try:
        os.link(fault_file, target)
    except OSError:
        shutil.copyfile(fault_file, target)
    return directory


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def benchmark_arguments(doc, root):
    """A parser of the options every benchmark script takes: the build tree
    and the VELK binary."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(root, "build", "bench"),
                        help="build tree of the benchmark preset (default: build/bench)")
    parser.add_argument("--velk", help="the VELK binary (default: BUILD_DIR/velk)")
    return parser


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = benchmark_arguments(__doc__, root)
    parser.add_argument("--counts", default="1000,100000,1000000",
                        help="comma-separated fault counts (default: 1000,100000,1000000)")
    parser.add_argument("--runs", type=int, default=11, help="rounds (default: 11)")
    parser.add_argument("--startup-runs", type=int, default=200,
                        help="runs of the start-up comparison (default: 200)")
    parser.add_argument("--workdir", help="where the run directories go (default: a new temporary one)")
    parser.add_argument("--portable", default=os.path.join(root, "build", "portable", "velk"),
                        help="the portable velk (default: build/portable/velk)")
    args = parser.parse_args()

    tools = os.path.join(args.build_dir, "bench")
    velk = os.path.abspath(args.velk or os.path.join(args.build_dir, "velk"))
    generate = os.path.join(tools, "velk_bench_generate")
    records_floor = os.path.join(tools, "velk_floor_records")
    parse_floor = os.path.join(tools, "velk_floor_parse")
    banner_floor = os.path.join(tools, "velk_floor_banner")
    launcher = Launcher(os.path.join(tools, "velk_bench_measure"))
    for program in (velk, generate, records_floor, parse_floor, banner_floor, launcher.path):
        if not os.access(program, os.X_OK):
            sys.exit(f"not built: {program}")
    counts = [int(c) for c in args.counts.split(",")]
    portable = os.path.abspath(args.portable)
    programs = PROGRAMS
    if os.access(portable, os.X_OK):
        programs += ("portable",)
    else:
        print(f"skipped: the portable velk's job, as {portable} is not built "
              f"(cmake --preset portable && cmake --build --preset portable)")
        portable = None

    workdir = args.workdir or tempfile.mkdtemp(prefix="velk_bench_")
    os.makedirs(workdir, exist_ok=True)
    print(f"machine: {os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {cpu_model()}")
    print(f"velk: {velk}")
    if portable:
        print(f"portable velk: {portable}")
    print(f"rounds: {args.runs}; run directories under {workdir}")
    print()

    answers = os.path.join(workdir, "answers.txt")
    with open(answers, "wb") as f:
        f.write(b"1\n\n")

    references = {}
    for n in counts:
        fault_file = os.path.join(workdir, f"faults_{n}.txt")
        with open(fault_file, "wb") as f:
            subprocess.run([generate, str(n)], stdout=f, check=True)

        # A reference run: its console output and result file are the records
        # that the records floor writes.
        reference = fresh_directory(workdir, fault_file)
        console_reference = os.path.join(workdir, f"console_{n}.txt")
        launcher.measure([velk], reference, answers, console_reference, 0, f"velk reference run, N={n}")
        result_reference = os.path.join(workdir, f"result_{n}.txt")
        shutil.move(os.path.join(reference, RESULT_FILE), result_reference)
        shutil.rmtree(reference)
        check_maximum(parse_floor, workdir, fault_file, result_reference, n)
        if portable:
            check_same_output(launcher, portable, workdir, fault_file, answers, console_reference,
                              result_reference, n)
        # The check's status on the table: warnings at most (fault numbers
        # beyond the report's columns, say), never an error.
        directory = fresh_directory(workdir, fault_file)
        check_status = subprocess.run([velk, "--check"], cwd=directory, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL).returncode
        shutil.rmtree(directory)
        if check_status not in (0, 1):
            sys.exit(f"N={n}: velk --check ends with status {check_status} on the generated table")
        references[n] = (fault_file, console_reference, result_reference, check_status)

    # Every round runs each program once at every count, one after the other,
    # so that the programs a ratio compares ran side by side under the same
    # load of the machine; a ratio is the median of its rounds' ratios.
    samples = {n: {name: [] for name in programs} for n in counts}
    for _ in range(args.runs):
        for n in counts:
            fault_file, console_reference, result_reference, check_status = references[n]
            plan = [
                ("load", [velk], os.devnull, END_OF_FILE_STATUS),
                ("check", [velk, "--check"], os.devnull, check_status),
                ("job", [velk], answers, 0),
                ("records", [records_floor, console_reference, result_reference], os.devnull, 0),
                ("parse", [parse_floor], os.devnull, 0),
                ("threaded", [records_floor, "--idle-thread", console_reference, result_reference],
                 os.devnull, 0),
            ]
            if portable:
                plan.append(("portable", [portable], answers, 0))
            for name, argv, stdin, status in plan:
                directory = fresh_directory(workdir, fault_file)
                samples[n][name].append(
                    launcher.measure(argv, directory, stdin, os.devnull, status, f"{name}, N={n}"))
                shutil.rmtree(directory)
    for n in counts:
        print_count(n, samples[n])

    startup = measure_startup(launcher, velk, banner_floor, root, workdir, args.startup_runs)
    missed = print_summary(counts, samples, startup)
    if not args.workdir:
        shutil.rmtree(workdir)
    if missed:
        print(f"{missed} target(s) missed")
        sys.exit(1)


def check_maximum(parse_floor, workdir, fault_file, result_reference, n):
    """The floor must have done the same work: same count, same maximum."""
    directory = fresh_directory(workdir, fault_file)
    out = subprocess.run([parse_floor], cwd=directory, capture_output=True, check=True).stdout.split()
    shutil.rmtree(directory)
    with open(result_reference, "rb") as f:
        lines = f.read().split(b"\r\n")
    maximum = lines[-3].split()[-2]  # " Max PGA =  0.661  g"
    if int(out[0]) != n or out[1] != maximum or len(lines) != n + 6:
        sys.exit(f"N={n}: the parse floor found {out}, VELK's result file shows {maximum!r}")


def check_same_output(launcher, portable, workdir, fault_file, answers, console_reference,
                      result_reference, n):
    """The portable velk must have done the same job: the same console output
    and result file as the Debian build's."""
    directory = fresh_directory(workdir, fault_file)
    console = os.path.join(workdir, f"console_portable_{n}.txt")
    launcher.measure([portable], directory, answers, console, 0, f"portable velk reference run, N={n}")
    for made, reference in ((console, console_reference),
                            (os.path.join(directory, RESULT_FILE), result_reference)):
        with open(made, "rb") as a, open(reference, "rb") as b:
            if a.read() != b.read():
                sys.exit(f"N={n}: the portable velk's {os.path.basename(reference)} differs from velk's")
    os.remove(console)
    shutil.rmtree(directory)


def measure_startup(launcher, velk, banner_floor, root, workdir, runs):
    """Per-round times to the menu of VELK and of the C program, side by side."""
    example = os.path.join(root, "examples", FAULT_FILE)
    velk_times, floor_times = [], []
    for _ in range(runs):
        directory = fresh_directory(workdir, example)
        velk_times.append(launcher.time_to_menu([velk], directory))
        floor_times.append(launcher.time_to_menu([banner_floor], directory))
        shutil.rmtree(directory)
    return velk_times, floor_times


def ms(seconds):
    return f"{seconds * 1000:10.1f}"


def walls(runs):
    return [s.wall for s in runs]


def paired(numerators, denominators):
    """The ratios of the two lists' rounds, one for each round."""
    return [a / b for a, b in zip(numerators, denominators)]


def job_over_floors(r):
    return paired(walls(r["job"]), [a + b for a, b in zip(walls(r["records"]), walls(r["parse"]))])


def spread(ratios):
    """The median of per-round ratios, and the range they spread over."""
    return (f"{statistics.median(ratios):.3f} "
            f"(rounds {min(ratios):.3f} to {max(ratios):.3f})")


def print_count(n, runs):
    r = {name: median_sample(s) for name, s in runs.items()}
    print(f"N = {n}, medians")
    print(f"  {'':8} {'wall ms':>10} {'user ms':>10} {'sys ms':>10} {'peak KiB':>10}")
    for name in runs:
        s = r[name]
        print(f"  {name:8} {ms(s.wall)} {ms(s.user)} {ms(s.system)} {s.peak_kib:10d}")
    print(f"  job / (records + parse) = {spread(job_over_floors(runs))}")
    print(f"  job / records = {spread(paired(walls(runs['job']), walls(runs['records'])))}")
    print(f"  load / parse = {spread(paired(walls(runs['load']), walls(runs['parse'])))}")
    print(f"  check / load = {spread(paired(walls(runs['check']), walls(runs['load'])))}")
    print(f"  (threaded / records = {spread(paired(walls(runs['threaded']), walls(runs['records'])))}: "
          f"what a second thread, even an idle one, costs the records floor)")
    if "portable" in runs:
        print(f"  portable / job = {spread(paired(walls(runs['portable']), walls(runs['job'])))}")
    print()


class Verdicts:
    """Prints each target's line and counts the targets missed."""

    def __init__(self):
        self.missed = 0

    def check(self, text, ok):
        print(f"  {text} {'met' if ok else 'MISSED'}")
        if not ok:
            self.missed += 1


def print_summary(counts, samples, startup):
    """Prints the targets' lines; returns how many targets were missed."""
    print("Targets (the median of per-round ratios)")
    verdicts = Verdicts()
    largest = max(counts)
    r = samples[largest]
    job_ratio = job_over_floors(r)
    verdicts.check(f"job at N={largest} / (records + parse floors): {spread(job_ratio)}, "
                   f"at most {JOB_OVER_FLOORS}", statistics.median(job_ratio) <= JOB_OVER_FLOORS)
    load_ratio = paired(walls(r["load"]), walls(r["parse"]))
    verdicts.check(f"load at N={largest} / parse floor: {spread(load_ratio)}, at most {LOAD_OVER_PARSE}",
                   statistics.median(load_ratio) <= LOAD_OVER_PARSE)
    check_ratio = paired(walls(r["check"]), walls(r["load"]))
    verdicts.check(f"check at N={largest} / load: {spread(check_ratio)}, at most {CHECK_OVER_LOAD}",
                   statistics.median(check_ratio) <= CHECK_OVER_LOAD)
    tenth = largest // 10
    if tenth in samples:
        growth = paired(walls(r["job"]), walls(samples[tenth]["job"]))
        verdicts.check(f"job N={largest} / N={tenth}: {spread(growth)}, "
                       f"{LINEAR_LOW:.0f} to {LINEAR_HIGH:.0f}",
                       LINEAR_LOW <= statistics.median(growth) <= LINEAR_HIGH)
        growth = paired(walls(r["load"]), walls(samples[tenth]["load"]))
        print(f"  (load N={largest} / N={tenth}: {spread(growth)}; the load has a fixed part, "
              f"the report of message 24 with its traceback)")
    smallest = min(counts)
    if smallest < largest:
        # What each further row costs, without the fixed parts (start-up, and
        # the load's failure report).
        small = samples[smallest]
        marginal = [(load - load0) / (parse - parse0) for load, load0, parse, parse0 in
                    zip(walls(r["load"]), walls(small["load"]), walls(r["parse"]), walls(small["parse"]))]
        print(f"  (load / parse floor per further row, N={smallest} to {largest}: {spread(marginal)})")
    if "portable" in r:
        portable_ratio = paired(walls(r["portable"]), walls(r["job"]))
        verdicts.check(f"job of the portable velk at N={largest} / job of velk: {spread(portable_ratio)}, "
                       f"at most {PORTABLE_OVER_JOB}", statistics.median(portable_ratio) <= PORTABLE_OVER_JOB)
    for n in counts:
        peak = median_sample(samples[n]["job"]).peak_kib * 1024
        limit = BYTES_PER_FAULT * n + MEMORY_BASE
        verdicts.check(f"peak memory of the job at N={n}: {peak / MIB:.2f} MiB, "
                       f"limit {limit / MIB:.2f} MiB", peak <= limit)
    velk_times, floor_times = startup
    startup_ratio = paired(velk_times, floor_times)
    verdicts.check(f"start-up to the menu: velk {statistics.median(velk_times) * 1000:.3f} ms, "
                   f"C program {statistics.median(floor_times) * 1000:.3f} ms, "
                   f"ratio {spread(startup_ratio)}, at most {STARTUP_OVER_C}",
                   statistics.median(startup_ratio) <= STARTUP_OVER_C)
    return verdicts.missed


if __name__ == "__main__":
    main()
