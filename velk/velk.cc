#include "velk/velk.h"

#include "faults/fault_data.h"
#include "faults/free_read.h"
#include "faults/run_state.h"
#include "gmpe/boore.h"
#include "report/record_output.h"
#include "report/result_file.h"
#include "runtime/channels/channel_numbers.h"
#include "velk/dialogue.h"

namespace velk {

extern "C" __attribute__((noinline)) void VELK() {
  RESULTS();
  FAULT_DATAS();
  write_banner();
  write_menu();

  // A null or a slash leaves IDX as the fault loading left it.
  FREE_READ(kConsoleInputChannel, {RUN_STATE.IDX});
  for (std::int32_t again = RUN_STATE.IDX; again != 1; RUN_STATE.IDX = again) {
    write_choice_notice(again);
    write_menu();
    FREE_READ(kConsoleInputChannel, {again});
    // The choice asked again goes into a target of its own, which holds IDX
    // until the answer replaces it: with IDX as the target of both reads,
    // the compiler makes one call of the two, and a traceback would name
    // the line of the first.
  }

  FREE_WRITE(kConsoleOutputChannel);
  BOORE();

  // The pause: one more input line, whatever it holds.
  FREE_READ(kConsoleInputChannel, {});
}

}  // namespace velk
