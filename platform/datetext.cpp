#include "platform/datetext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

const AcceptedDateForm kForms[] = {
    // Dates.
    {"NNN", DateOrder::Locale, "3/7/24", 2024, 3, 7, 0, 0, 0},
    {"NNY", DateOrder::LocaleYearLast, "3/7/2024", 2024, 3, 7, 0, 0, 0},
    {"YNN", DateOrder::YearMonthDay, "2024-03-07", 2024, 3, 7, 0, 0, 0},
    {"NN", DateOrder::LocaleNoYear, "3/7", 0, 3, 7, 0, 0, 0},
    {"NY", DateOrder::MonthYear, "3/2024", 2024, 3, 1, 0, 0, 0},
    {"YN", DateOrder::YearMonth, "2024-03", 2024, 3, 1, 0, 0, 0},
    {"MN", DateOrder::MonthDay, "Mar 7", 0, 3, 7, 0, 0, 0},
    {"MY", DateOrder::MonthYear, "March 2024", 2024, 3, 1, 0, 0, 0},
    {"NM", DateOrder::DayMonth, "7 Mar", 0, 3, 7, 0, 0, 0},
    {"MNN", DateOrder::MonthDayYear, "March 7, 24", 2024, 3, 7, 0, 0, 0},
    {"MNY", DateOrder::MonthDayYear, "Mar 7, 2024", 2024, 3, 7, 0, 0, 0},
    {"NMN", DateOrder::DayMonthYear, "7-Mar-24", 2024, 3, 7, 0, 0, 0},
    {"NMY", DateOrder::DayMonthYear, "7 March 2024", 2024, 3, 7, 0, 0, 0},
    {"YMN", DateOrder::YearMonthDay, "2024 Mar 7", 2024, 3, 7, 0, 0, 0},
    // Times, alone and with a date before or after them.
    {"", DateOrder::Locale, "9:05", -1, 0, 0, 9, 5, 0},
    {"", DateOrder::Locale, "21:05:03", -1, 0, 0, 21, 5, 3},
    {"", DateOrder::Locale, "9:05:03 PM", -1, 0, 0, 21, 5, 3},
    {"", DateOrder::Locale, "12:30 am", -1, 0, 0, 0, 30, 0},
    {"", DateOrder::Locale, "PM 9:05", -1, 0, 0, 21, 5, 0},
    {"", DateOrder::Locale, "9 p", -1, 0, 0, 21, 0, 0},
    {"", DateOrder::Locale, "3/7/2024 9:05:03 AM", 2024, 3, 7, 9, 5, 3},
    {"", DateOrder::Locale, "9:05 3/7/2024", 2024, 3, 7, 9, 5, 0},
    {"", DateOrder::Locale, "2024-03-07T09:05:03", 2024, 3, 7, 9, 5, 3},
    {"", DateOrder::Locale, "7 Mar 2024 12 PM", 2024, 3, 7, 12, 0, 0},
    // A first number that cannot be a month, where the locale puts the month first, is the
    // day (and the other way round); a leading weekday name must name the date's weekday.
    {"", DateOrder::Locale, "13/3/2024", 2024, 3, 13, 0, 0, 0},
    {"", DateOrder::Locale, "13/3", 0, 3, 13, 0, 0, 0},
    {"", DateOrder::Locale, "Thursday, March 7, 2024", 2024, 3, 7, 0, 0, 0},
    {"", DateOrder::Locale, "Thu 3/7/2024 9:05", 2024, 3, 7, 9, 5, 0},
};

const char* const kEnglishMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
const char* const kEnglishAbbrev[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
// Monday first, as the locale table lists the weekdays.
const char* const kEnglishDays[7] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
const char* const kEnglishDayAbbrev[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// ---- UTF-8 helpers ----

std::size_t cpLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

char32_t decodeAt(std::string_view s, std::size_t i, std::size_t& len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  len = std::min(cpLength(c), s.size() - i);
  if (len == 1) return c;
  char32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Lower case for the scripts month names and designators are written in; the UTF-8 length of
// every character stays the same, so positions in the folded text are positions in the original.
char32_t foldChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0) return c + 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) return c + 1;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x531 && c <= 0x556) return c + 0x30;
  return c;
}

