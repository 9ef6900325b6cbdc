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
from run_cases import run_cases  # noqa: E402
from velk_run import fill, launcher_status  # noqa: E402

WORDS = {0: b"control-C", 1: b"control-BREAK", 2: b"window-CLOSE"}
STATUSES = {0: 0xC000013A, 1: 1, 2: 2}
CHANNELS = (-4, -1, 1, 99)


class EventDuringRecord(unittest.TestCase):
    program = None
    launch = []

    def run_case(self, channel, event, *more, stderr=subprocess.PIPE):
        directory = tempfile.mkdtemp(prefix="velk-event-")
        try:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            status_file = os.path.join(directory, "status")
            # Standard input stays open and empty: a read of it waits.
            process = subprocess.Popen(
                self.launch + [status_file, self.program, str(channel), str(event)] + [str(m) for m in more],
                cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
            if stderr != subprocess.PIPE:
                # A stand-in that reads as ended at once.
                process.stderr = open(os.devnull, "rb")
            ended = False
            try:
                err = process.stderr.read()
                process.wait(timeout=120)
                ended = True
            except subprocess.TimeoutExpired:
                process.kill()  # its program may hold the pipes still: they are not read
            finally:
                process.stdin.close()
                out = process.stdout.read() if ended else b""
                process.stdout.close()
                process.stderr.close()
            if not ended:
                self.fail("the run never ended")
            status = launcher_status(status_file)
            records = None
            if os.path.exists(os.path.join(directory, "VELK_RESULT.txt")):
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

    def test_an_event_at_the_programs_own_end_reports_it(self):
        # The main routine has returned and end_run follows: the event still
        # writes its line and ends the run with its status.
        for event, word in WORDS.items():
            with self.subTest(event=word):
                out, err, status, _ = self.run_case("end", event)
                self.assertEqual(err, b"velk: error (200): program aborting due to %s event\r\n" % word)
                self.assertEqual(status, STATUSES[event])

    def test_an_event_ends_the_run_when_standard_error_takes_nothing(self):
        # Standard error is a full pipe that nobody reads: the event's line
        # cannot go out, and the event ends the run all the same, after its
        # bounded wait or, when a second event comes, at once (the program
        # ends with 121 if the second did not end it well within the wait);
        # also when it comes while a failure's lines wait there.
        for event, word in WORDS.items():
            for events in (1, 2, "failure"):
                with self.subTest(event=word, events=events):
                    reading, writing = os.pipe()
                    filler = fill(writing)
                    try:
                        _, _, status, _ = self.run_case("stalled", event, events, stderr=writing)
                    finally:
                        os.close(writing)
                    # What the pipe holds now (Wine's server may hold its
                    # writing end still, so it need not read as ended).
                    os.set_blocking(reading, False)
                    left = b""
                    try:
                        while True:
                            chunk = os.read(reading, 65536)
                            if not chunk:
                                break
                            left += chunk
                    except BlockingIOError:
                        pass
                    os.close(reading)
                    self.assertEqual(status, STATUSES[event])
                    self.assertEqual(left, filler)


if __name__ == "__main__":
    EventDuringRecord.program = sys.argv[1]
    EventDuringRecord.launch = sys.argv[2:]
    del sys.argv[1:]
    run_cases()
