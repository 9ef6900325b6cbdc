// The Windows implementation of the platform interface, run under Wine.
#include <windows.h>

#include <backtrace.h>
#include <gtest/gtest.h>
#include <unwind.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "runtime/platform/platform.h"
#include "tests/support/console_event_raise.h"

namespace velk {
namespace {

// Drops the count of bytes written, so that a test compares the error alone, 0 meaning success.
SystemError write_whole(SystemHandle handle, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  return platform_write_all(handle, bytes, length, written);
}

// Each test works in a directory of its own, made empty for it.
class PlatformTest : public ::testing::Test {
 protected:
  // The process id keeps two runs at the same time apart. The tests of one run share the name, so
  // whatever an earlier one left is removed first. The tests open bare file names, which resolve
  // against the current directory set here.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    directory_ = std::filesystem::path(temp) / ("velk-platform-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so the test steps out
    // of it first. The removal takes an error code so that a file still held does not throw here.
    std::filesystem::current_path(directory_.parent_path());
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // Reads in pieces of up to 256 bytes until a read brings no data. A file that cannot be opened
  // gives a text that no test expects, so the comparison fails and shows why.
  static std::string content_of(const char* name) {
    std::string content;
    SystemError error = 0;
    const SystemHandle file = platform_open(name, FileAccess::read_only, FileSharing::shared, error);
    if (file == kNoSystemHandle) return "<cannot open>";
    char buffer[256];
    for (ReadResult read; (read = platform_read(file, buffer, sizeof buffer)).status == ReadStatus::data;) {
      content.append(buffer, read.count);
    }
    platform_close(file);
    return content;
  }

  std::filesystem::path directory_;
};

TEST_F(PlatformTest, OpenCreatesAMissingFileAndKeepsAnExistingOne) {
  // Starts at -1 so that the check for 0 below proves that the open itself sets the error on
  // success.
  SystemError error = -1;
  SystemHandle file = platform_open("made.txt", FileAccess::read_write, FileSharing::shared, error);
  ASSERT_NE(file, kNoSystemHandle);
  EXPECT_EQ(error, 0);  // not the ERROR_ALREADY_EXISTS of an existing file
  EXPECT_EQ(write_whole(file, "one\r\n", 5), 0);
  EXPECT_EQ(platform_close(file), 0);

  file = platform_open("made.txt", FileAccess::read_write, FileSharing::shared, error);
  ASSERT_NE(file, kNoSystemHandle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(platform_close(file), 0);
  EXPECT_EQ(content_of("made.txt"), "one\r\n");
}

TEST_F(PlatformTest, TruncateEmptiesTheFileAndWritesStartAtItsBeginning) {
  SystemError error = 0;
  const SystemHandle file = platform_open("cut.txt", FileAccess::read_write, FileSharing::shared, error);
  ASSERT_NE(file, kNoSystemHandle);
  ASSERT_EQ(write_whole(file, "old content", 11), 0);
  // After the 11 bytes the handle's position is 11. Had truncating left it there, "new" would land
  // behind a gap of 11 zero bytes and the file would be 14 bytes long instead of 3.
  EXPECT_EQ(platform_truncate(file), 0);
  EXPECT_EQ(write_whole(file, "new", 3), 0);
  platform_close(file);
  EXPECT_EQ(content_of("cut.txt"), "new");
}

TEST_F(PlatformTest, CutBackTakesTheLastBytesOffUpToTheWholeFile) {
  // (whole records before, the piece of a torn one after them)
  const std::pair<std::string, std::string> cases[] = {{"one\r\n", "torn"}, {"", "torn"}, {"", "t"}};
  // With "one\r\n" and "torn" the file holds 9 bytes; cutting 4 off leaves 5, and "next" fills
  // offsets 5 to 8. Where nothing is kept, the cut takes the whole file. The cases share one file,
  // so each truncates it first.
  for (const auto& [kept, torn] : cases) {
    SCOPED_TRACE("\"" + kept + "\" then \"" + torn + "\"");
    SystemError error = 0;
    const SystemHandle file = platform_open("torn.txt", FileAccess::read_write, FileSharing::shared, error);
    ASSERT_NE(file, kNoSystemHandle);
    ASSERT_EQ(platform_truncate(file), 0);
    ASSERT_EQ(write_whole(file, (kept + torn).data(), kept.size() + torn.size()), 0);
    platform_cut_back(file, torn.size());
    // The next record starts where the torn one did.
    ASSERT_EQ(write_whole(file, "next", 4), 0);
    platform_close(file);
    EXPECT_EQ(content_of("torn.txt"), kept + "next");
  }
}

TEST_F(PlatformTest, AReadOnlyFileRefusesWritingAndOpensForReading) {
  std::filesystem::path path = directory_ / "locked.txt";
  {
    SystemError e;
    platform_close(platform_open("locked.txt", FileAccess::read_write, FileSharing::shared, e));
  }
  // With this attribute Windows refuses an open for writing but still allows one for reading. The
  // attribute is taken off again at the end because a read-only file cannot be deleted by the
  // usual call, and TearDown ignores a failed removal.
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));

