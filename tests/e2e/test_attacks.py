"""velk run as a hostile system runs it: a file-size limit, a nearly full
file system, non-blocking standard descriptors, a FIFO for the fault file, a
standard error that blocks the report, a program file deleted while it runs.
"""

import fcntl
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import velk_expected as ex
from pty_session import TerminalSession
from velk_run import (AS_ROOT, EVENT_DELAYS_MS, TRACEBACK_HEADER, UNPRIVILEGED, VelkTestCase, channel_message,
                      main, path_in, system_text_line, traceback_rows)

THOUSAND = [ex.Fault(i, 5.0 + (i % 30) / 10, float(1 + i % 97)) for i in range(1, 1001)]
THOUSAND_CONTENT = ex.fault_file(THOUSAND)
THOUSAND_CONSOLE, THOUSAND_RESULT = ex.choice_one_run(THOUSAND)
SHORT_TABLE = b"5\nh\nh\nh\n1 0 0 0 0 7.0 0 10.0\n"


def read_until(fd, end, shown=b""):
    """Reads `fd` until what was read holds `end`; returns all of it."""
    while end not in shown:
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError("ended before %r; read %r" % (end, shown[-200:]))
        shown += chunk
    return shown


class FileSizeLimit(VelkTestCase):
    def test_result_file_beyond_the_limit_is_reported_and_whole(self):
        # As `ulimit -f 4`: the write that crosses the limit is taken in part
        # and the next one fails with EFBIG; the death by SIGXFSZ is not taken.
        with tempfile.TemporaryDirectory(prefix="velk-stdout-") as elsewhere:
            for stdout_path in (None, os.path.join(elsewhere, "console.txt")):
                with self.subTest(stdout="file" if stdout_path else "pipe"):
                    run = self.run_velk(files={ex.FAULT_FILE: THOUSAND_CONTENT}, stdin=b"1\n\n",
                                        stdout_path=stdout_path,
                                        limits=[(resource.RLIMIT_FSIZE, 4096)])
                    self.assertSevere(run, 38, channel_message(38, "error during write", 99,
                                                               path_in(run, ex.RESULT_FILE)),
                                      system_text="File too large")
                    result = run.files[ex.RESULT_FILE]
                    self.assertTrue(THOUSAND_RESULT.startswith(result) and result.endswith(b"\r\n"))
                    self.assertGreater(len(result), 4096 - 40)
                    if stdout_path:
                        with open(stdout_path, "rb") as console:
                            self.assertTrue(THOUSAND_CONSOLE.startswith(console.read()))


# Mounts a tmpfs of $5 bytes on $1, unmounted when the script ends; links
# the fault file $2 into it; runs velk ($3) there with the NAME=VALUE words
# after $5 in its environment, and copies the result file out to $4.  The
# status is velk's (128 plus the signal's number when a signal ended it).
FULL_RUN_SCRIPT = """
set -e
mount=$1 velk=$3 copied=$4
mount -t tmpfs -o size="$5" tmpfs "$mount"
trap 'cd / && umount "$mount"' EXIT
ln -s "$2" "$mount/%s"
cd "$mount"
shift 5
status=0
env "$@" "$velk" || status=$?
cp "%s" "$copied"
exit $status
""" % (ex.FAULT_FILE, ex.RESULT_FILE)


def where_a_tmpfs_mounts():
    """The words that run a command where it may mount a tmpfs: none as
    root; else a mount namespace in a user namespace in which the user is
    root, whose mounts end with it.  Raises unittest.SkipTest where the
    system refuses that."""
    if AS_ROOT:
        return []
    command = ["unshare", "--user", "--map-root-user", "--mount"]
    probe = subprocess.run(command + ["mount", "-t", "tmpfs", "tmpfs", "/mnt"], capture_output=True)
    if probe.returncode != 0:
        raise unittest.SkipTest("mounting a tmpfs needs root or an unprivileged user namespace, "
                                "which this system refuses (%s)" %
                                probe.stderr.decode(errors="replace").strip())
    return command


