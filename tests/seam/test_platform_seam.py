"""Every platform call of a run, made to fail once at the seam.

The test variant of velk (velk_seam) puts a double (platform_double.cc) in
every entry of the platform's table (runtime/platform/platform.h), which
passes each call on to the real platform or, at the Nth call of a function,
gives one of its outcomes.  A normal run of the shipped example dialogue is first
counted call by call; then, for each function of the table below, the
program runs once for each of its calls and each of its outcomes, and
  - a transient outcome changes nothing: the same console, result file and
    clean end;
  - a failure is reported once, with its message, unit, file and system
    text, and its status; the console and the result file hold exactly the
    whole records written before the failing call, nothing after it.

    python3 test_platform_seam.py PATH_TO_VELK_SEAM [--prefix WORD... --] [SeamTable.test_NAME]
"""

import collections
import errno
import os
import re
import sys
import tempfile
import unittest

import velk_expected as ex
import velk_run
from velk_run import VelkTestCase, channel_message, main, path_in

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "examples", ex.FAULT_FILE), "rb") as source:
    FAULT_CONTENT = source.read()
with open(os.path.join(HERE, "..", "e2e", "golden", "example_stdout.txt"), "rb") as source:
    CONSOLE = source.read()
with open(os.path.join(HERE, "..", "e2e", "golden", "example_result.txt"), "rb") as source:
    RESULT = source.read()
# The answers, from a file that can seek: the run gives back what it read
# beyond its last record.
ANSWERS = b"1\n\nrest\n"
LEFT = b"rest\n"

# The run's channels: (unit, name as the open was given it).
CONIN = (-4, "CONIN$")
CONOUT = (-1, "CONOUT$")
STREAM_CHANNELS = {0: CONIN, 1: CONOUT, 2: CONOUT}  # standard error reports as CONOUT$


class Normal(collections.namedtuple("Normal", "left")):
    """The run goes on as without the outcome; `left` is what it leaves of
    its standard input."""


class Report(collections.namedtuple("Report", "number template system_text torn traceback name_as_given")):
    """A severe report of the call's channel: the message line, after the
    system-text line of the outcome's error when `system_text` (a function
    of the channel) holds; `torn`: the half of the failing write that went
    out stays on the console ("console") or on either channel ("always");
    `traceback`: the report ends with one; `name_as_given`: the message
    shows the file's name as the program gave it, not its full path."""


def report(number, template, system_text, torn=False, traceback=True, name_as_given=False):
    return Report(number, template, system_text, torn, traceback, name_as_given)


NORMAL = Normal(LEFT)
NOT_GIVEN_BACK = Normal(b"")  # the block read stays read
ALWAYS = lambda channel: True
NEVER = lambda channel: False


def only_fault_file(channel):
    return channel[0] == 1


# An open error of each kind that the run-time tells apart, and what it
# leads to (refused access apart, below).
OPEN_KINDS = [
    ("ENOENT", report(29, "file not found", NEVER)),
    ("EMFILE", report(30, "open failure", NEVER)),
    ("ENXIO", report(42, "no such device", NEVER)),
    ("EEXIST", report(10, "cannot overwrite existing file", NEVER)),
    ("ENAMETOOLONG", report(43, "file name specification error", NEVER)),
    ("ENOSPC", report(30, "open failure", ALWAYS)),  # any other error
]


# Refused access is tried again for reading only: enough for the fault
# file, not for the result file, which then cannot be written.
def refused(channel):
    return NORMAL if channel[0] == 1 else report(38, "error during write", ALWAYS)


Row = collections.namedtuple("Row", "outcome error effect also")


def row(outcome, error=None, effect=NORMAL, also=None):
    """One outcome of the function at each of its calls.  `also`: (function,
    outcome, error, call) of a second outcome in the same run, at the call
    of that function that `call` gives for the row's call number."""
    return Row(outcome, error, effect, also)


def first(number):
    return 1


def same(number):
    return number


def next_one(number):
    return number + 1


