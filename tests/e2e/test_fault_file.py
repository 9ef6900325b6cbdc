"""The fault source file: count, skipped records, rows, and its failures."""

import os
import resource
import socket

import velk_expected as ex
import velk_run
from velk_run import VelkTestCase, channel_message, main, path_in, static_program, traceback_rows

HEAD = b"FAULT TABLE\nID  A  B  AUX  C  MAG  E  DIST\n--\n"

FIVE_FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 6.0, 0.0), ex.Fault(3, 8.0, 0.0),
               ex.Fault(4, 5.5, 20.0), ex.Fault(5, 6.5, 30.0)]


def row(fault_id, magnitude, distance):
    return ex.fault_row(ex.Fault(fault_id, magnitude, distance)).encode("ascii")


class TablesThatLoad(VelkTestCase):
    def test_fault_tables(self):
        # (what is shown, file content, faults that BOORE then reports)
        cases = [
            ("count 0", b"0\n" + HEAD, []),
            ("negative count: rows after it are not read", b"-2\n" + HEAD + row(1, 7.0, 10.0), []),
            ("count T reads as -1", b"T\n" + HEAD, []),
            ("count 3.0 reads as 3", ex.fault_file(FIVE_FAULTS[:3], count="3.0"), FIVE_FAULTS[:3]),
            ("count 3 with five rows", ex.fault_file(FIVE_FAULTS, count=3), FIVE_FAULTS[:3]),
            ("the rest of the count's record is ignored", b"2 7 7 7\n" + HEAD + row(1, 7.0, 10.0)
             + row(2, 6.0, 0.0), FIVE_FAULTS[:2]),
            ("a ninth value is ignored",
             b"2\n" + HEAD + b"7 11.5 12.5 0.3 13.5 7.0 14.5 10.0 99.0\n" + row(8, 8.0, 0.0),
             [ex.Fault(7, 7.0, 10.0), ex.Fault(8, 8.0, 0.0)]),
            # The missing eighth value is the first of the next record, and
            # the rest of that record goes with it.
            ("a seven-value row takes its distance from the next record",
             b"2\n" + HEAD + b"1 11.5 12.5 0.3 13.5 7.0 14.5\n10.0 5 5 5 5 5 5 5\n" + row(2, 6.0, 0.0),
             [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 6.0, 0.0)]),
            ("blank lines before the count", b"\n  \n2\n" + HEAD + row(1, 7.0, 10.0) + row(2, 6.0, 0.0),
             FIVE_FAULTS[:2]),
            ("the three skipped records may be empty", b"2\n\n\n\n" + row(1, 7.0, 10.0) + row(2, 6.0, 0.0),
             FIVE_FAULTS[:2]),
            ("CR LF line ends", ex.fault_file(FIVE_FAULTS).replace(b"\n", b"\r\n"), FIVE_FAULTS),
            # Fields after a slash keep the zeros the table was created with.
            ("a slash inside a row",
             b"3\n" + HEAD + b"5 11.5 12.5 0.3 13.5 8.0 / 99 99\n6 11.5 /\n" + row(7, 7.0, 10.0),
             [ex.Fault(5, 8.0, 0.0), ex.Fault(6, 0.0, 0.0), ex.Fault(7, 7.0, 10.0)]),
        ]
        for label, content, faults in cases:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=b"1\n\n")
                console, result = ex.choice_one_run(faults)
                self.assertEqual(run.stdout, console)
                self.assertEqual(run.files[ex.RESULT_FILE], result)
                self.assertEqual(run.files[ex.FAULT_FILE], content)
                self.assertCleanEnd(run)


