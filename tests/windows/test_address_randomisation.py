"""Address-space randomisation of the Windows build, under Wine.

velk.exe carries DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT.  Loaded away
from its preferred base, the program's traceback still names its routines
with their lines: the program runs as a module (its own main, in a DLL
linked at loaded_at's own preferred base), which the system has to move.

    python3 test_address_randomisation.py OBJDUMP VELK_EXE LOADED_AT_EXE VELK_DLL EMULATOR...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from velk_run import TRACEBACK_HEADER, traceback_rows  # noqa: E402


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


if __name__ == "__main__":
    (AddressRandomisation.objdump, AddressRandomisation.velk, AddressRandomisation.loaded_at,
     AddressRandomisation.module) = sys.argv[1:5]
    AddressRandomisation.emulator = sys.argv[5:]
    del sys.argv[1:]
    unittest.main()
