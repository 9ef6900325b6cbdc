// The program-wide run state.  It lives here, in the lowest layer whose
// routines share it: the fault loading fills it, the evaluation (gmpe/) and
// the run driver (velk/) read it, and includes only go downward.
#pragma once

#include <cstdint>

#include "faults/fault_table.h"

namespace velk {

struct RunState {
  std::int32_t NUM_FAULTS = 0;
  std::int32_t IDX = 0;     // menu choice and loop index of the fault loops
  float SKIP_VALUE = 0.0f;  // receives the ignored columns of the fault rows
  float PGA = 0.0f;         // g
  float PGA_MAX = 0.0f;     // g
  FaultTable FAULTS;
};

// The one run state of the program, zero-filled at start.
extern RunState RUN_STATE;

}  // namespace velk
