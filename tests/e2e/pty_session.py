"""Runs velk on a pseudo-terminal, as a person at a terminal runs it.

velk leads a session of its own with the terminal as its controlling
terminal, so the terminal's keys (control-C, control-backslash) and its
hang-up reach it as they do from a shell.  Standard error goes to a pipe of
its own, so that the report can be compared byte for byte.
"""

import fcntl
import os
import select
import signal
import subprocess
import termios
import time

CONSOLE_SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP)


def _take_the_terminal(ignored):
    # In the child, after setsid: the terminal on standard input becomes the
    # controlling terminal, and the signals start from their defaults, as
    # they do for a command started from an interactive shell, but for those
    # `ignored`, as `trap '' INT` or nohup leaves them.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    for number in CONSOLE_SIGNALS:
        signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


class TerminalSession:
    def __init__(self, command, directory, stdout=None, ignored=(), environment=None):
        """Runs `command` (the program and its arguments) in `directory`,
        with standard output on the terminal too unless `stdout` (an open
        file) is given, the console signals `ignored` set to be ignored, and
        `environment` (a dict) as its whole environment if given."""
        self.master, terminal = os.openpty()
        try:
            self.process = subprocess.Popen(
                command, cwd=directory, stdin=terminal, stdout=terminal if stdout is None else stdout,
                stderr=subprocess.PIPE, start_new_session=True, env=environment,
                preexec_fn=lambda: _take_the_terminal(ignored))
        finally:
            os.close(terminal)
        self.screen = b""

    def _read_screen(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # the program has let go of the terminal
            data = b""
        self.screen += data
        return bool(data)

    def wait_for(self, text, timeout=20):
        """Reads the screen until `text` has appeared; False on timeout."""
        deadline = time.monotonic() + timeout
        while text not in self.screen:
            left = deadline - time.monotonic()
            if left <= 0 or (not self._read_screen(left) and self.process.poll() is not None):
                return text in self.screen
        return True

    def wait_until_read_raw(self, timeout=20):
        """Waits until the program has taken the terminal's keys as they
        come (no line editing), as a Windows console does once it reads
        them; typed earlier, a carriage return would reach it as a line
        feed, and a control-C (for Wine 10, which then also takes the
        terminal's signals from it) would be the terminal's signal to every
        process on it rather than the console's event.  False on timeout."""
        deadline = time.monotonic() + timeout
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                return False
            self._read_screen(0.02)
        return True

    def wait_until_taking(self, number, timeout=20):
        """Waits until the program has a handler of its own for signal
        `number` (Linux); False on timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open("/proc/%d/status" % self.process.pid) as status:
                caught = next(line for line in status if line.startswith("SigCgt:"))
            if int(caught.split()[1], 16) >> (number - 1) & 1:
                return True
            time.sleep(0.001)
        return False

    def type(self, keys):
        os.write(self.master, keys)

    def hang_up(self):
        """Closes the terminal, as closing a terminal window does."""
        os.close(self.master)
        self.master = None

    def finish(self, timeout=20):
        """Waits for the end; returns (standard error bytes, return code)."""
        deadline = time.monotonic() + timeout
        # Keep the screen drained, so that the program never waits on it.
        while self.master is not None and self.process.poll() is None:
            if time.monotonic() > deadline:
                break
            self._read_screen(0.05)
        try:
            err = self.process.stderr.read() if self.process.poll() is not None else None
            if err is None:
                _, err = self.process.communicate(timeout=max(deadline - time.monotonic(), 1))
            else:
                self.process.wait()
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise
        finally:
            self.process.stderr.close()
            if self.master is not None:
                os.close(self.master)
                self.master = None
        return err, self.process.returncode
