// The memory limits that /proc and the control groups' files give
// (memory_limit.h).  Nothing here fails the run: a file that cannot be read
// gives no limit.  The files are read line by line, and the paths formed,
// in static buffers, neither on the heap nor on the stack, which at
// start-up may be as small as the user's limit makes it (16 KiB is not
// too small for the rest of the program); so one thread at a time.
#include "runtime/platform/posix/memory_limit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace velk {
namespace {

constexpr std::size_t kPathBytes = 4096 + 256;

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) {
  return a > kNoMemoryLimit - b ? kNoMemoryLimit : a + b;
}

// The lines of a file, each without its line feed.  A line longer than the
// buffer is passed over; a read that fails ends the lines there, and the
// piece of a line read before it is dropped, so that a cut figure never
// counts as a smaller one.
class FileLines {
 public:
  // One file at a time has the buffer; a second is read as unreadable.
  explicit FileLines(const char* path) : has_buffer_(!buffer_in_use_) {
    if (!has_buffer_) return;
    buffer_in_use_ = true;
    do {
      fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
  }
  ~FileLines() {
    if (fd_ >= 0) ::close(fd_);
    if (has_buffer_) buffer_in_use_ = false;
  }
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;

  bool next(std::string_view& line) {
    bool passing_over = false;
    for (;;) {
      const char* const start = buffer_ + begin_;
      const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      if (line_feed != nullptr) {
        const auto length = static_cast<std::size_t>(line_feed - start);
        begin_ += length + 1;
        if (passing_over) {
          passing_over = false;
          continue;
        }
        line = {start, length};
        return true;
      }
      if (state_ != State::reading) {
        // A last line without a line feed counts only at the file's end.
        if (state_ == State::ended && begin_ < end_ && !passing_over) {
          line = {start, end_ - begin_};
          begin_ = end_;
          return true;
        }
        return false;
      }
      std::memmove(buffer_, start, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      if (end_ == sizeof buffer_) {
        passing_over = true;
        end_ = 0;
      }
      fill();
    }
  }

 private:
  enum class State { reading, ended, failed };

  void fill() {
    if (fd_ < 0) {
      state_ = State::failed;
      return;
    }
    ssize_t count = 0;
    do {
      count = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
      end_ += static_cast<std::size_t>(count);
    } else {
      state_ = count == 0 ? State::ended : State::failed;
    }
  }

  static inline char buffer_[8192];
  static inline bool buffer_in_use_ = false;
  const bool has_buffer_;
  int fd_ = -1;
  State state_ = State::reading;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// A whole decimal number, or kNoMemoryLimit for anything else ("max"
// included).  A figure too large to hold is no limit either.
std::uint64_t number_of(std::string_view text) {
  if (text.empty() || text.size() > 19) return kNoMemoryLimit;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kNoMemoryLimit;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The number on the first line of a file that holds one figure.
std::uint64_t figure_in(const char* path) {
  FileLines lines(path);
  std::string_view line;
  return lines.next(line) ? number_of(line) : kNoMemoryLimit;
}

// A path of the pieces given one after the other; false when it would be
// too long.
class Path {
 public:
  bool add(char c) { return add(std::string_view(&c, 1)); }
  bool add(std::string_view piece) {
    if (piece.size() >= sizeof text_ - length_) return false;
    piece.copy(text_ + length_, piece.size());
    length_ += piece.size();
    text_[length_] = '\0';
    return true;
  }
  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, length_}; }
  void shorten_to(std::size_t length) {
    length_ = length;
    text_[length_] = '\0';
  }

 private:
  char text_[kPathBytes] = {};
  std::size_t length_ = 0;
};

// Sets `path` to `name` below `root`; false when it would be too long.
bool set_below_root(Path& path, const char* root, std::string_view name) {
  path.shorten_to(0);
  return path.add(root) && path.add(name);
}

// The `index`th blank-separated field of a line ("" beyond the last).
std::string_view field(std::string_view line, std::size_t index) {
  for (;;) {
    const std::size_t blank = line.find(' ');
    if (index == 0) return line.substr(0, blank);
    if (blank == std::string_view::npos) return {};
    line.remove_prefix(blank + 1);
    --index;
  }
}

bool has_item(std::string_view list, std::string_view item) {
  for (;;) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// A field of /proc/self/mountinfo with its escapes (\040 for a blank, and
// so on) undone, added to `path`.
bool add_unescaped(Path& path, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 3 < text.size()) {
      const char a = text[i + 1], b = text[i + 2], d = text[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
        c = static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (d - '0'));
        i += 3;
      }
    }
    if (!path.add(c)) return false;
  }
  return true;
}

// The paths, static as the line buffer is.
struct Paths {
  Path file;
  Path group;
  Path folder;
  Path mount_root;
};
Paths paths;

// One hierarchy of control groups: which the process is in, and where its
// folders are.
enum class Hierarchy { unified, memory_controller };

