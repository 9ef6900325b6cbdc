#include "report/result_file.h"

#include "runtime/file_channel.h"

namespace velk {

extern "C" __attribute__((noinline)) void RESULTS() {
  OPEN_FILE_CHANNEL(kResultFileChannel, kResultFileName, OpenStatus::replace);
}

}  // namespace velk
