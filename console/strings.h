// The string unit: small in-place operations on system strings (padding,
// trimming, centring, counting, replacing characters). A system string is a
// std::string of code page 437 bytes treated as string[255]: positions count
// from 1, a position of 0 counts as 1, and in-place operations never let the
// string grow beyond 255 characters (or the maximum they are given).
#pragma once
#include <string>
#include <string_view>

namespace console {

constexpr int kMaxText = 255;

// a-z to A-Z (ASCII letters only).
void UpperCaseText(std::string& s);
// Pads to width with fill when shorter: left padding (width - length) div 2,
// right padding the rest.
void CentreText(std::string& s, char fill, int width);
// Pads on the left with fill to width when shorter.
void RightAlignText(std::string& s, char fill, int width);
// Pads on the right with fill to width when shorter.
void PadRight(std::string& s, char fill, int width);
// Removes trailing characters equal to c.
void TrimRightChar(std::string& s, char c);
// Inserts t before position (beyond the end appends). Characters beyond
// maximum are dropped, from the end of s first, then from t.
void InsertText(std::string_view t, std::string& s, int position, int maximum);
// t replaces the characters from position on; s is padded with blanks up to
// position - 1 first; the length becomes max(old, position + |t| - 1) <= 255.
void OverwriteText(std::string& s, std::string_view t, int position);
// Number of occurrences of c (any length of s).
int CountChar(std::string_view s, char c);
// From position start on, the first count occurrences of from become to.
void ReplaceChar(std::string& s, char from, char to, int start, int count);
// The n-th (1-based) word of s, words separated by runs of blanks; empty if
// there are fewer.
std::string WordOf(std::string_view s, int n);
// s centred with blanks in width, as CentreText; s itself if not shorter.
std::string CentreCopy(std::string_view s, int width);

}  // namespace console
