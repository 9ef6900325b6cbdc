"""Runs the built velk binary in a fresh directory and collects what it left.

Each test module takes the path of the binary as its first argument:
    python3 test_dialogue.py build/release/velk
The Windows build's velk.exe runs under Wine, through the launcher that
reports its whole exit status; the words before the program follow it,
ended by "--", with {status} where the launcher takes its status file
(`ctest --test-dir build/windows -N -V -R e2e.windows` shows them whole):
    python3 test_dialogue.py velk.exe --prefix cmake/windows/wine.sh launch {status} --
The arm64 build's velk runs under qemu-user, through the tests' launcher,
whose words follow --emulator, ended by "--"; it is the Linux program in
all else:
    python3 test_dialogue.py build/arm64/velk --emulator cmake/arm64/qemu.sh \
        /usr/bin/qemu-aarch64 /usr/aarch64-linux-gnu --
The portable build's old-kernel tests run velk through a launcher, which
sets the process up and then becomes velk, whose words follow --launcher:
    python3 test_dialogue.py build/portable/velk --launcher \
        build/portable/tests/portable/velk_old_kernel 311 --
"""

import collections
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

from run_cases import run_cases

# Standard input modes other than bytes fed through a pipe.
STDIN_CLOSED = "closed"
STDIN_DEVNULL = "devnull"

# Root is granted what the tests of a denied permission deny, so as root
# those runs drop to user and group 65534; an ordinary user is denied it
# already and runs them as itself.
AS_ROOT = os.geteuid() == 0
UNPRIVILEGED = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")

TRACEBACK_HEADER = b"Image              PC        Routine            Line        Source             \n"

Run = collections.namedtuple("Run", "stdout stderr status files directory")


class Platform:
    """What the platform that runs velk decides: the words that run it, its
    exit statuses, its paths and its system texts.  Everything else is the
    same byte for byte."""

    def __init__(self, prefix=(), emulator=(), emulated=True):
        # velk runs in a directory of its own: the prefix's files by their
        # full paths.
        self.prefix = [os.path.abspath(word) if os.path.exists(word) else word for word in prefix]
        self.windows = bool(prefix)
        self.emulator = [os.path.abspath(word) if os.path.exists(word) else word for word in emulator]
        # Whether those words are an emulator's, or a launcher's that sets
        # the process up and then runs velk itself (the old-kernel tests'
        # system-call filter), which the emulator's cases need not skip for.
        self.emulated = bool(emulator) and emulated

    def command(self, velk, status_file):
        return [status_file if word == "{status}" else word for word in self.prefix] + self.emulator + [velk]

    def copied_for_others(self, folder, program):
        """This platform and `program` with the launcher and the program
        copied into `folder`: run unprivileged, the emulator reads both as
        user 65534, who may not reach them where the build put them (in
        root's home folder, say).  Returns (platform, program)."""
        launcher = os.path.join(folder, os.path.basename(self.emulator[0]))
        shutil.copy(self.emulator[0], launcher)
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy(program, copy)
        return Platform(prefix=self.prefix, emulator=[launcher] + self.emulator[1:], emulated=self.emulated), copy

    def environment(self, environment):
        """The environment to start velk with, for it to have `environment`
        (None: the test's own).  Under the emulator, the libraries to
        preload are handed to the launcher under a name of its own, which
        it sets as LD_PRELOAD for velk alone: the machine's own loader,
        which starts the launcher, cannot load them."""
        if not self.emulated or environment is None or "LD_PRELOAD" not in environment:
            return environment
        environment = dict(environment)
        environment["VELK_GUEST_LD_PRELOAD"] = environment.pop("LD_PRELOAD")
        return environment

    def status(self, returncode, status_file):
        """The exit status of a run: the launcher's whole one on Windows."""
        if not self.windows:
            return returncode
        return launcher_status(status_file)

    def control_c_status(self):
        """How a run ended by control-C ends: killed by SIGINT, or with
        STATUS_CONTROL_C_EXIT."""
        return 0xC000013A if self.windows else -signal.SIGINT

    def program_image(self):
        """The Image column of the program's own frames."""
        return "velk.exe" if self.windows else "velk"

    def severe_status(self, number):
        """The exit status of a severe condition: its whole code where the
        launcher reads it, else the low 8 bits, the message number."""
        return 0xC0000000 | number if self.windows else number

    def path(self, directory, name):
        """The full path that messages show for `name` in `directory`."""
        if self.windows:  # Wine shows the Linux root as drive Z:
            return "Z:" + os.path.join(directory, name).replace("/", "\\")
        return os.path.join(directory, name)

    def system_text(self, linux_text):
        """The system's text for the error that Linux words `linux_text`."""
        return WINE_TEXTS[linux_text] if self.windows else linux_text


