"""The command line: --help and --version as the first argument (on Windows
/? too) answer with a text and touch no file; every other argument is
ignored."""

import os

import velk_expected as ex
import velk_run
from velk_run import VelkTestCase, main

THREE_FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 6.0, 0.0), ex.Fault(3, 8.0, 0.0)]

USAGE_BODY = (b"\r\n"
              b"velk reads the fault sources from 1Fault_Source_Data.txt in the working\r\n"
              b"directory, asks on standard input for the attenuation relationship\r\n"
              b"(1 == BOORE), and writes the peak ground acceleration that each fault\r\n"
              b"causes at the site to standard output and to VELK_RESULT.txt in the\r\n"
              b"working directory; it then waits for Enter.  A missing fault file is\r\n"
              b"created empty.\r\n"
              b"\r\n"
              b"  --help          show this text and exit\r\n"
              b"  --version       show the version and exit\r\n"
              b"  --check [FILE]  check the fault table FILE (1Fault_Source_Data.txt by\r\n"
              b"                  default) as a run reads it, creating, changing and\r\n"
              b"                  locking no file, and name each problem by its line;\r\n"
              b"                  exit status 0 with no finding, 1 with warnings only,\r\n"
              b"                  2 with an error (a run would fail on it), 3 when the\r\n"
              b"                  check itself fails\r\n"
              b"Other arguments are ignored.\r\n"
              b"\r\n")


def usage():
    """Each platform's: Windows lists /? and names the zip's README.txt alone."""
    if velk_run.PLATFORM.windows:
        return (b"usage: velk [--help | /? | --version | --check [FILE]]\r\n" + USAGE_BODY
                + b"README.txt, beside velk.exe, says how to run VELK on Windows.\r\n")
    return (b"usage: velk [--help | --version | --check [FILE]]\r\n" + USAGE_BODY
            + b"The manual page is velk(1) (man velk); the README, README.md, lies in\r\n"
            b"the documentation folder (/usr/share/doc/velk on Debian).  The Windows\r\n"
            b"zip holds, beside velk.exe, README.txt (running VELK on Windows) and\r\n"
            b"README-full.txt (the whole README).\r\n")

class Requests(VelkTestCase):
    def test_help_and_version_answer_and_touch_nothing(self):
        # The version is the build's project version, which CMake hands the test.
        version = b"velk " + os.environ["VELK_PROJECT_VERSION"].encode("ascii") + b"\r\n"
        fault_file = {ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)}
        help_text = usage()
        # (arguments, files in the folder, stdout)
        cases = [
            (["--help"], {}, help_text),
            (["--help"], fault_file, help_text),
            (["--help", "--version"], {}, help_text),
            (["--version"], {}, version),
            (["--version"], {ex.RESULT_FILE: b"kept\n"}, version),
            (["--version", "--help", "x"], {}, version),
        ]
        if velk_run.PLATFORM.windows:  # the Windows way to ask for the usage
            cases += [(["/?"], fault_file, help_text), (["/?"], {ex.RESULT_FILE: b"kept\n"}, help_text),
                      (["/?", "--version"], {}, help_text)]
        for arguments, files, stdout in cases:
            with self.subTest(arguments=arguments, files=sorted(files)):
                run = self.run_velk(files=files, stdin=b"1\n\n", arguments=arguments)
                self.assertEqual(run.stdout, stdout)
                self.assertEqual(run.files, files)
                self.assertCleanEnd(run)

    def test_other_arguments_are_ignored(self):
        console, result = ex.choice_one_run(THREE_FAULTS, ())
        # /? asks for nothing on Linux; on Windows only as the whole first argument.
        ignored = [["-h"], ["--HELP"], ["--help=1"], ["help"], [""], ["x", "--help"], ["--verbose", "--version"],
                   ["/?x"], ["/h"], ["x", "/?"], ["--CHECK"], ["--check=x"], ["/check"],
                   ["x", "--check"]]
        if not velk_run.PLATFORM.windows:
            ignored.append(["/?"])
        for arguments in ignored:
            with self.subTest(arguments=arguments):
                run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(THREE_FAULTS)},
                                    stdin=b"1\n\n", arguments=arguments)
                self.assertEqual(run.stdout, console)
                self.assertEqual(run.files[ex.RESULT_FILE], result)
                self.assertCleanEnd(run)


if __name__ == "__main__":
    main()
