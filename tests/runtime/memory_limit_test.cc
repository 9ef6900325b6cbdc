// The memory the process may have, read from a made-up tree of /proc and
// control-group files (runtime/platform/posix/memory_limit.h), and the cap
// that the platform makes of it with the process's resource limits.
#include "runtime/platform/posix/memory_limit.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/runtime/child_process.h"
#include "tests/support/emulator.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kNone = kNoMemoryLimit;

// 1000 KiB of memory and 500 KiB of swap.
const std::string kMeminfo =
    "MemTotal:           1000 kB\nMemFree:             10 kB\nSwapTotal:           500 kB\n";
// MemTotal plus SwapTotal is 1500 KiB = 1536000 bytes. Each group figure expected below is lower,
// so a case that expects kMachine shows that no group limit was applied.
constexpr std::uint64_t kMachine = 1500 * kKiB;
constexpr std::uint64_t kSwap = 500 * kKiB;

// The unified hierarchy at its usual place; the memory controller's at
// /sys/fs/cgroup/memory, mounted with the root /outer.
const std::string kMountinfo =
    "25 1 0:22 / / rw - ext4 /dev/root rw\n"
    "36 25 0:32 / /sys/fs/cgroup rw,relatime shared:9 - cgroup2 cgroup2 rw\n"
    "40 25 0:36 /outer /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

// A tree in a temporary folder: path (below the folder) -> content, or a
// folder where the content is "/".
class MadeUpTree {
 public:
  explicit MadeUpTree(const std::map<std::string, std::string>& files) {
    // An array and not a pointer to the literal, because mkdtemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/velk-memory-limit-XXXXXX";
    root_ = ::mkdtemp(name) ? name : "";
    EXPECT_FALSE(root_.empty());
    for (const auto& [path, content] : files) {
      // Joined as strings, because with the path operator / an absolute right-hand side such as
      // /proc/meminfo would replace the root.
      const fs::path at = fs::path(root_ + path);
      fs::create_directories(content == "/" ? at : at.parent_path());
      // The unnamed stream closes at the end of this statement, so the content is written out
      // before limit() reads it.
      if (content != "/") std::ofstream(at, std::ios::binary) << content;
    }
  }
  ~MadeUpTree() { fs::remove_all(root_); }
  MadeUpTree(const MadeUpTree&) = delete;
  MadeUpTree& operator=(const MadeUpTree&) = delete;

  // The root is put in front of the paths that are read; the empty string, as the MemoryCap test
  // passes it, means the real files.
  std::uint64_t limit() const { return memory_limit_of_files(root_.c_str()); }

 private:
  std::string root_;
};

struct Case {
  const char* what;
  std::map<std::string, std::string> files;
  std::uint64_t expected;
};

// Each case gets a tree of its own, removed before the next one is built, so no file carries over.
void expect_limits(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MadeUpTree tree(c.files);
    EXPECT_EQ(tree.limit(), c.expected);
  }
}

// Memory without a swap line gives kNone, not 1000 KiB. The two lines may come in either order:
// SwapTotal 0, then MemTotal 7, gives 7 * 1024 = 7168 bytes.
TEST(MemoryLimit, TheMachinesMemoryAndSwap) {
  expect_limits({
      {"nothing to read", {}, kNone},
      {"memory and swap", {{"/proc/meminfo", kMeminfo}}, kMachine},
      {"no swap line: no figure to go by", {{"/proc/meminfo", "MemTotal: 1000 kB\n"}}, kNone},
      {"a figure cut off by the file's end counts",
       {{"/proc/meminfo", "SwapTotal: 0 kB\nMemTotal: 7 kB"}},
       7 * kKiB},
      {"no unit, or a figure that is none",
       {{"/proc/meminfo", "MemTotal: 1000\nSwapTotal: 12x kB\n"}},
       kNone},
      {"a line longer than the reader's buffer is passed over",
       {{"/proc/meminfo", std::string(20000, 'x') + "\n" + kMeminfo}},
       kMachine},
  });
}

