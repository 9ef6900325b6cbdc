// The floor of VELK's loading and evaluation: reads "1Fault_Source_Data.txt"
// in the working directory (the count record, three skipped records, then
// one row per fault), splits each row on blanks, tabs and commas, converts
// the eight values with std::from_chars into a table, and computes every
// fault's PGA with the same formula as VELK.  None of the free-format
// rules, no per-fault output: one summary line at the end (the count and
// the maximum PGA) keeps the work from being optimised away.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Fault {
  std::int32_t id;
  float aux;
  float magnitude;
  float distance;
};

// Lines of a file read in 64 KiB blocks; a line that spans blocks is
// gathered in a carry buffer.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd), block_(kBlockSize) {}

  bool next(std::string_view& line) {
    carry_.clear();
    for (;;) {
      if (pos_ == size_) {
        const ssize_t count = ::read(fd_, block_.data(), kBlockSize);
        if (count <= 0) {
          line = std::string_view(carry_.data(), carry_.size());
          return !carry_.empty();
        }
        size_ = static_cast<std::size_t>(count);
        pos_ = 0;
      }
      const char* begin = block_.data() + pos_;
      const auto* end = static_cast<const char*>(std::memchr(begin, '\n', size_ - pos_));
      if (end == nullptr) {
        carry_.insert(carry_.end(), begin, static_cast<const char*>(block_.data() + size_));
        pos_ = size_;
        continue;
      }
      pos_ += static_cast<std::size_t>(end - begin) + 1;
      if (carry_.empty()) {
        line = std::string_view(begin, static_cast<std::size_t>(end - begin));
      } else {
        carry_.insert(carry_.end(), begin, end);
        line = std::string_view(carry_.data(), carry_.size());
      }
      return true;
    }
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  int fd_;
  std::vector<char> block_;
  std::vector<char> carry_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The next field of `line` from `pos`, or an empty view at the end.
std::string_view next_field(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_separator(line[pos])) ++pos;
  const std::size_t begin = pos;
  while (pos < line.size() && !is_separator(line[pos])) ++pos;
  return line.substr(begin, pos - begin);
}

template <typename Number>
bool convert(std::string_view field, Number& value) {
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

float pga(float magnitude, float distance) {
  const double m = magnitude;
  const double d = distance;
  const double r = std::sqrt(d * d + double{30.0304f});
  const double e = ((m - double{6.0f}) * double{0.216f} - double{0.038f}) - double{0.777f} * std::log10(r);
  return static_cast<float>(std::pow(double{10.0f}, e));
}

}  // namespace

int main() {
  const int fd = ::open("1Fault_Source_Data.txt", O_RDONLY);
  if (fd < 0) {
    std::perror("1Fault_Source_Data.txt");
    return 1;
  }
  Lines lines(fd);
  std::string_view line;
  std::int32_t count = 0;
  std::size_t pos = 0;
  if (!lines.next(line) || !convert(next_field(line, pos), count)) {
    std::fprintf(stderr, "no fault count\n");
    return 1;
  }
  for (int skipped = 0; skipped < 3; ++skipped) lines.next(line);

  std::vector<Fault> faults(static_cast<std::size_t>(count > 0 ? count : 0));
  for (Fault& fault : faults) {
    float skip = 0.0f;
    pos = 0;
    if (!lines.next(line) || !convert(next_field(line, pos), fault.id) ||
        !convert(next_field(line, pos), skip) || !convert(next_field(line, pos), skip) ||
        !convert(next_field(line, pos), fault.aux) || !convert(next_field(line, pos), skip) ||
        !convert(next_field(line, pos), fault.magnitude) || !convert(next_field(line, pos), skip) ||
        !convert(next_field(line, pos), fault.distance)) {
      std::fprintf(stderr, "bad fault row: %.*s\n", static_cast<int>(line.size()), line.data());
      return 1;
    }
  }
  ::close(fd);

  float maximum = 0.0f;
  for (const Fault& fault : faults) {
    const float value = pga(fault.magnitude, fault.distance);
    if (value > maximum) maximum = value;
  }
  std::printf("%d %.3f\n", count, static_cast<double>(maximum));
  return 0;
}
