// Code page 437, the character set inside the system (screen cells, names,
// tax data texts), and UTF-8, the host's: the glyph table and the one
// UTF-8 decoder and encoder every conversion between the two goes through.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Code page 437 byte -> Unicode code point (the PC glyphs: 00h blank,
// 01h "☺" ... 1Fh "▼", 7Fh "⌂", box drawing, FEh "■").
char32_t Cp437ToUnicode(uint8_t c);
// Every byte as its glyph, in UTF-8 (screen cells).
std::string Cp437ToUtf8(std::string_view cp437);
// Text for the host (lines on standard output, host names): bytes below
// 80h stay as they are, the others become their UTF-8 glyphs.
std::string Cp437TextToUtf8(std::string_view cp437);
// Unicode code point -> code page 437 byte; 0 when it has none. Printable
// ASCII maps to itself, the glyphs above to their bytes (ä -> 84h).
uint8_t UnicodeToCp437(char32_t u);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string* out, char32_t u);
// Decodes one UTF-8 character from the start of s: its length (1..4), or 0
// when s is a cut-off start of a character, or -1 when the first byte
// begins no valid character (*u untouched then).
int DecodeUtf8(std::string_view s, char32_t* u);

// A host name or text (UTF-8) in code page 437: ASCII as it is, every other
// character as its glyph's byte. False when the bytes are not UTF-8 or a
// character has no glyph from 80h up.
bool HostToCp437(std::string_view utf8, std::string* out);

}  // namespace host
