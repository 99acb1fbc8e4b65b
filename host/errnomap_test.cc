/*
 * Runs both errno maps over one table, whose rows show where a failed exec answers differently
 * from a file call.
 */
#include "host/errnomap.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

TEST(ErrnoMap, FileCallsAndFailedExecs) {
  const struct {
    int err;
    int file_call;
    int exec;
  } cases[] = {
      {ENOENT, 2, 2},   {ENOTDIR, 3, 3},  {EMFILE, 4, 4},   {EACCES, 5, 5},   {ETXTBSY, 5, 5},
      {EBADF, 6, 6},    {EXDEV, 17, 17},  {ENOSPC, 101, 101}, {EROFS, 150, 150},
      {EINVAL, 1, 1},   {EIO, 162, 1},    {ENOMEM, 162, 8}, {E2BIG, 162, 10}, {ENOEXEC, 162, 11},
  };
  for (const auto& c : cases) {
    // The errno is printed on failure, as the loop alone would not tell which row broke.
    EXPECT_EQ(DosErrorOfErrno(c.err), c.file_call) << c.err;
    EXPECT_EQ(DosErrorOfFailedExec(c.err), c.exec) << c.err;
  }
}

}  // namespace
}  // namespace host
