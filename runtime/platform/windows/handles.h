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

}  // namespace velk::windows
