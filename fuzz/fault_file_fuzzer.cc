// The whole fault-file loading over arbitrary file bytes: each input is
// written as "1Fault_Source_Data.txt" in a working directory of the
// harness's own, and the real FAULT_DATAS loads it.
//
// The table is created with the count the file gives, so an input whose
// count could exceed a few thousand rows is rejected before loading (a
// count from a long digit string, an exponent, or a sign after a digit):
// a table of two thousand million rows would be a real allocation for the
// sanitizer, while what it tests is covered by the memory-exhaustion test.
//
// Properties, besides no crash, hang, leak or undefined behaviour:
//  - a failure is one of the reader's numbers, for channel 1 by its full
//    path, and leaves channel 1 open for the end-of-run closing;
//  - a load that succeeds leaves channel 1 closed, a table of extent
//    max(count, 0), IDX at count + 1 (1 for no rows), no more rows than
//    the file has records after the first four, and the file unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "faults/fault_data.h"
#include "faults/run_state.h"
#include "fuzz/fault_file_inputs.h"
#include "fuzz/harness_support.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"

namespace velk::fuzz {
namespace {

std::string fault_file_path;  // the full path the channel's messages name
std::string own_directory;

void leave_own_directory() {
  ::unlink(fault_file_path.c_str());
  ::rmdir(own_directory.c_str());
}

void enter_own_directory() {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/velk_fault_fuzz.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) == nullptr) std::abort();
  own_directory = directory;
  fault_file_path = own_directory + "/" + kFaultSourceFileName;
  std::atexit(leave_own_directory);
}

void write_fault_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(kFaultSourceFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  write_all(fd, data, size);
  ::close(fd);
}

// The file's records as the reader splits them, up to the first lone
// Ctrl-Z record, which ends the input.
std::size_t count_records(std::string_view text) {
  std::size_t records = 0;
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    std::string_view record = text.substr(0, line_feed);
    if (line_feed != std::string_view::npos && !record.empty() && record.back() == '\r') {
      record.remove_suffix(1);
    }
    if (record == "\x1a") break;
    ++records;
    if (line_feed == std::string_view::npos) break;
    text.remove_prefix(line_feed + 1);
  }
  return records;
}

}  // namespace
}  // namespace velk::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::observe_failures();
  velk::fuzz::enter_own_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velk;
  using namespace velk::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (count_may_be_huge(text)) return -1;

  reset_run_state();
  reset_channels_for_testing();
  write_fault_file(data, size);

  bool failed = false;
  try {
    FAULT_DATAS();
  } catch (const ObservedFailure& failure) {
    failed = true;
    require_read_failure_of(failure, kFaultFileChannel, fault_file_path.c_str());
    VELK_REQUIRE(failure.code != severe(Message::no_virtual_memory));
    VELK_REQUIRE(find_channel(kFaultFileChannel) != nullptr);
  }

  if (!failed) {
    const std::int32_t count = RUN_STATE.NUM_FAULTS;
    const std::int32_t rows = count > 0 ? count : 0;
    VELK_REQUIRE(find_channel(kFaultFileChannel) == nullptr);
    VELK_REQUIRE(RUN_STATE.FAULTS.allocated());
    VELK_REQUIRE(RUN_STATE.FAULTS.extent() == rows);
    VELK_REQUIRE(RUN_STATE.IDX == rows + 1);
    VELK_REQUIRE(static_cast<std::size_t>(rows) + 4 <= count_records(text));
  }
  struct stat after = {};
  VELK_REQUIRE(::stat(kFaultSourceFileName, &after) == 0);
  VELK_REQUIRE(static_cast<std::size_t>(after.st_size) == size);

  reset_channels_for_testing();
  reset_run_state();
  return 0;
}
