"""The C library calls velk makes, interposed with LD_PRELOAD.

Every call of each kind that a short run makes is made, in turn, to fail
once with each error that kind of call can give, or to move fewer bytes
than asked: a transient outcome changes nothing, a real failure is reported
once with its message and leaves only whole records.  And the console-event
handler is walked for calls that are not safe in a signal handler.

    python3 test_interposed_calls.py PATH_TO_VELK PATH_TO_INTERPOSED_LIBRARY
"""

import errno
import os
import signal
import subprocess
import sys
import tempfile
import unittest

import velk_expected as ex
from velk_run import (LIST_PARTS, STATIC_PROGRAM, VelkTestCase, channel_message, main, path_in, severe_line,
                      static_program, velk_command, velk_environment)

FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 8.0, 0.0)]
FAULT_CONTENT = ex.fault_file(FAULTS)
CONSOLE, RESULT = ex.choice_one_run(FAULTS)
SHORT = 0  # the outcome that moves fewer bytes than asked
MEMORY_FIGURES = ("/proc/", "/sys/fs/cgroup/")

# kind -> outcome -> what it leads to: None for nothing (a transient
# outcome), else (message number, template, whether the system-text line
# comes first).  open, close and read results depend on the channel too.
WRITE_FAILED = (38, "error during write", True)
OUTCOMES = {
    "read": {errno.EINTR: None, errno.EAGAIN: None, SHORT: None,
             errno.EIO: (39, "error during read", True)},
    "write": {errno.EINTR: None, errno.EAGAIN: None, SHORT: None,
              errno.EIO: WRITE_FAILED, errno.ENOSPC: WRITE_FAILED, errno.EFBIG: WRITE_FAILED},
    "open": {errno.EINTR: None, errno.EACCES: "refused", errno.ENOENT: (29, "file not found", False),
             errno.EMFILE: (30, "open failure", False), errno.ENFILE: (30, "open failure", False),
             errno.ENOSPC: (30, "open failure", True)},
    "close": {errno.EINTR: None, errno.EIO: (28, "CLOSE error", "closing")},
    "ftruncate": {errno.EINTR: None, errno.EIO: WRITE_FAILED, errno.EPERM: WRITE_FAILED},
    # The result file's lock: held by another run, or not to be had.
    "flock": {errno.EINTR: None, errno.EWOULDBLOCK: (30, "open failure", True),
              errno.ENOLCK: (30, "open failure", True)},
    "calloc": {errno.ENOMEM: (41, None, False)},
}


def system_text(number):
    return b"velk: " + os.strerror(number).encode("ascii") + b"\r\n"


class InterposedTestCase(VelkTestCase):
    """A test of velk with the library preloaded, which no call of a static
    velk reaches."""

    library = None

    @classmethod
    def setUpClass(cls):
        if static_program(cls.velk):
            raise unittest.SkipTest(STATIC_PROGRAM)


class InterposedCalls(InterposedTestCase):
    each_test_apart = True

    def run_interposed(self, **variables):
        return self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n",
                             environment=dict(os.environ, LD_PRELOAD=self.library, **variables))

    def calls_of_a_normal_run(self):
        """kind -> the channel (number, name) of each call, in order."""
        with tempfile.TemporaryDirectory(prefix="velk-calls-") as directory:
            log = os.path.join(directory, "calls")
            run = self.run_interposed(VELK_CALLS_LOG=log)
            with open(log) as source:
                lines = source.read().split("\n")
        self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), (CONSOLE, RESULT))
        self.assertCleanEnd(run)
        channels = {0: (-4, "CONIN$"), 1: (-1, "CONOUT$")}
        calls = {kind: [] for kind in OUTCOMES}
        for line in filter(None, lines):
            kind, *rest = line.split(" ")
            if kind == "open":
                name = os.path.basename(rest[1])
                # At start-up the system's figures of memory, whose failures
                # only leave the record buffers without a cap: no unit.
                unit = None if rest[1].startswith(MEMORY_FIGURES) else 99 if name == ex.RESULT_FILE else 1
                channels[int(rest[0])] = (unit, name)
                calls[kind].append(channels[int(rest[0])])
            elif kind in ("read", "write", "close", "ftruncate", "flock"):
                calls[kind].append(channels[int(rest[0])])
            else:
                calls[kind].append(None)
        return calls

    def expected_report(self, run, channel, outcome, effect):
        """The message line and system-text line of a failing call, or None."""
        if channel is not None and channel[0] is None:
            return None
        if effect == "refused":
            # Refused for reading and writing, the file is opened for
            # reading only: enough for the fault file, not for the result.
            if channel[0] == 1:
                return None
            effect = (38, "error during write", True)
            outcome = errno.EACCES
        if effect[2] == "closing":
            # Closing the fault file after its rows is a statement of its
            # own; the end-of-run closing shows no system text.
            effect = (28, "CLOSE error", channel[0] == 1)
        number, template, with_text = effect
        line = (severe_line(number, "insufficient virtual memory") if template is None
                else channel_message(number, template, channel[0],
                                     path_in(run, channel[1]) if channel[0] > 0 else channel[1]))
        return number, line, system_text(outcome) if with_text else b""

    def every_call_failing_once(self, kind, outcome, effect):
        """Each call of `kind` in turn given `outcome`, in a run of its own."""
        calls = self.calls_of_a_normal_run()
        self.assertEqual(len(calls["calloc"]), 1, "the fault table is the only calloc")
        self.assertTrue(calls[kind], kind)
        for index in range(len(calls[kind])):
            with self.subTest(kind=kind, call=index + 1, channel=calls[kind][index],
                              outcome=outcome_name(outcome)):
                run = self.run_interposed(VELK_CALLS_FAIL="%s:%d:%d" % (kind, index + 1, outcome))
                report = effect and self.expected_report(run, calls[kind][index], outcome, effect)
                if report is None:
                    self.assertEqual(run.stdout, CONSOLE)
                    self.assertEqual(run.files[ex.RESULT_FILE], RESULT)
                    self.assertCleanEnd(run)
                    continue
                number, line, text = report
                self.assertSevere(run, number, text + line)
                self.assertEqual(run.stderr.count(b"velk: severe"), 1, run.stderr)
                self.assertTrue(CONSOLE.startswith(run.stdout), run.stdout)
                written = run.files.get(ex.RESULT_FILE, b"")
                self.assertTrue(RESULT.startswith(written), written)
                self.assertTrue(written == b"" or written.endswith(b"\r\n"), written)

    def test_an_event_at_each_close_of_the_end_reports_it(self):
        # The main routine has returned and the end-of-run closing closes
        # the channels: an event raised at any of its closes still writes
        # its line and ends with its status, after every record is out.
        closes = self.calls_of_a_normal_run()["close"]
        fault_file_closed = max(i for i, channel in enumerate(closes) if channel[0] == 1)
        end = range(fault_file_closed + 1, len(closes))
        self.assertTrue(end, closes)
        for signal_number, word, status in ((signal.SIGINT, b"control-C", -signal.SIGINT),
                                            (signal.SIGQUIT, b"control-BREAK", 1),
                                            (signal.SIGHUP, b"window-CLOSE", 2)):
            for index in end:
                with self.subTest(word=word, call=index + 1, channel=closes[index]):
                    run = self.run_interposed(VELK_CALLS_GUARD="1",
                                              VELK_CALLS_RAISE="close:%d:%d" % (index + 1, signal_number))
                    self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), (CONSOLE, RESULT))
                    self.assertEqual(run.stderr, b"velk: error (200): program aborting due to %s event\r\n" % word)
                    self.assertEqual(run.status, status)


