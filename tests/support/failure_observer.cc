/*
 * Puts a function of its own where the run-time's severe end was. That function copies the
 * failure's code and details into an ObservedFailure and hands it to the observer. Should the
 * observer return, the replaced end runs with the same arguments.
 */
#include "tests/support/failure_observer.h"

#include "runtime/failure/severe_end.h"

namespace velk {
namespace {

FailureObserver failure_observer = nullptr;
SevereEnd replaced_end = nullptr;

// The values are taken as naming a channel when they are a number and a
// text.
void observe_failure(CONDITION_CODE code, const ConditionDetails& details) {
  ObservedFailure failure;
  failure.code = code;
  const std::initializer_list<MessageValue>& values = details.values;
  if (values.size() == 2 && !values.begin()[0].is_text && values.begin()[1].is_text) {
    failure.names_channel = true;
    failure.channel = values.begin()[0].integer;
    failure.channel_name = values.begin()[1].text;
  }
  failure.saved_error = details.system_error;
  failure.own_text = details.own_text;
  failure_observer(failure);
  replaced_end(code, details);
}

}  // namespace

void set_failure_observer(FailureObserver observer) {
  failure_observer = observer;
  // Only the first observer swaps the end. A second one just changes the pointer; swapping again
  // would save observe_failure as the end it replaced, and it would then call itself.
  if (observer != nullptr && replaced_end == nullptr) {
    replaced_end = set_severe_end(observe_failure);
  } else if (observer == nullptr && replaced_end != nullptr) {
    set_severe_end(replaced_end);
    replaced_end = nullptr;
  }
}

}  // namespace velk
