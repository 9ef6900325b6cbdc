"""The relink kit links velk again: the same file as the released velk, and
the same run on the example (standard output, result file, standard error,
status).

    test_relink.py ARTEFACTS VELK EXAMPLE [--emulator WORD... --]

ARTEFACTS is the folder that holds the kit, velk-VERSION-linux-ARCH-relink.tar.gz
(VERSION from the environment's VELK_VERSION, as a folder may hold an older one);
the emulator's words run an aarch64 velk.
"""

import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402

ARTEFACTS = VELK = EXAMPLE = None
EMULATOR = []


def run_example(velk, parent):
    """Runs velk on the example with the answers 1 and Enter in a fresh
    folder; returns what it wrote and its status."""
    work = tempfile.mkdtemp(dir=parent)
    shutil.copy(EXAMPLE, work)
    done = subprocess.run(EMULATOR + [velk], cwd=work, input=b"1\n\n", capture_output=True, timeout=60)
    with open(os.path.join(work, "VELK_RESULT.txt"), "rb") as result:
        return done.stdout, result.read(), done.stderr, done.returncode


class RelinkKit(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velk-relink-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_relinked_velk_is_the_released_one(self):
        (kit_path,) = glob.glob(os.path.join(ARTEFACTS, "velk-%s-linux-*-relink.tar.gz" % os.environ["VELK_VERSION"]))
        with tarfile.open(kit_path) as kit:
            kit.extractall(self.tmp)
        (folder,) = os.listdir(self.tmp)
        kit_folder = os.path.join(self.tmp, folder)
        self.assertFalse(os.path.exists(os.path.join(kit_folder, "velk")))
        subprocess.run([os.path.join(kit_folder, "relink.sh")], check=True)
        relinked = os.path.join(kit_folder, "velk")
        self.assertTrue(filecmp.cmp(relinked, VELK, shallow=False), "the relinked velk differs")
        released = run_example(VELK, self.tmp)
        self.assertEqual(released[3], 0)
        self.assertEqual(run_example(relinked, self.tmp), released)


if __name__ == "__main__":
    ARTEFACTS, VELK, EXAMPLE = (os.path.abspath(path) for path in sys.argv[1:4])
    if sys.argv[4:5] == ["--emulator"]:
        EMULATOR = sys.argv[5:sys.argv.index("--")]
    run_cases(argv=sys.argv[:1])
