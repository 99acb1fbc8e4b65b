// Length-prefixed strings of code page 437 bytes with a fixed capacity
// (string[N], N <= 255): assignment cuts to the capacity, positions count
// from 1. The cutting rules of the whole system live here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace host {

template <std::size_t N = 255>
class PString {
  static_assert(N >= 1 && N <= 255, "capacity is 1..255");

 public:
  static constexpr std::size_t kCapacity = N;

  PString() = default;
  PString(std::string_view s) : s_(s.substr(0, N)) {}  // NOLINT: cut on assignment
  PString(const char* s) : PString(std::string_view(s)) {}
  PString(const std::string& s) : PString(std::string_view(s)) {}
  template <std::size_t M>
  PString(const PString<M>& o) : PString(o.view()) {}

  PString& operator=(std::string_view s) {
    s_.assign(s.substr(0, N));
    return *this;
  }

  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  std::string_view view() const { return s_; }
  const std::string& str() const { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT

  // 1-based character access, as the system counts positions.
  char at1(std::size_t pos) const { return pos >= 1 && pos <= s_.size() ? s_[pos - 1] : '\0'; }

  // Appends with the capacity cut.
  PString& operator+=(std::string_view t) {
    s_.append(t.substr(0, N - s_.size()));
    return *this;
  }

  // Stored form: one length byte, then N character bytes (unused ones zero).
  void Store(uint8_t* out) const {
    out[0] = static_cast<uint8_t>(s_.size());
    std::memset(out + 1, 0, N);
    std::memcpy(out + 1, s_.data(), s_.size());
  }
  // Reads the stored form; a length byte beyond N is cut to N.
  static PString Load(const uint8_t* in) {
    std::size_t n = in[0] > N ? N : in[0];
    return PString(std::string_view(reinterpret_cast<const char*>(in + 1), n));
  }

  friend bool operator==(const PString& a, const PString& b) { return a.s_ == b.s_; }
  friend bool operator==(const PString& a, std::string_view b) { return a.s_ == b; }

 private:
  std::string s_;
};

// Cuts a text to a capacity, as an assignment to string[n] does.
inline std::string CutTo(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

}  // namespace host
