// Tests only: delivers a console event (0 control-C, 1 control-BREAK,
// 2 window-CLOSE) to the handler registered through
// platform_register_console_events, as the system would: on POSIX its
// signal, on Windows the system's routine on a thread of its own,
// concurrently with the caller.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>

#include "runtime/platform/windows/console_events.h"
#else
#include <csignal>
#endif

namespace velk::test {

inline void raise_console_event(int event) {
#ifdef _WIN32
  const auto deliver = [](void* which) -> DWORD {
    real::take_control_event(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(which)));
    return 0;
  };
  const HANDLE thread = ::CreateThread(
      nullptr, 0, deliver, reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread != nullptr) ::CloseHandle(thread);
#else
  ::raise(event == 0 ? SIGINT : event == 1 ? SIGQUIT : SIGHUP);
#endif
}

}  // namespace velk::test