class NearlyFullFileSystem(VelkTestCase):
    def run_on_small_tmpfs(self, size, environment=()):
        """Runs velk with its result file on a tmpfs of `size` bytes, which
        the result file fills (the table lies outside it), with the
        variables `environment` (NAME=VALUE words) set for velk alone.
        Returns the finished process, the result file's bytes and the
        mount's path."""
        command = where_a_tmpfs_mounts()
        with tempfile.TemporaryDirectory(prefix="velk-full-") as outside:
            outside = os.path.realpath(outside)
            table = os.path.join(outside, ex.FAULT_FILE)
            with open(table, "wb") as out:
                out.write(THOUSAND_CONTENT)
            mount = os.path.join(outside, "small")
            os.mkdir(mount)
            copied = os.path.join(outside, "result-copy")
            process = subprocess.run(command + ["sh", "-c", FULL_RUN_SCRIPT, "sh", mount, table,
                                                os.path.realpath(self.velk), copied, str(size),
                                                *environment],
                                     input=b"1\n\n", capture_output=True, timeout=60)
            left_mounted = os.path.ismount(mount)
            if left_mounted:
                subprocess.run(["umount", "--lazy", mount], check=True)
            self.assertFalse(left_mounted, "the tmpfs was left mounted")
            self.assertTrue(os.path.exists(copied), process.stderr.decode(errors="replace"))
            with open(copied, "rb") as source:
                result = source.read()
        return process, result, mount

    def assertWholeRecords(self, result, size):
        self.assertTrue(THOUSAND_RESULT.startswith(result) and result.endswith(b"\r\n"), result[-80:])
        self.assertGreater(len(result), size - 40)

    def test_a_record_taken_in_part_is_cut_back(self):
        process, result, mount = self.run_on_small_tmpfs(4096)
        head = (b"velk: No space left on device\r\n" +
                channel_message(38, "error during write", 99, os.path.join(mount, ex.RESULT_FILE)))
        self.assertEqual(process.stderr[:len(head) + len(TRACEBACK_HEADER)], head + TRACEBACK_HEADER)
        self.assertEqual(process.returncode, 38)
        self.assertWholeRecords(result, 4096)

    def test_control_c_at_the_cut_back_waits_for_it(self):
        # The interrupt is raised as the torn record's cut-back begins (the
        # second ftruncate; the first empties the file at its open): it is
        # taken once the cut is made, so the file holds whole records only.
        library = os.environ.get("VELK_INTERPOSED_CALLS")
        if not library:
            self.skipTest("the interposed-calls library is not built (sanitizer builds)")
        environment = ("LD_PRELOAD=" + library, "VELK_CALLS_RAISE=ftruncate:2:%d" % signal.SIGINT)
        process, result, _ = self.run_on_small_tmpfs(16384, environment)
        self.assertEqual(process.stderr, b"velk: error (200): program aborting due to control-C event\r\n")
        self.assertEqual(process.returncode, 128 + signal.SIGINT)
        self.assertWholeRecords(result, 16384)


