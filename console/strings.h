// The string unit: small in-place operations on system strings (padding,
// trimming, centring, searching, replacing). A system string is a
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
// Removes leading / trailing characters equal to c.
void TrimLeftChar(std::string& s, char c);
void TrimRightChar(std::string& s, char c);
// Inserts t before position (beyond the end appends). Characters beyond
// maximum are dropped, from the end of s first, then from t.
void InsertText(std::string_view t, std::string& s, int position, int maximum);
// Appends t when s is shorter than maximum, cut at maximum.
void AppendText(std::string& s, std::string_view t, int maximum);
// s := t (cut at 255).
void AssignText(std::string& s, std::string_view t);
// t replaces the characters from position on; s is padded with blanks up to
// position - 1 first; the length becomes max(old, position + |t| - 1) <= 255.
void OverwriteText(std::string& s, std::string_view t, int position);
// s := count copies of c.
void FillText(std::string& s, char c, int count);
// Number of occurrences of c (any length of s).
int CountChar(std::string_view s, char c);
// Position of the n-th occurrence of c; 0 if n = 0 or there are fewer.
int PosOfNth(std::string_view s, char c, int n);
// Compares at most count characters of s1 from start1 with s2 from start2,
// ASCII case-blind; -1, 0 or 1; a prefix is smaller than the longer range.
int CompareText(std::string_view s1, std::string_view s2, int start1, int start2, int count);
// From position start on, the first count occurrences of from become to.
void ReplaceChar(std::string& s, char from, char to, int start, int count);
// From position start on, the first count non-overlapping occurrences of old
// become new_text (ASCII case-blind when case_blind); replacements that would
// take the string beyond maximum are not made.
void ReplaceText(std::string& s, std::string_view old, std::string_view new_text, int start,
                 int count, int maximum, bool case_blind);
// The n-th (1-based) word of s, words separated by runs of blanks; empty if
// there are fewer.
std::string WordOf(std::string_view s, int n);
// The characters up to the terminating zero byte, at most maximum of them.
std::string ZeroTermToText(const char* chars, int maximum);
// Removes count characters from position (fewer at the end). A position of 0
// counts as 1 and shortens the count by one.
void DeleteText(std::string& s, int position, int count);
// Up to count characters from position; empty beyond the end.
std::string CopyText(std::string_view s, int position, int count);
// s centred with blanks in width, as CentreText; s itself if not shorter.
std::string CentreCopy(std::string_view s, int width);

}  // namespace console