class TablesThatFail(VelkTestCase):
    def test_no_fault_file(self):
        run = self.run_velk(stdin=b"1\n\n")
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.FAULT_FILE: b"", ex.RESULT_FILE: b""})
        self.assertSevere(run, 24, channel_message(24, "end-of-file during read", 1,
                                                   path_in(run, ex.FAULT_FILE)))
        # The program's routines, innermost first, in the program's own
        # module; every other frame unknown but for its module.
        rows = traceback_rows(run.stderr)
        self.assertLessEqual(len(rows), 20)
        named = [(row.image, row.routine, row.source) for row in rows if row.routine != "Unknown"]
        image = velk_run.PLATFORM.program_image()
        self.assertEqual(named, [(image, "FAULT_DATAS", "fault_data.cc"), (image, "VELK", "velk.cc")])
        self.assertEqual(rows[0].image, image)
        # The C library's frames (the program's start) show its module; in
        # a static velk (the portable build) they lie in velk's own.
        images = {row.image for row in rows}
        if static_program(self.velk):
            self.assertEqual(images, {image})
        else:
            self.assertNotEqual(images, {image})
        for row in rows:
            self.assertRegex(row.pc, "^[0-9A-F]{8}$")
            if row.routine == "Unknown":
                self.assertEqual((row.line, row.source), ("Unknown", "Unknown"))

    def test_a_folder_name_cannot_forge_a_line_or_command_the_terminal(self):
        # (what is shown, the folder's name, as the message line shows it,
        # whether Windows can have it)
        cases = [
            ("a forged line and an escape sequence", "x\nvelk: severe (0): everything is fine\x1b[31m",
             "x?velk: severe (0): everything is fine?[31m", False),
            # U+009B, the C1 control sequence introducer, beside a letter that
            # is no control.
            ("a C1 control in UTF-8", "c\u009b31m\u00e9", "c?31m\u00e9", True),
        ]
        for label, folder, shown, on_windows in cases:
            with self.subTest(label):
                if velk_run.PLATFORM.windows and not on_windows:
                    continue  # a Windows name holds no C0 control: Wine cannot enter the folder
                run = self.run_velk(stdin=b"1\n\n", folder=folder.encode())
                self.assertEqual(run.files, {ex.FAULT_FILE: b"", ex.RESULT_FILE: b""})
                self.assertSevere(run, 24, channel_message(24, "end-of-file during read", 1,
                                                           path_in(run, ex.FAULT_FILE).replace(folder, shown)))
                self.assertNotIn(b"\x1b", run.stderr)

    def test_files_that_end_the_run(self):
        # (what is shown, file content, number, template)
        cases = [
            ("count 3 with two rows", ex.fault_file(FIVE_FAULTS[:2], count=3), 24, "end-of-file during read"),
            ("count 0 with only two records after it", b"0\nA\nB\n", 24, "end-of-file during read"),
            ("a word in a number column", b"1\n" + HEAD + b"1 11.5 x 0.3 13.5 7.0 14.5 10.0\n", 59,
             "list-directed I/O syntax error"),
            ("a ':' in a number", b"1\n" + HEAD + b"1 11.5 8:5 0.3 13.5 7.0 14.5 10.0\n", 59,
             "list-directed I/O syntax error"),
            ("a count beyond the 32-bit range", b"2147483648\n" + HEAD, 64, "input conversion error"),
            # 2^64 + 1 as the exponent: wrapped to 64 bits it would be 1.2e1.
            ("a huge exponent in the count", b"1.2e18446744073709551617\n" + HEAD, 64, "input conversion error"),
            # A table saved with a byte-order mark: the mark is no digit.
            ("a UTF-8 byte-order mark", b"\xef\xbb\xbf" + ex.fault_file(FIVE_FAULTS), 59,
             "list-directed I/O syntax error"),
            ("UTF-16 with its byte-order mark", b"\xff\xfe" + ex.fault_file(FIVE_FAULTS).decode().encode("utf-16-le"),
             59, "list-directed I/O syntax error"),
        ]
        for label, content, number, template in cases:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=b"1\n\n")
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files, {ex.FAULT_FILE: content, ex.RESULT_FILE: b""})
                self.assertSevere(run, number, channel_message(number, template, 1,
                                                               path_in(run, ex.FAULT_FILE)))

    def test_a_name_that_reaches_no_file_is_the_fault_files_failure(self):
        # The result file, opened first, is checked against what the fault
        # file's name reaches; a name that reaches nothing the system can
        # identify is the fault file's own failure when it is opened, not
        # the result file's.  (what is shown, how the name is made, number,
        # template, the system's text: Linux's and Wine's)
        def loop(directory):
            os.symlink(ex.FAULT_FILE, os.path.join(directory, ex.FAULT_FILE))

        def unix_socket(directory):
            with socket.socket(socket.AF_UNIX) as listening:
                listening.bind(os.path.join(directory, ex.FAULT_FILE))

        cases = [
            ("a link to itself", loop, 30, "open failure",
             ("Too many levels of symbolic links", "The filename cannot be resolved.")),
            ("a Unix socket", unix_socket, 42, "no such device", None),
        ]
        for label, prepare, number, template, text in cases:
            with self.subTest(label):
                run = self.run_velk(stdin=b"1\n\n", prepare=prepare)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files, {ex.RESULT_FILE: b""})
                line = channel_message(number, template, 1, path_in(run, ex.FAULT_FILE))
                if text:
                    line = b"velk: " + text[velk_run.PLATFORM.windows].encode("ascii") + b"\r\n" + line
                self.assertSevere(run, number, line)

    def test_too_many_open_files(self):
        # Descriptors 0 to 2 are the console, the result file takes 3, and
        # the fault file finds no descriptor left.
        self.skip_on_windows("a Windows process has no limit on its handles to set")
        self.skip_under_emulator("qemu-user holds descriptors of its own under the limit")
        content = ex.fault_file(FIVE_FAULTS)
        run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=b"1\n\n",
                            limits=[(resource.RLIMIT_NOFILE, 4)])
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.FAULT_FILE: content, ex.RESULT_FILE: b""})
        self.assertSevere(run, 30, channel_message(30, "open failure", 1, path_in(run, ex.FAULT_FILE)))


if __name__ == "__main__":
    main()
