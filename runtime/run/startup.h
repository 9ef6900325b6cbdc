// Start-up, before the main routine runs.
#pragma once

#include <span>
#include <string_view>

namespace velk {

// Installs the run-time's hooks in the rooms below it (run_hooks.h) and
// hands the traceback the program's own routines (`program_routines`, for
// the whole run); sets the floating-point environment (round to nearest, double precision,
// every exception masked); makes sure that no file the program opens takes
// the place of a standard stream the process received closed, on which
// every read and write keeps failing as on a closed one (on POSIX a
// stand-in descriptor); bounds the record buffers by the memory the
// process may have (runtime/channels/record_capacity.h); and registers the
// console event handler.  A stand-in that cannot be had is message 30
// with the system's text.
void start_up(std::span<const std::string_view> program_routines);

}  // namespace velk
