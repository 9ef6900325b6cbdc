"""Console events on a thread of their own while the main thread is in the
middle of a record on each channel (event_during_record.cc), under Wine.

    python3 test_event_during_record.py EXIT_STATUS_EXE PROGRAM EMULATOR...
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WORDS = {0: b"control-C", 1: b"control-BREAK", 2: b"window-CLOSE"}
STATUSES = {0: 0xC000013A, 1: 1, 2: 2}
CHANNELS = (-4, -1, 1, 99)


class EventDuringRecord(unittest.TestCase):
    launcher = program = None
    emulator = []

    def run_case(self, channel, event):
        directory = tempfile.mkdtemp(prefix="velk-event-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            status_file = os.path.join(directory, "status")
            # Standard input stays open and empty: a read of it waits.
            process = subprocess.Popen(
                self.emulator + [self.launcher, status_file, self.program, str(channel), str(event)],
                cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                err = process.stderr.read()
                process.wait(timeout=120)
            finally:
                process.stdin.close()
                out = process.stdout.read()
                process.stdout.close()
                process.stderr.close()
            with open(status_file) as whole:
                status = int(whole.read(), 16)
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
    EventDuringRecord.launcher, EventDuringRecord.program = sys.argv[1], sys.argv[2]
    EventDuringRecord.emulator = sys.argv[3:]
    del sys.argv[1:]
    unittest.main()