std::string fold(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    const char32_t c = decodeAt(s, i, len);
    const char32_t f = foldChar(c);
    if (f != c) {
      if (len == 1) {
        out[i] = static_cast<char>(f);
      } else if (len == 2 && f < 0x800) {
        out[i] = static_cast<char>(0xC0 | (f >> 6));
        out[i + 1] = static_cast<char>(0x80 | (f & 0x3F));
      }
    }
    i += len;
  }
  return out;
}

bool isSeparatorChar(char32_t c) {
  return c == 0xA0 || c == 0x60C || c == 0x61C || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0xFF00 && c <= 0xFF0F) || c == 0xFEFF;
}

bool isWordChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return !isSeparatorChar(c);
}

bool wordCharBefore(std::string_view s, std::size_t i) {
  if (i == 0) return false;
  std::size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  std::size_t len;
  return isWordChar(decodeAt(s, j, len));
}

bool wordCharAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  std::size_t len;
  return isWordChar(decodeAt(s, i, len));
}

std::string trimDots(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

// ---- per-locale parse data, worked out once ----

struct Name {
  std::string folded;
  int value;  // month 1-12, or 0 am / 1 pm for designators
};

struct ParseData {
  char order[4] = "MDY";            // the short date's order of the three parts
  std::vector<Name> months;         // longest first; the locale's, then the English ones
  std::vector<Name> designators;    // longest first
  std::vector<Name> weekdays;       // 1 Sunday ... 7 Saturday; longest first, the locale's then English
  std::vector<std::string> literals;  // quoted words of the short date ("г")
  // For the quick numeric reading: the day and month of the order with the year after them
  // (when the order has both), and the designators of one to eight letters a to z, each packed
  // into a word (its first letter lowest), in the order of `designators`.
  bool hasYearLastOrder = false;
  char yearLastOrder[3] = {};
  struct PackedDesignator {
    std::uint64_t letters;
    int value;
  };
  std::vector<PackedDesignator> shortDesignators;
};

// Up to eight bytes packed into a word, the first lowest; the bytes above them zero.
std::uint64_t packLetters(std::string_view text) {
  std::uint64_t word = 0;
  for (std::size_t k = text.size(); k-- > 0;) word = (word << 8) | static_cast<unsigned char>(text[k]);
  return word;
}

void addName(std::vector<Name>& list, std::string_view name, int value) {
  std::string f = trimDots(fold(name));
  if (f.empty()) return;
  for (const Name& n : list)
    if (n.folded == f) return;
  list.push_back({std::move(f), value});
}

void longestFirst(std::vector<Name>& list, std::size_t from) {
  std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                   [](const Name& a, const Name& b) { return a.folded.size() > b.folded.size(); });
}

