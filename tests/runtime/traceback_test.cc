#include "runtime/traceback/traceback.h"

#include <link.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/failure/report_condition.h"
#include "runtime/platform/posix/reader_view.h"
#include "runtime/run/run_hooks.h"
#include "runtime/traceback/traceback_layout.h"
#include "tests/support/emulator.h"

// Stand-ins for the program's routines, under their names: only frames of
// these show routine, line and source.
namespace {
void (*inner_step)() = nullptr;
int faults_call_line = 0;
int velk_call_line = 0;
int boore_call_line = 0;

[[gnu::always_inline]] inline void step_inlined_into_boore() { inner_step(); }
}  // namespace

extern "C" [[gnu::noinline]] void FAULT_DATAS() {
  faults_call_line = __LINE__ + 1;
  inner_step();
}

extern "C" [[gnu::noinline]] void BOORE() {
  boore_call_line = __LINE__ + 1;
  step_inlined_into_boore();
}

extern "C" [[gnu::noinline]] void VELK() {
  velk_call_line = __LINE__ + 1;
  FAULT_DATAS();
}

namespace velk {
namespace {

// What start-up does for the program: names its routines to the traceback
// and installs the run's severe end.
constexpr std::string_view kRoutines[] = {"VELK", "FAULT_DATAS", "BOORE"};
const bool started_up = (set_program_routines(kRoutines), install_run_hooks(), true);

constexpr const char* kHeader =
    "Image              PC        Routine            Line        Source             \n";

std::string captured;

[[gnu::noinline]] void capture_traceback() {
  static char text[8192];
  captured.assign(text, write_traceback(text, sizeof text));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Row {
  std::string module, pc, routine, line, source;
};

// Splits a row by the layout's columns; fails the test if it breaks the layout.
Row parse_row(const std::string& text) {
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  bool laid_out = text.size() > 60;
  for (std::size_t gap : {17u, 27u, 46u, 58u}) laid_out = laid_out && text.compare(gap, 2, "  ") == 0;
  for (std::size_t i = 19; laid_out && i < 27; ++i) laid_out = is_hex(text[i]);
  if (!laid_out) {
    ADD_FAILURE() << "not a traceback row: [" << text << "]";
    return {};
  }
  return {text.substr(0, 17), text.substr(19, 8), text.substr(29, 17), text.substr(48, 10), text.substr(60)};
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string program_file_name() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  const std::string full(path, static_cast<std::size_t>(n > 0 ? n : 0));
  return full.substr(full.rfind('/') + 1);
}

std::uintptr_t program_load_bias() {
  std::uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
        return 1;  // the program comes first
      },
      &bias);
  return bias;
}

TEST(TracebackLayout, HeaderRow) {
  char out[128];
  EXPECT_EQ(std::string(out, write_traceback_header(out, sizeof out)), kHeader);
}

TEST(TracebackLayout, Rows) {
  struct Case {
    TracebackRow row;
    const char* text;
  };
  const Case cases[] = {
      {{"velk", 0x1A2B, "FAULT_DATAS", 42, "fault_data.cc"},
       "velk               00001A2B  FAULT_DATAS                42  fault_data.cc\n"},
      {{"libc.so.6", 0x27249, "", 0, ""},
       "libc.so.6          00027249  Unknown               Unknown  Unknown\n"},
      // Module and routine are cut or filled to 17 columns; the line fills its 10.
      {{"libvery_long_name.so.1", 0xDEADBEEF, "ALLOCATED_AARRAY", 1234567890, "a/b.cc"},
       "libvery_long_name  DEADBEEF  ALLOCATED_AARRAY   1234567890  a/b.cc\n"},
      // Outside the program's routines nothing of the debug information shows.
      {{"", 0, "", 17, "velk.cc"}, "Unknown            00000000  Unknown               Unknown  Unknown\n"},
      {{"velk", 0x10, "VELK", 0, ""},
       "velk               00000010  VELK                  Unknown  Unknown\n"},
      // A program file named with an escape sequence, a line feed and a C1
      // control shows each of them as '?', then is cut to its 17 columns.
      {{"v\x1b[2Jelk\n\xc2\x9b"
        "1mcopy",
        0x10, "VELK", 0, ""},
       "v?[2Jelk??1mcopy   00000010  VELK                  Unknown  Unknown\n"},
      {{"\x7f\x01velk-with-a-long-name", 0x10, "VELK", 0, ""},
       "??velk-with-a-lon  00000010  VELK                  Unknown  Unknown\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[256];
    EXPECT_EQ(std::string(out, write_traceback_row(c.row, out, sizeof out)), c.text);
  }
}

// The rows follow the real call chain: the walker's own frames first, then
// the program's routines with the line of the call in progress, then the
// frames below them, all "Unknown".
TEST(Traceback, ProgramRoutinesShowTheirCallLines) {
  inner_step = capture_traceback;
  VELK();
  const std::vector<std::string> lines = lines_of(captured);
  ASSERT_GE(lines.size(), 4u) << captured;
  EXPECT_EQ(lines[0] + "\n", kHeader);
  ASSERT_LE(lines.size(), 1 + kMaxTracebackRows);

  std::vector<Row> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(parse_row(lines[i]));
  std::size_t faults = 0;
  while (faults < rows.size() && rows[faults].routine != padded("FAULT_DATAS", 17)) ++faults;
  ASSERT_LT(faults + 1, rows.size()) << captured;
  ASSERT_GE(faults, 1u) << "the walker's own frame is missing";

  const Row& f = rows[faults];
  EXPECT_EQ(f.module, padded(program_file_name().substr(0, 17), 17));
  EXPECT_EQ(std::stoi(f.line), faults_call_line);
  EXPECT_EQ(f.source, "traceback_test.cc");
  const Row& v = rows[faults + 1];
  EXPECT_EQ(v.routine, padded("VELK", 17));
  EXPECT_EQ(std::stoi(v.line), velk_call_line);
  EXPECT_EQ(v.source, "traceback_test.cc");

  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == faults || i == faults + 1) continue;
    SCOPED_TRACE(lines[i + 1]);
    EXPECT_EQ(rows[i].routine, padded("Unknown", 17));
    EXPECT_EQ(rows[i].line, "   Unknown");
    EXPECT_EQ(rows[i].source, "Unknown");
  }

