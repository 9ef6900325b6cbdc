// The field writers of a laid-out record, in ns per field, on the values of
// the fault lines; one whole fault record handed to /dev/null, which adds
// the channel statement and the system write; and that system write alone.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bench/typical_faults.h"
#include "gmpe/boore_pga.h"
#include "report/fields.h"
#include "report/record_output.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"

namespace velk::bench {
namespace {

constexpr std::size_t kValues = kTypicalFaults;

// The PGAs of the typical faults, the values the FIXED fields take.
struct TypicalValues {
  TypicalValues() {
    const TypicalFaults faults;
    for (std::size_t i = 0; i < kValues; ++i) {
      pga[i] = boore_pga(faults.magnitude[i], faults.distance[i]);
      id[i] = static_cast<std::int32_t>(i * 7 % 1500);  // one, two, three and four digits
    }
  }
  float pga[kValues];
  std::int32_t id[kValues];
};
const TypicalValues values;

void BM_TextField(benchmark::State& state) {
  char out[8];
  for (auto _ : state) {
    write_text_field(out, 6, "Fault");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextField);

void BM_IntField(benchmark::State& state) {
  char out[8];
  std::size_t next = 0;
  for (auto _ : state) {
    write_int_field(out, 3, values.id[next]);
    benchmark::DoNotOptimize(out);
    next = (next + 1) & (kValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntField);

void BM_FixedField(benchmark::State& state) {
  char out[8];
  std::size_t next = 0;
  for (auto _ : state) {
    write_fixed_field(out, 5, 3, values.pga[next]);
    benchmark::DoNotOptimize(out);
    next = (next + 1) & (kValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedField);

void BM_FaultRecordToDevNull(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0) std::abort();
  connect_channel(kResultFileChannel, "/dev/null", fd);
  std::size_t next = 0;
  for (auto _ : state) {
    LAID_OUT_WRITE(kResultFileChannel, {TEXT(6), INT(3), BLANKS(15), FIXED(5, 3), TEXT(3)},
                   {"Fault", values.id[next], values.pga[next], "g"});
    next = (next + 1) & (kValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
  reset_channels_for_testing();
}
BENCHMARK(BM_FaultRecordToDevNull);

// The same record laid out by the field writers into a buffer of its own and
// written: what the record costs without the channel statement.
void BM_FieldsAndWriteToDevNull(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0) std::abort();
  char record[34];
  std::size_t next = 0;
  for (auto _ : state) {
    write_text_field(record, 6, "Fault");
    write_int_field(record + 6, 3, values.id[next]);
    std::fill(record + 9, record + 24, ' ');
    write_fixed_field(record + 24, 5, 3, values.pga[next]);
    write_text_field(record + 29, 3, "g");
    record[32] = '\r';
    record[33] = '\n';
    benchmark::DoNotOptimize(::write(fd, record, sizeof record));
    next = (next + 1) & (kValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}
BENCHMARK(BM_FieldsAndWriteToDevNull);

// The system write of a record of the same length alone: what the record
// costs beyond it is the record output's own.
void BM_SystemWriteToDevNull(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0) std::abort();
  const char record[] = " Fault***               0.227  g\r\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, record, sizeof record - 1));
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}
BENCHMARK(BM_SystemWriteToDevNull);

}  // namespace
}  // namespace velk::bench

BENCHMARK_MAIN();