ParseData buildParseData(const LocaleInfo& info) {
  ParseData d;
  std::string_view pic = info.shortDate;
  std::string order;
  for (std::size_t i = 0; i < pic.size(); ++i) {
    const char c = pic[i];
    if (c == '\'') {
      std::size_t end = pic.find('\'', i + 1);
      if (end == std::string_view::npos) end = pic.size();
      std::string word = trimDots(fold(pic.substr(i + 1, end - i - 1)));
      if (!word.empty()) d.literals.push_back(word);
      i = end;
      continue;
    }
    char part = c == 'y' ? 'Y' : c == 'M' ? 'M' : c == 'd' ? 'D' : 0;
    if (part && order.find(part) == std::string::npos) order += part;
  }
  if (order.size() == 3) std::memcpy(d.order, order.c_str(), 4);

  for (int m = 0; m < 12; ++m) {
    addName(d.months, info.monthGenitive[m], m + 1);
    addName(d.months, info.monthNames[m], m + 1);
    addName(d.months, info.monthAbbrev[m], m + 1);
  }
  longestFirst(d.months, 0);
  const std::size_t english = d.months.size();
  for (int m = 0; m < 12; ++m) {
    addName(d.months, kEnglishMonths[m], m + 1);
    addName(d.months, kEnglishAbbrev[m], m + 1);
  }
  addName(d.months, "sept", 9);
  longestFirst(d.months, english);

  // The table lists Monday first; a date's dayOfWeek counts from Sunday.
  for (int w = 0; w < 7; ++w) {
    addName(d.weekdays, info.dayNames[w], (w + 1) % 7 + 1);
    addName(d.weekdays, info.dayAbbrev[w], (w + 1) % 7 + 1);
  }
  longestFirst(d.weekdays, 0);
  const std::size_t englishDays = d.weekdays.size();
  for (int w = 0; w < 7; ++w) {
    addName(d.weekdays, kEnglishDays[w], (w + 1) % 7 + 1);
    addName(d.weekdays, kEnglishDayAbbrev[w], (w + 1) % 7 + 1);
  }
  longestFirst(d.weekdays, englishDays);

  addName(d.designators, info.am, 0);
  addName(d.designators, info.pm, 1);
  addName(d.designators, "am", 0);
  addName(d.designators, "pm", 1);
  addName(d.designators, "a", 0);
  addName(d.designators, "p", 1);
  longestFirst(d.designators, 0);

  std::size_t k = 0;
  for (const char* o = d.order; *o && k < 2; ++o)
    if (*o != 'Y') d.yearLastOrder[k++] = *o;
  d.hasYearLastOrder = k == 2;
  d.yearLastOrder[2] = 'Y';
  for (const Name& n : d.designators) {
    const bool letters = n.folded.size() <= 8 &&
                         std::all_of(n.folded.begin(), n.folded.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (letters) d.shortDesignators.push_back({packLetters(n.folded), n.value});
  }
  return d;
}

// Each locale's data is worked out when that locale is first read: a process reads one or two
// locales, and folding the names of all of them would cost more than reading a file's dates.
struct LazyParseData {
  std::once_flag once;
  ParseData data;
};

const ParseData& parseDataFor(const LocaleInfo& info) {
  static std::vector<LazyParseData> all(LocaleTable::entries().size() + 1);
  const std::size_t index = LocaleTable::indexOf(info);
  LazyParseData& entry = all[index];
  std::call_once(entry.once, [&] { entry.data = buildParseData(info); });
  return entry.data;
}

// ---- tokens ----

enum class Tok { Number, Month, Designator, Colon, Dot, Weekday };

struct Token {
  Tok kind;
  int value = 0;
  int digits = 0;
  std::size_t begin = 0, end = 0;
  bool used = false;
};

// Matches a name at i; a name that ends in a letter must not run on into another letter.
const Name* matchName(std::string_view folded, std::size_t i, const std::vector<Name>& names) {
  for (const Name& n : names) {
    if (folded.compare(i, n.folded.size(), n.folded) != 0) continue;
    const std::size_t end = i + n.folded.size();
    std::size_t lastLen;
    std::size_t last = end - 1;
    while (last > i && (static_cast<unsigned char>(folded[last]) & 0xC0) == 0x80) --last;
    const bool endsInLetter = isWordChar(decodeAt(folded, last, lastLen));
    if (endsInLetter && wordCharAt(folded, end)) continue;
    return &n;
  }
  return nullptr;
}

// With `weekdays`, a weekday name as the first word is taken as one.
bool tokenize(std::string_view text, const ParseData& data, bool weekdays, std::vector<Token>& tokens) {
  const std::string folded = fold(text);
  const std::string_view s = folded;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      Token t{Tok::Number};
      t.begin = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++t.digits > 9) return false;
        t.value = t.value * 10 + (s[i] - '0');
        ++i;
      }
      t.end = i;
      tokens.push_back(t);
      continue;
    }
    if (c == ':') {
      tokens.push_back({Tok::Colon, 0, 0, i, i + 1});
      ++i;
      continue;
    }
    if (c == '.' || c == ',') {
      tokens.push_back({Tok::Dot, 0, 0, i, i + 1});
      ++i;
      continue;
    }
    const bool wordStart = !wordCharBefore(s, i);
    if (wordStart) {
      if (weekdays && tokens.empty()) {
        if (const Name* n = matchName(s, i, data.weekdays)) {
          tokens.push_back({Tok::Weekday, n->value, 0, i, i + n->folded.size()});
          i += n->folded.size();
          continue;
        }
      }
      if (const Name* n = matchName(s, i, data.designators)) {
        tokens.push_back({Tok::Designator, n->value, 0, i, i + n->folded.size()});
        i += n->folded.size();
        continue;
      }
      if (const Name* n = matchName(s, i, data.months)) {
        tokens.push_back({Tok::Month, n->value, 0, i, i + n->folded.size()});
        i += n->folded.size();
        continue;
      }
      bool literal = false;
      for (const std::string& w : data.literals) {
        if (s.compare(i, w.size(), w) == 0 && !wordCharAt(s, i + w.size())) {
          i += w.size();
          literal = true;
          break;
        }
      }
      if (literal) continue;
      // ISO 8601's 'T' between the date and the time.
      if (c == 't' && !tokens.empty() && tokens.back().kind == Tok::Number && tokens.back().end == i &&
          i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') {
        ++i;
        continue;
      }
    }
    std::size_t len;
    const char32_t cp = decodeAt(s, i, len);
    if (isWordChar(cp) || (cp >= '0' && cp <= '9')) return false;  // a word we do not know
    i += len;  // a separator
  }
  return true;
}

