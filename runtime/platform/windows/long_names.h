// Names that CreateFileW can open however long the working folder is.
// Windows only: its API limits a plain path to MAX_PATH (260) characters
// unless the path is given with the "\\?\" prefix; POSIX opens a name of
// any length that the system allows.
#pragma once

#include <string>

namespace velk::windows {

// The full path of `name` resolved against the working folder, as
// GetFullPathNameW forms it, however long; empty when it cannot be formed.
std::wstring full_path(const std::wstring& name);

// The name by which to open `name`: its full path, and from MAX_PATH
// characters on that path with the prefix "\\?\" ("\\?\UNC\" for a share).
// Windows limits other names to MAX_PATH characters in a program without a
// long-path manifest, and a working folder may take up to 258, so a
// relative name could pass the limit although its file is there.  `name`
// itself when no full path can be formed.
std::wstring openable_name(const std::wstring& name);

}  // namespace velk::windows
