// Writes a generated fault source file to standard output:
//   velk_bench_generate COUNT [SEED]
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/fault_file_generator.h"

namespace {

// Succeeds only if the number takes up the whole text: "12x" stops at the x and fails, as do an
// empty text and a value out of Number's range.
template <typename Number>
bool parse(const char* text, Number& value) {
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t count = 0;
  std::uint64_t seed = velk::bench::kDefaultSeed;
  // The argc tests come first, so argv[1] is read only when present. A count of 0 passes and gives
  // just the four leading records.
  if (argc < 2 || argc > 3 || !parse(argv[1], count) || count < 0 || (argc == 3 && !parse(argv[2], seed))) {
    std::fprintf(stderr, "usage: %s COUNT [SEED]\n", argv[0]);
    return 2;
  }
  const std::string file = velk::bench::fault_file(count, seed);
  const char* bytes = file.data();
  std::size_t left = file.size();
  // A write to a pipe may take only part of the bytes, so each pass goes on from where the last
  // one stopped.
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, left);
    if (written <= 0) {
      std::perror("write");
      return 1;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}
