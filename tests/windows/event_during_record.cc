// event_during_record CHANNEL EVENT [EVENTS]
//
// The main thread is in the middle of a record on CHANNEL (-4 reading
// standard input, which never brings a line; -1, 1 or 99 having written
// half a record) when console event EVENT comes on a thread of its own, as
// Windows delivers it.  Once the event has claimed the end, the main thread
// ends its statement and goes on writing records to the result file while
// the event closes the channels and ends the process: the event's report
// must be the run's only one, with the event's status.
//
// CHANNEL "end": the event comes once the main routine has returned, and
// the program's own end (end_run) follows: the event still reports, and
// ends the run with its status.
//
// CHANNEL "stalled": standard error is a pipe that nobody reads; EVENTS
// (1 or 2) events come, the second once the first has claimed the end.
// The first gives up its line after its bounded wait; a second ends the
// process at once, well before that wait is over (status 121 if not).
// EVENTS "failure": a severe failure's lines wait on standard error, with
// the events held, when the event comes: it waits for the hold a bounded
// time only.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "report/record_output.h"
#include "runtime/channels/channel.h"
#include "runtime/channels/file_channel.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/platform.h"
#include "tests/support/console_event_raise.h"
#include "runtime/run/console_events.h"
#include "runtime/run/end_claim.h"
#include "runtime/run/run_end.h"

namespace {

using namespace velk;

void wait_for_the_events_claim() {
  for (int i = 0; i < 5000 && !console_event_ends_run(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 125;
  const int event = std::atoi(argv[2]);
  register_console_event_handler();
  if (std::strcmp(argv[1], "end") == 0) {
    claim_run_end_for_program();
    velk::test::raise_console_event(event);
    wait_for_the_events_claim();
    end_run(0);
  }
  if (std::strcmp(argv[1], "stalled") == 0) {
    if (argc == 4 && std::strcmp(argv[3], "failure") == 0) {
      // The failure's lines wait on standard error with the events held.
      std::thread([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        velk::test::raise_console_event(event);
      }).detach();
      REPORT_CONDITION(severe(Message::no_virtual_memory));
    }
    velk::test::raise_console_event(event);
    if (argc == 4 && std::atoi(argv[3]) == 2) {
      wait_for_the_events_claim();
      velk::test::raise_console_event(event);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return 121;
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 122;
  }
  const int number = std::atoi(argv[1]);
  open_file_channel(kResultFileChannel, "VELK_RESULT.txt", OpenStatus::replace);
  open_file_channel(kFaultFileChannel, "1Fault_Source_Data.txt", OpenStatus::open_or_create);
  FREE_WRITE(kResultFileChannel, "before the event");
  {
    ChannelStatement statement(statement_channel(number));
    const SystemHandle handle = statement.channel().handle;
    if (number == kConsoleInputChannel) {
      velk::test::raise_console_event(event);
      char byte;
      platform_read(handle, &byte, 1);  // the event ends the process meanwhile
      return 124;
    }
    std::size_t written = 0;
    platform_write_all(handle, "half a re", 9, written);
    velk::test::raise_console_event(event);
    wait_for_the_events_claim();
  }
  for (int i = 0; i < 100000; ++i) FREE_WRITE(kResultFileChannel, "after the event");
  return 123;
}
