#pragma once
// One closed trade as the trade file gave it, with a presence flag for every optional value.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/model/symbol.h"
#include "platform/archive.h"
#include "platform/oledate.h"

enum TradeType : std::int32_t {
  kTradeRegular = 0,
  kTradeCostFee = 1,
  kTradeAmountAddWithdraw = 2,
  kTradePercentAddWithdraw = 3,
};

class Trade {
 public:
  // A million trades are held at once: the members are ordered so that the slot has no holes,
  // the presence flags and the direction take a byte each, and each date's tail (the padding
  // after its status) holds the member index after it; the symbol takes 8 bytes. 112 bytes a trade.
  double m_profitLoss = 0;
  double m_risk = 0;
  double m_entryPrice = 0;
  double m_exitPrice = 0;
  double m_stopPrice = 0;
  double m_atr = 0;
  double m_conversionFactor = 1.0;
  Symbol m_symbol;
  [[no_unique_address]] platform::OleDate m_entryDate = platform::OleDate::null();
  std::int32_t m_memberIndex = 0;
  [[no_unique_address]] platform::OleDate m_exitDate = platform::OleDate::null();
  std::int32_t m_indexInMember = 0;
  std::int32_t m_size = 0;       // absolute number of units
  std::int32_t m_tradeType = kTradeRegular;
  std::int8_t m_direction = 0;   // 1 long, -1 short, 0 not given
  std::int8_t m_hasProfitLoss = 0;
  std::int8_t m_hasRisk = 0;
  std::int8_t m_hasEntryPrice = 0;
  std::int8_t m_hasExitPrice = 0;
  std::int8_t m_hasStopPrice = 0;
  std::int8_t m_hasAtr = 0;
  std::int8_t m_isFixed = 0;

  std::string GetSymbol() const { return m_symbol.str(); }
  const char* GetTypeName() const { return TypeName(m_tradeType); }
  static const char* TypeName(int tradeType);
  // Same trade within the tolerances used to find a generated withdrawal among existing trades.
  int IsEqual(const Trade& other) const;
  // Reads the legacy forms of versions below 30000; storing writes nothing.
  void Serialize(platform::Archive& ar);
};

// Whether a value is +0 bit for bit (not -0, not NaN): what a slot made anew holds, so that a
// slot cleared only where it holds anything else ends as a new one would.
inline bool IsPlusZero(double v) { return v == 0 && !std::signbit(v); }

// A trade's date shares its last bytes with the member after it: assignment writes only the
// date's own bytes, a copy of sizeof(OleDate) bytes into it would not.
static_assert(sizeof(Trade) <= 112, "a trade slot grew");
