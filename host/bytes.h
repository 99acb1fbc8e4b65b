// Little-endian byte helpers: every binary record of the system (dictionary
// entries, copy records, saved blocks, the Asc file, options) is read and
// written through these, never by casting a struct over bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

inline void EncodeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void EncodeI16(uint8_t* p, int16_t v) { EncodeU16(p, static_cast<uint16_t>(v)); }
inline void EncodeI32(uint8_t* p, int32_t v) { EncodeU32(p, static_cast<uint32_t>(v)); }

inline uint16_t DecodeU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t DecodeI16(const uint8_t* p) { return static_cast<int16_t>(DecodeU16(p)); }
inline int32_t DecodeI32(const uint8_t* p) { return static_cast<int32_t>(DecodeU32(p)); }

// Bounds-checked reader over a byte range: every Get returns false (and
// leaves the value untouched) when fewer bytes remain than it needs.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  bool GetU8(uint8_t* v) {
    if (remaining() < 1) return false;
    *v = *p_++;
    return true;
  }
  bool GetU16(uint16_t* v) {
    if (remaining() < 2) return false;
    *v = DecodeU16(p_);
    p_ += 2;
    return true;
  }
  bool GetU32(uint32_t* v) {
    if (remaining() < 4) return false;
    *v = DecodeU32(p_);
    p_ += 4;
    return true;
  }
  bool GetBytes(uint8_t* out, size_t n) {
    if (remaining() < n) return false;
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (remaining() < n) return false;
    p_ += n;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace host
