"""velk run as a hostile system runs it: a file-size limit, a nearly full
file system, non-blocking standard descriptors, a FIFO for the fault file, a
standard error that blocks the report, a program file deleted while it runs,
a file or FIFO at the name the loader gives the kernel's module, links
planted at the two fixed names.
"""

import contextlib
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
                      fill, main, path_in, system_text_line, traceback_rows, velk_command, velk_environment)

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


def read_to_end(fd):
    """Reads `fd` until its writers have closed it; returns all of it."""
    left = b""
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return left
        left += chunk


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

    def test_a_torn_first_record_is_cut_back_to_an_empty_file(self):
        # The first record, " 1)  BOORE :" and its line end, is 14 bytes:
        # 10 of them are taken, and all 10 are cut off again.
        run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THOUSAND[:1])}, stdin=b"1\n\n",
                            limits=[(resource.RLIMIT_FSIZE, 10)])
        self.assertSevere(run, 38, channel_message(38, "error during write", 99, path_in(run, ex.RESULT_FILE)),
                          system_text="File too large")
        self.assertEqual(run.files[ex.RESULT_FILE], b"")


# Mounts a tmpfs of $5 bytes on $1 (in the mount namespace the script runs
# in, which ends with it); links the fault file $2 into it; runs velk ($3)
# there with the NAME=VALUE words after $5 in its environment, and copies
# the result file out to $4.  The status is velk's (128 plus the signal's
# number when a signal ended it).
FULL_RUN_SCRIPT = """
set -e
mount=$1 copied=$3
mount -t tmpfs -o size="$4" tmpfs "$mount"
ln -s "$2" "$mount/%s"
cd "$mount"
shift 4
status=0
env "$@" || status=$?
cp "%s" "$copied"
exit $status
""" % (ex.FAULT_FILE, ex.RESULT_FILE)


def in_a_mount_namespace():
    """The words that run a command in a mount namespace of its own, where
    it may mount a tmpfs that ends with the namespace (never in the
    machine's, where a killed run would leave it): as root, a plain one;
    else one in a user namespace in which the user is root.  Raises
    unittest.SkipTest where the system refuses that."""
    if AS_ROOT:
        command = ["unshare", "--mount"]
    else:
        command = ["unshare", "--user", "--map-root-user", "--mount"]
    probe = subprocess.run(command + ["mount", "-t", "tmpfs", "tmpfs", "/mnt"], capture_output=True)
    if probe.returncode != 0:
        raise unittest.SkipTest("mounting a tmpfs needs a mount namespace (%s), which this system "
                                "refuses (%s)" % (" ".join(command),
                                                  probe.stderr.decode(errors="replace").strip()))
    return command


