#pragma once
// Letters of every script, as Unicode names them (general category L), from a table generated
// once by tools/genletters: what tells a word ("Fee", "Gebühr", "手数料", "رسوم") from a sign or a
// mark ("-1", "*", "€") in text the program reads.
#include <cstddef>
#include <string_view>

namespace platform {

bool isLetter(char32_t c);
// Whether the UTF-8 text begins with a letter; false for an empty text or one that begins with
// bytes that are no whole UTF-8 character.
bool startsWithLetter(std::string_view utf8);

namespace detail {
struct LetterRange {
  char32_t first, last;
};
// Sorted, neither overlapping nor touching (platform/letterdata.cpp, generated).
extern const LetterRange kLetterRanges[];
extern const std::size_t kLetterRangeCount;
}  // namespace detail

}  // namespace platform
