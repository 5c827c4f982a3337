/*
 * Checks the table of locale conventions and the ways into it. Entries are walked for internal
 * consistency and compared with fixed reference rows, then looked up by id, by environment
 * strings, by field and by enumeration. Ids that stand for a default lead to the user's locale,
 * which is remembered between lookups, so a changed environment needs refreshUserDefault before
 * the next lookup. find and getInfo report an unknown id as a failure, while resolve answers with
 * the invariant entry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/localetable.h"
#include "platform/numberformat.h"

using platform::LocaleField;
using platform::LocaleInfo;
using platform::LocaleTable;

namespace {

// Looks at single bytes, which is enough for UTF-8: the bytes of a character outside ASCII are
// 0x80 or above and cannot be mistaken for '0' to '9'.
bool containsDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

// Every entry must be usable by the formatters and the parsers: pattern codes in range, separators
// that cannot be confused with each other, and a 12-hour time that says which half of the day.
TEST(LocaleTable, EveryEntryIsConsistent) {
  const auto entries = LocaleTable::entries();
  // Without this floor an empty or cut-off table would pass, as the loop would have little or
  // nothing to check.
  ASSERT_GE(entries.size(), 200u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LocaleInfo& e = entries[i];
    SCOPED_TRACE(e.name);
    if (i > 0) {
      // Strictly rising ids also rule out two entries with the same id.
      EXPECT_LT(entries[i - 1].lcid, e.lcid);
    }
    // The low ten bits of an id are the language and the bits above them the variant: 0x0407 >> 10
    // is 1, whereas the bare language 0x0007 would give 0.
    EXPECT_NE(e.lcid >> 10, 0u) << "neutral id";
    EXPECT_TRUE(names.insert(e.name).second);
    EXPECT_GT(std::strlen(e.displayName), 0u);
    EXPECT_EQ(std::strlen(e.countryAbbrev), 3u);
    // These limits are the highest codes and digit counts the number and currency formatters
    // accept; a larger one would make every such formatting in that locale fail.
    EXPECT_LE(e.negativeNumber, 4);
    EXPECT_LE(e.positiveCurrency, 3);
    EXPECT_LE(e.negativeCurrency, 15);
    EXPECT_LE(e.digits, 9);
    EXPECT_LE(e.currencyDigits, 9);
    EXPECT_NE(platform::groupingFromText(e.grouping), 0u);
    EXPECT_NE(platform::groupingFromText(e.monGrouping), 0u);
    const std::string_view dec = e.decimalSep;
    EXPECT_FALSE(dec.empty());
    // If decimal and thousand separator were the same, 1.234 could be read as either a fraction or
    // a whole number.
    EXPECT_NE(dec, e.thousandSep);
    EXPECT_NE(dec, e.monThousandSep);
    EXPECT_NE(dec, e.negativeSign);
    // A digit in the symbol would run into the amount when the two are written side by side.
    EXPECT_FALSE(containsDigit(e.currencySymbol));
    EXPECT_FALSE(containsDigit(e.decimalSep));
    const std::string_view time = e.timeFormat;
    // A small h means the 12-hour clock. The search is case-sensitive, so 24-hour formats with H
    // skip the check and may have empty designators.
    if (time.find('h') != std::string_view::npos) {
      EXPECT_NE(time.find("tt"), std::string_view::npos);
      EXPECT_GT(std::strlen(e.am), 0u);
      // With equal designators 9:05 in the morning and in the evening would be the same text.
      EXPECT_STRNE(e.am, e.pm);
    }
    const std::string_view date = e.shortDate;
    // The year needs four digits because two are read back as 1930 to 2029, and other years would
    // change.
    EXPECT_NE(date.find("yyyy"), std::string_view::npos);
    EXPECT_NE(date.find('M'), std::string_view::npos);
    EXPECT_NE(date.find('d'), std::string_view::npos);
    for (int m = 0; m < 12; ++m) {
      EXPECT_GT(std::strlen(e.monthNames[m]), 0u);
      EXPECT_GT(std::strlen(e.monthAbbrev[m]), 0u);
    }
  }
}

// The reference locales with the Windows conventions the generator's corrections give them
// (Windows differs from CLDR in the en-US short date, the en-US parentheses for negative money,
// the half-width yen sign and the Indian grouping of hi-IN money).
TEST(LocaleTable, ReferenceLocales) {
  struct Case {
    LCID lcid;
    const char* decimal;
    const char* thousand;
    const char* grouping;
    const char* currency;
    int currencyDigits, positiveCurrency, negativeCurrency;
    const char* shortDate;
    const char* timeFormat;
    int ansi;
  };
  // The currency codes are the ones the formatter tests spell out: negative code 0 is ($1.1) and 8
  // is -1.1 $. The bytes \302\240 are a no-break space, which looks like a plain one in a failure
  // message.
  const Case cases[] = {
      {0x0409, ".", ",", "3;0", "$", 2, 0, 0, "M/d/yyyy", "h:mm:ss tt", 1252},
      {0x0809, ".", ",", "3;0", "\302\243", 2, 0, 1, "dd/MM/yyyy", "HH:mm:ss", 1252},
      {0x0407, ",", ".", "3;0", "\342\202\254", 2, 3, 8, "dd.MM.yyyy", "HH:mm:ss", 1252},
      {0x040C, ",", "\302\240", "3;0", "\342\202\254", 2, 3, 8, "dd/MM/yyyy", "HH:mm:ss", 1252},
      {0x0807, ".", "'", "3;0", "CHF", 2, 2, 2, "dd.MM.yyyy", "HH:mm:ss", 1252},
      {0x0411, ".", ",", "3;0", "\302\245", 0, 0, 1, "yyyy/MM/dd", "H:mm:ss", 932},
      {0x0439, ".", ",", "3;2;0", "\342\202\271", 2, 2, 12, "dd-MM-yyyy", "HH:mm:ss", 0},
  };
  for (const Case& c : cases) {
    const LocaleInfo* e = LocaleTable::find(c.lcid);
    ASSERT_NE(e, nullptr) << std::hex << c.lcid;
    SCOPED_TRACE(e->name);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(e->decimalSep, c.decimal);
    EXPECT_STREQ(e->thousandSep, c.thousand);
    EXPECT_STREQ(e->grouping, c.grouping);
    EXPECT_STREQ(e->currencySymbol, c.currency);
    EXPECT_EQ(e->currencyDigits, c.currencyDigits);
    EXPECT_EQ(e->positiveCurrency, c.positiveCurrency);
    EXPECT_EQ(e->negativeCurrency, c.negativeCurrency);
    EXPECT_STREQ(e->shortDate, c.shortDate);
    EXPECT_STREQ(e->timeFormat, c.timeFormat);
    EXPECT_EQ(e->ansiCodePage, c.ansi);
  }
  EXPECT_STREQ(LocaleTable::find(0x0409)->displayName, "English (United States)");
  EXPECT_STREQ(LocaleTable::find(0x0409)->englishLanguage, "English");
  EXPECT_STREQ(LocaleTable::find(0x0409)->countryAbbrev, "USA");
}

TEST(LocaleTable, LookupOfSpecialAndUnknownIds) {
  // The expected id is asked for instead of fixed, because it depends on the environment the tests
  // run in.
  const LCID user = LocaleTable::userDefault();
  for (LCID id : {LCID{0}, LCID{0x0400}, LCID{0x0800}}) {
    ASSERT_NE(LocaleTable::find(id), nullptr);
    EXPECT_EQ(LocaleTable::find(id)->lcid, user);
  }
  // A sort id (German phone-book order) changes nothing in the text conventions.
  ASSERT_NE(LocaleTable::find(0x10407), nullptr);
  // The sort id sits above the low 16 bits, so 0x10407 without it is 0x0407.
  EXPECT_EQ(LocaleTable::find(0x10407)->lcid, 0x0407u);
  EXPECT_EQ(LocaleTable::find(0x1234), nullptr);
  EXPECT_EQ(LocaleTable::find(0xFFFFFFFF), nullptr);
  // Compares addresses: the fallback must be the invariant entry itself and not an equal copy.
  EXPECT_EQ(&LocaleTable::resolve(0x1234), &LocaleTable::invariant());
  EXPECT_EQ(LocaleTable::find(platform::kLocaleInvariant), &LocaleTable::invariant());
  // Alternating lookups must not confuse the per-thread cache.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(LocaleTable::find(0x0407)->lcid, 0x0407u);
    EXPECT_EQ(LocaleTable::find(0x0409)->lcid, 0x0409u);
  }
}

TEST(LocaleTable, UserDefaultFromEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    LCID expected;
  };
  // The three strings are tried from left to right, so en_GB in lcAll wins over both others. C,
  // POSIX and an unknown language end at 0x0409. A modifier can matter too, as @latin leads to
  // 0x241A. The strings are passed in, so no row touches the real environment.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", 0x040C},
      {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", 0x0809},
      {"", "", "ja_JP.UTF-8", 0x0411},
      {nullptr, nullptr, "C.UTF-8", 0x0409},
      {nullptr, nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, "xx_YY.UTF-8", 0x0409},
      {nullptr, nullptr, "de", 0x0407},
      {nullptr, nullptr, "de_CH", 0x0807},
      {nullptr, nullptr, "de_XX.UTF-8", 0x0407},  // unknown country: the language's primary locale
      {nullptr, nullptr, "sr_RS@latin", 0x241A},
      {nullptr, nullptr, "zh_TW.UTF-8", 0x0404},
      {nullptr, nullptr, "hi_IN", 0x0439},
  };
  for (const Case& c : cases) {
    // A null pointer may not be streamed as text, so "-" is printed in its place.
    EXPECT_EQ(LocaleTable::userDefaultFrom(c.lcAll, c.lcNumeric, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcNumeric ? c.lcNumeric : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// GetLocaleInfoW fails when the text and its terminator need more UTF-16 units than the buffer has.
TEST(LocaleTable, GetInfoHonoursTheBufferLength) {
  std::string s;
  EXPECT_FALSE(LocaleTable::getInfo(0x0439, LocaleField::SGrouping, 5, s));  // "3;2;0" needs 6
  EXPECT_TRUE(LocaleTable::getInfo(0x0439, LocaleField::SGrouping, 6, s));
  EXPECT_EQ(s, "3;2;0");
  EXPECT_TRUE(LocaleTable::getInfo(0x0439, LocaleField::SCurrency, 2, s));  // one unit, however many bytes
  EXPECT_EQ(s, "\342\202\271");
  // Numeric fields are returned as decimal text under the same length rule: "1252" is four units
  // and needs five, so the call with 4 fails.
  EXPECT_TRUE(LocaleTable::getInfo(0x0409, LocaleField::IDefaultAnsiCodePage, 5, s));
  EXPECT_EQ(s, "1252");
  EXPECT_FALSE(LocaleTable::getInfo(0x0409, LocaleField::IDefaultAnsiCodePage, 4, s));
  EXPECT_TRUE(LocaleTable::getInfo(0x0409, LocaleField::INegCurr, 5, s));
  EXPECT_EQ(s, "0");
  // The buffer is large enough here, so the refusal comes from the unknown id; there is no
  // fallback to the invariant entry as in resolve.
  EXPECT_FALSE(LocaleTable::getInfo(0x1234, LocaleField::SCurrency, 90, s));
}

TEST(LocaleTable, EnumerationGivesEveryIdAsEightHexDigits) {
  std::vector<std::string> seen;
  LocaleTable::enumerate([&](std::string_view hex) {
    // Copies the text, since the view is relied on only during the call. Returning true asks for
    // the next id.
    seen.emplace_back(hex);
    return true;
  });
  ASSERT_EQ(seen.size(), LocaleTable::entries().size());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "00000409"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "0000040C"), seen.end());
  for (const std::string& s : seen) EXPECT_EQ(s.size(), 8u);

  int calls = 0;
  // Gives true, true and then false, so a count of 3 proves that the enumeration stops at the
  // first false.
  LocaleTable::enumerate([&](std::string_view) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
}

// A changed environment takes effect after refreshUserDefault, also for ids already looked up.
TEST(LocaleTable, RefreshedUserDefaultReachesCachedLookups) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied before the first setenv, because changing the environment may invalidate
  // the pointer getenv returned. Afterwards saved is used only to tell whether the variable was
  // set.
  const std::string savedValue = saved ? saved : "";
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  LocaleTable::refreshUserDefault();
  ASSERT_NE(LocaleTable::find(0), nullptr);
  EXPECT_EQ(LocaleTable::find(0)->lcid, 0x0407u);
  ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
  LocaleTable::refreshUserDefault();
  // Id 0 was answered with German a moment ago, so an answer kept from before the second refresh
  // would show here.
  EXPECT_EQ(LocaleTable::find(0)->lcid, 0x040Cu);
  EXPECT_EQ(LocaleTable::find(0x0400)->lcid, 0x040Cu);
  // A variable that was not set is removed again and not left behind as an empty one.
  if (saved) ::setenv("LC_ALL", savedValue.c_str(), 1);
  else ::unsetenv("LC_ALL");
  // The default must be worked out once more after the restore, or later tests in the process
  // would go on with French.
  LocaleTable::refreshUserDefault();
}
