/*
 * Turns report text into CSV fields and into CR LF lines of limited width, appending the lines to
 * the caller's string. Wrap splits a paragraph at its line ends and passes each piece to
 * WrapParagraph, which chooses the breaks and writes through PutLine. Widths there are counted in
 * code page 437 bytes, one to a column, and the conversion to UTF-8 comes after the cut, so no
 * character is split. PutHostLine gets UTF-8 from the start and therefore counts characters.
 */
#include "handover/reporttext.h"

#include "host/codepage.h"

namespace handover {
namespace {

// One printable line of a paragraph: code page 437 shown as UTF-8 (other
// control bytes as their glyphs, which a printer and a terminal show
// without acting on them).
void PutLine(std::string_view pad, std::string_view cp437, std::string* out) {
  out->append(pad);
  out->append(host::Cp437ToUtf8(cp437));
  out->append("\r\n");
}

// A paragraph (from `at` in `p`, `n` characters) in lines of at most 80
// columns, broken at blanks that are not glued (a word longer than a line
// is cut); continuation lines are indented by `pad`.
void WrapParagraph(const Para& p, size_t at, size_t n, std::string_view pad, std::string* out) {
  std::string_view text = std::string_view(p.text).substr(at, n);
  bool first = true;
  for (;;) {
    // The first line brings its own indent in the text, so `pad` is taken off only for later
    // lines. The pad must be shorter than the line, or no room is left.
    const size_t room = static_cast<size_t>(kReportColumns) - (first ? 0 : pad.size());
    // An empty piece ends here too and gives a blank line.
    if (text.size() <= room) {
      PutLine(first ? "" : pad, text, out);
      return;
    }
    // The line ends at the last free blank that leaves a word on it.
    const size_t lead = text.find_first_not_of(' ');
    // The search starts at index `room` itself: a blank there leaves exactly `room` characters
    // before it, a full line.
    size_t cut = text.rfind(' ', room);
    while (cut != std::string_view::npos && cut > 0 && p.Glued(at + cut)) cut = text.rfind(' ', cut - 1);
    // A blank at or before the first word would leave only the indent on the line, so the text is
    // cut at full width instead.
    if (cut == std::string_view::npos || lead == std::string_view::npos || cut <= lead) cut = room;
    std::string_view line = text.substr(0, cut);
    while (line.size() > lead && line.back() == ' ') line.remove_suffix(1);
    PutLine(first ? "" : pad, line, out);
    text.remove_prefix(cut);
    // `at` moves along with `text`, because Glued expects positions in the whole paragraph.
    at += cut;
    // Blanks at a break are dropped, so the next line starts with a word right after its pad.
    while (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);
      ++at;
    }
    // Only blanks were left after the cut; no empty line is written for them.
    if (text.empty()) return;
    first = false;
  }
}

}  // namespace

std::string HostText(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    char32_t u = 0;
    const int n = host::DecodeUtf8(bytes, &u);
    if (n > 0) {
      out.append(bytes.substr(0, static_cast<size_t>(n)));
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      host::AppendUtf8(&out, 0xFFFD);
      // Drops a single byte, so that decoding can pick up again at the very next one.
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::string Quote(std::string_view utf8) {
  const bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quote) return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    // A quote inside the field is doubled, so that it does not end the field.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void Wrap(const Para& p, int indent, std::string* out) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  const std::string_view cp437 = p.text;
  size_t start = 0;
  // Runs at least once, so an empty text gives one blank line. A line end at the very end adds
  // none: "a\r\n" gives one line, "a\n\nb" three.
  do {
    size_t end = cp437.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = cp437.size();
    WrapParagraph(p, start, end - start, pad, out);
    if (end < cp437.size() && cp437[end] == '\r' && end + 1 < cp437.size() && cp437[end + 1] == '\n') ++end;
    start = end + 1;
  } while (start < cp437.size());
}

void PutHostLine(std::string_view utf8, std::string* out) {
  size_t start = 0;
  int count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted.
    if ((static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) continue;
    // Breaks only when an 81st character begins, so a text of exactly 80 is not followed by an
    // empty line.
    if (count == kReportColumns) {
      out->append(utf8.substr(start, i - start));
      out->append("\r\n");
      start = i;
      count = 0;
    }
    ++count;
  }
  out->append(utf8.substr(start));
  out->append("\r\n");
}

std::string Count(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string JoinReasons(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + "; " + std::string(b);
}

std::string_view WhatToDo(Outcome o) {
  switch (o) {
    case Outcome::kDamaged:
      return "it was left as it was; repair it in the ZUB program or put back your backup copy, then run "
             "transfer --skip-existing";
    case Outcome::kUnreadable:
      return "it was left as it was; make it readable (or put it back), then run transfer --skip-existing";
    case Outcome::kFailed:
      return "fix the cause, then run transfer --skip-existing; this run wrote no VEP return for it";
    case Outcome::kNotReached:
      return "fix the cause, then run transfer --skip-existing; this return has no VEP return yet";
    case Outcome::kSkipped:
      return "the line is not a return's bare name; nothing was done with it (run transfer to make a new "
             "list)";
    case Outcome::kNotListed:
      return "give it a DOS name (8 characters, a dot, 3) that no other return has in any letter case, or "
             "move it away, then run transfer --skip-existing";
    default:
      return "";
  }
}

}  // namespace handover
