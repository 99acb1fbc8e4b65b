// Directories and their searches. See dosdirs.h.
#include "host/dosdirs.h"

#include <unistd.h>

#include <cerrno>

#include "host/codepage.h"
#include "host/dirsearch.h"
#include "host/dos.h"
#include "host/dosname.h"
#include "host/errnomap.h"

namespace host {

// Makes one directory; the parent must already resolve. The parent's index is opened for change
// before the host is touched, and the new name is entered only once MakeDir has succeeded, so a
// failed call adds no name that the disk lacks.
int MakeDirectory(DosState& s, std::string_view path) {
  std::string hp, dir, name;
  bool exists = false;
  if (path.empty()) return dos_error::kPathNotFound;
  if (int rc = s.paths.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
  if (exists) return dos_error::kAccessDenied;  // the name is taken (in any case)
  DirIndex::Names* index = s.dirs.BeginChange(dir);
  s.Changed(hp);
  if (int err = s.fs.MakeDir(hp, 0777); err != 0)
    return err == ENOENT ? dos_error::kPathNotFound : DosErrorOfErrno(err);
  s.dirs.EndChange(index, dir, name, std::string());
  // A resolution through this directory may now find the new name exactly.
  s.paths.ForgetBelow(dir);
  return dos_error::kOk;
}

// Splits `prefix` into a directory and the start of a name, then has the host pick the rest of the
// name. `*path` receives the host path, not a DOS one, and stays empty on any failure.
int MakeTempDirectory(DosState& s, std::string_view prefix, std::string* path) {
  path->clear();
  std::string_view rest = prefix;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  // With no separator the directory is just the drive, if given: "C:AB" splits into "C:" and "AB".
  // For "C:\TMP\AB" the cut is at 4 in "\TMP\AB", so the first 2 + 4 + 1 = 7 characters,
  // "C:\TMP\", are the directory.
  std::string_view dir_part = prefix.substr(0, prefix.size() - rest.size());
  std::string_view name_part = rest;
  if (cut != std::string_view::npos) {
    dir_part = prefix.substr(0, prefix.size() - rest.size() + cut + 1);
    name_part = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = s.Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsHostDirectory(s.fs, hdir)) return dos_error::kPathNotFound;
  const std::string name = HostComponent(name_part) + "XXXXXX";
  std::string tmpl = JoinHostPath(hdir, name);
  DirIndex::Names* index = s.dirs.BeginChange(hdir);
  if (int err = s.fs.MakeTempDir(&tmpl); err != 0)  // mode 0700
    return err == ENOENT ? dos_error::kPathNotFound : DosErrorOfErrno(err);
  // The host fills in the six X's in place, so the length is unchanged and the tail of `tmpl` is
  // the final name: for "AB" its last 8 characters.
  s.dirs.EndChange(index, hdir, tmpl.substr(tmpl.size() - name.size()), std::string());
  *path = std::move(tmpl);
  return dos_error::kOk;
}

// Best effort: a file that can't be examined or unlinked is skipped and not counted, and the call
// still returns kOk. Only resolving or listing the directory can fail it.
int RemoveLeftovers(DosState& s, std::string_view dir, int* removed) {
  *removed = 0;
  std::string hp;
  if (int rc = s.Resolve(dir.empty() ? std::string_view(".") : dir, &hp); rc != 0) return rc;
  std::vector<std::string> names;
  if (int err = s.fs.ListDir(HostDirArg(hp), &names); err != 0) return DosErrorOfErrno(err);
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    if (!IsFreshName(name)) continue;
    const std::string path = JoinHostPath(hp, name);
    struct stat st;
    // LinkStat looks at the entry itself, so a symbolic link is passed over, as are directories
    // and files of another user.
    if (s.fs.LinkStat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (s.fs.Unlink(path) == 0) ++*removed;
  }
  if (*removed > 0) s.Changed(hp);
  return dos_error::kOk;
}

// A tree that is already absent counts as removed, so a repeated call succeeds.
int RemoveTree(DosState& s, std::string_view path) {
  if (path.empty()) return dos_error::kPathNotFound;
  std::string hp;
  if (int rc = s.Resolve(path, &hp); rc != 0) return rc == dos_error::kPathNotFound ? 0 : rc;
  struct stat st;
  if (int err = s.fs.LinkStat(hp, &st); err != 0) return err == ENOENT ? dos_error::kOk : DosErrorOfErrno(err);
  // The parent's index loses the name; what was remembered of the tree
  // itself goes (a scratch tree made and removed for each return must not
  // cost the other directories their indexes).
  const size_t cut = hp.find_last_of('/');
  // "/a/b" gives parent "/a", "/a" gives "/", and a bare "a" gives an empty parent.
  const std::string parent = cut == std::string::npos ? std::string() : (cut == 0 ? "/" : hp.substr(0, cut));
  const std::string name = cut == std::string::npos ? hp : hp.substr(cut + 1);
  DirIndex::Names* index = s.dirs.BeginChange(parent);
  s.Changed(hp);
  const int err = s.fs.RemoveTree(hp);  // removes symbolic links, never follows them
  // Done before the error is checked, because a failed removal may still have deleted part of the
  // tree.
  s.dirs.ForgetBelow(hp);
  s.paths.ForgetBelow(hp);
  if (err != 0) {
    s.dirs.Clear();  // removed in part: read again where needed
    return DosErrorOfErrno(err);
  }
  // The caches were changed since BeginChange, so the pointer is used only if it is still held.
  if (s.dirs.Holds(index))
    s.dirs.EndChange(index, parent, std::string(), name);
  return dos_error::kOk;
}

// The record is emptied first, so an early error leaves no matches from a previous search in it.
int FindFirst(DosState& s, std::string_view pattern, uint8_t search_attr, SearchRec* rec) {
  rec->name.clear();
  rec->attr = 0;
  rec->size = 0;
  rec->pending.clear();
  rec->pending_attr.clear();
  rec->pending_size.clear();
  std::string_view rest = pattern;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  std::string dir_part = std::string(pattern.substr(0, pattern.size() - rest.size()));
  std::string_view name_pat = rest;
  if (cut != std::string_view::npos) {
    dir_part += std::string(rest.substr(0, cut + 1));
    name_pat = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = s.Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsHostDirectory(s.fs, hdir)) return dos_error::kPathNotFound;
  return SearchHostDirectory(hdir, name_pat, search_attr, rec, s.fs);
}

// Returns -1 for another drive or a failed query, otherwise the byte count as DosFreeSpaceCount
// reports it.
int64_t FreeSpace(DosState& s, std::string_view path) {
  std::string_view rest = path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return -1;
  std::string hp;
  if (s.Resolve(path, &hp) != 0) {
    hp = rest.empty() || !IsDosSeparator(rest.front()) ? "." : "/";
  }
  // A directory that does not exist yet lives on the file system of its
  // nearest existing ancestor.
  while (!IsHostDirectory(s.fs, hp)) {
    // Drops one component a turn: "x/y" becomes "x", then "." when no slash is left.
    size_t cut = hp.find_last_of('/');
    if (cut == std::string::npos) {
      hp = ".";
      break;
    }
    hp = cut == 0 ? "/" : hp.substr(0, cut);
  }
  uint64_t bytes = 0;
  if (s.fs.FreeBytes(hp, &bytes) != 0) return -1;
  return DosFreeSpaceCount(bytes);
}

int CurrentDir(DosState& s, char drive, std::string* dir) {
  if (drive != 0 && AsciiUpper(drive) != 'C') return dos_error::kInvalidDrive;
  std::string cwd;
  if (int err = s.fs.CurrentDir(&cwd); err != 0) return DosErrorOfErrno(err);
  std::string cp;
  // A path with no CP437 form is returned in its host bytes rather than failing the call.
  if (!HostToCp437(cwd, &cp)) cp = cwd;
  for (char& c : cp)
    if (c == '/') c = '\\';
  *dir = "C:" + cp;
  return dos_error::kOk;
}

}  // namespace host
