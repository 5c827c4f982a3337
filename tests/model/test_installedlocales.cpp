/*
 * Checks the list of installed locales that is shown as text lines. Enumeration fills the global
 * id vector, then BuildLocaleList writes one line per id and reorders the ids to match, so that
 * the index of a line also finds its id. Enumeration therefore has to come before building.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/installedlocales.h"
#include "platform/localetable.h"
#include "platform/textcodec.h"

namespace {

// The id vector is global, so it is emptied before and after each test to keep ids from leaking
// between them.
class InstalledLocales : public ::testing::Test {
 protected:
  void SetUp() override { g_installedLocales.clear(); }
  void TearDown() override { g_installedLocales.clear(); }

  static std::ptrdiff_t lineOf(const std::vector<std::string>& texts, const std::string& line) {
    auto it = std::find(texts.begin(), texts.end(), line);
    return it == texts.end() ? -1 : it - texts.begin();
  }
};

}  // namespace

TEST_F(InstalledLocales, ListIsSortedAndIdsFollowTheirLines) {
  EnumerateInstalledLocales();
  ASSERT_EQ(g_installedLocales.size(), platform::LocaleTable::entries().size());
  std::vector<std::string> texts;
  BuildLocaleList(texts);
  ASSERT_EQ(texts.size(), g_installedLocales.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const platform::LocaleInfo* info = platform::LocaleTable::find(g_installedLocales[i]);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(texts[i], std::string(info->displayName) + ", " + info->currencySymbol);
    // Comparing UTF-16 units matters because UTF-8 bytes order characters beyond the 16-bit range
    // differently. Equal neighbours are allowed.
    if (i > 0) {
      EXPECT_LE(platform::utf8ToUtf16(texts[i - 1]), platform::utf8ToUtf16(texts[i])) << texts[i];
    }
  }
  const std::ptrdiff_t us = lineOf(texts, "English (United States), $");
  ASSERT_GE(us, 0);
  EXPECT_EQ(g_installedLocales[static_cast<std::size_t>(us)], 0x0409u);
  // Code-value order: an accented letter sorts after every unaccented one.
  const std::ptrdiff_t maori = lineOf(texts, "M\304\201ori (New Zealand), $");
  const std::ptrdiff_t marathi = lineOf(texts, "Marathi (India), \342\202\271");
  ASSERT_GE(maori, 0);
  ASSERT_GE(marathi, 0);
  EXPECT_GT(maori, marathi);

  // Building again after a new enumeration gives the same lines in the same order.
  const std::vector<LCID> first = g_installedLocales;
  // The vector is still full here, so enumeration must replace the ids, just as building must drop
  // "left over".
  EnumerateInstalledLocales();
  std::vector<std::string> again{"left over"};
  BuildLocaleList(again);
  EXPECT_EQ(again, texts);
  EXPECT_EQ(g_installedLocales, first);
}

TEST_F(InstalledLocales, UnreadableLocaleAndEqualLinesKeepEnumerationOrder) {
  // An unknown id such as 1234 is kept, while text that is not hexadecimal, empty or nine digits
  // long adds nothing. The callback still returns true, which lets the enumeration go on.
  for (const char* text : {"00010407", "00001234", "00000407", "0000040C", "not hex", "", "123456789"})
    EXPECT_TRUE(EnumLocalesProc(text));
  ASSERT_EQ(g_installedLocales, (std::vector<LCID>{0x10407, 0x1234, 0x0407, 0x040C}));
  std::vector<std::string> texts;
  BuildLocaleList(texts);
  // German with the phone-book sort shows the same line as German; the enumeration order decides.
  EXPECT_EQ(texts, (std::vector<std::string>{"French (France), \342\202\254", "German (Germany), \342\202\254",
                                             "German (Germany), \342\202\254", "Unknown, ?"}));
  EXPECT_EQ(g_installedLocales, (std::vector<LCID>{0x040C, 0x10407, 0x0407, 0x1234}));
}
