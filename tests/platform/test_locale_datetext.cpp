/*
 * Checks how dates and times are read from text and written as text under a locale id. Tables with
 * fixed answers pin single texts, round trips hand the formatter's output back to the parser, and
 * comparison tests hold parseDateText and DateTextReader against parseDateTextFully. The fixture
 * replaces the platform clock before a test body runs and takes the replacement away afterwards,
 * so a text without a year has one fixed answer. Targets that may be refused start from a known
 * value, so a parser that writes before it fails is noticed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/datetext.h"

using platform::CivilTime;
using platform::DateTextPart;
using platform::LocaleTable;
using platform::OleDate;

namespace {

// Dates without a year are read in the current year; the clock says 15 June 2023.
class DateText : public ::testing::Test {
 protected:
  // The replacement lives in the platform code and not in the fixture object. A test that reads a
  // text without a year has to run after this call, otherwise the expected 2023 would hold in that
  // year alone.
  void SetUp() override {
    platform::setLocalClock([] { return OleDate::fromCivil(2023, 6, 15, 12, 0, 0).value(); });
  }
  // Passing an empty function drops the lambda set above, so the fixed day does not reach tests
  // that run later in the same process.
  void TearDown() override { platform::setLocalClock({}); }

  // Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
  // function that returns one. After a failed conversion the test goes on with whatever fields are
  // in t.
  static CivilTime civil(const OleDate& d) {
    CivilTime t;
    EXPECT_TRUE(d.toCivil(t));
    return t;
  }
};

// A failed ASSERT_TRUE leaves this helper only; the caller's loop carries on with its next row.
// The text in what is added to each message because the line number of a failure is the same for
// every row.
void expectFields(const OleDate& d, int y, int mo, int day, int h, int mi, int s, const std::string& what) {
  CivilTime t;
  ASSERT_TRUE(d.toCivil(t)) << what;
  EXPECT_EQ(t.year, y) << what;
  EXPECT_EQ(t.month, mo) << what;
  EXPECT_EQ(t.day, day) << what;
  EXPECT_EQ(t.hour, h) << what;
  EXPECT_EQ(t.minute, mi) << what;
  EXPECT_EQ(t.second, s) << what;
}

}  // namespace

// Every accepted form, read from its example in en-US.
TEST_F(DateText, EveryAcceptedFormReadsItsExample) {
  // The forms come from the library's own list, so a form added there is tested here without a new
  // row, provided its example reads in en-US and its fields hold the expected result.
  for (const platform::AcceptedDateForm& form : platform::acceptedDateForms()) {
    OleDate d;
    ASSERT_TRUE(platform::parseDateText(form.example, 0x0409, d)) << form.example;
    // A negative year marks a form that holds a time alone. Its date fields are then day zero of
    // OLE dates, 30 December 1899, and month and day of the form are not looked at.
    if (form.year < 0) {
      expectFields(d, 1899, 12, 30, form.hour, form.minute, form.second, form.example);
    } else {
      // Year 0 marks a form whose text names no year: the expected year is the 2023 of the
      // fixture's clock.
      expectFields(d, form.year == 0 ? 2023 : form.year, form.month, form.day, form.hour, form.minute,
                   form.second, form.example);
    }
  }
}

TEST_F(DateText, ReferenceLocalesReadTheirOwnForms) {
  // A row with y below 0 expects a refusal, and its remaining numbers are ignored.
  struct Case {
    LCID lcid;
    const char* text;
    int y, mo, d, h, mi, s;
  };
  // The octal escapes are UTF-8 bytes, \303\244 being the a with umlaut. The same digits change
  // meaning with the locale: 07/03/2024 is 7 March under 0x0809 and 0x040C, while en-US writes
  // that day 3/7/2024. Rows with 13 in the month's place show the swap: 13/01/2020 under 0x0409
  // cannot be month 13, so it becomes 13 January.
  const Case cases[] = {
      {0x0409, "3/7/2024 9:05:03 PM", 2024, 3, 7, 21, 5, 3},
      {0x0409, "12/31/1899", 1899, 12, 31, 0, 0, 0},
      {0x0809, "07/03/2024 21:05:03", 2024, 3, 7, 21, 5, 3},
      {0x0809, "7 March 2024", 2024, 3, 7, 0, 0, 0},
      {0x0407, "07.03.2024 09:05", 2024, 3, 7, 9, 5, 0},
      {0x0407, "7. M\303\244rz 2024", 2024, 3, 7, 0, 0, 0},
      {0x0407, "7.3.24", 2024, 3, 7, 0, 0, 0},
      {0x040C, "07/03/2024 09:05:03", 2024, 3, 7, 9, 5, 3},
      {0x040C, "7 mars 2024", 2024, 3, 7, 0, 0, 0},
      {0x040C, "1er f\303\251vr. 2024", -1, 0, 0, 0, 0, 0},  // "1er" is no number we read
      {0x0807, "07.03.2024 09:05:03", 2024, 3, 7, 9, 5, 3},
      {0x0411, "2024/03/07 9:05:03", 2024, 3, 7, 9, 5, 3},
      {0x0411, "2024/03/07 \345\215\210\345\276\214 9:05:03", 2024, 3, 7, 21, 5, 3},  // 午後
      {0x0439, "07-03-2024 21:05:03", 2024, 3, 7, 21, 5, 3},
      {0x0412, "2024-03-07 \354\230\244\355\233\204 3:05:03", 2024, 3, 7, 15, 5, 3},  // 오후
      {0x0402, "7.03.2024 \320\263.", 2024, 3, 7, 0, 0, 0},  // the Bulgarian year word
      {0x040E, "2024. 03. 07. 9:05:03", 2024, 3, 7, 9, 5, 3},
      {0x0409, "2024-03-07 09:05:03.5", 2024, 3, 7, 9, 5, 4},  // half a second rounds up in the fields
      // Day and month the other way round when the first cannot be what the locale says.
      {0x0409, "13/01/2020", 2020, 1, 13, 0, 0, 0},
      {0x0809, "01/13/2020", 2020, 1, 13, 0, 0, 0},
      {0x0407, "1.13.2020", 2020, 1, 13, 0, 0, 0},
      // Leading weekday names in the locale's language (and English).
      {0x0409, "Friday, January 10, 2020", 2020, 1, 10, 0, 0, 0},
      {0x0409, "Fri, 10 Jan 2020 14:30", 2020, 1, 10, 14, 30, 0},
      {0x0407, "Freitag, 10. Januar 2020", 2020, 1, 10, 0, 0, 0},
      {0x0407, "Fr., 10.01.2020", 2020, 1, 10, 0, 0, 0},
      {0x040C, "vendredi 10 janvier 2020", 2020, 1, 10, 0, 0, 0},
      {0x040C, "mar. 7 janv. 2020", 2020, 1, 7, 0, 0, 0},
      {0x040C, "Mar 7, 2024", 2024, 3, 7, 0, 0, 0},  // English month, not the French Tuesday
  };
  for (const Case& c : cases) {
    // A new target for each row, so the value of an earlier row cannot satisfy a later one.
    OleDate d;
    const bool ok = platform::parseDateText(c.text, c.lcid, d);
    if (c.y < 0) {
      EXPECT_FALSE(ok) << c.text;
      continue;
    }
    ASSERT_TRUE(ok) << c.text;
    expectFields(d, c.y, c.mo, c.d, c.h, c.mi, c.s, c.text);
  }
}

// The window turns between 29 and 30: 29 becomes 2029 and 30 becomes 1930. The text 00 gives 2000,
// so a written zero is a real year and not a missing one.
TEST_F(DateText, TwoDigitYearsUseTheWindow1930To2029) {
  OleDate d;
  ASSERT_TRUE(platform::parseDateText("1/1/29", 0x0409, d));
  EXPECT_EQ(d.year(), 2029);
  ASSERT_TRUE(platform::parseDateText("1/1/30", 0x0409, d));
  EXPECT_EQ(d.year(), 1930);
  ASSERT_TRUE(platform::parseDateText("1/1/00", 0x0409, d));
  EXPECT_EQ(d.year(), 2000);
  // Year 100 is also the earliest an OLE date can hold, so this row tests the lower limit together
  // with the rule for four digits.
  ASSERT_TRUE(platform::parseDateText("1/1/0100", 0x0409, d));  // four digits are taken as written
  EXPECT_EQ(d.year(), 100);
}

TEST_F(DateText, TextThatIsNoDateFails) {
  // Many rows miss a valid text by one step. 13/45/2024 fails in either order because 45 is
  // neither month nor day, 1/1/0099 and 1/1/10000 lie just outside the years 100 to 9999, and 10
  // January 2020 was a Friday, so the Thursday row has a good date and fails by its weekday alone.
  const char* bad[] = {"",           "   ",        "N/A",         "13/45/2024", "2/30/2023",  "2/29/2023",
                       "25:00",      "9:60",       "9:05:60",     "1:2:3:4",    "12345",      "3/7/2024/5",
                       "Foo 7 2024", "3 PM 4 PM",  "13:00 PM",    "1/1/0099",   "1/1/10000",  "9:05 9:06",
                       "March",      "Mar Apr 7",  "2024-03-07x", "3/7/2024 PM",
                       // Impossible either way round, or a weekday that is not the date's.
                       "13/13/2024", "32/1/2024", "Thursday, January 10, 2020", "Friday",
                       "Friday 9:05", "3/7/2024 Friday", "Friday Friday 1/10/2020"};
  // The value has a day part and half a day of time, so clearing either part, or filling in only
  // one before the refusal, would show in the comparison below.
  const OleDate before(12345.5);
  for (const char* text : bad) {
    OleDate d = before;
    EXPECT_FALSE(platform::parseDateText(text, 0x0409, d)) << text;
    EXPECT_EQ(d, before) << text;
  }
}

TEST_F(DateText, TimeOnlyAndDateOnlyModes) {
  OleDate d;
  // The date in the text is dropped and the time is put on day zero, which is why the expected
  // fields are those of 30 December 1899.
  ASSERT_TRUE(platform::parseDateText("3/7/2024 9:05", 0x0409, d, DateTextPart::TimeOnly));
  expectFields(d, 1899, 12, 30, 9, 5, 0, "time only");
  ASSERT_TRUE(platform::parseDateText("21:05:03", 0x0409, d, DateTextPart::TimeOnly));
  // A time is stored as a fraction of a day: 21:05:03 is 75903 seconds, and 75903 / 86400 is about
  // 0.8785.
  EXPECT_DOUBLE_EQ(d.value(), (21 * 3600 + 5 * 60 + 3) / 86400.0);
  // A date without a time is no failure in this mode; the missing time counts as 0:00, which on
  // day zero is the value 0.0.
  ASSERT_TRUE(platform::parseDateText("3/7/2024", 0x0409, d, DateTextPart::TimeOnly));
  EXPECT_EQ(d.value(), 0.0);  // midnight
  // Here the 9:05 is dropped, so the result must equal a date built without a time.
  ASSERT_TRUE(platform::parseDateText("3/7/2024 9:05", 0x0409, d, DateTextPart::DateOnly));
  EXPECT_EQ(d, OleDate::fromCivil(2024, 3, 7));
}

TEST_F(DateText, FormatsAsTheLocaleWritesIt) {
  const OleDate full = OleDate::fromCivil(2024, 3, 7, 21, 5, 3);
  const OleDate midnight = OleDate::fromCivil(2024, 3, 7);
  const OleDate timeOnly(OleDate::fromCivil(1899, 12, 30, 9, 5, 3));
  struct Case {
    LCID lcid;
    OleDate date;
    DateTextPart part;
    const char* text;
  };
  // DateTime leaves out a half that says nothing: a midnight time is dropped after a date, and the
  // date is dropped on day zero. OleDate(0.0) is both at once and is written as the time 12:00:00
  // AM. Year 150 is padded to 0150. An invalid status and a value beyond year 9999, such as 1e9
  // days, give the same words, while null gives an empty text.
  const Case cases[] = {
      {0x0409, full, DateTextPart::DateTime, "3/7/2024 9:05:03 PM"},
      {0x0409, midnight, DateTextPart::DateTime, "3/7/2024"},
      {0x0409, timeOnly, DateTextPart::DateTime, "9:05:03 AM"},
      {0x0409, OleDate(0.0), DateTextPart::DateTime, "12:00:00 AM"},
      {0x0409, full, DateTextPart::DateOnly, "3/7/2024"},
      {0x0409, full, DateTextPart::TimeOnly, "9:05:03 PM"},
      {0x0409, OleDate::fromCivil(150, 1, 2), DateTextPart::DateOnly, "1/2/0150"},
      {0x0809, full, DateTextPart::DateTime, "07/03/2024 21:05:03"},
      {0x0407, full, DateTextPart::DateTime, "07.03.2024 21:05:03"},
      {0x040C, full, DateTextPart::DateTime, "07/03/2024 21:05:03"},
      {0x0807, full, DateTextPart::DateTime, "07.03.2024 21:05:03"},
      {0x0411, full, DateTextPart::DateTime, "2024/03/07 21:05:03"},
      {0x0439, full, DateTextPart::DateTime, "07-03-2024 21:05:03"},
      {0x0412, full, DateTextPart::DateTime, "2024-03-07 \354\230\244\355\233\204 9:05:03"},
      {0x0409, OleDate::null(), DateTextPart::DateTime, ""},
      {0x0409, OleDate::invalid(), DateTextPart::DateTime, "Invalid DateTime"},
      {0x0409, OleDate(1e9), DateTextPart::DateTime, "Invalid DateTime"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::formatDateText(c.date, c.lcid, c.part), c.text) << c.text;

  // The pointer is dereferenced without a check, so this id has to stay in the table.
  const platform::LocaleInfo& de = *LocaleTable::find(0x0407);
  CivilTime t = civil(full);
  // Text between single quotes is copied as it stands; otherwise the m in 'um' and the h in 'Uhr'
  // could be taken for picture letters. In the next picture the year comes out with all four
  // digits although it asks for yy.
  EXPECT_EQ(platform::formatDatePicture(t, "d. MMMM yyyy 'um' H 'Uhr'", de), "7. M\303\244rz 2024 um 21 Uhr");
  EXPECT_EQ(platform::formatDatePicture(t, "MMM yy", de), "M\303\244r 2024");
}

// A month of a year as the locale writes it in its dates, whatever the place of the day in them.
TEST_F(DateText, MonthAndYearAsTheLocaleWritesThemInADate) {
  // Taking out the day also takes out the separator that belonged to it: M/d/yyyy becomes M/yyyy,
  // and yyyy. MM. dd. keeps the dot after the month. A quoted 'd' is literal text and must stay,
  // and the era mark gg goes along with the day.
  const std::pair<const char*, const char*> pictures[] = {
      {"M/d/yyyy", "M/yyyy"},          {"dd.MM.yyyy", "MM.yyyy"},
      {"yyyy/MM/dd", "yyyy/MM"},       {"yyyy. MM. dd.", "yyyy. MM."},
      {"d.M.yyyy.", "M.yyyy."},        {"d.MM.yyyy 'г'.", "MM.yyyy 'г'."},
      {"dd/MM/yyyy", "MM/yyyy"},       {"gg yyyy/M/d", "yyyy/M"},
      {"dd-MM-yyyy", "MM-yyyy"},       {"'d'd.MM.yyyy", "'d'MM.yyyy"},
      {"ddMMyyyy", "MMyyyy"},
  };
  for (auto [shortDate, picture] : pictures) EXPECT_EQ(platform::monthYearPicture(shortDate), picture) << shortDate;

  // The day 22 and the time 13:05 must leave no trace in the text. Since the day is not the 1st,
  // the read-back below cannot match the original date by chance.
  const OleDate date = OleDate::fromCivil(2024, 8, 22, 13, 5, 0);
  EXPECT_EQ(platform::formatMonthYearText(date, 0x0407), "08.2024");
  // The year word follows the year and not the day, so it survives when the day is removed.
  EXPECT_EQ(platform::formatMonthYearText(date, 0x0402), "08.2024 \320\263.");
  EXPECT_EQ(platform::formatMonthYearText(OleDate::null(), 0x0407), "");
  EXPECT_EQ(platform::formatMonthYearText(OleDate::invalid(), 0x0407), "Invalid DateTime");
  // In every locale: the month and year, and nothing of the day, read back as the month's first.
  for (const platform::LocaleInfo& e : LocaleTable::entries()) {
    const std::string text = platform::formatMonthYearText(date, e.lcid);
    OleDate back;
    // This rests on the parser taking a month and year without a day and filling in day 1, so
    // 08.2024 comes back as 1 August 2024.
    ASSERT_TRUE(platform::parseDateText(text, e.lcid, back, DateTextPart::DateOnly)) << e.name << " " << text;
    EXPECT_EQ(back, OleDate::fromCivil(2024, 8, 1)) << e.name << " " << text;
  }
}

// What the formatter writes, the parser reads back to the same value, in every locale and part.
TEST_F(DateText, EveryLocaleReadsBackWhatItWrites) {
  // Each value strains something different. Years 100 and 9999 are the ends of the range, 1850
  // lies before day zero and has a negative value, and 1929 would come back as 2029 if a locale
  // wrote two digits. One second past midnight must not be dropped as midnight, and 0.25 is 6:00
  // on day zero, written without a date in DateTime mode.
  const OleDate dates[] = {
      OleDate::fromCivil(2024, 3, 7, 21, 5, 3), OleDate::fromCivil(2024, 12, 31),
      OleDate::fromCivil(1999, 1, 1, 0, 0, 1),  OleDate::fromCivil(1850, 7, 4, 12, 30, 0),
      OleDate::fromCivil(100, 1, 1),            OleDate::fromCivil(9999, 12, 31, 23, 59, 59),
      OleDate::fromCivil(1929, 11, 30, 11, 59, 59), OleDate(0.25),
  };
  for (const platform::LocaleInfo& e : LocaleTable::entries()) {
    for (const OleDate& date : dates) {
      for (DateTextPart part : {DateTextPart::DateTime, DateTextPart::DateOnly, DateTextPart::TimeOnly}) {
        const std::string text = platform::formatDateText(date, e.lcid, part);
        OleDate back;
        ASSERT_TRUE(platform::parseDateText(text, e.lcid, back, part)) << e.name << " " << text;
        // Only the fields that the chosen part writes can be compared, because the text no longer
        // holds the others.
        CivilTime want = civil(date), got = civil(back);
        if (part != DateTextPart::TimeOnly) {
          EXPECT_EQ(got.year, want.year) << e.name << " " << text;
          EXPECT_EQ(got.month, want.month) << e.name << " " << text;
          EXPECT_EQ(got.day, want.day) << e.name << " " << text;
        }
        if (part != DateTextPart::DateOnly) {
          EXPECT_EQ(got.hour, want.hour) << e.name << " " << text;
          EXPECT_EQ(got.minute, want.minute) << e.name << " " << text;
          EXPECT_EQ(got.second, want.second) << e.name << " " << text;
        }
        if (part == DateTextPart::DateTime) {
          // Only DateTime text keeps both halves, so only here can the whole value be expected
          // back.
          EXPECT_EQ(back, date) << e.name << " " << text;
        }
      }
    }
  }
}

// Plain numeric dates and times are read by a quick path; in every locale and part it must give
// exactly what the full parser gives, and leave the value alone where that refuses the text. So
// must a reader that looks the locale up once (an unknown locale id reads as the invariant one).
TEST_F(DateText, QuickNumericReadingAgreesWithTheFullParser) {
  // No results are listed, since the full parser's answer is the reference. Accepted and refused
  // texts may therefore be mixed, and a new text needs no expected value.
  std::vector<std::string> texts = {
      "1/3/2000 9:45:00 AM", "1/3/2000 12:45:00 PM", "12/31/1899", "13/01/2020", "1/13/2020", "13/13/2020",
      "0/1/2020", "1/0/2020", "1/1/29", "1/1/30", "1/1/0100", "1/1/099", "1/1/10000", "07.03.2024 21:05:03",
      "7-3-24", "3/7/2024/5", "9:45", "9:45:07", "12:00:00 AM", "12:30 pm", "0:30 AM", "13:00 PM", "9:05:60",
      "9:60", "25:00", "1/3/2000 9:45:00 XM", "1/3/2000 9:45:00 a", "1/3/2000 9:45:00 p", "1/3/2000  9:45",
      "1/3/2000 9:45 ", "1/3/2000T9:45", "2/29/2024 23:59:59", "2/29/2023", "1.3.2000.", "123:45",
      "1/3/2000 9:45:00.5", "1/3/2000 9", "99/99/99", "1/2/3", "2024-03-07 09:05:03", "3/7/2024 PM",
      "1/3/2000 9:45:00 AM PM", "9:45 AMX", "1/3/2000 9:45:00 \345\215\210\345\276\214", "",
      // Runs of digits one longer than they may be, in each place; designators in either case,
      // words of eight letters and more, and bytes that fold onto letters.
      "123/4/2024", "1/234/2024", "1/2/20245", "1/2/2024 123:00", "1/2/2024 1:234", "1/2/2024 1:23:456",
      "1/2/2024 1:23:45 aM", "1/2/2024 1:23:45 Pm", "1/2/2024 1:23:45 P", "9:45 abcdefgh", "9:45 abcdefghi",
      "9:45 A@", "9:45 @M", "9:45 [M", "9:45 AM\341", "9:45 \301M", "1/2/2024 1:23:45 am ", "9/16/2005 4:45:00 PM",
  };
  for (const platform::AcceptedDateForm& form : platform::acceptedDateForms()) texts.emplace_back(form.example);
  const OleDate written[] = {OleDate::fromCivil(2024, 3, 7, 21, 5, 3), OleDate::fromCivil(1999, 1, 1, 0, 0, 1),
                             OleDate::fromCivil(1929, 11, 30, 11, 59, 59), OleDate(0.25)};
  const DateTextPart parts[] = {DateTextPart::DateTime, DateTextPart::DateOnly, DateTextPart::TimeOnly};
  const OleDate before(12345.5);
  std::vector<std::pair<std::string, LCID>> locales;
  for (const platform::LocaleInfo& e : LocaleTable::entries()) locales.emplace_back(e.name, e.lcid);
  // Confirms the premise of the next line: if this id entered the table, the unknown-locale case
  // would silently turn into one more known locale.
  ASSERT_EQ(LocaleTable::find(0x7C7C), nullptr);
  locales.emplace_back("unknown", 0x7C7C);
  for (const auto& [name, lcid] : locales) {
    // The common texts are copied afresh for each locale, because the formatter's output added
    // next is in that locale's own style.
    std::vector<std::string> all = texts;
    for (const OleDate& date : written)
      for (DateTextPart part : parts) all.push_back(platform::formatDateText(date, lcid, part));
    // One reader serves all the texts of a locale, so anything it keeps from one read is still
    // there when the next text arrives.
    const platform::DateTextReader reader(lcid);
    for (const std::string& text : all) {
      // With the parts in the inner loop, the same text comes back to the reader at once with a
      // different part. A value remembered by text alone would then be wrong: 1/3/2000 9:45:00 AM
      // has a different result for each of the three parts.
      for (DateTextPart part : parts) {
        // The equal starting values make a refusal comparable too: if one reader touched its
        // target and the full parser did not, the bits would differ.
        OleDate quick = before, full = before, read = before;
        const bool quickOk = platform::parseDateText(text, lcid, quick, part);
        const bool fullOk = platform::detail::parseDateTextFully(text, lcid, full, part);
        const bool readOk = reader.read(text, read, part);
        // Read again at once: the text last read is kept with its value.
        OleDate again = before;
        // The repeat must also return the same answer for a refused text and leave the target
        // alone, so a remembered failure may not turn into a success.
        ASSERT_EQ(reader.read(text, again, part), fullOk) << name << " \"" << text << "\"";
        ASSERT_EQ(again.status(), full.status()) << name << " \"" << text << "\"";
        // Compares bit patterns because == on doubles takes 0.0 and -0.0 for equal, and exact
        // agreement is what is asked for.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(again.value()), std::bit_cast<std::uint64_t>(full.value()))
            << name << " \"" << text << "\"";
        ASSERT_EQ(quickOk, fullOk) << name << " \"" << text << "\"";
        ASSERT_EQ(readOk, fullOk) << name << " \"" << text << "\"";
        ASSERT_EQ(quick.status(), full.status()) << name << " \"" << text << "\"";
        ASSERT_EQ(read.status(), full.status()) << name << " \"" << text << "\"";
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quick.value()), std::bit_cast<std::uint64_t>(full.value()))
            << name << " \"" << text << "\"";
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read.value()), std::bit_cast<std::uint64_t>(full.value()))
            << name << " \"" << text << "\"";
      }
    }
  }
}

// The short numeric forms a trade file holds, at their edges, in a month-first and a day-first
// locale: what each reads as, or that it is refused. Every case is also read by the full parser
// alone, which must agree to the bit.
TEST_F(DateText, ShortNumericFormsAtTheirEdges) {
  // The fields have defaults so that a refused row can stop after read = false.
  struct Case {
    const char* text;
    LCID lcid;
    bool read;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  constexpr LCID us = 0x0409, de = 0x0407, gb = 0x0809;
  // The rows stand in pairs around a limit. 1900 is no leap year and 2000 is one; 03/07/2024 is 7
  // March for us and 3 July for gb; 12:00:00 AM is hour 0 and 12:00:00 PM hour 12, while 13:00 PM
  // and 24:00 are refused.
  const Case cases[] = {
      {"2/29/2024", us, true, 2024, 2, 29, 0, 0, 0},
      {"2/29/2023", us, false},
      {"2/29/1900", us, false},
      {"2/29/2000", us, true, 2000, 2, 29, 0, 0, 0},
      {"29.02.2024", de, true, 2024, 2, 29, 0, 0, 0},
      {"29.02.2023", de, false},
      {"2/31/2024", us, false},
      {"31/2/2024", us, false},
      {"4/31/2024", us, false},
      {"13/1/2024", us, true, 2024, 1, 13, 0, 0, 0},
      {"1/13/2024", gb, true, 2024, 1, 13, 0, 0, 0},
      {"13/13/2024", us, false},
      {"0/1/2024", us, false},
      {"1/0/2024", us, false},
      {"3/7/24", us, true, 2024, 3, 7, 0, 0, 0},
      {"3/7/29", us, true, 2029, 3, 7, 0, 0, 0},
      {"3/7/30", us, true, 1930, 3, 7, 0, 0, 0},
      {"3/7/99", us, true, 1999, 3, 7, 0, 0, 0},
      {"3/7/00", us, true, 2000, 3, 7, 0, 0, 0},
      {"7/3/24", gb, true, 2024, 3, 7, 0, 0, 0},
      {"07.03.24", de, true, 2024, 3, 7, 0, 0, 0},
      {"03/07/2024", us, true, 2024, 3, 7, 0, 0, 0},
      {"03/07/2024", gb, true, 2024, 7, 3, 0, 0, 0},
      {"007/3/2024", us, false},
      {"3/7/0099", us, false},
      {"1/1/0100", us, true, 100, 1, 1, 0, 0, 0},
      {"12/31/9999 23:59:59", us, true, 9999, 12, 31, 23, 59, 59},
      {"1/1/10000", us, false},
      {"3/7/2024 23:59:59", us, true, 2024, 3, 7, 23, 59, 59},
      {"3/7/2024 24:00", us, false},
      {"3/7/2024 24:00:00", us, false},
      {"3/7/2024 00:00:00", us, true, 2024, 3, 7, 0, 0, 0},
      {"3/7/2024 09:05:03", us, true, 2024, 3, 7, 9, 5, 3},
      {"3/7/2024 9:5:3", us, true, 2024, 3, 7, 9, 5, 3},
      {"3/7/2024 12:00:00 AM", us, true, 2024, 3, 7, 0, 0, 0},
      {"3/7/2024 12:00:00 PM", us, true, 2024, 3, 7, 12, 0, 0},
      {"3/7/2024 11:59:59 PM", us, true, 2024, 3, 7, 23, 59, 59},
      {"3/7/2024 13:00 PM", us, false},
      {"3/7/2024 9:60", us, false},
      {"3/7/2024 9:05:60", us, false},
      {"07.03.2024 21:05", de, true, 2024, 3, 7, 21, 5, 0},
      {"23:59:59", us, true, 1899, 12, 30, 23, 59, 59},
      {"24:00", us, false},
      {"0:00", us, true, 1899, 12, 30, 0, 0, 0},
  };
  const OleDate before(12345.5);
  for (const Case& c : cases) {
    // The locale id is printed in decimal, so 0x0409 appears as 1033 in a failure message.
    const std::string what = std::string(c.text) + " in " + std::to_string(c.lcid);
    OleDate quick = before, full = before;
    const bool quickOk = platform::parseDateText(c.text, c.lcid, quick);
    const bool fullOk = platform::detail::parseDateTextFully(c.text, c.lcid, full);
    // Both parsers are held against the table, as agreement between them alone would also pass if
    // they made the same mistake.
    ASSERT_EQ(quickOk, c.read) << what;
    ASSERT_EQ(fullOk, c.read) << what;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(quick.value()), std::bit_cast<std::uint64_t>(full.value())) << what;
    EXPECT_EQ(quick.status(), full.status()) << what;
    if (c.read)
      expectFields(quick, c.year, c.month, c.day, c.hour, c.minute, c.second, what);
    else
      EXPECT_EQ(quick, before) << what;
  }
}

// Generated texts in and near the short numeric forms (day, month and year numbers, hours,
// minutes and seconds of every width and at and past their limits, the date separators,
// designators, stray characters and parts left out) are read the same by the quick path and the
// full parser, in locales of every short-date order.
TEST_F(DateText, QuickNumericReadingAgreesOnGeneratedTexts) {
  const char* const numbers[] = {"0",  "1",  "2",  "9",  "11", "12",  "13",   "23",   "24",   "28",    "29", "30",
                                 "31", "59", "60", "99", "00", "07",  "012",  "100",  "2000", "2024",  "1900",
                                 "0099", "9999", "10000", ""};
  // A repeated entry is drawn more often. "/" fills two of the eight places, and together with the
  // three in four of the separator lambda it is chosen 13 times in 16, so enough texts stay close
  // to a valid date.
  const char* const dateSeparators[] = {"/", "/", "-", ".", " ", ":", "", "//"};
  const char* const timeSeparators[] = {":", ":", ":", ".", "/", " ", ""};
  const char* const tails[] = {"", "", "", " AM", " PM", " am", " p", " a", " x", " PMX", "  AM", "T", " ", ","};
  const LCID locales[] = {0x0409, 0x0809, 0x0407, 0x0411, 0x041D, 0x0C0A, 0x0419};
  const DateTextPart parts[] = {DateTextPart::DateTime, DateTextPart::DateOnly, DateTextPart::TimeOnly};
  // A fixed start lets the same build produce the same texts again, so a failure can be repeated.
  // It must not be zero, because the shifts and exclusive ors below would then give zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const auto pick = [&](const auto& list) { return std::string(list[next() % std::size(list)]); };
  // The usual separator three times in four, another one else.
  const auto separator = [&](const char* usual, const auto& list) {
    return next() % 4 != 0 ? std::string(usual) : pick(list);
  };
  const OleDate before(12345.5);
  // 30000 texts in 7 locales and 3 parts make 630000 comparisons; a new locale adds 90000.
  for (int n = 0; n < 30000; ++n) {
    std::string date = pick(numbers) + separator("/", dateSeparators) + pick(numbers) +
                       separator("/", dateSeparators) + pick(numbers);
    std::string time = pick(numbers) + separator(":", timeSeparators) + pick(numbers);
    if (next() % 2 == 0) time += separator(":", timeSeparators) + pick(numbers);
    time += pick(tails);
    std::string text;
    // One text in four is a date alone, one in four a time alone, and the remaining half are both,
    // joined by a T instead of a space one time in eight.
    switch (next() % 4) {
      case 0: text = date; break;
      case 1: text = time; break;
      default: text = date + (next() % 8 != 0 ? " " : "T") + time; break;
    }
    for (LCID lcid : locales) {
      for (DateTextPart part : parts) {
        OleDate quick = before, full = before;
        const bool quickOk = platform::parseDateText(text, lcid, quick, part);
        const bool fullOk = platform::detail::parseDateTextFully(text, lcid, full, part);
        // ASSERT ends the test at the first difference instead of printing thousands. The quotes
        // around the text make leading and trailing spaces visible.
        ASSERT_EQ(quickOk, fullOk) << lcid << " \"" << text << "\"";
        ASSERT_EQ(quick.status(), full.status()) << lcid << " \"" << text << "\"";
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quick.value()), std::bit_cast<std::uint64_t>(full.value()))
            << lcid << " \"" << text << "\"";
      }
    }
  }
}
