// The end of the process, yielding, and the floating-point environment.
#include <windows.h>

#include <cfenv>
#include <float.h>

#include "runtime/platform/platform.h"

namespace velk::real {

void platform_exit(std::uint32_t status) {
  // TerminateProcess, not ExitProcess: no DLL detach code runs, so no lock
  // that another thread held when it was stopped can hold the end up.
  ::TerminateProcess(::GetCurrentProcess(), status);
  ::ExitProcess(status);  // not reached: the calling thread ends with the process
}

void platform_end_for_console_event(int event) {
  // STATUS_CONTROL_C_EXIT is how a Windows shell tells a run ended by
  // control-C; an aborted run is never reported as success.
  platform_exit(event == CTRL_C_EVENT ? static_cast<std::uint32_t>(STATUS_CONTROL_C_EXIT)
                                      : static_cast<std::uint32_t>(event));
}

void platform_yield() { ::SwitchToThread(); }

void platform_park() {
  for (;;) ::Sleep(INFINITE);
}

void platform_set_floating_point_environment() {
  // On x86-64 arithmetic is SSE2, always double precision for doubles.
  std::fesetround(FE_TONEAREST);
  _controlfp(_MCW_EM, _MCW_EM);
}

}  // namespace velk::real
