// Text composed into caller-owned storage of fixed size, so that a report
// can be made when no memory can be had.  What does not fit is cut off.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace velk {

class BoundedText {
 public:
  BoundedText(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

  void put(std::string_view text) {
    const std::size_t room = capacity_ - size_;
    const std::size_t length = text.size() < room ? text.size() : room;
    if (length > 0) std::memcpy(out_ + size_, text.data(), length);
    size_ += length;
  }

  // Room for every long: its digits10 + 1 digits and a sign.
  void put_int(long value) {
    char digits[std::numeric_limits<long>::digits10 + 2];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    if (result.ec != std::errc()) return;
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }

  void put_blanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(" ");
  }

  // `text` left-aligned in exactly `width` columns: cut, or filled with blanks.
  void put_left(std::string_view text, std::size_t width) {
    const std::string_view shown = text.substr(0, width);
    put(shown);
    put_blanks(width - shown.size());
  }

  // `text` right-aligned in `width` columns (never cut).
  void put_right(std::string_view text, std::size_t width) {
    if (text.size() < width) put_blanks(width - text.size());
    put(text);
  }

  std::size_t size() const { return size_; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace velk
