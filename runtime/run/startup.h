// Start-up, before the main routine runs.
#pragma once

namespace velk {

// Sets the floating-point environment (round to nearest, double precision,
// every exception masked); makes sure that no file the program opens takes
// the place of a standard stream the process received closed, on which
// every read and write keeps failing as on a closed one (on POSIX a
// stand-in descriptor); bounds the record buffers by the memory the
// process may have (runtime/channels/record_capacity.h); and registers the
// console event handler.  A stand-in that cannot be had is message 30
// with the system's text.
void start_up();

}  // namespace velk
