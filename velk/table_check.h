// velk --check: the fault table read as a run reads it, with every problem
// named by its line, without creating, changing or locking any file and
// without reading the console.
#pragma once

#include <cstdint>

namespace velk {

// The exit statuses of the check.
enum class CheckStatus { clean = 0, warnings = 1, errors = 2, check_failed = 3 };

// Checks the fault table `file` (the run's fault file when null), writes the
// findings and the summary to standard output and returns the status: 0
// with no finding, 1 with warnings only, 2 with an error (a run would fail
// on the table, or could not open it).  The check's own failures (standard
// output cannot be written, no memory) end the process with 3.
CheckStatus check_fault_table(const char* file);

// The check's verdict, as check_fault_table reaches it: its status, and the
// line and message number of its first error (0 and 0 when there is none, or
// when it is that the table cannot be opened).
struct CheckVerdict {
  CheckStatus status = CheckStatus::clean;
  std::int64_t first_error_line = 0;
  unsigned first_error_message = 0;
};
CheckVerdict check_fault_table_verdict(const char* file);

}  // namespace velk