int windowYear(const Token& t) {
  if (t.digits >= 3) return t.value;
  return t.value < 30 ? 2000 + t.value : 1900 + t.value;
}

}  // namespace

std::span<const AcceptedDateForm> acceptedDateForms() { return kForms; }

namespace {

// The value of a date (or day 0) and a time of day as `part` asks for it.
OleDate dateTextValue(const OleDate& date, int hour, int minute, int second, double fraction, DateTextPart part) {
  const double seconds = hour * 3600.0 + minute * 60.0 + second + fraction;
  double value;
  switch (part) {
    case DateTextPart::DateOnly: value = date.value(); break;
    case DateTextPart::TimeOnly: value = seconds / 86400.0; break;
    case DateTextPart::DateTime:
    default: value = OleDate::fromLinear(date.linear() + seconds / 86400.0); break;
  }
  return OleDate(value);
}

// `weekdayTaken` tells whether a leading word was read as a weekday name.
bool parseTokens(std::string_view text, const ParseData& data, bool weekdays, OleDate& out, DateTextPart part,
                 bool& weekdayTaken) {
  std::vector<Token> tokens;
  tokens.reserve(12);
  weekdayTaken = false;
  if (!tokenize(text, data, weekdays, tokens) || tokens.empty()) return false;
  int weekday = 0;
  if (tokens.front().kind == Tok::Weekday) {
    weekdayTaken = true;
    weekday = tokens.front().value;
    tokens.front().used = true;
  }

  // The time: hours ':' minutes [':' seconds ['.' fraction]], or an hour beside a designator.
  bool hasTime = false;
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;
  int designator = -1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Tok::Designator) {
      if (designator >= 0) return false;
      designator = tokens[i].value;
      tokens[i].used = true;
    }
  }
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i].used) continue;
    if (tokens[i].kind != Tok::Number || tokens[i + 1].kind != Tok::Colon || tokens[i + 2].kind != Tok::Number)
      continue;
    if (hasTime) return false;
    hasTime = true;
    Token* parts[3] = {&tokens[i], &tokens[i + 2], nullptr};
    tokens[i + 1].used = true;
    std::size_t next = i + 3;
    if (next + 1 < tokens.size() && tokens[next].kind == Tok::Colon && tokens[next + 1].kind == Tok::Number) {
      tokens[next].used = true;
      parts[2] = &tokens[next + 1];
      next += 2;
      if (next + 1 < tokens.size() && tokens[next].kind == Tok::Dot && tokens[next + 1].kind == Tok::Number &&
          tokens[next].begin == parts[2]->end && tokens[next + 1].begin == tokens[next].end) {
        const Token& f = tokens[next + 1];
        fraction = f.value / std::pow(10.0, f.digits);
        tokens[next].used = tokens[next + 1].used = true;
      }
    }
    for (Token* p : parts) {
      if (!p) continue;
      if (p->digits > 2) return false;
      p->used = true;
    }
    hour = parts[0]->value;
    minute = parts[1]->value;
    second = parts[2] ? parts[2]->value : 0;
  }
  if (!hasTime && designator >= 0) {
    // "9 PM": the number beside the designator is the hour.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != Tok::Designator) continue;
      Token* hourTok = nullptr;
      if (i > 0 && tokens[i - 1].kind == Tok::Number) hourTok = &tokens[i - 1];
      else if (i + 1 < tokens.size() && tokens[i + 1].kind == Tok::Number) hourTok = &tokens[i + 1];
      if (!hourTok || hourTok->digits > 2) return false;
      hourTok->used = true;
      hour = hourTok->value;
      hasTime = true;
    }
  }
  if (designator >= 0) {
    if (!hasTime || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (designator == 1) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;

  // The date: the shape of the remaining numbers and month names.
  std::string shape;
  const Token* parts[3] = {};
  for (const Token& t : tokens) {
    if (t.used || t.kind == Tok::Dot) continue;
    if (t.kind == Tok::Colon) return false;
    if (shape.size() == 3) return false;
    char k = t.kind == Tok::Month ? 'M' : (t.digits >= 3 ? 'Y' : 'N');
    if (t.kind == Tok::Number && t.digits > 4) return false;
    parts[shape.size()] = &t;
    shape += k;
  }
  if (shape.empty() && (!hasTime || weekday != 0)) return false;

  OleDate date(0.0);
  if (!shape.empty()) {
    const AcceptedDateForm* form = nullptr;
    for (const AcceptedDateForm& f : kForms)
      if (*f.shape && shape == f.shape) form = &f;
    if (!form) return false;
    std::string order;
    switch (form->order) {
      case DateOrder::Locale: order = data.order; break;
      case DateOrder::LocaleYearLast:
      case DateOrder::LocaleNoYear:
        for (const char* o = data.order; *o; ++o)
          if (*o != 'Y') order += *o;
        if (form->order == DateOrder::LocaleYearLast) order += 'Y';
        break;
      case DateOrder::YearMonthDay: order = "YMD"; break;
      case DateOrder::MonthDayYear: order = "MDY"; break;
      case DateOrder::DayMonthYear: order = "DMY"; break;
      case DateOrder::MonthYear: order = "MY"; break;
      case DateOrder::YearMonth: order = "YM"; break;
      case DateOrder::MonthDay: order = "MD"; break;
      case DateOrder::DayMonth: order = "DM"; break;
    }
    int year = 0, month = 0, day = 1;
    bool haveYear = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Token& t = *parts[i];
      if (order[i] == 'Y') {
        if (t.kind == Tok::Month) return false;
        year = windowYear(t);
        haveYear = true;
      } else if (order[i] == 'M') {
        if (t.kind == Tok::Number && t.digits > 2) return false;
        month = t.value;
      } else {
        if (t.kind == Tok::Month || t.digits > 2) return false;
        day = t.value;
      }
    }
    // Where the locale decides the order, a month that cannot be one beside a day that can
    // be a month are the other way round; anything else impossible stays refused.
    const bool localeOrder = form->order == DateOrder::Locale || form->order == DateOrder::LocaleYearLast ||
                             form->order == DateOrder::LocaleNoYear;
    if (localeOrder && month > 12 && day >= 1 && day <= 12) std::swap(month, day);
    if (!haveYear) year = OleDate::now().year();
    date = OleDate::fromCivil(year, month, day);
    if (!date.isValid()) return false;
    if (weekday != 0 && date.dayOfWeek() != weekday) return false;
  }

  out = dateTextValue(date, hour, minute, second, fraction, part);
  return true;
}

}  // namespace

