/*
 * Goes over the list of executions twice: the first pass counts the Trade tags and sets an
 * unfinished last position aside, the second fills one XmlTradeValues per remaining pair. Every
 * search starts from the position the previous one returned, so the order of the reads below must
 * match the order of the tags in the text. A failed search yields npos, which findTag, after and
 * the GetXmlTag readers all accept.
 */
#include "engine/model/xmltradescan.h"

#include <cmath>

#include "engine/model/utilities.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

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
  // The closing bracket makes the match exact: a search for Trade does not stop at a Trades tag.
  open.push_back('>');
  return text.find(open, from);
}

// Adding 1 to npos would wrap to 0 and restart the search at the top of the text.
std::size_t after(std::size_t position) { return position == npos ? npos : position + 1; }

// An infinite or undefined price would poison every figure computed from it.
double xmlNumber(std::string_view text, std::size_t position, std::string_view tag) {
  const double v = GetXmlTagDouble(text, position, tag);
  return std::isfinite(v) ? v : 0.0;
}

struct Execution {
  platform::OleDate date = platform::OleDate::null();
  std::size_t last = npos;  // position of <Second>, where the searches for the rest go on
};

// Needs all six tags, in this order, in each execution: the searches are not bounded by the
// execution's end.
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
  // The time parts may be 0, but a missing or zero year, month or day leaves the date null.
  if (parts[0] > 0 && parts[1] > 0 && parts[2] > 0) {
    platform::OleDate d = platform::OleDate::fromCivil(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    if (d.isValid()) ex.date = d;
  }
  return ex;
}

}  // namespace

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
      // With five executions, the last a buy, four remain and make two pairs.
      count -= 1;  // an entry whose trade is still open
    } else if (lowerAscii(GetXmlTagText(text, findTag(text, lastTrade + 1, "Signal"), "Signal")) == "n/a") {
      count -= 2;  // an exit that is not a real one, and its entry
    }
  }
  // A lone "n/a" exit leaves count at -1, and -1 % 2 is -1, so it is reported here too.
  if (count % 2 != 0) {
    list.status = XmlTradeScanStatus::EntryExitMismatch;
    return list;
  }

  const long long pairs = count / 2;
  if (pairs > 0) list.trades.resize(static_cast<std::size_t>(pairs));
  std::size_t position = tradesTag + 1;
  for (XmlTradeValues& v : list.trades) {
    const std::size_t entry = findTag(text, position, "Trade");
    // The list already has its full length, so once position is npos the remaining pairs keep
    // their default values.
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
    v.entryPrice = xmlNumber(text, entryPrice, "Price");
    // A price of 0 counts as absent, which covers a missing tag and a non-finite number alike.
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
    v.profitLoss = xmlNumber(text, p, "Profit");
    // Set whatever the amount, unlike the price flags, since a trade that breaks even has a profit
    // of 0.
    v.hasProfitLoss = 1;
    const std::size_t exitPrice = findTag(text, after(p), "Price");
    v.exitPrice = xmlNumber(text, exitPrice, "Price");
    v.hasExitPrice = v.exitPrice != 0 ? 1 : 0;
    position = after(exitPrice);
  }
  return list;
}
