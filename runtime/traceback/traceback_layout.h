// The rows of a traceback.  Header:
//   "Image              PC        Routine            Line        Source             \n"
// A row, for a frame of a program routine and for any other frame:
//   "velk               00001A2B  FAULT_DATAS                42  fault_data.cc\n"
//   "libc.so.6          00027249  Unknown               Unknown  Unknown\n"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velk {

// Column widths: the header's titles fill these, and a row's module and
// routine are cut or filled to the title width less the two blanks that
// separate the columns.
inline constexpr std::size_t kImageColumn = 19;
inline constexpr std::size_t kPcColumn = 10;
inline constexpr std::size_t kRoutineColumn = 19;
inline constexpr std::size_t kLineColumn = 12;
inline constexpr std::size_t kSourceColumn = 19;
inline constexpr std::size_t kColumnGap = 2;

inline constexpr std::size_t kMaxTracebackRows = 20;

struct TracebackRow {
  std::string_view module;   // file name without directory, or "Unknown"
  std::uint32_t pc = 0;      // the return address as an offset in its module
  std::string_view routine;  // empty for a frame outside the program's routines
  int line = 0;              // 0 when not known
  std::string_view source;   // file name without directory; empty when not known
};

// Write the header row or one frame row into `out` (at most `capacity`
// bytes) and return the number of bytes written.  A row without a routine
// shows "Unknown" in its last three columns.
std::size_t write_traceback_header(char* out, std::size_t capacity);
std::size_t write_traceback_row(const TracebackRow& row, char* out, std::size_t capacity);

}  // namespace velk
