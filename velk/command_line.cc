/*
 * Picks one of four requests from the first argument and writes the usage and version texts. The
 * choice itself writes nothing: main switches on the result and calls the matching writer, or
 * starts a check or a run. Both texts go out through one helper, one record a line on the console
 * output channel. The first usage line is joined when it is needed, because the platform may have
 * an argument of its own to list; the paragraphs after it are fixed.
 */
#include "velk/command_line.h"

#include <cstddef>
#include <string_view>

#include "report/record_output.h"
#include "runtime/channels/channel_numbers.h"
#include "runtime/platform/platform.h"

namespace velk {

namespace {

// Each line goes out as it stands, with the record's line end.
void write_line(std::string_view line) {
  LAID_OUT_WRITE(kConsoleOutputChannel, {TEXT(static_cast<int>(line.size()))}, {line});
}

// The last paragraph of the usage: the texts of the package that the build
// makes.
#if VELK_PACKAGED_AS_ZIP
constexpr std::string_view kWhereTheRestIsTold[] = {
    "README.txt, beside velk.exe, says how to run VELK on Windows.",
};
#else
constexpr std::string_view kWhereTheRestIsTold[] = {
    "The manual page is velk(1) (man velk); the README, README.md, lies in",
    "the documentation folder (/usr/share/doc/velk on Debian).  The Windows",
    "zip holds, beside velk.exe, README.txt (running VELK on Windows) and",
    "README-full.txt (the whole README).",
};
#endif

}  // namespace

CommandLineRequest command_line_request(int argc, const char* const* argv) {
  // With no argument there is no argv[1] to read as text, so this test has to come first.
  if (argc < 2) return CommandLineRequest::run;
  const std::string_view first = argv[1];
  const char* platform_usage = platform_usage_argument();
  // The null test guards the comparison, which would otherwise build a string view from a null
  // pointer on a platform without such an argument.
  if (first == "--help" || (platform_usage != nullptr && first == platform_usage)) {
    return CommandLineRequest::usage;
  }
  if (first == "--version") return CommandLineRequest::version;
  if (first == "--check") return CommandLineRequest::check;
  return CommandLineRequest::run;
}

void write_usage() {
  // The platform's own way to ask for this text, where it has one, is
  // listed beside the others.
  const char* platform_usage = platform_usage_argument();
  const std::string_view asked_by = platform_usage != nullptr ? platform_usage : "";
  // Where the platform has no argument of its own, its name and the bar after it are both empty,
  // so the line reads "--help | --version" with no doubled bar.
  const std::string_view parts[] = {"usage: velk [--help | ", asked_by, asked_by.empty() ? "" : " | ",
                                    "--version | --check [FILE]]"};
  char first[80];
  std::size_t length = 0;
  // Each copy is limited to the room left. The fixed pieces take 49 characters, and "/?" with its
  // bar makes 54, well within the 80.
  for (const std::string_view part : parts) length += part.copy(first + length, sizeof first - length);
  write_line({first, length});
  static constexpr std::string_view kUsage[] = {
      "",
      "velk reads the fault sources from 1Fault_Source_Data.txt in the working",
      "directory, asks on standard input for the attenuation relationship",
      "(1 == BOORE), and writes the peak ground acceleration that each fault",
      "causes at the site to standard output and to VELK_RESULT.txt in the",
      "working directory; it then waits for Enter.  A missing fault file is",
      "created empty.",
      "",
      "  --help          show this text and exit",
      "  --version       show the version and exit",
      "  --check [FILE]  check the fault table FILE (1Fault_Source_Data.txt by",
      "                  default) as a run reads it, creating, changing and",
      "                  locking no file, and name each problem by its line;",
      "                  exit status 0 with no finding, 1 with warnings only,",
      "                  2 with an error (a run would fail on it), 3 when the",
      "                  check itself fails",
      "Other arguments are ignored.",
      "",
  };
  for (const std::string_view line : kUsage) write_line(line);
  for (const std::string_view line : kWhereTheRestIsTold) write_line(line);
}

void write_version() { write_line("velk " VELK_VERSION); }

}  // namespace velk
