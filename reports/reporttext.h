#pragma once
// Byte-level helpers for the report engine's UTF-8 text: exports and layouts of 100,000 rows
// are almost all ASCII, which needs no decoding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace reporttext {

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes read at any address.
inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// True when one of the word's bytes is `byte`.
inline bool HasByte(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (kLowBits * static_cast<unsigned char>(byte));
  return ((x - kLowBits) & ~x & kHighBits) != 0;
}

}  // namespace reporttext

// The number of times `byte` occurs in the text.
inline std::size_t CountByte(std::string_view text, char byte) {
  using namespace reporttext;
  const std::uint64_t pattern = kLowBits * static_cast<unsigned char>(byte);
  std::size_t n = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // A byte of x is zero exactly where the text has `byte`; its high bit survives in t only then.
    const std::uint64_t x = LoadWord(text.data() + i) ^ pattern;
    const std::uint64_t t = ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
    // One bit per match at the bottom of its byte; the multiplication sums the bytes at the top.
    n += static_cast<std::size_t>(((t >> 7) * kLowBits) >> 56);
  }
  for (; i < text.size(); ++i) n += text[i] == byte;
  return n;
}

// The length of the text's leading run of ASCII bytes (the whole length for ASCII text).
inline std::size_t AsciiPrefixLength(std::string_view text) {
  const char* p = text.data();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (reporttext::LoadWord(p + i) & reporttext::kHighBits) break;
  while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The position just past the run of non-ASCII bytes starting at `from`.
inline std::size_t NonAsciiRunEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && static_cast<unsigned char>(text[from]) >= 0x80) ++from;
  return from;
}
