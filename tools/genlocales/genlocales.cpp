// Writes platform/localedata.cpp: the compiled-in locale table, one entry per Windows locale id
// that ICU maps to a locale with its own CLDR data. ICU seeds every field; where Windows uses
// other conventions than CLDR for a common locale, the corrections at the end of this file win.
//
//   genlocales > platform/localedata.cpp
//
// Only developers run this (cmake -DQVX_BUILD_TOOLS=ON); the program never links ICU.
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using icu::UnicodeString;

namespace {

struct Entry {
  std::uint32_t lcid = 0;
  std::string name, englishLanguage, displayName, countryAbbrev;
  std::string decimalSep, thousandSep, grouping;
  int digits = 2, leadingZero = 1, negativeNumber = 1;
  std::string negativeSign = "-";
  std::string currencySymbol, monDecimalSep, monThousandSep, monGrouping;
  int currencyDigits = 2, positiveCurrency = 0, negativeCurrency = 1;
  int ansiCodePage = 1252, oemCodePage = 850;
  std::string shortDate, timeFormat, am, pm;
  std::string months[12], monthsGenitive[12], monthsAbbrev[12];
  std::string days[7], daysAbbrev[7];  // Monday first, as LOCALE_SDAYNAME1..7
};

bool isBidiMark(UChar32 c) { return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E); }

std::string utf8(const UnicodeString& s) {
  std::string r;
  s.toUTF8String(r);
  return r;
}

// Drops direction marks and turns the narrow and ordinary no-break spaces into what Windows uses.
UnicodeString clean(const UnicodeString& in, bool spacesToBlank) {
  UnicodeString out;
  for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
    UChar32 c = in.char32At(i);
    if (isBidiMark(c)) continue;
    if (c == 0x202F) c = spacesToBlank ? 0x20 : 0xA0;
    else if (c == 0xA0 && spacesToBlank) c = 0x20;
    else if (c == 0x2212) c = '-';
    out.append(c);
  }
  return out.trim();
}

std::string groupingText(int primary, int secondary) {
  if (primary <= 0) return "3;0";
  if (secondary > 0 && secondary != primary)
    return std::to_string(primary) + ";" + std::to_string(secondary) + ";0";
  return std::to_string(primary) + ";0";
}