  SystemError error = 0;
  EXPECT_EQ(platform_open("locked.txt", FileAccess::read_write, FileSharing::shared, error), kNoSystemHandle);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform_access_refused(error));
  EXPECT_EQ(platform_classify_open_error(error), OpenFailureKind::access_denied);

  const SystemHandle file = platform_open("locked.txt", FileAccess::read_only, FileSharing::shared, error);
  ASSERT_NE(file, kNoSystemHandle);
  platform_close(file);
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PlatformTest, ASoleWriterLetsReadersInAndKeepsWritersOut) {
  SystemError error = 0;
  const SystemHandle writer =
      platform_open("sole.txt", FileAccess::read_write, FileSharing::sole_writer, error);
  ASSERT_NE(writer, kNoSystemHandle);

  // The second open asks for write access, which the first one does not share, so the system
  // reports a sharing violation. That is classified as other, not as access_denied.
  EXPECT_EQ(platform_open("sole.txt", FileAccess::read_write, FileSharing::sole_writer, error),
            kNoSystemHandle);
  EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(platform_classify_open_error(error), OpenFailureKind::other);
  // A shared open is left reading, as beside any reader that shares reading only.
  const SystemHandle shared = platform_open("sole.txt", FileAccess::read_write, FileSharing::shared, error);
  EXPECT_NE(shared, kNoSystemHandle);
  // The open succeeded although it asked for reading and writing; the refused write shows that the
  // handle can only read.
  EXPECT_NE(write_whole(shared, "x", 1), 0);
  platform_close(shared);
  // A reader that lets others write, as an editor or a viewer opens a file.
  const HANDLE reader = ::CreateFileW(L"sole.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The reader has to share writing itself: the writer already holds write access, and an open
  // that does not allow for that is refused.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  ::CloseHandle(reader);
  platform_close(writer);
}

// A reader that shares reading only, as .NET's File.OpenRead and spreadsheet
// programs hold a file: a shared open reads it, a sole writer is refused.
TEST_F(PlatformTest, AFileReadBesideReadersOnlyOpensSharedForReading) {
  {
    SystemError e;
    const SystemHandle file = platform_open("read.txt", FileAccess::read_write, FileSharing::shared, e);
    ASSERT_EQ(write_whole(file, "table", 5), 0);
    platform_close(file);
  }
  const HANDLE holder = ::CreateFileW(L"read.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  // The holder shares reading only, so a request for write access conflicts with it. A sole writer
  // gets no handle for reading instead.
  SystemError error = -1;
  EXPECT_EQ(platform_open("read.txt", FileAccess::read_write, FileSharing::sole_writer, error),
            kNoSystemHandle);
  EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(platform_access_refused(error));

  const SystemHandle file = platform_open("read.txt", FileAccess::read_write, FileSharing::shared, error);
  EXPECT_NE(file, kNoSystemHandle);
  if (file != kNoSystemHandle) {
    // Being left with reading only counts as success: the error is 0, not the sharing violation
    // that the sole writer met. The lack of write access shows first when something is written, as
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(error, 0);
    char bytes[8];
    const ReadResult read = platform_read(file, bytes, sizeof bytes);
    // A read that brings no data is compared as an empty string, so its count is not relied on.
    EXPECT_EQ(std::string(bytes, read.status == ReadStatus::data ? read.count : 0), "table");
    EXPECT_EQ(write_whole(file, "x", 1), static_cast<SystemError>(ERROR_ACCESS_DENIED));
    platform_close(file);
  }
  ::CloseHandle(holder);
  EXPECT_EQ(content_of("read.txt"), "table");
}

TEST_F(PlatformTest, AFileHeldWithoutSharingIsAnOtherOpenFailure) {
  // Share mode 0 keeps out readers as well as writers, so here a shared open cannot be left
  // reading and fails with the sharing violation.
  const HANDLE holder = ::CreateFileW(L"held.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  SystemError error = 0;
  EXPECT_EQ(platform_open("held.txt", FileAccess::read_write, FileSharing::shared, error), kNoSystemHandle);
  EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(platform_access_refused(error));
  EXPECT_EQ(platform_classify_open_error(error), OpenFailureKind::other);
  ::CloseHandle(holder);
}

// A hard link is one file under two names; a copy is another file.  The
// identity of a name is found without keeping out a sole writer that holds
// the file, and a handle for writing only has one too.
TEST_F(PlatformTest, AHardLinkIsTheSameFileAndACopyIsNot) {
  SystemError error = 0;
  const SystemHandle file =
      platform_open("table.txt", FileAccess::read_write, FileSharing::sole_writer, error);
  ASSERT_NE(file, kNoSystemHandle);
  // The link and the copy are made while the sole writer holds the file, and the lookups by name
  // below run in that state too.
  ASSERT_TRUE(::CreateHardLinkW(L"linked.txt", L"table.txt", nullptr)) << ::GetLastError();
  ASSERT_TRUE(::CopyFileW(L"table.txt", L"copy.txt", TRUE)) << ::GetLastError();
  FileIdentity opened;
  ASSERT_TRUE(platform_file_identity(file, opened));

  FileIdentity named;
  EXPECT_TRUE(platform_name_identity("linked.txt", named, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(named, opened);
  // From here on `named` holds the copy's identity, which the handle for writing only is compared
  // with below. The lookups that fail come after that comparison because they are passed the same
  // variable.
  EXPECT_TRUE(platform_name_identity("copy.txt", named, error));
  EXPECT_NE(named, opened);
  const HANDLE writer = ::CreateFileW(L"copy.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  FileIdentity written;
  EXPECT_TRUE(platform_file_identity(reinterpret_cast<SystemHandle>(writer), written));
  EXPECT_EQ(written, named);
  ::CloseHandle(writer);

  // No file there, or a folder: no identity, and no error.
  ::CreateDirectoryW(L"folder", nullptr);
  for (const char* name : {"missing.txt", "folder", "missing\\below.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform_name_identity(name, named, error));
    EXPECT_EQ(error, 0);
  }
  EXPECT_FALSE(platform_file_identity(kNoSystemHandle, named));
  EXPECT_FALSE(platform_file_identity(0, named));
  platform_close(file);
}

TEST(PlatformOpenErrors, EachWindowsErrorNumberHasItsKind) {
  // 32, 112 and 1921 have no kind of their own and must come out as other, not as the nearest
  // kind.
  const struct {
    DWORD error;
    OpenFailureKind kind;
  } cases[] = {
      {2, OpenFailureKind::not_found},      {3, OpenFailureKind::not_found},
      {4, OpenFailureKind::too_many_open},  {5, OpenFailureKind::access_denied},
      {19, OpenFailureKind::access_denied}, {15, OpenFailureKind::no_device},
      {20, OpenFailureKind::no_device},     {80, OpenFailureKind::exists},
      {183, OpenFailureKind::exists},       {123, OpenFailureKind::bad_name},
      {161, OpenFailureKind::bad_name},     {206, OpenFailureKind::bad_name},
      {32, OpenFailureKind::other},         {112, OpenFailureKind::other},
      {433, OpenFailureKind::no_device},    {1921, OpenFailureKind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(platform_classify_open_error(static_cast<SystemError>(c.error)), c.kind);
  }
  EXPECT_TRUE(platform_access_refused(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(platform_access_refused(ERROR_FILE_NOT_FOUND));
}

TEST_F(PlatformTest, FullPathIsTheDirectoryAndTheNameOrNothingWhenTooLong) {
  const std::string name = "1Fault_Source_Data.txt";
  const std::string expected = (directory_ / name).string();
  // The returned length builds the string, so a length of 0 gives the empty text that stands for a
  // path too long.
  const auto full_path = [&](std::size_t too_long) {
    char path[kFullPathBytes];
    return std::string(path, platform_full_path(name, too_long, path, sizeof path));
  };
  EXPECT_EQ(full_path(257), expected);
  // `too_long` is the first length refused. For a path of 40 characters, a limit of 41 lets it
  // through and a limit of 40 gives nothing.
  EXPECT_EQ(full_path(expected.size() + 1), expected);
  EXPECT_EQ(full_path(expected.size()), "");
}

// The wording is the system's: "Access is denied." on Windows, "Access
// denied." under Wine.
TEST(PlatformSystemText, IsTheSystemsOwnWordingWithItsLineEnd) {
  char buffer[1024];
  const std::string text(platform_system_text(ERROR_ACCESS_DENIED, buffer, sizeof buffer));
  EXPECT_TRUE(text.starts_with("Access ")) << text;
  EXPECT_TRUE(text.ends_with(" denied.\r\n")) << text;
  // The system has no text for this number, so the answer gives it in decimal (0x2FFFFFFF is
  // 805306367) and without a line end.
  EXPECT_EQ(platform_system_text(0x2FFFFFFF, buffer, sizeof buffer), "Unknown error 805306367");
  // A buffer of 6 bytes cuts the text to its first 6 characters; no byte is set aside for a
  // terminator.
  EXPECT_EQ(platform_system_text(ERROR_ACCESS_DENIED, buffer, 6), "Access");
}

// Whether control-C reaches the program is the process's own setting,
// which a parent hands on and SetConsoleCtrlHandler(nullptr, ...) changes.
TEST(PlatformConsoleEvents, ControlCIsDisabledExactlyWhileTheProcessIgnoresIt) {
  // The setting belongs to the whole process and may already be on when the test starts, so it is
  // noted here and put back at the end for the tests that follow.
  const bool at_start = platform_control_c_disabled();
  ASSERT_TRUE(::SetConsoleCtrlHandler(nullptr, TRUE));
  EXPECT_TRUE(platform_control_c_disabled());
  ASSERT_TRUE(::SetConsoleCtrlHandler(nullptr, FALSE));
  EXPECT_FALSE(platform_control_c_disabled());
  ::SetConsoleCtrlHandler(nullptr, at_start ? TRUE : FALSE);
}

// A pipe's two ends as handles of the interface.
struct Pipe {
  // The ends are not closed by a destructor: each test closes them itself, since closing one end
  // at a given moment is what brings about the state it checks.
  Pipe() { ::CreatePipe(&read_end, &write_end, nullptr, 0); }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
};

TEST(PlatformStreams, APipeEndsWithTheBrokenPipeErrorOnceItsWriterCloses) {
  Pipe pipe;
  const auto reader = reinterpret_cast<SystemHandle>(pipe.read_end);
  const auto writer = reinterpret_cast<SystemHandle>(pipe.write_end);
  ASSERT_EQ(write_whole(writer, "7\r\n", 3), 0);
  // An assertion, because with the writer still open the second read below would find an empty
  // pipe and wait for ever.
  ASSERT_EQ(platform_close(writer), 0);

  char buffer[16];
  // Bytes written before the close stay in the pipe, so the first read still delivers all 3 and
  // only the second meets the end. That end keeps the system's error number, whereas the end of a
  // file has error 0.
  ReadResult read = platform_read(reader, buffer, sizeof buffer);
  ASSERT_EQ(read.status, ReadStatus::data);
  EXPECT_EQ(std::string(buffer, read.count), "7\r\n");
  read = platform_read(reader, buffer, sizeof buffer);
  EXPECT_EQ(read.status, ReadStatus::end_of_input);
  EXPECT_EQ(read.error, ERROR_BROKEN_PIPE);
  EXPECT_FALSE(read.interrupted);
  platform_close(reader);
}

TEST(PlatformStreams, WritingToAPipeWithoutReaderFailsWithTheSystemsError) {
  Pipe pipe;
  ::CloseHandle(pipe.read_end);
  // The exact number is left open; it only has to be an error for which a text can be given.
  const SystemError error = write_whole(reinterpret_cast<SystemHandle>(pipe.write_end), "x\r\n", 3);
  EXPECT_NE(error, 0);
  char buffer[256];
  EXPECT_FALSE(platform_system_text(error, buffer, sizeof buffer).empty());
  ::CloseHandle(pipe.write_end);
}

TEST_F(PlatformTest, AFileEndsWithoutAnError) {
  SystemError error = 0;
  const SystemHandle file = platform_open("empty.txt", FileAccess::read_write, FileSharing::shared, error);
  // The file was made just now and is empty, so the very first read is at its end.
  char buffer[16];
  const ReadResult read = platform_read(file, buffer, sizeof buffer);
  EXPECT_EQ(read.status, ReadStatus::end_of_input);
  EXPECT_EQ(read.error, 0);
  platform_close(file);
}

TEST(PlatformStreams, AClosedHandleFailsAsTheSystemSaysAndIsNoInterrupt) {
  char buffer[16];
  // 0 is no open handle. The value of a handle that was really closed could be given out again and
  // reach another object.
  const ReadResult read = platform_read(0, buffer, sizeof buffer);
  EXPECT_EQ(read.status, ReadStatus::failed);
  EXPECT_EQ(read.error, ERROR_INVALID_HANDLE);
  EXPECT_FALSE(read.interrupted);
  EXPECT_EQ(write_whole(0, "x", 1), ERROR_INVALID_HANDLE);
}

// ---- The traceback's pieces ----

struct Named {
  std::string routine;
  int line = 0;
};

// libbacktrace calls this once for each routine at an address, inlined ones first, and goes on as
// long as it returns 0. Each call overwrites the one before, so the enclosing routine is what
// remains. The name is null when there is no debug information for the address.
int take_name(void* data, std::uintptr_t, const char*, int line, const char* function) {
  auto& named = *static_cast<Named*>(data);
  named.routine = function != nullptr ? function : "";
  named.line = line;
  return 0;
}
// An error leaves Named as it was, with an empty routine, so the comparison of the name fails in
// the test.
void ignore_error(void*, const char*, int) {}

struct Walk {
  std::uintptr_t addresses[8] = {};
  int count = 0;
};

// Called by the unwinder for one frame after another, innermost first. A frame normally gives its
// return address, which may already belong to the next line or routine; one less lies inside the
// call. For a five-byte call at 0x1000 the return address 0x1005 becomes 0x1004. When the unwinder
// says that the address is that of the instruction itself, it is kept.
_Unwind_Reason_Code take_frame(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  int at_instruction = 0;
  const std::uintptr_t address = _Unwind_GetIPInfo(context, &at_instruction);
  // Any result other than _URC_NO_REASON stops the walk, so a ninth frame is not stored past the
  // end of the array.
  if (address == 0 || walk.count == 8) return _URC_END_OF_STACK;
  walk.addresses[walk.count++] = at_instruction != 0 ? address : address - 1;
  return _URC_NO_REASON;
}

// C linkage keeps the name unmangled, so that it can be compared as written, and noinline gives
// the routine a frame of its own to be found.
extern "C" __attribute__((noinline)) void WALKING_ROUTINE(Walk* walk) {
  _Unwind_Backtrace(take_frame, walk);
  asm volatile("");  // keeps the call a call, not a jump
}

TEST(PlatformTraceback, TheProgramsRoutinesAreFoundInItsOwnModuleByTheirCallAddress) {
  Walk walk;
  WALKING_ROUTINE(&walk);
  // Frames 0 and 1 are read below, so a walk that stopped early must end the test here.
  ASSERT_GE(walk.count, 3);

  // Frame 0 is the unwinder's caller's call, frame 1 the call of
  // WALKING_ROUTINE from this test.
  backtrace_state* state = backtrace_create_state(platform_program_path(), 0, ignore_error, nullptr);
  ASSERT_NE(state, nullptr);
  Named named;
  // The debug information knows addresses as they were linked, while the walk found them where the
  // image was loaded; they must be translated before the lookup.
  backtrace_pcinfo(state, platform_link_time_address(walk.addresses[0]), take_name, ignore_error, &named);
  EXPECT_EQ(named.routine, "WALKING_ROUTINE");
  EXPECT_GT(named.line, 0);

  CodeModule module;
  // Frame 1 lies in this test, hence in the program's own image, whose base is what
  // GetModuleHandleW gives for null.
  ASSERT_TRUE(platform_module_of_address(walk.addresses[1], module));
  EXPECT_EQ(module.base, reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
  // The name is that of the file, so renaming the test program changes what is expected here.
  EXPECT_EQ(module.name(), "windows_platform_test.exe");
}

TEST(PlatformTraceback, ASystemLibraryIsNamedByItsFileName) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto address = reinterpret_cast<std::uintptr_t>(::GetProcAddress(ntdll, "RtlCaptureStackBackTrace"));
  CodeModule module;
  ASSERT_TRUE(platform_module_of_address(address, module));
  // A module handle is the address at which the module is loaded, so it can be compared with the
  // base directly.
  EXPECT_EQ(module.base, reinterpret_cast<std::uintptr_t>(ntdll));
  EXPECT_EQ(module.name(), "ntdll.dll");
  // Address 16 is in the lowest part of the address space, which Windows leaves unmapped, so no
  // module contains it.
  EXPECT_FALSE(platform_module_of_address(16, module));
  // The debug-information reader knows only the program's image.
  EXPECT_EQ(platform_link_time_address(address), 0u);
}

// ---- Console events ----

std::atomic<int> event_seen{-1};
// Both values are written on the event's thread and read on the test's, so they are atomic. In
// event_seen, -1 means that no event has come yet.
std::atomic<DWORD> event_thread{0};

bool note_event(int event) {
  // The thread is stored before the event: a test waits for event_seen to change and may then rely
  // on event_thread belonging to that event.
  event_thread.store(::GetCurrentThreadId());
  event_seen.store(event);
  return true;
}

TEST(PlatformConsoleEvents, TheHandlerRunsOnAThreadOfItsOwn) {
  platform_register_console_events(note_event);
  for (int event : {0, 1}) {
    SCOPED_TRACE(event);
    // Reset before the event is raised; with the last round's value still there, the wait below
    // would end at once.
    event_seen.store(-1);
    velk::test::raise_console_event(event);
    // Waits at most 500 times 10 ms, about 5 seconds, so an event that never comes fails the check
    // instead of hanging the run.
    for (int i = 0; i < 500 && event_seen.load() == -1; ++i) ::Sleep(10);
    EXPECT_EQ(event_seen.load(), event);
    EXPECT_NE(event_thread.load(), ::GetCurrentThreadId());
  }
}

// An event that comes while the events are held off waits on its thread
// until the release.
TEST(PlatformConsoleEvents, AHeldEventIsTakenOnlyAfterTheRelease) {
  platform_register_console_events(note_event);
  event_seen.store(-1);
  // The hold has to be in place before the event is raised, or the handler could run first.
  platform_hold_console_events();
  velk::test::raise_console_event(1);
  ::Sleep(300);  // time for the event's thread to reach the handler, were it not held
  // An expectation and not an assertion: returning from the test here would skip the release and
  // leave the events held for later tests.
  EXPECT_EQ(event_seen.load(), -1);
  platform_release_console_events();
  for (int i = 0; i < 500 && event_seen.load() == -1; ++i) ::Sleep(10);
  EXPECT_EQ(event_seen.load(), 1);
}

TEST(PlatformFloatingPoint, RoundsToNearestAndNeverTraps) {
  platform_set_floating_point_environment();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // volatile keeps the compiler from working out the divisions itself, so that they run in the
  // environment set above. If division by zero trapped there, the process would be stopped instead
  // of getting an infinity and a NaN.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
}

}  // namespace
}  // namespace velk
