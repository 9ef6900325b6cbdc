#!/usr/bin/env python3
"""The cost of a failure's report, with and without the system's debug data.

Each round runs, in a fresh directory with the example fault table and on
empty standard input (the run ends at the choice with message 24, its
report and its traceback):

  installed  velk with the system's separate debug data (/usr/lib/debug, as
             libc6-dbg installs it) in place
  hidden     the same with an empty tmpfs over /usr/lib/debug
  version    velk --version: start-up and one line, no report

Each run has a mount namespace of its own (unshare --mount as root, unshare
--user --map-root-user --mount otherwise), so the two sides differ by the
tmpfs alone.  The traceback needs nothing of the system's debug data (it
names the program's own routines only): the targets are at most 1.2 times
the wall time and at most 1 MiB more peak memory with it installed than
with it hidden, each the median of the rounds' figures.  The ratio to
velk --version is printed too.  Every program is started through
velk_bench_measure, as in run.py; the report of each side must be the
same, but for the directory's name in its first line.

Run from the repository root after building the benchmark preset:

    cmake --preset bench && cmake --build --preset bench && bench/failure_report.py
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from run import MIB, Sample, benchmark_arguments, cpu_model, fresh_directory, median_sample, ms, paired, spawn, spread, walls

DEBUG_DATA = "/usr/lib/debug"
END_OF_FILE_STATUS = 0xC0000018 & 0xFF  # message 24, as the exit status keeps it
TRACEBACK_HEADER = b"Image              PC        Routine            Line        Source             \n"

# The targets.
TIME_WITH_DEBUG_DATA = 1.2
MEMORY_WITH_DEBUG_DATA_KIB = 1024

# The sides of a round, in the order they run: the shell line that starts
# the program in its namespace, its arguments, its exit status.
SIDES = (
    ("installed", 'exec "$@"', [], END_OF_FILE_STATUS),
    ("hidden", f'mount -t tmpfs tmpfs {DEBUG_DATA} && [ -z "$(ls -A {DEBUG_DATA})" ] && exec "$@"', [],
     END_OF_FILE_STATUS),
    ("version", 'exec "$@"', ["--version"], 0),
)


def root_is_mounted():
    """Whether the process's root is a mount point of its own, as it is
    but in a chroot into a folder (os.path.ismount says yes for / always)."""
    try:
        with open("/proc/self/mountinfo") as mounts:
            return any(line.split()[4] == "/" for line in mounts)
    except OSError:
        return True  # nothing known: nothing said


def namespace_words():
    """The words that start a command in a mount namespace of its own."""
    unshare = shutil.which("unshare")
    if unshare is None:
        sys.exit("unshare is missing (util-linux; tools/setup bench)")
    words = [unshare, "--mount"] if os.geteuid() == 0 else [unshare, "--user", "--map-root-user", "--mount"]
    tried = subprocess.run(words + ["true"], capture_output=True, text=True)
    if tried.returncode != 0:
        # Say what refused: unshare's own line names the step, and a root
        # that is no mount point (a chroot's) is one whose propagation the
        # kernel will not make private, whoever asks.
        refused = tried.stderr.strip() or f"exit status {tried.returncode}"
        where = "" if root_is_mounted() else "; / is no mount point here (a chroot?), and its propagation cannot change"
        sys.exit(f"{' '.join(words)} made no mount namespace: {refused}{where}")
    return words


def debug_data_present():
    """Whether /usr/lib/debug holds separate debug data found by build ID."""
    try:
        return any(os.scandir(os.path.join(DEBUG_DATA, ".build-id")))
    except OSError:
        return False


def measure(namespace, measurer, line, argv, cwd, expected_status, what):
    """Runs argv through the measurer in a new namespace, after the shell
    line's preparations; returns its Sample and its standard error."""
    report = os.path.join(cwd, ".report")
    errors = os.path.join(cwd, ".stderr")
    stdin = os.open(os.devnull, os.O_RDONLY)
    stdout = os.open(os.devnull, os.O_WRONLY)
    stderr = os.open(errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        pid = spawn(namespace + ["/bin/sh", "-c", line, "sh", measurer, report] + argv, cwd, stdin, stdout, stderr)
        _, status = os.waitpid(pid, 0)
    finally:
        for fd in (stdin, stdout, stderr):
            os.close(fd)
    with open(errors, "rb") as f:
        err = f.read()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{what}: the namespace or the launcher failed\n{err.decode(errors='replace')}")
    with open(report) as f:
        wall, user, system, peak_kib, code = f.read().split()
    if int(code) != expected_status:
        sys.exit(f"{what}: exit status {code}, expected {expected_status}\n{err.decode(errors='replace')}")
    return Sample(float(wall), float(user), float(system), int(peak_kib)), err


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = benchmark_arguments(__doc__, root)
    parser.add_argument("--runs", type=int, default=21, help="rounds (default: 21)")
    args = parser.parse_args()

    velk = os.path.abspath(args.velk or os.path.join(args.build_dir, "velk"))
    measurer = os.path.join(args.build_dir, "bench", "velk_bench_measure")
    for program in (velk, measurer):
        if not os.access(program, os.X_OK):
            sys.exit(f"not built: {program}")
    if not debug_data_present():
        sys.exit(f"{DEBUG_DATA} holds no debug data to hide: install libc6-dbg (tools/setup bench)")
    namespace = namespace_words()
    example = os.path.join(root, "examples", "1Fault_Source_Data.txt")

    workdir = tempfile.mkdtemp(prefix="velk_bench_report_")
    print(f"machine: {os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {cpu_model()}")
    print(f"velk: {velk}")
    print(f"rounds: {args.runs}; namespaces by: {' '.join(namespace)}")
    print()

    samples = {name: [] for name, _, _, _ in SIDES}
    for _ in range(args.runs):
        reports = {}
        for name, line, arguments, status in SIDES:
            directory = fresh_directory(workdir, example)
            sample, err = measure(namespace, measurer, line, [velk] + arguments, directory, status, name)
            samples[name].append(sample)
            reports[name] = err
            shutil.rmtree(directory)
        # The debug data changes nothing in the report, which has its
        # traceback on both sides.
        installed, hidden = (reports[side].split(b"\n", 1)[1] for side in ("installed", "hidden"))
        if installed != hidden or not installed.startswith(TRACEBACK_HEADER):
            sys.exit(f"the reports differ or lack the traceback:\n{reports['installed'].decode(errors='replace')}"
                     f"\n{reports['hidden'].decode(errors='replace')}")
    shutil.rmtree(workdir)

    print("medians")
    print(f"  {'':9} {'wall ms':>10} {'user ms':>10} {'sys ms':>10} {'peak KiB':>10}")
    for name, _, _, _ in SIDES:
        s = median_sample(samples[name])
        print(f"  {name:9} {ms(s.wall)} {ms(s.user)} {ms(s.system)} {s.peak_kib:10d}")
    print()

    time_ratio = paired(walls(samples["installed"]), walls(samples["hidden"]))
    extra_kib = [a.peak_kib - b.peak_kib for a, b in zip(samples["installed"], samples["hidden"])]
    print(f"  (installed / version = {spread(paired(walls(samples['installed']), walls(samples['version'])))})")
    print(f"  (hidden / version = {spread(paired(walls(samples['hidden']), walls(samples['version'])))})")
    print("Targets (the median of per-round figures)")
    missed = 0
    for text, ok in (
        (f"wall time, installed / hidden: {spread(time_ratio)}, at most {TIME_WITH_DEBUG_DATA}",
         statistics.median(time_ratio) <= TIME_WITH_DEBUG_DATA),
        (f"peak memory, installed - hidden: {statistics.median(extra_kib) / 1024:.2f} MiB "
         f"(rounds {min(extra_kib) / 1024:.2f} to {max(extra_kib) / 1024:.2f}), "
         f"at most {MEMORY_WITH_DEBUG_DATA_KIB * 1024 / MIB:.0f} MiB",
         statistics.median(extra_kib) <= MEMORY_WITH_DEBUG_DATA_KIB),
    ):
        print(f"  {text} {'met' if ok else 'MISSED'}")
        missed += not ok
    if missed:
        print(f"{missed} target(s) missed")
        sys.exit(1)


if __name__ == "__main__":
    main()
