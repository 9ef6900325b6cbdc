"""Runs a test module's cases as unittest.main does, so that no skipped case
goes unsaid: after the run it prints one line for each case skipped, with
its reason, where ctest -V shows it, and when every case that ran was
skipped it ends with ALL_SKIPPED, which the CMake helpers declare as the
test's SKIP_RETURN_CODE, so that ctest shows the test as Skipped and not
as Passed."""

import sys
import unittest

# The status of a run in which no case passed and every one was skipped;
# cmake/python.cmake names the same (VELK_PYTHON_ALL_SKIPPED).
ALL_SKIPPED = 77


class _CountedResult(unittest.TextTestResult):
    """Counts the cases and sub-cases that passed: a case whose sub-cases
    are skipped in part is not counted as passed itself."""

    passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.passed += 1

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self.passed += 1


class _Runner(unittest.TextTestRunner):
    resultclass = _CountedResult


def status_of(result):
    """The status of a run: 1 when a case failed, ALL_SKIPPED when cases
    were skipped and none passed, else 0."""
    if not result.wasSuccessful():
        return 1
    if result.skipped and not result.passed:
        return ALL_SKIPPED
    return 0


def run_cases(argv=None):
    """Runs the cases that `argv` names (sys.argv by default, as
    unittest.main takes it), says each skip and its reason, and ends the
    process with status_of the run."""
    result = unittest.main(argv=argv, testRunner=_Runner, exit=False).result
    for test, reason in result.skipped:
        print("skipped: %s: %s" % (test.id(), reason), file=sys.stderr)
    sys.stderr.flush()
    sys.exit(status_of(result))
