#include "faults/fault_data.h"

#include "faults/fault_passes.h"
#include "faults/fault_table.h"
#include "faults/free_read.h"
#include "faults/run_state.h"
#include "runtime/channels/channel.h"
#include "runtime/channels/file_channel.h"

namespace velk {

// The file: a count record, three records that are skipped whatever they
// hold, then one row of eight values per fault.  Columns 2, 3, 5 and 7 are
// read into SKIP_VALUE and not used.
extern "C" __attribute__((noinline)) void FAULT_DATAS() {
  RunState& s = RUN_STATE;
  Channel& channel = open_file_channel(kFaultFileChannel, kFaultSourceFileName, OpenStatus::open_or_create);

  FREE_READ(kFaultFileChannel, {s.NUM_FAULTS});
  for (int skipped = 0; skipped < 3; ++skipped) FREE_READ(kFaultFileChannel, {});

  ALLOCATED_AARRAY();

  // One row per fault: IDX runs from 1 to the count and ends past it.
  for (FaultPasses rows(s.IDX, s.NUM_FAULTS); rows.more(); rows.next()) {
    FAULT_SOURCE& fault = s.FAULTS(s.IDX);
    FREE_READ(kFaultFileChannel, {fault.FAULT_ID, s.SKIP_VALUE, s.SKIP_VALUE, fault.AUX_VALUE, s.SKIP_VALUE,
                                  fault.MAGNITUDE, s.SKIP_VALUE, fault.DISTANCE});
  }

  ChannelStatement statement(channel);
  close_channel(statement);
}

}  // namespace velk
