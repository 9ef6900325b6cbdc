// The operations through which the run-time talks to the operating system.
// Each platform has one implementation of them in its own folder
// (runtime/platform/posix/ for Linux, runtime/platform/windows/ for Windows); the build
// compiles the folder of the target, and above this header no file sees a
// system type or a system call of its own (the traceback's own-stack
// thread uses POSIX threads, which both platforms' run-times provide).  The
// operations are plain and do no reporting: they hand back the system's
// error code, and the caller decides what the failure means.
//
// Every call reaches the platform through one table of the functions
// (PlatformTable, at the end), which holds the real platform's from the
// start: a test puts a function of its own in an entry (the seam's double
// in all of them, a unit test in the one it makes fail) and puts the real
// one back after.  The calls keep their form (platform_read(...)): each is
// an inline call through its entry.
//
// Texts cross this interface as UTF-8 bytes; a platform whose system speaks
// another encoding converts at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// A handle of the system: a descriptor, or a Windows HANDLE, held in an
// integer wide enough for both.  -1 is no handle on both (it is also
// INVALID_HANDLE_VALUE).
using SystemHandle = std::intptr_t;
inline constexpr SystemHandle kNoSystemHandle = -1;

// A system error code: errno, or GetLastError(); 0 is no error.
using SystemError = int;

// ---- Standard streams ----

enum class StandardStream { input = 0, output = 1, error = 2 };

// The handle of a standard stream as the process received it, whatever it
// is (a console, a terminal, a file, a pipe, or none at all).
SystemHandle platform_standard_handle(StandardStream stream);

// Start-up: makes sure that no file the program opens later can take the
// place of a standard stream that the process received closed, and that a
// read or write on that stream fails as on a closed one.  0, or the system
// error when that cannot be arranged.
SystemError platform_keep_standard_stream(StandardStream stream);

// ---- Reading and writing ----

enum class ReadStatus {
  data,          // `count` bytes, at least one
  end_of_input,  // no more bytes; `error` is the system's code when the
                 // system gave the end as an error (the writing end of a
                 // pipe was closed), shown as the system-text line; else 0
  failed,        // `error` holds the system's code
};

struct ReadResult {
  ReadStatus status = ReadStatus::failed;
  std::size_t count = 0;
  SystemError error = 0;
  // A failed read that an interrupt or a console event cut short; the
  // reader yields once before it reports it, so the event's report comes
  // first.
  bool interrupted = false;
};

// One read of at most `capacity` bytes (capacity > 0).
ReadResult platform_read(SystemHandle handle, char* buffer, std::size_t capacity);

// Writes all `length` bytes, call after call until the whole is written
// (after an interruption, and once a full non-blocking handle has room).
// Returns 0, or the system's error when a call fails, with the bytes that
// went out before it in `written`.  A call that succeeds having written
// nothing counts as a full medium on POSIX (ENOSPC); Windows has no error
// to give for it (a full pipe in no-wait mode), and gives a code of the
// program's own, whose text (platform_system_text) says what happened.
// Called with the console events held off, a write that waits for room
// lets them in while it waits (on POSIX; on Windows an event waits for the
// hold a bounded time instead).
SystemError platform_write_all(SystemHandle handle, const char* bytes, std::size_t length,
                               std::size_t& written);

// Takes the last `length` bytes written to the file back off its end, so
// that it ends where it did before them.  Does nothing when they cannot be
// taken back; the failed write that left them is what counts.
void platform_cut_back(SystemHandle handle, std::size_t length);

// Closes a handle.  0, or the system's error.
SystemError platform_close(SystemHandle handle);

// Lets go of the handle of a console channel (a standard stream's) at the
// end of the run.  POSIX closes the descriptor as any other.  Windows
// leaves the standard handles to the end of the process: the process may
// have received none (NULL, INVALID_HANDLE_VALUE), one handle for several
// streams, or the handle that standard error still needs for a report.
// 0, or the system's error.
SystemError platform_let_go_standard_handle(SystemHandle handle);

// ---- The command line ----