# Wine's words for the errors that Linux words as the keys.
WINE_TEXTS = {
    "Permission denied": "Access denied.",
    "No space left on device": "Disk full.",
    "Bad file descriptor": "Invalid function.",
    "Broken pipe": "Pipe closed.",
    # A file another run holds as its sole writer.
    "Resource temporarily unavailable": "Sharing violation.",
}

PLATFORM = Platform()

# Why a test of calls interposed with LD_PRELOAD skips on the portable build.
STATIC_PROGRAM = ("velk is a static program (the portable build): LD_PRELOAD reaches no call of it, "
                  "so the interposed calls run against the Debian build alone")


def static_program(path):
    """Whether the program file at `path` is an ELF program without a
    program interpreter (no PT_INTERP header): a static program, which no
    loader starts and no preloaded library reaches.  A Windows program is
    none."""
    with open(path, "rb") as program:
        header = program.read(64)
        if header[:5] != b"\x7fELF\x02":  # 64-bit ELF
            return False
        order = "<" if header[5] == 1 else ">"
        offset, = struct.unpack_from(order + "Q", header, 32)
        size, count = struct.unpack_from(order + "HH", header, 54)
        program.seek(offset)
        table = program.read(size * count)
    pt_interp = 3
    return all(struct.unpack_from(order + "I", table, i * size)[0] != pt_interp for i in range(count))


def velk_command(path):
    """The words that run the program file at `path` (velk, or a copy of
    it) as a test starts it itself: the emulator's words come first."""
    return PLATFORM.emulator + [path]


def velk_environment(environment):
    """The environment that gives a program started with velk_command the
    variables `environment`: Platform.environment."""
    return PLATFORM.environment(environment)


def launcher_status(status_file):
    """The whole exit status that the Windows launcher wrote: the file's
    last line.  The lines before it say which starts Wine refused and were
    retried; they go to the test's output."""
    with open(status_file) as written:
        lines = written.read().splitlines()
    if not lines:
        raise RuntimeError("the launcher ended without a status in " + status_file)
    *notes, status = lines
    for note in notes:
        print(note, file=sys.stderr)
    return int(status, 16)


