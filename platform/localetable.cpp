/*
 * Looks up regional settings by numeric locale id in a table sorted by that id, and works out the
 * user's own id from the POSIX environment variables. An id passes through find, which swaps the
 * neutral and default ids for the user default, strips a sort id and then searches; resolve and
 * getInfo build on it. The user default is read from the environment on first need and kept in an
 * atomic shared by all threads. Each thread also remembers its last lookup, and a generation
 * counter makes it forget that answer once refreshUserDefault has run.
 */
#include "platform/localetable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The values are matched to LocaleInfo's fields by position alone, so a field added or moved there
// must be added or moved here as well.
const LocaleInfo kInvariantLocale = {
    kLocaleInvariant, "", "Invariant Language", "Invariant Language (Invariant Country)", "IVC",
    ".", ",", "3;0", 2, 1, 1, "-",
    "\302\244", ".", ",", "3;0", 2, 0, 0, 1252, 437,
    "MM/dd/yyyy", "HH:mm:ss", "AM", "PM",
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
};

// 0 means not read yet: userDefaultFrom replaces fromPosixName's 0 with US English before anything
// is stored.
std::atomic<LCID> g_userDefault{0};
// Bumped when the user default changes, so the per-thread lookup caches forget their answers.
std::atomic<unsigned> g_generation{1};

// Relies on kLocales being sorted by ascending lcid. lower_bound stops at the next larger id when
// the key is missing, hence the equality check.
const LocaleInfo* search(LCID key) {
  const LocaleInfo* begin = detail::kLocales;
  const LocaleInfo* end = detail::kLocales + detail::kLocaleCount;
  const LocaleInfo* it =
      std::lower_bound(begin, end, key, [](const LocaleInfo& e, LCID k) { return e.lcid < k; });
  return (it != end && it->lcid == key) ? it : nullptr;
}

// Length of UTF-8 text in UTF-16 units: the three bytes of the euro sign count 1, a four-byte
// character counts 2.
std::size_t utf16Units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
    if (c >= 0xF0) ++n;           // characters beyond the BMP take a surrogate pair
  }
  return n;
}

// Changes ASCII letters only, so the result does not depend on the C library's current locale.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

struct TagParts {
  std::string_view language, script, region;
};

// Takes both tag styles: "de_DE" gives de and DE, "sr-Latn-RS" gives sr, Latn and RS. A second
// part of exactly four characters is taken as the script. The parts are views into `name`, which
// must outlive them.
TagParts splitTag(std::string_view name) {
  TagParts p;
  std::size_t a = name.find_first_of("-_");
  p.language = name.substr(0, a);
  if (a == std::string_view::npos) return p;
  std::string_view rest = name.substr(a + 1);
  std::size_t b = rest.find_first_of("-_");
  std::string_view first = rest.substr(0, b);
  if (first.size() == 4) {
    p.script = first;
    p.region = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
  } else {
    p.region = first;
  }
  // Only a region after a script can still carry a further part here; without a script it was
  // already cut at the separator.
  std::size_t c = p.region.find_first_of("-_");
  if (c != std::string_view::npos) p.region = p.region.substr(0, c);
  return p;
}

}  // namespace

std::span<const LocaleInfo> LocaleTable::entries() {
  return {detail::kLocales, detail::kLocaleCount};
}

const LocaleInfo& LocaleTable::invariant() { return kInvariantLocale; }

// `info` must be a reference to the table's own entry or to the invariant locale, not to a copy,
// since the index comes from its address. The invariant locale gets the index just past the table.
std::size_t LocaleTable::indexOf(const LocaleInfo& info) {
  if (&info == &kInvariantLocale) return detail::kLocaleCount;
  return static_cast<std::size_t>(&info - detail::kLocales);
}

const LocaleInfo* LocaleTable::find(LCID lcid) {
  thread_local LCID lastId = 0;
  thread_local unsigned lastGeneration = 0;
  thread_local const LocaleInfo* last = nullptr;
  // Read before the user default: if a refresh comes in between, the answer is stored under the
  // old generation and looked up again next time. The counter starts at 1 and the cache at 0, so a
  // thread's first call always searches.
  const unsigned generation = g_generation.load(std::memory_order_acquire);
  if (lastGeneration == generation && lastId == lcid) return last;

  LCID key = lcid;
  // With a sort id in bits 16 to 19, 0x00010407 becomes 0x0407. An id with higher bits set is
  // searched for unchanged.
  if (key == kLocaleNeutral || key == kLocaleUserDefault || key == kLocaleSystemDefault)
    key = userDefault();
  else if ((key >> 20) == 0)
    key &= 0xFFFF;  // a sort id changes collation only
  const LocaleInfo* found = key == kLocaleInvariant ? &kInvariantLocale : search(key);
  // The id as asked for is remembered, not the key, and a failed lookup is remembered too, as
  // null.
  lastId = lcid;
  lastGeneration = generation;
  last = found;
  return found;
}

const LocaleInfo& LocaleTable::resolve(LCID lcid) {
  const LocaleInfo* info = find(lcid);
  return info ? *info : kInvariantLocale;
}

