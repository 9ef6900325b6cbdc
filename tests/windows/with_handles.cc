// with_handles CASE PROGRAM
//
// Runs PROGRAM (no arguments) with the standard handles that CASE chooses
// and ends with its exit status:
//   input-null, input-invalid     standard input NULL or INVALID_HANDLE_VALUE
//   output-null, output-invalid   standard output NULL or INVALID_HANDLE_VALUE
//   duplex                        one duplex pipe as both standard input and
//                                 output: this process writes its own
//                                 standard input into the pipe and copies
//                                 what the program writes to its own
//                                 standard output
//   table-read, result-read      this process holds 1Fault_Source_Data.txt
//                                 or VELK_RESULT.txt (in the working folder,
//                                 made empty when missing) for reading,
//                                 sharing reading only, as .NET's
//                                 File.OpenRead and spreadsheet programs do,
//                                 while the program runs
//   output-result, error-result   standard output or error on the result
//                                 file of the working folder, emptied, as
//                                 a Command Prompt's `>` or `2>` makes it
//   output-append-table           standard output on the fault file, for
//                                 appending, as a Command Prompt's `>>`
//   input-result, input-result-held
//                                 standard input on the result file of the
//                                 working folder, as a Command Prompt's `<`
//                                 opens it (shared for reading and
//                                 writing), or shared for reading only
//   input-messages-empty          standard input a message-mode pipe, on
//   input-messages-long           which this process writes what its own
//                                 standard input holds as one message, after
//                                 a message of no bytes (-empty), or
//                                 followed in the same message by blank
//                                 lines to beyond 64 KiB (-long)
//   output-full-nowait            standard output a pipe in no-wait mode,
//                                 filled before the start, that nobody reads
// The other handles are this process's own.  A parent that gives none is
// how a service or a program started without a console runs.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A file of the working folder as a Command Prompt opens it for a
// redirection: for writing, shared for reading and writing, inherited.
HANDLE redirected(const wchar_t* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int fail(const char* what) {
  std::fprintf(stderr, "with_handles: %s failed (error %lu)\n", what, ::GetLastError());
  return 125;
}

HANDLE inheritable(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

// Copies `from` to `to` until its end (or a broken pipe).
bool copy_all(HANDLE from, HANDLE to) {
  char buffer[4096];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(from, buffer, sizeof buffer, &count, nullptr) || count == 0) {
      const DWORD error = ::GetLastError();
      return count == 0 && (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
                            error == ERROR_SUCCESS || error == ERROR_NO_DATA);
    }
    DWORD written = 0;
    if (!::WriteFile(to, buffer, count, &written, nullptr) || written != count) return false;
  }
}

// A named pipe: its server end, and its client end, inherited, with the
// read or wait mode `client_mode` set when it is not 0.  The name of the
// call that failed, or nullptr.
const char* make_pipe(const wchar_t* name, DWORD server_access, DWORD type, DWORD client_access,
                      DWORD client_mode, HANDLE& server, HANDLE& client) {
  server = ::CreateNamedPipeW(name, server_access, type, 1, 65536, 65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return "CreateNamedPipeW";
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  client = ::CreateFileW(name, client_access, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) return "CreateFileW";
  if (client_mode != 0 && !::SetNamedPipeHandleState(client, &client_mode, nullptr, nullptr)) {
    return "SetNamedPipeHandleState";
  }
  return nullptr;
}

// All that `from` holds, up to its end.
bool read_all(HANDLE from, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(from, buffer, sizeof buffer, &count, nullptr) || count == 0) {
      const DWORD error = ::GetLastError();
      return count == 0 &&
             (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF || error == ERROR_SUCCESS);
    }
    bytes.append(buffer, count);
  }
}

