#include "engine/model/xmltradescan.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Position of the opening tag <tag> at or after `from`; npos when `from` is npos or the tag
// does not follow.
std::size_t findTag(std::string_view text, std::size_t from, std::string_view tag) {
  if (from == npos || from > text.size()) return npos;
  std::string open;
  open.reserve(tag.size() + 2);
  open.push_back('<');
  open.append(tag);
  open.push_back('>');
  return text.find(open, from);
}

std::size_t after(std::size_t position) { return position == npos ? npos : position + 1; }

struct Execution {
  platform::OleDate date = platform::OleDate::null();
  std::size_t last = npos;  // position of <Second>, where the searches for the rest go on
};

Execution readExecutionDate(std::string_view text, std::size_t tradeTag) {
  Execution ex;
  std::size_t p = tradeTag;
  int parts[6] = {};
  static constexpr std::string_view kTags[6] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
  for (int k = 0; k < 6; ++k) {
    p = findTag(text, after(p), kTags[k]);
    parts[k] = GetXmlTagInt(text, p, kTags[k]);
  }
  ex.last = p;
  if (parts[0] > 0 && parts[1] > 0 && parts[2] > 0) {
    platform::OleDate d = platform::OleDate::fromCivil(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    if (d.isValid()) ex.date = d;
  }
  return ex;
}

}  // namespace

std::string GetXmlTagText(std::string_view text, std::size_t position, std::string_view tag) {
  if (position == npos || position >= text.size()) return {};
  std::size_t begin = position + tag.size() + 2;
  if (begin > text.size()) return {};
  std::size_t end = text.find("</", begin);
  if (end == npos) end = text.size();
  return std::string(text.substr(begin, end - begin));
}

std::int32_t GetXmlTagInt(std::string_view text, std::size_t position, std::string_view tag) {
  const std::string s = GetXmlTagText(text, position, tag);
  std::size_t i = 0;
  while (i < s.size() && isCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (v <= kLimit) v = v * 10 + (s[i] - '0');
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

double GetXmlTagDouble(std::string_view text, std::size_t position, std::string_view tag) {
  const std::string s = GetXmlTagText(text, position, tag);
  const char* p = s.data();
  const char* end = s.data() + s.size();
  while (p != end && isCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return 0;
  double v = 0;
  auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(v)) return 0;
  return negative ? -v : v;
}

XmlTradeList ScanXmlTrades(std::string_view text) {
  XmlTradeList list;
  const std::size_t symbolTag = findTag(text, 0, "Symbol");
  if (symbolTag == npos) {
    list.status = XmlTradeScanStatus::NoSymbol;
    return list;
  }
  list.symbol = GetXmlTagText(text, symbolTag, "Symbol");
  const std::size_t tradesTag = findTag(text, symbolTag + 1, "Trades");
  if (tradesTag == npos) {
    list.status = XmlTradeScanStatus::NoTradeList;
    return list;
  }

  long long count = 0;
  std::size_t lastTrade = npos;
  for (std::size_t p = findTag(text, tradesTag + 1, "Trade"); p != npos; p = findTag(text, p + 1, "Trade")) {
    ++count;
    lastTrade = p;
  }
  if (count > 0) {
    const std::string type = lowerAscii(GetXmlTagText(text, findTag(text, lastTrade + 1, "Type"), "Type"));
    if (type == "buy" || type == "sell") {
      count -= 1;  // an entry whose trade is still open
    } else if (lowerAscii(GetXmlTagText(text, findTag(text, lastTrade + 1, "Signal"), "Signal")) == "n/a") {
      count -= 2;  // an exit that is not a real one, and its entry
    }
  }
  if (count % 2 != 0) {
    list.status = XmlTradeScanStatus::EntryExitMismatch;
    return list;
  }

  const long long pairs = count / 2;
  if (pairs > 0) list.trades.resize(static_cast<std::size_t>(pairs));
  std::size_t position = tradesTag + 1;
  for (XmlTradeValues& v : list.trades) {
    const std::size_t entry = findTag(text, position, "Trade");
    if (entry == npos) {
      position = npos;
      continue;
    }
    Execution in = readExecutionDate(text, entry);
    v.entryDate = in.date;
    std::size_t p = findTag(text, after(in.last), "Type");
    v.direction = lowerAscii(GetXmlTagText(text, p, "Type")) == "buy" ? 1 : -1;
    p = findTag(text, after(p), "Quantity");
    v.size = GetXmlTagInt(text, p, "Quantity");
    const std::size_t entryPrice = findTag(text, after(p), "Price");
    v.entryPrice = GetXmlTagDouble(text, entryPrice, "Price");
    v.hasEntryPrice = v.entryPrice != 0 ? 1 : 0;
    if (entryPrice == npos) {
      position = npos;
      continue;
    }
    const std::size_t exit = findTag(text, entryPrice + 1, "Trade");
    if (exit == npos) {
      position = npos;
      continue;
    }
    Execution out = readExecutionDate(text, exit);
    v.exitDate = out.date;
    p = findTag(text, after(out.last), "Profit");
    v.profitLoss = GetXmlTagDouble(text, p, "Profit");
    v.hasProfitLoss = 1;
    const std::size_t exitPrice = findTag(text, after(p), "Price");
    v.exitPrice = GetXmlTagDouble(text, exitPrice, "Price");
    v.hasExitPrice = v.exitPrice != 0 ? 1 : 0;
    position = after(exitPrice);
  }
  return list;
}
