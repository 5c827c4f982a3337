#pragma once
// A measurer with fixed-width metrics for layout tests: every character is half the font
// height wide (bold ones a tenth more) and the line cell is the font height.
#include "platform/textmeasurer.h"

class FixedTextMeasurer final : public platform::TextMeasurer {
 public:
  platform::TextExtent measure(const platform::FontSpec& font, std::string_view utf8) const override {
    int chars = 0;
    for (unsigned char c : utf8)
      if ((c & 0xC0) != 0x80) ++chars;  // count code points, not bytes
    const int charWidth = font.bold ? (font.height * 11) / 20 : font.height / 2;
    return {chars * charWidth, font.height};
  }
};