namespace {

// Trade files hold a date per field, nearly always in the plain numeric short form
// ("1/3/2000 9:45:00 AM", "07.03.2024 21:05", "9:45:00"). Those are read here without folding
// the text or matching names. Anything else, and anything unusual about these (a month that
// must swap with the day, an unknown word, a date that does not exist), returns false and the
// full parser decides; where this returns true the full parser reads the very same value.
// With `lastKey` and `lastDay`, the day last worked out (its year * 10000 + month * 100 + day, and
// its date) is taken again when the text names it: a trade file's dates mostly fall on the day of
// the date before them.
bool parseNumericDateText(std::string_view s, const ParseData& data, OleDate& out, DateTextPart part,
                          int* lastKey = nullptr, OleDate* lastDay = nullptr) {
  const char* p = s.data();
  const char* const end = p + s.size();
  // The digit at q, 10 or more for any other byte and past the end.
  const auto digitAt = [end](const char* q) {
    return q != end ? static_cast<unsigned>(static_cast<unsigned char>(*q)) - static_cast<unsigned>('0') : 10u;
  };
  // A run of one to maxDigits (2 or 4) digits at p into value and digits; false for none or too
  // many. The run is short enough for the compiler to unroll its steps.
  const auto number = [&](int maxDigits, int& value, int& digits) {
    unsigned digit = digitAt(p);
    if (digit > 9) return false;
    unsigned v = digit;
    int n = 1;
    for (; (digit = digitAt(p + n)) <= 9; ++n) {
      if (n == maxDigits) return false;
      v = v * 10 + digit;
    }
    p += n;
    value = static_cast<int>(v);
    digits = n;
    return true;
  };
  const auto dateSeparator = [&] { return p != end && (*p == '/' || *p == '-' || *p == '.'); };

  int first = 0, firstDigits = 0;
  if (!number(4, first, firstDigits)) return false;
  bool hasDate = false;
  int value[3] = {first, 0, 0}, digits[3] = {firstDigits, 0, 0};
  int hour = 0, minute = 0, second = 0;
  bool hasTime = true;
  if (firstDigits > 2) return false;
  if (dateSeparator()) {
    ++p;
    if (!number(2, value[1], digits[1]) || !dateSeparator()) return false;
    ++p;
    if (!number(4, value[2], digits[2])) return false;
    hasDate = true;
    hasTime = p != end;
    if (hasTime) {
      if (*p != ' ') return false;
      ++p;
      int d = 0;
      if (!number(2, hour, d)) return false;
    }
  } else {
    hour = first;
  }
  if (hasTime) {
    int d = 0;
    if (p == end || *p != ':') return false;
    ++p;
    if (!number(2, minute, d)) return false;
    if (p != end && *p == ':') {
      ++p;
      if (!number(2, second, d)) return false;
    }
    if (p != end) {
      if (*p != ' ') return false;
      ++p;
      // The word after the time, at most eight letters, in lower case and packed as the
      // designators are.
      if (end - p > 8) return false;
      std::uint64_t word = 0;
      for (const char* q = end; q-- != p;) {
        const unsigned char c = static_cast<unsigned char>(*q) | 0x20;
        if (c < 'a' || c > 'z') return false;
        word = (word << 8) | c;
      }
      // Designators are matched before any other name, longest first; a whole word that is one
      // of them is therefore the one the full parser takes.
      int designator = -1;
      for (const ParseData::PackedDesignator& name : data.shortDesignators)
        if (name.letters == word) designator = name.value;
      if (designator < 0) return false;
      if (hour > 12) return false;
      if (hour == 12) hour = 0;
      if (designator == 1) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
  }

  OleDate date(0.0);
  if (hasDate) {
    // Three numbers, the last of three or four digits a year: the locale's order of day and
    // month with the year last; else the locale's own order.
    const char* order = data.order;
    if (digits[2] >= 3) {
      if (!data.hasYearLastOrder) return false;
      order = data.yearLastOrder;
    }
    int year = 0, month = 0, day = 1;
    bool haveYear = false;
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'Y') {
        year = digits[k] >= 3 ? value[k] : (value[k] < 30 ? 2000 + value[k] : 1900 + value[k]);
        haveYear = true;
      } else if (order[k] == 'M') {
        month = value[k];
      } else {
        day = value[k];
      }
    }
    if (!haveYear || month < 1 || month > 12) return false;
    const int key = year * 10000 + month * 100 + day;  // day and month have at most two digits
    if (lastKey != nullptr && *lastKey == key) {
      date = *lastDay;
    } else {
      date = OleDate::fromCivil(year, month, day);
      if (lastKey != nullptr) {
        *lastKey = key;
        *lastDay = date;
      }
    }
    if (!date.isValid()) return false;
  }
  out = dateTextValue(date, hour, minute, second, 0.0, part);
  return true;
}

}  // namespace

