/* Interposed C library calls for the end-to-end tests, loaded into velk
 * with LD_PRELOAD.  Driven by the environment:
 *
 *   VELK_CALLS_LOG=path    appends one line per counted call ("read 0",
 *                          "write 1", "open 4 /dir/VELK_RESULT.txt", ...) and
 *                          writes them to `path` when the process exits.
 *   VELK_CALLS_FAIL=kind:n:outcome
 *                          the n-th counted call of `kind` (read, write,
 *                          open, close, ftruncate, flock, calloc; from 1) fails once
 *                          with the errno number `outcome`, or, for 0, moves
 *                          fewer bytes than asked (read, write).
 *   VELK_CALLS_RAISE=kind:n:signal
 *                          the n-th counted call of `kind` first raises the
 *                          signal numbered `signal`, then goes ahead: a
 *                          console event delivered at that very call.
 *                          lseek, and "report" (a write to standard
 *                          error), are counted for this alone: they are
 *                          not logged and never made to fail.
 *   VELK_CALLS_RAISE_AFTER=kind:n:signal
 *                          as VELK_CALLS_RAISE, but the signal is raised
 *                          once the call has returned (read and write): a
 *                          console event right after a partial write, say.
 *   VELK_CALLS_GUARD=1     while a console-event signal's handler runs, a
 *                          call that is not safe in a signal handler (the
 *                          allocator, mmap, fork, dl_iterate_phdr, open,
 *                          readlink, thread creation) ends the process with
 *                          status 77 and names the call on standard error.
 *   VELK_CALLS_TERMINAL_ANSWERS=1
 *                          tcgetattr succeeds on a terminal that has hung
 *                          up, as it does for a moment after the other end
 *                          of a pseudo-terminal closed: only poll's POLLHUP
 *                          then tells the hang-up.
 *   VELK_CALLS_CLOSE_FAILS_IN_HANDLER=1
 *                          a close inside the handler releases the
 *                          descriptor but fails with EIO.
 *
 * Writes to standard error are counted as "report" only (the report itself). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void __libc_free(void *);

enum kind { k_read, k_write, k_open, k_close, k_ftruncate, k_flock, k_calloc, k_lseek, k_report, k_kinds };
static const char *const kind_names[k_kinds] = {"read",  "write",  "open",  "close", "ftruncate",
                                                "flock", "calloc", "lseek", "report"};

static int configured;
static int counts[k_kinds];
static int fail_kind = -1, fail_at, fail_outcome;
static int raise_kind = -1, raise_at, raise_signal;
static int raise_after_kind = -1, raise_after_at, raise_after_signal;
static int guard, close_fails_in_handler, terminal_answers;
static volatile sig_atomic_t in_handler;
static const char *log_path;
static char log_text[1 << 16];
static size_t log_length;

/* The C library's own functions, looked up before any handler runs: the
 * lookup itself is not safe in one. */
static int (*next_sigaction)(int, const struct sigaction *, struct sigaction *);
static pid_t (*next_fork)(void);
static int (*next_dl_iterate_phdr)(int (*)(struct dl_phdr_info *, size_t, void *), void *);
static ssize_t (*next_readlink)(const char *, char *, size_t);
static int (*next_pthread_create)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

/* "kind:n:value" into its kind, n and value; nothing when absent. */
static void parse_call_setting(const char *setting, int *kind, int *at, int *value) {
  if (setting == NULL) return;
  for (int k = 0; k < k_kinds; ++k) {
    const size_t n = strlen(kind_names[k]);
    if (strncmp(setting, kind_names[k], n) == 0 && setting[n] == ':') {
      *kind = k;
      sscanf(setting + n + 1, "%d:%d", at, value);
    }
  }
}

