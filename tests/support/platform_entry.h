// Tests only: a function of the test in one entry of the platform's table
// (runtime/platform/platform.h) for the lifetime of a SwappedEntry, and the
// real one back after.  The test's function (a lambda without captures)
// reaches the real one as SwappedEntry<...>::real, so that it can pass some
// calls on and make another fail:
//
//   static int calls = 0;
//   const test::SwappedEntry<&PlatformTable::write_all> second_fails(
//       [](SystemHandle handle, const char* bytes, std::size_t length, std::size_t& written) {
//         if (++calls == 2) return written = 0, SystemError{EIO};
//         return test::SwappedEntry<&PlatformTable::write_all>::real(handle, bytes, length, written);
//       });
//
// Made on the test's own thread while no other thread calls the platform.
#pragma once

#include <type_traits>

#include "runtime/platform/platform.h"

namespace velk::test {

template <auto entry>
class SwappedEntry {
 public:
  using Function = std::remove_reference_t<decltype(platform_table.*entry)>;
  explicit SwappedEntry(Function replacement) {
    real = platform_table.*entry;
    platform_table.*entry = replacement;
  }
  ~SwappedEntry() { platform_table.*entry = real; }
  SwappedEntry(const SwappedEntry&) = delete;
  SwappedEntry& operator=(const SwappedEntry&) = delete;

  static inline Function real = nullptr;
};

}  // namespace velk::test
