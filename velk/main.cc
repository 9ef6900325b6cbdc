// The process: start-up, the main routine, the end-of-run closing.

#include <unistd.h>

#include "runtime/channel.h"
#include "runtime/report_condition.h"
#include "runtime/startup.h"
#include "velk/velk.h"

int main() {
  velk::start_up();
  velk::VELK();
  // From here a console event is no longer handled: the run is ending.
  velk::claim_process_end();
  velk::CLOSE_ALL_CHANNELS();
  ::_exit(0);  // every record is out already; nothing is left to tear down
}