static void configure(void) {
  if (configured) return;
  configured = 1;
  next_sigaction = dlsym(RTLD_NEXT, "sigaction");
  next_fork = dlsym(RTLD_NEXT, "fork");
  next_dl_iterate_phdr = dlsym(RTLD_NEXT, "dl_iterate_phdr");
  next_readlink = dlsym(RTLD_NEXT, "readlink");
  next_pthread_create = dlsym(RTLD_NEXT, "pthread_create");
  log_path = getenv("VELK_CALLS_LOG");
  parse_call_setting(getenv("VELK_CALLS_FAIL"), &fail_kind, &fail_at, &fail_outcome);
  parse_call_setting(getenv("VELK_CALLS_RAISE"), &raise_kind, &raise_at, &raise_signal);
  parse_call_setting(getenv("VELK_CALLS_RAISE_AFTER"), &raise_after_kind, &raise_after_at,
                     &raise_after_signal);
  guard = getenv("VELK_CALLS_GUARD") != NULL;
  close_fails_in_handler = getenv("VELK_CALLS_CLOSE_FAILS_IN_HANDLER") != NULL;
  terminal_answers = getenv("VELK_CALLS_TERMINAL_ANSWERS") != NULL;
}

static void note(const char *format, ...) {
  if (log_path == NULL || log_length >= sizeof log_text - 512) return;
  va_list arguments;
  va_start(arguments, format);
  log_length += (size_t)vsnprintf(log_text + log_length, sizeof log_text - log_length, format, arguments);
  va_end(arguments);
}

/* The outcome for this call of `kind`: -1 to go ahead, else the errno (0
 * for a short transfer). */
static int outcome_of(enum kind kind) {
  configure();
  const int n = ++counts[kind];
  if ((int)kind == raise_kind && n == raise_at) raise(raise_signal);
  return (int)kind == fail_kind && n == fail_at ? fail_outcome : -1;
}

/* Returns `result` of the call of `kind` just made, first raising the
 * signal when it is the one VELK_CALLS_RAISE_AFTER names. */
static ssize_t returned(enum kind kind, ssize_t result) {
  if ((int)kind == raise_after_kind && counts[kind] == raise_after_at) {
    const int saved = errno;
    raise(raise_after_signal);
    errno = saved;
  }
  return result;
}

static void unsafe(const char *name) {
  if (!guard || !in_handler) return;
  static const char text[] = "interposed: unsafe call in a signal handler: ";
  syscall(SYS_write, 2, text, sizeof text - 1);
  syscall(SYS_write, 2, name, strlen(name));
  syscall(SYS_write, 2, "\n", 1);
  syscall(SYS_exit_group, 77);
}

ssize_t read(int fd, void *buffer, size_t count) {
  const int outcome = outcome_of(k_read);
  note("read %d\n", fd);
  if (outcome > 0) return errno = outcome, -1;
  if (outcome == 0 && count > 1) count = 1;
  return returned(k_read, syscall(SYS_read, fd, buffer, count));
}

ssize_t write(int fd, const void *buffer, size_t count) {
  if (fd == 2) {
    (void)outcome_of(k_report);
    return syscall(SYS_write, fd, buffer, count);
  }
  const int outcome = outcome_of(k_write);
  note("write %d\n", fd);
  if (outcome > 0) return errno = outcome, -1;
  if (outcome == 0 && count > 1) count /= 2;
  return returned(k_write, syscall(SYS_write, fd, buffer, count));
}

/* open and openat count as one kind; the log names the file as given,
   after the descriptor (-1 where the system refused the open, so that
   each counted call has its line). */
static int open_file(int folder, const char *path, int flags, mode_t mode) {
  unsafe("open");
  const int outcome = outcome_of(k_open);
  if (outcome > 0) return errno = outcome, -1;
  const int fd = (int)syscall(SYS_openat, folder, path, flags, mode);
  note("open %d %s\n", fd, path);
  return fd;
}