class NonBlockingStandardDescriptors(VelkTestCase):
    def test_standard_input_with_nothing_typed_yet(self):
        with tempfile.TemporaryDirectory(prefix="velk-nonblocking-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(THOUSAND_CONTENT)
            reading, writing = os.pipe()
            os.set_blocking(reading, False)  # shared with velk's descriptor 0
            process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory, stdin=reading,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.close(reading)
            shown = read_until(process.stdout.fileno(), ex.MENU)
            time.sleep(0.2)  # velk waits for the choice with nothing to read
            os.write(writing, b"1\n")
            shown = read_until(process.stdout.fileno(), ex.CLOSING_RULE.encode() + b"\r\n", shown)
            time.sleep(0.2)
            os.write(writing, b"\n")
            os.close(writing)
            out, err = process.communicate(timeout=60)
        self.assertEqual(shown + out, THOUSAND_CONSOLE)
        self.assertEqual((err, process.returncode), (b"", 0))

    def test_standard_output_with_a_slow_reader(self):
        faults = [ex.Fault(i % 100, 5.0 + (i % 30) / 10, float(1 + i % 97)) for i in range(1, 100001)]
        console, result = ex.choice_one_run(faults)
        with tempfile.TemporaryDirectory(prefix="velk-nonblocking-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(ex.fault_file(faults))
            reading, writing = os.pipe()
            os.set_blocking(writing, False)  # shared with velk's descriptor 1
            process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory,
                                       stdin=subprocess.PIPE, stdout=writing, stderr=subprocess.PIPE)
            os.close(writing)
            process.stdin.write(b"1\n\n")
            process.stdin.close()
            shown = []
            while True:
                chunk = os.read(reading, 16384)
                if not chunk:
                    break
                shown.append(chunk)
                time.sleep(0.002)  # slower than velk writes: it meets a full pipe
            os.close(reading)
            err = process.stderr.read()
            process.wait(timeout=60)
            with open(os.path.join(directory, ex.RESULT_FILE), "rb") as source:
                written = source.read()
        self.assertEqual(b"".join(shown), console)
        self.assertEqual(written, result)
        self.assertEqual((err, process.returncode), (b"", 0))


class FifoFaultFile(VelkTestCase):
    def run_with_fifo(self, content):
        with tempfile.TemporaryDirectory(prefix="velk-fifo-") as directory:
            fifo = os.path.join(directory, ex.FAULT_FILE)
            os.mkfifo(fifo)
            process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            with open(fifo, "wb") as writer:  # waits for velk to open it
                writer.write(content)
            out, err = process.communicate(b"1\n\n", timeout=30)
            with open(os.path.join(directory, ex.RESULT_FILE), "rb") as source:
                result = source.read()
        return out, err, process.returncode, result, fifo

    def test_a_short_table_ends_at_the_writers_end(self):
        out, err, status, result, fifo = self.run_with_fifo(SHORT_TABLE)
        head = channel_message(24, "end-of-file during read", 1, os.path.realpath(fifo))
        self.assertEqual(err[:len(head) + len(TRACEBACK_HEADER)], head + TRACEBACK_HEADER)
        self.assertEqual((out, status, result), (b"", 24, b""))

    def test_a_whole_table_runs(self):
        faults = THOUSAND[:5]
        out, err, status, result, _ = self.run_with_fifo(ex.fault_file(faults))
        self.assertEqual((out, result), ex.choice_one_run(faults))
        self.assertEqual((err, status), (b"", 0))


class EventWhileTheReportIsBlocked(VelkTestCase):
    def test_the_event_ends_the_run_at_once(self):
        for signal_number, status in ((signal.SIGINT, -signal.SIGINT), (signal.SIGQUIT, 1),
                                      (signal.SIGHUP, 2)):
            with self.subTest(signal=signal_number), \
                    tempfile.TemporaryDirectory(prefix="velk-blocked-") as directory:
                reading, writing = os.pipe()
                os.set_blocking(writing, False)
                filler = b""
                try:
                    while True:
                        filler += b"x" * os.write(writing, b"x" * 4096)
                except BlockingIOError:
                    pass
                os.set_blocking(writing, True)
                # No fault file: message 24, whose report cannot get out.
                process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=writing)
                os.close(writing)
                wait_until_writing(self, process.pid, 2)  # the report
                process.send_signal(signal_number)
                try:
                    process.wait(timeout=10)
                finally:
                    process.kill()
                    process.communicate()
                self.assertEqual(process.returncode, status)
                left = b""
                while True:
                    chunk = os.read(reading, 65536)
                    if not chunk:
                        break
                    left += chunk
                os.close(reading)
                self.assertEqual(left, filler)


class EventWithStandardErrorOnAStalledFifo(VelkTestCase):
    def test_control_c_ends_the_run_within_the_bound_and_a_second_at_once(self):
        # velk > fifo 2>&1 with a reader that reads nothing: the menu's
        # write waits on the full FIFO, and control-C's line cannot go out.
        # The event waits for standard error a bounded time and drops its
        # line; a second control-C while it waits ends the run at once.
        # The timeouts tell an end from none, not how fast it is.
        for presses in (1, 2):
            with self.subTest(presses=presses), \
                    tempfile.TemporaryDirectory(prefix="velk-stalled-") as directory:
                fifo = os.path.join(directory, "fifo")
                os.mkfifo(fifo)
                reading = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                writing = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                filler = b""
                try:
                    while True:
                        filler += b"x" * os.write(writing, b"x" * 4096)
                except BlockingIOError:
                    pass
                os.set_blocking(writing, True)
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ex.fault_file(THOUSAND[:5]))
                process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory,
                                           stdin=subprocess.PIPE, stdout=writing, stderr=writing)
                os.close(writing)
                try:
                    wait_until_writing(self, process.pid, 1)  # the menu
                    process.send_signal(signal.SIGINT)
                    if presses == 2:
                        wait_until_writing(self, process.pid, 2)  # the event's wait
                        process.send_signal(signal.SIGINT)
                    process.wait(timeout=1 if presses == 2 else 30)
                finally:
                    process.kill()
                    process.communicate()
                self.assertEqual(process.returncode, -signal.SIGINT)
                left = b""
                while True:
                    chunk = os.read(reading, 65536)
                    if not chunk:
                        break
                    left += chunk
                os.close(reading)
                self.assertEqual(left, filler)

