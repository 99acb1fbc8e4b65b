// The text layout of the transfer report, apart from what it says: a
// host name's bytes as text, a CSV field's quoting, the printable
// report's paragraphs in lines of 80 columns (with the blanks between a
// label and its value held together), host text cut into such lines, and
// the words of counts, joined reasons and what to do per outcome.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handover/record.h"

namespace handover {

// The columns of a line of the printable report.
inline constexpr int kReportColumns = 80;

// The host's own bytes of a name as UTF-8: valid characters kept, any other
// byte as U+FFFD.
std::string HostText(std::string_view bytes);

// A CSV field of UTF-8 text, quoted when it holds a comma, a quote, a line
// end or a blank at either end (RFC 4180).
std::string Quote(std::string_view utf8);

// A paragraph of the printable report: its text and the blanks that must
// not end a line (those between a label and its value, so that the two
// start on one line).
struct Para {
  std::string text;
  std::vector<size_t> glue;  // positions in text, ascending

  Para() = default;
  // A plain text is a paragraph without glued blanks.
  Para(std::string t) : text(std::move(t)) {}  // NOLINT(google-explicit-constructor)
  Para(const char* t) : text(t) {}             // NOLINT(google-explicit-constructor)
  Para& Add(std::string_view t) {
    text += t;
    return *this;
  }
  // "label: value", its blanks padded to `width` columns held together,
  // and the blanks inside the label too: a label is never cut in two.
  Para& Field(std::string_view label, std::string_view value, size_t width = 0) {
    for (char c : label) {
      if (c == ' ') glue.push_back(text.size());
      text += c;
    }
    text += ':';
    do {
      glue.push_back(text.size());
      text += ' ';
    } while (text.size() < width);
    text += value;
    return *this;
  }
  bool Glued(size_t pos) const { return std::binary_search(glue.begin(), glue.end(), pos); }
};

// Printable lines (code page 437 shown as UTF-8, with CR LF) of at most
// 80 columns, broken at blanks that are not glued (a word longer than a
// line is cut); a line end inside the text (CR, LF or CR LF) ends a line;
// continuation lines are indented by `indent`.
void Wrap(const Para& p, int indent, std::string* out);

// A line of host text (UTF-8, no code page 437 form, e.g. a host path) in
// lines of at most 80 characters, cut where a line is full.
void PutHostLine(std::string_view utf8, std::string* out);

// "1 pass", "2 passes".
std::string Count(size_t n, std::string_view one, std::string_view many);
// The two reasons joined by "; " (either empty: the other).
std::string JoinReasons(std::string_view a, std::string_view b);
// What the preparer does about a return of this outcome ("" for none).
std::string_view WhatToDo(Outcome o);

}  // namespace handover