class NearlyFullFileSystem(VelkTestCase):
    def run_on_small_tmpfs(self, size, environment=None):
        """Runs velk with its result file on a tmpfs of `size` bytes, which
        the result file fills (the table lies outside it), with the
        variables `environment` (a dict) set for velk alone.
        Returns the finished process, the result file's bytes and the
        mount's path."""
        command = in_a_mount_namespace()
        with tempfile.TemporaryDirectory(prefix="velk-full-") as outside:
            outside = os.path.realpath(outside)
            table = os.path.join(outside, ex.FAULT_FILE)
            with open(table, "wb") as out:
                out.write(THOUSAND_CONTENT)
            mount = os.path.join(outside, "small")
            os.mkdir(mount)
            copied = os.path.join(outside, "result-copy")
            words = ["%s=%s" % item for item in (velk_environment(environment) or {}).items()]
            process = subprocess.run(command + ["sh", "-c", FULL_RUN_SCRIPT, "sh", mount, table, copied,
                                                str(size), *words,
                                                *velk_command(os.path.realpath(self.velk))],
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
        library = self.interposed_calls()
        environment = {"LD_PRELOAD": library, "VELK_CALLS_RAISE": "ftruncate:2:%d" % signal.SIGINT}
        process, result, _ = self.run_on_small_tmpfs(16384, environment)
        self.assertEqual(process.stderr, b"velk: error (200): program aborting due to control-C event\r\n")
        self.assertEqual(process.returncode, 128 + signal.SIGINT)
        self.assertWholeRecords(result, 16384)


class EventDuringAResultRecord(VelkTestCase):
    """A console event right after the system took a result record only in
    part: acted on once the record is whole, or once the torn piece is cut
    back, so the file holds whole records only."""

    def interposed(self, **variables):
        return dict(os.environ, LD_PRELOAD=self.interposed_calls(), **variables)

    def first_result_write(self, table):
        """The number of the first write to the result file among the run's
        writes (from 1)."""
        with tempfile.TemporaryDirectory(prefix="velk-calls-") as directory:
            log = os.path.join(directory, "calls")
            run = self.run_velk(files={ex.FAULT_FILE: table}, stdin=b"1\n\n",
                                environment=self.interposed(VELK_CALLS_LOG=log))
            self.assertCleanEnd(run)
            with open(log) as source:
                lines = source.read().split("\n")
        result_fd = next(line.split(" ")[1] for line in lines
                         if line.startswith("open ") and os.path.basename(line.split(" ", 2)[2]) == ex.RESULT_FILE)
        writes = [line.split(" ")[1] for line in lines if line.startswith("write ")]
        return writes.index(result_fd) + 1

    def test_an_event_after_a_partial_write(self):
        # The first record, " 1)  BOORE :" and its line end, is 14 bytes.
        # Taken in part (half of it, then the rest): the event waits for
        # the rest.  Taken in part at the file-size limit (10 bytes, then
        # EFBIG): the event waits for the piece to be cut off.
        table = ex.fault_file(THOUSAND[:1])
        console, result = ex.choice_one_run(THOUSAND[:1])
        first_record = result[:result.index(b"\r\n") + 2]
        at = self.first_result_write(table)
        for how, limits, fail, left in (("half, then the rest", [], "write:%d:0" % at, first_record),
                                        ("to the file-size limit", [(resource.RLIMIT_FSIZE, 10)], None, b"")):
            for signal_number, word, status in ((signal.SIGINT, b"control-C", -signal.SIGINT),
                                                (signal.SIGHUP, b"window-CLOSE", 2)):
                with self.subTest(how=how, word=word):
                    variables = {"VELK_CALLS_RAISE_AFTER": "write:%d:%d" % (at, signal_number)}
                    if fail:
                        variables["VELK_CALLS_FAIL"] = fail
                    run = self.run_velk(files={ex.FAULT_FILE: table}, stdin=b"1\n\n", limits=limits,
                                        environment=self.interposed(**variables))
                    self.assertEqual(run.stderr, b"velk: error (200): program aborting due to %s event\r\n" % word)
                    self.assertEqual(run.status, status)
                    self.assertEqual(run.files[ex.RESULT_FILE], left)
                    self.assertTrue(console.startswith(run.stdout), run.stdout)


class NonBlockingStandardDescriptors(VelkTestCase):
    def test_standard_input_with_nothing_typed_yet(self):
        with tempfile.TemporaryDirectory(prefix="velk-nonblocking-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(THOUSAND_CONTENT)
            reading, writing = os.pipe()
            os.set_blocking(reading, False)  # shared with velk's descriptor 0
            process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory, stdin=reading,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.close(reading)
            shown = read_until(process.stdout.fileno(), ex.MENU)
            wait_until_reading(self, process.pid, 0)  # the choice, with nothing to read
            os.write(writing, b"1\n")
            shown = read_until(process.stdout.fileno(), ex.CLOSING_RULE.encode() + b"\r\n", shown)
            wait_until_reading(self, process.pid, 0)  # the pause's answer
            os.write(writing, b"\n")
            os.close(writing)
            out, err = process.communicate(timeout=60)
        self.assertEqual(shown + out, THOUSAND_CONSOLE)
        self.assertEqual((err, process.returncode), (b"", 0))

    def test_standard_output_with_a_slow_reader(self):
        reading, writing = os.pipe()
        os.set_blocking(writing, False)  # shared with velk's descriptor 1
        # Enough faults for a console of twice what the pipe holds: velk
        # meets it full, and has more to write once it has room again.
        capacity = fcntl.fcntl(writing, fcntl.F_GETPIPE_SZ)
        line = len(ex.choice_one_run(THOUSAND[:2])[0]) - len(ex.choice_one_run(THOUSAND[:1])[0])
        faults = [ex.Fault(i % 100, 5.0 + (i % 30) / 10, float(1 + i % 97))
                  for i in range(1, 2 * capacity // line + 2)]
        console, result = ex.choice_one_run(faults)
        self.assertGreater(len(console), 2 * capacity)
        with tempfile.TemporaryDirectory(prefix="velk-nonblocking-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(ex.fault_file(faults))
            reading, writing = os.pipe()
            os.set_blocking(writing, False)  # shared with velk's descriptor 1
            process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory,
                                       stdin=subprocess.PIPE, stdout=writing, stderr=subprocess.PIPE)
            os.close(writing)
            process.stdin.write(b"1\n\n")
            process.stdin.close()
            # Nothing is read until velk waits for room in the full pipe.
            wait_until_writing(self, process.pid, 1)
            shown = []
            while True:
                chunk = os.read(reading, 16384)
                if not chunk:
                    break
                shown.append(chunk)
            os.close(reading)
            err = process.stderr.read()
            process.stderr.close()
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
            process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory,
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


NOBODY = 65534  # the unprivileged user that runs velk where a test drops root
THIRD = 65533  # a user who is neither the running one nor the folder's owner
PLANTED_FAULTS = [ex.Fault(1, 7.0, 10.0)]
PLANTED_TABLE = ex.fault_file(PLANTED_FAULTS)
PLANTED_CONSOLE, PLANTED_RESULT = ex.choice_one_run(PLANTED_FAULTS)
OLD_TARGET = b"a file that only its owner may change\n"


def owned(path, owner):
    """Gives `path` (a link itself, not its target) to `owner`; None keeps it the test's."""
    if owner is not None:
        os.lchown(path, owner, owner)


def planting(links, folder_owner=None):
    """A run's preparation: the folder given to `folder_owner` (None keeps
    it the test's), then nobody makes each (name, target) link in it."""
    def prepare(directory):
        owned(directory, folder_owner)
        for name, target in links:
            subprocess.run(list(UNPRIVILEGED) + ["ln", "-s", target, name], cwd=directory, check=True)
    return prepare


def roots_file(folder):
    """A file in `folder` that only root may read or change: its path."""
    path = os.path.join(folder, "roots")
    with open(path, "wb") as out:
        out.write(OLD_TARGET)
    os.chmod(path, 0o600)
    return path


class PlantedLinks(VelkTestCase):
    """A link at a fixed name is followed only where nobody but the running
    user and the folder's owner could have made it; another's is refused
    (message 9, as a refused open) and never followed, not even to create
    its target.  Owners other than the test's own user need root to make."""

    def run_with_link(self, name, target, folder_mode, folder_owner, link_owner, as_nobody, files,
                      target_owner=None):
        def prepare(directory):
            owned(directory, folder_owner)
            if "target.txt" in files:
                os.chmod(os.path.join(directory, "target.txt"), 0o666)
                owned(os.path.join(directory, "target.txt"), target_owner)
            os.symlink(target, os.path.join(directory, name))
            owned(os.path.join(directory, name), link_owner)

        return self.run_velk(files=files, directory_mode=folder_mode, prepare=prepare, stdin=b"1\n\n",
                             unprivileged=as_nobody)

    def test_a_link_at_the_result_file(self):
        # (what, folder mode, folder owner, link owner, target owner, velk
        # as nobody, followed to a file there, followed to none); None is
        # the test's own user, as whom velk runs unless it runs as nobody.
        # A link of neither the running user nor root leads only to what
        # its owner owns: a file of the owner's, or a new file in a folder
        # of the owner's.
        cases = [
            ("another's in a sticky folder all may write", 0o1777, None, NOBODY, None, False, False, False),
            ("another's in a folder its group may write", 0o775, None, NOBODY, None, False, False, False),
            ("a third user's in another's folder", 0o755, NOBODY, THIRD, THIRD, False, False, False),
            ("the folder owner's in a sticky folder", 0o1777, None, None, None, True, True, True),
            ("the running user's in a sticky folder", 0o1777, None, NOBODY, None, True, True, True),
            ("the owner's in another's folder, to one's own file", 0o755, NOBODY, NOBODY, None, False, False,
             True),
            ("the owner's in another's folder, to the owner's file", 0o755, NOBODY, NOBODY, NOBODY, False, True,
             True),
            ("another's in a folder nobody else may write, to one's own file", 0o755, None, NOBODY, None, False,
             False, False),
            ("another's in a folder nobody else may write, to its owner's file", 0o755, None, NOBODY, NOBODY,
             False, True, False),
            ("one's own in a sticky folder of one's own", 0o1777, None, None, None, False, True, True),
            ("one's own in one's own folder", 0o755, None, None, None, False, True, True),
        ]
        for what, folder_mode, folder_owner, link_owner, target_owner, as_nobody, *followed_when in cases:
            for dangling, followed in zip((False, True), followed_when):
                with self.subTest(what, dangling=dangling):
                    if not AS_ROOT and (as_nobody or folder_owner or link_owner or target_owner):
                        self.skipTest("only root can make a link, a folder or a file of another user")
                    # A target in the folder, which the running user may write.
                    files = {ex.FAULT_FILE: PLANTED_TABLE}
                    if not dangling:
                        files["target.txt"] = OLD_TARGET
                    run = self.run_with_link(ex.RESULT_FILE, "target.txt", folder_mode, folder_owner,
                                             link_owner, as_nobody, files, target_owner)
                    if followed:
                        self.assertEqual((run.stdout, run.files),
                                         (PLANTED_CONSOLE, {ex.FAULT_FILE: PLANTED_TABLE,
                                                            "target.txt": PLANTED_RESULT}))
                        self.assertCleanEnd(run)
                    else:
                        self.assertEqual((run.stdout, run.files), (b"", files))
                        self.assertSevere(run, 9, channel_message(9, "permission to access file denied", 99,
                                                                  path_in(run, ex.RESULT_FILE)))

    def test_the_attack_as_found(self):
        # nobody plants links in a sticky folder that all may write, or in
        # a folder of nobody's own (755): to a file of root's, to a file
        # not there yet, to a FIFO (which would keep the run waiting, were
        # it followed), to a name in a 0700 folder of root's, to root's file
        # through that folder; root runs velk there.  Nothing is written or
        # created, nor waited for.
        if not AS_ROOT:
            self.skipTest("only root can run velk where another user has planted a link")
        with tempfile.TemporaryDirectory(prefix="velk-planted-") as elsewhere:
            roots = roots_file(elsewhere)
            new = os.path.join(elsewhere, "new")
            fifo = os.path.join(elsewhere, "fifo")
            os.mkfifo(fifo)
            root_only = os.path.join(elsewhere, "root-only")
            os.mkdir(root_only, 0o700)
            sticky, nobodys = (0o1777, None), (0o755, NOBODY)
            # (the folder's mode and owner, the links, the unit refused, the files left)
            cases = [
                (sticky, [(ex.RESULT_FILE, roots), (ex.FAULT_FILE, new)], 99, {}),
                (sticky, [(ex.FAULT_FILE, new)], 1, {ex.RESULT_FILE: b""}),
                (sticky, [(ex.FAULT_FILE, fifo)], 1, {ex.RESULT_FILE: b""}),
                # Whether the result file is the table is judged by the same
                # rules: the refused link reaches no file, so it is no "one file".
                (sticky, [(ex.FAULT_FILE, ex.RESULT_FILE)], 1, {ex.RESULT_FILE: b""}),
                (nobodys, [(ex.RESULT_FILE, roots)], 99, {}),
                (nobodys, [(ex.FAULT_FILE, fifo)], 1, {ex.RESULT_FILE: b""}),
                (nobodys, [(ex.FAULT_FILE, os.path.join(root_only, "nologin"))], 1, {ex.RESULT_FILE: b""}),
                (nobodys, [(ex.FAULT_FILE, os.path.join(root_only, "..", "roots"))], 1, {ex.RESULT_FILE: b""}),
            ]
            for (folder_mode, folder_owner), links, unit, left in cases:
                with self.subTest(folder=oct(folder_mode), links=links):
                    run = self.run_velk(directory_mode=folder_mode, stdin=b"1\n\n",
                                        prepare=planting(links, folder_owner))
                    self.assertEqual((run.stdout, run.files), (b"", left))
                    name = ex.RESULT_FILE if unit == 99 else ex.FAULT_FILE
                    self.assertSevere(run, 9, channel_message(9, "permission to access file denied", unit,
                                                              path_in(run, name)))
            with open(roots, "rb") as source:
                self.assertEqual(source.read(), OLD_TARGET)
            self.assertEqual(sorted(os.listdir(elsewhere)), ["fifo", "root-only", "roots"])
            self.assertEqual(os.listdir(root_only), [])

    def test_another_users_file_at_the_result_files_name(self):
        # (what, folder mode, folder owner, the file's owner, a FIFO,
        # written over): in a sticky folder that others or the group may
        # write, a file of neither the running user nor the folder's owner
        # is refused; a shared folder without the sticky bit keeps a
        # colleague's earlier result replaceable.
        if not AS_ROOT:
            self.skipTest("only root can make a file of another user")
        cases = [
            ("another's in a sticky folder all may write", 0o1777, None, NOBODY, False, False),
            ("another's FIFO in a sticky folder all may write", 0o1777, None, NOBODY, True, False),
            ("another's in a sticky folder its group may write", 0o1770, None, NOBODY, False, False),
            ("a third user's in another's sticky folder", 0o1777, NOBODY, THIRD, False, False),
            ("the folder owner's in a sticky folder", 0o1777, NOBODY, NOBODY, False, True),
            ("another's in a folder its group may write", 0o775, None, NOBODY, False, True),
            ("another's in a sticky folder only its owner may write", 0o1755, None, NOBODY, False, True),
        ]
        for what, folder_mode, folder_owner, file_owner, fifo, written in cases:
            with self.subTest(what):
                def prepare(directory):
                    owned(directory, folder_owner)
                    result = os.path.join(directory, ex.RESULT_FILE)
                    if fifo:
                        os.mkfifo(result, 0o666)
                    else:
                        with open(result, "wb") as out:
                            out.write(OLD_TARGET)
                        os.chmod(result, 0o666)
                    owned(result, file_owner)

                run = self.run_velk(files={ex.FAULT_FILE: PLANTED_TABLE}, directory_mode=folder_mode,
                                    prepare=prepare, stdin=b"1\n\n")
                if written:
                    self.assertEqual((run.stdout, run.files), (PLANTED_CONSOLE, {ex.FAULT_FILE: PLANTED_TABLE,
                                                                                 ex.RESULT_FILE: PLANTED_RESULT}))
                    self.assertCleanEnd(run)
                else:
                    left = {ex.FAULT_FILE: PLANTED_TABLE}
                    if not fifo:
                        left[ex.RESULT_FILE] = OLD_TARGET
                    self.assertEqual((run.stdout, run.files), (b"", left))
                    self.assertSevere(run, 9, channel_message(9, "permission to access file denied", 99,
                                                              path_in(run, ex.RESULT_FILE)))

    def test_each_link_on_the_way_is_judged(self):
        # One's own link in one's own folder, to a link that another user
        # planted in a sticky folder: the second is refused.
        if not AS_ROOT:
            self.skipTest("only root can make a link of another user")

        def prepare(directory):
            shared = os.path.join(directory, "shared")
            os.mkdir(shared)
            os.chmod(shared, 0o1777)
            os.symlink("../target.txt", os.path.join(shared, "planted"))
            owned(os.path.join(shared, "planted"), NOBODY)
            os.symlink("shared/planted", os.path.join(directory, ex.RESULT_FILE))

        run = self.run_velk(files={ex.FAULT_FILE: PLANTED_TABLE}, prepare=prepare, stdin=b"1\n\n")
        self.assertEqual((run.stdout, run.files), (b"", {ex.FAULT_FILE: PLANTED_TABLE}))
        self.assertSevere(run, 9, channel_message(9, "permission to access file denied", 99,
                                                  path_in(run, ex.RESULT_FILE)))


class EventWhileTheReportIsBlocked(VelkTestCase):
    def test_the_event_ends_the_run_at_once(self):
        # A run for each event, side by side, as each waits for its standard
        # error a bounded time.
        with contextlib.ExitStack() as cleanup:
            runs = []
            for signal_number, status in ((signal.SIGINT, -signal.SIGINT), (signal.SIGQUIT, 1),
                                          (signal.SIGHUP, 2)):
                directory = cleanup.enter_context(tempfile.TemporaryDirectory(prefix="velk-blocked-"))
                reading, writing = os.pipe()
                cleanup.callback(os.close, reading)
                filler = fill(writing)
                # No fault file: message 24, whose report cannot get out.
                process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=writing)
                cleanup.callback(process.communicate)
                cleanup.callback(process.kill)
                os.close(writing)
                runs.append((signal_number, status, process, reading, filler))
            for signal_number, _, process, _, _ in runs:
                with self.subTest(signal=signal_number):
                    wait_until_writing(self, process.pid, 2)  # the report
                    process.send_signal(signal_number)
            for signal_number, status, process, reading, filler in runs:
                with self.subTest(signal=signal_number):
                    try:
                        process.wait(timeout=10)
                    finally:
                        process.kill()
                        process.communicate()
                    self.assertEqual(process.returncode, status)
                    self.assertEqual(read_to_end(reading), filler)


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
                filler = fill(writing)
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ex.fault_file(THOUSAND[:5]))
                process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory,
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
                left = read_to_end(reading)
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
            process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory, stdin=answers,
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
    wait_until_waiting(test, pid, fd, "1", "write to")


def wait_until_reading(test, pid, fd):
    """Until the process waits in a read of descriptor `fd`, or in a poll
    for it (a non-blocking one)."""
    wait_until_waiting(test, pid, fd, "0", "read of")


def wait_until_waiting(test, pid, fd, transfer, words):
    for _ in range(300):
        with open("/proc/%d/syscall" % pid) as source:
            call = source.read().split()
        # poll (7) or ppoll (271): the program's own waits are poll's and
        # standard error's ppoll; under qemu-user the emulator makes a ppoll
        # of every poll.
        if len(call) > 1 and (call[0] in ("7", "271") or (call[0] == transfer and call[1] == hex(fd))):
            return
        time.sleep(0.02)
    test.fail("the %s descriptor %d never blocked" % (words, fd))


class HungUpTerminal(VelkTestCase):
    """A terminal whose other end has closed, with the hang-up signal
    ignored (as nohup leaves it): only the read tells the hang-up."""

    def test_pollhup_alone_is_window_close_and_holds_other_events_off(self):
        # tcgetattr still answers, as it does for a moment after the other
        # end closed: POLLHUP alone says the terminal hung up, so the read
        # that ends is window-CLOSE (2), not the end of input or a failed
        # read.  An interrupt raised as its line is written waits: the line
        # is whole and the status stays 2.
        library = self.interposed_calls()
        for second in (None, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(second=second and second.name), \
                    tempfile.TemporaryDirectory(prefix="velk-hung-up-") as directory:
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ex.fault_file(THOUSAND[:1]))
                environment = dict(os.environ, LD_PRELOAD=library, VELK_CALLS_TERMINAL_ANSWERS="1")
                if second is not None:
                    environment["VELK_CALLS_RAISE"] = "report:1:%d" % second
                session = TerminalSession(velk_command(os.path.realpath(self.velk)), directory,
                                          ignored=(signal.SIGHUP,), environment=velk_environment(environment))
                self.assertTrue(session.wait_for(b" **********************"), "no menu; screen: %r" % session.screen)
                wait_until_reading(self, session.process.pid, 0)
                session.hang_up()
                err, status = session.finish()
                self.assertEqual(err, b"velk: error (200): program aborting due to window-CLOSE event\r\n")
                self.assertEqual(status, 2)


class EventDuringTheFailuresReport(VelkTestCase):
    def test_a_hang_up_keeps_the_failures_lines(self):
        # Standard output on a full device fails the first record (message
        # 38); the terminal on standard input hangs up while the report is
        # made.
        self.skip_under_emulator("qemu-user takes every signal itself, so /proc does not show when velk's "
                                 "handler is in place")
        head = system_text_line("No space left on device") + channel_message(
            38, "error during write", -1, "CONOUT$")
        for delay in EVENT_DELAYS_MS:
            with self.subTest(delay_ms=delay), \
                    tempfile.TemporaryDirectory(prefix="velk-report-") as directory, \
                    open("/dev/full", "wb") as full:
                with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                    out.write(ex.fault_file(THOUSAND[:5]))
                session = TerminalSession(velk_command(os.path.realpath(self.velk)), directory, stdout=full)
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
        library = self.interposed_calls()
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
        library = self.interposed_calls()
        for signal_number, status in ((signal.SIGINT, -signal.SIGINT), (signal.SIGQUIT, 1),
                                      (signal.SIGHUP, 2)):
            with self.subTest(signal=signal_number):
                environment = dict(os.environ, LD_PRELOAD=library,
                                   VELK_CALLS_RAISE="report:1:%d" % signal_number)
                run = self.run_velk(files={ex.FAULT_FILE: SHORT_TABLE.replace(b"5", b"1", 1)},
                                    stdin=b"1\n", environment=environment)
                self.assertEqual(run.stderr, channel_message(24, "end-of-file during read", -4, "CONIN$"))
                self.assertEqual(run.status, status)


class NoDescriptorLeft(VelkTestCase):
    def test_the_traceback_raises_the_limit_for_the_program_file(self):
        # As `prlimit --nofile=0:1024` on the run at the menu, then the end
        # of input: the traceback's helper has no descriptor to read the
        # program's debug information with, and raises its own limit.
        with tempfile.TemporaryDirectory(prefix="velk-nofile-") as directory:
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(ex.fault_file(THOUSAND[:1]))
            process = subprocess.Popen(velk_command(os.path.realpath(self.velk)), cwd=directory,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                read_until(process.stdout.fileno(), ex.MENU)
                wait_until_reading(self, process.pid, 0)
                resource.prlimit(process.pid, resource.RLIMIT_NOFILE, (0, 1024))
                out, err = process.communicate(timeout=30)
            finally:
                process.kill()
                process.communicate()
        head = channel_message(24, "end-of-file during read", -4, "CONIN$") + TRACEBACK_HEADER
        self.assertEqual(err[:len(head)], head)
        self.assertIn("VELK", [row.routine for row in traceback_rows(err)], err)
        self.assertEqual(process.returncode, 24)


class DeletedProgramFile(VelkTestCase):
    def test_the_image_column_names_the_file_without_the_suffix(self):
        with tempfile.TemporaryDirectory(prefix="velk-deleted-") as directory:
            copy = os.path.join(directory, "velkcopy")
            shutil.copy(os.path.realpath(self.velk), copy)
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(SHORT_TABLE.replace(b"5", b"1", 1))
            process = subprocess.Popen(velk_command(copy), cwd=directory, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            read_until(process.stdout.fileno(), ex.MENU)
            os.unlink(copy)
            out, err = process.communicate(b"", timeout=30)
        self.assertEqual(process.returncode, 24)
        rows = err.split(b"\n")[2:]
        self.assertTrue(any(row.startswith(b"velkcopy ") for row in rows), err)
        self.assertNotIn(b"(deleted", err)


class ProgramFileNamedWithControls(VelkTestCase):
    def test_the_image_column_shows_them_as_question_marks(self):
        # A copy named with an escape sequence and a line feed: the
        # traceback shows them as a message line shows a name.
        with tempfile.TemporaryDirectory(prefix="velk-named-") as directory:
            copy = os.path.join(directory, "v\x1b[2Jk\ncopy")
            shutil.copy(os.path.realpath(self.velk), copy)
            process = subprocess.run(velk_command(copy), cwd=directory, input=b"", capture_output=True,
                                     timeout=30)
        self.assertEqual(process.returncode, 24)
        self.assertNotIn(b"\x1b", process.stderr)
        images = [row.image for row in traceback_rows(process.stderr)]
        self.assertIn("v?[2Jk?copy", images, process.stderr)


class ProgramFileOutOfReach(VelkTestCase):
    def test_the_traceback_names_the_routines_without_proc(self):
        # A tmpfs over /proc in a mount namespace of the run's own: the
        # program's file is found by the path it was started by.
        self.skip_on_windows("/proc is the Linux system's")
        namespace = in_a_mount_namespace()
        with tempfile.TemporaryDirectory(prefix="velk-noproc-") as directory:
            process = subprocess.run(namespace + ["sh", "-c", 'mount -t tmpfs tmpfs /proc && exec "$@"', "sh",
                                                  *velk_command(os.path.realpath(self.velk))],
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
        self.skip_under_emulator("qemu-user reads the program's file to load it, so a file that may not be "
                                 "read does not start")
        root = AS_ROOT
        with tempfile.TemporaryDirectory(prefix="velk-unreadable-") as directory:
            os.chmod(directory, 0o777)
            copy = os.path.join(directory, "velkcopy")
            shutil.copy(os.path.realpath(self.velk), copy)
            os.chmod(copy, 0o711 if root else 0o111)
            process = subprocess.run((list(UNPRIVILEGED) if root else []) + velk_command(copy), cwd=directory,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(process.returncode, 24, process.stderr)
        rows = traceback_rows(process.stderr)
        self.assertEqual([row.routine for row in rows], ["Unknown"] * len(rows))
        self.assertEqual(rows[0].image, "velkcopy")


class PlantedModuleName(VelkTestCase):
    # The loader names the kernel's module "linux-vdso.so.1", a name without
    # a folder, which would be looked up in the working folder: what lies
    # there under that name must not reach the traceback.
    VDSO = "linux-vdso.so.1"

    def traceback_in_folder_with(self, plant):
        """The traceback and status of a run that ends at the table's end in
        a folder where plant(path) put something at the module's name (None:
        nothing)."""
        with tempfile.TemporaryDirectory(prefix="velk-planted-") as directory:
            if plant is not None:
                plant(os.path.join(directory, self.VDSO))
            process = subprocess.run(velk_command(os.path.realpath(self.velk)), cwd=directory,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertIn(TRACEBACK_HEADER, process.stderr)
        return process.stderr.split(TRACEBACK_HEADER, 1)[1], process.returncode

    def test_the_traceback_stands_whatever_lies_at_the_name(self):
        self.skip_on_windows("the module's name is the Linux loader's")
        with open(os.path.realpath(self.velk), "rb") as program:
            elf_head = program.read(4096)

        def piece_of_elf(path):
            with open(path, "wb") as out:
                out.write(elf_head)

        clean, status = self.traceback_in_folder_with(None)
        self.assertEqual(status, 24, clean)
        rows = traceback_rows(TRACEBACK_HEADER + clean)
        named = [(row.image, row.routine, row.source) for row in rows if row.routine != "Unknown"]
        self.assertEqual(named, [("velk", "FAULT_DATAS", "fault_data.cc"), ("velk", "VELK", "velk.cc")])
        # A FIFO that nobody writes would hold an open for reading until the
        # helper's time is up.
        for what, plant in (("a 4 KiB piece of an ELF file", piece_of_elf), ("a FIFO", os.mkfifo)):
            with self.subTest(what):
                self.assertEqual(self.traceback_in_folder_with(plant), (clean, 24))


if __name__ == "__main__":
    main()
