/* Runs one program and reports what it cost, for run.py.
 *
 *   velk_bench_measure REPORT PROGRAM [ARG...]
 *       Runs PROGRAM to its end on the inherited standard streams and
 *       writes "WALL USER SYSTEM PEAK_KIB STATUS" to the file REPORT
 *       (seconds, seconds, seconds, KiB, exit status or 128 + signal).
 *
 *   velk_bench_measure --to-menu REPORT PROGRAM [ARG...]
 *       Runs PROGRAM with standard input and output on pipes, and writes to
 *       REPORT the seconds from its start until its output ends with the
 *       last record of VELK's menu.  Then closes its input, so VELK ends at
 *       the choice, and waits for it.
 *
 * The peak memory of a child includes what it held before exec, a copy of
 * this small program, which is why run.py does not start the measured
 * programs itself. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char kLastMenuRecord[] = "  **********************\r\n";

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec * 1e-6; }

static FILE *open_report(const char *path) {
  FILE *report = fopen(path, "w");
  if (report == NULL) {
    perror(path);
    exit(1);
  }
  return report;
}

/* Starts argv with standard input on `in` and standard output on `out`
 * (-1: inherited); the pipe ends in `others` are closed in the child, so
 * that closing them here is seen there. */
static pid_t start(char **argv, int in, int out, const int *others, int count) {
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    for (int i = 0; i < count; ++i) close(others[i]);
    execv(argv[0], argv);
    perror(argv[0]);
    _exit(127);
  }
  return pid;
}

static int run_to_end(const char *report_path, char **argv) {
  FILE *report = open_report(report_path);
  const double begin = now();
  const pid_t pid = start(argv, -1, -1, NULL, 0);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 1;
  }
  const double wall = now() - begin;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(report, "%.9f %.6f %.6f %ld %d\n", wall, seconds(usage.ru_utime), seconds(usage.ru_stime),
          usage.ru_maxrss, code);
  return fclose(report) == 0 ? 0 : 1;
}

static int run_to_menu(const char *report_path, char **argv) {
  FILE *report = open_report(report_path);
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    perror("pipe");
    return 1;
  }
  const double begin = now();
  const int ends[] = {input[0], input[1], output[0], output[1]};
  const pid_t pid = start(argv, input[0], output[1], ends, 4);
  close(input[0]);
  close(output[1]);

  /* Only the tail matters: keep the last bytes seen. */
  char tail[sizeof kLastMenuRecord - 1];
  size_t held = 0;
  double elapsed = -1.0;
  char block[4096];
  for (;;) {
    const ssize_t count = read(output[0], block, sizeof block);
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (held == sizeof tail) {
        memmove(tail, tail + 1, sizeof tail - 1);
        --held;
      }
      tail[held++] = block[i];
    }
    if (held == sizeof tail && memcmp(tail, kLastMenuRecord, sizeof tail) == 0) {
      elapsed = now() - begin;
      break;
    }
  }
  close(input[1]);
  close(output[0]);
  waitpid(pid, NULL, 0);
  if (elapsed < 0) {
    fprintf(stderr, "%s: ended before the menu was complete\n", argv[0]);
    return 1;
  }
  fprintf(report, "%.9f\n", elapsed);
  return fclose(report) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc >= 4 && strcmp(argv[1], "--to-menu") == 0) return run_to_menu(argv[2], argv + 3);
  if (argc >= 3 && strcmp(argv[1], "--to-menu") != 0) return run_to_end(argv[1], argv + 2);
  fprintf(stderr, "usage: %s [--to-menu] REPORT PROGRAM [ARG...]\n", argv[0]);
  return 2;
}
