// The run driver.
#pragma once

namespace velk {

// The main routine: creates the result file, loads the fault table, shows
// the banner and the menu, reads the choice (again after a notice until it
// is 1), runs BOORE, and waits for one more input line.
extern "C" void VELK();

}  // namespace velk