// The platform's own way to ask a program for its usage, as the exact first
// argument, beside --help: "/?" on Windows; nullptr where there is none.
const char* platform_usage_argument();

// ---- Files ----

enum class FileAccess {
  read_write,
  read_only,
  // Reading and writing, except that a named pipe is opened for reading
  // only: opened for writing too, the program would be one of its own
  // writers and never see the end.  Decided on what the open finds at the
  // name, never by an earlier look that could be undone meanwhile.
  read_write_unless_pipe,
};

// What others may do with the file while the program has it open.
enum class FileSharing {
  shared,       // read it and write it
  sole_writer,  // read it only: no other run of the program (and on Windows
                // no other program) can have it for writing meanwhile
};

// Opens the file `name` (resolved against the working directory) with the
// access asked for, creating it empty when it does not exist; an existing
// file keeps its content.  The handle is not passed on to child processes.
// A `sole_writer` open of a file that another holds so is refused at once,
// never waited for (EWOULDBLOCK, ERROR_SHARING_VIOLATION).  A `shared`
// open for reading and writing that another program refuses by its sharing
// (on Windows, one that lets others only read the file) is made for
// reading only: writing through the handle then fails.  Returns
// kNoSystemHandle with the system's error in `error` on failure.
//
// On POSIX a symbolic link on the way is followed only where no other user
// could have planted it: in a folder that users other than the running one
// may write (group or others may write it, or another user owns it), only
// a link of the running user or of the folder's owner is followed; and a
// link of neither the running user nor root only to what its owner owns
// (posix/name_walk.h has the whole rule).  Any other is refused (EACCES)
// and never followed, not even to create its target; each link on the way
// is judged so in its own folder, by what was opened, not by a look before
// the open.  A `sole_writer` open refuses (EACCES) a file or FIFO of
// neither the running user nor the folder's owner in a sticky folder that
// its group or others may write.  (Windows: making a link needs a
// privilege there, and links are followed as the system does.)
SystemHandle platform_open(const char* name, FileAccess access, FileSharing sharing, SystemError& error);

// ---- Reading a file that must stay as it is ----

// Opens the existing file `name` (resolved against the working directory)
// for reading only: nothing is created, changed or locked, and the links on
// the way are followed as platform_open follows them (a refused one is
// EACCES).  A folder is refused as platform_open refuses it (EISDIR on
// POSIX, access denied on Windows).  Returns kNoSystemHandle with the system's error in `error` on
// failure, and `missing` true when the name's folder is there but nothing
// is at its last component (an open that creates would create the file
// there).  The handle is not passed on to child processes.
SystemHandle platform_open_existing_for_reading(const char* name, bool& missing, SystemError& error);

// What makes a file the same file under two names or handles: the device
// and the inode on POSIX, the volume serial and the file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file that `handle` is open on; false when it
// is no regular file (a pipe, a terminal, a console, a device, a folder,
// the place-holder of a stream received closed, no handle at all), which
// shares its bytes with no file of a name.
bool platform_file_identity(SystemHandle handle, FileIdentity& identity);

// The identity of the regular file that an open of `name` would reach,
// found as platform_open finds it (following only the links that it
// follows), without opening the file for reading or writing and without
// keeping anyone out meanwhile.  False with `error` 0 when the name reaches
// no regular file (nothing there, a link that is refused or too many, a
// folder that may not be searched, anything but a regular file); false with
// the system's error when the system could not tell.
bool platform_name_identity(const char* name, FileIdentity& identity, SystemError& error);

// True when an open was refused for the access it asked for (access
// denied, write protection), so that a read-only attempt may succeed.
bool platform_access_refused(SystemError error);

// What an open failure is, in the words of the failure reporter.
enum class OpenFailureKind {
  not_found,      // file or path not found
  too_many_open,  // the process or the system has no handle left
  access_denied,  // access denied, write protected
  no_device,      // no such device or drive
  exists,         // the file already exists
  bad_name,       // the name is malformed or too long
  other,
};
OpenFailureKind platform_classify_open_error(SystemError error);

// Cuts the open file to length zero.  0, or the system's error.
SystemError platform_truncate(SystemHandle handle);

