"""Console events on a thread of their own while the main thread is in the
middle of a record on each channel (event_during_record.cc), under Wine.

    python3 test_event_during_record.py PROGRAM LAUNCH...

LAUNCH is the words that run a program through the exit-status launcher,
before its status file.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from velk_run import launcher_status  # noqa: E402

WORDS = {0: b"control-C", 1: b"control-BREAK", 2: b"window-CLOSE"}
STATUSES = {0: 0xC000013A, 1: 1, 2: 2}
CHANNELS = (-4, -1, 1, 99)


class EventDuringRecord(unittest.TestCase):
    program = None
    launch = []

    def run_case(self, channel, event):
        directory = tempfile.mkdtemp(prefix="velk-event-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            status_file = os.path.join(directory, "status")
            # Standard input stays open and empty: a read of it waits.
            process = subprocess.Popen(
                self.launch + [status_file, self.program, str(channel), str(event)],
                cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                err = process.stderr.read()
                process.wait(timeout=120)
            finally:
                process.stdin.close()
                out = process.stdout.read()
                process.stdout.close()
                process.stderr.close()
            status = launcher_status(status_file)
            with open(os.path.join(directory, "VELK_RESULT.txt"), "rb") as result:
                records = result.read()
            return out, err, status, records
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    def test_each_event_on_each_channel(self):
        for event, word in WORDS.items():
            for channel in CHANNELS:
                for attempt in range(2):
                    with self.subTest(event=word, channel=channel, attempt=attempt):
                        out, err, status, records = self.run_case(channel, event)
                        self.assertEqual(err, b"velk: error (200): program aborting due to %s event\r\n" % word)
                        self.assertEqual(status, STATUSES[event])
                        self.assertTrue(records.startswith(b" before the event\r\n"), records[:80])
                        self.assertEqual(out, b"half a re" if channel == -1 else b"")


if __name__ == "__main__":
    EventDuringRecord.program = sys.argv[1]
    EventDuringRecord.launch = sys.argv[2:]
    del sys.argv[1:]
    unittest.main()