class EventWithAnswersFromAFile(VelkTestCase):
    def test_the_event_leaves_standard_input_after_the_last_record(self):
        # The console is a full pipe, so the run waits in the BOORE block
        # with the choice consumed and the rest read ahead; control-C then
        # ends it, and the pause's answer and what follows are left.
        with tempfile.TemporaryDirectory(prefix="velk-event-") as directory, \
                tempfile.TemporaryFile() as answers:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(THOUSAND_CONTENT)
            answers.write(b"1\n\nrest\n")
            answers.seek(0)
            reading, writing = os.pipe()
            fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, 4096)
            process = subprocess.Popen([os.path.realpath(self.velk)], cwd=directory, stdin=answers,
                                       stdout=writing, stderr=subprocess.PIPE)
            os.close(writing)
            try:
                wait_until_writing(self, process.pid, 1)
                process.send_signal(signal.SIGINT)
                err = process.communicate(timeout=30)[1]
            finally:
                process.kill()
                os.close(reading)
            self.assertEqual(process.returncode, -signal.SIGINT, err)
            self.assertEqual(os.read(answers.fileno(), 100), b"\nrest\n")


def wait_until_writing(test, pid, fd):
    """Until the process waits in a write to descriptor `fd`, or in a poll
    for it (poll, or ppoll: standard error waited for at the end)."""
    for _ in range(300):
        with open("/proc/%d/syscall" % pid) as source:
            call = source.read().split()
        if len(call) > 1 and (call[0] == "7" or (call[0] == "1" and call[1] == hex(fd)) or
                              (call[0] == "271" and fd == 2)):
            return
        time.sleep(0.02)
    test.fail("the write to descriptor %d never blocked" % fd)


class EventDuringTheFailuresReport(VelkTestCase):
    def test_a_hang_up_keeps_the_failures_lines(self):
        # Standard output on a full device fails the first record (message
        # 38); the terminal on standard input hangs up while the report is
        # made.
        head = system_text_line("No space left on device") + channel_message(
            38, "error during write", -1, "CONOUT$")
        for delay in EVENT_DELAYS_MS:
            with self.subTest(delay_ms=delay), \
                    tempfile.TemporaryDirectory(prefix="velk-report-") as directory, \
                    open("/dev/full", "wb") as full:
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ex.fault_file(THOUSAND[:5]))
                session = TerminalSession([os.path.realpath(self.velk)], directory, stdout=full)
                self.assertTrue(session.wait_until_taking(signal.SIGHUP), "velk never took the hang-up")
                time.sleep(delay / 1000)
                session.hang_up()
                err, status = session.finish()
                self.assertFailureOrEvent(
                    err, status, head, 38,
                    b"velk: error (200): program aborting due to window-CLOSE event\r\n", 2)

    def test_an_event_between_the_claim_and_the_lines_writes_them(self):
        # The answers end at the pause (message 24).  The interrupt is raised
        # at the give-back of standard input, the one system call between the
        # program's claim of the end and the write of its lines: the event
        # ends the run, and writes the failure's line itself, alone.
        library = os.environ.get("VELK_INTERPOSED_CALLS")
        if not library:
            self.skipTest("the interposed-calls library is not built (sanitizer builds)")
        with tempfile.TemporaryFile() as answers:
            answers.write(b"1\n")
            answers.seek(0)
            # The first lseek asks at the first block whether the input can seek.
            environment = dict(os.environ, LD_PRELOAD=library, VELK_CALLS_RAISE="lseek:2:%d" % signal.SIGINT)
            run = self.run_velk(files={ex.FAULT_FILE: SHORT_TABLE.replace(b"5", b"1", 1)}, stdin=answers,
                                environment=environment)
            self.assertEqual(os.lseek(answers.fileno(), 0, os.SEEK_CUR), 2)
        self.assertEqual(run.stderr, channel_message(24, "end-of-file during read", -4, "CONIN$"))
        self.assertEqual(run.status, -signal.SIGINT)

    def test_an_event_at_the_write_of_the_lines_comes_after_it(self):
        # The interrupt is raised at the write of the failure's lines, once
        # they are taken for it: the events are held off from the take to
        # the end of the write, so the lines are out and the event then ends
        # the run with its status, cutting the traceback short.
        library = os.environ.get("VELK_INTERPOSED_CALLS")
        if not library:
            self.skipTest("the interposed-calls library is not built (sanitizer builds)")
        for signal_number, status in ((signal.SIGINT, -signal.SIGINT), (signal.SIGQUIT, 1),
                                      (signal.SIGHUP, 2)):
            with self.subTest(signal=signal_number):
                environment = dict(os.environ, LD_PRELOAD=library,
                                   VELK_CALLS_RAISE="report:1:%d" % signal_number)
                run = self.run_velk(files={ex.FAULT_FILE: SHORT_TABLE.replace(b"5", b"1", 1)},
                                    stdin=b"1\n", environment=environment)
                self.assertEqual(run.stderr, channel_message(24, "end-of-file during read", -4, "CONIN$"))
                self.assertEqual(run.status, status)


