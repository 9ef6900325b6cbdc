// The channel numbers of the program's channels, and the name of the file
// that the result file must never be.
#pragma once

namespace velk {

inline constexpr int kConsoleInputChannel = -4;
inline constexpr int kConsoleOutputChannel = -1;
inline constexpr int kFaultFileChannel = 1;
inline constexpr int kResultFileChannel = 99;

// The fault source file, read on kFaultFileChannel.  Here, below both of
// its users: the table's loading opens it, and the result file's opening
// makes sure that emptying the result file does not empty the table.
inline constexpr const char* kFaultSourceFileName = "1Fault_Source_Data.txt";

}  // namespace velk
