// Reads that cannot have the memory they need.  Each case runs in a child
// process under an address-space limit; the child ends with the number of
// the message reported for channel 1 (or 1 when the report is not that).
// Address-space limits and the sanitizers' shadow memory do not mix, so
// these tests are built without the sanitizer runs.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/faults/read_fixture.h"
#include "tests/support/emulator.h"

namespace velk::test {
namespace {

[[noreturn]] void exit_with_message_number(const ObservedFailure& failure) {
  const bool names_channel_1 = failure.names_channel && failure.channel == kFaultFileChannel;
  const bool names_no_channel = !failure.names_channel;
  const unsigned number = message_number_of(failure.code);
  ::_exit(names_channel_1 || names_no_channel ? static_cast<int>(number) : 1);
}

// The process's present address-space size in bytes.
std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kilobytes;
      break;
    }
  }
  return kilobytes * 1024;
}

void limit_address_space(std::size_t bytes) {
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
}

using MemoryExhaustionTest = FreeReadTest;

TEST_F(MemoryExhaustionTest, ARecordTooLongForMemoryIsMessage22) {
  VELK_SKIP_UNDER_EMULATOR("qemu-user's own memory counts against the address-space limit");
  EXPECT_EXIT(
      {
        set_failure_observer(exit_with_message_number);
        // One record of 1 GiB of zero bytes, no line feed, no pages written.
        const int fd = memory_file("");
        if (::ftruncate(fd, std::int64_t{1} << 30) != 0) ::_exit(3);
        connect_channel(kFaultFileChannel, kChannelName, fd);
        limit_address_space(address_space_in_use() + (std::size_t{256} << 20));
        FREE_READ(kFaultFileChannel, {});
        ::_exit(4);
      },
      ::testing::ExitedWithCode(22), "");
}

TEST_F(MemoryExhaustionTest, NoMemoryForTheValueBufferIsMessage41) {
  VELK_SKIP_UNDER_EMULATOR("qemu-user's own memory counts against the address-space limit");
  EXPECT_EXIT(
      {
        set_failure_observer(exit_with_message_number);
        feed("1\n");
        limit_address_space(address_space_in_use());
        // Take every block the heap can still give of the value buffer's size.
        void* volatile taken = nullptr;
        do {
          taken = std::malloc(2050);
        } while (taken != nullptr);
        std::int32_t target = 0;
        FREE_READ(kFaultFileChannel, {target});
        ::_exit(4);
      },
      ::testing::ExitedWithCode(41), "");
}

}  // namespace
}  // namespace velk::test
