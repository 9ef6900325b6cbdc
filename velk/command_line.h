// The command line.  Only the first argument can mean anything: exactly
// --help or --version asks for a text in place of a run, and so does the
// platform's own request for the usage (platform_usage_argument: /? on
// Windows); exactly --check asks for the check of the fault table, named by
// the second argument when there is one.  Every other argument, and
// anything after those, is ignored.
#pragma once

namespace velk {

enum class CommandLineRequest { run, usage, version, check };

CommandLineRequest command_line_request(int argc, const char* const* argv);

// The usage text: what the program reads and writes, and where its manual
// and README are.  On the console output, one record a line.
void write_usage();

// "velk VERSION" on the console output.
void write_version();

}  // namespace velk
