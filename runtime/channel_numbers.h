// The channel numbers of the program's channels.
#pragma once

namespace velk {

inline constexpr int kConsoleInputChannel = -4;
inline constexpr int kConsoleOutputChannel = -1;
inline constexpr int kFaultFileChannel = 1;
inline constexpr int kResultFileChannel = 99;

}  // namespace velk
