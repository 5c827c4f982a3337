/*
 * Collects the platform's locale ids in one global list and turns them into sorted "language,
 * currency" lines for display. Enumeration refills the list through a callback that parses each id
 * from hex text. Building the lines then reorders the same list, so enumeration must run first,
 * and a line's index finds its id only until the next enumeration.
 */
#include "engine/model/installedlocales.h"

#include <algorithm>
#include <numeric>

#include "platform/textcodec.h"

std::vector<LCID> g_installedLocales;

namespace {

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

bool EnumLocalesProc(std::string_view localeText) {
  // Eight hex digits fill a 32-bit id; longer text would overflow it, so it is skipped.
  if (localeText.empty() || localeText.size() > 8) return true;
  LCID id = 0;
  for (char c : localeText) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return true;
    // "0407" goes 0, 4, 64, 1031, which is 0x0407.
    id = id * 16 + static_cast<LCID>(digit);
  }
  g_installedLocales.push_back(id);
  return true;
}

void EnumerateInstalledLocales() {
  // The callback only appends, so without this a second run would list every locale twice.
  g_installedLocales.clear();
  platform::LocaleTable::enumerate(EnumLocalesProc);
}

void BuildLocaleList(std::vector<std::string>& texts) {
  const std::size_t n = g_installedLocales.size();
  std::vector<std::string> lines(n);
  std::vector<std::u16string> keys(n);
  for (std::size_t k = 0; k < n; ++k) {
    // These stay when a lookup fails, so each id still gets a line.
    std::string currency = "?", language = "Unknown", value;
    if (platform::LocaleTable::getInfo(g_installedLocales[k], platform::LocaleField::SCurrency, 90, value))
      currency = trimmed(value);
    if (platform::LocaleTable::getInfo(g_installedLocales[k], platform::LocaleField::SLanguage, 90, value))
      language = trimmed(value);
    lines[k] = language + ", " + currency;
    keys[k] = platform::utf8ToUtf16(lines[k]);
  }
  // A stable sort on UTF-16 code values places each line after the equal lines before it, as
  // inserting the lines one by one would.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

  std::vector<LCID> ids(n);
  texts.clear();
  texts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Ids and texts take the same permutation, keeping index i matched in both.
    ids[i] = g_installedLocales[order[i]];
    texts.push_back(std::move(lines[order[i]]));
  }
  g_installedLocales = std::move(ids);
}
