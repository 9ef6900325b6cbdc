// Shared set-up for the free-format reader's tests: a channel on an
// in-memory file and targets whose kinds are chosen at run time; failures
// are observed as exceptions (tests/support/observed_failure.h).
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "faults/free_read.h"
#include "runtime/channels/channel.h"
#include "runtime/failure/condition_code.h"
#include "tests/support/observed_failure.h"

namespace velk::test {

inline constexpr const char* kChannelName = "/data/1Fault_Source_Data.txt";

// The value every target holds before a read: a target that keeps its value
// still holds it afterwards.
inline constexpr double kKept = -777.0;

// An in-memory file holding `text`, positioned at its start.
inline int memory_file(std::string_view text) {
  const int fd = ::memfd_create("free_read_input", 0);
  EXPECT_GE(fd, 0);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(done, text.size());
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

class FreeReadTest : public ::testing::Test {
 private:
  ObservedRun observed_;
};

// Connects channel 1 on an in-memory file holding `text`.
inline void feed(std::string_view text) {
  connect_channel(kFaultFileChannel, kChannelName, memory_file(text));
}

// Targets of the kinds named by a string ('i' integer, 'r' real), every one
// holding kKept to begin with.
class Targets {
 public:
  explicit Targets(std::string_view kinds) : kinds_(kinds) {
    ints_.assign(kinds.size(), static_cast<std::int32_t>(kKept));
    reals_.assign(kinds.size(), static_cast<float>(kKept));
  }

  // One FREE_READ of `channel` into all the targets, in order.
  void read(int channel = kFaultFileChannel) {
    std::vector<ReadTarget> t;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i] == 'i') {
        t.emplace_back(ints_[i]);
      } else {
        t.emplace_back(reals_[i]);
      }
    }
    switch (t.size()) {
      case 0: FREE_READ(channel, {}); break;
      case 1: FREE_READ(channel, {t[0]}); break;
      case 2: FREE_READ(channel, {t[0], t[1]}); break;
      case 3: FREE_READ(channel, {t[0], t[1], t[2]}); break;
      case 4: FREE_READ(channel, {t[0], t[1], t[2], t[3]}); break;
      case 5: FREE_READ(channel, {t[0], t[1], t[2], t[3], t[4]}); break;
      case 6: FREE_READ(channel, {t[0], t[1], t[2], t[3], t[4], t[5]}); break;
      case 7: FREE_READ(channel, {t[0], t[1], t[2], t[3], t[4], t[5], t[6]}); break;
      case 8: FREE_READ(channel, {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]}); break;
      case 9: FREE_READ(channel, {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]}); break;
      default: FAIL() << "at most nine targets";
    }
  }

  // Checks each target against `expected`: an integer target exactly, a
  // real target bit for bit (so -0.0 differs from 0.0).
  void expect(const std::vector<double>& expected) const {
    ASSERT_EQ(expected.size(), kinds_.size());
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      SCOPED_TRACE("target " + std::to_string(i + 1));
      if (kinds_[i] == 'i') {
        EXPECT_EQ(ints_[i], static_cast<std::int32_t>(expected[i]));
      } else {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(reals_[i]),
                  std::bit_cast<std::uint32_t>(static_cast<float>(expected[i])))
            << "got " << std::hexfloat << reals_[i] << ", want " << static_cast<float>(expected[i]);
      }
    }
  }

 private:
  std::string kinds_;
  std::vector<std::int32_t> ints_;
  std::vector<float> reals_;
};

// Expects `read` to report the severe message `number` for channel 1 by
// its name.
template <typename Read>
void expect_failure(Message number, Read&& read) {
  const ObservedFailure failure = failure_of(read);
  EXPECT_EQ(failure.code, severe(number));
  EXPECT_TRUE(failure.names_channel);
  EXPECT_EQ(failure.channel, kFaultFileChannel);
  EXPECT_EQ(failure.channel_name, kChannelName);
}

}  // namespace velk::test
