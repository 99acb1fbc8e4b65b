// A whole file system in memory. See memfs.h.
#include "host/memfs.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Keeps a tree of shared nodes under root_ and answers file system calls on it with 0 or an errno
// value as the result; errno itself is not set. Path calls go through Walk, which resolves links
// and yields the parent directory, the last name and the node found there. Descriptor calls go
// through Find to an entry of open_, which holds the node itself, so a file stays readable and
// writable after its name is gone. Attach and Detach change directory entries together with link
// counts and directory times; the exchange form of Rename sets entries directly because its counts
// don't change.
constexpr unsigned kUmask = 022;
constexpr dev_t kDevice = 0x4d454d;
// Walk starts at depth 0 and adds one for each link, so a path may pass through 40 links and the
// 41st gives ELOOP. This is also what ends a cycle of links.
constexpr int kMaxLinks = 40;

// Empty and "." components are dropped, so "/a//./b/" gives {"a", "b"} and a relative path gives
// the same parts as an absolute one. ".." is kept, because only Walk knows which directory it
// leads back to.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    // find gives npos when no slash is left; min turns that into the end of the path, and i = j +
    // 1 then ends the loop.
    const size_t j = std::min(path.find('/', i), path.size());
    if (j > i && path.compare(i, j - i, ".") != 0) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The access mode is a field of values, not a set of bits: O_RDONLY is 0 and can't be tested with
// a plain &. O_RDWR satisfies both Writes and Reads.
bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }
bool Reads(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }

}  // namespace

// One file, directory or link, apart from its names. Hard links are several children entries that
// share one Node, so a change through one name shows through the others. The shared pointers
// decide how long it lives: entries, open descriptors and calls in progress.
struct MemFileSystem::Node {
  unsigned type = S_IFREG;  // S_IFREG, S_IFDIR or S_IFLNK
  unsigned mode = 0644;
  unsigned uid = 0, gid = 0;
  // Counts directory entries, not descriptors. It is 0 for an O_TMPFILE file before LinkOpen and
  // for a file whose last name was removed while it is still open.
  unsigned nlink = 0;
  uint64_t ino = 0;
  int64_t mtime_ns = 0;
  std::string data;  // a file's bytes, a link's target
  std::map<std::string, NodePtr> children;
};

MemFileSystem::MemFileSystem() : root_(NewNode(S_IFDIR, 0755)) { root_->nlink = 2; }
MemFileSystem::~MemFileSystem() = default;

// The node starts with no name and a link count of 0; Attach gives it the first one. The umask is
// not applied here, so callers that need it mask the mode first.
MemFileSystem::NodePtr MemFileSystem::NewNode(unsigned type, unsigned mode) {
  auto node = std::make_shared<Node>();
  node->type = type;
  node->mode = mode & 07777;
  node->uid = static_cast<unsigned>(::geteuid());
  node->gid = static_cast<unsigned>(::getegid());
  node->ino = next_ino_++;
  Touch(*node);
  return node;
}

void MemFileSystem::Touch(Node& node) {
  // The clock, but never twice the same time: each change is seen.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // If the clock stands still or steps back, the time still advances by one nanosecond: with
  // clock_ at 1000 and the host clock at 990, the result is 1001. Callers that compare
  // modification times can thus tell two quick writes apart.
  clock_ = std::max(clock_ + 1, int64_t{now.tv_sec} * 1000000000 + now.tv_nsec);
  node.mtime_ns = clock_;
}

void MemFileSystem::FillStat(const Node& node, struct stat* st) const {
  // Fields not set below, such as the access and change times, read as zero.
  std::memset(st, 0, sizeof *st);
  st->st_dev = kDevice;
  st->st_ino = static_cast<ino_t>(node.ino);
  st->st_mode = static_cast<mode_t>(node.type | node.mode);
  st->st_nlink = static_cast<nlink_t>(node.nlink);
  st->st_uid = static_cast<uid_t>(node.uid);
  st->st_gid = static_cast<gid_t>(node.gid);
  // A directory reports a fixed 4096 because its data is empty; a link reports the length of its
  // target.
  st->st_size = static_cast<off_t>(node.type == S_IFDIR ? 4096 : node.data.size());
  st->st_blksize = 4096;
  st->st_mtim.tv_sec = static_cast<time_t>(node.mtime_ns / 1000000000);
  st->st_mtim.tv_nsec = static_cast<long>(node.mtime_ns % 1000000000);
}

