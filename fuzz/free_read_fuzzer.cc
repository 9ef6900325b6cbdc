// The free-format reader over arbitrary records and target lists.
//
// Input: one byte for the number of reads (1 to 4); for each read three
// bytes, the number of targets (0 to 16) and a 16-bit mask of their kinds
// (bit set: real); then the bytes of the channel, fed through an in-memory
// file on channel 1.
//
// Properties, besides no crash, hang, leak or undefined behaviour:
//  - every failure is one of the reader's numbers, for channel 1 by name;
//  - a first read with no targets fails exactly when there is no record;
//  - a first read of one target whose first record is one plain decimal
//    token stores what strtol/strtod/strtof make of that token, and fails
//    (with 64) only where they find it out of range.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faults/free_read.h"
#include "fuzz/harness_support.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"

namespace velk::fuzz {
namespace {

constexpr const char* kChannelName = "/fuzz/1Fault_Source_Data.txt";
constexpr std::size_t kMaxTargets = 16;
constexpr std::int32_t kUntouchedInteger = -777;
constexpr float kUntouchedReal = -777.0f;

struct ReadPlan {
  std::size_t count = 0;
  std::uint16_t real_mask = 0;
  bool is_real(std::size_t i) const { return (real_mask >> i) & 1u; }
};

// FREE_READ takes its targets as an initializer list; one instantiation per
// list length turns a run-time count into one.
template <std::size_t... I>
void read_with(std::vector<ReadTarget>& targets, std::index_sequence<I...>) {
  FREE_READ(kFaultFileChannel, {targets[I]...});
}

template <std::size_t... N>
void read_any(std::vector<ReadTarget>& targets, std::index_sequence<N...>) {
  using Reader = void (*)(std::vector<ReadTarget>&);
  static constexpr Reader readers[] = {
      [](std::vector<ReadTarget>& t) { read_with(t, std::make_index_sequence<N>{}); }...};
  readers[targets.size()](targets);
}

// The channel's first record, as the reader defines records; nothing when
// the input is empty.
std::optional<std::string_view> first_record(std::string_view input) {
  if (input.empty()) return std::nullopt;
  const std::size_t line_feed = input.find('\n');
  if (line_feed == std::string_view::npos) return input;
  std::string_view record = input.substr(0, line_feed);
  if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
  return record;
}

// A plain decimal token: sign, digits with at most one point, and an
// optional exponent letter with optional signed digits.  The token is
// rewritten in the C library's spelling (exponent letter e, or none when the
// exponent has no digits); `integer_form` when it has neither point nor
// letter.
struct PlainToken {
  std::string c_text;
  bool integer_form = true;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<PlainToken> plain_token(std::string_view record) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!record.empty() && is_blank(record.front())) record.remove_prefix(1);
  while (!record.empty() && is_blank(record.back())) record.remove_suffix(1);

  PlainToken token;
  std::size_t i = 0;
  if (i < record.size() && (record[i] == '+' || record[i] == '-')) token.c_text += record[i++];
  bool digit = false;
  bool point = false;
  for (; i < record.size(); ++i) {
    if (is_digit(record[i])) {
      digit = true;
    } else if (record[i] == '.' && !point) {
      point = true;
      token.integer_form = false;
    } else {
      break;
    }
    token.c_text += record[i];
  }
  if (!digit) return std::nullopt;
  if (i < record.size() && record[i] != '\0' && std::strchr("DEQdeq", record[i]) != nullptr) {
    token.integer_form = false;
    ++i;
    std::string exponent;
    if (i < record.size() && (record[i] == '+' || record[i] == '-')) exponent += record[i++];
    const std::size_t digits_from = i;
    while (i < record.size() && is_digit(record[i])) exponent += record[i++];
    if (i == digits_from && !exponent.empty()) return std::nullopt;  // a sign without digits
    if (!exponent.empty()) token.c_text += "e" + exponent;
  }
  if (i != record.size()) return std::nullopt;
  return token;
}

// What an independent parse expects of one target read from `token`: the
// stored value, or nothing when the read must fail with 64.
std::optional<std::int32_t> expected_integer(const PlainToken& token) {
  errno = 0;
  if (token.integer_form) {
    const long long value = std::strtoll(token.c_text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  const double value = std::strtod(token.c_text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  if (value >= 0x1p63 || value < -0x1p63) return 0;
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

std::optional<float> expected_real(const PlainToken& token) {
  const float value = std::strtof(token.c_text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

void check_first_read(const ReadPlan& plan, std::string_view input, bool failed,
                      const ObservedFailure& failure, std::int32_t integer, float real) {
  const std::optional<std::string_view> record = first_record(input);
  if (plan.count == 0) {
    const bool no_record = !record || *record == "\x1a";
    VELK_REQUIRE(failed == no_record);
    if (failed) VELK_REQUIRE(failure.code == severe(Message::end_of_file));
    return;
  }
  if (plan.count != 1 || !record) return;
  const std::optional<PlainToken> token = plain_token(*record);
  if (!token) return;

  if (plan.is_real(0)) {
    const std::optional<float> expected = expected_real(*token);
    if (!expected) {
      VELK_REQUIRE(failed && failure.code == severe(Message::conversion_error));
      return;
    }
    VELK_REQUIRE(!failed);
    VELK_REQUIRE(std::memcmp(&real, &*expected, sizeof real) == 0);
  } else {
    const std::optional<std::int32_t> expected = expected_integer(*token);
    if (!expected) {
      VELK_REQUIRE(failed && failure.code == severe(Message::conversion_error));
      return;
    }
    VELK_REQUIRE(!failed);
    VELK_REQUIRE(integer == *expected);
  }
}

}  // namespace
}  // namespace velk::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::observe_failures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velk;
  using namespace velk::fuzz;
  if (size < 1) return -1;
  const std::size_t reads = 1 + data[0] % 4;
  if (size < 1 + 3 * reads) return -1;
  std::vector<ReadPlan> plans(reads);
  for (std::size_t r = 0; r < reads; ++r) {
    const std::uint8_t* p = data + 1 + 3 * r;
    plans[r].count = p[0] % (kMaxTargets + 1);
    plans[r].real_mask = static_cast<std::uint16_t>(p[1] | (p[2] << 8));
  }
  const std::uint8_t* bytes = data + 1 + 3 * reads;
  const std::size_t length = size - 1 - 3 * reads;
  const std::string_view input(reinterpret_cast<const char*>(bytes), length);

  reset_channels_for_testing();
  connect_channel(kFaultFileChannel, kChannelName, memory_file(bytes, length));

  for (std::size_t r = 0; r < reads; ++r) {
    const ReadPlan& plan = plans[r];
    std::vector<std::int32_t> integers(plan.count, kUntouchedInteger);
    std::vector<float> reals(plan.count, kUntouchedReal);
    std::vector<ReadTarget> targets;
    for (std::size_t i = 0; i < plan.count; ++i) {
      if (plan.is_real(i)) {
        targets.emplace_back(reals[i]);
      } else {
        targets.emplace_back(integers[i]);
      }
    }

    ObservedFailure failure;
    bool failed = false;
    try {
      read_any(targets, std::make_index_sequence<kMaxTargets + 1>{});
    } catch (const ObservedFailure& observed) {
      failure = observed;
      failed = true;
    }
    if (failed) require_read_failure_of(failure, kFaultFileChannel, kChannelName);
    if (r == 0) {
      check_first_read(plan, input, failed, failure, integers.empty() ? 0 : integers[0],
                       reals.empty() ? 0.0f : reals[0]);
    }
    if (failed) break;
  }

  reset_channels_for_testing();
  return 0;
}
