/* Fault injection for the transfer programs, loaded with LD_PRELOAD by
 * tests/faults_transfer.sh (the build makes it: zv_faults_shim). It counts
 * the write() calls that go to regular files (not standard input, output or error)
 * in a counter file shared by every program of one run (the count
 * survives the hand-over from phase to phase), and on request:
 *   ZV_FAULT_COUNTER=FILE     the counter file (required; 8 bytes)
 *   ZV_FAULT_DISK_FULL=N      from the Nth counted write on, every write to
 *                             a regular file fails with ENOSPC (a disk that
 *                             stays full)
 *   ZV_FAULT_FAIL_AT=N        the Nth counted write alone fails with EIO (a
 *                             passing I/O error)
 *   ZV_FAULT_KILL_AT=N        the Nth counted write puts half of its bytes,
 *                             then the process is killed with SIGKILL
 *   ZV_FAULT_UNREADABLE=NAME  opening a file whose name (last path part)
 *                             equals NAME, in any letter case, fails with
 *                             EIO for reading and EACCES for writing
 *   ZV_FAULT_NO_FLOCK=1       flock() fails with ENOLCK, as on a file
 *                             system that cannot lock
 * Nothing else changes: every other call goes to the C library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static volatile uint64_t* counter;
static long disk_full_at, fail_at, kill_at;
static const char* unreadable;
static int no_flock;
static int ready;

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);

static void setup(void) {
  if (ready) return;
  ready = 1;
  real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  real_open64 = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  real_openat = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  const char* s;
  if ((s = getenv("ZV_FAULT_DISK_FULL")) && *s) disk_full_at = atol(s);
  if ((s = getenv("ZV_FAULT_KILL_AT")) && *s) kill_at = atol(s);
  if ((s = getenv("ZV_FAULT_FAIL_AT")) && *s) fail_at = atol(s);
  if ((s = getenv("ZV_FAULT_UNREADABLE")) && *s) unreadable = s;
  if ((s = getenv("ZV_FAULT_NO_FLOCK")) && *s) no_flock = 1;
  const char* path = getenv("ZV_FAULT_COUNTER");
  if (path && *path) {
    int fd = real_open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_size < 8 && ftruncate(fd, 8) != 0) {
        close(fd);
        return;
      }
      void* m = mmap(NULL, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      close(fd);
      if (m != MAP_FAILED) counter = (volatile uint64_t*)m;
    }
  }
}

static int is_regular(int fd) {
  struct stat st;
  return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int flock(int fd, int operation) {
  setup();
  if (no_flock) {
    errno = ENOLCK;
    return -1;
  }
  static int (*real_flock)(int, int);
  if (!real_flock) real_flock = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  return real_flock(fd, operation);
}

ssize_t write(int fd, const void* buf, size_t n) {
  setup();
  if (counter == NULL || !is_regular(fd)) return real_write(fd, buf, n);
  const uint64_t k = ++*counter;
  if (kill_at > 0 && k == (uint64_t)kill_at) {
    if (n > 1) real_write(fd, buf, n / 2);
    kill(getpid(), SIGKILL);
  }
  if (fail_at > 0 && k == (uint64_t)fail_at) {
    errno = EIO;
    return -1;
  }
  if (disk_full_at > 0 && k >= (uint64_t)disk_full_at) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buf, n);
}

static int refused(const char* path, int flags) {
  if (unreadable == NULL || path == NULL) return 0;
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  if (strcasecmp(base, unreadable) != 0) return 0;
  errno = (flags & O_ACCMODE) == O_RDONLY ? EIO : EACCES;
  return 1;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  setup();
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (refused(path, flags)) return -1;
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  setup();
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (refused(path, flags)) return -1;
  return (real_open64 ? real_open64 : real_open)(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  setup();
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (refused(path, flags)) return -1;
  return real_openat(dirfd, path, flags, mode);
}
