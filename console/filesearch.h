// File search: the existence test for a file or directory and the search
// for a program along the search order (the running program's own
// directory, then every entry of PATH; never the current directory first,
// where a file planted among the data would run instead). Holds no state.
#pragma once
#include <string>
#include <string_view>

#include "host/dos.h"

namespace console {

class FileSearch {
 public:
  explicit FileSearch(host::Dos& dos) : dos_(dos) {}
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // True when the name is not empty and names an existing file or
  // directory; an empty name is false without asking the file system.
  bool FileExists(std::string_view name);

  // Finds a program: a name with a directory part there only; a bare name
  // in the directory of the running program, then in each non-empty entry
  // of PATH (separated by ":"). A DOS program name ending in ".EXE" (any
  // case) also finds the host program without that extension. Only
  // executable files count. False, with *full = name, when there is none.
  bool FindOnPath(std::string_view name, std::string* full);

 private:
  // The candidate itself, or its host form without ".EXE".
  bool ProgramAt(const std::string& candidate, std::string* found);
  host::Dos& dos_;
};

}  // namespace console
