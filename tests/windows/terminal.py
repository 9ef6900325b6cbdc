"""Runs a Windows program under Wine with a pseudo-terminal as its standard
handles, so that it has a real console, as a person at a terminal has.

As a script, runs the command given, writes what the terminal received to
standard output and ends with the command's status, or, when the command
is a GoogleTest program that passed no case and skipped some, with the
status of a test whose cases all skipped (run_cases.ALL_SKIPPED):
    python3 terminal.py EMULATOR... PROGRAM [ARGUMENT...]
"""

import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import ALL_SKIPPED  # noqa: E402

# Terminal control sequences that Wine's console sends around the text; a
# move to the right stands for the blanks it skips.
CONTROL = re.compile(rb"\x1b\[([0-9;?]*)([A-Za-z])")


def _text_of(match):
    if match.group(2) == b"C":
        return b" " * int(match.group(1) or b"1")
    return b""


def on_terminal(command, directory=None, environment=None, timeout=120):
    """Runs `command` on a pseudo-terminal wide enough that no line wraps;
    returns its status and the text the terminal received, without its
    control sequences."""
    master, terminal = os.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
    try:
        process = subprocess.Popen(command, cwd=directory, stdin=terminal, stdout=terminal, stderr=terminal,
                                   start_new_session=True, env=environment)
    finally:
        os.close(terminal)
    screen = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # every holder of the terminal has let it go
                    break
                if not data:
                    break
                screen += data
            elif process.poll() is not None:
                break
        status = process.wait(timeout=max(1, deadline - time.monotonic()))
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()
            process.wait()
    return status, CONTROL.sub(_text_of, screen)


if __name__ == "__main__":
    status, screen = on_terminal(sys.argv[1:])
    sys.stdout.buffer.write(screen)
    if status == 0 and b"[  PASSED  ] 0 tests." in screen and b"[  SKIPPED ]" in screen:
        status = ALL_SKIPPED
    sys.exit(status)