// An entry already under this name would be overwritten without its link count going down, so
// callers first make sure that the name is free or Detach it. The count is raised before the move,
// which leaves `node` empty.
void MemFileSystem::Attach(Node& dir, const std::string& name, NodePtr node) {
  ++node->nlink;
  dir.children[name] = std::move(node);
  Touch(dir);
}

// Removes the name only. The node goes when its last holder lets go, so a descriptor open on it
// keeps working.
void MemFileSystem::Detach(Node& dir, const std::string& name) {
  auto it = dir.children.find(name);
  if (it == dir.children.end()) return;
  --it->second->nlink;
  dir.children.erase(it);
  Touch(dir);
}

int MemFileSystem::Parent(const std::string& path, NodePtr* dir, std::string* name) {
  NodePtr node;
  return Walk(path, false, 0, dir, name, &node);
}

int MemFileSystem::Lookup(const std::string& path, bool follow, NodePtr* node) {
  NodePtr dir;
  std::string name;
  if (int err = Walk(path, follow, 0, &dir, &name, node); err != 0) return err;
  return *node == nullptr ? ENOENT : 0;
}

// Resolves one component at a time. `stack` holds the directories from the root to the current one
// and `names` their names, so the stack is one longer than names. A missing last component is a
// success with a null node, which lets creating calls use the parent and name; a missing earlier
// one is ENOENT. For the root, or a path ending in "..", the name stays empty.
int MemFileSystem::Walk(const std::string& path, bool follow, int depth, NodePtr* parent, std::string* name,
                        NodePtr* node) {
  if (depth > kMaxLinks) return ELOOP;
  const std::vector<std::string> parts = Components(path);
  std::vector<NodePtr> stack{root_};
  std::vector<std::string> names;
  *parent = root_;
  name->clear();
  *node = root_;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (parts[i] == "..") {
      // ".." at the root stays at the root, so "/../a" is "/a".
      if (stack.size() > 1) {
        stack.pop_back();
        names.pop_back();
      }
      *node = stack.back();
      continue;
    }
    const auto& dir = stack.back();
    if (dir->type != S_IFDIR) return ENOTDIR;
    auto it = dir->children.find(parts[i]);
    if (last) {
      *parent = dir;
      *name = parts[i];
    }
    if (it == dir->children.end()) {
      if (!last) return ENOENT;
      *node = nullptr;
      return 0;
    }
    const auto& child = it->second;
    if (child->type == S_IFLNK && (!last || follow)) {
      // A link restarts the walk from the root on a rebuilt path. For /a/l pointing to "../b" and
      // the path "/a/l/c", names is {"a"} and next becomes "/a/../b/c", so a relative target
      // counts from the directory that holds the link. The recursive call resets parent, name and
      // node, so they describe the target and not the link.
      std::string next = child->data.starts_with("/") ? child->data : "/";
      if (!child->data.starts_with("/")) {
        for (const std::string& n : names) next += n + "/";
        next += child->data;
      }
      for (size_t k = i + 1; k < parts.size(); ++k) next += "/" + parts[k];
      return Walk(next, follow, depth + 1, parent, name, node);
    }
    if (last) {
      *node = child;
      return 0;
    }
    stack.push_back(child);
    names.push_back(parts[i]);
  }
  return 0;
}

MemFileSystem::OpenFile* MemFileSystem::Find(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

// EEXIST from MakeDir is expected for directories already there and is ignored. An existing file
// is truncated and rewritten in place, so it keeps its node and hard links but gets a new
// modification time. Failures are not reported.
void MemFileSystem::Put(const std::string& path, const std::string& content) {
  const std::vector<std::string> parts = Components(path);
  std::string at;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    at += "/" + parts[i];
    MakeDir(at, 0755);
  }
  int fd = -1;
  if (Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, &fd) != 0) return;
  size_t put = 0;
  Write(fd, content.data(), content.size(), &put);
  Close(fd);
}

