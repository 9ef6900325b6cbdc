// The BOORE evaluation over the fault table.
#pragma once

namespace velk {

// Computes PGA for every fault of FAULTS, writes one record per fault to the
// result file (channel 99) and to the console, keeps PGA_MAX (never reset:
// a second call starts from the first call's maximum) and ends the block
// with the maximum and a closing rule.  Leaves IDX past the last fault
// (faults/fault_passes.h): NUM_FAULTS + 1, or 1 when there is none.
extern "C" void BOORE();

}  // namespace velk
