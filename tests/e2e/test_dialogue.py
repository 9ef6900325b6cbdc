"""The console dialogue: banner, menu, the choice and the final pause."""

import os
import tempfile

import velk_expected as ex
import velk_run
from velk_run import STDIN_DEVNULL, VelkTestCase, channel_message, main, traceback_rows

THREE_FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 6.0, 0.0), ex.Fault(3, 8.0, 0.0)]

END_OF_CONSOLE_INPUT = channel_message(24, "end-of-file during read", -4, "CONIN$")
CONSOLE_SYNTAX_ERROR = channel_message(59, "list-directed I/O syntax error", -4, "CONIN$")


class BannerAndMenu(VelkTestCase):
    def test_banner_and_menu_then_end_of_input_at_the_choice(self):
        literal = (b" " * 28 + b"VELK PROGRAM\r\n"
                   + b" " * 23 + b"DESIGN BY: MORVATENBLIX\r\n"
                   + b" \r\n"
                   + b" \r\n"
                   + b"    SELECT ONE OF THE BELOW ATTENUATION RELATIONSHIPS:\r\n"
                   + b" \r\n"
                   + b"    1 == BOORE\r\n"
                   + b"    2 == ZARE(1999)\r\n"
                   + b"  **********************\r\n")
        self.assertEqual(ex.BANNER + ex.MENU, literal)

        # A pipe whose writer has closed is a plain end of input: no
        # system-text line before the message.
        run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=b"")
        self.assertEqual(run.stdout, literal)
        self.assertSevere(run, 24, END_OF_CONSOLE_INPUT)
        self.assertEqual(run.files[ex.RESULT_FILE], b"")


class Answers(VelkTestCase):
    def test_answers_that_lead_to_boore(self):
        # (what is shown, faults, stdin, notices before the final menu)
        cases = [
            ("1", THREE_FAULTS, b"1\n\n", ()),
            ("blanks around 1", THREE_FAULTS, b" 1 \n\n", ()),
            ("1.9 truncates to 1", THREE_FAULTS, b"1.9\n\n", ()),
            ("empty lines before 1", THREE_FAULTS, b"\n\n\n1\n\n", ()),
            ("2, then 1", THREE_FAULTS, b"2\n1\n\n", (ex.ZARE_NOTICE,)),
            ("7, then 1", THREE_FAULTS, b"7\n1\n\n", (ex.OFF_MENU_NOTICE,)),
            ("2, 0, then 1", THREE_FAULTS, b"2\n0\n1\n\n", (ex.ZARE_NOTICE, ex.OFF_MENU_NOTICE)),
            # A slash or a lone comma leaves IDX where the fault loading
            # left it: 1 for an empty table, 4 for three faults.
            ("slash, empty table", [], b"/\n\n", ()),
            ("comma, empty table", [], b",\n\n", ()),
            ("slash, three faults", THREE_FAULTS, b"/\n1\n\n", (ex.OFF_MENU_NOTICE,)),
            ("comma, three faults", THREE_FAULTS, b",\n1\n\n", (ex.OFF_MENU_NOTICE,)),
        ]
        for label, faults, stdin, notices in cases:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(faults)}, stdin=stdin)
                console, result = ex.choice_one_run(faults, notices)
                self.assertEqual(run.stdout, console)
                self.assertEqual(run.files[ex.RESULT_FILE], result)
                self.assertCleanEnd(run)

    def test_end_of_input_at_the_pause(self):
        # Values after the choice go with the rest of its line; they do not
        # satisfy the pause.
        for label, stdin in [("nothing after the choice", b"1\n"),
                             ("more values on the choice's line", b"1 2 3\n")]:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=stdin)
                console, result = ex.choice_one_run(THREE_FAULTS)
                self.assertEqual(run.stdout, console)
                self.assertEqual(run.files[ex.RESULT_FILE], result)
                self.assertSevere(run, 24, END_OF_CONSOLE_INPUT)

    def test_answers_that_end_the_run_before_boore(self):
        # (what is shown, stdin, console before the report, number, message line)
        cases = [
            ("abc", b"abc\n", ex.BANNER + ex.MENU, 59, CONSOLE_SYNTAX_ERROR),
            # ':' is the byte after '9', no digit.
            (":", b":\n", ex.BANNER + ex.MENU, 59, CONSOLE_SYNTAX_ERROR),
            # Answers saved with a byte-order mark (Notepad's "UTF-8 with BOM"
            # and "Unicode"): the mark is no digit.
            ("a UTF-8 byte-order mark", b"\xef\xbb\xbf1\n\n", ex.BANNER + ex.MENU, 59, CONSOLE_SYNTAX_ERROR),
            ("UTF-16 with its byte-order mark", b"\xff\xfe" + "1\n\n".encode("utf-16-le"), ex.BANNER + ex.MENU,
             59, CONSOLE_SYNTAX_ERROR),
            ("standard input is /dev/null", STDIN_DEVNULL, ex.BANNER + ex.MENU, 24, END_OF_CONSOLE_INPUT),
            ("end of input when the choice is asked again", b"2\n",
             ex.BANNER + ex.MENU + ex.ZARE_NOTICE + ex.MENU, 24, END_OF_CONSOLE_INPUT),
            ("only empty lines", b"\n\n", ex.BANNER + ex.MENU, 24, END_OF_CONSOLE_INPUT),
        ]
        for label, stdin, console, number, message in cases:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=stdin)
                self.assertEqual(run.stdout, console)
                self.assertEqual(run.files[ex.RESULT_FILE], b"")
                self.assertSevere(run, number, message)


