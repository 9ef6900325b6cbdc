"""A fault count whose table cannot be allocated.

Kept apart from the other fault file tests: it runs under an address-space
limit, which sanitizer builds cannot start under.
"""

import resource

import velk_expected as ex
from velk_run import VelkTestCase, main, severe_line

ADDRESS_SPACE_LIMIT = 512 * 1024 * 1024


class TableAllocation(VelkTestCase):
    def test_count_too_large_for_memory(self):
        content = b"2000000000\nA\nB\nC\n" + b"1 0 0 0 0 7.0 0 10.0\n"
        run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=b"1\n\n",
                            limits=[(resource.RLIMIT_AS, ADDRESS_SPACE_LIMIT)])
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.FAULT_FILE: content, ex.RESULT_FILE: b""})
        self.assertSevere(run, 41, severe_line(41, "insufficient virtual memory"))

    def test_the_check_finds_the_count_a_run_cannot_allocate(self):
        content = b"2000000000\nA\nB\nC\n" + b"1 0 0 0 0 7.0 0 10.0\n"
        check = self.run_velk(files={ex.FAULT_FILE: content}, arguments=["--check"],
                              limits=[(resource.RLIMIT_AS, ADDRESS_SPACE_LIMIT)])
        self.assertEqual(check.stdout.split(b"\r\n")[:3], [
            b"1Fault_Source_Data.txt:1: error: a run cannot have the memory for a table of 2000000000 faults "
            b"(a run ends here with message 41)",
            b"1Fault_Source_Data.txt:1: note: a run stops here; the check goes on with the rows that follow",
            b"1Fault_Source_Data.txt:6: error: the table ends here, in row 2 of 2000000000, after 1 row "
            b"(a run ends here with message 24) (after the first error)"])
        self.assertEqual(check.status, 2)
        self.assertEqual(check.files, {ex.FAULT_FILE: content})


if __name__ == "__main__":
    main()
