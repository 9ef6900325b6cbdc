// The module that holds a code address, through the loader's list of
// loaded objects; the program's own file; and what the debug-information
// reader sees of the two.
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/reader_view.h"

namespace velk::real {
namespace {

struct ModuleQuery {
  std::uintptr_t address = 0;
  bool found = false;
  std::uintptr_t load_bias = 0;
  const char* path = nullptr;  // "" for the program itself
};

int match_module(dl_phdr_info* info, std::size_t, void* data) {
  ModuleQuery& query = *static_cast<ModuleQuery*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (query.address >= start && query.address - start < segment.p_memsz) {
      query.found = true;
      query.load_bias = info->dlpi_addr;
      query.path = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr char kOwnProgramLink[] = "/proc/self/exe";

// The path by which the program was started, as the system put it in the
// auxiliary vector; a relative one is relative to the working directory at
// the start, which the program never changes.  It needs no /proc, which may
// be hidden, but it may name a file that has gone or been replaced since.
const char* started_path() {
  const auto path = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

// The loader knows the program only by an empty name.  The system adds
// " (deleted)" to the name of a program file deleted while it runs; that is
// not part of the name.  Without /proc, the path the program was started by.
std::string_view program_file_name() {
  static char path[4096];
  const ssize_t length = ::readlink(kOwnProgramLink, path, sizeof path);
  if (length <= 0) {
    const char* started = started_path();
    return started != nullptr ? file_name_of(started) : std::string_view();
  }
  std::string_view name(path, static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (name.size() > kDeleted.size() && name.substr(name.size() - kDeleted.size()) == kDeleted) {
    name.remove_suffix(kDeleted.size());
  }
  return file_name_of(name);
}

}  // namespace

bool platform_module_of_address(std::uintptr_t address, CodeModule& module) {
  ModuleQuery query;
  query.address = address;
  dl_iterate_phdr(match_module, &query);
  if (!query.found) return false;
  module.base = query.load_bias;
  const std::string_view name = query.path[0] == '\0' ? program_file_name() : file_name_of(query.path);
  module.file_name_length = name.copy(module.file_name, sizeof module.file_name);
  return true;
}

// The link in /proc opens the program's file even when it was deleted or
// replaced while the program runs; where /proc is hidden or not mounted, the
// path it was started by.  A program file that may be run but not read
// (mode 711 for another user) opens neither way.
const char* platform_program_path() {
  const int fd = ::open(kOwnProgramLink, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return kOwnProgramLink;
  }
  return started_path();
}

std::uintptr_t platform_link_time_address(std::uintptr_t address) { return address; }

// ---- What the debug-information reader sees (runtime/platform/posix/reader_view.h) ----

namespace {

struct ProgramOnly {
  int (*callback)(dl_phdr_info*, std::size_t, void*);
  void* data;
  int result = 0;
};

int pass_program_only(dl_phdr_info* info, std::size_t size, void* data) {
  ProgramOnly& only = *static_cast<ProgramOnly*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
    only.result = only.callback(info, size, only.data);
  return 1;  // the first entry is the program's, or the program is not listed
}

bool is_program_path(const char* path) {
  const char* started = started_path();
  return std::strcmp(path, kOwnProgramLink) == 0 || (started != nullptr && std::strcmp(path, started) == 0);
}

}  // namespace

extern "C" int velk_reader_dl_iterate_phdr(int (*callback)(dl_phdr_info*, std::size_t, void*), void* data) {
  ProgramOnly only{callback, data};
  ::dl_iterate_phdr(pass_program_only, &only);
  return only.result;
}

extern "C" int velk_reader_open(const char* path, int flags, ...) {
  if (path == nullptr || !is_program_path(path)) {
    errno = ENOENT;
    return -1;
  }
  return ::open(path, flags);
}

}  // namespace velk::real
