// Console events held off for a stretch of code (platform.h): one that
// comes meanwhile is taken when the stretch ends.
#pragma once

#include "runtime/platform/platform.h"

namespace velk {

// Holds the console events off for its lifetime.  Not nested.
class HeldConsoleEvents {
 public:
  HeldConsoleEvents() { platform_hold_console_events(); }
  ~HeldConsoleEvents() { platform_release_console_events(); }
  HeldConsoleEvents(const HeldConsoleEvents&) = delete;
  HeldConsoleEvents& operator=(const HeldConsoleEvents&) = delete;
};

}  // namespace velk
