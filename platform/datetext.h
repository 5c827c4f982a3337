#pragma once
// Date and time text for a Windows locale id: our VarDateFromStr and VarBstrFromDate
// (COleDateTime::Format with no flags). What formatDateText writes, parseDateText reads back to
// the same second in the same locale.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/localetable.h"
#include "platform/oledate.h"

namespace platform {

enum class DateTextPart {
  // Date and time: the locale's short date, a blank and its time with seconds; the time is left
  // out at exactly midnight and the date for a value on day 0 (30 December 1899).
  DateTime,
  DateOnly,  // VAR_DATEVALUEONLY
  TimeOnly,  // VAR_TIMEVALUEONLY
};

// A null date gives "", a date that is not valid (or out of range) "Invalid DateTime". Years are
// always written with four digits, whatever the locale's picture says.
std::string formatDateText(const OleDate& date, LCID lcid, DateTextPart part = DateTextPart::DateTime);

// Reads a date, a time or both in any form of acceptedDateForms() and any order, with the
// locale's own short-date order, its month names (full, as in a date, abbreviated, and the English
// ones), its AM/PM designators (and AM, PM, A, P), ISO yyyy-mm-dd with an optional 'T' before the
// time, and two-digit years in the window 1930-2029. A date without time is midnight; a time
// without date lies on day 0. DateOnly drops the time of day, TimeOnly the date (the result is
// the time alone on day 0). False, with `out` unchanged, for text that is none of these forms or
// names no existing date or time.
bool parseDateText(std::string_view text, LCID lcid, OleDate& out, DateTextPart part = DateTextPart::DateTime);

// parseDateText for a batch of texts read in one locale (a trade file's dates): the locale and its
// tables are looked up once instead of for every text, the day last read is kept for the next,
// and so is the last plain numeric text with its value (a trade's entry is often the time of the
// exit before it). Reads exactly what parseDateText reads. One reader serves one thread.
class DateTextReader {
 public:
  explicit DateTextReader(LCID lcid);
  bool read(std::string_view text, OleDate& out, DateTextPart part = DateTextPart::DateTime) const;

 private:
  static constexpr std::size_t kKeptText = 32;
  LCID m_lcid;
  const void* m_data;  // the locale's tables for reading, private to the reading code
  mutable int m_lastKey = -1;
  mutable OleDate m_lastDay;
  mutable std::size_t m_lastLength = 0;  // 0: no text kept
  mutable DateTextPart m_lastPart = DateTextPart::DateTime;
  mutable OleDate m_lastValue;
  mutable char m_lastText[kKeptText];
};

// Civil fields written by a Windows date or time picture ("M/d/yyyy", "tt h:mm:ss", quoted
// literals) with the locale's names and designators.
std::string formatDatePicture(const CivilTime& t, std::string_view picture, const LocaleInfo& info);

// A date or time picture cut into its pieces, in order, each handed to `take(piece, letter)`: a
// quoted literal as written, quotes included, with letter '\'' (it runs to the next lone quote; a
// doubled quote inside stands for one), or a run of one character with that character.
template <class Take>
void splitDatePicture(std::string_view pic, Take take) {
  for (std::size_t i = 0; i < pic.size();) {
    const char c = pic[i];
    std::size_t end = i + 1;
    if (c == '\'') {
      while (end < pic.size() && (pic[end] != '\'' || (end + 1 < pic.size() && pic[end + 1] == '\'')))
        end += pic[end] == '\'' ? 2 : 1;
      end = end < pic.size() ? end + 1 : pic.size();
    } else {
      while (end < pic.size() && pic[end] == c) ++end;
    }
    take(pic.substr(i, end - i), c);
    i = end;
  }
}

// A locale's short-date picture without its day (and era): how the locale writes a month of a
// year, with the separators and leading zeros of its dates ("MM.yyyy" for "dd.MM.yyyy",
// "yyyy/MM" for "yyyy/MM/dd", "MM.yyyy 'г'." for "d.MM.yyyy 'г'.").
std::string monthYearPicture(std::string_view shortDate);
// The month and year of `date` in that picture of the locale: "08.2024" in German. A null date
// gives "", a date that is not valid "Invalid DateTime", as formatDateText.
std::string formatMonthYearText(const OleDate& date, LCID lcid);

// How the date numbers and month names of a text are assigned to year, month and day.
enum class DateOrder {
  Locale,          // the order of the locale's short date
  LocaleYearLast,  // the locale's order of day and month, the year last
  LocaleNoYear,    // the locale's order of day and month, the current year
  YearMonthDay,
  MonthDayYear,
  DayMonthYear,
  MonthYear,       // day 1
  YearMonth,       // day 1
  MonthDay,        // the current year
  DayMonth,        // the current year
};

// One accepted form. Date shapes list the date parts in order: N a number of one or two digits,
// Y a number of three or four digits (a year), M a month name. Time forms have an empty shape.
struct AcceptedDateForm {
  const char* shape;
  DateOrder order;
  const char* example;  // as written in en-US (short date M/d/yyyy)
  int year;             // what the example reads as; year 0 is the current year, -1 no date
  int month, day, hour, minute, second;
};

std::span<const AcceptedDateForm> acceptedDateForms();

namespace detail {
// parseDateText without its quick reading of plain numeric dates and times: what that quick
// reading must always agree with.
bool parseDateTextFully(std::string_view text, LCID lcid, OleDate& out, DateTextPart part = DateTextPart::DateTime);
}  // namespace detail

}  // namespace platform
