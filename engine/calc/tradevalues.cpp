// What one trade record means in money: its P/L and risk per unit and for its stated size,
// and its net result after slippage and commissions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/calc/equitypassrun.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/sizingmath.h"

namespace {

// Stands for a record that was not found, so that TradeValuesOf can read fields without a null
// test at each one.
const Trade kAbsentTrade{};

}  // namespace

void MarketSystem::GetTradeValues(int tradeIndex, double equity, double& profitLoss, double& risk,
                                  int& size, double& unitProfitLoss, double& unitRisk,
                                  int& plUndefined, int& riskMissing, int& sizeMissing,
                                  int& fromPrices) const {
  const TradeValues v = GetTradeValues(tradeIndex, equity);
  profitLoss = v.profitLoss;
  risk = v.risk;
  size = v.size;
  unitProfitLoss = v.unitProfitLoss;
  unitRisk = v.unitRisk;
  plUndefined = v.plUndefined;
  riskMissing = v.riskMissing;
  sizeMissing = v.sizeMissing;
  fromPrices = v.fromPrices;
}

TradeValues MarketSystem::GetTradeValues(int tradeIndex, double equity) const {
  // The entry price is passed in because MakeTradeRow needs it for its row as well and so fetches
  // it once.
  return TradeValuesOf(tradeIndex, Order().TradeAtIndex(tradeIndex), equity,
                       m_sequence.GetConvertedEntryPrice(tradeIndex));
}

// `found` and `entry` must belong to `tradeIndex`. The size is settled together with the profit or
// loss, before the risk, because the risk is divided or multiplied by it. Only a percent addition
// or withdrawal depends on `equity`.
TradeValues MarketSystem::TradeValuesOf(int tradeIndex, const Trade* found, double equity,
                                        double entry) const {
  TradeValues v;
  double& profitLoss = v.profitLoss;
  double& risk = v.risk;
  int& size = v.size;
  double& unitProfitLoss = v.unitProfitLoss;
  double& unitRisk = v.unitRisk;
  int& plUndefined = v.plUndefined;
  int& riskMissing = v.riskMissing;
  int& sizeMissing = v.sizeMissing;
  int& fromPrices = v.fromPrices;
  const Trade& t = found ? *found : kAbsentTrade;
  const Analysis& a = m_analysis;
  const bool stocks = a.m_vehicle == 1;

  if (t.m_tradeType == kTradeCostFee || t.m_tradeType == kTradeAmountAddWithdraw ||
      t.m_tradeType == kTradePercentAddWithdraw) {
    if (found && t.m_hasProfitLoss) {
      // A percent flow of 2 at an equity of 50000 is 1000; the other two types hold money already.
      profitLoss = t.m_tradeType == kTradePercentAddWithdraw ? t.m_profitLoss * 0.01 * equity
                                                             : t.m_profitLoss;
      // One unit, so that the amount per unit equals the whole amount.
      size = 1;
    } else {
      profitLoss = 0;
      size = 0;
      sizeMissing = 1;
      plUndefined = 1;
    }
    unitProfitLoss = profitLoss;
    unitRisk = 0;
    risk = 0;
    riskMissing = 1;
    fromPrices = 0;
    return v;
  }

  const double exit = m_sequence.GetConvertedExitPrice(tradeIndex);
  // Converted here to stand in the same terms as the converted entry and exit it is compared with.
  const double stop = t.m_hasStopPrice && found ? t.m_stopPrice * t.m_conversionFactor : 0.0;
  const bool hasEntryExit = t.m_hasEntryPrice && t.m_hasExitPrice;
  const bool fromPricesWanted = a.m_profitLossSource == kProfitLossFromPrices;

  // The size the trade data refers to; false when no rule gives one.
  const auto statedSize = [&](bool stockFallback, int& out) -> bool {
    if (t.m_size >= 1) {
      out = t.m_size;
    } else if (a.m_defaultSize >= 1) {
      out = a.m_defaultSize;
    } else if (stockFallback && stocks && entry > 0) {
      // 10000 at 30 a share gives 333. A share dearer than the account gives 0 and still counts as
      // a stated size, hence the tests of `size` before the divisions below.
      out = SaturatingTrunc(a.m_startingEquity / entry);  // as many shares as the account buys
    } else {
      out = 0;
      return false;
    }
    return true;
  };

  // The stated result wins unless prices are asked for and both exist. Without a stated result the
  // prices are used whatever the setting.
  if (t.m_hasProfitLoss && !(fromPricesWanted && hasEntryExit)) {
    fromPrices = 0;
    // The percent is of the starting equity, not of the `equity` argument, so the value is the
    // same wherever the trade stands in the order.
    profitLoss = a.m_plRiskInPercent ? t.m_profitLoss * 0.01 * a.m_startingEquity : t.m_profitLoss;
    if (!statedSize(true, size)) {
      sizeMissing = 1;
      // A stated result covers the whole size, so without a size it cannot be brought down to one
      // unit.
      plUndefined = 1;
    }
    unitProfitLoss = size >= 1 ? profitLoss / size : 0.0;
  } else if (hasEntryExit) {
    fromPrices = 1;
    const int direction = t.m_direction != 0 ? t.m_direction : 1;
    if (!stocks && a.m_pointValue <= 0) {
      profitLoss = unitProfitLoss = 0;
      size = 0;
      sizeMissing = 1;
      plUndefined = 1;
    } else {
      // Both figures are for one unit here, unlike the stated branch, so a missing size leaves the
      // result defined. Entry 100, exit 97, direction -1 and a point value of 50 give 150.
      profitLoss = unitProfitLoss =
          stocks ? (exit - entry) * direction : (exit - entry) * direction * a.m_pointValue;
      if (!statedSize(true, size)) sizeMissing = 1;
    }
  } else {
    fromPrices = 0;
    profitLoss = unitProfitLoss = 0;
    size = 0;
    sizeMissing = 1;
    plUndefined = 1;
  }

  const bool hasEntryStop = t.m_hasEntryPrice && t.m_hasStopPrice;
  if (t.m_hasRisk && !(fromPricesWanted && hasEntryStop)) {
    // Records at or past m_riskCount count as having a risk of 0.
    const double stated = tradeIndex >= 0 && tradeIndex < m_sequence.m_riskCount ? t.m_risk : 0.0;
    risk = a.m_plRiskInPercent ? stated * 0.01 * a.m_startingEquity : stated;
    if (!sizeMissing && size > 0) {
      unitRisk = risk / size;
    } else {
      unitRisk = 0;
      riskMissing = 1;
    }
  } else if (hasEntryStop && (fromPricesWanted || !t.m_hasRisk) && (stocks || a.m_pointValue > 0)) {
    // The distance is taken without sign, so a stop on either side of the entry gives a positive
    // risk.
    unitRisk = stocks ? std::fabs(stop - entry) : std::fabs(stop - entry) * a.m_pointValue;
    // Without a size the total falls back to the risk of one unit.
    risk = !sizeMissing && size >= 1 ? unitRisk * size : unitRisk;
  } else {
    unitRisk = 0;
    risk = 0;
    riskMissing = 1;
  }
  return v;
}

