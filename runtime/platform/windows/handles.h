// A system handle of the platform interface as the HANDLE it holds.
// Windows only: on POSIX the handle is the descriptor's number itself.
#pragma once

#include <windows.h>

#include "runtime/platform/platform.h"

namespace velk::windows {

inline HANDLE as_handle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline SystemHandle as_system_handle(HANDLE handle) { return reinterpret_cast<SystemHandle>(handle); }

// GetLastError() as the interface's error code; every Win32 error fits.
inline SystemError last_error() { return static_cast<SystemError>(::GetLastError()); }

// Codes of the program's own, for a write that the system lets succeed
// having taken no bytes, so that it gives no error to tell: a pipe in
// no-wait mode that is full, or any other handle.  Windows sets bit 29 in
// none of its own codes (it is the applications'); platform_system_text
// gives each a text of the program's own.
inline constexpr SystemError kPipeTookNoBytes = 0x20000001;
inline constexpr SystemError kHandleTookNoBytes = 0x20000002;

}  // namespace velk::windows