// A currency pattern reduced to '$' (symbol), 'n' (number), '-', ' ' and parentheses.
std::string shapeOf(const UnicodeString& pattern) {
  std::string s;
  for (int32_t i = 0; i < pattern.length(); i = pattern.moveIndex32(i, 1)) {
    UChar32 c = pattern.char32At(i);
    char k = 0;
    if (c == 0xA4) k = '$';
    else if (c == '#' || c == '0' || c == ',' || c == '.' || (c >= '1' && c <= '9')) k = 'n';
    else if (c == '-') k = '-';
    else if (c == ' ' || c == 0xA0 || c == 0x202F) k = ' ';
    else if (c == '(' || c == ')') k = static_cast<char>(c);
    if (k == 0 || (!s.empty() && s.back() == k && (k == '$' || k == 'n' || k == ' '))) continue;
    s += k;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

const char* const kNegativeCurrencyShapes[16] = {"($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",
                                                 "n-$",  "n$-",  "-n $", "-$ n", "n $-", "$ n-",
                                                 "$ -n", "n- $", "($ n)", "(n $)"};
const char* const kPositiveCurrencyShapes[4] = {"$n", "n$", "$ n", "n $"};

void currencyPatterns(const UnicodeString& pattern, int& positive, int& negative) {
  int32_t semi = pattern.indexOf(u';');
  UnicodeString pos = semi < 0 ? pattern : UnicodeString(pattern, 0, semi);
  UnicodeString neg = semi < 0 ? UnicodeString(u"-") + pattern : UnicodeString(pattern, semi + 1);
  std::string p = shapeOf(pos), n = shapeOf(neg);
  positive = 0;
  for (int i = 0; i < 4; ++i)
    if (p == kPositiveCurrencyShapes[i]) positive = i;
  static const int kFromPositive[4] = {1, 5, 9, 8};
  negative = kFromPositive[positive];
  for (int i = 0; i < 16; ++i)
    if (n == kNegativeCurrencyShapes[i]) negative = i;
}

int negativeNumberPattern(const UnicodeString& pattern) {
  int32_t semi = pattern.indexOf(u';');
  if (semi < 0) return 1;
  std::string n = shapeOf(UnicodeString(pattern, semi + 1));
  if (n == "(n)") return 0;
  if (n == "- n") return 2;
  if (n == "n-") return 3;
  if (n == "n -") return 4;
  return 1;
}

// An ICU short-date pattern in Windows picture letters; years always with four digits.
std::string windowsDatePattern(const UnicodeString& icu) {
  UnicodeString in = clean(icu, true);
  std::string out;
  for (int32_t i = 0; i < in.length();) {
    UChar c = in.charAt(i);
    if (c == '\'') {
      int32_t end = in.indexOf(u'\'', i + 1);
      if (end < 0) end = in.length();
      out += utf8(UnicodeString(in, i, end - i + 1));
      i = end + 1;
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      int32_t j = i;
      while (j < in.length() && in.charAt(j) == c) ++j;
      int n = j - i;
      switch (c) {
        case 'y': case 'u': case 'U': case 'r': out += "yyyy"; break;
        case 'M': case 'L': out += std::string(n > 4 ? 4 : n, 'M'); break;
        case 'd': out += std::string(n > 2 ? 2 : n, 'd'); break;
        default: break;  // eras, week days: Windows short dates carry none
      }
      i = j;
      continue;
    }
    UnicodeString one(c);
    out += utf8(one);
    ++i;
  }
  // A dropped era leaves its separator behind.
  while (!out.empty() && (out.front() == ' ' || out.front() == ',')) out.erase(0, 1);
  while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
  return out;
}

// Windows time formats use ':' and keep the designator ("tt") before or after the time.
std::string windowsTimePattern(const UnicodeString& icu) {
  std::string hour = "H";
  int designator = 0;  // 0 none, 1 before, 2 after
  bool seenHour = false;
  for (int32_t i = 0; i < icu.length(); ++i) {
    UChar c = icu.charAt(i);
    if (c == '\'') {
      int32_t end = icu.indexOf(u'\'', i + 1);
      i = end < 0 ? icu.length() : end;
      continue;
    }
    if (c == 'h' || c == 'H' || c == 'K' || c == 'k') {
      int32_t j = i;
      while (j < icu.length() && icu.charAt(j) == c) ++j;
      char letter = (c == 'h' || c == 'K') ? 'h' : 'H';
      hour = std::string(j - i >= 2 ? 2 : 1, letter);
      seenHour = true;
      i = j - 1;
    } else if (c == 'a' || c == 'b' || c == 'B') {
      designator = seenHour ? 2 : 1;
    }
  }
  if (hour[0] == 'H') designator = 0;
  std::string out;
  if (designator == 1) out += "tt ";
  out += hour + ":mm:ss";
  if (designator == 2) out += " tt";
  return out;
}

void codePages(const std::string& lang, const std::string& script, const std::string& region, Entry& e) {
  static const std::map<std::string, std::pair<int, int>> kByLanguage = {
      {"cs", {1250, 852}}, {"hr", {1250, 852}}, {"hu", {1250, 852}}, {"pl", {1250, 852}},
      {"ro", {1250, 852}}, {"sk", {1250, 852}}, {"sl", {1250, 852}}, {"sq", {1250, 852}},
      {"tk", {1250, 852}}, {"bs", {1250, 852}}, {"sr", {1250, 852}},
      {"be", {1251, 866}}, {"bg", {1251, 866}}, {"kk", {1251, 866}}, {"ky", {1251, 866}},
      {"mk", {1251, 866}}, {"mn", {1251, 866}}, {"ru", {1251, 866}}, {"tt", {1251, 866}},
      {"uk", {1251, 866}}, {"tg", {1251, 866}}, {"sah", {1251, 866}}, {"ba", {1251, 866}},
      {"el", {1253, 737}}, {"tr", {1254, 857}}, {"az", {1254, 857}}, {"uz", {1254, 857}},
      {"he", {1255, 862}}, {"ar", {1256, 720}}, {"fa", {1256, 720}}, {"ur", {1256, 720}},
      {"ps", {1256, 720}}, {"ug", {1256, 720}}, {"ckb", {1256, 720}}, {"et", {1257, 775}},
      {"lt", {1257, 775}}, {"lv", {1257, 775}}, {"vi", {1258, 1258}}, {"th", {874, 874}},
      {"ja", {932, 932}}, {"ko", {949, 949}},
      {"hi", {0, 1}}, {"bn", {0, 1}}, {"gu", {0, 1}}, {"or", {0, 1}}, {"ta", {0, 1}},
      {"te", {0, 1}}, {"kn", {0, 1}}, {"ml", {0, 1}}, {"as", {0, 1}}, {"mr", {0, 1}},
      {"sa", {0, 1}}, {"hy", {0, 1}}, {"ka", {0, 1}}, {"km", {0, 1}}, {"lo", {0, 1}},
      {"my", {0, 1}}, {"si", {0, 1}}, {"am", {0, 1}}, {"ti", {0, 1}}, {"ne", {0, 1}},
      {"kok", {0, 1}}, {"mni", {0, 1}}, {"dz", {0, 1}}, {"bo", {0, 1}}, {"ii", {0, 1}},
      {"chr", {0, 1}}, {"iu", {0, 1}}, {"mi", {0, 1}}, {"om", {0, 1}}, {"so", {0, 1}}, {"pa", {0, 1}}, {"mt", {0, 1}},
  };
  auto it = kByLanguage.find(lang);
  if (it != kByLanguage.end()) {
    e.ansiCodePage = it->second.first;
    e.oemCodePage = it->second.second;
  }
  if (lang == "zh") {
    bool traditional = script == "Hant";
    e.ansiCodePage = e.oemCodePage = traditional ? 950 : 936;
  }
  if ((lang == "sr" || lang == "bs" || lang == "az" || lang == "uz") && script == "Cyrl") {
    e.ansiCodePage = 1251;
    e.oemCodePage = 866;
  }
  if (lang == "sr" && script == "Latn") {
    e.ansiCodePage = 1250;
    e.oemCodePage = 852;
  }
  if ((lang == "pa" || lang == "sd" || lang == "ks") && script == "Arab") {
    e.ansiCodePage = 1256;
    e.oemCodePage = 720;
  }
  if ((lang == "sd" || lang == "ks") && script == "Deva") {
    e.ansiCodePage = 0;
    e.oemCodePage = 1;
  }
  if (lang == "en" && region == "US") e.oemCodePage = 437;
}

bool hasOwnData(const icu::Locale& loc) {
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormatSymbols sym(loc, st);
  if (U_FAILURE(st)) return false;
  icu::Locale actual = sym.getLocale(ULOC_ACTUAL_LOCALE, st);
  if (U_FAILURE(st) || std::strcmp(actual.getLanguage(), loc.getLanguage()) != 0) return false;
  std::unique_ptr<icu::DateFormat> df(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
  if (!df) return false;
  icu::Locale dateActual = df->getLocale(ULOC_ACTUAL_LOCALE, st);
  return U_SUCCESS(st) && std::strcmp(dateActual.getLanguage(), loc.getLanguage()) == 0;
}

bool build(std::uint32_t lcid, const char* icuName, Entry& e) {
  icu::Locale base(icuName);
  std::string region = base.getCountry();
  if (region.size() != 2 || base.getVariant()[0] != 0) {
    // Only country locales; the one variant kept is Spanish with the traditional sort.
    if (lcid != 0x040A) return false;
  }
  if (!hasOwnData(base)) return false;
  std::string latnName = std::string(icuName);
  latnName += latnName.find('@') == std::string::npos ? "@numbers=latn" : ";numbers=latn";
  icu::Locale loc(latnName.c_str());
  UErrorCode st = U_ZERO_ERROR;

  e.lcid = lcid;
  char tag[100];
  uloc_toLanguageTag(icuName, tag, sizeof tag, false, &st);
  e.name = tag;
  if (base.getLanguage() == std::string("zh")) e.name = std::string("zh-") + region;
  UnicodeString s;
  e.englishLanguage = utf8(base.getDisplayLanguage(icu::Locale::getEnglish(), s));
  e.displayName = utf8(base.getDisplayName(icu::Locale::getEnglish(), s));
  e.countryAbbrev = base.getISO3Country();

  icu::DecimalFormatSymbols sym(loc, st);
  e.decimalSep = utf8(clean(sym.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), false));
  e.thousandSep = utf8(clean(sym.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), false));
  e.monDecimalSep = e.decimalSep;  // Windows money uses the number's decimal mark
  e.monThousandSep =
      utf8(clean(sym.getSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol), false));
  e.currencySymbol = utf8(sym.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol).trim());

  std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(loc, st));
  auto* df = dynamic_cast<icu::DecimalFormat*>(nf.get());
  UnicodeString pattern;
  if (df) {
    e.grouping = groupingText(df->getGroupingSize(), df->getSecondaryGroupingSize());
    df->toPattern(pattern);
    e.negativeNumber = negativeNumberPattern(clean(pattern, true));
  } else {
    e.grouping = "3;0";
  }
  std::unique_ptr<icu::NumberFormat> cf(icu::NumberFormat::createCurrencyInstance(loc, st));
  auto* dcf = dynamic_cast<icu::DecimalFormat*>(cf.get());
  if (dcf) {
    e.monGrouping = groupingText(dcf->getGroupingSize(), dcf->getSecondaryGroupingSize());
    e.currencyDigits = dcf->getMaximumFractionDigits();
    dcf->toPattern(pattern);
    currencyPatterns(clean(pattern, false), e.positiveCurrency, e.negativeCurrency);
  } else {
    e.monGrouping = e.grouping;
  }

  std::unique_ptr<icu::DateFormat> dateFmt(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, base));
  std::unique_ptr<icu::DateFormat> timeFmt(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, base));
  static_cast<icu::SimpleDateFormat*>(dateFmt.get())->toPattern(pattern);
  e.shortDate = windowsDatePattern(pattern);
  static_cast<icu::SimpleDateFormat*>(timeFmt.get())->toPattern(pattern);
  e.timeFormat = windowsTimePattern(pattern);

  icu::DateFormatSymbols dfs(base, st);
  int32_t count = 0;
  const UnicodeString* ampm = dfs.getAmPmStrings(count);
  e.am = count > 0 ? utf8(clean(ampm[0], true)) : "AM";
  e.pm = count > 1 ? utf8(clean(ampm[1], true)) : "PM";
  if (e.timeFormat.find('t') != std::string::npos && (e.am.empty() || e.pm.empty() || e.am == e.pm)) {
    e.am = "AM";
    e.pm = "PM";
  }
  const UnicodeString* m =
      dfs.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
  for (int i = 0; i < 12 && i < count; ++i) e.months[i] = utf8(clean(m[i], true));
  m = dfs.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  for (int i = 0; i < 12 && i < count; ++i) e.monthsGenitive[i] = utf8(clean(m[i], true));
  m = dfs.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
  for (int i = 0; i < 12 && i < count; ++i) e.monthsAbbrev[i] = utf8(clean(m[i], true));
  // ICU counts the weekdays from 1 = Sunday; Windows lists them from Monday.
  const UnicodeString* w = dfs.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  for (int i = 0; i < 7 && (i + 1) % 7 + 1 < count; ++i) e.days[i] = utf8(clean(w[(i + 1) % 7 + 1], true));
  w = dfs.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int i = 0; i < 7 && (i + 1) % 7 + 1 < count; ++i) e.daysAbbrev[i] = utf8(clean(w[(i + 1) % 7 + 1], true));

  codePages(base.getLanguage(), base.getScript(), region, e);
  return U_SUCCESS(st);
}