def outcome_name(outcome):
    return errno.errorcode.get(outcome, "short")


# A test for each kind of call and outcome, so that the table's runs are
# spread over tests of their own: test_every_write_EIO and the like.
for kind, outcomes in OUTCOMES.items():
    for outcome, effect in outcomes.items():
        setattr(InterposedCalls, "test_every_%s_%s" % (kind, outcome_name(outcome)),
                lambda self, kind=kind, outcome=outcome, effect=effect:
                self.every_call_failing_once(kind, outcome, effect))


class ConsoleEventHandler(InterposedTestCase):
    """The handler's calls, walked: with the guard on, a call that is not
    safe in a signal handler made while it runs ends velk with status 77."""

    def event_at_the_menu(self, signal_number, variables):
        with tempfile.TemporaryDirectory(prefix="velk-handler-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(FAULT_CONTENT)
            process = subprocess.Popen(
                velk_command(os.path.realpath(self.velk)), cwd=directory, stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=velk_environment(dict(os.environ, LD_PRELOAD=self.library, VELK_CALLS_GUARD="1", **variables)))
            shown = b""
            while not shown.endswith(ex.MENU):
                chunk = os.read(process.stdout.fileno(), 4096)
                self.assertTrue(chunk, shown)
                shown += chunk
            process.send_signal(signal_number)
            out, err = process.communicate(timeout=30)
            process.stdin.close()
        return err, process.returncode

    def test_a_close_failing_in_the_handler_is_not_reported(self):
        for signal_number, word, status in ((signal.SIGINT, b"control-C", -signal.SIGINT),
                                            (signal.SIGQUIT, b"control-BREAK", 1),
                                            (signal.SIGHUP, b"window-CLOSE", 2)):
            with self.subTest(word=word):
                err, code = self.event_at_the_menu(signal_number,
                                                   {"VELK_CALLS_CLOSE_FAILS_IN_HANDLER": "1"})
                self.assertEqual(err, b"velk: error (200): program aborting due to %s event\r\n" % word)
                self.assertEqual(code, status)

    def test_a_second_event_as_the_first_writes_its_line_waits(self):
        # The second signal is raised as the first event's line is handed
        # to standard error: it is held off until the write is done, so the
        # line is whole and the status is the first event's.
        for first, second, word, status in ((signal.SIGINT, signal.SIGQUIT, b"control-C", -signal.SIGINT),
                                            (signal.SIGQUIT, signal.SIGHUP, b"control-BREAK", 1),
                                            (signal.SIGHUP, signal.SIGINT, b"window-CLOSE", 2)):
            with self.subTest(first=first.name, second=second.name):
                err, code = self.event_at_the_menu(first, {"VELK_CALLS_RAISE": "report:1:%d" % second})
                self.assertEqual(err, b"velk: error (200): program aborting due to %s event\r\n" % word)
                self.assertEqual(code, status)


if __name__ == "__main__":
    if sys.argv[1:] != [LIST_PARTS]:
        if len(sys.argv) < 3:
            sys.exit("usage: %s PATH_TO_VELK PATH_TO_INTERPOSED_LIBRARY [unittest options]" % sys.argv[0])
        InterposedTestCase.library = os.path.realpath(sys.argv.pop(2))
    main()
