// The process: start-up, the main routine, the end-of-run closing.

#include "runtime/run_end.h"
#include "runtime/startup.h"
#include "velk/velk.h"

int main() {
  velk::start_up();
  velk::VELK();
  // From here a console event ends the process at once: the run is ending.
  velk::claim_run_end_for_program();
  velk::end_run(0);  // every record is out already; nothing is left to tear down
}