# function -> its outcomes.  The effect is what the outcome leads to, or a
# function of the call's channel that says it.
OUTCOMES = {
    "platform_keep_standard_stream": [
        row("failed", "EIO", report(30, "open failure", ALWAYS)),
    ],
    "platform_open": [row("failed", error, effect) for error, effect in OPEN_KINDS] + [
        row("failed", "EACCES", refused),
        # Refused for reading too.
        row("failed", "EACCES", report(9, "permission to access file denied", NEVER),
            also=("platform_open", "failed", "EACCES", next_one)),
    ],
    "platform_full_path": [
        # The channel keeps the name as given, which its messages then show.
        row("unformed"),
        row("unformed", effect=report(29, "file not found", NEVER, name_as_given=True),
            also=("platform_open", "failed", "ENOENT", same)),
    ],
    "platform_file_identity": [
        row("no_file"),
    ],
    # Whether the result file is the fault file: the system could not tell.
    "platform_name_identity": [row("no_file")] + [row("failed", error, effect) for error, effect in OPEN_KINDS] + [
        row("failed", "EACCES", report(9, "permission to access file denied", NEVER)),
    ],
    "platform_truncate": [
        row("failed", "EIO", report(38, "error during write", ALWAYS)),
    ],
    "platform_read": [
        row("short"),
        row("end", effect=report(24, "end-of-file during read", NEVER)),
        row("end_error", "EPIPE", report(24, "end-of-file during read", ALWAYS)),
        row("failed", "EIO", report(39, "error during read", ALWAYS)),
        row("interrupted", "EINTR", report(39, "error during read", ALWAYS)),
        # In a run that control-C does not end, the answers are read again
        # after a console read that it cut short; the fault file's read
        # still fails.
        row("interrupted", "EINTR", lambda channel: NORMAL if channel == CONIN
            else report(39, "error during read", ALWAYS),
            also=("platform_control_c_disabled", "disabled", None, first)),
        # No traceback: the report is its lines alone.
        row("failed", "EIO", report(39, "error during read", ALWAYS, traceback=False),
            also=("platform_write_apart", "failed", None, first)),
    ],
    "platform_write_all": [
        row("failed", "EIO", report(38, "error during write", ALWAYS)),
        # The piece that went out is cut off the result file again; the
        # console keeps it.
        row("partial", "ENOSPC", report(38, "error during write", ALWAYS, torn="console")),
        # The cut fails: the piece stays.
        row("partial", "ENOSPC", report(38, "error during write", ALWAYS, torn="always"),
            also=("platform_cut_back", "left", None, first)),
    ],
    "platform_seekable_offset": [
        row("unseekable", effect=NOT_GIVEN_BACK),
    ],
    "platform_seek": [
        row("stays", effect=NOT_GIVEN_BACK),
    ],
    # Closing the fault file after its rows is a statement of its own; the
    # end-of-run closing shows no system text.
    "platform_close": [
        row("failed", "EIO", report(28, "CLOSE error", only_fault_file)),
    ],
    "platform_let_go_standard_handle": [
        row("failed", "EIO", report(28, "CLOSE error", NEVER)),
    ],

    # A cap of 64 KiB on the record buffers: the dialogue's records are
    # far shorter (test_a_record_stops_at_the_memory_cap tries one at it).
    "platform_memory_cap": [
        row("small"),
    ],
}

# The functions that only velk --check calls, each with its errors and the
# message number that the check's error names.
CHECK_OUTCOMES = {
    "platform_open_existing_for_reading": [("EACCES", 9), ("ENOENT", 29), ("EMFILE", 30), ("ENXIO", 42),
                                           ("ENAMETOOLONG", 43), ("ENOSPC", 30)],
}

# The functions passed through always: they cannot fail.
PASSED_THROUGH = {
    "platform_standard_handle": "hands over what the process received",
    "platform_usage_argument": "a constant",
    "platform_access_refused": "a classifier",
    "platform_classify_open_error": "a classifier",
    "platform_system_text": "never fails",
    "platform_register_console_events": "cannot fail",
    "platform_hold_console_events": "cannot fail",
    "platform_release_console_events": "cannot fail",
    "platform_console_hung_up": "a question",
    "platform_wait_for_standard_error": "an error counts as ready",
    "platform_write_standard_error_within": "drops what it cannot write",
    "platform_exit": "the end",
    "platform_end_for_console_event": "the end",
    "platform_yield": "cannot fail",
    "platform_park": "cannot fail",
    "platform_set_floating_point_environment": "cannot fail",
    "platform_module_of_address": "the traceback's, inside platform_write_apart",
    "platform_program_path": "the traceback's, inside platform_write_apart",
    "platform_link_time_address": "the traceback's, inside platform_write_apart",
}

# The errors by their POSIX names, with the texts Wine gives the Windows
# errors that the double hands back for them.
WINE_TEXTS = {
    "EACCES": "Access denied.",
    "EIO": "General failure.",
    "EINTR": "I/O operation aborted.",
    "ENOSPC": "Disk full.",
    "EPIPE": "Broken pipe.",
}


