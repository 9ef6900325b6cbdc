// Console events on Windows.  The system calls the control handler on a
// thread it creates for each event, concurrently with the main thread, and
// ends the process itself if a close event's handler returns or takes too
// long (some five seconds).
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/console_events.h"

namespace velk::real {
namespace {

std::atomic<ConsoleEventHandler> registered_handler{nullptr};

// Held by the program while the console events are held off; an event's
// thread passes through it before the event is handled.  It waits for the
// gate a bounded time only: a hold that lasts longer is one whose write
// standard error does not take (the failure's lines on a pipe that nobody
// reads), and the event goes on without it, so that it still ends the run.
SRWLOCK event_gate = SRWLOCK_INIT;
constexpr ULONGLONG kGateWaitMs = 2000;

// Tried every millisecond or so (a sleep lasts a tick of the system's
// clock, often some 16 ms): the time is read from the clock.
void pass_event_gate() {
  const ULONGLONG deadline = ::GetTickCount64() + kGateWaitMs;
  while (!::TryAcquireSRWLockExclusive(&event_gate)) {
    if (::GetTickCount64() >= deadline) return;
    ::Sleep(1);
  }
  ::ReleaseSRWLockExclusive(&event_gate);
}

// An event's write to standard error, made on a thread of its own so that
// the event's thread can give up waiting for it.  One event writes at a
// time: a second one ends the process at once.
struct EventWrite {
  const char* bytes = nullptr;
  std::size_t length = 0;
};
EventWrite event_write;

DWORD WINAPI write_for_event(void* what) {
  const EventWrite& write = *static_cast<const EventWrite*>(what);
  std::size_t written = 0;
  // Through the table: the calls of the event's own thread are the run's.
  velk::platform_write_all(velk::platform_standard_handle(StandardStream::error), write.bytes, write.length,
                           written);
  return 0;
}

// The events taken, by number: CTRL_C_EVENT (0), CTRL_BREAK_EVENT (1) and
// CTRL_CLOSE_EVENT (2).  Log-off and shut-down are left to the system.
bool is_taken(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
}

}  // namespace

BOOL WINAPI take_control_event(DWORD event) {
  const ConsoleEventHandler handler = registered_handler.load();
  if (handler == nullptr || !is_taken(event)) return FALSE;
  pass_event_gate();
  if (!handler(static_cast<int>(event))) return FALSE;
  // The handler returns only when the program's exit is already under
  // way.  For control-C and control-BREAK, "handled" lets it go on.  After
  // a close event's handler returns the system ends the process at once,
  // which would cut the program's exit short: wait for it instead.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

void platform_register_console_events(ConsoleEventHandler handler) {
  registered_handler.store(handler);
  // A process started with control-C disabled (CREATE_NEW_PROCESS_GROUP)
  // keeps it so; the handler is registered all the same.
  ::SetConsoleCtrlHandler(take_control_event, TRUE);
}

void platform_hold_console_events() { ::AcquireSRWLockExclusive(&event_gate); }

void platform_release_console_events() { ::ReleaseSRWLockExclusive(&event_gate); }

// Nothing to wait for here: the event's thread waits for the hold instead.
void platform_wait_for_standard_error() {}

// The bytes are the event's (its line on its own thread's stack, or the
// failure's lines in static storage) until the process ends.  A writer that
// is still held up when the time is over ends with the process.
void platform_write_standard_error_within(const char* bytes, std::size_t length, unsigned limit_ms) {
  event_write = {bytes, length};
  const HANDLE writer = ::CreateThread(nullptr, 0, write_for_event, &event_write, 0, nullptr);
  if (writer == nullptr) {
    write_for_event(&event_write);  // no thread to be had: without the bound
    return;
  }
  ::WaitForSingleObject(writer, limit_ms);
  ::CloseHandle(writer);
}

bool platform_console_hung_up() { return false; }  // closing is CTRL_CLOSE_EVENT

// Whether control-C is disabled is bit 0 of the process parameters'
// console flags, which a process started in a new process group receives
// set and SetConsoleCtrlHandler(nullptr, ...) sets and clears; no documented
// call reads it.  The parameters' layout (the flags follow the console's
// handle, in the second of the words that winternl.h leaves unnamed) is the
// same on every 64-bit Windows and under Wine.
bool platform_control_c_disabled() {
  // The process environment block, from the thread's own block (gs:0x60 on
  // x86-64; winternl.h's NtCurrentTeb reads the same, in a form that GCC
  // takes for an access out of bounds).
  const PEB* process = nullptr;
  asm("movq %%gs:0x60, %0" : "=r"(process));
  const RTL_USER_PROCESS_PARAMETERS* parameters = process->ProcessParameters;
  ULONG flags = 0;
  std::memcpy(&flags, &parameters->Reserved2[1], sizeof flags);
  return (flags & 1u) != 0;
}

}  // namespace velk::real
