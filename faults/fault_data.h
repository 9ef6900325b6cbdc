// The fault source file.
#pragma once

namespace velk {

inline constexpr const char* kFaultSourceFileName = "1Fault_Source_Data.txt";

}  // namespace velk
