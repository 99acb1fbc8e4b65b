// splaycode: compresses and expands texts in the compressed text format of
// the message store (a word with the expanded length, then the splay-tree
// coded bit stream), as a filter from standard input to standard output.
//   splaycode encode   < plain > packed
//   splaycode decode   < packed > plain
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "host/programinfo.h"
#include "taxdata/splay.h"

namespace {

constexpr const char* kUsage =
    "usage: splaycode encode < TEXT > PACKED\n"
    "       splaycode decode < PACKED > TEXT\n"
    "       splaycode --help | --version\n"
    "\n"
    "Filters standard input to standard output in the compressed text format\n"
    "of the message store: a 2-byte little-endian length (the expanded size),\n"
    "then the bit stream of the adaptive splay-tree code.\n"
    "  encode  compresses a text of at most 65535 bytes\n"
    "  decode  expands a compressed text; a stream that ends before the\n"
    "          length it announces is an error\n";

// Returns the exit code as well as printing, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "splaycode: " << message << "\n";
  return 2;
}

std::vector<uint8_t> ReadAll(std::istream& in) {
  std::vector<uint8_t> data;
  char buf[65536];
  // The last block is normally short, which makes read fail although bytes arrived, so gcount
  // decides whether there is still something to append. With 70000 bytes the first pass takes
  // 65536, the second fails but delivers 4464, and the third delivers none and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    data.insert(data.end(), buf, buf + in.gcount());
  return data;
}

bool WriteAll(const std::vector<uint8_t>& data) {
  std::cout.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Flushing before the state is tested brings out a write error that would otherwise stay hidden
  // in the buffer.
  std::cout.flush();
  return static_cast<bool>(std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = host::AnswerInfoRequest(argc, argv, {"splaycode", kUsage}); code >= 0) return code;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 1 || (args[0] != "encode" && args[0] != "decode")) {
    std::cerr << kUsage;
    return 2;
  }
  // Has to come before the first read from std::cin, since a switch after input or output has an
  // implementation-defined effect.
  std::ios::sync_with_stdio(false);
  const std::vector<uint8_t> input = ReadAll(std::cin);
  // Only bad() is tested, because reaching the end of the input normally leaves the fail and eof
  // bits set.
  if (std::cin.bad()) return Fail("cannot read standard input");
  taxdata::SplayCoder coder;
  std::vector<uint8_t> output;
  if (args[0] == "encode") {
    // The length in front of the packed stream is a 2-byte word, so 65535 is the largest size it
    // can hold.
    if (input.size() > 65535)
      return Fail("input is " + std::to_string(input.size()) + " bytes; at most 65535 can be encoded");
    output = coder.Compress_Text(input);
  } else {
    if (input.size() < 2) return Fail("input is too short: a compressed text begins with a 2-byte length");
    // The buffer takes its size from the announced length, which is why the two length bytes must
    // be present first.
    output.resize(taxdata::SplayCoder::Expanded_Length(input));
    bool complete = false;
    size_t produced = 0;
    coder.Expand_Text(input, output, &complete, &produced);
    if (!complete)
      return Fail("compressed text ends after " + std::to_string(produced) + " of the " +
                  std::to_string(output.size()) + " bytes it announces");
  }
  // Reached only after a complete result, so a truncated stream puts nothing on standard output.
  if (!WriteAll(output)) return Fail("cannot write standard output");
  return 0;
}
