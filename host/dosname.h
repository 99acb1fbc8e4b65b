// DOS names and paths as text: 8.3 names and their wildcards, the national
// upper case of typed text, the pieces of a DOS path (drive, separators,
// last component), the host spelling of one name component and the joining
// of host paths. Pure functions: nothing here touches the file system.
#pragma once
#include <string>
#include <string_view>

#include "host/ascii.h"

namespace host {

// DOS 8.3 wildcard match, field by field on the blank-padded name (8) and
// extension (3): "?" matches any character, padding included; "*" ends its
// field ("*" matches only names without extension, "*.*" matches all).
// Both are compared upper-cased (ASCII letters).
bool DosWildcardMatch(std::string_view pattern, std::string_view name);
// A valid DOS 8.3 name: 1-8 name characters, optionally "." and 1-3
// extension characters, none of them blank, "." or a forbidden character.
bool IsValidDosName(std::string_view name);
// The national upper case of one code page 437 character, as the country
// table of DOS gives it: a-z to A-Z, 81h..A7h by their capitals or plain
// letters (e.g. 84h "ä" -> 8Eh "Ä", 8Ah "è" -> "E"), all others unchanged.
char DosUpCase(char c);
// A name as the line editor's upper-casing leaves it (DosUpCase on each
// code page 437 character).
std::string NationalUpper(std::string_view cp437);

// Only ASCII characters (ASCII letter case: host/ascii.h).
bool IsAscii(std::string_view s);

// "\" and "/" both separate the components of a DOS path.
bool IsDosSeparator(char c);
// Splits off the drive: 0 = no drive given; otherwise the upper-case letter.
char SplitDrive(std::string_view* path);
// Splits a DOS path into its directory text (drive and separators kept,
// empty for a bare name) and its last component; false where the last
// component is missing, "." or "..", which only a walk of every component
// resolves.
bool SplitLast(std::string_view path, std::string_view* dir_text, std::string_view* last);
// Host spelling of one DOS name component (code page 437 -> UTF-8; ASCII
// as it is).
std::string HostComponent(std::string_view dos);

// `name` inside host directory `base` (empty = the working directory).
std::string JoinHostPath(const std::string& base, const std::string& name);
// A host directory as a system call takes it: "." for the working directory.
const char* HostDirArg(const std::string& dir);
// True for `path` itself and every host path inside it ("" is the working
// directory: every relative path).
bool IsBelow(const std::string& path, const std::string& dir);

}  // namespace host
