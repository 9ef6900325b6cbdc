// The fault sources of the scenario: one record per fault, in a table with
// indices 1..extent.
#pragma once

#include <cstdint>

namespace velk {

struct FAULT_SOURCE {
  std::int32_t FAULT_ID;
  float AUX_VALUE;  // stored, used by no evaluation
  float MAGNITUDE;
  float DISTANCE;  // site-to-source distance, km
};

// A one-dimensional table of fault sources with indices 1..extent.  Created
// once, never resized or released.  Records start zero-filled.
class FaultTable {
 public:
  bool allocated() const { return allocated_; }
  std::int32_t extent() const { return extent_; }

  // Creates the table; false when its storage cannot be had (including a
  // size in bytes beyond what the process can address).
  bool allocate(std::int32_t extent);

  // The record at `index`, which must lie in 1..extent.
  FAULT_SOURCE& operator()(std::int32_t index);

  // Tests only (defined in the tests' own library, tests/support/): release
  // the table so a fresh run state can be set up.
  void release_for_testing();

 private:
  FAULT_SOURCE* records_ = nullptr;
  std::int32_t extent_ = 0;
  bool allocated_ = false;
};

// Creates RUN_STATE.FAULTS with extent RUN_STATE.NUM_FAULTS (0 when that is
// not positive).  Message::already_allocated if it exists already,
// Message::no_virtual_memory if its storage cannot be had.
//
// The program's own routines (this one, FAULT_DATAS, RESULTS, BOORE and
// VELK) are extern "C" and never inlined: the traceback names a frame by
// the routine the debug information gives for it, and only these five
// routines' frames show routine, line and source.  An unmangled name is
// exactly the routine's name, and a routine that is not inlined keeps a
// frame of its own.
extern "C" void ALLOCATED_AARRAY();

}  // namespace velk
