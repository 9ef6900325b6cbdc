// The fault source file and its loading into the run state.
#pragma once

#include "runtime/channels/channel_numbers.h"  // kFaultSourceFileName

namespace velk {

// Loads "1Fault_Source_Data.txt" on channel 1 into RUN_STATE's NUM_FAULTS
// and FAULTS, and closes channel 1, with IDX left past the last row
// (fault_passes.h): NUM_FAULTS + 1, or 1 when there is none.  The file is
// opened, or created empty when it is missing.
extern "C" void FAULT_DATAS();

}  // namespace velk
