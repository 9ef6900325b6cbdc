#include "runtime/traceback/traceback.h"

#include <backtrace.h>
#include <pthread.h>
#include <unwind.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/platform/platform.h"
#include "runtime/traceback/traceback_layout.h"

namespace velk {
namespace {

// Only frames of the program's own routines show routine, line and source;
// the program names them at start-up.
std::span<const std::string_view> program_routines;

bool is_program_routine(std::string_view name) {
  for (std::string_view routine : program_routines) {
    if (name == routine) return true;
  }
  return false;
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---- Walking the call chain ----

struct Frame {
  std::uintptr_t return_address;
  std::uintptr_t call_address;  // an address inside the call in progress
};

struct Walk {
  Frame frames[kMaxTracebackRows];
  std::size_t count = 0;
  // The innermost frames are those of the work done apart (the writer and
  // the call that runs it), not the reporter's: they are left out.
  std::size_t to_skip = 2;
};

_Unwind_Reason_Code take_frame(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  int at_instruction = 0;
  const std::uintptr_t address = _Unwind_GetIPInfo(context, &at_instruction);
  if (address == 0) return _URC_END_OF_STACK;
  if (walk.to_skip > 0) {
    --walk.to_skip;
    return _URC_NO_REASON;
  }
  // A return address points past its call, possibly into the next line or
  // routine; one byte back is inside the call.  A signal frame holds the
  // address of the interrupted instruction itself.
  walk.frames[walk.count++] = {address, at_instruction != 0 ? address : address - 1};
  return walk.count == kMaxTracebackRows ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// ---- Routine, line and source from the program's debug information ----

struct Location {
  char routine[64] = {};
  std::size_t routine_length = 0;
  char source[256] = {};
  std::size_t source_length = 0;
  int line = 0;
  bool out_of_memory = false;
};

void keep(std::string_view text, char* out, std::size_t capacity, std::size_t& length) {
  length = text.copy(out, capacity);
}

// Called once for each inlined level, innermost first; the last call is the
// frame's own routine, with the line of the call in progress in it.
int take_location(void* data, std::uintptr_t, const char* filename, int line, const char* function) {
  Location& location = *static_cast<Location*>(data);
  keep(function != nullptr ? function : "", location.routine, sizeof location.routine,
       location.routine_length);
  keep(filename != nullptr ? file_name_of(filename) : "", location.source, sizeof location.source,
       location.source_length);
  location.line = line;
  return 0;
}

// No debug information, or a part that cannot be read, leaves the routine
// unknown; only a lack of memory takes the traceback away.
void note_lookup_error(void* data, const char*, int error) {
  if (error == ENOMEM) static_cast<Location*>(data)->out_of_memory = true;
}

void note_state_error(void* data, const char*, int error) {
  if (error == ENOMEM) *static_cast<bool*>(data) = true;
}

// Created on the first lookup, never before: it costs memory and
// descriptors.  Only the severe end of the process makes a traceback, so
// it is made once.
backtrace_state* debug_information(bool& out_of_memory) {
  static backtrace_state* state = nullptr;
  if (state == nullptr) {
    state = backtrace_create_state(platform_program_path(), 0, note_state_error, &out_of_memory);
  }
  return state;
}

// The header and one row per frame; 0 when memory for reading the debug
// information cannot be had.
std::size_t write_rows(const Walk& walk, char* out, std::size_t capacity) {
  bool out_of_memory = false;
  backtrace_state* state = debug_information(out_of_memory);
  if (out_of_memory) return 0;

  std::size_t n = write_traceback_header(out, capacity);
  for (std::size_t i = 0; i < walk.count; ++i) {
    const Frame& frame = walk.frames[i];
    CodeModule module;
    const bool found = platform_module_of_address(frame.call_address, module);

    TracebackRow row;
    row.module = found ? module.name() : std::string_view();
    row.pc = static_cast<std::uint32_t>(frame.return_address - module.base);

    Location location;
    const std::uintptr_t linked_address = platform_link_time_address(frame.call_address);
    if (state != nullptr && linked_address != 0) {
      backtrace_pcinfo(state, linked_address, take_location, note_lookup_error, &location);
      if (location.out_of_memory) return 0;
    }
    const std::string_view routine(location.routine, location.routine_length);
    if (is_program_routine(routine)) {
      row.routine = routine;
      row.line = location.line;
      row.source = std::string_view(location.source, location.source_length);
    }
    n += write_traceback_row(row, out + n, capacity - n);
  }
  return n;
}

// The rows, made on a thread of their own with a stack of its own: reading
// the debug information takes far more stack than the program's limit may
// allow (a small `ulimit -s`).  Without a thread, on the calling one.
struct RowsJob {
  const Walk* walk;
  char* out;
  std::size_t capacity;
  std::size_t length = 0;
};

void* make_rows(void* data) {
  RowsJob& job = *static_cast<RowsJob*>(data);
  job.length = write_rows(*job.walk, job.out, job.capacity);
  return nullptr;
}

constexpr std::size_t kRowsStackSize = 4 * 1024 * 1024;

std::size_t write_rows_on_own_stack(const Walk& walk, char* out, std::size_t capacity) {
  RowsJob job{&walk, out, capacity};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kRowsStackSize) == 0 &&
              pthread_create(&thread, &attributes, make_rows, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (started) {
    pthread_join(thread, nullptr);
  } else {
    make_rows(&job);
  }
  return job.length;
}

// The work done apart: the walk of the call chain, then the rows.
std::size_t walk_and_write_rows(char* out, std::size_t capacity) {
  Walk walk;
  _Unwind_Backtrace(take_frame, &walk);
  return write_rows_on_own_stack(walk, out, capacity);
}

// The traceback takes a few milliseconds; a helper that takes far
// longer hangs, and the message line then stands alone.
constexpr unsigned kTracebackTimeLimitMs = 10000;

}  // namespace

std::size_t write_traceback(char* out, std::size_t capacity) {
  // Made apart from the process (platform_write_apart): whatever befalls
  // the making (no stack, no memory, no descriptor, a fault inside the
  // debug-information reader) cannot take the report down, which then goes
  // out without it.
  return platform_write_apart(walk_and_write_rows, out, capacity, kTracebackTimeLimitMs);
}

void set_program_routines(std::span<const std::string_view> routines) { program_routines = routines; }

}  // namespace velk
