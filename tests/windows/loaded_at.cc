// loaded_at BASES-FILE MODULE
//
// Loads MODULE, a DLL whose preferred base is this launcher's own, so that
// the system has to move it elsewhere; writes the preferred base from the
// module's file and the address where it was loaded to BASES-FILE
// ("0x%016llX 0x%016llX\n"), then runs the module's velk_main, which ends
// the process with its own status.  Ends with 125 when it cannot run it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "loaded_at: %s failed (error %lu)\n", what, ::GetLastError());
  return 125;
}

// The preferred base in the header of the file `path`; 0 when unreadable.
unsigned long long preferred_base(const wchar_t* path) {
  FILE* file = ::_wfopen(path, L"rb");
  if (file == nullptr) return 0;
  static unsigned char header[4096];
  const std::size_t length = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS64 nt;
  if (length < sizeof dos) return 0;
  std::memcpy(&dos, header, sizeof dos);
  if (dos.e_lfanew < 0 || static_cast<std::size_t>(dos.e_lfanew) + sizeof nt > length) return 0;
  std::memcpy(&nt, header + dos.e_lfanew, sizeof nt);
  return nt.OptionalHeader.ImageBase;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: loaded_at BASES-FILE MODULE\n");
    return 125;
  }
  const unsigned long long preferred = preferred_base(argv[2]);
  const HMODULE module = ::LoadLibraryW(argv[2]);
  if (module == nullptr) return fail("LoadLibraryW");
  // velk_main is the program's main renamed, a C++ function of (int, char**):
  // its name is mangled.
  const FARPROC entry = ::GetProcAddress(module, "_Z9velk_mainiPPc");
  if (entry == nullptr) return fail("GetProcAddress");

  FILE* bases = ::_wfopen(argv[1], L"wb");
  if (bases == nullptr) return fail("opening the bases file");
  std::fprintf(bases, "0x%016llX 0x%016llX\n", preferred,
               static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(module)));
  if (std::fclose(bases) != 0) return fail("writing the bases file");

  char program_name[] = "velk";
  char* arguments[] = {program_name, nullptr};
  reinterpret_cast<int (*)(int, char**)>(reinterpret_cast<void*>(entry))(1, arguments);
  std::fprintf(stderr, "loaded_at: velk_main returned\n");
  return 125;
}
