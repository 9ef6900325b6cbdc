/*
 * Binds channel 99 to the result file, which must happen before BOORE writes there.
 */
#include "report/result_file.h"

#include "runtime/channels/channel_numbers.h"
#include "runtime/channels/file_channel.h"

namespace velk {

extern "C" __attribute__((noinline)) void RESULTS() {
  open_file_channel(kResultFileChannel, kResultFileName, OpenStatus::replace, kFaultSourceFileName);
}

}  // namespace velk
