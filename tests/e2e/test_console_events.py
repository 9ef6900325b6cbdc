"""Console events through a real terminal: control-C, control-backslash and
closing the terminal, while velk waits for input.

    python3 test_console_events.py PATH_TO_VELK
"""

import os
import signal
import tempfile
import time

import velk_expected as ex
import velk_run
from pty_session import TerminalSession
from velk_run import EVENT_DELAYS_MS, VelkTestCase, channel_message, main

ONE_FAULT = ex.fault_file([ex.Fault(1, 7.0, 10.0)])
MENU_END = b" **********************"
BLOCK_END = b"#" * 51


def abort_line(word):
    return b"velk: error (200): program aborting due to %s event\r\n" % word


class ConsoleEvents(VelkTestCase):
    def run_until(self, seen, keys=b"", event=None, event_delay=0):
        """Starts velk in a fresh directory, types `keys` at the menu, waits until `seen`
        is on the screen, then, `event_delay` seconds later, delivers `event` (keys, or
        None to hang up).  Returns (stderr, return code, result file bytes or None)."""
        platform = velk_run.PLATFORM
        with tempfile.TemporaryDirectory(prefix="velk-events-") as directory:
            os.chmod(directory, 0o777)  # Wine runs unprivileged
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(ONE_FAULT)
            status_file = os.path.join(directory, "status")
            session = TerminalSession(platform.command(self.velk, status_file), directory)
            if keys:
                # Typed once the menu asks, as a person types: a console
                # takes its keys only once it reads them.
                self.assertTrue(session.wait_for(MENU_END), "no menu; screen: %r" % session.screen)
                if platform.windows:
                    self.assertTrue(session.wait_until_read_raw(), "the console never read its keys")
                session.type(keys)
            self.assertTrue(session.wait_for(seen), "never showed %r; screen: %r" % (seen, session.screen))
            if platform.windows and event is not None:
                # A key is the console's event only once the console reads
                # the terminal's keys itself.
                self.assertTrue(session.wait_until_read_raw(), "the console never took the terminal's keys")
            time.sleep(event_delay)
            if event is None:
                session.hang_up()
            else:
                session.type(event)
            err, code = session.finish()
            code = platform.status(code, status_file)
            result = None
            if os.path.exists(os.path.join(directory, ex.RESULT_FILE)):
                with open(os.path.join(directory, ex.RESULT_FILE), "rb") as source:
                    result = source.read()
        return err, code, result

    def test_control_c_at_the_choice(self):
        err, code, result = self.run_until(MENU_END, event=b"\x03")
        self.assertEqual(err, abort_line(b"control-C"))
        # Killed by the interrupt (STATUS_CONTROL_C_EXIT on Windows), so the
        # parent does not take it for success.
        self.assertEqual(code, velk_run.PLATFORM.control_c_status())
        self.assertEqual(result, b"")

    def test_control_c_at_the_pause_keeps_the_result_file(self):
        err, code, result = self.run_until(BLOCK_END, keys=b"1\r", event=b"\x03")
        self.assertEqual(err, abort_line(b"control-C"))
        self.assertEqual(code, velk_run.PLATFORM.control_c_status())
        self.assertIn(b"Max PGA", result)
        self.assertTrue(result.endswith(b"\r\n"), result)

    def test_control_c_while_the_end_of_input_is_reported(self):
        # No answer at the choice: the end of the console input (control-D)
        # is message 24, and control-C comes while its report is made.  The
        # message line is never lost.
        self.skip_on_windows("Wine's console takes no end-of-input key from a terminal")
        platform = velk_run.PLATFORM
        head = channel_message(24, "end-of-file during read", -4, "CONIN$")
        for delay in EVENT_DELAYS_MS:
            with self.subTest(delay_ms=delay):
                err, code, _ = self.run_until(MENU_END, keys=b"\x04", event=b"\x03",
                                              event_delay=delay / 1000)
                self.assertFailureOrEvent(err, code, head, 24, abort_line(b"control-C"),
                                          platform.control_c_status())

    def test_control_backslash_is_control_break(self):
        self.skip_on_windows("Wine does not make control-BREAK of a terminal's key")
        err, code, result = self.run_until(MENU_END, event=b"\x1c")
        self.assertEqual(err, abort_line(b"control-BREAK"))
        self.assertEqual(code, 1)
        self.assertEqual(result, b"")

    def test_closing_the_terminal_is_window_close_every_time(self):
        # The reader and the hang-up signal both see the closing; whichever
        # is first, the report is the event's, never an end of input.
        self.skip_on_windows("Wine does not make window-CLOSE of a terminal's hang-up")
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                err, code, result = self.run_until(MENU_END)
                self.assertEqual(err, abort_line(b"window-CLOSE"))
                self.assertEqual(code, 2)
                self.assertEqual(result, b"")

    def test_a_signal_that_the_parent_ignores_stays_ignored(self):
        # As `trap '' INT`, nohup or a script's background job leave it: the
        # signal comes at the menu, and the run goes on to its end.
        self.skip_on_windows("a Windows process takes no ignored signals from its parent")
        console, result = ex.choice_one_run([ex.Fault(1, 7.0, 10.0)])
        # (the signal, its key on the terminal, or None to send it to velk)
        cases = [(signal.SIGINT, b"\x03"), (signal.SIGQUIT, b"\x1c"), (signal.SIGHUP, None)]
        for number, key in cases:
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory(prefix="velk-ignored-") as directory:
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ONE_FAULT)
                console_path = os.path.join(directory, "console")
                with open(console_path, "wb") as stdout:
                    session = TerminalSession(velk_run.velk_command(self.velk), directory, stdout=stdout, ignored=(number,))
                self.assertTrue(wait_for_text(console_path, MENU_END, session.process), "no menu")
                if key is None:
                    os.kill(session.process.pid, number)
                else:
                    session.type(key)
                session.type(b"1\r")
                # A run that the signal ended shows it in its report and status.
                if wait_for_text(console_path, BLOCK_END, session.process):
                    session.type(b"\r")
                err, code = session.finish()
                self.assertEqual((err, code), (b"", 0))
                with open(console_path, "rb") as shown, open(os.path.join(directory, ex.RESULT_FILE), "rb") as kept:
                    self.assertEqual((shown.read(), kept.read()), (console, result))


def wait_for_text(path, text, process, timeout=20):
    """Waits until the file at `path`, written by `process`, holds `text`;
    False when the process ends first, or on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ended = process.poll() is not None
        with open(path, "rb") as source:
            if text in source.read():
                return True
        if ended:
            return False
        time.sleep(0.01)
    return False


if __name__ == "__main__":
    main()
