#include "velk/velk.h"

#include "faults/fault_data.h"
#include "faults/free_read.h"
#include "faults/run_state.h"
#include "gmpe/boore.h"
#include "report/record_output.h"
#include "report/result_file.h"
#include "runtime/channel_numbers.h"
#include "velk/dialogue.h"

namespace velk {

extern "C" __attribute__((noinline)) void VELK() {
  RESULTS();
  FAULT_DATAS();
  write_banner();
  write_menu();

  // A null or a slash leaves IDX as the fault loading left it.
  FREE_READ(kConsoleInputChannel, {RUN_STATE.IDX});
  while (RUN_STATE.IDX != 1) {
    write_choice_notice(RUN_STATE.IDX);
    write_menu();
    FREE_READ(kConsoleInputChannel, {RUN_STATE.IDX});
  }

  FREE_WRITE(kConsoleOutputChannel);
  BOORE();

  // The pause: one more input line, whatever it holds.
  FREE_READ(kConsoleInputChannel, {});
}

}  // namespace velk
