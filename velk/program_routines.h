// The program's own routines, whose frames the traceback shows with
// routine, line and source file.  They are declared extern "C", so their
// names in the debug information are exactly these.
#pragma once

#include <string_view>

namespace velk {

inline constexpr std::string_view kProgramRoutines[] = {"VELK", "RESULTS", "FAULT_DATAS", "ALLOCATED_AARRAY",
                                                        "BOORE"};

}  // namespace velk
