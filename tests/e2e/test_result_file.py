"""The result file and the console streams: replacing, refusals, failing I/O."""

import os
import subprocess
import tempfile

import velk_expected as ex
import velk_run
from velk_run import (STDIN_CLOSED, TRACEBACK_HEADER, VelkTestCase, channel_message, main, path_in,
                      system_text_line)

FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 8.0, 0.0)]
FAULT_CONTENT = ex.fault_file(FAULTS)
OLD_CONTENT = b"an earlier run's report\r\n" * 200


class Replacing(VelkTestCase):
    def test_old_content_is_replaced(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: OLD_CONTENT},
                            stdin=b"1\n\n")
        console, result = ex.choice_one_run(FAULTS)
        self.assertEqual(run.stdout, console)
        self.assertEqual(run.files[ex.RESULT_FILE], result)
        self.assertCleanEnd(run)


class RefusedAsUnprivilegedUser(VelkTestCase):
    def test_read_only_result_file(self):
        # Opened again for reading only, it cannot be emptied: the run ends
        # before the fault file is opened, so that file is not created.
        run = self.run_velk(files={ex.RESULT_FILE: OLD_CONTENT}, file_modes={ex.RESULT_FILE: 0o444},
                            stdin=b"1\n\n", unprivileged=True)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.RESULT_FILE: OLD_CONTENT})
        self.assertSevere(run, 38, channel_message(38, "error during write", 99,
                                                   path_in(run, ex.RESULT_FILE)),
                          system_text="Permission denied")

    def test_directory_where_the_result_file_may_not_be_created(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n", unprivileged=True,
                            directory_mode=0o555)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT})
        self.assertSevere(run, 9, channel_message(9, "permission to access file denied", 99,
                                                  path_in(run, ex.RESULT_FILE)))


class FolderAtAFileName(VelkTestCase):
    def test_a_folder_at_either_name_is_refused(self):
        # Linux refuses to open a folder for writing (EISDIR); Windows
        # refuses any open of one as access denied, and the run-time gives
        # that no system-text line.
        if velk_run.PLATFORM.windows:
            number, template, system_text = 9, "permission to access file denied", None
        else:
            number, template, system_text = 30, "open failure", "Is a directory"
        # (the folder's name, its unit, the files before the run, the files left)
        cases = [
            (ex.RESULT_FILE, 99, {ex.FAULT_FILE: FAULT_CONTENT}, {ex.FAULT_FILE: FAULT_CONTENT}),
            (ex.FAULT_FILE, 1, {}, {ex.RESULT_FILE: b""}),
        ]
        for name, unit, files, left in cases:
            with self.subTest(name):
                run = self.run_velk(files=files, folders=[name], stdin=b"1\n\n")
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files, left)
                self.assertSevere(run, number, channel_message(number, template, unit, path_in(run, name)),
                                  system_text=system_text)


class ConsoleStreams(VelkTestCase):
    def test_standard_output_on_a_full_device(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n", stdout_path="/dev/full")
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: b""})
        self.assertSevere(run, 38, channel_message(38, "error during write", -1, "CONOUT$"),
                          system_text="No space left on device")

    def test_standard_input_closed(self):
        # Wine makes a handle of its own for a closed descriptor 0, whose
        # reads end or fail by how Wine was started; a Windows process
        # without standard input has none, as the platform tests check.
        self.skip_on_windows("a closed descriptor 0 is no Windows state")
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=STDIN_CLOSED)
        self.assertEqual(run.stdout, ex.BANNER + ex.MENU)
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: b""})
        self.assertSevere(run, 39, channel_message(39, "error during read", -4, "CONIN$"),
                          system_text="Bad file descriptor")

    def test_standard_error_closed(self):
        # As `velk 2>&-`: descriptor 2 keeps its place, so the result file
        # opened next is not taken for standard error, and the run ends as
        # a whole one.
        self.skip_on_windows("a closed descriptor 2 is no Windows state")
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n", stderr_closed=True)
        self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), ex.choice_one_run(FAULTS))
        self.assertEqual(run.status, 0)


def one_file_line(first, second):
    """The line that names two roles of one file."""
    return b"velk: %s and %s are one file\r\n" % (first.encode(), second.encode())


