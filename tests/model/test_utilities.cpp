#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/model/utilities.h"
#include "support/recordinguiservices.h"

TEST(Utilities, FormatTimeSpan) {
  const double sec = 1.0 / 86400;
  const std::pair<double, const char*> cases[] = {
      {1.5, "1 days 12 hours"},
      {1.0, "1 days 0 min"},
      {400, "1 years 34 days"},          // 400 - 365.25 = 34.75, truncated
      {800, "2 years 69 days"},
      {40000, "109 years 187 days"},     // more seconds than 32 bits hold
      {2.5 / 24, "2 hours 30 min"},
      {3600 * sec + 5 * sec, "1 hours 5 sec"},
      {90 * sec, "1 min 30 sec"},
      {59.6 * sec, "1 min 0 sec"},       // rounded to the nearest second
      {0.4 * sec, "0 sec"},
      {-1.0, "0 sec"},                   // negative spans fall through to seconds
      {-30 * sec, "-30 sec"},
  };
  for (auto [span, text] : cases) EXPECT_EQ(FormatTimeSpan(span), text) << span;
}

TEST(Utilities, MakeTextSortKey) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"abc", 729 + 54 + 3},
      {"b", 1458},
      {"Zz", 26 * 729 + 26 * 27},
      {"ABCD", 786},
      {"abcz", 786},          // only the first three characters count
      {"a1c", 729 + 3},       // other characters add nothing
      {"\xC3\xA9" "ab", 27 + 2},  // a two-byte character is one character
  };
  for (auto [text, key] : cases) EXPECT_EQ(MakeTextSortKey(text), key) << text;
}

TEST(Utilities, CopyTextToClipboardKeepsEveryCharacter) {
  RecordingUiServices ui;
  // U+0100 has a zero low byte; an 8-bit copy would have ended the text there.
  EXPECT_TRUE(CopyTextToClipboard("Net \xC4\x80 \xE2\x82\xAC 5%\tGewinn"));
  EXPECT_EQ(ui.clipboard, "Net \xC4\x80 \xE2\x82\xAC 5%\tGewinn");
  // The callers' terminator ends the text.
  EXPECT_TRUE(CopyTextToClipboard(std::string("line\r\n\0rest", 11)));
  EXPECT_EQ(ui.clipboard, "line\r\n");
}

// The 99.9% point of chi-square with 9 degrees of freedom is 27.877 (NIST/SEMATECH
// e-Handbook of Statistical Methods, table 1.3.6.7.4). The source is seeded, so the outcome is fixed.
TEST(Utilities, RandomIntIsUniformIncludingBothEnds) {
  platform::RandomSource rng(2718);
  std::vector<int> counts(10, 0);
  const int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    const int v = RandomInt(rng, 0, 9);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    ++counts[v];
  }
  const double expected = draws / 10.0;
  double chi = 0;
  for (int n : counts) chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 27.877);
  // The ends are as likely as the inner values, not half as likely.
  EXPECT_NEAR(counts[0] / expected, 1.0, 0.03);
  EXPECT_NEAR(counts[9] / expected, 1.0, 0.03);

  EXPECT_EQ(RandomInt(rng, 1, 1), 1);
  EXPECT_EQ(RandomInt(rng, -4, -4), -4);
  for (int i = 0; i < 100; ++i) {
    const int swapped = RandomInt(rng, 5, 2);
    EXPECT_TRUE(swapped >= 2 && swapped <= 5) << swapped;
    const int wide = RandomInt(INT_MIN, INT_MAX);
    (void)wide;
    const int own = RandomInt(1, 1000);
    EXPECT_TRUE(own >= 1 && own <= 1000) << own;
  }
}

TEST(Utilities, CountsBitsAndProcessors) {
  EXPECT_EQ(CountBits(0), 0);
  EXPECT_EQ(CountBits(0b1011), 3);
  EXPECT_EQ(CountBits(~0ull), 64);
  const int n = CountLogicalProcessors();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 512);
}

TEST(Utilities, GetFileExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"trades.CSV", "csv"},   {"/data/Run.TxT", "txt"}, {"name.", ""}, {"noext", ""}, {"", ""},
      {"/home/a.b/file", "b/file"},  // the last point may stand in a folder name
      {"archive.tar.GZ", "gz"},
  };
  for (auto [path, ext] : cases) EXPECT_EQ(GetFileExtension(path), ext) << path;
}

TEST(Utilities, XmlTagReaders) {
  const std::string xml =
      "<Trade><Price> 12.5</Price><Qty>-3x</Qty><Empty></Empty><Big>99999999999</Big><Exp>+2.5e1</Exp>"
      "<Huge>1e400</Huge><Word>abc</Word><Open>tail";
  auto at = [&](const char* tag) { return xml.find(std::string("<") + tag + ">"); };
  EXPECT_EQ(GetXmlTagText(xml, at("Price"), "Price"), " 12.5");
  EXPECT_EQ(GetXmlTagDouble(xml, at("Price"), "Price"), 12.5);
  EXPECT_EQ(GetXmlTagInt(xml, at("Qty"), "Qty"), -3);
  EXPECT_EQ(GetXmlTagText(xml, at("Empty"), "Empty"), "");
  EXPECT_EQ(GetXmlTagInt(xml, at("Empty"), "Empty"), 0);
  EXPECT_EQ(GetXmlTagDouble(xml, at("Empty"), "Empty"), 0);
  EXPECT_EQ(GetXmlTagInt(xml, at("Big"), "Big"), INT_MAX);
  EXPECT_EQ(GetXmlTagDouble(xml, at("Exp"), "Exp"), 25);
  EXPECT_TRUE(std::isinf(GetXmlTagDouble(xml, at("Huge"), "Huge")));
  EXPECT_EQ(GetXmlTagDouble(xml, at("Word"), "Word"), 0);
  EXPECT_EQ(GetXmlTagText(xml, at("Open"), "Open"), "tail");  // no closing tag: the rest of the text
  EXPECT_EQ(GetXmlTagText(xml, std::string::npos, "Price"), "");
  EXPECT_EQ(GetXmlTagInt(xml, std::string::npos, "Qty"), 0);
  // A tag cut off by the end of the text has no element.
  const std::string cut = "<Price";
  EXPECT_EQ(GetXmlTagText(cut, 0, "Price"), "");
}
