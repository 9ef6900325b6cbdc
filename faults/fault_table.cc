#include "faults/fault_table.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "faults/run_state.h"
#include "runtime/failure/internal_error.h"
#include "runtime/failure/report_condition.h"

namespace velk {

bool FaultTable::allocate(std::int32_t extent) {
  allocated_ = true;
  extent_ = extent > 0 ? extent : 0;
  if (extent_ == 0) return true;
  // calloc checks the byte size for overflow, and the zero-filled pages are
  // only touched as rows are read.
  records_ = static_cast<FAULT_SOURCE*>(std::calloc(static_cast<std::size_t>(extent_), sizeof(FAULT_SOURCE)));
  if (records_ == nullptr) {
    allocated_ = false;
    extent_ = 0;
    return false;
  }
  return true;
}

FAULT_SOURCE& FaultTable::operator()(std::int32_t index) {
  // The fault loops keep the index inside the bounds; anything else is a
  // defect of the program itself.
  if (index < 1 || index > extent_) internal_error("a fault index outside the table");
  return records_[index - 1];
}

extern "C" __attribute__((noinline)) void ALLOCATED_AARRAY() {
  if (RUN_STATE.FAULTS.allocated()) REPORT_SEVERE_CONDITION(Message::already_allocated);
  if (!RUN_STATE.FAULTS.allocate(RUN_STATE.NUM_FAULTS)) REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
}

}  // namespace velk
