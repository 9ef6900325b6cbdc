// A deterministic generator of realistic fault source files: the count
// record, three header records, and one eight-value row per fault with
// mixed widths and decimals, runs of blanks, and a few tabs and commas as
// separators.  Magnitudes lie in 4.5..8, distances in 0..200 km.  The same
// count and seed give the same bytes on every platform: the generator uses
// its own integer random numbers and formats every value itself.
#pragma once

#include <cstdint>
#include <string>

namespace velk::bench {

inline constexpr std::uint64_t kDefaultSeed = 20240611;

// The whole file for `count` faults.
std::string fault_file(std::int32_t count, std::uint64_t seed = kDefaultSeed);

// Only the rows, without the count and header records: the reader's
// typical input.
std::string fault_rows(std::int32_t count, std::uint64_t seed = kDefaultSeed);

}  // namespace velk::bench