// One message on a message-mode pipe.  A program that ends before it has
// read the whole message closes the pipe under the writer: not a failure.
bool write_message(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  if (::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: with_handles CASE PROGRAM\n");
    return 125;
  }
  const std::wstring which = argv[1];
  std::wstring command_line = L"\"" + std::wstring(argv[2]) + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(::GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = inheritable(::GetStdHandle(STD_ERROR_HANDLE));

  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;
  HANDLE held = INVALID_HANDLE_VALUE;  // kept open until this process ends
  if (which == L"input-null") {
    startup.hStdInput = nullptr;
  } else if (which == L"input-invalid") {
    startup.hStdInput = INVALID_HANDLE_VALUE;
  } else if (which == L"output-null") {
    startup.hStdOutput = nullptr;
  } else if (which == L"output-invalid") {
    startup.hStdOutput = INVALID_HANDLE_VALUE;
  } else if (which == L"duplex") {
    if (const char* failed =
            make_pipe(L"\\\\.\\pipe\\velk-with-handles-duplex", PIPE_ACCESS_DUPLEX,
                      PIPE_TYPE_BYTE | PIPE_WAIT, GENERIC_READ | GENERIC_WRITE, 0, server, client)) {
      return fail(failed);
    }
    startup.hStdInput = client;
    startup.hStdOutput = client;
  } else if (which == L"table-read" || which == L"result-read") {
    const wchar_t* name = which == L"table-read" ? L"1Fault_Source_Data.txt" : L"VELK_RESULT.txt";
    // Not inherited: the program is the other program that opens it.
    held = ::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (held == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  } else if (which == L"output-result" || which == L"error-result") {
    const HANDLE result = redirected(L"VELK_RESULT.txt", GENERIC_WRITE, CREATE_ALWAYS);
    if (result == INVALID_HANDLE_VALUE) return fail("CreateFileW");
    (which == L"output-result" ? startup.hStdOutput : startup.hStdError) = result;
  } else if (which == L"input-messages-empty" || which == L"input-messages-long") {
    if (const char* failed = make_pipe(L"\\\\.\\pipe\\velk-with-handles-messages", PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_MESSAGE | PIPE_WAIT, GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                       PIPE_READMODE_MESSAGE, server, client)) {
      return fail(failed);
    }
    startup.hStdInput = client;
  } else if (which == L"output-full-nowait") {
    if (const char* failed = make_pipe(L"\\\\.\\pipe\\velk-with-handles-full", PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_NOWAIT, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                       PIPE_NOWAIT, server, client)) {
      return fail(failed);
    }
    // Filled until a write takes nothing; the server end is never read.
    const char filler[512] = {};
    for (DWORD taken = 1; taken > 0;) {
      if (!::WriteFile(client, filler, sizeof filler, &taken, nullptr)) return fail("filling the pipe");
    }
    startup.hStdOutput = client;
  } else if (which == L"output-append-table") {
    startup.hStdOutput = redirected(L"1Fault_Source_Data.txt", FILE_APPEND_DATA, OPEN_EXISTING);
    if (startup.hStdOutput == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  } else if (which == L"input-result" || which == L"input-result-held") {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const DWORD shared = which == L"input-result" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    startup.hStdInput = ::CreateFileW(L"VELK_RESULT.txt", GENERIC_READ, shared, &inherited, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (startup.hStdInput == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  } else {
    std::fprintf(stderr, "with_handles: no case %ls\n", which.c_str());
    return 125;
  }

  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return fail("CreateProcessW");
  }
  ::CloseHandle(process.hThread);
  if (which == L"input-messages-empty" || which == L"input-messages-long") {
    ::CloseHandle(client);
    std::string answers;
    if (!read_all(::GetStdHandle(STD_INPUT_HANDLE), answers)) return fail("reading the answers");
    if (which == L"input-messages-empty" && !write_message(server, "")) return fail("an empty message");
    if (which == L"input-messages-long") answers.append(70000, '\n');
    if (!write_message(server, answers)) return fail("the answers' message");
  } else if (which == L"output-full-nowait") {
    ::CloseHandle(client);  // the server end stays open, unread
  } else if (server != INVALID_HANDLE_VALUE) {
    // Only the program holds the client end now: the copy ends with it.
    ::CloseHandle(client);
    if (!copy_all(::GetStdHandle(STD_INPUT_HANDLE), server)) return fail("feeding the pipe");
    if (!copy_all(server, ::GetStdHandle(STD_OUTPUT_HANDLE))) return fail("reading the pipe");
  }
  DWORD status = 0;
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) return fail("WaitForSingleObject");
  if (!::GetExitCodeProcess(process.hProcess, &status)) return fail("GetExitCodeProcess");
  ::ExitProcess(status);
}
