"""Resource limits that sanitizer builds cannot start under: a small stack
and a small data segment.
"""

import resource

import velk_expected as ex
from velk_run import VelkTestCase, channel_message, main, path_in, severe_line

ONE_FAULT = ex.fault_file([ex.Fault(1, 7.0, 10.0)])


class SmallStack(VelkTestCase):
    def test_the_report_survives_the_traceback(self):
        # As `ulimit -s 16` and `-s 20`, no fault file: reading the debug
        # information needs more stack than that.  Several runs, as where
        # the stack ends moves from run to run.  An empty environment leaves
        # the stack to the program (the loader needs some of it first).
        for kib in (16, 20):
            for attempt in range(5):
                with self.subTest(stack_kib=kib, attempt=attempt):
                    run = self.run_velk(limits=[(resource.RLIMIT_STACK, kib * 1024)], environment={})
                    line = channel_message(24, "end-of-file during read", 1, path_in(run, ex.FAULT_FILE))
                    self.assertEqual(run.stderr[:len(line)], line)
                    self.assertEqual(run.stderr.count(b"velk: severe"), 1, run.stderr)
                    self.assertIn(b"  FAULT_DATAS  ", run.stderr)
                    self.assertEqual(run.status, 24)


class SmallDataSegment(VelkTestCase):
    def test_no_memory_for_the_first_read_is_message_41(self):
        # As `prlimit --data=300000`: the first read cannot have its input
        # block, which is a lack of memory, not a long record.  The traceback
        # needs memory too, so the message line may come alone.
        for limit in (300000, 380000):
            with self.subTest(limit=limit):
                run = self.run_velk(files={ex.FAULT_FILE: ONE_FAULT}, stdin=b"1\n\n",
                                    limits=[(resource.RLIMIT_DATA, limit)])
                line = severe_line(41, "insufficient virtual memory")
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr[:len(line)], line)
                self.assertEqual(run.stderr.count(b"velk: severe"), 1, run.stderr)
                self.assertEqual(run.status, 41)


class MemoryShortFromTheStart(VelkTestCase):
    def loader_dies_under(self, which, kib):
        """Whether `velk --version`, which needs next to nothing beyond what
        the loader maps, dies by a signal under the limit too: then the
        loader itself cannot start a program there."""
        probe = self.run_velk(arguments=["--version"], limits=[(which, kib * 1024)])
        return probe.status < 0 and not probe.stdout and not probe.stderr

    def test_no_limit_that_lets_the_program_start_ends_it_by_a_signal(self):
        # As `prlimit --data` and `--as` in steps from just below the
        # loader's own floor (the address-space floor lies higher on Debian
        # 13 than on 12: the range spans both): with so little memory that the C++ run-time
        # could not even make an exception, every request the program makes
        # is refused.  A run ends well, or with message 41; a limit the
        # loader cannot start the program under ends with the loader's 127.
        sweeps = [("data", resource.RLIMIT_DATA, range(136, 336, 8)),
                  ("as", resource.RLIMIT_AS, range(3744, 4352, 8))]
        line = severe_line(41, "insufficient virtual memory")
        for label, which, kibs in sweeps:
            short = 0  # runs the limit left short of memory, past the loader
            for kib in kibs:
                with self.subTest(limit=label, kib=kib):
                    run = self.run_velk(files={ex.FAULT_FILE: ONE_FAULT}, stdin=b"1\n\n",
                                        limits=[(which, kib * 1024)])
                    if run.status == 127 and not run.stderr.startswith(b"velk: "):
                        continue  # the loader could not start it
                    if run.status < 0 and not run.stderr and self.loader_dies_under(which, kib):
                        continue  # the loader died mapping the libraries (Debian 13's does)
                    self.assertIn(run.status, (0, 41), run.stderr[:300])
                    if run.status == 41:
                        self.assertEqual(run.stderr[:len(line)], line)
                        short += 1
            # A sweep whose every limit lay below the loader's floor (or
            # above the program's need) would have tested nothing.
            self.assertGreater(short, 0, "no %s limit of the sweep left the started program short" % label)


if __name__ == "__main__":
    main()