def system_text_line(error):
    text = WINE_TEXTS[error] if velk_run.PLATFORM.windows else os.strerror(getattr(errno, error))
    return b"velk: " + text.encode("ascii") + b"\r\n"


Call = collections.namedtuple("Call", "function number channel console_before result_before")


def calls_of(log):
    """The calls of a run's log, in order, each with its channel and the
    bytes the console and the result file had received before it."""
    channels = {}
    opens = []
    calls = []
    numbers = collections.Counter()
    console = result = 0
    lines = [line.split(" ") for line in log.decode("utf-8").split("\n") if line]
    open_names = [given for function, given, _ in lines if function == "platform_open"]
    for function, given, handed_back in lines:
        numbers[function] += 1
        channel = None
        if function == "platform_standard_handle":
            channels[handed_back] = STREAM_CHANNELS[int(given)]
        elif function == "platform_keep_standard_stream":
            channel = STREAM_CHANNELS[int(given)]
        elif function in ("platform_open", "platform_full_path"):
            # The kth full path is the name of the kth open.
            name = given if function == "platform_open" else open_names[numbers[function] - 1]
            channel = (99 if os.path.basename(name) == ex.RESULT_FILE else 1, os.path.basename(name))
            if function == "platform_open":
                opens.append(channel)
                channels[handed_back] = channel
        elif function == "platform_name_identity":
            channel = opens[-1]  # the open it checks
        else:
            channel = channels.get(given)
        calls.append(Call(function, numbers[function], channel, console, result))
        if function == "platform_write_all" and channel == CONOUT:
            console += int(handed_back)
        elif function == "platform_write_all" and channel is not None and channel[0] == 99:
            result += int(handed_back)
    return calls


