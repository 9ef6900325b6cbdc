#include "bench/fault_file_generator.h"

#include <array>

namespace velk::bench {
namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound).
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((next() >> 32) * bound >> 32);
  }

 private:
  std::uint64_t state_;
};

void append_unsigned(std::string& out, std::uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

// A value given in units of 10^-scale, written with `decimals` decimals
// (0..scale): the digits beyond `decimals` are dropped.  A decimal point
// ends even a whole number now and then ("12." is a real in this format).
void append_fixed(std::string& out, std::uint64_t units, int scale, int decimals, bool trailing_point) {
  std::uint64_t divisor = 1;
  for (int i = 0; i < scale; ++i) divisor *= 10;
  append_unsigned(out, units / divisor);
  if (decimals == 0) {
    if (trailing_point) out += '.';
    return;
  }
  out += '.';
  std::uint64_t fraction = units % divisor;
  for (int i = 0; i < decimals; ++i) {
    divisor /= 10;
    out += static_cast<char>('0' + fraction / divisor);
    fraction %= divisor;
  }
}

// Mostly runs of blanks; now and then a tab, or a comma with blanks around.
void append_separator(std::string& out, Random& random) {
  const std::uint32_t roll = random.below(100);
  if (roll < 3) {
    out += '\t';
  } else if (roll < 6) {
    out.append(random.below(2), ' ');
    out += ',';
    out.append(random.below(3), ' ');
  } else {
    out.append(1 + random.below(6), ' ');
  }
}

struct Column {
  std::uint32_t low;  // in units of 10^-scale
  std::uint32_t high;
  int scale;
  int fewest_decimals;  // written with fewest_decimals..scale decimals
};

// Latitude, longitude, length (km), slip rate (mm/yr), magnitude, depth
// (km), distance (km): the columns after the fault number.
constexpr std::array<Column, 7> kColumns{{
    {25'000, 40'000, 3, 1},  // latitude 25.000 .. 40.000 N
    {44'000, 63'000, 3, 1},  // longitude 44.000 .. 63.000 E
    {50, 4000, 1, 0},        // length 5.0 .. 400.0 km
    {1, 100, 1, 1},          // slip rate 0.1 .. 10.0 mm/yr
    {450, 800, 2, 1},        // magnitude 4.50 .. 8.00
    {20, 300, 1, 0},         // depth 2.0 .. 30.0 km
    {0, 200'000, 3, 0},      // distance 0.000 .. 200.000 km
}};

void append_row(std::string& out, std::int32_t id, Random& random) {
  out.append(random.below(3), ' ');
  append_unsigned(out, static_cast<std::uint64_t>(id));
  for (const Column& column : kColumns) {
    append_separator(out, random);
    const std::uint64_t units = column.low + random.below(column.high - column.low + 1);
    const auto choices = static_cast<std::uint32_t>(column.scale - column.fewest_decimals + 1);
    const int decimals = column.fewest_decimals + static_cast<int>(random.below(choices));
    append_fixed(out, units, column.scale, decimals, random.below(8) == 0);
  }
  if (random.below(10) == 0) out.append(1 + random.below(3), ' ');
  out += '\n';
}

}  // namespace

std::string fault_rows(std::int32_t count, std::uint64_t seed) {
  Random random(seed);
  std::string out;
  out.reserve(static_cast<std::size_t>(count > 0 ? count : 0) * 48);
  for (std::int32_t id = 1; id <= count; ++id) append_row(out, id, random);
  return out;
}

std::string fault_file(std::int32_t count, std::uint64_t seed) {
  std::string out;
  append_unsigned(out, static_cast<std::uint64_t>(count > 0 ? count : 0));
  out += "\n";
  out += "Generated fault sources (fictional values for measurement)\n";
  out += "No.  Lat(N)  Lon(E)  Length(km)  SlipRate(mm/yr)  Mw   Depth(km)  Distance(km)\n";
  out += "---  ------  ------  ----------  ---------------  ---  ---------  ------------\n";
  out += fault_rows(count, seed);
  return out;
}

}  // namespace velk::bench