// Flattened: a pass without held trades makes a row for every position, and the values of
// the trade, worked out inline, need not go through a full TradeValues record.
[[gnu::flatten]] TradeRow MarketSystem::MakeTradeRow(int tradeIndex,
                                                     std::int32_t* unitDivisor) const {
  static_assert(sizeof(TradeRow) == EquityPass::kTradeRowBytes);
  // Made from what GetTradeValues gives, so that the table cannot drift from it.
  const Trade* t = Order().TradeAtIndex(tradeIndex);
  const double entry = m_sequence.GetConvertedEntryPrice(tradeIndex);
  // Equity 0 will do because the one value that depends on it, the percent flow, is replaced
  // below.
  const TradeValues v = TradeValuesOf(tradeIndex, t, 0.0, entry);
  // 1 when there is no size, so that the caller can divide by it without a test.
  if (unitDivisor) *unitDivisor = v.sizeMissing || v.size < 1 ? 1 : v.size;
  TradeRow row;
  row.unitProfitLoss = v.unitProfitLoss;
  row.unitRisk = v.unitRisk;
  row.flags = static_cast<std::uint8_t>((v.fromPrices ? kRowFromPrices : 0) |
                                        (v.plUndefined ? kRowPlUndefined : 0) |
                                        (v.riskMissing ? kRowRiskMissing : 0));
  row.entryPrice = entry;
  if (t) {
    // The only value that depends on the equity at the entry: kept as the stated percent.
    if (t->m_tradeType == kTradePercentAddWithdraw && t->m_hasProfitLoss) {
      row.unitProfitLoss = t->m_profitLoss;
      row.flags |= kRowPercentFlow;
    }
    // The record's own size, not v.size, which may come from the default size or the share count.
    row.size = t->m_size;
    // The range is tested before narrowing, so that a large type value cannot wrap into a known
    // one.
    row.type = t->m_tradeType >= kTradeRegular && t->m_tradeType <= kTradePercentAddWithdraw
                   ? static_cast<std::int8_t>(t->m_tradeType)
                   : kRowOtherType;
    // Only the sign is kept, and 0 stays 0 although TradeValuesOf computes with it as 1.
    row.direction = static_cast<std::int8_t>(t->m_direction > 0 ? 1 : t->m_direction < 0 ? -1 : 0);
  }
  return row;
}

