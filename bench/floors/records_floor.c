/* The floor of the record-by-record rule: writes exactly the records that
 * VELK writes for a run with the choice 1, in VELK's order, one write() per
 * record, to the result file in the working directory and to standard
 * output.  The records are taken from the console output and result file
 * of a reference VELK run, mapped into memory, so that nothing but the
 * writes themselves costs time.
 *
 *   velk_floor_records [--idle-thread] CONSOLE_REFERENCE RESULT_REFERENCE
 *
 * With --idle-thread it first starts a second thread that only waits: in a
 * process of two threads every write costs more (the kernel takes a
 * reference on the file, the C library's wrapper becomes a cancellation
 * point), which is why VELK takes its console events without a thread.
 */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct records {
  const char *next; /* start of the next record */
  const char *end;
};

static struct records map_records(const char *path) {
  struct records records = {NULL, NULL};
  const int fd = open(path, O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    perror(path);
    exit(1);
  }
  if (status.st_size > 0) {
    void *bytes = mmap(NULL, (size_t)status.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (bytes == MAP_FAILED) {
      perror(path);
      exit(1);
    }
    records.next = bytes;
    records.end = records.next + status.st_size;
  }
  close(fd);
  return records;
}

static size_t count_records(struct records records) {
  size_t count = 0;
  for (const char *p = records.next; p != records.end; ++p) count += *p == '\n';
  return count;
}

/* Writes the next record, terminator included, in one write. */
static void write_record(int fd, struct records *records) {
  const size_t left = (size_t)(records->end - records->next);
  const char *line_feed = memchr(records->next, '\n', left);
  const size_t length = (size_t)(line_feed - records->next) + 1;
  if (write(fd, records->next, length) != (ssize_t)length) {
    perror("write");
    exit(1);
  }
  records->next += length;
}

static void write_records(int fd, struct records *records, int count) {
  for (int i = 0; i < count; ++i) write_record(fd, records);
}

static void *wait_forever(void *unused) {
  for (;;) pause();
  return unused;
}

int main(int argc, char **argv) {
  const int idle_thread = argc == 4 && strcmp(argv[1], "--idle-thread") == 0;
  if (argc != 3 + idle_thread) {
    fprintf(stderr, "usage: %s [--idle-thread] CONSOLE_REFERENCE RESULT_REFERENCE\n", argv[0]);
    return 2;
  }
  if (idle_thread) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, wait_forever, NULL) != 0) return 1;
  }
  struct records console = map_records(argv[1 + idle_thread]);
  struct records result = map_records(argv[2 + idle_thread]);
  /* The result file holds a head of two records, a record per fault and a
   * foot of three; the console a banner and menu of nine, an empty record,
   * the head, a record per fault and a foot of three. */
  const size_t result_records = count_records(result);
  if (result_records < 5 || count_records(console) != result_records + 9) {
    fprintf(stderr, "%s: the references are not one BOORE run\n", argv[0]);
    return 1;
  }
  const size_t faults = result_records - 5;

  const int file = open("VELK_RESULT.txt", O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (file < 0) {
    perror("VELK_RESULT.txt");
    return 1;
  }
  write_records(STDOUT_FILENO, &console, 10); /* banner, menu, empty record */
  write_records(file, &result, 1);            /* "1)  BOORE :" */
  write_records(STDOUT_FILENO, &console, 1);  /* "BOORE:" */
  write_records(file, &result, 1);            /* the rule */
  for (size_t i = 0; i < faults; ++i) {
    write_record(file, &result);
    write_record(STDOUT_FILENO, &console);
  }
  write_records(file, &result, 2);           /* empty record, maximum */
  write_records(STDOUT_FILENO, &console, 1); /* maximum */
  write_records(file, &result, 1);           /* closing rule */
  write_records(STDOUT_FILENO, &console, 2); /* closing rule, empty record */
  return close(file) == 0 ? 0 : 1;
}