def console_read_lines():
    """The lines of velk.cc that read the console: the choice, the choice
    asked again and the pause."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "velk", "velk.cc")
    with open(source) as lines:
        return [str(number) for number, line in enumerate(lines, 1)
                if "FREE_READ(kConsoleInputChannel" in line]


class TracebackLine(VelkTestCase):
    def test_the_program_row_names_the_read_in_progress(self):
        choice, again, pause = console_read_lines()
        # (what is shown, stdin, the line of the VELK row)
        cases = [("abc at the choice", b"abc\n", choice),
                 ("abc when the choice is asked again", b"2\nabc\n", again),
                 ("abc after two choices asked again", b"2\n7\nabc\n", again),
                 ("end of input at the pause", b"1\n", pause)]
        for label, stdin, line in cases:
            with self.subTest(label):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=stdin)
                rows = [row for row in traceback_rows(run.stderr) if row.routine == "VELK"]
                self.assertEqual([(row.line, row.source) for row in rows], [(line, "velk.cc")])


class AnswersFromAFile(VelkTestCase):
    """Standard input that can seek is left just after the last record the
    run consumed, at every end, as line-oriented tools leave it."""

    def answers(self, content):
        answers = tempfile.TemporaryFile()
        answers.write(content)
        answers.seek(0)
        self.addCleanup(answers.close)
        return answers

    def rest_of(self, answers):
        return os.read(answers.fileno(), 1000)

    def test_two_runs_answered_from_one_file(self):
        # As `(velk; velk) < answers`.
        answers = self.answers(b"1\n\n1 \n\n")
        console, result = ex.choice_one_run(THREE_FAULTS)
        for attempt in ("first", "second"):
            with self.subTest(attempt):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=answers)
                self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), (console, result))
                self.assertCleanEnd(run)
        self.assertEqual(self.rest_of(answers), b"")

    def test_what_the_run_leaves_is_read_next(self):
        # As `{ velk; cat; } < answers`, the run ending well or by failure.
        # (what is shown, answers, status, what is left)
        cases = [("success", b"1\n\nrest of it\r\nand more", 0, b"rest of it\r\nand more"),
                 ("the choice asked again", b"2\n1 2\r\n\n\nleft\n", 0, b"\nleft\n"),
                 ("syntax error", b"abc\nrest\n", 59, b"rest\n"),
                 ("end of input at the pause", b"1\n", 24, b"")]
        for label, content, number, left in cases:
            with self.subTest(label):
                answers = self.answers(content)
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}, stdin=answers)
                if number:
                    self.assertEqual(run.status, velk_run.PLATFORM.severe_status(number), run.stderr)
                else:
                    self.assertCleanEnd(run)
                self.assertEqual(self.rest_of(answers), left)


if __name__ == "__main__":
    main()