// The target is stored as given and need not exist. Nothing happens when the name is taken or its
// directory can't be reached.
void MemFileSystem::Symlink(const std::string& target, const std::string& path) {
  NodePtr dir;
  std::string name;
  if (Parent(path, &dir, &name) != 0 || dir == nullptr || name.empty() || dir->children.count(name) != 0) return;
  NodePtr link = NewNode(S_IFLNK, 0777);
  link->data = target;
  Attach(*dir, name, link);
}

std::string MemFileSystem::Content(const std::string& path) {
  NodePtr node;
  return Lookup(path, true, &node) == 0 && node->type == S_IFREG ? node->data : std::string();
}

int MemFileSystem::Open(const std::string& path, int flags, unsigned mode, int* fd) {
  *fd = -1;
  NodePtr node;
  // O_TMPFILE includes the O_DIRECTORY bit on Linux, so all its bits must match; a nonzero test
  // would also catch a plain directory open. Here `path` names the directory, and the new file is
  // held by its descriptor alone until LinkOpen.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (int err = Lookup(path, true, &node); err != 0) return err;
    if (node->type != S_IFDIR) return ENOTDIR;
    node = NewNode(S_IFREG, mode & ~kUmask);  // unnamed until linked
  } else {
    NodePtr dir;
    std::string name;
    // The first walk stops at a link in last place so that O_EXCL and O_NOFOLLOW can refuse it,
    // even when it dangles. Only then does a second walk follow it. With a dangling link that walk
    // leaves dir and name at the missing target, so O_CREAT makes the target and the link stays.
    if (int err = Walk(path, false, 0, &dir, &name, &node); err != 0) return err;
    if (node != nullptr && node->type == S_IFLNK) {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
      if (flags & O_NOFOLLOW) return ELOOP;
      if (int err = Walk(path, true, 0, &dir, &name, &node); err != 0) return err;
    }
    if (node != nullptr) {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
      if ((flags & O_DIRECTORY) && node->type != S_IFDIR) return ENOTDIR;
      if (node->type == S_IFDIR && Writes(flags)) return EISDIR;
      // Only the owner bits count, since new nodes belong to the running user, and root passes. A
      // file created by this call skips the check: O_CREAT with mode 0400 still gives a writable
      // descriptor.
      if (::geteuid() != 0 && ((Writes(flags) && !(node->mode & S_IWUSR)) || (Reads(flags) && !(node->mode & S_IRUSR))))
        return EACCES;
      if ((flags & O_TRUNC) && node->type == S_IFREG && Writes(flags)) {
        node->data.clear();
        Touch(*node);
      }
    } else {
      if (!(flags & O_CREAT) || name.empty()) return ENOENT;
      node = NewNode(S_IFREG, mode & ~kUmask);
      Attach(*dir, name, node);
    }
  }
  *fd = next_fd_++;
  open_[*fd] = {node, 0, flags};
  return 0;
}

int MemFileSystem::Close(int fd) {
  if (open_.erase(fd) == 0) return EBADF;
  // Closing drops the locks held through this descriptor. The test compares descriptors and
  // doesn't touch the node pointer, which may be dangling once the entry in open_ is erased.
  std::erase_if(locks_, [fd](const auto& l) { return l.second == fd; });
  return 0;
}

// Leaves the descriptor's offset alone. A read at or past the end succeeds with 0 bytes, and one
// across the end is short: 10 bytes asked at offset 3 of a 5-byte file give 2.
int MemFileSystem::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  OpenFile* f = Find(fd);
  if (f == nullptr || !Reads(f->flags)) return EBADF;
  if (f->node->type == S_IFDIR) return EISDIR;
  const std::string& data = f->node->data;
  // Must come before the cast below, where a negative offset would become a huge one and look like
  // the end of the file.
  if (offset < 0) return EINVAL;
  if (static_cast<size_t>(offset) >= data.size()) return 0;
  *got = std::min(n, data.size() - static_cast<size_t>(offset));
  std::memcpy(buf, data.data() + offset, *got);
  return 0;
}

int MemFileSystem::Read(int fd, void* buf, size_t n, size_t* got) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  const int err = ReadAt(fd, buf, n, f->offset, got);
  // ReadAt zeroes *got before it can fail, so a failed read doesn't move the offset.
  f->offset += static_cast<int64_t>(*got);
  return err;
}

