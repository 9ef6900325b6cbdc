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


if __name__ == "__main__":
    main()
