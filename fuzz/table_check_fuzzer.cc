// velk --check over arbitrary file bytes, against a run's load of the same
// bytes: each input is written as "1Fault_Source_Data.txt" in a working
// directory of the harness's own; the real FAULT_DATAS loads it (its
// failure observed), then the check reads it (its output to /dev/null).
//
// Inputs whose count could exceed a few thousand rows are rejected, as in
// the fault-file harness (fault_file_fuzzer.cc), for the same reason.
//
// Properties, besides no crash, hang, leak or undefined behaviour:
//  - where the load succeeds, the check finds no error (status 0 or 1);
//  - where the load fails, the check's first error has the load's message
//    number, at the line the load was reading: the record it failed in,
//    or the one after the last for an end of input;
//  - the check leaves the file as it was, and channel 1 closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "faults/fault_data.h"
#include "faults/run_state.h"
#include "fuzz/fault_file_inputs.h"
#include "fuzz/harness_support.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"
#include "velk/table_check.h"

namespace velk::fuzz {
namespace {

std::string own_directory;

void leave_own_directory() {
  ::unlink(kFaultSourceFileName);
  ::rmdir(own_directory.c_str());
}

void enter_own_directory() {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/velk_check_fuzz.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) == nullptr) std::abort();
  own_directory = directory;
  std::atexit(leave_own_directory);
  // The check's findings are not what is judged here.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 1) != 1) std::abort();
  ::close(null);
}

void write_fault_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(kFaultSourceFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  write_all(fd, data, size);
  ::close(fd);
}

std::string read_fault_file() {
  std::string text;
  const int fd = ::open(kFaultSourceFileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char block[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// The records of `text` up to byte `end`: those whose line feed lies
// before it, and a last one without a line feed that reaches it.
std::int64_t records_up_to(std::string_view text, std::size_t end) {
  std::int64_t records = 0;
  for (std::size_t i = 0; i < end; ++i) records += text[i] == '\n';
  if (end > 0 && end == text.size() && text[end - 1] != '\n') ++records;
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
  // The whole file is then one block of the reader's, whose position after
  // a failure tells the line the load was reading.
  if (count_may_be_huge(text) || size > 32 * 1024) return -1;

  reset_run_state();
  reset_channels_for_testing();
  write_fault_file(data, size);

  unsigned run_message = 0;
  std::int64_t run_line = 0;
  try {
    FAULT_DATAS();
  } catch (const ObservedFailure& failure) {
    run_message = message_number_of(failure.code);
    const Channel* channel = find_channel(kFaultFileChannel);
    VELK_REQUIRE(channel != nullptr);
    // The records taken: all of them once the block is gone (the reader
    // met the end), else those before its position.  An end of input is
    // met at the line after them.
    run_line = channel->input.empty() ? records_up_to(text, size) : records_up_to(text, channel->input_pos);
    if (run_message == static_cast<unsigned>(Message::end_of_file)) ++run_line;
  }
  reset_channels_for_testing();
  reset_run_state();

  const CheckVerdict verdict = check_fault_table_verdict(nullptr);
  if (run_message == 0) {
    VELK_REQUIRE(verdict.status == CheckStatus::clean || verdict.status == CheckStatus::warnings);
  } else {
    VELK_REQUIRE(verdict.status == CheckStatus::errors);
    VELK_REQUIRE(verdict.first_error_message == run_message);
    VELK_REQUIRE(verdict.first_error_line == run_line);
  }
  VELK_REQUIRE(find_channel(kFaultFileChannel) == nullptr);
  VELK_REQUIRE(read_fault_file() == text);

  reset_channels_for_testing();
  return 0;
}
