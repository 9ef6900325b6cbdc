// The fault sources of the scenario and the program-wide run state.
//
// The run state lives here, in the lowest layer whose routines share it:
// the fault loading fills it, the evaluation and the run driver read it.
#pragma once

#include <cstdint>

namespace velk {

struct FAULT_SOURCE {
  std::int32_t FAULT_ID;
  float AUX_VALUE;  // stored, used by no evaluation
  float MAGNITUDE;
  float DISTANCE;   // site-to-source distance, km
};

// A one-dimensional table of fault sources with indices 1..extent.  Created
// once, never resized or released.  Records start zero-filled.
class FAULT_TABLE {
 public:
  bool allocated() const { return allocated_; }
  std::int32_t extent() const { return extent_; }

  // Creates the table; false when its storage cannot be had (including a
  // size in bytes beyond what the process can address).
  bool allocate(std::int32_t extent);

  // The record at `index`, which must lie in 1..extent.
  FAULT_SOURCE& operator()(std::int32_t index);

  // Tests only: release the table so a fresh run state can be set up.
  void release_for_testing();

 private:
  FAULT_SOURCE* records_ = nullptr;
  std::int32_t extent_ = 0;
  bool allocated_ = false;
};

struct RunState {
  std::int32_t NUM_FAULTS = 0;
  std::int32_t IDX = 0;      // menu choice and loop index of the fault loops
  float SKIP_VALUE = 0.0f;   // receives the ignored columns of the fault rows
  float PGA = 0.0f;          // g
  float PGA_MAX = 0.0f;      // g
  FAULT_TABLE FAULTS;
};

// The one run state of the program, zero-filled at start.
extern RunState RUN_STATE;

// Creates FAULTS with extent NUM_FAULTS (0 when that is not positive).
// Message 151 if it exists already, 41 if its storage cannot be had.
extern "C" void ALLOCATED_AARRAY();

// Loads "1Fault_Source_Data.txt" on channel 1 into NUM_FAULTS and FAULTS.
extern "C" void FAULT_DATAS();

}  // namespace velk
