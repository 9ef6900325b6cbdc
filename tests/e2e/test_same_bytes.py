"""The same bytes on every Linux architecture the program is built for.

The x86-64 build's runs, as digests in golden/same_bytes.txt: velk on the
shipped example, on a generated table of a million faults
(bench/fault_file_generator.cc, the benchmarks' tables) and on tables that
fail, with its standard output, result file, message lines (standard error
up to the traceback, whose addresses are the build's own) and exit status.
The x86-64 build and the arm64 build under the emulator both check their
runs against them, so the two write the same bytes.

    python3 test_same_bytes.py PATH_TO_VELK [--emulator WORD... --]
VELK_FAULT_TABLE_GENERATOR names the generator, built for the same
architecture.  VELK_WRITE_SAME_BYTES=1 writes the digests of this build's
runs in place of checking them (after a change of the output itself).
"""

import hashlib
import os
import subprocess
import sys

import velk_expected as ex
from velk_run import TRACEBACK_HEADER, VelkTestCase, main, velk_command

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "golden", "same_bytes.txt")
EXAMPLE = os.path.join(HERE, "..", "..", "examples", ex.FAULT_FILE)
MILLION = 1000000

ROWS = b"1  11.5  12.5  0.3  13.5  7.0  14.5  10.0\n2  11.5  12.5  0.3  13.5  6.0  14.5  0.0\n"
HEADER = b"FAULT TABLE\nID  A  B  AUX  C  MAG  E  DIST\n--\n"
# Tables that end the run with a failure: (name, the table or None for none
# at all).
FAILING_TABLES = [
    ("no fault file", None),
    ("a count that is no number", b"two\n" + HEADER + ROWS),
    ("fewer rows than the count", b"5\n" + HEADER + ROWS),
    ("a value that is no number", b"2\n" + HEADER + ROWS.replace(b"7.0", b"7.O")),
    ("a header cut short", b"2\nFAULT TABLE\n"),
]


def digest(data):
    return hashlib.sha256(data).hexdigest()


class SameBytes(VelkTestCase):
    def runs(self):
        """(name, the run's digests) for each case, as one line each."""
        with open(EXAMPLE, "rb") as example:
            tables = [("the shipped example", example.read())]
        generator = os.environ["VELK_FAULT_TABLE_GENERATOR"]
        tables.append(("a million faults", subprocess.run(velk_command(generator) + [str(MILLION)], check=True,
                                                        capture_output=True, timeout=600).stdout))
        tables += FAILING_TABLES
        lines = []
        for name, table in tables:
            run = self.run_velk(files={} if table is None else {ex.FAULT_FILE: table}, stdin=b"1\n\n",
                                timeout=600)
            messages = run.stderr.split(TRACEBACK_HEADER, 1)[0].replace(run.directory.encode(), b"{directory}")
            result = run.files.get(ex.RESULT_FILE, b"")
            lines.append("%s: status %d, stdout %s, result %s, messages %s" % (
                name, run.status, digest(run.stdout), digest(result), digest(messages)))
        return lines

    def test_each_run_writes_what_the_x86_64_build_writes(self):
        lines = self.runs()
        if os.environ.get("VELK_WRITE_SAME_BYTES") == "1":
            with open(GOLDEN, "w") as out:
                out.write("".join(line + "\n" for line in lines))
            return
        with open(GOLDEN) as golden:
            self.assertEqual(lines, golden.read().splitlines())


if __name__ == "__main__":
    if "VELK_FAULT_TABLE_GENERATOR" not in os.environ:
        sys.exit("VELK_FAULT_TABLE_GENERATOR names no generator")
    main()