class OneFileInTwoRoles(VelkTestCase):
    """A file found in two roles ends the run with message 30 before a byte
    of it changes, whatever held it before."""

    def test_the_result_file_linked_to_the_fault_file(self):
        def hard(directory):
            os.link(os.path.join(directory, ex.FAULT_FILE), os.path.join(directory, ex.RESULT_FILE))

        def soft(directory):
            os.symlink(ex.FAULT_FILE, os.path.join(directory, ex.RESULT_FILE))

        for link, prepare, left in (("hard", hard, {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: FAULT_CONTENT}),
                                    ("soft", soft, {ex.FAULT_FILE: FAULT_CONTENT})):
            with self.subTest(link=link):
                if link == "soft":
                    self.skip_on_windows("making a symbolic link needs a privilege on Windows")
                run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, prepare=prepare, stdin=b"1\n\n")
                self.assertEqual((run.stdout, run.files), (b"", left))
                self.assertSevere(run, 30, one_file_line(ex.RESULT_FILE, ex.FAULT_FILE)
                                  + channel_message(30, "open failure", 99, path_in(run, ex.RESULT_FILE)))

    def test_a_standard_stream_on_a_file_of_the_run(self):
        # (stream, file, the shell's mode): the channel whose open finds it,
        # and what the file holds after the run.  A stream the shell emptied
        # (`>`) stays empty; one it appends to (`>>`) keeps its bytes.
        self.skip_on_windows("Wine cannot tell the file of a handle that it made from a Unix descriptor; "
                             "tests/windows/test_standard_handles.py gives velk.exe handles of Windows' own")
        files = {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: OLD_CONTENT}
        cases = [
            (1, ex.RESULT_FILE, "wb", "standard output", 99, {ex.RESULT_FILE: b""}),
            (1, ex.RESULT_FILE, "ab", "standard output", 99, {}),
            (1, ex.FAULT_FILE, "ab", "standard output", 1, {ex.RESULT_FILE: b""}),
            (1, ex.FAULT_FILE, "wb", "standard output", 1, {ex.FAULT_FILE: b"", ex.RESULT_FILE: b""}),
            (2, ex.RESULT_FILE, "wb", "standard error", 99, {}),
            (2, ex.RESULT_FILE, "ab", "standard error", 99, {}),
        ]
        for stream, name, mode, role, unit, changed in cases:
            with self.subTest(stream=stream, name=name, mode=mode):
                run = self.run_velk(files=files, streams_to_files={stream: (name, mode)}, stdin=b"1\n\n")
                left = dict(files, **changed)
                if stream == 2:
                    # The report went to the result file, after what it held.
                    kept = OLD_CONTENT if mode == "ab" else b""
                    left[ex.RESULT_FILE] = kept + run.files[ex.RESULT_FILE][len(kept):]
                    self.assertEqual(run.stderr, b"")
                    run = run._replace(stderr=run.files[ex.RESULT_FILE][len(kept):])
                self.assertEqual((run.stdout, run.files), (b"", left))
                self.assertSevere(run, 30, one_file_line(role, name)
                                  + channel_message(30, "open failure", unit, path_in(run, name)))


    def test_standard_input_on_the_result_file(self):
        # velk < answers with VELK_RESULT.txt a link to the answers: hard,
        # soft, or to the run's own standard input.  Emptied, the answers
        # would be gone before they are read.
        self.skip_on_windows("Wine cannot tell the file of a handle that it made from a Unix descriptor; "
                             "tests/windows/test_standard_handles.py gives velk.exe handles of Windows' own")
        answers_content = b"1\n\n"
        with tempfile.TemporaryDirectory(prefix="velk-answers-") as elsewhere:
            answers = os.path.join(elsewhere, "answers")
            cases = [
                ("hard", lambda result: os.link(answers, result), {ex.RESULT_FILE: answers_content}),
                ("soft", lambda result: os.symlink(answers, result), {}),
                ("the run's own", lambda result: os.symlink("/proc/self/fd/0", result), {}),
            ]
            for link, make, changed in cases:
                with self.subTest(link=link):
                    with open(answers, "wb") as out:
                        out.write(answers_content)
                    with open(answers, "rb") as stdin:
                        run = self.run_velk(
                            files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=stdin,
                            prepare=lambda directory: make(os.path.join(directory, ex.RESULT_FILE)))
                    with open(answers, "rb") as source:
                        self.assertEqual(source.read(), answers_content)
                    self.assertEqual((run.stdout, run.files),
                                     (b"", dict({ex.FAULT_FILE: FAULT_CONTENT}, **changed)))
                    self.assertSevere(run, 30, one_file_line("standard input", ex.RESULT_FILE)
                                      + channel_message(30, "open failure", 99, path_in(run, ex.RESULT_FILE)))


class TwoRunsInOneFolder(VelkTestCase):
    def start(self, directory, status_file):
        platform = velk_run.PLATFORM
        return subprocess.Popen(platform.command(os.path.realpath(self.velk), status_file),
                                cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def test_a_second_run_is_refused_while_the_first_has_the_file(self):
        # The first run waits at the pause with its block written; the
        # second, in the same folder, would empty the file and write its own.
        platform = velk_run.PLATFORM
        console, result = ex.choice_one_run(FAULTS)
        with tempfile.TemporaryDirectory(prefix="velk-two-runs-") as directory, \
                tempfile.TemporaryDirectory(prefix="velk-status-") as statuses:
            directory = os.path.realpath(directory)
            os.chmod(directory, 0o777)  # Wine runs every program unprivileged
            os.chmod(statuses, 0o777)
            with open(os.path.join(directory, ex.FAULT_FILE), "wb") as out:
                out.write(FAULT_CONTENT)
            os.chmod(os.path.join(directory, ex.FAULT_FILE), 0o666)
            result_path = os.path.join(directory, ex.RESULT_FILE)

            first = self.start(directory, os.path.join(statuses, "first"))
            self.addCleanup(first.kill)
            first.stdin.write(b"1\n")
            first.stdin.flush()
            shown = b""
            while ex.CLOSING_RULE.encode() + b"\r\n" not in shown:
                chunk = first.stdout.read1(65536)
                self.assertTrue(chunk, shown)
                shown += chunk
            with open(result_path, "rb") as reader:  # a reader is never refused
                self.assertEqual(reader.read(), result)

            second = self.start(directory, os.path.join(statuses, "second"))
            out, err = second.communicate(b"1\n\n", timeout=60)
            head = (system_text_line("Resource temporarily unavailable")
                    + channel_message(30, "open failure", 99, platform.path(directory, ex.RESULT_FILE)))
            self.assertEqual((out, err[:len(head) + len(TRACEBACK_HEADER)]), (b"", head + TRACEBACK_HEADER))
            self.assertEqual(platform.status(second.returncode, os.path.join(statuses, "second")),
                             platform.severe_status(30))
            with open(result_path, "rb") as reader:
                self.assertEqual(reader.read(), result)

            out, err = first.communicate(b"\n", timeout=60)
            self.assertEqual((shown + out, err), (console, b""))
            self.assertEqual(platform.status(first.returncode, os.path.join(statuses, "first")), 0)
            with open(result_path, "rb") as reader:
                self.assertEqual(reader.read(), result)


if __name__ == "__main__":
    main()
