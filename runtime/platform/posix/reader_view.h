// What the debug-information reader sees of the process: the program's own
// module and file, nothing else.  The loader names the kernel's module
// "linux-vdso.so.1", without a folder, so the reader would open that name
// in the working folder, where anyone may have put a file or a FIFO of that
// name; for every module it would also look for separate debug data under
// /usr/lib/debug.  The report names only the program's own routines, so the
// reader needs the program's file alone.  The build renames the reader's
// calls of dl_iterate_phdr and open to these two
// (cmake/find_libbacktrace.cmake); the rest of the process still sees every
// module.  POSIX only: on Windows the reader knows the program's image
// alone already (platform_link_time_address in platform.h).
#pragma once

#include <link.h>

#include <cstddef>

// As dl_iterate_phdr, over the program's own entry alone (the loader lists
// it first, by an empty name).  Returns what the callback returned, or 0
// when it was not called.
extern "C" int velk_reader_dl_iterate_phdr(int (*callback)(dl_phdr_info*, std::size_t, void*), void* data);

// As open, for a path that platform_program_path gives (the program's file
// as /proc/self/exe, or by the path it was started by) and nothing else: any
// other path fails with ENOENT, which the reader takes as a module without
// debug information, silently.  The reader opens for reading only, so no
// mode is passed on.
extern "C" int velk_reader_open(const char* path, int flags, ...);
