/*
 * Turns a console event's number into its message line and ends the run with it, whether the
 * platform delivers the event or a hung-up terminal is handed over.
 */
#include "runtime/run/console_events.h"

#include "runtime/failure/message_line.h"
#include "runtime/platform/platform.h"
#include "runtime/run/run_end.h"
#include "runtime/run/run_hooks.h"

namespace velk {
namespace {

// Null marks a number outside 0 to 2: for 3, ON_CONSOLE_EVENT returns false before composing
// anything.
const char* word_of_event(int event) {
  switch (event) {
    case control_c: return "control-C";
    case control_break: return "control-BREAK";
    case window_close: return "window-CLOSE";
    default: return nullptr;
  }
}

}  // namespace

void register_console_event_handler() {
  // The rooms below must ask the run, not their own defaults, once an event
  // can come.
  install_run_hooks();
  platform_register_console_events(ON_CONSOLE_EVENT);
}

bool ON_CONSOLE_EVENT(int event) {
  const char* word = word_of_event(event);
  if (word == nullptr) return false;
  // On the stack, so a second event's handler composes into its own line.
  char line[kLineCapacity];
  const std::size_t length =
      compose_line(make_code(Severity::error, Message::console_event_abort), {word}, line, sizeof line);
  return end_run_for_console_event(event, line, length);
}

void hand_over_console_hang_up() {
  const HeldConsoleEvents held;
  ON_CONSOLE_EVENT(window_close);
}

bool console_hung_up() { return platform_console_hung_up(); }

}  // namespace velk
