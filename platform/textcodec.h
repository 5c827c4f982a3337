#pragma once
// Text conversions at the program's edges: UTF-8 inside, UTF-16LE in archives,
// Windows-1252 or UTF-8 in trade files and exported text.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

bool isValidUtf8(std::string_view bytes);
std::string windows1252ToUtf8(std::string_view bytes);
// True when every character of the UTF-8 text has a Windows-1252 byte.
bool fitsWindows1252(std::string_view utf8);
// Characters without a Windows-1252 byte become '?'.
std::string utf8ToWindows1252(std::string_view utf8);

// Bytes read from a file: UTF-16LE or UTF-16BE when they start with that byte-order mark, else
// UTF-8 when valid (a byte-order mark is dropped), else Windows-1252.
std::string decodeExternalText(std::string_view bytes);
// Text to write to a file: Windows-1252 when every character fits, else UTF-8.
std::string encodeExternalText(std::string_view utf8);

// Number of Unicode characters in a UTF-8 text.
std::size_t utf8Length(std::string_view utf8);

}  // namespace platform