namespace {

// Whether the text's bytes are the first text.size() bytes of `kept` (at most 32 of them): two
// overlapping words or chunks from each end, as a date's 8 to 32 bytes mostly need.
bool sameBytes(std::string_view text, const char* kept) {
  const std::size_t n = text.size();
  const char* const p = text.data();
#if defined(__SSE2__)
  if (n >= 16) {
    const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(load(p), load(kept)),
                                        _mm_cmpeq_epi8(load(p + n - 16), load(kept + n - 16)));
    return _mm_movemask_epi8(equal) == 0xFFFF;
  }
#endif
  if (n >= 8) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, kept, 8);
    std::memcpy(&c, p + n - 8, 8);
    std::memcpy(&d, kept + n - 8, 8);
    return ((a ^ b) | (c ^ d)) == 0;
  }
  return std::memcmp(p, kept, n) == 0;
}

}  // namespace

namespace detail {

bool parseDateTextFully(std::string_view text, LCID lcid, OleDate& out, DateTextPart part) {
  const ParseData& data = parseDataFor(LocaleTable::resolve(lcid));
  // A leading word that names a weekday may also be a month (French "mar." and English "Mar"):
  // when the text reads as no date with it as a weekday, it is read again without weekdays.
  bool weekdayTaken = false;
  if (parseTokens(text, data, true, out, part, weekdayTaken)) return true;
  return weekdayTaken && parseTokens(text, data, false, out, part, weekdayTaken);
}

}  // namespace detail