int MemFileSystem::Write(int fd, const void* buf, size_t n, size_t* put) {
  *put = 0;
  OpenFile* f = Find(fd);
  if (f == nullptr || !Writes(f->flags)) return EBADF;
  std::string& data = f->node->data;
  // Done at each write, so an appending descriptor lands at the current end even if another one
  // has made the file longer or a Seek moved it.
  if (f->flags & O_APPEND) f->offset = static_cast<int64_t>(data.size());
  const size_t at = static_cast<size_t>(f->offset);
  // Only growth uses free space, so overwriting existing bytes works on a full disk. With an empty
  // file, 6 bytes to write and 3 free, grows is 6 and fits is 6 - (6 - 3) = 3: a short write that
  // succeeds. The next attempt fits nothing and gives ENOSPC.
  const size_t grows = at + n > data.size() ? at + n - data.size() : 0;
  const size_t fits = grows <= free_bytes_ ? n : n - (grows - static_cast<size_t>(free_bytes_));
  if (fits == 0 && n > 0) return ENOSPC;
  if (at + fits > data.size()) {
    // Charged before the resize, which changes the size this is computed from.
    free_bytes_ -= at + fits - data.size();
    data.resize(at + fits);
  }
  std::memcpy(data.data() + at, buf, fits);
  f->offset += static_cast<int64_t>(fits);
  *put = fits;
  Touch(*f->node);
  return 0;
}

int MemFileSystem::Seek(int fd, int64_t offset) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  if (offset < 0) return EINVAL;
  f->offset = offset;
  return 0;
}

int MemFileSystem::Sync(int fd) { return Find(fd) == nullptr ? EBADF : 0; }
int MemFileSystem::Block(int fd) { return Find(fd) == nullptr ? EBADF : 0; }

int MemFileSystem::FileStat(int fd, struct stat* st) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  FillStat(*f->node, st);
  return 0;
}

int MemFileSystem::FileChmod(int fd, unsigned mode) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  // Leaves the modification time alone, as POSIX does for a mode change. Descriptors already open
  // keep the access they were opened with.
  f->node->mode = mode & 07777;
  return 0;
}

// A negative uid or gid leaves that one as it is. Without root, only the current owner and the
// effective group are accepted; both are checked before either is set, so a refusal changes
// nothing.
int MemFileSystem::FileChown(int fd, long uid, long gid) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  const bool root = ::geteuid() == 0;
  if (!root && ((uid >= 0 && uid != static_cast<long>(f->node->uid)) || (gid >= 0 && gid != ::getegid())))
    return EPERM;
  if (uid >= 0) f->node->uid = static_cast<unsigned>(uid);
  if (gid >= 0) f->node->gid = static_cast<unsigned>(gid);
  return 0;
}

// Gives an open file a name, the second half of the O_TMPFILE scheme: its link count goes from 0
// to 1. An existing name is not replaced, and a link there counts as existing even if it dangles.
int MemFileSystem::LinkOpen(int fd, const std::string& path) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  NodePtr dir, node;
  std::string name;
  if (int err = Walk(path, false, 0, &dir, &name, &node); err != 0) return err;
  if (node != nullptr) return EEXIST;
  if (name.empty()) return ENOENT;
  Attach(*dir, name, f->node);
  return 0;
}

int MemFileSystem::Lock(int fd) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return EBADF;
  // emplace leaves an existing entry as it is, so the first holder keeps the lock. Locking again
  // through the same descriptor succeeds, while a second descriptor on the same node gets
  // EWOULDBLOCK, even within one process. The holder's entry in open_ keeps the node alive, so its
  // address can't pass to a new node meanwhile.
  auto [it, made] = locks_.emplace(f->node.get(), fd);
  return made || it->second == fd ? 0 : EWOULDBLOCK;
}

int MemFileSystem::Stat(const std::string& path, struct stat* st) {
  NodePtr node;
  if (int err = Lookup(path, true, &node); err != 0) return err;
  FillStat(*node, st);
  return 0;
}

int MemFileSystem::LinkStat(const std::string& path, struct stat* st) {
  NodePtr node;
  if (int err = Lookup(path, false, &node); err != 0) return err;
  FillStat(*node, st);
  return 0;
}

