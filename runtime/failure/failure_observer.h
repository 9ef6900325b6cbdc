// The reporter's seam for tests and fuzz harnesses: a severe failure handed
// to an observer before the process would end.  The product never installs
// one.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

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
// ObservedFailure); if it does, the severe end follows as usual.
using FailureObserver = void (*)(const ObservedFailure&);
void set_failure_observer(FailureObserver observer);

// Hands a severe failure to the observer, if one is installed.  The values
// are taken as naming a channel when they are a number and a text.
void observe_failure(CONDITION_CODE code, std::initializer_list<MessageValue> values, int saved_error,
                     std::string_view own_text = {});

}  // namespace velk