// Puts the full path of `name` resolved against the working directory, as
// the system forms it, into `out` (at most `capacity` bytes; room for
// kFullPathBytes is enough) and returns its length.  0 when the system
// cannot form it or when it has `too_long` characters or more (counted as
// the system counts them, at most kFullPathCharacters).  Needs no memory
// from the heap on POSIX.
inline constexpr std::size_t kFullPathCharacters = 257;
inline constexpr std::size_t kFullPathBytes = 4 * kFullPathCharacters;  // as UTF-8
std::size_t platform_full_path(std::string_view name, std::size_t too_long, char* out, std::size_t capacity);

// ---- Seeking ----

// The offset of a handle that can seek (a file), from its start; -1 when it
// cannot (a pipe, a terminal, a console) or is no handle.
std::int64_t platform_seekable_offset(SystemHandle handle);

// Sets the offset of a handle that can seek, from its start.  Safe in a
// signal handler.  It cannot fail on a handle that gave its offset; should
// it fail all the same, the offset stays where it was.
void platform_seek(SystemHandle handle, std::int64_t offset);

// ---- System texts ----

// Puts the system's own text for `error` into `buffer` (at most `capacity`
// bytes) and returns it: as the system words it and with the line end the
// system gives it, if any.  Never fails: a code the system has no text for
// gets a text that names the number, and a code of the program's own (a
// write that took nothing, above) the program's own text.  Needs no memory
// from the heap.
std::string_view platform_system_text(SystemError error, char* buffer, std::size_t capacity);

// ---- Memory ----

// The most memory that one growing buffer of the run may take: the lowest
// of half the memory the process may have (the machine's memory and swap,
// or its control group's limit where that is lower) and the process's
// address-space and data limits.  Where the system grants memory beyond
// what it has and ends the process once the pages are used, a buffer that
// grows without end would otherwise take all of it.  SIZE_MAX where no
// bound is known; always so on Windows, whose commit limit makes an
// allocation beyond the memory fail.  Never fails: a figure that cannot be
// read sets no bound.  Read afresh at each call (the run-time calls it once,
// at start-up).
std::size_t platform_memory_cap();

// ---- Console events ----

// The handler that the run-time registers: called with 0 (control-C), 1
// (control-BREAK) or 2 (window-CLOSE).  It does not return when it handles
// the event; it returns (true) when the program's exit is already under
// way, which then goes on.
using ConsoleEventHandler = bool (*)(int event);

// Registers `handler` for the console events, before the main routine
// runs.  Events that are not among the three are left to the system.  A
// failed write to a closed pipe or beyond a size limit is then reported
// as a failed write, never a silent end of the process.
void platform_register_console_events(ConsoleEventHandler handler);

// Holds the console events off until platform_release_console_events: an
// event that comes meanwhile waits, and is taken right after the release.
// An event whose handling began before the hold is not held.  Where events
// come on threads of their own (Windows), an event waits for a hold some
// 2 s at most, then goes on: a hold that lasts longer is a write that
// standard error does not take.  Not nested.  On POSIX the hold makes no
// system call: the signal's handler keeps an event that comes meanwhile,
// and the release acts on it.
void platform_hold_console_events();
void platform_release_console_events();

// True when the console (terminal) that standard input or output was at
// start-up has gone away since.  Where closing the console is delivered as
// an event of its own, always false.
bool platform_console_hung_up();

// True while control-C reaches none of the program's handlers: on Windows
// a run that its parent started with control-C disabled (a new process
// group, or a parent that disabled it for itself) keeps it so.  A console
// read that a control-C cuts short all the same then ends nothing, and is
// read again.  Always false on POSIX, where platform_read reads again
// after an interruption itself.
bool platform_control_c_disabled();

// Standard error at the end of the run, while a console event may come.
// A piece of at most kStandardErrorPiece bytes is written without blocking
// once standard error is ready (on Linux at most PIPE_BUF bytes: a pipe
// that polls writable takes them whole).
inline constexpr std::size_t kStandardErrorPiece = 4096;

