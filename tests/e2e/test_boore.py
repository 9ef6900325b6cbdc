"""The BOORE block: PGA values, field layouts, the maximum, the shipped example."""

import math
import os

import velk_expected as ex
from velk_run import VelkTestCase, main

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", ex.FAULT_FILE)
GOLDEN = os.path.join(HERE, "golden")

RULE = b"  " + b"#" * 51 + b"\r\n"


class BooreTestCase(VelkTestCase):
    def assertBooreRun(self, faults):
        """A choice-1 run over `faults` writes exactly what the model says."""
        run = self.run_velk(files={ex.FAULT_FILE: ex.fault_file(faults)}, stdin=b"1\n\n")
        console, result = ex.choice_one_run(faults)
        self.assertEqual(run.stdout, console)
        self.assertEqual(run.files[ex.RESULT_FILE], result)
        self.assertCleanEnd(run)
        return run


class WorkedCases(BooreTestCase):
    # The literal blocks pin the model's layouts; the runs are then compared
    # with the model in full.
    def test_worked_cases(self):
        faults = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 6.0, 0.0), ex.Fault(3, 8.0, 0.0)]
        self.assertEqual(ex.boore_blocks(faults), (
            b"BOORE:\r\n"
            b"   Fault 1       0.227 g\r\n"
            b"   Fault 2       0.244 g\r\n"
            b"   Fault 3       0.661 g\r\n"
            + b" " * 27 + b"Max PGA =  0.661 g\r\n" + RULE + b" \r\n",
            b" 1)  BOORE :\r\n"
            b" -------------------------------\r\n"
            b" Fault  1               0.227  g\r\n"
            b" Fault  2               0.244  g\r\n"
            b" Fault  3               0.661  g\r\n"
            b" \r\n"
            b" Max PGA =  0.661  g\r\n" + RULE))
        self.assertBooreRun(faults)

    def test_empty_table(self):
        self.assertEqual(ex.boore_blocks([]), (
            b"BOORE:\r\n" + b" " * 27 + b"Max PGA =  0.000 g\r\n" + RULE + b" \r\n",
            b" 1)  BOORE :\r\n -------------------------------\r\n \r\n Max PGA =  0.000  g\r\n" + RULE))
        self.assertBooreRun([])


class Fields(BooreTestCase):
    def test_fault_numbers_in_both_int_fields(self):
        # (fault number, INT(3) in the result file, INT(2) on the console)
        cases = [(99, " 99", "99"), (100, "100", "**"), (999, "999", "**"), (1000, "***", "**"),
                 (-5, " -5", "-5"), (-10, "-10", "**"), (-100, "***", "**")]
        for fault_id, in_file, on_console in cases:
            self.assertEqual((ex.int_field(fault_id, 3), ex.int_field(fault_id, 2)), (in_file, on_console))
        self.assertBooreRun([ex.Fault(fault_id, 7.0, 10.0) for fault_id, _, _ in cases])

    def test_pga_values_beyond_the_fixed_field(self):
        # (what is shown, faults, the field of the first fault's PGA)
        cases = [
            # About 21.48 g: too wide, and still the maximum over 0.661.
            ("rounds to 10.000 or more", [ex.Fault(1, 15.0, 0.0), ex.Fault(2, 8.0, 0.0)], "*****"),
            # Beyond the 32-bit range: infinity, which stays the maximum.
            ("overflows to infinity", [ex.Fault(1, 200.0, 0.0), ex.Fault(2, 8.0, 0.0)], "*****"),
            # A subnormal PGA is above 0.0 and so becomes the maximum.
            ("subnormal", [ex.Fault(1, -190.0, 0.0)], "*****"),
            ("underflows to zero", [ex.Fault(1, -300.0, 0.0)], "0.000"),
        ]
        for label, faults, first_field in cases:
            with self.subTest(label):
                self.assertEqual(ex.fixed_field(ex.pga(faults[0].magnitude, faults[0].distance)), first_field)
                run = self.assertBooreRun(faults)
                maximum = " Max PGA =  %s  g\r\n" % first_field
                self.assertIn(maximum.encode("ascii"), run.files[ex.RESULT_FILE])
        self.assertTrue(math.isinf(ex.pga(200.0, 0.0)))
        self.assertAlmostEqual(ex.pga(15.0, 0.0), 21.48, places=2)

    def test_two_faults_share_the_largest_pga(self):
        self.assertBooreRun([ex.Fault(1, 8.0, 0.0), ex.Fault(2, 7.0, 10.0), ex.Fault(3, 8.0, 0.0)])


class ShippedExample(VelkTestCase):
    def test_example_matches_the_golden_files(self):
        with open(EXAMPLE, "rb") as example:
            content = example.read()
        with open(os.path.join(GOLDEN, "example_stdout.txt"), "rb") as golden:
            golden_stdout = golden.read()
        with open(os.path.join(GOLDEN, "example_result.txt"), "rb") as golden:
            golden_result = golden.read()
        run = self.run_velk(files={ex.FAULT_FILE: content}, stdin=b"1\n\n")
        self.assertEqual(run.stdout, golden_stdout)
        self.assertEqual(run.files[ex.RESULT_FILE], golden_result)
        self.assertCleanEnd(run)


if __name__ == "__main__":
    main()