class DeletedProgramFile(VelkTestCase):
    def test_the_image_column_names_the_file_without_the_suffix(self):
        with tempfile.TemporaryDirectory(prefix="velk-deleted-") as directory:
            copy = os.path.join(directory, "velkcopy")
            shutil.copy(os.path.realpath(self.velk), copy)
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(SHORT_TABLE.replace(b"5", b"1", 1))
            process = subprocess.Popen([copy], cwd=directory, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            read_until(process.stdout.fileno(), ex.MENU)
            os.unlink(copy)
            out, err = process.communicate(b"", timeout=30)
        self.assertEqual(process.returncode, 24)
        rows = err.split(b"\n")[2:]
        self.assertTrue(any(row.startswith(b"velkcopy ") for row in rows), err)
        self.assertNotIn(b"(deleted", err)


class ProgramFileOutOfReach(VelkTestCase):
    def test_the_traceback_names_the_routines_without_proc(self):
        # A tmpfs over /proc in a mount namespace of the run's own: the
        # program's file is found by the path it was started by.
        self.skip_on_windows("/proc is the Linux system's")
        namespace = ["unshare", "--mount"] if os.geteuid() == 0 else \
            ["unshare", "--user", "--map-root-user", "--mount"]
        if subprocess.run(namespace + ["true"], capture_output=True).returncode != 0:
            self.skipTest("this user may not make a mount namespace (%s)" % " ".join(namespace))
        with tempfile.TemporaryDirectory(prefix="velk-noproc-") as directory:
            process = subprocess.run(namespace + ["sh", "-c", 'mount -t tmpfs tmpfs /proc && exec "$0"',
                                                  os.path.realpath(self.velk)],
                                     cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=30)
        self.assertEqual(process.returncode, 24, process.stderr)
        rows = traceback_rows(process.stderr)
        named = [(row.image, row.routine, row.source) for row in rows if row.routine != "Unknown"]
        self.assertEqual(named, [("velk", "FAULT_DATAS", "fault_data.cc"), ("velk", "VELK", "velk.cc")])
        self.assertEqual(rows[0].image, "velk")

    def test_a_program_file_that_may_not_be_read_names_its_module_only(self):
        # Mode 711 run by another user (a file's owner reads it whatever
        # the mode but for 111): the debug information cannot be read, and
        # the rest of the report stands.
        self.skip_on_windows("file modes are the POSIX system's")
        root = AS_ROOT
        with tempfile.TemporaryDirectory(prefix="velk-unreadable-") as directory:
            os.chmod(directory, 0o777)
            copy = os.path.join(directory, "velkcopy")
            shutil.copy(os.path.realpath(self.velk), copy)
            os.chmod(copy, 0o711 if root else 0o111)
            process = subprocess.run((list(UNPRIVILEGED) if root else []) + [copy], cwd=directory,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(process.returncode, 24, process.stderr)
        rows = traceback_rows(process.stderr)
        self.assertEqual([row.routine for row in rows], ["Unknown"] * len(rows))
        self.assertEqual(rows[0].image, "velkcopy")


if __name__ == "__main__":
    main()