// Windows conventions that differ from CLDR for locales in common use.
void applyWindowsCorrections(Entry& e) {
  switch (e.lcid) {
    case 0x0409:  // English (United States)
      e.shortDate = "M/d/yyyy";
      e.timeFormat = "h:mm:ss tt";
      e.negativeCurrency = 0;  // ($1.1)
      break;
    case 0x0809:  // English (United Kingdom)
      e.shortDate = "dd/MM/yyyy";
      e.negativeCurrency = 1;
      break;
    case 0x1009:  // English (Canada)
      e.shortDate = "yyyy-MM-dd";
      break;
    case 0x0C09:  // English (Australia)
      e.shortDate = "d/MM/yyyy";
      break;
    case 0x4009:  // English (India)
    case 0x0439:  // Hindi (India)
      e.shortDate = "dd-MM-yyyy";
      e.timeFormat = "HH:mm:ss";
      e.grouping = e.monGrouping = "3;2;0";
      e.positiveCurrency = 2;    // ₹ 1.1
      e.negativeCurrency = 12;   // ₹ -1.1
      break;
    case 0x0407:  // German (Germany)
    case 0x0807:  // German (Switzerland)
    case 0x0C07:  // German (Austria)
      e.shortDate = "dd.MM.yyyy";
      if (e.lcid == 0x0807) e.thousandSep = e.monThousandSep = "'";
      break;
    case 0x040C:  // French (France)
      e.shortDate = "dd/MM/yyyy";
      break;
    case 0x0411:  // Japanese (Japan)
      e.shortDate = "yyyy/MM/dd";
      e.currencySymbol = "\u00A5";  // the half-width yen sign
      e.currencyDigits = 0;
      break;
    case 0x0804:  // Chinese (China)
      e.shortDate = "yyyy/M/d";
      e.timeFormat = "H:mm:ss";
      break;
    case 0x0412:  // Korean (Korea)
      e.shortDate = "yyyy-MM-dd";
      break;
    case 0x0413:  // Dutch (Netherlands)
      e.shortDate = "d-M-yyyy";
      break;
    case 0x0410:  // Italian (Italy)
      e.shortDate = "dd/MM/yyyy";
      break;
    case 0x0C0A:  // Spanish (Spain)
    case 0x040A:  // Spanish (Spain, traditional sort)
      e.shortDate = "dd/MM/yyyy";
      if (e.lcid == 0x040A) {
        e.name = "es-ES_tradnl";
        e.displayName = "Spanish (Spain, Traditional Sort)";
      }
      break;
    case 0x0419:  // Russian (Russia)
      e.shortDate = "dd.MM.yyyy";
      break;
    case 0x0416:  // Portuguese (Brazil)
      e.shortDate = "dd/MM/yyyy";
      break;
    case 0x081A:  // Serbian (Latin and Cyrillic) of the former Serbia and Montenegro
      e.displayName = "Serbian (Latin, Serbia and Montenegro (Former))";
      break;
    case 0x0C1A:
      e.displayName = "Serbian (Cyrillic, Serbia and Montenegro (Former))";
      break;
    default:
      break;
  }
}

