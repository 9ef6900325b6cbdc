"""Address-space randomisation of the Windows build, under Wine.

velk.exe carries DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT.  Loaded away
from its preferred base, the program's traceback still names its routines
with their lines: the program runs as a module (its own main, in a DLL
linked at loaded_at's own preferred base), which the system has to move.
Renamed while it runs and another build put at its path, the traceback
reads nothing from that file.

    python3 test_address_randomisation.py OBJDUMP VELK_EXE LOADED_AT_EXE VELK_DLL EMULATOR...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402
import velk_expected as ex  # noqa: E402
from velk_run import TRACEBACK_HEADER, traceback_rows  # noqa: E402


def read_file(path):
    with open(path, "rb") as content:
        return content.read()


class AddressRandomisation(unittest.TestCase):
    objdump = velk = loaded_at = module = None
    emulator = []

    def test_the_program_carries_randomisation_and_no_execution_of_data(self):
        headers = subprocess.run([self.objdump, "-p", self.velk], capture_output=True, check=True).stdout.decode()
        flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)\n((?:\t+\S.*\n)*)", headers, re.M)
        self.assertIsNotNone(flags, headers)
        named = set(flags.group(2).split())
        self.assertLessEqual({"DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"}, named)
        # Without relocations the image could not be moved.
        relocations = re.search(r"^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory", headers, re.M)
        self.assertIsNotNone(relocations, headers)
        self.assertGreater(int(relocations.group(1), 16), 0)

    def test_moved_away_from_its_preferred_base_the_routines_are_named(self):
        directory = tempfile.mkdtemp(prefix="velk-moved-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            bases_file = os.path.join(directory, "bases")
            run = subprocess.run(self.emulator + [self.loaded_at, bases_file, self.module], cwd=directory,
                                 input=b"", capture_output=True, timeout=120)
            with open(bases_file) as bases:
                preferred, loaded = (int(word, 16) for word in bases.read().split())
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        self.assertNotEqual(loaded, preferred)
        # The fault file did not exist: created empty, it ends at once.
        self.assertTrue(run.stderr.startswith(b"velk: severe (24): end-of-file during read, unit 1, file "), run.stderr)
        self.assertIn(TRACEBACK_HEADER, run.stderr)
        named = [row for row in traceback_rows(run.stderr) if row.routine != "Unknown"]
        self.assertEqual([(row.image, row.routine, row.source) for row in named],
                         [("velk.dll", "FAULT_DATAS", "fault_data.cc"), ("velk.dll", "VELK", "velk.cc")], run.stderr)
        self.assertTrue(all(row.line.isdigit() and int(row.line) > 0 for row in named), run.stderr)

    def test_a_file_put_at_the_running_programs_path_is_not_read_for_its_routines(self):
        # Renamed while it runs, and another build put in its place, as a
        # running program is replaced on Windows: the traceback knows the
        # file at the path by its build-id, and names routines only from the
        # running image's own.  (what stands at the path, routines named)
        directory = tempfile.mkdtemp(prefix="velk-builds-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        # The program's own bytes but for its build-id: only that tells the
        # two apart.
        with open(self.velk, "rb") as program:
            content = bytearray(program.read())
        headers = subprocess.run([self.objdump, "-p", self.velk], capture_output=True, check=True).stdout.decode()
        record = re.search(r"^\s*2\s+CodeView\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)$", headers, re.M)
        self.assertIsNotNone(record, headers)
        at = int(record.group(1), 16)
        self.assertEqual(content[at:at + 4], b"RSDS")
        content[at + 4] ^= 0xFF  # the first byte of its GUID
        other_id = os.path.join(directory, "velk.exe")
        with open(other_id, "wb") as copy:
            copy.write(content)
        cases = [
            ("the program itself", None, [("velk.exe", "VELK", "velk.cc")]),
            ("another build", self.module, []),
            ("its bytes with another build-id", other_id, []),
            ("nothing", "", []),
        ]
        for label, replacement, named in cases:
            with self.subTest(at_the_path=label):
                rows = self.rows_of_a_run_replaced_by(replacement)
                self.assertGreater(len(rows), 0)
                self.assertEqual([(row.image, row.routine, row.source) for row in rows
                                  if row.routine != "Unknown"], named)
                self.assertEqual(rows[0].image, "velk.exe")

    def rows_of_a_run_replaced_by(self, replacement):
        """The traceback rows of a run that ends at its menu (the end of its
        input), once the file at its path has been renamed and, unless
        `replacement` is None or empty, `replacement` copied there."""
        directory = tempfile.mkdtemp(prefix="velk-replaced-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            program = os.path.join(directory, "velk.exe")
            shutil.copy(self.velk, program)
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as table:
                table.write(ex.fault_file([ex.Fault(1, 7.0, 10.0)]))
            os.chmod(os.path.join(directory, ex.FAULT_FILE), 0o666)
            # Its output goes to files: a Wine server that the run starts
            # would hold pipes open beyond the program's end.
            out_path, err_path = os.path.join(directory, "out"), os.path.join(directory, "err")
            with open(out_path, "wb") as out, open(err_path, "wb") as err_file:
                run = subprocess.Popen(self.emulator + [program], cwd=directory, stdin=subprocess.PIPE,
                                       stdout=out, stderr=err_file)
            try:
                deadline = time.monotonic() + 60
                while not read_file(out_path).endswith(ex.MENU):  # the program waits for the answer
                    self.assertLess(time.monotonic(), deadline, read_file(out_path))
                    self.assertIsNone(run.poll(), read_file(err_path))
                    time.sleep(0.05)
                if replacement is not None:
                    os.rename(program, os.path.join(directory, "velk-running.exe"))
                    if replacement:
                        shutil.copy(replacement, program)
                run.stdin.close()
                run.wait(timeout=60)
            finally:
                run.kill()
                run.wait()
            err = read_file(err_path)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        self.assertTrue(err.startswith(b"velk: severe (24): end-of-file during read, unit -4, file CONIN$"), err)
        return traceback_rows(err)


if __name__ == "__main__":
    (AddressRandomisation.objdump, AddressRandomisation.velk, AddressRandomisation.loaded_at,
     AddressRandomisation.module) = sys.argv[1:5]
    AddressRandomisation.emulator = sys.argv[5:]
    del sys.argv[1:]
    run_cases()
