"""The Windows zip: what it holds, texts that Notepad shows on any Windows,
and the run that its README.txt shows (velk < answers.txt in a Command
Prompt) on its own example and answers, under Wine.

    python3 test_package.py CPACK CPACK_CONFIG GOLDEN_DIR LAUNCH...

LAUNCH is the words that run a program through the exit-status launcher,
before its status file.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402
from velk_run import launcher_status  # noqa: E402

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# Each text of the zip: the file of the tree it is made from (None: made by
# the build), and whether it starts with UTF-8's byte-order mark.
TEXTS = {
    "1Fault_Source_Data.txt": ("examples/1Fault_Source_Data.txt", False),
    "LICENSE.txt": ("LICENSE", False),
    "README-full.txt": ("README.md", False),
    "README.txt": ("doc/windows.txt", False),
    "THIRD-PARTY-NOTICES.txt": (None, True),
    "answers.txt": (None, False),
}


class WindowsPackage(unittest.TestCase):
    cpack = config = golden = None
    launch = []

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="velk-zip-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def run_in(self, folder, *command):
        status_file = os.path.join(self.work, "status")
        run = subprocess.run(self.launch + [status_file] + list(command), cwd=folder,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return run, launcher_status(status_file)

    def test_the_zip_holds_texts_for_notepad_and_runs_as_its_text_says(self):
        subprocess.run([self.cpack, "--config", self.config, "-B", self.work], check=True,
                       stdout=subprocess.DEVNULL)
        [name] = [entry for entry in os.listdir(self.work) if entry.endswith(".zip")]
        top = name[:-len(".zip")] + "/"
        with zipfile.ZipFile(os.path.join(self.work, name)) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             sorted(top + entry for entry in list(TEXTS) + ["velk.exe"]))
            texts = {entry: archive.read(top + entry) for entry in TEXTS}
            archive.extractall(self.work)
        for entry, (source, marked) in TEXTS.items():
            with self.subTest(text=entry):
                text = texts[entry]
                # CR LF ends every line, the last one too; no LF or CR alone.
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertEqual(re.findall(b"\r(?!\n)|(?<!\r)\n", text), [])
                self.assertEqual(text.startswith(BYTE_ORDER_MARK), marked)
                if not marked:  # Notepad reads it right in any code page
                    self.assertTrue(text.isascii())
                body = text[len(BYTE_ORDER_MARK):] if marked else text
                body.decode("utf-8")
                if source:
                    with open(os.path.join(SOURCE_DIR, source), "rb") as original:
                        self.assertEqual(body.replace(b"\r\n", b"\n"),
                                         original.read().replace(b"\r\n", b"\n"))
        # The notices name people with letters outside ASCII: the reason for the mark.
        self.assertFalse(texts["THIRD-PARTY-NOTICES.txt"][len(BYTE_ORDER_MARK):].isascii())
        self.assertEqual(texts["answers.txt"], b"1\r\n\r\n")
        readme = texts["README.txt"].decode("ascii")
        for entry in list(TEXTS) + ["velk.exe"]:
            with self.subTest(named_in_the_readme=entry):
                self.assertIn(entry, readme)

        folder = os.path.join(self.work, top)
        for root, directories, files in os.walk(self.work):
            os.chmod(root, 0o777)  # Wine runs unprivileged
            for entry in files:
                os.chmod(os.path.join(root, entry), 0o666)
        # The usage text names texts that lie beside velk.exe.
        run, status = self.run_in(folder, "cmd", "/c", "velk", "--help")
        self.assertEqual(status, 0)
        named = set(re.findall(rb"[\w-]+\.txt", run.stdout)) - {b"VELK_RESULT.txt", b"1Fault_Source_Data.txt"}
        self.assertIn(b"README.txt", named)
        for entry in named:
            with self.subTest(named_by_help=entry):
                self.assertIn(entry.decode("ascii"), TEXTS)

        run, status = self.run_in(folder, "cmd", "/c", "velk", "<", "answers.txt")
        with open(os.path.join(self.golden, "example_stdout.txt"), "rb") as golden:
            self.assertEqual(run.stdout, golden.read())
        with open(os.path.join(self.golden, "example_result.txt"), "rb") as golden, \
                open(os.path.join(folder, "VELK_RESULT.txt"), "rb") as result:
            self.assertEqual(result.read(), golden.read())
        self.assertEqual(run.stderr, b"")
        self.assertEqual(status, 0)
        self.assertEqual(run.returncode, 0)


if __name__ == "__main__":
    WindowsPackage.cpack, WindowsPackage.config, WindowsPackage.golden = sys.argv[1:4]
    WindowsPackage.launch = sys.argv[4:]
    del sys.argv[1:]
    run_cases()
