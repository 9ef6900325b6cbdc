// The result file "VELK_RESULT.txt" in the working directory, on channel 99
// for the whole run.
#pragma once

namespace velk {

inline constexpr const char* kResultFileName = "VELK_RESULT.txt";

// Opens channel 99 on the result file, replacing any earlier file of that
// name: from here on the file exists and is empty.  Failures end the run as
// open_file_channel's do, and a read-only file keeps its old content.  A
// result file that is the fault source file (a link, soft or hard) ends the
// run before a byte of either changes.
extern "C" void RESULTS();

}  // namespace velk
