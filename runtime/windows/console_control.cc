// Console events on Windows.  The system calls the control handler on a
// thread it creates for each event, concurrently with the main thread, and
// ends the process itself if a close event's handler returns or takes too
// long (some five seconds).
#include <windows.h>

#include <atomic>

#include "runtime/platform.h"

namespace velk {
namespace {

std::atomic<ConsoleEventHandler> registered_handler{nullptr};

// Held by the program while the console events are held off; an event's
// thread passes through it before the event is handled.
SRWLOCK event_gate = SRWLOCK_INIT;

// The events taken, by number: CTRL_C_EVENT (0), CTRL_BREAK_EVENT (1) and
// CTRL_CLOSE_EVENT (2).  Log-off and shut-down are left to the system.
bool is_taken(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
}

BOOL WINAPI take_control_event(DWORD event) {
  const ConsoleEventHandler handler = registered_handler.load();
  if (handler == nullptr || !is_taken(event)) return FALSE;
  ::AcquireSRWLockExclusive(&event_gate);
  ::ReleaseSRWLockExclusive(&event_gate);
  if (!handler(static_cast<int>(event))) return FALSE;
  // The handler returns only when the program is already ending the
  // process.  For control-C and control-BREAK, "handled" lets it go on.
  // After a close event's handler returns the system ends the process at
  // once, which would cut the program's own end short: wait for it instead.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

DWORD WINAPI deliver_event(void* event) {
  take_control_event(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

}  // namespace

void platform_register_console_events(ConsoleEventHandler handler) {
  registered_handler.store(handler);
  // A process started with control-C disabled (CREATE_NEW_PROCESS_GROUP)
  // keeps it so; the handler is registered all the same.
  ::SetConsoleCtrlHandler(take_control_event, TRUE);
}

void platform_hold_console_events() { ::AcquireSRWLockExclusive(&event_gate); }

void platform_release_console_events() { ::ReleaseSRWLockExclusive(&event_gate); }

bool platform_console_hung_up() { return false; }  // closing is CTRL_CLOSE_EVENT

void platform_raise_console_event_for_testing(int event) {
  const HANDLE thread = ::CreateThread(
      nullptr, 0, deliver_event, reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread != nullptr) ::CloseHandle(thread);
}

}  // namespace velk
