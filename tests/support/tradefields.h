#pragma once
// Every field of a trade as one line of text, so that tests compare whole trades and a failure
// names the field that differs, not only the profit/loss that most tests look at.
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/trade.h"

namespace testsupport {

inline std::string TradeFields(const Trade& t) {
  std::ostringstream out;
  out.precision(17);
  const auto date = [](const platform::OleDate& d) {
    std::ostringstream text;
    text.precision(17);
    text << d.value() << '/' << static_cast<int>(d.status());
    return text.str();
  };
  out << "symbol=" << t.m_symbol << " pl=" << t.m_profitLoss << '/' << t.m_hasProfitLoss << " risk=" << t.m_risk
      << '/' << t.m_hasRisk << " entry=" << t.m_entryPrice << '/' << t.m_hasEntryPrice << " exit=" << t.m_exitPrice
      << '/' << t.m_hasExitPrice << " stop=" << t.m_stopPrice << '/' << t.m_hasStopPrice << " atr=" << t.m_atr << '/'
      << t.m_hasAtr << " size=" << t.m_size << " direction=" << t.m_direction << " conversion=" << t.m_conversionFactor
      << " type=" << t.m_tradeType << " fixed=" << t.m_isFixed << " entryDate=" << date(t.m_entryDate)
      << " exitDate=" << date(t.m_exitDate) << " member=" << t.m_memberIndex << '/' << t.m_indexInMember;
  return out.str();
}

template <class Trades>
std::vector<std::string> TradeFields(const Trades& trades) {
  std::vector<std::string> out;
  for (const Trade& t : trades) out.push_back(TradeFields(t));
  return out;
}

}  // namespace testsupport
