// The utility unit: command-line switches, 256-bit character sets, table
// searches over bytes, words and longs, number text and the error sound.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// A set of characters (bit c for character c).
using CharSet = std::bitset<256>;

// s without leading and trailing blanks.
std::string TrimSpaces(std::string_view s);
// Number (1-based) of the first argument equal to sw, both ASCII
// upper-cased; 0 if none. args are the command-line arguments without the
// program name.
int SwitchIndex(std::string_view sw, const std::vector<std::string>& args);
bool InSet(const CharSet& set, uint8_t c);
int CountInSet(std::string_view s, const CharSet& set);
// 1-based position of the first character after position that differs from
// c; 0 if none (also when position is at or beyond the end).
int FirstOtherThan(std::string_view s, char c, int position);
// Decimal text, no padding.
std::string IntToText(int32_t value);
// 0-based index of the first element equal to value among from .. to - 1;
// -1 if none or if from >= to.
int FindByte(uint8_t value, const uint8_t* buffer, int from, int to);
int FindWord(uint16_t value, const uint16_t* buffer, int from, int to);
int FindLong(int32_t value, const int32_t* buffer, int from, int to);
// Copies count bytes forward (first byte first).
void MoveBytes(const void* source, void* destination, std::size_t count);
// Adds 1 to every word among from .. to - 1 whose value is <= limit.
void BumpUpTo(uint16_t* buffer, uint16_t limit, int from, int to);
// The error sound of sound kind 0: silent.
void ErrorSound();

}  // namespace console
