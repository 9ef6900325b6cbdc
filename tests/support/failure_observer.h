// The reporter's seam for tests and fuzz harnesses: a severe failure handed
// to an observer in place of the severe end.  In the tests' own library:
// the product carries none of it.
#pragma once

#include <string>

#include "runtime/failure/condition_code.h"

namespace velk {

struct ObservedFailure {
  CONDITION_CODE code = 0;
  bool names_channel = false;
  int channel = 0;
  std::string channel_name;
  int saved_error = 0;   // the system error the channel held, 0 when none
  std::string own_text;  // the run-time's own text in the system text's place
};

// Called in place of the severe end.  It must not return (tests throw the
// ObservedFailure); if it does, the severe end it replaced follows.  A null
// observer puts that end back.
using FailureObserver = void (*)(const ObservedFailure&);
void set_failure_observer(FailureObserver observer);

}  // namespace velk
