// The test double of the platform seam, linked into the test variant of
// velk (velk_seam) alone.  Before main it puts a function of its own in
// every entry of the platform's table (runtime/platform/platform.h), which
// passes the call on to the real platform's function (the entry it took
// the place of) or, at the Nth call, gives one of its outcomes instead.
// Driven by the environment:
//
//   VELK_SEAM_FAIL=function:N:outcome[:ERROR][,...]
//       the Nth call (from 1) of `function` gives `outcome` (the table
//       below names the outcomes of each function); ERROR names the
//       system's error it hands back, by its POSIX name (EIO, ENOSPC, ...),
//       which the double turns into the platform's own code.
//   VELK_SEAM_CALLS=file
//       at the exit, writes one line per call into `file` (relative to the
//       working directory): the function, and the handle, stream or name it
//       was given, with what the call handed back.
//
// Only the calls the run-time makes are counted and may be made to fail: a
// call made while another is under way through the seam on the same thread
// (the platform's own, or a console event's inside one) passes straight
// through.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velk::seam {
namespace {

// The functions and the outcomes the double gives for each; a function
// without outcomes (it cannot fail: a question, a classifier, the end) is
// passed through always.
struct FunctionOutcomes {
  std::string_view function;
  std::string_view outcomes;  // blank-separated
};
constexpr FunctionOutcomes kTable[] = {
    {"platform_access_refused", ""},
    {"platform_classify_open_error", ""},
    {"platform_close", "failed"},  // the handle is closed all the same
    {"platform_console_hung_up", ""},
    // disabled: control-C reaches no handler of the run.
    {"platform_control_c_disabled", "disabled"},
    {"platform_cut_back", "left"},  // the bytes stay
    {"platform_end_for_console_event", ""},
    {"platform_exit", ""},
    {"platform_file_identity", "no_file"},
    {"platform_full_path", "unformed"},
    {"platform_hold_console_events", ""},
    {"platform_keep_standard_stream", "failed"},
    {"platform_let_go_standard_handle", "failed"},  // let go all the same
    {"platform_link_time_address", ""},

    // small: a cap of 64 KiB on the record buffers, as a machine with
    // little memory gives.
    {"platform_memory_cap", "small"},

    {"platform_module_of_address", ""},
    {"platform_name_identity", "no_file failed"},
    {"platform_open", "failed"},

    // The table check's open, which a run never makes.
    {"platform_open_existing_for_reading", "failed"},

    {"platform_park", ""},
    {"platform_program_path", ""},
    // short: one byte of what was there; interrupted: failed, cut short
    // by an interrupt; end_error: the end given as an error.
    {"platform_read", "short end end_error failed interrupted"},
    {"platform_register_console_events", ""},
    {"platform_release_console_events", ""},
    {"platform_seek", "stays"},
    {"platform_seekable_offset", "unseekable"},
    {"platform_set_floating_point_environment", ""},
    {"platform_standard_handle", ""},
    {"platform_system_text", ""},
    {"platform_truncate", "failed"},
    {"platform_usage_argument", ""},
    {"platform_wait_for_standard_error", ""},
    // partial: the first half is written, then the error.
    {"platform_write_all", "failed partial"},
    {"platform_write_apart", "failed"},
    {"platform_write_standard_error_within", ""},
    {"platform_yield", ""},
};
constexpr std::size_t kFunctions = sizeof kTable / sizeof kTable[0];

// A row for every entry of the platform's table: a new platform function
// cannot be forgotten here (each row's function is put in its entry, and
// start-up checks that no entry is left as it was).
static_assert(kFunctions == kPlatformFunctions, "the table and the platform's functions differ");

constexpr std::size_t index_of(std::string_view function) {
  for (std::size_t i = 0; i < kFunctions; ++i) {
    if (kTable[i].function == function) return i;
  }
  return kFunctions;
}

// The POSIX names of the errors an outcome may hand back, with each
// platform's code for the same failure.
struct ErrorName {
  std::string_view name;
  SystemError code;
};
#ifdef _WIN32
constexpr ErrorName kErrors[] = {
    {"EACCES", ERROR_ACCESS_DENIED},       {"EEXIST", ERROR_FILE_EXISTS},
    {"EINTR", ERROR_OPERATION_ABORTED},    {"EIO", ERROR_GEN_FAILURE},
    {"EMFILE", ERROR_TOO_MANY_OPEN_FILES}, {"ENAMETOOLONG", ERROR_INVALID_NAME},
    {"ENOENT", ERROR_FILE_NOT_FOUND},      {"ENOSPC", ERROR_DISK_FULL},
    {"ENXIO", ERROR_INVALID_DRIVE},        {"EPIPE", ERROR_BROKEN_PIPE},
};
#else
constexpr ErrorName kErrors[] = {
    {"EACCES", EACCES}, {"EEXIST", EEXIST}, {"EINTR", EINTR},
    {"EIO", EIO},       {"EMFILE", EMFILE}, {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOENT", ENOENT}, {"ENOSPC", ENOSPC}, {"ENXIO", ENXIO},
    {"EPIPE", EPIPE},
};
#endif

[[noreturn]] void refuse(const char* what, std::string_view setting) {
  std::fprintf(stderr, "velk_seam: %s: %.*s\n", what, static_cast<int>(setting.size()), setting.data());
  std::abort();
}

// One VELK_SEAM_FAIL entry.
struct Fault {
  std::size_t function = kFunctions;
  long at = 0;
  char outcome[16] = {};
  SystemError error = 0;
};

struct Settings {
  Fault faults[4];
  std::size_t fault_count = 0;
  const char* calls_file = nullptr;
};

bool has_word(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    const std::size_t end = std::min(words.find(' '), words.size());
    if (words.substr(0, end) == word) return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

Fault parse_fault(std::string_view entry) {
  Fault fault;
  std::string_view parts[4];
  std::size_t count = 0;
  for (std::string_view rest = entry; count < 4;) {
    const std::size_t colon = rest.find(':');
    parts[count++] = rest.substr(0, colon);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (count < 3) refuse("not function:N:outcome[:ERROR]", entry);
  fault.function = index_of(parts[0]);
  if (fault.function == kFunctions) refuse("no such platform function", entry);
  fault.at = std::strtol(std::string(parts[1]).c_str(), nullptr, 10);
  if (fault.at < 1) refuse("no call number", entry);
  if (!has_word(kTable[fault.function].outcomes, parts[2]) || parts[2].size() >= sizeof fault.outcome) {
    refuse("the function has no such outcome", entry);
  }
  parts[2].copy(fault.outcome, parts[2].size());
  if (count == 4) {
    for (const ErrorName& error : kErrors) {
      if (error.name == parts[3]) fault.error = error.code;
    }
    if (fault.error == 0) refuse("no such error", entry);
  }
  return fault;
}

// Read at the first call, made on the main thread at start-up.
const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    s.calls_file = std::getenv("VELK_SEAM_CALLS");
    std::string_view rest = std::getenv("VELK_SEAM_FAIL") ? std::getenv("VELK_SEAM_FAIL") : "";
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (s.fault_count == sizeof s.faults / sizeof s.faults[0]) refuse("too many faults", rest);
      s.faults[s.fault_count++] = parse_fault(rest.substr(0, comma));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return s;
  }();
  return read;
}

std::atomic<long> calls[kFunctions];
thread_local int depth = 0;

// The log of the calls, in static storage: a console event's handler may
// make calls too.
char log_text[1 << 16];
std::atomic<std::size_t> log_length{0};

void log_line(const char* text, std::size_t length) {
  const std::size_t at = log_length.fetch_add(length);
  if (at + length <= sizeof log_text) std::memcpy(log_text + at, text, length);
}

void write_calls_file() {
  const char* name = settings().calls_file;
  if (name == nullptr) return;
  if (std::FILE* out = std::fopen(name, "wb")) {
    std::fwrite(log_text, 1, std::min(log_length.load(), sizeof log_text), out);
    std::fclose(out);
  }
}

// One call through the seam: counted, unless nested, and given its outcome
// when a fault names it.
class Call {
 public:
  explicit Call(std::string_view function) : index_(index_of(function)), counted_(depth++ == 0) {
    if (!counted_) return;
    const long number = calls[index_].fetch_add(1) + 1;
    const Settings& s = settings();
    for (std::size_t i = 0; i < s.fault_count; ++i) {
      if (s.faults[i].function == index_ && s.faults[i].at == number) fault_ = &s.faults[i];
    }
  }
  ~Call() { --depth; }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool gives(std::string_view outcome) const { return fault_ != nullptr && fault_->outcome == outcome; }
  SystemError error() const { return fault_->error; }

  // A line of the calls file: the function, what it was given, what it
  // handed back.
  void note(const char* given, long long result) const {
    if (!counted_ || settings().calls_file == nullptr) return;
    char line[512];
    const int length =
        std::snprintf(line, sizeof line, "%.*s %s %lld\n", static_cast<int>(kTable[index_].function.size()),
                      kTable[index_].function.data(), given, result);
    if (length > 0) log_line(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
  }
  void note(long long given, long long result) const {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", given);
    note(text, result);
  }

 private:
  std::size_t index_;
  bool counted_;
  const Fault* fault_ = nullptr;
};

}  // namespace

// The real platform's functions, as the table held them before main.
PlatformTable real_platform;

// A function passed through, its call counted and noted.
#define VELK_SEAM_PASS(entry, ...)     \
  const Call call("platform_" #entry); \
  call.note("-", 0);                   \
  return real_platform.entry(__VA_ARGS__)

// ---- Standard streams ----

SystemHandle seam_standard_handle(StandardStream stream) {
  const Call call("platform_standard_handle");
  const SystemHandle handle = real_platform.standard_handle(stream);
  call.note(static_cast<long long>(stream), handle);
  return handle;
}

SystemError seam_keep_standard_stream(StandardStream stream) {
  const Call call("platform_keep_standard_stream");
  call.note(static_cast<long long>(stream), 0);
  if (call.gives("failed")) return call.error();
  return real_platform.keep_standard_stream(stream);
}

// ---- Reading and writing ----

ReadResult seam_read(SystemHandle handle, char* buffer, std::size_t capacity) {
  const Call call("platform_read");
  ReadResult result;
  if (call.gives("short")) {
    result = real_platform.read(handle, buffer, 1);
  } else if (call.gives("end") || call.gives("end_error")) {
    result.status = ReadStatus::end_of_input;
    result.error = call.gives("end") ? 0 : call.error();
  } else if (call.gives("failed") || call.gives("interrupted")) {
    result.error = call.error();
    result.interrupted = call.gives("interrupted");
  } else {
    result = real_platform.read(handle, buffer, capacity);
  }
  call.note(handle, static_cast<long long>(result.count));
  return result;
}

SystemError seam_write_all(SystemHandle handle, const char* bytes, std::size_t length, std::size_t& written) {
  const Call call("platform_write_all");
  call.note(handle, static_cast<long long>(length));
  if (call.gives("failed")) {
    written = 0;
    return call.error();
  }
  if (call.gives("partial")) {
    const SystemError error = real_platform.write_all(handle, bytes, length / 2, written);
    return error != 0 ? error : call.error();
  }
  return real_platform.write_all(handle, bytes, length, written);
}

void seam_cut_back(SystemHandle handle, std::size_t length) {
  const Call call("platform_cut_back");
  call.note(handle, static_cast<long long>(length));
  if (!call.gives("left")) real_platform.cut_back(handle, length);
}

SystemError seam_close(SystemHandle handle) {
  const Call call("platform_close");
  call.note(handle, 0);
  const SystemError error = real_platform.close(handle);
  return call.gives("failed") ? call.error() : error;
}

SystemError seam_let_go_standard_handle(SystemHandle handle) {
  const Call call("platform_let_go_standard_handle");
  call.note(handle, 0);
  const SystemError error = real_platform.let_go_standard_handle(handle);
  return call.gives("failed") ? call.error() : error;
}

// ---- The command line ----

const char* seam_usage_argument() { VELK_SEAM_PASS(usage_argument); }

// ---- Files ----

SystemHandle seam_open(const char* name, FileAccess access, FileSharing sharing, SystemError& error) {
  const Call call("platform_open");
  SystemHandle handle = kNoSystemHandle;
  if (call.gives("failed")) {
    error = call.error();
  } else {
    handle = real_platform.open(name, access, sharing, error);
  }
  call.note(name, handle);
  return handle;
}

SystemHandle seam_open_existing_for_reading(const char* name, bool& missing, SystemError& error) {
  const Call call("platform_open_existing_for_reading");
  SystemHandle handle = kNoSystemHandle;
  if (call.gives("failed")) {
    missing = false;
    error = call.error();
  } else {
    handle = real_platform.open_existing_for_reading(name, missing, error);
  }
  call.note(name, handle);
  return handle;
}

bool seam_file_identity(SystemHandle handle, FileIdentity& identity) {
  const Call call("platform_file_identity");
  call.note(handle, 0);
  if (call.gives("no_file")) return false;
  return real_platform.file_identity(handle, identity);
}

bool seam_name_identity(const char* name, FileIdentity& identity, SystemError& error) {
  const Call call("platform_name_identity");
  call.note(name, 0);
  if (call.gives("no_file") || call.gives("failed")) {
    error = call.gives("failed") ? call.error() : 0;
    return false;
  }
  return real_platform.name_identity(name, identity, error);
}

bool seam_access_refused(SystemError error) { VELK_SEAM_PASS(access_refused, error); }

OpenFailureKind seam_classify_open_error(SystemError error) { VELK_SEAM_PASS(classify_open_error, error); }

SystemError seam_truncate(SystemHandle handle) {
  const Call call("platform_truncate");
  call.note(handle, 0);
  if (call.gives("failed")) return call.error();
  return real_platform.truncate(handle);
}

std::size_t seam_full_path(std::string_view name, std::size_t too_long, char* out, std::size_t capacity) {
  const Call call("platform_full_path");
  call.note("-", 0);
  if (call.gives("unformed")) return 0;
  return real_platform.full_path(name, too_long, out, capacity);
}

// ---- Seeking ----

std::int64_t seam_seekable_offset(SystemHandle handle) {
  const Call call("platform_seekable_offset");
  const std::int64_t offset = call.gives("unseekable") ? -1 : real_platform.seekable_offset(handle);
  call.note(handle, offset);
  return offset;
}

void seam_seek(SystemHandle handle, std::int64_t offset) {
  const Call call("platform_seek");
  call.note(handle, offset);
  if (!call.gives("stays")) real_platform.seek(handle, offset);
}

// ---- System texts ----

std::string_view seam_system_text(SystemError error, char* buffer, std::size_t capacity) {
  VELK_SEAM_PASS(system_text, error, buffer, capacity);
}

// ---- Memory ----

std::size_t seam_memory_cap() {
  const Call call("platform_memory_cap");
  const std::size_t cap = call.gives("small") ? std::size_t{64} * 1024 : real_platform.memory_cap();
  call.note("-", static_cast<long long>(std::min<std::size_t>(cap, LLONG_MAX)));
  return cap;
}

// ---- Console events ----

void seam_register_console_events(ConsoleEventHandler handler) {
  VELK_SEAM_PASS(register_console_events, handler);
}
void seam_hold_console_events() { VELK_SEAM_PASS(hold_console_events); }
void seam_release_console_events() { VELK_SEAM_PASS(release_console_events); }
bool seam_console_hung_up() { VELK_SEAM_PASS(console_hung_up); }
bool seam_control_c_disabled() {
  const Call call("platform_control_c_disabled");
  call.note("-", 0);
  return call.gives("disabled") || real_platform.control_c_disabled();
}
void seam_wait_for_standard_error() { VELK_SEAM_PASS(wait_for_standard_error); }
void seam_write_standard_error_within(const char* bytes, std::size_t length, unsigned limit_ms) {
  VELK_SEAM_PASS(write_standard_error_within, bytes, length, limit_ms);
}

// ---- The end of the process ----

void seam_exit(std::uint32_t status) {
  {
    const Call call("platform_exit");
    call.note(static_cast<long long>(status), 0);
  }
  write_calls_file();
  real_platform.exit(status);
}
void seam_end_for_console_event(int event) {
  {
    const Call call("platform_end_for_console_event");
    call.note(event, 0);
  }
  real_platform.end_for_console_event(event);
}
void seam_yield() { VELK_SEAM_PASS(yield); }
void seam_park() {
  {
    // Counted, and left before the thread stops for good.
    const Call call("platform_park");
    static_cast<void>(call);
  }
  real_platform.park();
}
void seam_set_floating_point_environment() { VELK_SEAM_PASS(set_floating_point_environment); }

// ---- The traceback ----

bool seam_module_of_address(std::uintptr_t address, CodeModule& module) {
  VELK_SEAM_PASS(module_of_address, address, module);
}
const char* seam_program_path() { VELK_SEAM_PASS(program_path); }
std::uintptr_t seam_link_time_address(std::uintptr_t address) { VELK_SEAM_PASS(link_time_address, address); }
std::size_t seam_write_apart(ApartWriter writer, char* out, std::size_t capacity, unsigned time_limit_ms) {
  const Call call("platform_write_apart");
  call.note("-", 0);
  if (call.gives("failed")) return 0;
  return real_platform.write_apart(writer, out, capacity, time_limit_ms);
}

// ---- The rows ----

// Puts the double's function in every entry of the table, keeping the real
// ones, before main and the first call of the run.  Designated, in the
// order of the entries: the compiler checks the order, and that each entry
// is named is checked here, as the double's must differ from the real one.
void install() {
  real_platform = platform_table;
  platform_table = {
      .standard_handle = seam_standard_handle,
      .keep_standard_stream = seam_keep_standard_stream,
      .read = seam_read,
      .write_all = seam_write_all,
      .cut_back = seam_cut_back,
      .close = seam_close,
      .let_go_standard_handle = seam_let_go_standard_handle,
      .usage_argument = seam_usage_argument,
      .open = seam_open,
      .file_identity = seam_file_identity,
      .name_identity = seam_name_identity,
      .access_refused = seam_access_refused,
      .classify_open_error = seam_classify_open_error,
      .truncate = seam_truncate,
      .full_path = seam_full_path,
      .seekable_offset = seam_seekable_offset,
      .seek = seam_seek,
      .system_text = seam_system_text,
      .memory_cap = seam_memory_cap,
      .register_console_events = seam_register_console_events,
      .hold_console_events = seam_hold_console_events,
      .release_console_events = seam_release_console_events,
      .console_hung_up = seam_console_hung_up,
      .control_c_disabled = seam_control_c_disabled,
      .wait_for_standard_error = seam_wait_for_standard_error,
      .write_standard_error_within = seam_write_standard_error_within,
      .exit = seam_exit,
      .end_for_console_event = seam_end_for_console_event,
      .yield = seam_yield,
      .park = seam_park,
      .set_floating_point_environment = seam_set_floating_point_environment,
      .module_of_address = seam_module_of_address,
      .program_path = seam_program_path,
      .link_time_address = seam_link_time_address,
      .write_apart = seam_write_apart,

      .open_existing_for_reading = seam_open_existing_for_reading,
  };
  using Entry = void (*)();
  Entry real_entries[kPlatformFunctions];
  Entry seam_entries[kPlatformFunctions];
  std::memcpy(real_entries, &real_platform, sizeof real_entries);
  std::memcpy(seam_entries, &platform_table, sizeof seam_entries);
  for (std::size_t i = 0; i < kPlatformFunctions; ++i) {
    if (seam_entries[i] == nullptr || seam_entries[i] == real_entries[i]) {
      refuse("an entry of the platform's table has no row: entry", std::to_string(i));
    }
  }
}
const bool installed = (install(), true);

}  // namespace velk::seam