  // The PC column is the return address as an offset in the module: just
  // past the call inside FAULT_DATAS, whatever the load address.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(&FAULT_DATAS) - program_load_bias();
  const std::uintptr_t pc = std::stoul(f.pc, nullptr, 16);
  EXPECT_GT(pc, start);
  EXPECT_LT(pc, start + 256);

  // The helper's own work (the walk, and the call that runs it apart) is
  // left out: the first row is the call of the helper in write_traceback.
  const std::uintptr_t reporter = reinterpret_cast<std::uintptr_t>(&write_traceback) - program_load_bias();
  const std::uintptr_t first = std::stoul(rows[0].pc, nullptr, 16);
  EXPECT_GT(first, reporter) << captured;
  EXPECT_LT(first, reporter + 256) << captured;
}

TEST(Traceback, InlinedCallShowsTheLineInTheRoutineItsFrameBelongsTo) {
  inner_step = capture_traceback;
  BOORE();
  const std::vector<std::string> lines = lines_of(captured);
  bool found = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const Row row = parse_row(lines[i]);
    if (row.routine != padded("BOORE", 17)) continue;
    found = true;
    EXPECT_EQ(std::stoi(row.line), boore_call_line);
    EXPECT_EQ(row.source, "traceback_test.cc");
  }
  EXPECT_TRUE(found) << captured;
}

[[gnu::noinline]] void descend(int depth) {
  if (depth == 0) {
    capture_traceback();
  } else {
    descend(depth - 1);
  }
  asm volatile("");  // keeps the call from becoming a jump
}

TEST(Traceback, StopsAfter20Rows) {
  descend(40);
  const std::vector<std::string> lines = lines_of(captured);
  EXPECT_EQ(lines.size(), 1 + kMaxTracebackRows) << captured;
  for (std::size_t i = 1; i < lines.size(); ++i) parse_row(lines[i]);
}

// ---- What the debug-information reader sees ----

struct ModuleEntry {
  std::string name;
  std::uintptr_t load_bias;
  bool operator==(const ModuleEntry&) const = default;
};