def fill(fd):
    """Writes into the pipe or FIFO `fd` until it is full, then makes `fd`
    blocking; returns what it wrote."""
    os.set_blocking(fd, False)
    filler = b""
    try:
        while True:
            filler += b"x" * os.write(fd, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(fd, True)
    return filler


def run_velk(velk, files=None, stdin=b"", stdout_path=None, limits=(), unprivileged=False,
             file_modes=None, directory_mode=None, environment=None, arguments=(), folder=None,
             folders=(), timeout=30, prepare=None, streams_to_files=None, stderr_closed=False):
    """Runs velk once in a new temporary directory.

    files: name -> bytes written into the directory before the run.
    stdin: bytes (fed through a pipe whose writing end is then closed),
        STDIN_CLOSED (descriptor 0 closed), STDIN_DEVNULL, or an open file,
        shared with velk as it is (its offset too).
    stdout_path: a path to open as standard output instead of capturing it
        (stdout is then b"").
    limits: (resource, soft_and_hard_limit) pairs set in the child.
    unprivileged: run without root's permissions: as user and group 65534
        when the test runs as root, the directory then made writable for
        everyone unless directory_mode says otherwise; else as the test's
        own user.
    file_modes: name -> mode applied after the files are written.
    prepare: a function called with the directory's path once the files
        and modes are in place, before the run (to make links, say).
    streams_to_files: 1 or 2 (standard output or error) -> (name, mode): a
        file of the directory opened with that mode ("wb" as the shell's
        `>`, "ab" as its `>>`) as that stream, whose bytes then stay out of
        the Run's stdout or stderr.
    stderr_closed: descriptor 2 closed, as the shell's `2>&-` leaves it.
    environment: velk's whole environment, in place of the test's own.
    arguments: the words after the program's name on its command line.
    folder: the name (bytes) of a folder made in the new directory, in which
        velk runs and the files are written.
    folders: names of empty folders made beside the files.
    Returns a Run with stdout and stderr bytes, the exit status, the regular
    files left in the directory (name -> bytes) and the directory's real path.
    """
    # Under Wine every program runs unprivileged already.
    drop_root = unprivileged and AS_ROOT and not PLATFORM.windows
    top = os.path.realpath(tempfile.mkdtemp(prefix="velk-e2e-"))
    directory = top
    try:
        if folder is not None:
            os.chmod(top, 0o755)
            directory = os.path.join(top, os.fsdecode(folder))
            os.mkdir(directory)
        for name, data in (files or {}).items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(data)
        for name in folders:
            os.mkdir(os.path.join(directory, name))
        # Wine runs every program unprivileged: the directory and its files
        # are everyone's, as the user's own would be.
        for name in (files or {}) if PLATFORM.windows else ():
            os.chmod(os.path.join(directory, name), 0o666)
        for name, mode in (file_modes or {}).items():
            os.chmod(os.path.join(directory, name), mode)
        if directory_mode is not None:
            os.chmod(directory, directory_mode)
        elif drop_root or PLATFORM.windows:
            os.chmod(directory, 0o777)
        status_directory = tempfile.mkdtemp(prefix="velk-status-")
        os.chmod(status_directory, 0o777)  # Wine's launcher runs unprivileged
        if prepare:
            prepare(directory)

        status_file = os.path.join(status_directory, "status")
        platform, program = PLATFORM, os.path.realpath(velk)
        if drop_root and PLATFORM.emulator:
            platform, program = PLATFORM.copied_for_others(status_directory, program)
        command = platform.command(program, status_file) + list(arguments)
        if drop_root:
            command = list(UNPRIVILEGED) + command

        def prepare_child():
            for which, value in limits:
                resource.setrlimit(which, (value, value))
            if stdin == STDIN_CLOSED:
                os.close(0)
            if stderr_closed:
                os.close(2)

        if stdin == STDIN_CLOSED:
            stdin_arg = None  # inherited, then closed in the child
        elif stdin == STDIN_DEVNULL:
            stdin_arg = subprocess.DEVNULL
        elif hasattr(stdin, "fileno"):
            stdin_arg = stdin
        else:
            stdin_arg = subprocess.PIPE
        stream_files = {number: open(os.path.join(directory, name), mode)
                        for number, (name, mode) in (streams_to_files or {}).items()}
        if stdout_path:
            stream_files[1] = open(stdout_path, "wb")
        try:
            process = subprocess.Popen(command, cwd=directory, stdin=stdin_arg,
                                       stdout=stream_files.get(1, subprocess.PIPE),
                                       stderr=None if stderr_closed else stream_files.get(2, subprocess.PIPE),
                                       preexec_fn=prepare_child,
                                       env=os.environ if environment is None else PLATFORM.environment(environment))
            try:
                out, err = process.communicate(
                    input=stdin if isinstance(stdin, bytes) else None, timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise
        finally:
            for opened in stream_files.values():
                opened.close()

        os.chmod(directory, 0o700)
        left = {}
        for name in sorted(os.listdir(directory)):
            path = os.path.join(directory, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as source:
                    left[name] = source.read()
        return Run(out or b"", err or b"", PLATFORM.status(process.returncode, status_file), left, directory)
    finally:
        shutil.rmtree(top, ignore_errors=True)
        shutil.rmtree(status_directory, ignore_errors=True)


def severe_line(number, text):
    """The message line of a severe condition."""
    return b"velk: severe (%d): %s\r\n" % (number, text.encode())


def channel_message(number, template, unit, name):
    """A severe message line whose template names a channel."""
    return severe_line(number, "%s, unit %d, file %s" % (template, unit, name))


TracebackRow = collections.namedtuple("TracebackRow", "image pc routine line source")


def traceback_rows(stderr):
    """The rows of the traceback that ends a report, by their columns."""
    rows = stderr.split(TRACEBACK_HEADER, 1)[1].decode("ascii").split("\n")[:-1]
    return [TracebackRow(row[:17].rstrip(), row[19:27], row[29:46].rstrip(), row[48:58].strip(),
                         row[60:]) for row in rows]


def system_text_line(text):
    """The system-text line for the error that Linux words `text`."""
    return b"velk: " + PLATFORM.system_text(text).encode("ascii") + b"\r\n"


def path_in(run, name):
    """The full path that messages show for `name` in the run's directory."""
    return PLATFORM.path(run.directory, name)


# Delays (milliseconds) at which a console event is sent into a failure's
# report, from at once to after the report is out.
EVENT_DELAYS_MS = (0, 2, 5, 10, 20, 35, 50, 70, 100)


class VelkTestCase(unittest.TestCase):
    """Base class: knows the binary and compares runs byte for byte."""

    velk = None
    maxDiff = None
    # Whether each test of the class is a part of its own (see parts).
    each_test_apart = False

    def run_velk(self, **options):
        return run_velk(self.velk, **options)

    def skip_on_windows(self, reason):
        """For a test of what only POSIX has; says why on Windows."""
        if PLATFORM.windows:
            self.skipTest(reason)

    def interposed_calls(self):
        """The library of interposed calls (tests/e2e/interposed_calls.c)
        for LD_PRELOAD; the test skips, saying why, where there is none or
        it cannot reach velk."""
        library = os.environ.get("VELK_INTERPOSED_CALLS")
        if not library:
            self.skipTest("the interposed-calls library is not built (sanitizer builds)")
        if static_program(self.velk):
            self.skipTest(STATIC_PROGRAM)
        return library

    def skip_under_emulator(self, reason):
        """For a test that the emulator cannot host (CONTRIBUTING.md lists
        them); says why under it."""
        if PLATFORM.emulated:
            self.skipTest("under the emulator: " + reason)

    def assertCleanEnd(self, run):
        self.assertEqual(run.stderr, b"")
        self.assertEqual(run.status, 0)

    def assertFailureOrEvent(self, err, status, head, number, event_line, event_status):
        """A run with a severe failure and a console event: when the event
        came first, its report alone and its status; else the failure's
        lines `head` come first whatever the event cut short, then the
        whole traceback with the failure's status, or, when the event cut
        the end short, as much of the traceback as was out, with the
        event's status."""
        if err == event_line and status == event_status:
            return
        self.assertEqual(err[:len(head)], head, "the failure's lines are lost")
        rest = err[len(head):]
        self.assertIn(status, (PLATFORM.severe_status(number), event_status), err)
        if status == PLATFORM.severe_status(number):
            self.assertTrue(rest.startswith(TRACEBACK_HEADER) and rest.endswith(b"\n"), err)
        else:
            self.assertTrue(rest == b"" or rest.startswith(TRACEBACK_HEADER), err)

    def assertSevere(self, run, number, message_line, system_text=None):
        """The report is the message line (after the system-text line, when
        given), then the traceback's header row; the exit status is the low
        8 bits of the condition code, that is, the message number (the whole
        code on Windows)."""
        head = (system_text_line(system_text) if system_text else b"") + message_line
        self.assertEqual(run.stderr[:len(head) + len(TRACEBACK_HEADER)], head + TRACEBACK_HEADER)
        self.assertEqual(run.status, PLATFORM.severe_status(number))


# The words that ask a module for its parts in place of running them.
LIST_PARTS = "--parts"


def parts():
    """The names of the running module's parts, in the order they are
    written: each test class, or each test of a class whose
    `each_test_apart` is true.  CMake registers each part of a long module
    as a test of its own, so that ctest -j runs them side by side."""
    module = sys.modules["__main__"]
    loader = unittest.TestLoader()
    names = []
    for case in vars(module).values():
        if isinstance(case, type) and issubclass(case, unittest.TestCase) and case.__module__ == module.__name__:
            tests = loader.getTestCaseNames(case)
            if getattr(case, "each_test_apart", False):
                names += ["%s.%s" % (case.__name__, test) for test in tests]
            elif tests:
                names.append(case.__name__)
    return names


def main():
    """Takes the binary's path from argv[1], then the words that run it on
    another platform (--prefix WORD... --) or under an emulator
    (--emulator WORD... --) or a launcher that runs it itself (--launcher
    WORD... --), and runs the module's tests (those named after
    them, as unittest takes names).  With --parts alone, prints the
    module's parts instead, one a line.  Where CMake registered the parts,
    VELK_E2E_PARTS holds them as it listed them: a part added or renamed
    since then ends the run until CMake configures again, so that no test
    of the module goes unregistered."""
    global PLATFORM
    if sys.argv[1:] == [LIST_PARTS]:
        print("\n".join(parts()))
        return
    registered = os.environ.get("VELK_E2E_PARTS")
    if registered is not None and registered != ",".join(parts()):
        sys.exit("the module's parts are %s, but CMake registered %s: configure the build again"
                 % (",".join(parts()), registered))
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH_TO_VELK [--prefix WORD... -- | --emulator WORD... -- | --launcher WORD... --] "
                 "[unittest options]"
                 % sys.argv[0])
    VelkTestCase.velk = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and sys.argv[1] in ("--prefix", "--emulator", "--launcher"):
        end = sys.argv.index("--")
        words = sys.argv[2:end]
        if sys.argv[1] == "--prefix":
            PLATFORM = Platform(prefix=words)
        else:
            PLATFORM = Platform(emulator=words, emulated=sys.argv[1] == "--emulator")
        del sys.argv[1:end + 1]
    run_cases()

