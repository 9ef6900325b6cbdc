"""The result file and the console streams: replacing, refusals, failing I/O."""

import velk_expected as ex
from velk_run import STDIN_CLOSED, VelkTestCase, channel_message, main, path_in

FAULTS = [ex.Fault(1, 7.0, 10.0), ex.Fault(2, 8.0, 0.0)]
FAULT_CONTENT = ex.fault_file(FAULTS)
OLD_CONTENT = b"an earlier run's report\r\n" * 200


class Replacing(VelkTestCase):
    def test_old_content_is_replaced(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: OLD_CONTENT},
                            stdin=b"1\n\n")
        console, result = ex.choice_one_run(FAULTS)
        self.assertEqual(run.stdout, console)
        self.assertEqual(run.files[ex.RESULT_FILE], result)
        self.assertCleanEnd(run)


class RefusedAsUnprivilegedUser(VelkTestCase):
    def test_read_only_result_file(self):
        # Opened again for reading only, it cannot be emptied: the run ends
        # before the fault file is opened, so that file is not created.
        run = self.run_velk(files={ex.RESULT_FILE: OLD_CONTENT}, file_modes={ex.RESULT_FILE: 0o444},
                            stdin=b"1\n\n", unprivileged=True)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.RESULT_FILE: OLD_CONTENT})
        self.assertSevere(run, 38, channel_message(38, "error during write", 99,
                                                   path_in(run, ex.RESULT_FILE)),
                          system_text="Permission denied")

    def test_directory_where_the_result_file_may_not_be_created(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n", unprivileged=True,
                            directory_mode=0o555)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT})
        self.assertSevere(run, 9, channel_message(9, "permission to access file denied", 99,
                                                  path_in(run, ex.RESULT_FILE)))


class ConsoleStreams(VelkTestCase):
    def test_standard_output_on_a_full_device(self):
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=b"1\n\n", stdout_path="/dev/full")
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: b""})
        self.assertSevere(run, 38, channel_message(38, "error during write", -1, "CONOUT$"),
                          system_text="No space left on device")

    def test_standard_input_closed(self):
        # Wine makes a handle of its own for a closed descriptor 0, whose
        # reads end or fail by how Wine was started; a Windows process
        # without standard input has none, as the platform tests check.
        self.skip_on_windows("a closed descriptor 0 is no Windows state")
        run = self.run_velk(files={ex.FAULT_FILE: FAULT_CONTENT}, stdin=STDIN_CLOSED)
        self.assertEqual(run.stdout, ex.BANNER + ex.MENU)
        self.assertEqual(run.files, {ex.FAULT_FILE: FAULT_CONTENT, ex.RESULT_FILE: b""})
        self.assertSevere(run, 39, channel_message(39, "error during read", -4, "CONIN$"),
                          system_text="Bad file descriptor")


if __name__ == "__main__":
    main()