int MemFileSystem::Access(const std::string& path, int amode) {
  NodePtr node;
  if (int err = Lookup(path, true, &node); err != 0) return err;
  // Root may read and write regardless of the mode, but needs at least one execute bit for X_OK:
  // 0644 gives EACCES, 0100 passes.
  if (::geteuid() == 0) return (amode & X_OK) && !(node->mode & 0111) ? EACCES : 0;
  if (((amode & R_OK) && !(node->mode & S_IRUSR)) || ((amode & W_OK) && !(node->mode & S_IWUSR)) ||
      ((amode & X_OK) && !(node->mode & S_IXUSR)))
    return EACCES;
  return 0;
}

int MemFileSystem::Chmod(const std::string& path, unsigned mode) {
  NodePtr node;
  if (int err = Lookup(path, true, &node); err != 0) return err;
  node->mode = mode & 07777;
  return 0;
}

// Neither last component is followed, so a link is itself moved or replaced. The tests for an
// existing target come before the first change, so a refused rename leaves the tree as it was.
int MemFileSystem::Rename(const std::string& from, const std::string& to, RenameHow how) {
  NodePtr fdir, fnode, tdir, tnode;
  std::string fname, tname;
  if (int err = Walk(from, false, 0, &fdir, &fname, &fnode); err != 0) return err;
  if (fnode == nullptr || fname.empty()) return ENOENT;
  if (int err = Walk(to, false, 0, &tdir, &tname, &tnode); err != 0) return err;
  if (tname.empty()) return EBUSY;
  if (how == RenameHow::kExchange) {
    if (tnode == nullptr) return ENOENT;
    // Each node loses one name and gains one, so the link counts stay right without Attach and
    // Detach.
    fdir->children[fname] = tnode;
    tdir->children[tname] = fnode;
    Touch(*fdir);
    Touch(*tdir);
    return 0;
  }
  // Both paths lead to one file, either as the same name or as two hard links. Without this
  // return, renaming a path to itself would attach the name and then detach it, losing the file.
  if (tnode == fnode) return 0;
  if (tnode != nullptr) {
    if (how == RenameHow::kNoReplace) return EEXIST;
    if (fnode->type == S_IFDIR && tnode->type != S_IFDIR) return ENOTDIR;
    if (fnode->type != S_IFDIR && tnode->type == S_IFDIR) return EISDIR;
    if (tnode->type == S_IFDIR && !tnode->children.empty()) return ENOTEMPTY;
    Detach(*tdir, tname);
  }
  Attach(*tdir, tname, fnode);
  Detach(*fdir, fname);
  return 0;
}

int MemFileSystem::Link(const std::string& from, const std::string& to) {
  NodePtr fnode, tdir, tnode;
  // Not followed, so linking to a symbolic link gives a second name to the link and not to its
  // target.
  if (int err = Lookup(from, false, &fnode); err != 0) return err;
  if (fnode->type == S_IFDIR) return EPERM;
  std::string tname;
  if (int err = Walk(to, false, 0, &tdir, &tname, &tnode); err != 0) return err;
  if (tnode != nullptr) return EEXIST;
  Attach(*tdir, tname, fnode);
  return 0;
}

int MemFileSystem::Unlink(const std::string& path) {
  NodePtr dir, node;
  std::string name;
  if (int err = Walk(path, false, 0, &dir, &name, &node); err != 0) return err;
  if (node == nullptr) return ENOENT;
  if (node->type == S_IFDIR) return EISDIR;
  Detach(*dir, name);
  return 0;
}

// Names are looked up in the open node and not through a path, so renaming the directory doesn't
// send later calls elsewhere. Names that could lead out of it, such as ".." or "a/b", give EINVAL.
int MemFileSystem::DirOf(int dir_fd, const std::string& name, NodePtr* dir) {
  OpenFile* f = Find(dir_fd);
  if (f == nullptr) return EBADF;
  if (f->node->type != S_IFDIR) return ENOTDIR;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return EINVAL;
  *dir = f->node;
  return 0;
}