// Called with the console events held off: waits until standard error can
// take a piece, letting the events in meanwhile (on POSIX the hold is
// lifted for the wait alone, so one that comes is handled then, and never
// between the caller's take of a piece and its write).
// Where events come on threads of their own (Windows), returns at once: an
// event waits for the hold to end (a bounded time) instead.  An error or a
// hang-up of standard error counts as ready: the write then fails.
void platform_wait_for_standard_error();

// A console event's write to standard error: writes what standard error
// takes within `limit_ms` milliseconds and drops the rest, so that a
// standard error that nobody reads cannot keep the event from ending the
// run.  On POSIX, called in the event's handler (the console signals held
// off): it waits for each piece with them let in, so that a second event
// that comes meanwhile is handled at once, and writes each piece with them
// held.  Safe in a signal handler.
void platform_write_standard_error_within(const char* bytes, std::size_t length, unsigned limit_ms);

// ---- The end of the process ----

// Ends the process at once with `status`: no exit handlers, no flushing,
// no library clean-up.  Where the system keeps fewer bits of a status, the
// low bits survive.
[[noreturn]] void platform_exit(std::uint32_t status);

// Ends the process for a handled console event with the status by which
// the system tells that event: the interrupt's own (STATUS_CONTROL_C_EXIT
// on Windows, death by SIGINT on POSIX) for control-C, 1 for control-BREAK,
// 2 for window-CLOSE.
[[noreturn]] void platform_end_for_console_event(int event);

// Gives up the processor once, to any other thread that is ready.
void platform_yield();

// Stops the calling thread for good, while another thread ends the process.
[[noreturn]] void platform_park();

// Start-up: rounding to nearest, double precision, every floating-point
// exception masked.
void platform_set_floating_point_environment();

// ---- The traceback ----

// The executable module (the program or a system library) that holds a
// code address: where it is loaded, and its file name without directory.
struct CodeModule {
  std::uintptr_t base = 0;
  char file_name[256] = {};
  std::size_t file_name_length = 0;
  std::string_view name() const { return {file_name, file_name_length}; }
};

// Finds the module that holds `address`; false when no module does.
// Needs no memory from the heap.
bool platform_module_of_address(std::uintptr_t address, CodeModule& module);

// The path by which the debug-information reader opens the program's own
// file, or nullptr when the reader finds it by itself.
const char* platform_program_path();

// A code address as the debug-information reader looks it up.  On POSIX
// the reader is shown the program's own module alone and finds where it
// was loaded by itself: the address as it is.  On Windows the reader knows
// only the program's image, as it was linked, at the preferred base of its
// file's header, while Windows may load it elsewhere: the address less the
// distance the image was moved, or 0 when it is not in the program's image.
// The reader of GCC 13 and later (the build finds which one it links) then
// takes the load address of the process's own image less that preferred
// base off every address it is asked about, so to it that difference is
// given added back: for velk.exe, the process's own image, the address goes
// as it is.  Needs no memory from the heap.
std::uintptr_t platform_link_time_address(std::uintptr_t address);

// Runs `writer` where whatever befalls it (no stack, no memory, no handle
// left, a fault inside the debug-information reader) cannot take the
// caller down, with the caller's code at the same addresses and the
// caller's call chain to walk (on POSIX a child process with descriptors of
// its own), and copies what it wrote into `out` (at most `capacity` bytes).
// Returns the length, or 0 when the writer could not run or failed.  Where
// the writer runs apart, it is given `time_limit_ms` milliseconds; one that
// takes longer is stopped, and counts as failed.
using ApartWriter = std::size_t (*)(char* out, std::size_t capacity);
std::size_t platform_write_apart(ApartWriter writer, char* out, std::size_t capacity, unsigned time_limit_ms);

// ---- The table ----

