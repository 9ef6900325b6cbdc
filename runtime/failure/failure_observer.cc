/*
 * Holds one process-wide observer pointer and hands it each failure packed as an ObservedFailure.
 * While none is set, observing does nothing.
 */
#include "runtime/failure/failure_observer.h"

namespace velk {
namespace {

FailureObserver failure_observer = nullptr;

}  // namespace

void set_failure_observer(FailureObserver observer) { failure_observer = observer; }

void observe_failure(CONDITION_CODE code, std::initializer_list<MessageValue> values, int saved_error,
                     std::string_view own_text) {
  if (failure_observer == nullptr) return;
  ObservedFailure failure;
  failure.code = code;
  // Order matters: {7, "a.dat"} names channel 7, while an empty or one-value list leaves
  // names_channel false.
  if (values.size() == 2 && !values.begin()[0].is_text && values.begin()[1].is_text) {
    failure.names_channel = true;
    failure.channel = values.begin()[0].integer;
    failure.channel_name = values.begin()[1].text;
  }
  failure.saved_error = saved_error;
  failure.own_text = own_text;
  failure_observer(failure);
}

}  // namespace velk
