// exit_status STATUS-FILE PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with the arguments on this process's console and standard
// handles, waits for it, writes its whole 32-bit exit status to STATUS-FILE
// as "0x%08X\n" and ends with the same status.  Wine passes only the low
// eight bits of a status back to Linux; the end-to-end tests read the whole
// one from the file.  Control-C and control-BREAK reach the program; this
// process lets them pass and keeps waiting.
//
// STATUS-FILE is made empty first of all, so that its absence shows that
// Wine never started this launcher.  Under load Wine now and then refuses
// to start the program with an error of its own (ERROR_INTERNAL_ERROR);
// that start is retried a few times, and each retry is noted in a line of
// STATUS-FILE ahead of the status.  Any other failure to start it ends the
// launcher at once.
#include <windows.h>
#include <shellapi.h>  // CommandLineToArgvW

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// One argument, quoted where it must be so that the C run-time of the
// program gives it back unchanged (backslashes double only before a
// quote).  A word that needs no quotes goes as it is, so that a command
// interpreter sees its words as typed: `cmd /c velk < answers.txt`.
void append_quoted(std::wstring& line, const wchar_t* argument) {
  if (*argument != L'\0' && std::wcspbrk(argument, L" \t\n\v\"") == nullptr) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t* c = argument; *c != L'\0'; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    if (*c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += *c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

BOOL WINAPI let_event_pass(DWORD) { return TRUE; }

// The child gets the standard handles as they are, inheritable.
HANDLE inheritable_standard_handle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

int fail(const char* what) {
  std::fprintf(stderr, "exit_status: %s failed (error %lu)\n", what, ::GetLastError());
  return 125;
}

constexpr int kStartAttempts = 5;

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return fail("CommandLineToArgvW");
  if (count < 3) {
    std::fprintf(stderr, "usage: exit_status STATUS-FILE PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  FILE* started = ::_wfopen(arguments[1], L"wb");
  if (started == nullptr) return fail("making the status file");
  if (std::fclose(started) != 0) return fail("making the status file");

  std::wstring command_line;
  for (int i = 2; i < count; ++i) {
    if (i > 2) command_line += L' ';
    append_quoted(command_line, arguments[i]);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_standard_handle(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_standard_handle(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable_standard_handle(STD_ERROR_HANDLE);
  ::SetConsoleCtrlHandler(let_event_pass, TRUE);

  PROCESS_INFORMATION process{};
  std::string notes;
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) return fail("CreateProcessW");
    char note[96];
    std::snprintf(note, sizeof note, "retried: CreateProcessW failed (error %lu, attempt %d)\n", error,
                  attempt);
    notes += note;
    ::Sleep(static_cast<DWORD>(500 * attempt));
  }
  ::CloseHandle(process.hThread);
  DWORD status = 0;
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) return fail("WaitForSingleObject");
  if (!::GetExitCodeProcess(process.hProcess, &status)) return fail("GetExitCodeProcess");

  FILE* file = ::_wfopen(arguments[1], L"wb");
  if (file == nullptr) return fail("opening the status file");
  std::fputs(notes.c_str(), file);
  std::fprintf(file, "0x%08lX\n", status);
  if (std::fclose(file) != 0) return fail("writing the status file");
  ::ExitProcess(status);
}
