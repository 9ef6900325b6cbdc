// The routine that the system calls for a console event
// (SetConsoleCtrlHandler), on a thread of its own for each event.
#pragma once

#include <windows.h>

namespace velk::real {

// Takes `event` (CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT) to the
// handler registered through platform_register_console_events, once a
// hold of the events ends (or some 2 s have passed); FALSE for the events
// left to the system.
BOOL WINAPI take_control_event(DWORD event);

}  // namespace velk::real
