"""velk.exe started with the standard handles a parent may give: none at all
(NULL or INVALID_HANDLE_VALUE for input or output), one duplex pipe for
both, a message-mode pipe for input or a full pipe in no-wait mode for
output; or while another program reads one of its files and shares reading
only.  Each run reports once, with the status of its own ending, and a run
whose every record was written ends with 0.  A standard stream on a file of
the run, as a Command Prompt's redirection makes it, ends the run before a
byte of that file changes (Wine cannot tell the file of a handle that it
made from a Unix descriptor, so the tests in tests/e2e cannot show it).

    python3 test_standard_handles.py VELK_EXE WITH_HANDLES_EXE LAUNCH...

LAUNCH: the words that run a Windows program with a status file first
(wine.sh launch), where the launcher writes the whole status.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402
import velk_expected as ex  # noqa: E402
from velk_run import TRACEBACK_HEADER, channel_message, launcher_status  # noqa: E402

FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 8.0, 0.0)]
FAULT_CONTENT = ex.fault_file(FAULTS)
CONSOLE, RESULT = ex.choice_one_run(FAULTS)
READ_FAILURE = b"velk: Invalid handle.\r\n" + channel_message(39, "error during read", -4, "CONIN$")
WRITE_FAILURE = b"velk: Invalid handle.\r\n" + channel_message(38, "error during write", -1, "CONOUT$")

# The result file that another program holds: refused, before a byte of it
# changes.  {folder} is the run's folder.
HELD_RESULT = b"velk: Sharing violation.\r\n" + channel_message(30, "open failure", 99,
                                                                "{folder}\\" + ex.RESULT_FILE)

NOTHING_TAKEN = (b"velk: the pipe took no bytes (it is in no-wait mode and full)\r\n"
                 + channel_message(38, "error during write", -1, "CONOUT$"))

# case: console output, the report's head (b"" for none), exit status
CASES = {
    "input-null": (ex.BANNER + ex.MENU, READ_FAILURE, 0xC0000027),
    "input-invalid": (ex.BANNER + ex.MENU, READ_FAILURE, 0xC0000027),
    "output-null": (b"", WRITE_FAILURE, 0xC0000026),
    "output-invalid": (b"", WRITE_FAILURE, 0xC0000026),
    "duplex": (CONSOLE, b"", 0),
    # The table is only read: it is read beside the other reader.
    "table-read": (CONSOLE, b"", 0),
    "result-read": (b"", HELD_RESULT, 0xC000001E),
    # Answers in messages: one of no bytes is not the end, and one longer
    # than a read is read in parts.
    "input-messages-empty": (CONSOLE, b"", 0),
    "input-messages-long": (CONSOLE, b"", 0),
    # A write that the system lets succeed having taken nothing.
    "output-full-nowait": (b"", NOTHING_TAKEN, 0xC0000026),
}


class StandardHandles(unittest.TestCase):
    velk = with_handles = None
    launch = []
    maxDiff = None

    def run_case(self, case, result=None):
        """Runs the case; `result`, where given, is the result file's
        content before the run."""
        directory = tempfile.mkdtemp(prefix="velk-handles-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            fault_path = os.path.join(directory, ex.FAULT_FILE)
            for path, content in ((fault_path, FAULT_CONTENT), (os.path.join(directory, ex.RESULT_FILE), result)):
                if content is not None:
                    with open(path, "wb") as out:
                        out.write(content)
                    os.chmod(path, 0o666)
            status_file = os.path.join(directory, "status")
            run = subprocess.run(self.launch + [status_file, self.with_handles, case, self.velk],
                                 cwd=directory, input=b"1\n\n", capture_output=True, timeout=120)
            status = launcher_status(status_file)
            with open(os.path.join(directory, ex.RESULT_FILE), "rb") as result:
                records = result.read()
            with open(fault_path, "rb") as table:
                self.assertEqual(table.read(), FAULT_CONTENT)
            return run.stdout, run.stderr, status, records, directory
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    def test_each_case_reports_once_with_its_own_status(self):
        for case, (console, report, status) in CASES.items():
            with self.subTest(case=case):
                out, err, got_status, records, directory = self.run_case(case)
                # Wine shows the Linux root as drive Z:.
                err = err.replace(("Z:" + directory.replace("/", "\\")).encode(), b"{folder}")
                self.assertEqual(out, console)
                self.assertEqual(err[:len(report)], report)
                self.assertEqual(err.count(b"velk: "), report.count(b"velk: "), err)
                self.assertEqual(err.count(TRACEBACK_HEADER), 1 if report else 0)
                self.assertEqual(got_status, status)
                self.assertEqual(records, RESULT if status == 0 else b"")

    def test_a_stream_on_a_file_of_the_run(self):
        # case: the two that are one, the channel whose open finds them
        # The answers that standard input on the result file holds: the
        # file keeps them.  With the file held for reading only, the open
        # fails, and the stream is found on the failure's path.
        answers = b"1\r\n\r\n"
        for case, role, name, unit, kept in (("output-result", "standard output", ex.RESULT_FILE, 99, None),
                                             ("error-result", "standard error", ex.RESULT_FILE, 99, None),
                                             ("output-append-table", "standard output", ex.FAULT_FILE, 1, None),
                                             ("input-result", "standard input", ex.RESULT_FILE, 99, answers),
                                             ("input-result-held", "standard input", ex.RESULT_FILE, 99,
                                              answers)):
            with self.subTest(case=case):
                out, err, status, records, directory = self.run_case(case, kept)
                report = err
                if case == "error-result":  # the report went to the result file
                    self.assertEqual(err, b"")
                    report, records = records, b""
                head = (b"velk: %s and %s are one file\r\n" % (role.encode(), name.encode())
                        + channel_message(30, "open failure", unit,
                                          "Z:" + os.path.join(directory, name).replace("/", "\\")))
                self.assertEqual((out, records), (b"", kept or b""))
                self.assertEqual(report[:len(head) + len(TRACEBACK_HEADER)], head + TRACEBACK_HEADER)
                self.assertEqual(report.count(b"velk: "), 2, report)
                self.assertEqual(status, 0xC000001E)


if __name__ == "__main__":
    StandardHandles.velk, StandardHandles.with_handles = sys.argv[1:3]
    StandardHandles.launch = sys.argv[3:]
    del sys.argv[1:]
    run_cases()
