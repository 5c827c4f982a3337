#pragma once
// Text measurement for layout code that must not depend on a toolkit (charts and reports).
// Sizes are in the caller's logical units: the same units as the font height it asks for
// (device pixels for a report on screen, twips for a chart or a printed page).
#include <string>
#include <string_view>

namespace platform {

struct FontSpec {
  std::string face = "Arial";
  int height = 12;    // character height in logical units (a GDI negative height)
  bool bold = false;  // weight 700 instead of 400
  bool operator==(const FontSpec&) const = default;
};

struct TextExtent {
  int width = 0;
  int height = 0;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width is the advance of the whole string; height is the font's line cell, the same for
  // every string (also the empty one), as GDI's text extent gives.
  virtual TextExtent measure(const FontSpec& font, std::string_view utf8) const = 0;
};

}  // namespace platform