// The functions above, one entry each.  Constant-initialised with the real
// platform's (runtime/platform/platform_table.cc), so that no call, not
// even one made before main or by a console event at start-up, finds an
// entry empty.  Only tests change entries, before the calls they watch and
// while no other thread runs.  The entries of the [[noreturn]] functions
// must not return either.
struct PlatformTable {
  decltype(&platform_standard_handle) standard_handle;
  decltype(&platform_keep_standard_stream) keep_standard_stream;
  decltype(&platform_read) read;
  decltype(&platform_write_all) write_all;
  decltype(&platform_cut_back) cut_back;
  decltype(&platform_close) close;
  decltype(&platform_let_go_standard_handle) let_go_standard_handle;
  decltype(&platform_usage_argument) usage_argument;
  decltype(&platform_open) open;
  decltype(&platform_file_identity) file_identity;
  decltype(&platform_name_identity) name_identity;
  decltype(&platform_access_refused) access_refused;
  decltype(&platform_classify_open_error) classify_open_error;
  decltype(&platform_truncate) truncate;
  decltype(&platform_full_path) full_path;
  decltype(&platform_seekable_offset) seekable_offset;
  decltype(&platform_seek) seek;
  decltype(&platform_system_text) system_text;
  decltype(&platform_memory_cap) memory_cap;
  decltype(&platform_register_console_events) register_console_events;
  decltype(&platform_hold_console_events) hold_console_events;
  decltype(&platform_release_console_events) release_console_events;
  decltype(&platform_console_hung_up) console_hung_up;
  decltype(&platform_control_c_disabled) control_c_disabled;
  decltype(&platform_wait_for_standard_error) wait_for_standard_error;
  decltype(&platform_write_standard_error_within) write_standard_error_within;
  decltype(&platform_exit) exit;
  decltype(&platform_end_for_console_event) end_for_console_event;
  decltype(&platform_yield) yield;
  decltype(&platform_park) park;
  decltype(&platform_set_floating_point_environment) set_floating_point_environment;
  decltype(&platform_module_of_address) module_of_address;
  decltype(&platform_program_path) program_path;
  decltype(&platform_link_time_address) link_time_address;
  decltype(&platform_write_apart) write_apart;

  // The table check's open.
  decltype(&platform_open_existing_for_reading) open_existing_for_reading;
};
// Checked by the seam's double, which must have a row for each entry.
inline constexpr std::size_t kPlatformFunctions = 36;
static_assert(sizeof(PlatformTable) == kPlatformFunctions * sizeof(void (*)()),
              "a platform function was added or removed: count it here");

extern PlatformTable platform_table;

// The real platform's functions, which the table holds from the start: the
// ones that runtime/platform/posix/ or runtime/platform/windows/ defines.
// Only the platform's own files and the table name them; every other call
// goes through the table.
namespace real {
decltype(velk::platform_standard_handle) platform_standard_handle;
decltype(velk::platform_keep_standard_stream) platform_keep_standard_stream;
decltype(velk::platform_read) platform_read;
decltype(velk::platform_write_all) platform_write_all;
decltype(velk::platform_cut_back) platform_cut_back;
decltype(velk::platform_close) platform_close;
decltype(velk::platform_let_go_standard_handle) platform_let_go_standard_handle;
decltype(velk::platform_usage_argument) platform_usage_argument;
decltype(velk::platform_open) platform_open;
decltype(velk::platform_file_identity) platform_file_identity;
decltype(velk::platform_name_identity) platform_name_identity;
decltype(velk::platform_access_refused) platform_access_refused;
decltype(velk::platform_classify_open_error) platform_classify_open_error;
decltype(velk::platform_truncate) platform_truncate;
decltype(velk::platform_full_path) platform_full_path;
decltype(velk::platform_seekable_offset) platform_seekable_offset;
decltype(velk::platform_seek) platform_seek;
decltype(velk::platform_system_text) platform_system_text;
decltype(velk::platform_memory_cap) platform_memory_cap;
decltype(velk::platform_register_console_events) platform_register_console_events;
decltype(velk::platform_hold_console_events) platform_hold_console_events;
decltype(velk::platform_release_console_events) platform_release_console_events;
decltype(velk::platform_console_hung_up) platform_console_hung_up;
decltype(velk::platform_control_c_disabled) platform_control_c_disabled;
decltype(velk::platform_wait_for_standard_error) platform_wait_for_standard_error;
decltype(velk::platform_write_standard_error_within) platform_write_standard_error_within;
[[noreturn]] decltype(velk::platform_exit) platform_exit;
[[noreturn]] decltype(velk::platform_end_for_console_event) platform_end_for_console_event;
decltype(velk::platform_yield) platform_yield;
[[noreturn]] decltype(velk::platform_park) platform_park;
decltype(velk::platform_set_floating_point_environment) platform_set_floating_point_environment;
decltype(velk::platform_module_of_address) platform_module_of_address;
decltype(velk::platform_program_path) platform_program_path;
decltype(velk::platform_link_time_address) platform_link_time_address;
decltype(velk::platform_write_apart) platform_write_apart;

decltype(velk::platform_open_existing_for_reading) platform_open_existing_for_reading;
}  // namespace real

