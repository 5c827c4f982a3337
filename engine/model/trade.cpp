/*
 * Gives a trade's type as text, compares two trades field by field within small tolerances, and
 * fills a trade from archives of versions below 30000.
 */
#include "engine/model/trade.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Two Null dates match, but two dates sharing any other status than Valid do not, so a trade with
// such a date is unequal even to itself.
bool sameDate(const platform::OleDate& a, const platform::OleDate& b) {
  if (a.status() != b.status()) return false;
  if (a.status() == platform::DateStatus::Null) return true;
  return a.status() == platform::DateStatus::Valid && std::fabs(a.value() - b.value()) <= kEps;
}

// The tolerance is absolute: doubles above 2 lie further apart than kEps, so there this is exact
// equality. NaN matches nothing.
bool near(double a, double b) { return std::fabs(a - b) <= kEps; }

}  // namespace

// ReadTradeTypeField knows these labels in upper case, so a changed label needs its row in
// kTradeTypeWords.
const char* Trade::TypeName(int tradeType) {
  switch (tradeType) {
    case kTradeCostFee: return "Cost/Fee";
    case kTradeAmountAddWithdraw: return "Amt-Add/With";
    case kTradePercentAddWithdraw: return "Per-Add/With";
    default: return "Regular";
  }
}

int Trade::IsEqual(const Trade& o) const {
  if (!sameDate(m_entryDate, o.m_entryDate) || !sameDate(m_exitDate, o.m_exitDate)) return 0;
  // Written as a negated < so that a NaN difference counts as unequal; 100.00 matches 100.009 but
  // not 100.02.
  if (!(std::fabs(m_profitLoss - o.m_profitLoss) < 0.01)) return 0;
  if (!near(m_risk, o.m_risk) || !near(m_entryPrice, o.m_entryPrice) || !near(m_exitPrice, o.m_exitPrice) ||
      !near(m_stopPrice, o.m_stopPrice))
    return 0;
  if (m_size != o.m_size || m_direction != o.m_direction || m_hasProfitLoss != o.m_hasProfitLoss ||
      m_hasRisk != o.m_hasRisk || m_hasEntryPrice != o.m_hasEntryPrice || m_hasExitPrice != o.m_hasExitPrice ||
      m_hasStopPrice != o.m_hasStopPrice || m_hasAtr != o.m_hasAtr)
    return 0;
  if (m_symbol != o.m_symbol) return 0;
  if (!near(m_atr, o.m_atr) || !near(m_conversionFactor, o.m_conversionFactor)) return 0;
  return m_tradeType == o.m_tradeType ? 1 : 0;
}

void Trade::Serialize(platform::Archive& ar) {
  const int version = ar.version();
  if (ar.isStoring() || version >= 30000) return;
  if (version == 20000) {
    m_profitLoss = ar.readDouble();
    m_risk = ar.readDouble();
    m_entryPrice = ar.readDouble();
    m_exitPrice = ar.readDouble();
    m_stopPrice = ar.readDouble();
    m_size = ar.readInt32();
    // Held in a byte: any direction a sizing multiplies by fits, and a flag is only ever tested.
    m_direction = static_cast<std::int8_t>(std::clamp(ar.readInt32(), -128, 127));
    // Tested against 0 before narrowing: 256 stored straight into the byte would become 0.
    m_hasProfitLoss = ar.readInt32() != 0;
    m_hasRisk = ar.readInt32() != 0;
    m_hasEntryPrice = ar.readInt32() != 0;
    m_hasExitPrice = ar.readInt32() != 0;
    m_hasStopPrice = ar.readInt32() != 0;
    return;
  }
  // Any other version below 30000 holds just these two doubles, so the risk flag is derived: -50
  // sets it, 0 does not.
  m_profitLoss = ar.readDouble();
  m_risk = ar.readDouble();
  m_hasProfitLoss = 1;
  m_hasRisk = std::fabs(m_risk) > 0 ? 1 : 0;
}
