/*
 * Picks between a run and one of two texts, and writes those texts. The choice is only returned as
 * a value: main switches on it and calls the matching writer, so deciding prints nothing. Both
 * writers pass their lines through write_line to the console output channel.
 */
#include "velk/command_line.h"

#include <string_view>

#include "report/record_output.h"
#include "runtime/channels/channel_numbers.h"
#include "runtime/platform/platform.h"

namespace velk {

namespace {

// Each line goes out as it stands, with the record's line end.
void write_line(std::string_view line) {
  // The field is as wide as the line: TEXT(32) for the first usage line, TEXT(0) for an empty one.
  LAID_OUT_WRITE(kConsoleOutputChannel, {TEXT(static_cast<int>(line.size()))}, {line});
}

}  // namespace

CommandLineRequest command_line_request(int argc, const char* const* argv) {
  // Guards argv[1], which is null or absent when no argument was given.
  if (argc < 2) return CommandLineRequest::run;
  const std::string_view first = argv[1];
  // Null is tested before the comparison, since a string_view must not be built from a null
  // pointer.
  const char* platform_usage = platform_usage_argument();
  if (first == "--help" || (platform_usage != nullptr && first == platform_usage)) {
    return CommandLineRequest::usage;
  }
  if (first == "--version") return CommandLineRequest::version;
  return CommandLineRequest::run;
}

void write_usage() {
  static constexpr std::string_view kUsage[] = {
      "usage: velk [--help | --version]",
      "",
      "velk reads the fault sources from 1Fault_Source_Data.txt in the working",
      "directory, asks on standard input for the attenuation relationship",
      "(1 == BOORE), and writes the peak ground acceleration that each fault",
      "causes at the site to standard output and to VELK_RESULT.txt in the",
      "working directory; it then waits for Enter.  A missing fault file is",
      "created empty.",
      "",
      "  --help     show this text and exit",
      "  --version  show the version and exit",
      "Other arguments are ignored.",
      "",
      "The manual page is velk(1) (man velk); the README, README.md, lies in",
      "the documentation folder (/usr/share/doc/velk on Debian).  The Windows",
      "zip holds, beside velk.exe, README.txt (running VELK on Windows) and",
      "README-full.txt (the whole README).",
  };
  for (const std::string_view line : kUsage) write_line(line);
}

// VELK_VERSION has to be a string literal, as it is joined to "velk " at compile time.
void write_version() { write_line("velk " VELK_VERSION); }

}  // namespace velk
