"""velk --check: each small table with the findings it gives (line, kind,
the run's message number for an error), the status, and a run of the same
table that fails where the check's first error says, or loads it where the
check finds none.  The check writes only to standard output and leaves
every file as it was."""

import os
import re

import velk_expected as ex
import velk_run
from velk_run import VelkTestCase, main

HEAD = b"FAULT TABLE\nID  A  B  AUX  C  MAG  E  DIST\n--\n"
FILE = ex.FAULT_FILE
FINDING = re.compile(rb"^([^:\r\n]+)(?::(\d+))?: (error|warning|note): (.*)\r$")
MESSAGE = re.compile(rb"\(a run ends (?:here )?with message (\d+)\)")


def row(fault_id, magnitude, distance):
    return ex.fault_row(ex.Fault(fault_id, magnitude, distance)).encode("ascii")


TWO_ROWS = row(1, 7.0, 10.0) + row(2, 6.0, 20.0)


def findings(stdout):
    """(line, kind, message number or None) of each error and warning."""
    found = []
    for line in stdout.split(b"\n"):
        match = FINDING.match(line)
        if match is None or match.group(3) == b"note":
            continue
        message = MESSAGE.search(match.group(4))
        found.append((int(match.group(2) or 0), match.group(3).decode(),
                      int(message.group(1)) if message else None))
    return found


class SmallTables(VelkTestCase):
    def test_each_table_with_its_findings_and_status(self):
        # (what is shown, table, [(line, kind, message)], status)
        cases = [
            ("a clean table", b"2\n" + HEAD + TWO_ROWS, [], 0),
            ("CR LF line ends are clean", (b"2\n" + HEAD + TWO_ROWS).replace(b"\n", b"\r\n"), [], 0),
            ("a decimal comma shifts the row",
             b"2\n" + HEAD + b"1 11.5 12.5 0.3 13.5 6,8 14.5 10.0\n" + row(2, 6.0, 20.0),
             [(5, "warning", None)], 1),
            ("a word where a number is expected", b"2\n" + HEAD + row(1, 7.0, 10.0)
             + b"2 11.5 12.5 0.3 13.5 seven 14.5 10.0\n", [(6, "error", 59)], 2),
            ("a byte-order mark before the count", b"\xef\xbb\xbf2\n" + HEAD + TWO_ROWS, [(1, "error", 59)], 2),
            # The whole file is one line: after it, the skipped records find the end.
            ("CR-only line ends", (b"2\n" + HEAD + TWO_ROWS).replace(b"\n", b"\r"),
             [(1, "error", 59), (2, "error", 24)], 2),
            ("a NUL byte in a value", b"2\n" + HEAD + b"1 11.5 12.5 0.3 13.5 7\x000 14.5 10.0\n"
             + row(2, 6.0, 20.0), [(5, "error", 59)], 2),
            ("an empty table", b"", [(1, "error", 24)], 2),
            ("a table shorter than its count", b"3\n" + HEAD + TWO_ROWS, [(7, "error", 24)], 2),
            ("a count of 2.7 reads 2", b"2.7\n" + HEAD + TWO_ROWS, [(1, "warning", None)], 1),
            ("a count of 3.0 is 3", b"2.0\n" + HEAD + TWO_ROWS, [], 0),
            ("a count of 0", b"0\n" + HEAD, [(1, "warning", None)], 1),
            ("a negative count", b"-1\n" + HEAD, [(1, "warning", None)], 1),
            ("rows beyond the count", b"1\n" + HEAD + TWO_ROWS, [(6, "warning", None)], 1),
            ("values left over after a row", b"1\n" + HEAD + b"1 11.5 12.5 0.3 13.5 7.0 14.5 10.0 99\n",
             [(5, "warning", None)], 1),
            ("a row that takes values from the next line",
             b"2\n" + HEAD + b"1 11.5 12.5 0.3 13.5 7.0 14.5\n10.0\n" + row(2, 6.0, 20.0),
             [(5, "warning", None)], 1),
            ("a blank line among the skipped records: the third heading is a row",
             b"2\n\nFAULT TABLE\nID  A  B  AUX  C  MAG  E  DIST\n--\n" + TWO_ROWS,
             [(2, "warning", None), (5, "error", 59), (7, "warning", None)], 2),
            ("a line of numbers among the skipped records",
             b"2\n1 2 3\nID\n--\n" + TWO_ROWS, [(2, "warning", None)], 1),
            ("a word read as a truth value for the count", b"two\n" + HEAD,
             [(1, "warning", None), (1, "warning", None)], 1),
            ("a truth value where a number is expected", b"1\n" + HEAD + b"1 11.5 12.5 0.3 13.5 T 14.5 10.0\n",
             [(5, "warning", None)], 1),
            ("fault numbers the report cannot show", b"2\n" + HEAD + row(100, 7.0, 10.0) + row(1000, 6.0, 20.0),
             [(5, "warning", None), (6, "warning", None)], 1),
            ("the same fault number twice", b"2\n" + HEAD + row(1, 7.0, 10.0) + row(1, 6.0, 20.0),
             [(6, "warning", None)], 1),
            ("D beyond the relationship's data, and a negative D",
             b"3\n" + HEAD + row(1, 7.0, 90.0) + row(2, 6.0, 120.0) + row(3, 6.0, -5.0),
             [(5, "warning", None), (6, "warning", None), (7, "warning", None)], 1),
            ("a PGA that the report shows as *****", b"1\n" + HEAD + row(1, 60.0, 1.0), [(5, "warning", None)], 1),
            ("a count that cannot be read: every later line a row",
             b"seven\n" + HEAD + TWO_ROWS + b"x\n", [(1, "error", 59), (7, "error", 59)], 2),
            ("the check goes on after an error", b"3\n" + HEAD + b"1 a\n" + row(2, 6.0, 20.0) + row(2, 6.0, 30.0),
             [(5, "error", 59), (7, "warning", None)], 2),
            ("quoted text is refused", b"1\n" + HEAD + b"'one' 11.5 12.5 0.3 13.5 7.0 14.5 10.0\n",
             [(5, "error", 64)], 2),
        ]
        for label, table, expected, status in cases:
            with self.subTest(label):
                check = self.run_velk(files={FILE: table}, arguments=["--check"])
                self.assertEqual(findings(check.stdout), expected, check.stdout.decode("latin-1"))
                self.assertEqual(check.status, status)
                self.assertEqual(check.stderr, b"")
                self.assertEqual(check.files, {FILE: table})
                # A run of the table fails with the first error's message,
                # or loads it.
                errors = [message for _, kind, message in expected if kind == "error"]
                run = self.run_velk(files={FILE: table}, stdin=b"1\n\n")
                if errors:
                    self.assertEqual(run.status, velk_run.PLATFORM.severe_status(errors[0]))
                else:
                    self.assertEqual(run.status, 0)


