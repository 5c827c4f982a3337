#pragma once
// Byte-level helpers for the report engine's UTF-8 text: exports and layouts of 100,000 rows
// are almost all ASCII, which needs no decoding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The length of the text's leading run of ASCII bytes (the whole length for ASCII text).
inline std::size_t AsciiPrefixLength(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const char* p = text.data();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (word & kHighBits) break;
  }
  while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The position just past the run of non-ASCII bytes starting at `from`.
inline std::size_t NonAsciiRunEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && static_cast<unsigned char>(text[from]) >= 0x80) ++from;
  return from;
}