int MemFileSystem::OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) {
  *fd = -1;
  NodePtr dir;
  if (int err = DirOf(dir_fd, name, &dir); err != 0) return err;
  const auto it = dir->children.find(name);
  NodePtr node = it == dir->children.end() ? nullptr : it->second;
  if (node != nullptr) {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
    // Links are not followed here: O_NOFOLLOW gets the usual ELOOP, and a caller that wanted the
    // target gets EINVAL.
    if (node->type == S_IFLNK) return (flags & O_NOFOLLOW) ? ELOOP : EINVAL;
    if (node->type == S_IFDIR && Writes(flags)) return EISDIR;
  } else {
    if (!(flags & O_CREAT)) return ENOENT;
    node = NewNode(S_IFREG, mode & ~kUmask);
    Attach(*dir, name, node);
  }
  *fd = next_fd_++;
  open_[*fd] = {node, 0, flags};
  return 0;
}

int MemFileSystem::LinkStatAt(int dir_fd, const std::string& name, struct stat* st) {
  NodePtr dir;
  if (int err = DirOf(dir_fd, name, &dir); err != 0) return err;
  const auto it = dir->children.find(name);
  if (it == dir->children.end()) return ENOENT;
  FillStat(*it->second, st);
  return 0;
}

int MemFileSystem::UnlinkAt(int dir_fd, const std::string& name) {
  NodePtr dir;
  if (int err = DirOf(dir_fd, name, &dir); err != 0) return err;
  const auto it = dir->children.find(name);
  if (it == dir->children.end()) return ENOENT;
  if (it->second->type == S_IFDIR) return EISDIR;
  Detach(*dir, name);
  return 0;
}

int MemFileSystem::MakeDir(const std::string& path, unsigned mode) {
  NodePtr dir, node;
  std::string name;
  if (int err = Walk(path, false, 0, &dir, &name, &node); err != 0) return err;
  if (node != nullptr) return EEXIST;
  Attach(*dir, name, NewNode(S_IFDIR, mode & ~kUmask));
  return 0;
}

int MemFileSystem::MakeTempDir(std::string* path_template) {
  if (!path_template->ends_with("XXXXXX")) return EINVAL;
  const size_t at = path_template->size() - 6;
  for (uint64_t n = next_ino_;; ++n) {
    // Each letter takes the number shifted by five more bits, modulo 26. For n = 40 the first is
    // 40 % 26 = 14, "o", the second is 1, "b", and the rest are "a": "obaaaa".
    for (size_t i = 0; i < 6; ++i) (*path_template)[at + i] = "abcdefghijklmnopqrstuvwxyz"[(n >> (5 * i)) % 26];
    const int err = MakeDir(*path_template, 0700);
    // Only a taken name is worth another try. Other errors, such as a missing parent, would come
    // back for each n and the loop would not end.
    if (err != EEXIST) return err;
  }
}

// Detaching the top node is enough, since the nodes below go with it unless something else holds
// them. A missing path counts as removed, a link in last place is removed without its target, and
// the root, which has no name, stays.
int MemFileSystem::RemoveTree(const std::string& path) {
  NodePtr dir, node;
  std::string name;
  if (int err = Walk(path, false, 0, &dir, &name, &node); err != 0) return err == ENOENT ? 0 : err;
  if (node != nullptr && !name.empty()) Detach(*dir, name);
  return 0;
}

int MemFileSystem::ListDir(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  NodePtr node;
  if (int err = Lookup(dir, true, &node); err != 0) return err;
  if (node->type != S_IFDIR) return ENOTDIR;
  // The map gives the names in byte order, upper case before lower case, without "." and "..".
  for (const auto& [name, child] : node->children) names->push_back(name);
  return 0;
}

int MemFileSystem::SyncDir(const std::string& dir) {
  NodePtr node;
  if (int err = Lookup(dir, true, &node); err != 0) return err;
  return node->type == S_IFDIR ? 0 : ENOTDIR;
}

// There is one count for the whole tree; the path only has to exist.
int MemFileSystem::FreeBytes(const std::string& path, uint64_t* bytes) {
  NodePtr node;
  if (int err = Lookup(path, true, &node); err != 0) return err;
  *bytes = free_bytes_;
  return 0;
}

int MemFileSystem::HasDefaultAcl(const std::string&, bool* has) {
  *has = false;
  return 0;
}

int MemFileSystem::CurrentDir(std::string* dir) {
  dir->assign(1, '/');
  return 0;
}

std::string MemFileSystem::GetEnv(const std::string& name) {
  auto it = env_.find(name);
  return it == env_.end() ? std::string() : it->second;
}

}  // namespace host
