/*
 * Walks the fault table once, passing magnitude and distance to boore_pga and writing the outcome
 * to channel 99 and the console as it goes. State lives in RUN_STATE: IDX selects the fault, PGA
 * holds the latest value, PGA_MAX gathers the largest. RESULTS must have opened channel 99
 * beforehand.
 */
#include "gmpe/boore.h"

#include "faults/fault_passes.h"
#include "faults/fault_table.h"
#include "faults/run_state.h"
#include "gmpe/boore_pga.h"
#include "report/record_output.h"
#include "runtime/channels/channel_numbers.h"

namespace velk {
namespace {

constexpr int kFile = kResultFileChannel;
constexpr int kConsole = kConsoleOutputChannel;

}  // namespace

extern "C" __attribute__((noinline)) void BOORE() {
  RunState& s = RUN_STATE;
  FREE_WRITE(kFile, "1)  BOORE :");
  LAID_OUT_WRITE(kConsole, {TEXT(6)}, {"BOORE:"});
  FREE_WRITE(kFile, "-------------------------------");

  // One pass per fault: IDX runs from 1 to the count and ends past it.
  for (FaultPasses passes(s.IDX, s.NUM_FAULTS); passes.more(); passes.next()) {
    FAULT_SOURCE& fault = s.FAULTS(s.IDX);
    s.PGA = boore_pga(fault.MAGNITUDE, fault.DISTANCE);
    LAID_OUT_WRITE(kFile, {TEXT(6), INT(3), BLANKS(15), FIXED(5, 3), TEXT(3)},
                   {"Fault", fault.FAULT_ID, s.PGA, "g"});
    // INT(2) is one column narrower than the file's INT(3): fault 100 shows as 100 there but as **
    // here.
    LAID_OUT_WRITE(kConsole, {TEXT(8), INT(2), BLANKS(7), FIXED(5, 3), TEXT(2)},
                   {"Fault", fault.FAULT_ID, s.PGA, "g"});
    // Strictly greater: an equal value or a NaN leaves the maximum.
    if (s.PGA > s.PGA_MAX) s.PGA_MAX = s.PGA;
  }

  FREE_WRITE(kFile);
  LAID_OUT_WRITE(kFile, {TEXT(12), FIXED(5, 3), TEXT(3)}, {"Max PGA =  ", s.PGA_MAX, "g"});
  // TEXT(38) right-justifies the 11-character label behind 27 blanks; the file's TEXT(12) leaves
  // one.
  LAID_OUT_WRITE(kConsole, {TEXT(38), FIXED(5, 3), TEXT(2)}, {"Max PGA =  ", s.PGA_MAX, "g"});
  FREE_WRITE(kFile, " ###################################################");
  FREE_WRITE(kConsole, " ###################################################");
  FREE_WRITE(kConsole);
}

}  // namespace velk