class Output(VelkTestCase):
    def test_a_decimal_comma_shown_with_its_line_and_caret(self):
        table = b"2\n" + HEAD + b"1 35.71 51.38 92.0 2.0 6,8 12.0 8.5\n" + row(2, 6.0, 20.0)
        check = self.run_velk(files={"faults.txt": table}, arguments=["--check", "faults.txt"])
        self.assertEqual(check.stdout, (
            b"faults.txt:5: warning: a comma between digits (a decimal comma?): a run reads '6,8' as two values, "
            b"and the rest of the row moves one column on (M is read as 6, D as 12)\r\n"
            b"1 35.71 51.38 92.0 2.0 6,8 12.0 8.5\r\n"
            b"                        ^\r\n"
            b"faults.txt: 2 faults read, M 6 to 6, D 12 to 20 km\r\n"
            b"faults.txt: a run prints Max PGA =  0.123 g, first reached by fault 1 (line 5)\r\n"
            b"faults.txt: 0 errors, 1 warning\r\n"))
        self.assertEqual(check.status, 1)

    def test_a_clean_table_gives_its_summary_alone(self):
        check = self.run_velk(files={FILE: b"2\n" + HEAD + TWO_ROWS}, arguments=["--check"])
        self.assertEqual(check.stdout, (
            b"1Fault_Source_Data.txt: 2 faults read, M 6 to 7, D 10 to 20 km\r\n"
            b"1Fault_Source_Data.txt: a run prints Max PGA =  0.227 g, first reached by fault 1 (line 5)\r\n"
            b"1Fault_Source_Data.txt: 0 errors, 0 warnings\r\n"))
        self.assertEqual(check.status, 0)

    def test_a_long_line_is_cut_and_unprintable_bytes_shown_safe(self):
        shown = b"1 11.5 12.5 0.3 13.5 7.0 14.5 10.0 caf\xe9 " + b"9.0 " * 20
        table = b"1\n" + HEAD + shown + b"\n"
        check = self.run_velk(files={FILE: table}, arguments=["--check"])
        lines = check.stdout.split(b"\r\n")
        self.assertEqual(lines[0], b"1Fault_Source_Data.txt:5: warning: values left over after the row's 8: "
                                   b"a run ignores them")
        self.assertEqual(lines[1], shown[:77].replace(b"\xe9", b"?") + b"...")
        self.assertEqual(len(lines[1]), 80)
        self.assertEqual(lines[2], b" " * 35 + b"^")


class MissingOrRefused(VelkTestCase):
    def test_a_missing_table_is_an_error_and_stays_missing(self):
        check = self.run_velk(files={}, arguments=["--check"])
        self.assertEqual(check.stdout.split(b"\r\n")[0],
                         b"1Fault_Source_Data.txt: error: no such file: a run creates it empty and ends with "
                         b"message 24")
        self.assertEqual(check.status, 2)
        self.assertEqual(check.files, {})

    def test_a_folder_in_the_tables_place_has_the_runs_message(self):
        check = self.run_velk(files={}, folders=[FILE], arguments=["--check"])
        run = self.run_velk(files={}, folders=[FILE], stdin=b"1\n\n")
        number = 9 if velk_run.PLATFORM.windows else 30
        self.assertEqual(findings(check.stdout), [(0, "error", number)])
        self.assertEqual(check.status, 2)
        self.assertEqual(run.status, velk_run.PLATFORM.severe_status(number))

    def test_a_link_that_a_run_refuses_is_message_9(self):
        self.skip_on_windows("links that others plant are a POSIX matter")
        if not velk_run.AS_ROOT:
            self.skipTest("only root can make a link of another user")

        def plant(directory):
            # A link of another user in a folder that others may write.
            os.symlink("/etc/hostname", os.path.join(directory, FILE))
            os.lchown(os.path.join(directory, FILE), 4242, 4242)
        check = self.run_velk(files={}, arguments=["--check"], unprivileged=True, directory_mode=0o1777,
                              prepare=plant)
        self.assertEqual(findings(check.stdout), [(0, "error", 9)])
        self.assertEqual(check.status, 2)

    def test_standard_output_that_takes_nothing_is_status_3(self):
        self.skip_on_windows("/dev/full is a Linux device")
        check = self.run_velk(files={FILE: b"2\n" + HEAD + TWO_ROWS}, arguments=["--check"],
                              stdout_path="/dev/full")
        self.assertEqual(check.status, 3)
        self.assertTrue(check.stderr.startswith(b"velk: --check: standard output cannot be written: "),
                        check.stderr)


if __name__ == "__main__":
    main()