int open(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return open_file(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return open_file(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return open_file(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) __attribute__((alias("openat")));

int close(int fd) {
  configure();
  if (in_handler && close_fails_in_handler) {
    syscall(SYS_close, fd);
    return errno = EIO, -1;
  }
  const int outcome = outcome_of(k_close);
  note("close %d\n", fd);
  if (outcome > 0) {
    syscall(SYS_close, fd); /* a failing close releases the descriptor all the same */
    return errno = outcome, -1;
  }
  return (int)syscall(SYS_close, fd);
}

static int truncate_file(int fd, off_t length) {
  const int outcome = outcome_of(k_ftruncate);
  note("ftruncate %d\n", fd);
  if (outcome > 0) return errno = outcome, -1;
  return (int)syscall(SYS_ftruncate, fd, length);
}

int ftruncate(int fd, off_t length) { return truncate_file(fd, length); }
int ftruncate64(int fd, off_t length) { return truncate_file(fd, length); }

static off_t seek_file(int fd, off_t offset, int whence) {
  (void)outcome_of(k_lseek);
  return (off_t)syscall(SYS_lseek, fd, offset, whence);
}

off_t lseek(int fd, off_t offset, int whence) { return seek_file(fd, offset, whence); }
off_t lseek64(int fd, off_t offset, int whence) { return seek_file(fd, offset, whence); }

int tcgetattr(int fd, struct termios *settings) {
  configure();
  const int answered = (int)syscall(SYS_ioctl, fd, TCGETS, settings);
  if (answered != 0 && errno == EIO && terminal_answers) {
    memset(settings, 0, sizeof *settings);
    return 0;
  }
  return answered;
}

int flock(int fd, int operation) {
  const int outcome = outcome_of(k_flock);
  note("flock %d\n", fd);
  if (outcome > 0) return errno = outcome, -1;
  return (int)syscall(SYS_flock, fd, operation);
}

void *calloc(size_t count, size_t size) {
  unsafe("calloc");
  if (configured) { /* not while the loader itself allocates */
    const int outcome = outcome_of(k_calloc);
    note("calloc\n");
    if (outcome > 0) return errno = outcome, NULL;
  }
  return __libc_calloc(count, size);
}

void *malloc(size_t size) {
  unsafe("malloc");
  return __libc_malloc(size);
}

void *realloc(void *old, size_t size) {
  unsafe("realloc");
  return __libc_realloc(old, size);
}

void free(void *memory) {
  unsafe("free");
  __libc_free(memory);
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  unsafe("mmap");
  return (void *)syscall(SYS_mmap, address, length, protection, flags, fd, offset);
}

pid_t fork(void) {
  configure();
  unsafe("fork");
  return next_fork();
}

int dl_iterate_phdr(int (*callback)(struct dl_phdr_info *, size_t, void *), void *data) {
  configure();
  unsafe("dl_iterate_phdr");
  return next_dl_iterate_phdr(callback, data);
}

ssize_t readlink(const char *path, char *buffer, size_t size) {
  configure();
  unsafe("readlink");
  return next_readlink(path, buffer, size);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument) {
  configure();
  unsafe("pthread_create");
  return next_pthread_create(thread, attributes, start, argument);
}

/* The console-event handlers run inside a wrapper that marks the handler
 * as running. */
static void (*event_handlers[NSIG])(int);

static void run_event_handler(int signal_number) {
  in_handler = 1;
  event_handlers[signal_number](signal_number);
  in_handler = 0;
}

int sigaction(int signal_number, const struct sigaction *action, struct sigaction *old) {
  configure();
  const int event = signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGHUP;
  if (guard + close_fails_in_handler == 0 || !event || action == NULL || (action->sa_flags & SA_SIGINFO) ||
      action->sa_handler == SIG_IGN || action->sa_handler == SIG_DFL) {
    return next_sigaction(signal_number, action, old);
  }
  struct sigaction wrapped = *action;
  event_handlers[signal_number] = action->sa_handler;
  wrapped.sa_handler = run_event_handler;
  return next_sigaction(signal_number, &wrapped, old);
}

void _exit(int status) {
  if (log_path != NULL) {
    const int fd =
        (int)syscall(SYS_openat, AT_FDCWD, log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      syscall(SYS_write, fd, log_text, log_length);
      syscall(SYS_close, fd);
    }
  }
  syscall(SYS_exit_group, status);
  for (;;) {
  }
}