double MarketSystem::ConvertedAtr(int tradeIndex) const {
  const Trade* t = Order().TradeAtIndex(tradeIndex);
  return t ? t->m_atr * t->m_conversionFactor : 0.0;
}

// Collects the settings and counts that TradeValuesOf reads. A new setting that changes a row must
// be added here and in operator==, or rows made under the old value would still match. The
// contents of the trade records are not part of the key.
TradeTableKey MarketSystem::CurrentTradeTableKey() const {
  const Analysis& a = m_analysis;
  TradeTableKey key;
  // The same bound as TradeAtIndex, with a negative capacity taken as no slots.
  key.slots = std::max(0, std::min(m_sequence.m_capacity, static_cast<int>(m_sequence.m_trades.size())));
  key.riskCount = m_sequence.m_riskCount;
  key.vehicle = a.m_vehicle;
  key.profitLossSource = a.m_profitLossSource;
  key.plRiskInPercent = a.m_plRiskInPercent;
  key.defaultSize = a.m_defaultSize;
  key.startingEquity = a.m_startingEquity;
  key.pointValue = a.m_pointValue;
  return key;
}

bool TradeTableKey::operator==(const TradeTableKey& o) const {
  // Doubles by their bits: the same bits give the same rows, also for NaN.
  return slots == o.slots && riskCount == o.riskCount && vehicle == o.vehicle &&
         profitLossSource == o.profitLossSource && plRiskInPercent == o.plRiskInPercent &&
         defaultSize == o.defaultSize &&
         std::memcmp(&startingEquity, &o.startingEquity, sizeof(double)) == 0 &&
         std::memcmp(&pointValue, &o.pointValue, sizeof(double)) == 0;
}

EntryValues EquityPassRun::EntryValuesInRecords(const MarketSystem& ms, int position,
                                                double equity) {
  // The real equity goes in, so percent flows come out as money here, whereas a TradeRow keeps the
  // percent. A position past the order is clamped to its last record.
  const TradeValues v = ms.GetTradeValues(ms.Order().TradeIndexAt(position), equity);
  EntryValues e;
  e.unitProfitLoss = v.unitProfitLoss;
  e.unitRisk = v.unitRisk;
  e.fromPrices = v.fromPrices;
  e.plUndefined = v.plUndefined != 0;
  e.riskMissing = v.riskMissing != 0;
  return e;
}

double MarketSystem::ApplyTradingCosts(int position, int size, double unitProfitLoss,
                                       int fromPrices) const {
  return NetOfCosts(position, size, unitProfitLoss, fromPrices);
}

void MarketSystem::SetTradeRisk(int tradeIndex, double unitRisk) {
  const TradeValues v = GetTradeValues(tradeIndex, 0.0);
  double r = unitRisk;
  // The record holds the risk of the whole size: 100 a unit at size 5 is stored as 500. Without a
  // size the unit figure is stored as it is.
  if (v.size > 0 && !v.sizeMissing) r *= v.size;
  if (tradeIndex < 0 || tradeIndex >= m_sequence.m_capacity ||
      tradeIndex >= static_cast<int>(m_sequence.m_trades.size()))
    return;
  Trade& t = m_sequence.m_trades.Edit()[static_cast<std::size_t>(tradeIndex)];
  t.m_risk = r;
  // A zero or NaN risk clears the flag, and TradeValuesOf then turns to the entry and stop prices
  // if the record has them.
  t.m_hasRisk = std::fabs(r) > 0 ? 1 : 0;
}
