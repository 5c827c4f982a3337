#include <gtest/gtest.h>

#include "platform/letters.h"
#include "platform/textcodec.h"

using namespace platform;

TEST(TextCodec, ExternalTextDecoding) {
  struct Case {
    std::string bytes, utf8;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBF" "bom", "bom"},
      {"1\xE2\x80\xAF" "000 \xE2\x82\xAC", "1\xE2\x80\xAF" "000 \xE2\x82\xAC"},  // valid UTF-8 stays
      {"12,5 \x80 \xE4", "12,5 \xE2\x82\xAC \xC3\xA4"},                        // Windows-1252
      {"\xC3", "\xC3\x83"},                                                    // cut UTF-8 is 1252
      {std::string("\xFF\xFE" "1\0;\0\xAC\x20\r\0\n\0", 12), "1;\xE2\x82\xAC\r\n"},  // UTF-16LE
      {std::string("\xFE\xFF\0" "1\0;\x20\xAC\xD8\x3D\xDC\xC8", 12), "1;\xE2\x82\xAC\xF0\x9F\x93\x88"},  // UTF-16BE
      {std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD"},                    // cut last unit
  };
  for (const Case& c : cases) EXPECT_EQ(decodeExternalText(c.bytes), c.utf8) << c.bytes;
}

TEST(TextCodec, ExternalTextEncodingRoundTrips) {
  for (std::string text : {std::string("abc"), std::string("\xE2\x82\xAC 12,50 \xC3\xA4"),
                           std::string("\xE2\x88\x92" "5 \xE2\x80\xAF"), std::string("\xF0\x9F\x93\x88")}) {
    std::string bytes = encodeExternalText(text);
    EXPECT_EQ(decodeExternalText(bytes), text);
  }
  EXPECT_EQ(encodeExternalText("\xE2\x82\xAC"), "\x80");                  // fits 1252
  EXPECT_EQ(encodeExternalText("\xE2\x88\x92"), "\xE2\x88\x92");          // U+2212 needs UTF-8
}

TEST(TextCodec, Utf16ConversionKeepsSurrogatePairs) {
  std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\x88";
  std::u16string u = utf8ToUtf16(text);
  EXPECT_EQ(u.size(), 5u);
  EXPECT_EQ(utf16ToUtf8(u), text);
  EXPECT_EQ(utf8Length(text), 4u);
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
}

TEST(TextCodec, LettersOfEveryScript) {
  // A word starts with a letter of any script; digits, signs, marks, blanks and bytes that are no
  // whole character are none.
  const char* const words[] = {
      "Fee", "fee", "\xC3\x9C" "ber", "\xC2\xAA",  // Latin, ª (Lo)
      "手数料", "עמלה", "رسوم", "ค่าธรรมเนียม",
      "Ἀμοιβή", "수수료", "शुल्क", "Штраф",
      "ǅ", "ʰ",                 // titlecase, modifier
      "\xF0\x90\x90\x80" "a",   // Deseret (four bytes)
      "\xF0\xA0\x80\x80",       // Han beyond the first plane
  };
  for (const char* w : words) EXPECT_TRUE(startsWithLetter(w)) << w;
  const char* const none[] = {
      "", "1", "-1", "*", " Fee",
      "\xE2\x82\xAC", "\xD9\xA3",                          // euro, Arabic-Indic three
      "\xCC\x81" "a", "\xC2\xBD", "\xC3\x97",                // combining accent, ½, ×
      "\xC2\xA0", "\xE3\x80\x80",                          // no-break and ideographic blanks
      "\xC3", "\x80" "abc", "\xC0\x81",                     // cut, stray, overlong
      "\xED\xA0\x80", "\xF4\x90\x80\x80",                  // surrogate, past the last code point
  };
  for (const char* w : none) EXPECT_FALSE(startsWithLetter(w)) << w;
  for (char32_t c = 0; c < 0x80; ++c)
    EXPECT_EQ(isLetter(c), (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << static_cast<unsigned>(c);
}
