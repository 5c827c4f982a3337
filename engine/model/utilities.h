#pragma once
// Small stateless helpers shared by the readers, the report writers and the engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/random.h"

// Text of an elapsed time in days, rounded to the nearest second: "2 years 10 days",
// "3 days 4 hours", "5 hours 12 min", "1 min 0 sec", "0 sec" and so on.
std::string FormatTimeSpan(double days);

// Sort key of a text column: the first three characters weighted in base 27 (a = 1 ... z = 26,
// letters compared without case, every other character 0).
int MakeTextSortKey(std::string_view utf8);

// Puts the text on the clipboard as Unicode through the installed UiServices. The text ends
// at its first NUL character (callers may append one as a terminator). False when the
// clipboard did not take it.
bool CopyTextToClipboard(std::string_view utf8);

// A whole number uniform over [low, high], both ends included (the bounds may come in
// either order). The first form draws from `rng`, the second from the calling thread's generator.
int RandomInt(platform::RandomSource& rng, int low, int high);
int RandomInt(int low, int high);

int CountBits(std::uint64_t mask);
// Logical processors this process may use, 1 to 512.
int CountLogicalProcessors();

// Lower-cased (A to Z only) text after the last point of the path; empty when there is none.
std::string GetFileExtension(std::string_view path);

// Readers of one element of an XML text (already decoded to UTF-8). `tagPos` is the position
// of the element's opening tag "<tag>", or std::string_view::npos when the tag was not found.
// The element runs to the next "</" (or the end of the text); nothing is trimmed.
std::string GetXmlTagText(std::string_view xml, std::size_t tagPos, std::string_view tag);
// Leading white space skipped, conversion stops at the first character that cannot continue
// the number; 0 for an empty element or no number. Integers are clamped to the int range;
// doubles always use "." as the decimal point, whatever the process locale.
int GetXmlTagInt(std::string_view xml, std::size_t tagPos, std::string_view tag);
double GetXmlTagDouble(std::string_view xml, std::size_t tagPos, std::string_view tag);
