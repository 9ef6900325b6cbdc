// Bytes and texts on the heap, obtained without exceptions.  When memory is
// short, the C++ run-time cannot even make the exception for a refused
// request and ends the process; here a refused request is a false result,
// which the caller reports, and the report needs no memory of its own.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace velk {

class HeapBytes {
 public:
  HeapBytes() = default;
  ~HeapBytes() { std::free(data_); }
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  HeapBytes(HeapBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  HeapBytes& operator=(HeapBytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  char& operator[](std::size_t index) { return data_[index]; }
  char operator[](std::size_t index) const { return data_[index]; }
  char back() const { return data_[size_ - 1]; }
  std::string_view view() const { return {data_, size_}; }

  void clear() { size_ = 0; }
  void pop_back() { --size_; }
  // Keeps the first `size` bytes (no more than it holds).
  void shorten_to(std::size_t size) { size_ = size; }

  // Room for `capacity` bytes in all, the bytes held kept.  False when the
  // system refuses it; nothing changes then.
  [[nodiscard]] bool reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return true;
  }

  // `size` bytes; those beyond the old size are not set.  False, with
  // nothing changed, when the room cannot be had.
  [[nodiscard]] bool resize(std::size_t size) {
    if (!reserve(size)) return false;
    size_ = size;
    return true;
  }

  // Appends `count` bytes into room reserved before.
  void append(const char* bytes, std::size_t count) {
    if (count > 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A text kept with a terminating zero byte, for the system calls that take
// one.
class HeapText {
 public:
  // False when the memory for it cannot be had; the text is then empty.
  [[nodiscard]] bool assign(std::string_view text) {
    bytes_.clear();
    if (!bytes_.reserve(text.size() + 1)) return false;
    bytes_.append(text.data(), text.size());
    bytes_.append("", 1);
    return true;
  }

  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
  std::string_view view() const { return {c_str(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit, as std::string's
  std::size_t copy(char* out, std::size_t count) const { return view().copy(out, count); }
  friend bool operator==(const HeapText& text, std::string_view other) { return text.view() == other; }

 private:
  HeapBytes bytes_;
};

}  // namespace velk