int collect_module(dl_phdr_info* info, std::size_t, void* data) {
  static_cast<std::vector<ModuleEntry>*>(data)->push_back({info->dlpi_name, info->dlpi_addr});
  return 0;
}

TEST(TracebackReader, SeesTheProgramsModuleAlone) {
  std::vector<ModuleEntry> listed, seen;
  dl_iterate_phdr(collect_module, &listed);
  velk_reader_dl_iterate_phdr(collect_module, &seen);
  ASSERT_GT(listed.size(), 1u);
  EXPECT_EQ(listed[0], (ModuleEntry{"", program_load_bias()}));
  EXPECT_EQ(seen, std::vector<ModuleEntry>{listed[0]});
}

TEST(TracebackReader, OpensTheProgramsFileAlone) {
  const auto started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  const std::string other_name = "/proc/" + std::to_string(::getpid()) + "/exe";
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"/proc/self/exe", true},
      {started, true},
      // The same file by another name, a file in the working folder by a
      // relative name, files that exist.
      {other_name.c_str(), false},
      {".", false},
      {"/dev/null", false},
      {"/proc/self/maps", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    const int fd = velk_reader_open(c.path, O_RDONLY | O_CLOEXEC);
    if (c.opens) {
      EXPECT_GE(fd, 0);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, ENOENT);
    }
    if (fd >= 0) ::close(fd);
  }
}

// ---- The traceback when descriptors or memory run out ----

class TracebackUnderLimits : public testing::Test {
 protected:
  // Each case runs in a fresh process, so no debug information has been
  // read before the limit is set.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Lowers the descriptor limit to the descriptors now open: the next open
// fails with "too many open files".
void take_every_descriptor(bool hard_limit_too) {
  const int lowest_free = ::open("/", O_PATH);
  ::close(lowest_free);
  const auto limit = static_cast<rlim_t>(lowest_free);
  const rlimit limits{limit, hard_limit_too ? limit : limit + 16};
  if (::setrlimit(RLIMIT_NOFILE, &limits) != 0) ::_exit(90);
  if (::open("/", O_PATH) >= 0) ::_exit(91);
}

[[noreturn]] void report_open_failure() {
  REPORT_SEVERE_CONDITION(Message::open_failure, {.values = {1, "/run/w/1Fault_Source_Data.txt"}});
}

TEST_F(TracebackUnderLimits, RoutinesResolveWhenNoDescriptorIsLeft) {
  VELK_SKIP_UNDER_EMULATOR(
      "qemu-user opens descriptors of its own, so the process cannot be left without one");
  for (const bool hard_limit_too : {false, true}) {
    SCOPED_TRACE(hard_limit_too ? "soft and hard limit reached" : "soft limit reached");
    EXPECT_EXIT(
        {
          take_every_descriptor(hard_limit_too);
          inner_step = report_open_failure;
          VELK();
        },
        testing::ExitedWithCode(30),
        "^velk: severe \\(30\\): open failure, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"
        ".*  FAULT_DATAS +[0-9]+  traceback_test\\.cc\n"
        ".*  VELK +[0-9]+  traceback_test\\.cc\n");
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

[[gnu::noinline]] void grow_stack() {
  volatile char room[256 * 1024];
  for (std::size_t i = 0; i < sizeof room; i += 4096) room[i] = 0;
}

// Allows no further mapping, as when memory has run out.
[[noreturn]] void report_without_memory() {
  grow_stack();  // so that the stack needs no new pages under the limit
  const rlim_t now = mapped_bytes();
  const rlimit limit{now, now};
  if (now == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
  REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
}

TEST_F(TracebackUnderLimits, WithoutMemoryTheMessageLineComesAlone) {
  VELK_SKIP_UNDER_EMULATOR("qemu-user's own memory counts against the address-space limit");
  if (kSanitized) GTEST_SKIP() << "an address-space limit cannot be combined with sanitizer shadow memory";
  EXPECT_EXIT(report_without_memory(), testing::ExitedWithCode(41),
              "^velk: severe \\(41\\): insufficient virtual memory\r\n$");
}

}  // namespace
}  // namespace velk
