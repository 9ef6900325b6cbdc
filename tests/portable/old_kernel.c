/* Runs a program as an old kernel would: every system call numbered above
 * the last one that kernel had answers ENOSYS, through a seccomp filter
 * installed here, before the program starts (its children and threads
 * inherit it).  x86-64 alone: there the numbers follow the order in which
 * the calls came.
 *
 *   old_kernel LAST [--root FOLDER] PROGRAM [ARGUMENT...]
 *
 * LAST is the number of the newest call the kernel had (311, Linux 3.2's
 * process_vm_writev).  With --root, the program runs with FOLDER as its root
 * and working folder (root only), as on a system that holds nothing but
 * what FOLDER does; PROGRAM is then a path in it.  Status 125 when the
 * program could not be run as asked. */
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

/* The x32 calls: the same numbers with this bit set. */
#define X32_SYSCALL_BIT 0x40000000u

static int fail(const char* what) {
  fprintf(stderr, "old_kernel: %s: %s\n", what, strerror(errno));
  return 125;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: old_kernel LAST [--root FOLDER] PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  char* end = NULL;
  const unsigned long last = strtoul(argv[1], &end, 10);
  if (*end != '\0' || last == 0 || last >= X32_SYSCALL_BIT) {
    fprintf(stderr, "old_kernel: not a system call number: %s\n", argv[1]);
    return 125;
  }
  char** program = argv + 2;
  if (strcmp(program[0], "--root") == 0) {
    if (argc < 5) {
      fprintf(stderr, "old_kernel: --root needs a folder and a program\n");
      return 125;
    }
    if (chroot(program[1]) != 0) return fail("chroot");
    if (chdir("/") != 0) return fail("chdir");
    program += 2;
  }

  struct sock_filter filter[] = {
      /* Another architecture's calls (an i386 program's int 0x80) end the
       * process: their numbers mean other calls. */
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      /* The x32 calls came with Linux 3.4. */
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, X32_SYSCALL_BIT, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, (unsigned)last, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
  };
  struct sock_fprog prog = {.len = sizeof filter / sizeof filter[0], .filter = filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return fail("PR_SET_NO_NEW_PRIVS");
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) return fail("PR_SET_SECCOMP");
  execv(program[0], program);
  return fail(program[0]);
}