// String literal with non-printing characters as octal escapes (octal escapes stop after three
// digits, so the next character can never join them).
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool escape = c < 0x20 || c == '"' || c == '\\' || c == '?';
    if (c >= 0x80) {
      // Decode to see whether the character prints.
      UChar32 cp = 0;
      int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
      cp = c & (0xFF >> (len + 1));
      for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      bool invisible = isBidiMark(cp) || cp == 0xA0 || cp == 0x202F || (cp >= 0x2000 && cp <= 0x200F) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x2060 || cp == 0xFEFF;
      for (int k = 0; k < len && i + k < s.size(); ++k) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if (invisible) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03o", b);
          out += buf;
        } else {
          out += static_cast<char>(b);
        }
      }
      i += len - 1;
      continue;
    }
    if (escape) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

template <std::size_t N>
void printNames(const char* label, const std::string (&names)[N]) {
  std::printf("     /* %s */ {", label);
  for (std::size_t i = 0; i < N; ++i) std::printf("%s%s", i ? ", " : "", literal(names[i]).c_str());
  std::printf("},\n");
}

}  // namespace

int main() {
  std::vector<Entry> entries;
  for (std::uint32_t lcid = 1; lcid < 0x10000; ++lcid) {
    if ((lcid >> 10) == 0) continue;  // language-neutral ids
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = uloc_getLocaleForLCID(lcid, name, sizeof name, &st);
    if (U_FAILURE(st) || len == 0 || uloc_getLCID(name) != lcid) continue;
    Entry e;
    if (!build(lcid, name, e)) continue;
    applyWindowsCorrections(e);
    entries.push_back(std::move(e));
  }

  std::printf("// Generated by tools/genlocales from ICU %s (CLDR %s) with the Windows corrections\n",
              U_ICU_VERSION, U_ICU_VERSION_SHORT);
  std::printf("// listed in that tool. Do not edit: correct the tool and generate again.\n");
  std::printf("#include \"platform/localetable.h\"\n\n");
  std::printf("namespace platform::detail {\n\n");
  std::printf("const LocaleInfo kLocales[] = {\n");
  for (const Entry& e : entries) {
    std::printf("    {0x%04X, %s, %s, %s, %s,\n", e.lcid, literal(e.name).c_str(),
                literal(e.englishLanguage).c_str(), literal(e.displayName).c_str(),
                literal(e.countryAbbrev).c_str());
    std::printf("     %s, %s, %s, %d, %d, %d, %s,\n", literal(e.decimalSep).c_str(),
                literal(e.thousandSep).c_str(), literal(e.grouping).c_str(), e.digits, e.leadingZero,
                e.negativeNumber, literal(e.negativeSign).c_str());
    std::printf("     %s, %s, %s, %s, %d, %d, %d, %d, %d,\n", literal(e.currencySymbol).c_str(),
                literal(e.monDecimalSep).c_str(), literal(e.monThousandSep).c_str(),
                literal(e.monGrouping).c_str(), e.currencyDigits, e.positiveCurrency, e.negativeCurrency,
                e.ansiCodePage, e.oemCodePage);
    std::printf("     %s, %s, %s, %s,\n", literal(e.shortDate).c_str(), literal(e.timeFormat).c_str(),
                literal(e.am).c_str(), literal(e.pm).c_str());
    printNames("months", e.months);
    printNames("genitive", e.monthsGenitive);
    printNames("abbreviated", e.monthsAbbrev);
    printNames("days", e.days);
    printNames("abbreviated days", e.daysAbbrev);
    std::printf("    },\n");
  }
  std::printf("};\n\nconst std::size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);\n\n");
  std::printf("}  // namespace platform::detail\n");
  std::fprintf(stderr, "%zu locales\n", entries.size());
  return 0;
}
