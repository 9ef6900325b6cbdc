// The most memory that one growing buffer may take (platform_memory_cap).
// Linux grants memory beyond what it has (overcommit) and ends a process
// that uses it all without a word, so the limits of the process's own do
// not suffice: half the memory it may have is the bound.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/memory_limit.h"

namespace velk::real {
namespace {

// A resource limit of the process (its soft one, the one that counts), or
// kNoMemoryLimit.
std::uint64_t resource_limit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoMemoryLimit;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::size_t platform_memory_cap() {
  const std::uint64_t files = memory_limit_of_files("");
  std::uint64_t cap = files == kNoMemoryLimit ? kNoMemoryLimit : files / 2;
  cap = std::min({cap, resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA)});
  return static_cast<std::size_t>(std::min<std::uint64_t>(cap, SIZE_MAX));
}

}  // namespace velk::real
