// end_with exit STATUS | end_with event EVENT | end_with raised EVENT
//
// Ends through the platform interface: with STATUS (platform_exit), as a
// console event does (platform_end_for_console_event), or from the handler
// of an event delivered on a thread of its own while the main thread waits.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "runtime/platform/platform.h"
#include "tests/support/console_event_raise.h"

namespace {

bool end_for_event(int event) { velk::platform_end_for_console_event(event); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 125;
  const auto value = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "exit") == 0) velk::platform_exit(value);
  if (std::strcmp(argv[1], "event") == 0) velk::platform_end_for_console_event(static_cast<int>(value));
  if (std::strcmp(argv[1], "raised") == 0) {
    velk::platform_register_console_events(end_for_event);
    velk::test::raise_console_event(static_cast<int>(value));
    ::Sleep(INFINITE);
  }
  return 125;
}
