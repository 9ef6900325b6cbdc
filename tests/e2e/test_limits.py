"""Resource limits that sanitizer builds cannot start under: a small stack,
a small data segment, a small address space and few descriptors.
"""

import os
import resource

import velk_expected as ex
from velk_run import VelkTestCase, channel_message, main, path_in, severe_line, static_program

ONE_FAULT = ex.fault_file([ex.Fault(1, 7.0, 10.0)])


class SmallStack(VelkTestCase):
    def test_the_report_survives_the_traceback(self):
        self.skip_under_emulator("qemu-user's own memory, stack and threads count against the limit")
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
        self.skip_under_emulator("qemu-user's own memory, stack and threads count against the limit")
        # A static velk (the portable build) maps no loader and no shared
        # library, whose data count against the limit too: it gets as far
        # under a lower one.
        for limit in (300000, 340000 if static_program(self.velk) else 380000):
            with self.subTest(limit=limit):
                run = self.run_velk(files={ex.FAULT_FILE: ONE_FAULT}, stdin=b"1\n\n",
                                    limits=[(resource.RLIMIT_DATA, limit)])
                line = severe_line(41, "insufficient virtual memory")
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr[:len(line)], line)
                self.assertEqual(run.stderr.count(b"velk: severe"), 1, run.stderr)
                self.assertEqual(run.status, 41)


class FewDescriptors(VelkTestCase):
    def test_a_table_through_a_link_to_an_absolute_path_loads(self):
        self.skip_under_emulator("qemu-user holds descriptors of its own, which count against the limit")
        # As `ulimit -n 6`: the three standard streams and the result file
        # leave two for the walk to the table, which needs both at once (a
        # folder and the next component): any descriptor it kept would be
        # one too many.
        def prepare(directory):
            os.symlink(os.path.join(directory, "table.txt"), os.path.join(directory, ex.FAULT_FILE))

        run = self.run_velk(files={"table.txt": ONE_FAULT}, stdin=b"1\n\n", prepare=prepare,
                            limits=[(resource.RLIMIT_NOFILE, 6)])
        console, result = ex.choice_one_run([ex.Fault(1, 7.0, 10.0)])
        self.assertEqual((run.stdout, run.files), (console, {"table.txt": ONE_FAULT, ex.RESULT_FILE: result}))
        self.assertCleanEnd(run)


class EndlessRecord(VelkTestCase):
    def test_a_record_without_end_is_message_22(self):
        # As `ln -s /dev/full 1Fault_Source_Data.txt; printf '1\\n\\n' |
        # prlimit --as=268435456 velk`, and `velk < /dev/zero`: a source that
        # gives zero bytes without end is one record, which stops growing at
        # the cap (here the address-space limit) and ends the run with
        # message 22 for its channel, with the records written before it.
        self.skip_on_windows("no device there gives bytes without end")
        self.skip_under_emulator("qemu-user's own memory counts against the address-space limit")
        limits = [(resource.RLIMIT_AS, 256 << 20)]
        banner = ex.BANNER + ex.MENU
        run = self.run_velk(stdin=b"1\n\n", limits=limits,
                            prepare=lambda folder: os.symlink("/dev/full", os.path.join(folder, ex.FAULT_FILE)))
        self.assertSevere(run, 22, channel_message(22, "input record too long", 1, path_in(run, ex.FAULT_FILE)))
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.RESULT_FILE: b""})
        with open("/dev/zero", "rb") as zeros:
            run = self.run_velk(files={ex.FAULT_FILE: ONE_FAULT}, stdin=zeros, limits=limits)
        self.assertSevere(run, 22, channel_message(22, "input record too long", -4, "CONIN$"))
        self.assertEqual(run.stdout, banner)
        self.assertEqual(run.files, {ex.FAULT_FILE: ONE_FAULT, ex.RESULT_FILE: b""})


class MemoryShortFromTheStart(VelkTestCase):
    each_test_apart = True

    def loader_fails(self, run):
        """Whether a run ended in the system's loader, before the program:
        the loader's status 127 without a line of velk's, or a death by a
        signal without a word (Debian 13's loader dies mapping the
        libraries)."""
        return ((run.status == 127 and not run.stderr.startswith(b"velk: ")) or
                (run.status < 0 and not run.stdout and not run.stderr))

    def starts_under(self, which, kib):
        """Whether `velk --version`, which needs next to nothing beyond what
        the loader maps, gets past the loader under the limit."""
        try:
            return not self.loader_fails(self.run_velk(arguments=["--version"],
                                                       limits=[(which, kib * 1024)]))
        except OSError:  # the system could not even load the program file
            return False

    def loader_floor_kib(self, which):
        """The smallest limit (in KiB, to 8 KiB) under which the program
        starts, found by halving: where it lies is the system's loader's
        and C library's, and differs between systems (Debian 13's lies
        higher than 12's)."""
        low, high = 8, 256 * 1024  # 8 KiB starts nothing; 256 MiB starts it
        self.assertFalse(self.starts_under(which, low))
        self.assertTrue(self.starts_under(which, high))
        while high - low > 8:
            middle = (low + high) // 16 * 8
            if self.starts_under(which, middle):
                high = middle
            else:
                low = middle
        return high

    def no_limit_that_lets_the_program_start_ends_it_by_a_signal(self, label, which, below, above):
        self.skip_under_emulator("qemu-user's own memory, stack and threads count against the limit")
        # As `prlimit --data` or `--as` in steps from just below the
        # loader's own floor, found on this system, to some way above it:
        # with so little memory that the C++ run-time could not even make an
        # exception, every request the program makes is refused.  A run ends
        # well, or with message 41; a limit the loader cannot start the
        # program under ends in the loader.
        line = severe_line(41, "insufficient virtual memory")
        floor = self.loader_floor_kib(which)
        print("\nthe loader's floor under the %s limit: %d KiB" % (label, floor))
        short = 0  # runs the limit left short of memory, past the loader
        for kib in range(max(8, floor + below), floor + above, 8):
            with self.subTest(limit=label, kib=kib, floor=floor):
                run = self.run_velk(files={ex.FAULT_FILE: ONE_FAULT}, stdin=b"1\n\n",
                                    limits=[(which, kib * 1024)])
                if self.loader_fails(run) and not self.starts_under(which, kib):
                    continue  # the loader could not start it
                self.assertIn(run.status, (0, 41), run.stderr[:300])
                if run.status == 41:
                    self.assertEqual(run.stderr[:len(line)], line)
                    short += 1
        # A sweep whose every limit lay above the program's need would have
        # tested nothing.
        self.assertGreater(short, 0, "no %s limit of the sweep left the started program short "
                                     "(the loader's floor: %d KiB)" % (label, floor))

    def test_no_data_limit_that_lets_the_program_start_ends_it_by_a_signal(self):
        self.no_limit_that_lets_the_program_start_ends_it_by_a_signal("data", resource.RLIMIT_DATA, -32, 200)

    def test_no_address_space_limit_that_lets_the_program_start_ends_it_by_a_signal(self):
        self.no_limit_that_lets_the_program_start_ends_it_by_a_signal("as", resource.RLIMIT_AS, -64, 576)


if __name__ == "__main__":
    main()