LCID LocaleTable::fromPosixName(std::string_view posix) {
  std::size_t cut = posix.find_first_of(".@");
  std::string_view base = posix.substr(0, cut);
  std::string modifier;
  std::size_t at = posix.find('@');
  if (at != std::string_view::npos) modifier = lower(posix.substr(at + 1));
  TagParts want = splitTag(base);
  std::string language = lower(want.language);
  std::string region(want.region);
  for (char& c : region)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (language.empty() || language == "c" || language == "posix") return 0;
  std::string_view script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl" : "";

  const LocaleInfo* best = nullptr;
  int bestScore = 0;
  // The highest score wins, and on a tie the earlier entry stays. For "sr_RS@latin", sr-Latn-RS
  // scores 1+4+2=7 and sr-Cyrl-RS 1+4=5; an entry of another region drops to 0 and can't be
  // chosen.
  for (const LocaleInfo& e : entries()) {
    TagParts have = splitTag(e.name);
    if (lower(have.language) != language) continue;
    int score = 1;
    if (!region.empty() && have.region == region) score += 4;
    if (region.empty() && (e.lcid >> 10) == 1) score += 4;  // the language's primary country
    if (!script.empty() && have.script == script) score += 2;
    if (script.empty() && have.script.empty()) score += 1;
    if (!region.empty() && have.region != region) score = 0;
    if (score > bestScore) {
      best = &e;
      bestScore = score;
    }
  }
  // No entry has this region, so the language is tried alone, without the modifier. The region is
  // then empty, so this recurses once at most.
  if (!best && !region.empty()) return fromPosixName(language);
  return best ? best->lcid : 0;
}

LCID LocaleTable::userDefaultFrom(const char* lcAll, const char* lcNumeric, const char* lang) {
  // The first variable that is set and not empty decides, even if its name is unknown: LC_ALL=C
  // gives US English whatever LANG says.
  for (const char* v : {lcAll, lcNumeric, lang}) {
    if (v && *v) {
      LCID id = fromPosixName(v);
      return id ? id : kLocaleEnglishUS;
    }
  }
  return kLocaleEnglishUS;
}

void LocaleTable::refreshUserDefault() {
  g_userDefault.store(userDefaultFrom(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG")),
                      std::memory_order_release);
  // Bumped after the store, so a thread that sees the new generation also sees the new default and
  // can't cache the old one under it.
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

LCID LocaleTable::userDefault() {
  LCID id = g_userDefault.load(std::memory_order_acquire);
  if (id == 0) {
    id = userDefaultFrom(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG"));
    g_userDefault.store(id, std::memory_order_release);
  }
  return id;
}

// False for an unknown id or a buffer too small, with `out` left as it was.
bool LocaleTable::getInfo(LCID lcid, LocaleField field, std::size_t bufferChars, std::string& out) {
  const LocaleInfo* info = find(lcid);
  if (!info) return false;
  const char* text = nullptr;
  int number = 0;
  switch (field) {
    case LocaleField::SName: text = info->name; break;
    case LocaleField::SEngLanguage: text = info->englishLanguage; break;
    case LocaleField::SLanguage: text = info->displayName; break;
    case LocaleField::SAbbrevCtryName: text = info->countryAbbrev; break;
    case LocaleField::SDecimal: text = info->decimalSep; break;
    case LocaleField::SThousand: text = info->thousandSep; break;
    case LocaleField::SGrouping: text = info->grouping; break;
    case LocaleField::IDigits: number = info->digits; break;
    case LocaleField::ILZero: number = info->leadingZero; break;
    case LocaleField::INegNumber: number = info->negativeNumber; break;
    case LocaleField::SNegativeSign: text = info->negativeSign; break;
    case LocaleField::SCurrency: text = info->currencySymbol; break;
    case LocaleField::SMonDecimalSep: text = info->monDecimalSep; break;
    case LocaleField::SMonThousandSep: text = info->monThousandSep; break;
    case LocaleField::SMonGrouping: text = info->monGrouping; break;
    case LocaleField::ICurrDigits: number = info->currencyDigits; break;
    case LocaleField::ICurrency: number = info->positiveCurrency; break;
    case LocaleField::INegCurr: number = info->negativeCurrency; break;
    case LocaleField::IDefaultAnsiCodePage: number = info->ansiCodePage; break;
    case LocaleField::IDefaultCodePage: number = info->oemCodePage; break;
    case LocaleField::SShortDate: text = info->shortDate; break;
    case LocaleField::STimeFormat: text = info->timeFormat; break;
    case LocaleField::S1159: text = info->am; break;
    case LocaleField::S2359: text = info->pm; break;
  }
  // Declared outside the branch because `text` may point into it until the value is copied.
  char digits[16];
  if (!text) {
    std::snprintf(digits, sizeof digits, "%d", number);
    text = digits;
  }
  std::string_view value(text);
  // The extra unit is for a terminating null: "." needs a bufferChars of 2.
  if (utf16Units(value) + 1 > bufferChars) return false;
  out.assign(value);
  return true;
}

// Passes each id as eight hex digits, 0x0409 as "00000409", until `proc` returns false. The buffer
// is reused, so `proc` must copy what it keeps.
void LocaleTable::enumerate(const std::function<bool(std::string_view)>& proc) {
  char hex[16];
  for (const LocaleInfo& e : entries()) {
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(e.lcid));
    if (!proc(hex)) break;
  }
}

}  // namespace platform