// The process's group in the hierarchy, from /proc/self/cgroup
// ("0::/path" for the unified one, "N:memory,...:/path" for the memory
// controller's); false when the process has none there.
bool group_of_process(const char* root, Hierarchy hierarchy, Path& group) {
  Path& file = paths.file;
  if (!set_below_root(file, root, "/proc/self/cgroup")) return false;
  FileLines lines(file.c_str());
  std::string_view line;
  while (lines.next(line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool ours =
        hierarchy == Hierarchy::unified ? id == "0" && controllers.empty() : has_item(controllers, "memory");
    if (ours) return group.add(line.substr(second + 1));
  }
  return false;
}

// The folder of the process's group `group` in the hierarchy, into
// `folder`, with the length of its mount point's part in `top`: from the
// hierarchy's mount in /proc/self/mountinfo whose root holds the group, or
// else from the usual place.
bool folder_of_group(const char* root, Hierarchy hierarchy, std::string_view group, Path& folder,
                     std::size_t& top) {
  const bool unified = hierarchy == Hierarchy::unified;
  Path& file = paths.file;
  if (!set_below_root(file, root, "/proc/self/mountinfo")) return false;
  FileLines lines(file.c_str());
  std::string_view line;
  while (lines.next(line)) {
    // The fields after the optional ones: "-", the type, the source, the
    // options of the file system.
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) continue;
    const std::string_view after = line.substr(separator + 3);
    if (field(after, 0) != (unified ? "cgroup2" : "cgroup")) continue;
    if (!unified && !has_item(field(after, 2), "memory")) continue;
    Path& mount_root = paths.mount_root;
    mount_root.shorten_to(0);
    if (!add_unescaped(mount_root, field(line, 3))) continue;
    std::string_view below = mount_root.view() == "/" ? std::string_view{} : mount_root.view();
    if (group.substr(0, below.size()) != below) continue;
    const std::string_view rest = group.substr(below.size());
    if (!rest.empty() && rest.front() != '/') continue;  // the root is not a folder above the group
    folder.shorten_to(0);
    if (!folder.add(root) || !add_unescaped(folder, field(line, 4))) continue;
    top = folder.view().size();
    return folder.add(rest == "/" ? std::string_view{} : rest);
  }
  if (!set_below_root(folder, root, unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory")) return false;
  top = folder.view().size();
  return folder.add(group == "/" ? std::string_view{} : group);
}

// The limit that one group's folder sets, with `swap` the machine's swap
// (kNoMemoryLimit when not known).
std::uint64_t limit_of_group(Path& folder, Hierarchy hierarchy, std::uint64_t swap) {
  const std::size_t length = folder.view().size();
  const auto figure = [&](const char* name) {
    const std::uint64_t value = folder.add(name) ? figure_in(folder.c_str()) : kNoMemoryLimit;
    folder.shorten_to(length);
    return value;
  };
  if (hierarchy == Hierarchy::unified) {
    const std::uint64_t memory = figure("/memory.max");
    if (memory == kNoMemoryLimit) return kNoMemoryLimit;
    // Without a figure of its own ("max", or no swap accounting), the group
    // may swap as much as the machine has.
    return add_capped(memory, std::min(figure("/memory.swap.max"), swap));
  }
  const std::uint64_t memory = figure("/memory.limit_in_bytes");
  const std::uint64_t with_swap = memory == kNoMemoryLimit ? kNoMemoryLimit : add_capped(memory, swap);
  return std::min(with_swap, figure("/memory.memsw.limit_in_bytes"));
}

// The lowest limit of the process's group in the hierarchy and of every
// group above it, up to the hierarchy's mount.
std::uint64_t limit_of_hierarchy(const char* root, Hierarchy hierarchy, std::uint64_t swap) {
  Path& group = paths.group;
  Path& folder = paths.folder;
  group.shorten_to(0);
  folder.shorten_to(0);
  std::size_t top = 0;
  if (!group_of_process(root, hierarchy, group) || group.view().empty() || group.view().front() != '/') {
    return kNoMemoryLimit;
  }
  if (!folder_of_group(root, hierarchy, group.view(), folder, top)) return kNoMemoryLimit;
  std::uint64_t lowest = kNoMemoryLimit;
  for (;;) {
    lowest = std::min(lowest, limit_of_group(folder, hierarchy, swap));
    const std::size_t slash = folder.view().rfind('/');
    if (folder.view().size() <= top || slash == std::string_view::npos || slash < top) break;
    folder.shorten_to(slash);
  }
  return lowest;
}

}  // namespace

std::uint64_t memory_limit_of_files(const char* root) {
  std::uint64_t memory = kNoMemoryLimit;
  std::uint64_t swap = kNoMemoryLimit;
  Path& file = paths.file;
  if (set_below_root(file, root, "/proc/meminfo")) {
    FileLines lines(file.c_str());
    std::string_view line;
    while (lines.next(line)) {
      // "MemTotal:       24678056 kB"
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
      if (value.size() < 3 || value.substr(value.size() - 3) != " kB") continue;
      const std::uint64_t kib = number_of(value.substr(0, value.size() - 3));
      const std::uint64_t bytes = kib > kNoMemoryLimit / 1024 ? kNoMemoryLimit : kib * 1024;
      if (line.substr(0, colon) == "MemTotal") memory = bytes;
      if (line.substr(0, colon) == "SwapTotal") swap = bytes;
    }
  }
  // Without the machine's swap, its memory alone bounds nothing.
  std::uint64_t lowest = add_capped(memory, swap);
  lowest = std::min(lowest, limit_of_hierarchy(root, Hierarchy::unified, swap));
  lowest = std::min(lowest, limit_of_hierarchy(root, Hierarchy::memory_controller, swap));
  return lowest;
}

}  // namespace velk
