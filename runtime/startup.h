// Start-up, before the main routine runs.
#pragma once

namespace velk {

// Sets the floating-point environment (round to nearest, double precision,
// every exception masked); gives each standard descriptor 0, 1, 2 that is
// closed at start-up a stand-in on which every read and write fails with
// EBADF, as on the closed descriptor, so that no file the program opens
// takes its place; and registers the console event handler.  A stand-in
// that cannot be had is message 30 with the system's text.
void start_up();

}  // namespace velk
