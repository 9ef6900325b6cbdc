"""The Windows zip: what it holds, and the run that doc/windows.txt shows
(velk < answers.txt in a Command Prompt) on its own example, under Wine.

    python3 test_package.py CPACK CPACK_CONFIG GOLDEN_DIR LAUNCH...

LAUNCH is the words that run a program through the exit-status launcher,
before its status file.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from velk_run import launcher_status  # noqa: E402


class WindowsPackage(unittest.TestCase):
    cpack = config = golden = None
    launch = []

    def test_the_zip_runs_as_its_text_says(self):
        work = tempfile.mkdtemp(prefix="velk-zip-")
        try:
            subprocess.run([self.cpack, "--config", self.config, "-B", work], check=True,
                           stdout=subprocess.DEVNULL)
            [name] = [entry for entry in os.listdir(work) if entry.endswith(".zip")]
            with zipfile.ZipFile(os.path.join(work, name)) as archive:
                top = name[:-len(".zip")] + "/"
                self.assertEqual(sorted(archive.namelist()),
                                 [top + entry for entry in
                                  ("1Fault_Source_Data.txt", "LICENSE", "README.md",
                                   "THIRD-PARTY-NOTICES.txt", "velk.exe", "windows.txt")])
                archive.extractall(work)
            folder = os.path.join(work, top)
            with open(os.path.join(folder, "answers.txt"), "wb") as answers:
                answers.write(b"1\r\n\r\n")
            for root, directories, files in os.walk(work):
                os.chmod(root, 0o777)  # Wine runs unprivileged
                for entry in files:
                    os.chmod(os.path.join(root, entry), 0o666)
            status_file = os.path.join(work, "status")
            run = subprocess.run(self.launch + [status_file, "cmd", "/c", "velk", "<", "answers.txt"],
                                 cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=120)
            with open(os.path.join(self.golden, "example_stdout.txt"), "rb") as golden:
                self.assertEqual(run.stdout, golden.read())
            with open(os.path.join(self.golden, "example_result.txt"), "rb") as golden, \
                    open(os.path.join(folder, "VELK_RESULT.txt"), "rb") as result:
                self.assertEqual(result.read(), golden.read())
            self.assertEqual(run.stderr, b"")
            self.assertEqual(launcher_status(status_file), 0)
            self.assertEqual(run.returncode, 0)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    WindowsPackage.cpack, WindowsPackage.config, WindowsPackage.golden = sys.argv[1:4]
    WindowsPackage.launch = sys.argv[4:]
    del sys.argv[1:]
    unittest.main()
