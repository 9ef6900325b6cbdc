#include "runtime/channels/busy_flag.h"

#include "runtime/failure/internal_error.h"

namespace velk {
namespace {

void no_stop() {}

// Read on a console event's path: a lock-free atomic.
std::atomic<StatementStop> statement_stop{no_stop};
static_assert(std::atomic<StatementStop>::is_always_lock_free);

}  // namespace

void set_statement_stop(StatementStop stop) { statement_stop.store(stop); }

void stop_if_console_event_ends_run() { statement_stop.load()(); }

void busy_flag_contended() {
  stop_if_console_event_ends_run();
  internal_error("a statement began on a channel whose statement is in progress");
}

}  // namespace velk
