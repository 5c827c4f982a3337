#include "platform/letters.h"

#include <algorithm>

namespace platform {

bool isLetter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  const detail::LetterRange* const end = detail::kLetterRanges + detail::kLetterRangeCount;
  // The first range that ends at or after c holds it when it also starts at or before it.
  const detail::LetterRange* r =
      std::lower_bound(detail::kLetterRanges, end, c, [](const detail::LetterRange& range, char32_t x) {
        return range.last < x;
      });
  return r != end && r->first <= c;
}

bool startsWithLetter(std::string_view utf8) {
  if (utf8.empty()) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return isLetter(b0);
  // The length of the character its first byte announces; a stray continuation byte, or a
  // byte that starts no character, is no letter.
  const std::size_t length = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (length == 0 || utf8.size() < length) return false;
  char32_t c = b0 & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    c = c << 6 | (byte(i) & 0x3Fu);
  }
  // Overlong forms and surrogates decode to no character.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return isLetter(c);
}

}  // namespace platform
