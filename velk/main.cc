// The process: start-up, the main routine, the end-of-run closing.

#include <unistd.h>

#include "runtime/channel.h"
#include "runtime/report_condition.h"
#include "runtime/startup.h"
#include "velk/velk.h"

int main() {
  velk::START_UP();
  velk::VELK();
  // A console event that arrived meanwhile ends the run itself.
  if (!velk::claim_process_end()) velk::wait_for_process_end();
  velk::CLOSE_ALL_CHANNELS();
  // No static destructors: the console-event thread may still be waiting.
  ::_exit(0);
}