class SeamTable(VelkTestCase):
    calls = None

    def run_seam(self, faults=(), answers=None):
        answers = answers or self.answers()
        return self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=answers,
                             environment=dict(os.environ, VELK_SEAM_FAIL=",".join(faults),
                                              VELK_SEAM_CALLS="seam-calls.txt"))

    def answers(self):
        answers = tempfile.TemporaryFile()
        answers.write(ANSWERS)
        answers.seek(0)
        self.addCleanup(answers.close)
        return answers

    def normal_run(self):
        if SeamTable.calls is None:
            answers = self.answers()
            run = self.run_seam(answers=answers)
            self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), (CONSOLE, RESULT))
            self.assertCleanEnd(run)
            self.assertEqual(os.read(answers.fileno(), 100), LEFT)
            SeamTable.calls = calls_of(run.files["seam-calls.txt"])
        return SeamTable.calls

    def check_row(self, function, r):
        calls = [call for call in self.normal_run() if call.function == function]
        self.assertTrue(calls, "a run makes no call of " + function)
        for call in calls:
            faults = [":".join([function, str(call.number), r.outcome] + ([r.error] if r.error else []))]
            if r.also:
                also_function, also_outcome, also_error, at = r.also
                faults.append(":".join([also_function, str(at(call.number)), also_outcome]
                                       + ([also_error] if also_error else [])))
            with self.subTest(faults=faults, channel=call.channel):
                self.check_run(call, r, faults)

    def check_run(self, call, r, faults):
        answers = self.answers()
        run = self.run_seam(faults, answers)
        effect = r.effect(call.channel) if callable(r.effect) else r.effect
        if isinstance(effect, Normal):
            self.assertEqual(run.stdout, CONSOLE)
            self.assertEqual(run.files[ex.RESULT_FILE], RESULT)
            self.assertCleanEnd(run)
            self.assertEqual(os.read(answers.fileno(), 100), effect.left)
            return
        unit, name = call.channel
        shown = name if unit < 0 or effect.name_as_given else path_in(run, name)
        line = channel_message(effect.number, effect.template, unit, shown)
        text = system_text_line(r.error) if effect.system_text(call.channel) else b""
        if effect.traceback:
            self.assertSevere(run, effect.number, text + line)
        else:
            self.assertEqual(run.stderr, text + line)
            self.assertEqual(run.status, velk_run.PLATFORM.severe_status(effect.number))
        self.assertEqual(run.stderr.count(b"velk: severe"), 1, run.stderr)
        # What went out before the failing call, and nothing after it.
        console, result = CONSOLE[:call.console_before], RESULT[:call.result_before]
        half = self.length_of_write(call) // 2
        if effect.torn and call.channel == CONOUT:
            console = CONSOLE[:call.console_before + half]
        if effect.torn == "always" and call.channel[0] == 99:
            result = RESULT[:call.result_before + half]
        self.assertEqual(run.stdout, console)
        self.assertEqual(run.files.get(ex.RESULT_FILE, b""), result)

    def length_of_write(self, call):
        if call.function != "platform_write_all":
            return 0
        following = [c for c in self.normal_run() if c.channel == call.channel
                     and c.function == "platform_write_all"]
        later = [c for c in following if c.number > call.number]
        if call.channel == CONOUT:
            end = later[0].console_before if later else len(CONSOLE)
            return end - call.console_before
        end = later[0].result_before if later else len(RESULT)
        return end - call.result_before

    def test_a_record_stops_at_the_memory_cap(self):
        """Under a cap of 64 KiB a record of the fault file that the buffer
        (the record and 8 bytes after it) would take past the cap ends the
        run with message 22 before a byte is written; one that fills it to
        the cap loads."""
        cap = 64 * 1024
        count, rest = FAULT_CONTENT.split(b"\n", 1)
        for length, ends in ((cap - 8, False), (cap - 7, True)):
            with self.subTest(record=length):
                content = count.ljust(length) + b"\n" + rest
                run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=self.answers(),
                                    environment=dict(os.environ, VELK_SEAM_FAIL="platform_memory_cap:1:small"))
                if not ends:
                    self.assertEqual((run.stdout, run.files[ex.RESULT_FILE]), (CONSOLE, RESULT))
                    self.assertCleanEnd(run)
                    continue
                self.assertSevere(run, 22, channel_message(22, "input record too long", 1,
                                                           path_in(run, ex.FAULT_FILE)))
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files, {ex.FAULT_FILE: content, ex.RESULT_FILE: b""})

    def test_the_checks_open(self):
        """The check's open of the table, failing with each kind of error:
        one error that names the run's message, status 2, no file made."""
        for function, errors in CHECK_OUTCOMES.items():
            for error, number in errors:
                with self.subTest(function=function, error=error):
                    run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, arguments=["--check"],
                                        environment=dict(os.environ,
                                                         VELK_SEAM_FAIL="%s:1:failed:%s" % (function, error)))
                    first = run.stdout.split(b"\r\n")[0]
                    self.assertTrue(first.startswith(b"1Fault_Source_Data.txt: error: a run cannot open it: "),
                                    first)
                    self.assertTrue(first.endswith(b"(a run ends with message %d)" % number), first)
                    self.assertEqual(run.status, 2)
                    self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT})

    def test_coverage(self):
        """Every function of the platform is in the table or passed through,
        and each one in the table is called by a run."""
        with open(os.environ["VELK_PLATFORM_HEADER"]) as header:
            defined = set(re.findall(r"^  decltype\(&(platform_\w+)\) \w+;$", header.read(), re.M))
        also = {r.also[0] for rows in OUTCOMES.values() for r in rows if r.also}
        self.assertEqual(set(OUTCOMES) | also | set(PASSED_THROUGH) | set(CHECK_OUTCOMES), defined)
        self.assertFalse(set(OUTCOMES) & set(PASSED_THROUGH))
        counts = collections.Counter(call.function for call in self.normal_run())
        for function in OUTCOMES:
            self.assertGreater(counts[function], 0, function)
        runs = sum(counts[function] * len(rows) for function, rows in OUTCOMES.items())
        print("\n%d calls of %d of the %d platform functions in a run; %d of them (%d functions) with %d outcomes: "
              "%d runs; %d functions passed through, %d failed only in another's run"
              % (sum(counts.values()), len(counts), len(defined), sum(counts[f] for f in OUTCOMES), len(OUTCOMES),
                 sum(len(rows) for rows in OUTCOMES.values()), runs, len(PASSED_THROUGH), len(also - set(OUTCOMES))))


def row_name(function, r):
    """The test of a row: the function, the outcome, its error, and the
    second outcome of the run, if any."""
    name = "%s__%s" % (function, r.outcome)
    if r.error:
        name += "_" + r.error.lower()
    if r.also:
        name += "__and_%s_%s" % (r.also[0][len("platform_"):], r.also[1])
        if r.also[2]:
            name += "_" + r.also[2].lower()
    return name


# One test per row, so that ctest can spread them.
for _function, _rows in OUTCOMES.items():
    for _row in _rows:
        def _test(self, function=_function, r=_row):
            self.check_row(function, r)
        assert not hasattr(SeamTable, "test_" + row_name(_function, _row)), row_name(_function, _row)
        setattr(SeamTable, "test_" + row_name(_function, _row), _test)


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:  # the tests' names, for the build
        print("\n".join(name[len("test_"):] for name in unittest.TestLoader().getTestCaseNames(SeamTable)))
        sys.exit(0)
    main()
