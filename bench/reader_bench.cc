// The free-format reader on typical fault rows: rows per second and bytes
// per second, system reads of the file included (the file sits in the page
// cache).  Also the general conversion of a number token to a float, which
// tokens with an exponent or more than 8 digits take (the reader converts
// shorter ones as it scans them).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fault_file_generator.h"
#include "faults/fault_table.h"
#include "faults/free_read.h"
#include "faults/number_conversion.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"

namespace velk::bench {
namespace {

constexpr std::int32_t kRows = 100'000;

// Generated rows in an unlinked temporary file, connected as channel 1.
class RowFile {
 public:
  RowFile() : rows_(fault_rows(kRows)) {
    for (std::size_t begin = 0; begin < rows_.size();) {
      const std::size_t end = rows_.find('\n', begin) + 1;
      row_bytes_.push_back(end - begin);
      begin = end;
    }
    char path[] = "/tmp/velk_reader_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, rows_.data(), rows_.size()) != static_cast<ssize_t>(rows_.size())) std::abort();
    ::unlink(path);
    channel_ = &connect_channel(kFaultFileChannel, path, fd);
    rewind();
  }
  ~RowFile() { reset_channels_for_testing(); }
  RowFile(const RowFile&) = delete;
  RowFile& operator=(const RowFile&) = delete;

  std::size_t row_bytes(std::int32_t row) const { return row_bytes_[static_cast<std::size_t>(row)]; }

  // Back to the first row, as if the file had just been opened.
  void rewind() {
    ::lseek(static_cast<int>(channel_->handle), 0, SEEK_SET);
    channel_->input.clear();
    channel_->input_pos = 0;
    channel_->input_ended = false;
  }

 private:
  std::string rows_;
  std::vector<std::size_t> row_bytes_;
  Channel* channel_ = nullptr;
};

void BM_FreeReadFaultRow(benchmark::State& state) {
  RowFile file;
  FAULT_SOURCE fault{};
  float skip = 0.0f;
  std::int32_t row = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (row == kRows) {
      state.PauseTiming();
      file.rewind();
      row = 0;
      state.ResumeTiming();
    }
    FREE_READ(kFaultFileChannel,
              {fault.FAULT_ID, skip, skip, fault.AUX_VALUE, skip, fault.MAGNITUDE, skip, fault.DISTANCE});
    benchmark::DoNotOptimize(fault);
    bytes += static_cast<std::int64_t>(file.row_bytes(row++));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FreeReadFaultRow);

void BM_FloatOfNumber(benchmark::State& state) {
  const std::string_view tokens[] = {"7.25E0", "35.714d0", "5.13e1",      "132.00000001",
                                     "0.8Q0",  "1.2E1",    "148.0750000", "6.6e-0"};
  Channel channel;
  ChannelStatement statement(channel);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(float_of_number(tokens[next], statement));
    next = (next + 1) % std::size(tokens);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatOfNumber);

}  // namespace
}  // namespace velk::bench

BENCHMARK_MAIN();