// A call through the entry `entry`.  While the entry holds the real
// function, as in every run of the shipped program, the function is called
// directly: a call through a pointer, which the processor predicts less
// well after a system call, costs a run that writes record by record some
// 2% of its time.
template <auto entry, auto real_function>
struct ThroughTable;
template <auto entry, typename Result, typename... Parameters, Result (*real_function)(Parameters...)>
struct ThroughTable<entry, real_function> {
  static Result call(Parameters... arguments) {
    const auto function = platform_table.*entry;
    if (function == real_function) return real_function(arguments...);
    return function(arguments...);
  }
};

// The calls, each through its entry.  An entry of a [[noreturn]] function
// does not return: the compiler is told so after the call.
inline SystemHandle platform_standard_handle(StandardStream stream) {
  return ThroughTable<&PlatformTable::standard_handle, &real::platform_standard_handle>::call(stream);
}
inline SystemError platform_keep_standard_stream(StandardStream stream) {
  return ThroughTable<&PlatformTable::keep_standard_stream, &real::platform_keep_standard_stream>::call(
      stream);
}
inline ReadResult platform_read(SystemHandle handle, char* buffer, std::size_t capacity) {
  return ThroughTable<&PlatformTable::read, &real::platform_read>::call(handle, buffer, capacity);
}
inline SystemError platform_write_all(SystemHandle handle, const char* bytes, std::size_t length,
                                      std::size_t& written) {
  return ThroughTable<&PlatformTable::write_all, &real::platform_write_all>::call(handle, bytes, length,
                                                                                  written);
}
inline void platform_cut_back(SystemHandle handle, std::size_t length) {
  ThroughTable<&PlatformTable::cut_back, &real::platform_cut_back>::call(handle, length);
}
inline SystemError platform_close(SystemHandle handle) {
  return ThroughTable<&PlatformTable::close, &real::platform_close>::call(handle);
}
inline SystemError platform_let_go_standard_handle(SystemHandle handle) {
  return ThroughTable<&PlatformTable::let_go_standard_handle, &real::platform_let_go_standard_handle>::call(
      handle);
}
inline const char* platform_usage_argument() {
  return ThroughTable<&PlatformTable::usage_argument, &real::platform_usage_argument>::call();
}
inline SystemHandle platform_open(const char* name, FileAccess access, FileSharing sharing,
                                  SystemError& error) {
  return ThroughTable<&PlatformTable::open, &real::platform_open>::call(name, access, sharing, error);
}
inline SystemHandle platform_open_existing_for_reading(const char* name, bool& missing, SystemError& error) {
  return ThroughTable<&PlatformTable::open_existing_for_reading,
                      &real::platform_open_existing_for_reading>::call(name, missing, error);
}
inline bool platform_file_identity(SystemHandle handle, FileIdentity& identity) {
  return ThroughTable<&PlatformTable::file_identity, &real::platform_file_identity>::call(handle, identity);
}
inline bool platform_name_identity(const char* name, FileIdentity& identity, SystemError& error) {
  return ThroughTable<&PlatformTable::name_identity, &real::platform_name_identity>::call(name, identity,
                                                                                          error);
}
inline bool platform_access_refused(SystemError error) {
  return ThroughTable<&PlatformTable::access_refused, &real::platform_access_refused>::call(error);
}
inline OpenFailureKind platform_classify_open_error(SystemError error) {
  return ThroughTable<&PlatformTable::classify_open_error, &real::platform_classify_open_error>::call(error);
}
inline SystemError platform_truncate(SystemHandle handle) {
  return ThroughTable<&PlatformTable::truncate, &real::platform_truncate>::call(handle);
}
inline std::size_t platform_full_path(std::string_view name, std::size_t too_long, char* out,
                                      std::size_t capacity) {
  return ThroughTable<&PlatformTable::full_path, &real::platform_full_path>::call(name, too_long, out,
                                                                                  capacity);
}
inline std::int64_t platform_seekable_offset(SystemHandle handle) {
  return ThroughTable<&PlatformTable::seekable_offset, &real::platform_seekable_offset>::call(handle);
}
inline void platform_seek(SystemHandle handle, std::int64_t offset) {
  ThroughTable<&PlatformTable::seek, &real::platform_seek>::call(handle, offset);
}
inline std::string_view platform_system_text(SystemError error, char* buffer, std::size_t capacity) {
  return ThroughTable<&PlatformTable::system_text, &real::platform_system_text>::call(error, buffer,
                                                                                      capacity);
}
inline std::size_t platform_memory_cap() {
  return ThroughTable<&PlatformTable::memory_cap, &real::platform_memory_cap>::call();
}
inline void platform_register_console_events(ConsoleEventHandler handler) {
  ThroughTable<&PlatformTable::register_console_events, &real::platform_register_console_events>::call(
      handler);
}
inline void platform_hold_console_events() {
  ThroughTable<&PlatformTable::hold_console_events, &real::platform_hold_console_events>::call();
}
inline void platform_release_console_events() {
  ThroughTable<&PlatformTable::release_console_events, &real::platform_release_console_events>::call();
}
inline bool platform_console_hung_up() {
  return ThroughTable<&PlatformTable::console_hung_up, &real::platform_console_hung_up>::call();
}
inline bool platform_control_c_disabled() {
  return ThroughTable<&PlatformTable::control_c_disabled, &real::platform_control_c_disabled>::call();
}
inline void platform_wait_for_standard_error() {
  ThroughTable<&PlatformTable::wait_for_standard_error, &real::platform_wait_for_standard_error>::call();
}
inline void platform_write_standard_error_within(const char* bytes, std::size_t length, unsigned limit_ms) {
  ThroughTable<&PlatformTable::write_standard_error_within,
               &real::platform_write_standard_error_within>::call(bytes, length, limit_ms);
}
inline void platform_exit(std::uint32_t status) {
  ThroughTable<&PlatformTable::exit, &real::platform_exit>::call(status);
  __builtin_unreachable();
}
inline void platform_end_for_console_event(int event) {
  ThroughTable<&PlatformTable::end_for_console_event, &real::platform_end_for_console_event>::call(event);
  __builtin_unreachable();
}
inline void platform_yield() { ThroughTable<&PlatformTable::yield, &real::platform_yield>::call(); }
inline void platform_park() {
  ThroughTable<&PlatformTable::park, &real::platform_park>::call();
  __builtin_unreachable();
}
inline void platform_set_floating_point_environment() {
  ThroughTable<&PlatformTable::set_floating_point_environment,
               &real::platform_set_floating_point_environment>::call();
}
inline bool platform_module_of_address(std::uintptr_t address, CodeModule& module) {
  return ThroughTable<&PlatformTable::module_of_address, &real::platform_module_of_address>::call(address,
                                                                                                  module);
}
inline const char* platform_program_path() {
  return ThroughTable<&PlatformTable::program_path, &real::platform_program_path>::call();
}
inline std::uintptr_t platform_link_time_address(std::uintptr_t address) {
  return ThroughTable<&PlatformTable::link_time_address, &real::platform_link_time_address>::call(address);
}
inline std::size_t platform_write_apart(ApartWriter writer, char* out, std::size_t capacity,
                                        unsigned time_limit_ms) {
  return ThroughTable<&PlatformTable::write_apart, &real::platform_write_apart>::call(writer, out, capacity,
                                                                                      time_limit_ms);
}

}  // namespace velk
