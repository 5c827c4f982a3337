/*
 * Converts text between UTF-8, UTF-16 and Windows-1252. UTF-8 is decoded through nextCodePoint,
 * which moves the caller's index on by at least one byte a call, so that the loops around it end
 * on broken input too. Text from outside is tried as UTF-16 with a mark, then as UTF-8, and last
 * as Windows-1252; text going out becomes Windows-1252 where all of it fits and otherwise stays as
 * it is.
 */
#include "platform/textcodec.h"

#include <array>
#include <cstring>

namespace platform {
namespace {

// Windows-1252 bytes 0x80-0x9F; 0 marks the five undefined bytes, which map to the C1 controls.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point; invalid sequences give U+FFFD and consume one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i, bool* valid = nullptr) {
  // Stepping over one byte only lets decoding pick up again at the next good character: E2 82 41
  // gives U+FFFD twice, then 'A'.
  auto bad = [&]() {
    if (valid) *valid = false;
    ++i;
    return char32_t{0xFFFD};
  };
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  // C0 and C1 could only start overlong two-byte forms; as they are refused here, the check after
  // the loop needs no case for extra == 1.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return bad();
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) return bad();
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return bad();
    // E2 82 AC: 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return bad();
  i += extra + 1;
  return cp;
}

// The Windows-1252 byte for a code point, or -1 where there is none.
int cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == c && c != 0) return 0x80 + k;
  // The undefined bytes map to themselves both ways: U+0081 gives 0x81, but U+0080 gives -1, since
  // byte 0x80 is the euro sign.
  if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0) return static_cast<int>(c);
  return -1;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: four bytes make at most two units, and a bad byte makes one.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = nextCodePoint(utf8, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    appendUtf8(out, c);
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  bool valid = true;
  while (i < bytes.size() && valid) {
    // Trade files are nearly all ASCII: pass 32 plain bytes at a time, then eight.
    for (; i + 32 <= bytes.size(); i += 32) {
      std::uint64_t words[4];
      // Copied rather than read through a cast pointer, as i may stand at any alignment.
      std::memcpy(words, bytes.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0) break;
    }
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    // Takes one code point where the loops stopped, or from a tail under eight bytes; the outer
    // loop then tries the wide steps again from there.
    if (i < bytes.size()) nextCodePoint(bytes, i, &valid);
  }
  return valid;
}

std::string windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    char32_t c = b;
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) c = kCp1252High[b - 0x80];
    appendUtf8(out, c);
  }
  return out;
}

bool fitsWindows1252(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    // A broken sequence decodes to U+FFFD, which has no byte here, so invalid UTF-8 never fits.
    if (cp1252Byte(nextCodePoint(utf8, i)) < 0) return false;
  }
  return true;
}

std::string utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    int b = cp1252Byte(nextCodePoint(utf8, i));
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

std::string decodeExternalText(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Spreadsheet programs save "Unicode text" as UTF-16 with a byte-order mark.
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts after the mark and takes whole pairs only: FF FE 41 00 gives the one unit 0x0041.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(little ? static_cast<char16_t>(byte(i) | (byte(i + 1) << 8))
                             : static_cast<char16_t>((byte(i) << 8) | byte(i + 1)));
    std::string out = utf16ToUtf8(units);
    if (bytes.size() % 2 != 0) appendUtf8(out, 0xFFFD);  // a cut last unit
    return out;
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  // This test has to come before the fallback, which accepts any bytes: C3 A9 is read as one é,
  // while E9 before a plain letter is not UTF-8 and is read as Windows-1252.
  if (isValidUtf8(bytes)) return std::string(bytes);
  return windows1252ToUtf8(bytes);
}

std::string encodeExternalText(std::string_view utf8) {
  if (fitsWindows1252(utf8)) return utf8ToWindows1252(utf8);
  return std::string(utf8);
}

std::size_t utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes, so the three bytes of a euro sign count
  // once.
  for (unsigned char b : utf8)
    if ((b & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace platform
