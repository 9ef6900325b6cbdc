// velk --check: the fault table read as a run reads it, with every problem
// named by its line, without creating, changing or locking any file and
// without reading the console.
#pragma once

namespace velk {

// The exit statuses of the check.
enum class CheckStatus { clean = 0, warnings = 1, errors = 2, check_failed = 3 };

// Checks the fault table `file` (the run's fault file when null), writes the
// findings and the summary to standard output and returns the status: 0
// with no finding, 1 with warnings only, 2 with an error (a run would fail
// on the table, or could not open it).  The check's own failures (standard
// output cannot be written, no memory) end the process with 3.
CheckStatus check_fault_table(const char* file);

}  // namespace velk
