"""The portable build's program as a whole: a static PIE that needs nothing
of the system it runs on.

    python3 test_portable.py PATH_TO_VELK READELF [--old-kernel LAUNCHER LAST]
        [--emulator WORD... -- DYNAMIC_PROGRAM]

Its file has no program interpreter and no shared library, and is hardened
as the release is.  With --old-kernel (x86-64), it runs in an empty root
(a folder that holds velk and the table alone) with every system call newer
than the oldest kernel supported answering ENOSYS.  Under the emulator
(arm64), the emulator's words, as the tests give them, cannot start a
dynamic aarch64 program: they name no aarch64 library for it, so the
tests' velk runs with none.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import velk_expected as ex  # noqa: E402
from run_cases import run_cases  # noqa: E402
from velk_run import AS_ROOT, TRACEBACK_HEADER, channel_message, traceback_rows  # noqa: E402

GOLDEN = os.path.join(HERE, "..", "e2e", "golden")
EXAMPLE = os.path.join(HERE, "..", "..", "examples", ex.FAULT_FILE)

VELK = READELF = None
OLD_KERNEL = None  # (launcher, number of the newest call)
EMULATOR = None    # the emulator's words
DYNAMIC_PROGRAM = None


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


class StaticProgram(unittest.TestCase):
    def readelf(self, option):
        return subprocess.run([READELF, "-W", option, VELK], check=True, capture_output=True,
                              text=True).stdout

    def test_no_interpreter_no_library_and_hardened(self):
        headers = self.readelf("--program-headers")
        self.assertNotIn("INTERP", headers)
        self.assertIn("GNU_RELRO", headers)
        dynamic = self.readelf("--dynamic")
        self.assertNotIn("(NEEDED)", dynamic)
        self.assertRegex(dynamic, r"\(FLAGS_1\) +Flags:.* NOW\b.* PIE\b")
        self.assertRegex(dynamic, r"\(FLAGS\) +BIND_NOW\b")
        self.assertIn("__stack_chk_fail", self.readelf("--symbols"))


class EmptyRootOnAnOldKernel(unittest.TestCase):
    """velk as the only file of its system, on the oldest kernel supported."""

    def setUp(self):
        if OLD_KERNEL is None:
            self.skipTest("no old-kernel launcher: its system-call filter is x86-64's alone "
                          "(qemu-user applies no filter of the program's)")
        if not AS_ROOT:
            self.skipTest("a run in an empty root (chroot) needs root")
        self.root = tempfile.mkdtemp(prefix="velk-empty-root-")
        self.addCleanup(shutil.rmtree, self.root)
        shutil.copy(VELK, os.path.join(self.root, "velk"))

    def run_in_root(self, stdin):
        launcher, last = OLD_KERNEL
        return subprocess.run([launcher, last, "--root", self.root, "/velk"], input=stdin,
                              capture_output=True, timeout=60)

    def test_the_filter_answers_enosys(self):
        # The launcher's filter acts: getrandom came with Linux 3.17.
        launcher, last = OLD_KERNEL
        probe = subprocess.run([launcher, last, sys.executable, "-c", "import os; os.getrandom(1)"],
                               capture_output=True, text=True, timeout=60)
        self.assertNotEqual(probe.returncode, 0)
        self.assertIn("[Errno %d]" % 38, probe.stderr)  # ENOSYS

    def test_the_example(self):
        shutil.copy(EXAMPLE, self.root)
        run = self.run_in_root(b"1\n\n")
        self.assertEqual((run.stdout, run.stderr, run.returncode), (golden("example_stdout.txt"), b"", 0))
        with open(os.path.join(self.root, ex.RESULT_FILE), "rb") as result:
            self.assertEqual(result.read(), golden("example_result.txt"))

    def test_a_failure_with_its_traceback(self):
        run = self.run_in_root(b"1\n\n")
        line = channel_message(24, "end-of-file during read", 1, "/" + ex.FAULT_FILE)
        self.assertEqual(run.stderr[:len(line) + len(TRACEBACK_HEADER)], line + TRACEBACK_HEADER)
        self.assertEqual(run.returncode, 24)
        named = [(row.image, row.routine, row.source) for row in traceback_rows(run.stderr)
                 if row.routine != "Unknown"]
        self.assertEqual(named, [("velk", "FAULT_DATAS", "fault_data.cc"), ("velk", "VELK", "velk.cc")])


class NoLibraryUnderTheEmulator(unittest.TestCase):
    def test_a_dynamic_program_does_not_start(self):
        if EMULATOR is None:
            self.skipTest("not under the emulator")
        dynamic = subprocess.run(EMULATOR + [DYNAMIC_PROGRAM], capture_output=True, timeout=60)
        self.assertNotEqual(dynamic.returncode, 0)
        self.assertIn(b"ld-linux-aarch64.so.1", dynamic.stderr)
        ran = subprocess.run(EMULATOR + [VELK, "--version"], capture_output=True, timeout=60)
        self.assertEqual((ran.returncode, ran.stderr), (0, b""))


if __name__ == "__main__":
    VELK, READELF = os.path.abspath(sys.argv[1]), sys.argv[2]
    del sys.argv[1:3]
    if len(sys.argv) > 2 and sys.argv[1] == "--old-kernel":
        OLD_KERNEL = (os.path.abspath(sys.argv[2]), sys.argv[3])
        del sys.argv[1:4]
    if len(sys.argv) > 1 and sys.argv[1] == "--emulator":
        end = sys.argv.index("--")
        EMULATOR = sys.argv[2:end]
        DYNAMIC_PROGRAM = sys.argv[end + 1]
        del sys.argv[1:end + 2]
    run_cases()
