// The process: start-up, the command line, the main routine, the
// end-of-run closing.

#include <cstdint>

#include "runtime/run/end_claim.h"
#include "runtime/run/run_end.h"
#include "runtime/run/startup.h"
#include "velk/command_line.h"
#include "velk/program_routines.h"
#include "velk/table_check.h"
#include "velk/velk.h"

int main(int argc, char** argv) {
  velk::start_up(velk::kProgramRoutines);
  std::uint32_t status = 0;
  switch (velk::command_line_request(argc, argv)) {
    case velk::CommandLineRequest::usage: velk::write_usage(); break;
    case velk::CommandLineRequest::version: velk::write_version(); break;
    case velk::CommandLineRequest::check:
      status = static_cast<std::uint32_t>(velk::check_fault_table(argc > 2 ? argv[2] : nullptr));
      break;
    case velk::CommandLineRequest::run: velk::VELK(); break;
  }
  // The run is ending; a console event from here on still writes its line
  // and ends the run with its own status.
  velk::claim_run_end_for_program();
  velk::end_run(status);  // every record is out already; nothing is left to tear down
}
