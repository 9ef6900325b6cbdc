// Work done apart from the process, in a child process: it has the same
// code at the same addresses and a copy of the stack to walk, so whatever
// befalls it there cannot take the parent down.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/platform.h"
#include "runtime/posix/descriptor_headroom.h"

namespace velk {

std::size_t platform_write_apart(ApartWriter writer, char* out, std::size_t capacity) {
  // What the child writes comes back through shared memory.
  const std::size_t size = sizeof(std::size_t) + capacity;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 0;
  auto* length = static_cast<std::size_t*>(memory);
  char* text = static_cast<char*>(memory) + sizeof(std::size_t);
  *length = 0;

  const pid_t helper = ::fork();
  if (helper == 0) {
    // The child closes its own copies of the descriptors (the parent's
    // files stay open), so it has descriptors even when the process has no
    // more left.
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0u, 0);
    make_descriptor_headroom();
    *length = writer(text, capacity);
    ::_exit(0);
  }
  std::size_t n = 0;
  if (helper > 0) {
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      n = std::min(*length, capacity);
      std::memcpy(out, text, n);
    }
  }
  ::munmap(memory, size);
  return n;
}

}  // namespace velk