bool parseDateText(std::string_view text, LCID lcid, OleDate& out, DateTextPart part) {
  if (parseNumericDateText(text, parseDataFor(LocaleTable::resolve(lcid)), out, part)) return true;
  return detail::parseDateTextFully(text, lcid, out, part);
}

DateTextReader::DateTextReader(LCID lcid) : m_lcid(lcid), m_data(&parseDataFor(LocaleTable::resolve(lcid))) {}

bool DateTextReader::read(std::string_view text, OleDate& out, DateTextPart part) const {
  // Only the quick reading's texts are kept: the value of every one of them depends on the text,
  // the part and the locale alone.
  if (m_lastLength != 0 && text.size() == m_lastLength && part == m_lastPart && sameBytes(text, m_lastText)) {
    out = m_lastValue;
    return true;
  }
  if (parseNumericDateText(text, *static_cast<const ParseData*>(m_data), out, part, &m_lastKey, &m_lastDay)) {
    if (!text.empty() && text.size() <= kKeptText) {
      std::memcpy(m_lastText, text.data(), text.size());
      m_lastLength = text.size();
      m_lastPart = part;
      m_lastValue = out;
    }
    return true;
  }
  return detail::parseDateTextFully(text, m_lcid, out, part);
}

std::string formatDatePicture(const CivilTime& t, std::string_view pic, const LocaleInfo& info) {
  std::string out;
  bool dayInPicture = false;
  for (std::size_t i = 0; i < pic.size(); ++i) {
    if (pic[i] == '\'') {
      std::size_t end = pic.find('\'', i + 1);
      i = end == std::string_view::npos ? pic.size() : end;
    } else if (pic[i] == 'd') {
      dayInPicture = true;
    }
  }
  auto number = [&out](int v, int width) {
    char buf[16];
    int n = 0;
    char tmp[16];
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    int len = 0;
    for (int k = n; k < width; ++k) buf[len++] = '0';
    while (n > 0) buf[len++] = tmp[--n];
    out.append(buf, static_cast<std::size_t>(len));
  };
  const bool pm = t.hour >= 12;
  const char* designator = pm ? info.pm : info.am;
  if (!*designator) designator = pm ? "PM" : "AM";  // a 12-hour time must say which half
  for (std::size_t i = 0; i < pic.size();) {
    const char c = pic[i];
    if (c == '\'') {
      std::size_t end = i + 1;
      while (end < pic.size()) {
        if (pic[end] == '\'') {
          if (end + 1 < pic.size() && pic[end + 1] == '\'') {
            out += '\'';
            end += 2;
            continue;
          }
          break;
        }
        out += pic[end++];
      }
      i = end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pic.size() && pic[i + run] == c) ++run;
    switch (c) {
      case 'd':
        if (run <= 2) number(t.day, static_cast<int>(run));
        break;  // week-day names are not in any picture of the table
      case 'M':
        if (run <= 2) number(t.month, static_cast<int>(run));
        else if (run == 3) out += info.monthAbbrev[t.month - 1];
        else out += dayInPicture ? info.monthGenitive[t.month - 1] : info.monthNames[t.month - 1];
        break;
      case 'y': number(t.year, 4); break;
      case 'g': break;
      case 'h': number(t.hour % 12 == 0 ? 12 : t.hour % 12, run >= 2 ? 2 : 1); break;
      case 'H': number(t.hour, run >= 2 ? 2 : 1); break;
      case 'm': number(t.minute, run >= 2 ? 2 : 1); break;
      case 's': number(t.second, run >= 2 ? 2 : 1); break;
      case 't':
        if (run >= 2) {
          out += designator;
        } else {
          std::size_t len;
          decodeAt(designator, 0, len);
          out.append(designator, len);
        }
        break;
      default: out.append(pic.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

std::string monthYearPicture(std::string_view pic) {
  // The picture as fields (runs of a picture letter) and the literal text between them.
  struct Piece {
    std::string text;
    char field = 0;  // 'd', 'M', 'y', 'g'; 0 for literal text
  };
  std::vector<Piece> pieces;
  const auto literal = [&pieces](std::string_view text) {
    if (pieces.empty() || pieces.back().field != 0) pieces.push_back({});
    pieces.back().text.append(text);
  };
  splitDatePicture(pic, [&](std::string_view piece, char c) {
    if (c == 'd' || c == 'M' || c == 'y' || c == 'g')
      pieces.push_back({std::string(piece), c});
    else
      literal(piece);
  });
  // A field leaves with the separator that follows it, or, the last field, with the one before
  // it: "dd.MM.yyyy" keeps "MM.yyyy", "yyyy/MM/dd" keeps "yyyy/MM", and a closing literal such
  // as the "." of "d.M.yyyy." stays.
  const auto isField = [&pieces](std::size_t k) { return k < pieces.size() && pieces[k].field != 0; };
  for (std::size_t k = 0; k < pieces.size();) {
    if (pieces[k].field != 'd' && pieces[k].field != 'g') {
      ++k;
      continue;
    }
    std::size_t from = k, to = k + 1;
    if (!isField(k + 1) && isField(k + 2)) {
      to = k + 2;
    } else if (isField(k + 1)) {
      // Fields with nothing between them: nothing to take along.
    } else if (k >= 2 && isField(k - 2)) {
      from = k - 1;
    }
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from), pieces.begin() + static_cast<std::ptrdiff_t>(to));
    k = from;
  }
  std::string out;
  for (const Piece& p : pieces) out += p.text;
  return out;
}

std::string formatMonthYearText(const OleDate& date, LCID lcid) {
  if (date.isNull()) return std::string();
  CivilTime t;
  if (!date.isValid() || !date.toCivil(t)) return "Invalid DateTime";
  const LocaleInfo& info = LocaleTable::resolve(lcid);
  return formatDatePicture(t, monthYearPicture(info.shortDate), info);
}

std::string formatDateText(const OleDate& date, LCID lcid, DateTextPart part) {
  if (date.isNull()) return std::string();
  CivilTime t;
  if (!date.isValid() || !date.toCivil(t)) return "Invalid DateTime";
  const LocaleInfo& info = LocaleTable::resolve(lcid);
  bool showDate = part != DateTextPart::TimeOnly;
  bool showTime = part != DateTextPart::DateOnly;
  if (part == DateTextPart::DateTime) {
    if (t.year == 1899 && t.month == 12 && t.day == 30) showDate = false;
    else if (t.hour == 0 && t.minute == 0 && t.second == 0) showTime = false;
  }
  std::string out;
  if (showDate) out = formatDatePicture(t, info.shortDate, info);
  if (showTime) {
    if (!out.empty()) out += ' ';
    out += formatDatePicture(t, info.timeFormat, info);
  }
  const std::size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

}  // namespace platform
