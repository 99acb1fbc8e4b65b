/* The fixed yardstick of bench/run.sh: the least file work that any
 * transfer must do which leaves every return old or new after a crash and
 * all of them durable at its end. It does not follow the programs: for
 * each return of the list, in order, it
 *   - reads the ZUB return once (SRC/NAME.nUS);
 *   - writes its Asc file once (TGT/NAME.nAS, 4,158 bytes);
 *   - writes the compact ZUB return to a new temporary file, syncs it and
 *     renames it over the return;
 *   - reads the Asc file once;
 *   - writes the VEP return to a new temporary file, syncs it and renames
 *     it to TGT/NAME.nPR;
 * and at the end syncs each directory written (SRC and TGT) once.
 *   plaincopy SRC TGT < LIST
 * Each line of LIST is "NAME.nUS COMPACT VEP": the return's name and the
 * sizes the transfer gives its compact ZUB return and its VEP return.
 * Exits 1 at the first failure, naming it.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kAscSize = 4158, kMax = 1 << 20 };

static char buf[kMax];

static void die(const char* what, const char* file) {
  fprintf(stderr, "plaincopy: %s %s failed\n", what, file);
  exit(1);
}

/* Reads the whole file once (one read past its end shows the end). */
static void read_once(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open", path);
  if (read(fd, buf, sizeof buf) < 0) die("read", path);
  close(fd);
}

static void write_file(const char* path, long size, int sync) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die("create", path);
  if (write(fd, buf, (size_t)size) != size) die("write", path);
  if (sync && fsync(fd) != 0) die("fsync", path);
  if (close(fd) != 0) die("close", path);
}

/* New file beside `target`, synced, renamed over it. */
static void replace(const char* dir, const char* base, const char* target, long size) {
  char temp[8192];
  snprintf(temp, sizeof temp, "%s/%s.TMP", dir, base);
  write_file(temp, size, 1);
  if (rename(temp, target) != 0) die("rename", temp);
}

static void sync_dir(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) die("fsync", dir);
  close(fd);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: plaincopy SRC TGT < LIST\n");
    return 2;
  }
  const char* src = argv[1];
  const char* tgt = argv[2];
  memset(buf, 0x5A, sizeof buf);
  char line[512], name[256];
  long compact = 0, vep = 0;
  while (fgets(line, sizeof line, stdin)) {
    if (sscanf(line, "%255s %ld %ld", name, &compact, &vep) != 3) continue;
    size_t len = strlen(name);
    if (len < 3 || compact < 0 || vep < 0 || compact > kMax || vep > kMax) die("line", name);
    char base[256], zub[8192], asc[8192], pr[8192];
    snprintf(base, sizeof base, "%.*s", (int)(len - 4), name);
    snprintf(zub, sizeof zub, "%s/%s", src, name);
    snprintf(asc, sizeof asc, "%s/%.*sAS", tgt, (int)(len - 2), name);
    snprintf(pr, sizeof pr, "%s/%.*sPR", tgt, (int)(len - 2), name);
    read_once(zub);
    write_file(asc, kAscSize, 0);
    replace(src, base, zub, compact);
    read_once(asc);
    replace(tgt, base, pr, vep);
  }
  sync_dir(src);
  sync_dir(tgt);
  return 0;
}
