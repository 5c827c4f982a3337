#pragma once
// Finding the trades in an XML list of executions: one <Symbol>, then a <Trades> list of
// <Trade> executions that come in pairs, an entry followed by its exit.
//
// The text is not parsed as XML: tags are found by plain substring search, each searched
// after the previous one, and an element's text runs from its tag to the next "</". A tag
// that is missing leaves no position to search on from, so every later value reads as empty
// and the scan of the pairs ends there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oledate.h"

// What one entry/exit pair of executions says about a trade.
struct XmlTradeValues {
  double profitLoss = 0;
  std::int32_t hasProfitLoss = 0;
  double entryPrice = 0;
  std::int32_t hasEntryPrice = 0;
  double exitPrice = 0;
  std::int32_t hasExitPrice = 0;
  std::int32_t size = 0;
  std::int32_t direction = 0;  // 1 long (type "buy"), -1 short
  platform::OleDate entryDate = platform::OleDate::null();
  platform::OleDate exitDate = platform::OleDate::null();
};

enum class XmlTradeScanStatus {
  Ok,
  NoSymbol,          // no <Symbol> tag
  NoTradeList,       // no <Trades> tag after the symbol
  EntryExitMismatch  // an odd number of executions once an open entry is set aside
};

struct XmlTradeList {
  XmlTradeScanStatus status = XmlTradeScanStatus::Ok;
  std::string symbol;
  std::vector<XmlTradeValues> trades;
};

// Scans the decoded (UTF-8) text of an XML trade list. Prices and profits that are not finite
// numbers read as 0.
XmlTradeList ScanXmlTrades(std::string_view text);
