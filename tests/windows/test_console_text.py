"""velk.exe in a folder named with letters of several scripts (é, Persian,
Japanese), on a console whose code page is 437, 850, 720 or 932, under Wine.

The console shows the paths of the messages as they are, and the French
system text of a French Windows; the traceback names the program's routines,
read from velk.exe in that folder.  Written to a pipe, the same text keeps
its UTF-8 bytes.  A real console is what Wine gives on a terminal: the test
runs velk.exe on a pseudo-terminal, through cmd, which sets the code page,
and reads what the terminal receives (Wine converts the console's text to
UTF-8 for it).

    python3 test_console_text.py VELK_EXE EMULATOR...
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from terminal import on_terminal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402
import velk_expected as ex  # noqa: E402

FOLDER_PREFIX = "velk-jos\u00e9-\u067e\u0648\u0634\u0647-\u30d5\u30a9\u30eb\u30c0-"
CODE_PAGES = (437, 850, 720, 932)


def message_line(number, template, unit, path, end=b"\r\n"):
    """A severe message line naming a channel, with its path in UTF-8; a
    terminal receives its line end as a carriage return before the next."""
    return b"velk: severe (%d): %s, unit %d, file %s%s" % (number, template, unit, path.encode(), end)


def windows_path(directory, name):
    return "Z:" + os.path.join(directory, name).replace("/", "\\")


def french_locale(directory):
    """A French UTF-8 locale made in `directory` for Wine (through LOCPATH),
    or None with the reason when it cannot be made."""
    localedef = shutil.which("localedef")
    if localedef is None:
        return None, "localedef is not installed"
    made = subprocess.run([localedef, "-i", "fr_FR", "-f", "UTF-8", os.path.join(directory, "fr_FR.UTF-8")],
                          capture_output=True)
    if not os.path.isdir(os.path.join(directory, "fr_FR.UTF-8")):
        return None, "localedef made no fr_FR.UTF-8: %s" % made.stderr.decode(errors="replace").strip()
    for root, folders, files in os.walk(directory):
        for name in folders + files:
            os.chmod(os.path.join(root, name), 0o755)  # Wine runs unprivileged
    return {"LOCPATH": directory, "LANG": "fr_FR.UTF-8", "LC_ALL": "fr_FR.UTF-8"}, None


class ConsoleText(unittest.TestCase):
    velk = None
    emulator = []
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix=FOLDER_PREFIX)
        os.chmod(cls.directory, 0o777)  # Wine runs unprivileged
        shutil.copy(cls.velk, os.path.join(cls.directory, "velk.exe"))
        cls.locales = tempfile.mkdtemp(prefix="velk-locales-")
        os.chmod(cls.locales, 0o755)
        cls.french, cls.no_french = french_locale(cls.locales)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory, ignore_errors=True)
        shutil.rmtree(cls.locales, ignore_errors=True)

    def setUp(self):
        for name in os.listdir(self.directory):
            if name != "velk.exe":
                os.remove(os.path.join(self.directory, name))

    def path(self, name):
        return windows_path(self.directory, name)

    def run_on_console(self, code_page, environment=None):
        command = self.emulator + ["cmd", "/c", "chcp %d >nul & velk.exe" % code_page]
        return on_terminal(command, self.directory, dict(os.environ, **(environment or {})))[1]

    def test_missing_fault_file_on_each_code_page(self):
        # Created empty, it ends before its first value: message 24 with its
        # path, and a traceback through FAULT_DATAS and VELK.
        line = message_line(24, b"end-of-file during read", 1, self.path(ex.FAULT_FILE), b"\r")
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.setUp()
                screen = self.run_on_console(code_page)
                self.assertIn(line, screen)
                self.assertRegex(screen, rb"\n\S+\.exe +[0-9A-F]{8}  FAULT_DATAS +[0-9]+  fault_data\.cc")
                self.assertRegex(screen, rb"\n\S+\.exe +[0-9A-F]{8}  VELK +[0-9]+  velk\.cc")

    def test_french_system_text_on_each_code_page(self):
        if self.french is None:
            self.skipTest("no French locale for Wine: " + self.no_french)
        # A read-only result file: opened for reading only, it cannot be
        # emptied, and the reason shown is the system's, in French.
        head = ("velk: Acc\u00e8s refus\u00e9.\r\r\n".encode()
                + message_line(38, b"error during write", 99, self.path(ex.RESULT_FILE), b"\r"))
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.setUp()
                result = os.path.join(self.directory, ex.RESULT_FILE)
                with open(result, "wb") as out:
                    out.write(b"an earlier run's report\r\n")
                os.chmod(result, 0o444)
                self.assertIn(head, self.run_on_console(code_page, self.french))

    def test_pipe_keeps_the_bytes(self):
        run = subprocess.run(self.emulator + [os.path.join(self.directory, "velk.exe")], cwd=self.directory,
                             input=b"", capture_output=True, timeout=120)
        line = message_line(24, b"end-of-file during read", 1, self.path(ex.FAULT_FILE))
        self.assertEqual(run.stderr[:len(line)], line)


if __name__ == "__main__":
    ConsoleText.velk = os.path.abspath(sys.argv[1])
    ConsoleText.emulator = sys.argv[2:]
    del sys.argv[1:]
    run_cases()
