/* The least file work a transfer can do, as a yardstick for bench/run.sh:
 * it reads a plan from standard input, one operation a line, and does
 * exactly that with plain system calls:
 *   r FILE            read the whole file once
 *   w FILE SIZE       create FILE and write SIZE bytes in one write
 *   s FILE            fsync FILE
 *   m FROM TO         rename FROM over TO, then fsync the directory (the
 *                     atomic replace of a saved file)
 * Exits 1 at the first failure, naming it.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char* buf;
static size_t cap;

static void need(size_t n) {
  if (n <= cap) return;
  cap = n;
  buf = realloc(buf, cap);
  if (buf == NULL) {
    fprintf(stderr, "plaincopy: out of memory\n");
    exit(1);
  }
  memset(buf, 0x5A, cap);
}

static void die(const char* what, const char* file) {
  fprintf(stderr, "plaincopy: %s %s failed\n", what, file);
  exit(1);
}

int main(void) {
  char line[8192], a[4096], b[4096];
  need(1 << 16);
  while (fgets(line, sizeof line, stdin)) {
    long size = 0;
    if (line[0] == 'r' && sscanf(line, "r %4095s", a) == 1) {
      int fd = open(a, O_RDONLY);
      if (fd < 0) die("open", a);
      struct stat st;
      if (fstat(fd, &st) != 0) die("stat", a);
      need((size_t)st.st_size + 1);
      if (read(fd, buf, (size_t)st.st_size + 1) != st.st_size) die("read", a);
      close(fd);
    } else if (line[0] == 'w' && sscanf(line, "w %4095s %ld", a, &size) == 2) {
      int fd = open(a, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) die("create", a);
      need((size_t)size);
      if (write(fd, buf, (size_t)size) != size) die("write", a);
      close(fd);
    } else if (line[0] == 's' && sscanf(line, "s %4095s", a) == 1) {
      int fd = open(a, O_RDONLY);
      if (fd < 0 || fsync(fd) != 0) die("fsync", a);
      close(fd);
    } else if (line[0] == 'm' && sscanf(line, "m %4095s %4095s", a, b) == 2) {
      if (rename(a, b) != 0) die("rename", a);
      char* cut = strrchr(b, '/');
      if (cut) *cut = 0;
      int dfd = open(cut ? b : ".", O_RDONLY | O_DIRECTORY);
      if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
      }
    }
  }
  return 0;
}