// A group's bound is memory.max plus its swap, and the lowest bound on the way up from the group
// wins. In the second case /a/b gives 100000 + 512000 = 612000 and /a gives 200000 + 512000 =
// 712000, so 612000 is expected. Where swap is unlimited and meminfo is absent, the sum has no
// upper end, hence kNone.
TEST(MemoryLimit, UnifiedHierarchy) {
  const std::string unified = "/sys/fs/cgroup";
  const auto group = [](const std::string& path) {
    return std::pair<const std::string, std::string>{"/proc/self/cgroup", "0::" + path + "\n"};
  };
  expect_limits({
      {"the group's limit and its swap",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/a/b"),
        {unified + "/a/b/memory.max", "100000\n"},
        {unified + "/a/b/memory.swap.max", "20000\n"}},
       120000},
      {"swap \"max\", or no swap accounting: the machine's swap",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/a/b"),
        {unified + "/a/b/memory.max", "100000\n"},
        {unified + "/a/b/memory.swap.max", "max\n"},
        {unified + "/a/memory.max", "200000\n"}},
       100000 + kSwap},
      {"a group above sets a lower limit",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/a/b"),
        {unified + "/a/b/memory.max", "max\n"},
        {unified + "/a/memory.max", "30000\n"},
        {unified + "/a/memory.swap.max", "0\n"}},
       30000},
      {"memory.max \"max\" everywhere",
       {{"/proc/meminfo", kMeminfo}, group("/a"), {unified + "/a/memory.max", "max\n"}},
       kMachine},
      {"an unreadable memory.max (a folder in its place) sets none",
       {{"/proc/meminfo", kMeminfo}, group("/a"), {unified + "/a/memory.max", "/"}},
       kMachine},
      {"no mountinfo: the usual place",
       {{"/proc/meminfo", kMeminfo}, group("/a"), {unified + "/a/memory.max", "40000\n"}},
       40000 + kSwap},
      {"without the machine's swap, a group that may swap without end bounds nothing",
       {group("/a"), {unified + "/a/memory.max", "40000\n"}},
       kNone},
      {"but its own swap limit bounds it",
       {group("/a"), {unified + "/a/memory.max", "40000\n"}, {unified + "/a/memory.swap.max", "1000\n"}},
       41000},
      {"a blank in the mount point, as mountinfo escapes it",
       {{"/proc/self/mountinfo", "36 25 0:32 / /mnt/c\\040g rw - cgroup2 cgroup2 rw\n"},
        group("/a"),
        {"/mnt/c g/a/memory.max", "5000\n"},
        {"/mnt/c g/a/memory.swap.max", "0\n"}},
       5000},
  });
}

// The mount shows /outer as its top, so the group /outer/job is the folder job below the mount
// point, with a bound of 200000 + 512000 = 712000. The prefix must end at a path component:
// /outerjob starts with the same letters but keeps its full path. The memsw figure already
// includes swap, so 250000 is taken as it stands. Twenty nines exceed the 64-bit maximum of about
// 1.8e19 and count as no limit, not as a wrapped number.
TEST(MemoryLimit, MemoryControllerHierarchy) {
  const std::string memory = "/sys/fs/cgroup/memory";
  // The right line has to be picked by its controller name: another controller's line comes before
  // it and the unified hierarchy's after it.
  const auto group = [](const std::string& path) {
    return std::pair<const std::string, std::string>{
        "/proc/self/cgroup", "5:cpu,cpuacct:/elsewhere\n4:memory:" + path + "\n0::/\n"};
  };
  expect_limits({
      {"the mount's root is taken off the group's path",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/outer/job"),
        {memory + "/memory.limit_in_bytes", "9223372036854771712\n"},
        {memory + "/job/memory.limit_in_bytes", "200000\n"}},
       200000 + kSwap},
      {"memory and swap together lower",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/outer/job"),
        {memory + "/job/memory.limit_in_bytes", "200000\n"},
        {memory + "/job/memory.memsw.limit_in_bytes", "250000\n"}},
       250000},
      {"a group outside the mount's root: the usual place",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/outerjob"),
        {memory + "/outerjob/memory.limit_in_bytes", "300000\n"}},
       300000 + kSwap},
      {"a limit too large to hold is none",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/mountinfo", kMountinfo},
        group("/outer/job"),
        {memory + "/job/memory.limit_in_bytes", "99999999999999999999\n"}},
       kMachine},
  });
}

// The cap is half of what the files give, or a resource limit of the
// process where that is lower (the soft one).
TEST(MemoryCap, HalfTheMemoryOrTheResourceLimits) {
  const std::uint64_t files = memory_limit_of_files("");
  // No limit stays no limit: halving the marker would turn it into a finite figure.
  const std::uint64_t half = files == kNone ? kNone : files / 2;
  EXPECT_EQ(platform_memory_cap(), std::min<std::uint64_t>(half, SIZE_MAX));
  VELK_SKIP_UNDER_EMULATOR("qemu-user keeps the address-space and data limits to itself");
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    // A limit holds for the whole process, so each is lowered in a child of its own: the test
    // process keeps its limits, and RLIMIT_AS is not lowered while RLIMIT_DATA is tried.
    const auto run = testing_support::run_in_child([&] {
      const rlim_t soft = 3u << 30;
      rlimit limit{};
      if (::getrlimit(resource, &limit) != 0) ::_exit(10);
      // The hard limit goes back as it was read; a soft limit above it would be refused and end
      // the child with 11.
      limit.rlim_cur = soft;
      if (::setrlimit(resource, &limit) != 0) ::_exit(11);
      // The resource limit counts in full, not halved. If the files give 16 GiB, the cap is min(3,
      // 8) = 3 GiB; if they give 4 GiB, it is min(3, 2) = 2 GiB.
      if (platform_memory_cap() != std::min<std::uint64_t>(soft, half)) ::_exit(12);
      ::_exit(0);
    });
    EXPECT_TRUE(testing_support::exited_with(run, 0)) << resource << ": " << run.status;
  }
}

}  // namespace
}  // namespace velk
