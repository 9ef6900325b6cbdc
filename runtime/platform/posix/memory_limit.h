// The memory that Linux lets the process have, as /proc and the control
// groups' file system tell it (memory_cap.cc adds the process's resource
// limits).  Apart, so that tests can read it from a made-up tree.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr std::uint64_t kNoMemoryLimit = UINT64_MAX;

// The lowest of the machine's memory and swap (MemTotal and SwapTotal of
// /proc/meminfo) and the limits of the process's control groups, its own
// and every one above it: on the unified hierarchy memory.max with what
// memory.swap.max lets it swap, on the memory controller's own hierarchy
// memory.limit_in_bytes with the swap (capped by memory.memsw.limit_in_bytes
// where that is set).  The groups are found from /proc/self/cgroup, their
// folders from /proc/self/mountinfo or, where that names none, at the
// usual places (/sys/fs/cgroup, /sys/fs/cgroup/memory).  "max" sets no
// limit, and neither does a file that is missing or cannot be read;
// kNoMemoryLimit when nothing does.  `root` is put before every path read
// ("" for the system's own).
std::uint64_t memory_limit_of_files(const char* root);

}  // namespace velk
