// The trades measured one unit at a time, independent of any sizing method: largest loss,
// Kelly percentage, optimal f, one-unit drawdown, default starting equity and risk of ruin.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/calc/perfstatswork.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/samplestats.h"

namespace {

double TruncateToFourDecimals(double v) { return std::trunc(v * 10000) / 10000; }

// Logarithm of the terminal wealth relative at fraction f. Summing logarithms keeps the
// comparison meaningful on long lists, where the product itself overflows or underflows; a
// factor of 0 (or below) wipes the account out and gives minus infinity.
double LogTerminalWealth(const std::vector<double>& series, double f, double largestLoss) {
  double sum = 0;
  for (double t : series) {
    const double factor = 1 + f * t / largestLoss;
    if (!(factor > 0)) return -std::numeric_limits<double>::infinity();
    sum += std::log(factor);
  }
  return sum;
}

// Win/loss summary of the one-unit net results of the regular trades.
struct UnitSummary {
  int count = 0;
  int wins = 0;
  double winSum = 0;
  double lossSum = 0;  // sum of |t| over the trades that did not win
  double averageWin() const { return wins > 0 ? winSum / wins : 0.0; }
  double averageLoss() const { return wins < count && count > 0 ? lossSum / (count - wins) : 0.0; }
  double winProbability() const { return count > 0 ? static_cast<double>(wins) / count : 0.0; }
  // Without a jump on the sign of t, which is as random as the trades (see AboveZero).
  void add(double t) {
    ++count;
    wins += t > 0;
    winSum += statspass::AboveZero(t, t);
    lossSum += statspass::NotAboveZero(t, std::fabs(t));
  }
};

// One-unit net P/L of the trade at a position: 0 for additions and withdrawals, otherwise the
// result of one unit after costs (the stated size's costs spread over its units).
double UnitNetOf(const MarketSystem& ms, int position, const TradeValues& v) {
  if (v.sizeMissing || v.size < 1)
    return ms.ApplyTradingCosts(position, 1, v.unitProfitLoss, v.fromPrices);
  return ms.ApplyTradingCosts(position, v.size, v.unitProfitLoss, v.fromPrices) / v.size;
}
double UnitNetProfitLoss(const MarketSystem& ms, int position, const Trade* trade, int tradeIndex) {
  if (trade && (trade->m_tradeType == kTradeAmountAddWithdraw ||
                trade->m_tradeType == kTradePercentAddWithdraw))
    return 0;
  return UnitNetOf(ms, position, ms.GetTradeValues(tradeIndex, 0.0));
}

}  // namespace

void MarketSystem::CalcLargestLoss() {
  const Analysis& a = m_analysis;
  const bool unitsApply = a.m_tradeInUnits && a.m_unitSize > 0;
  double largest = 0;
  // The smallest one-unit result after costs, as CalcKellyAndOptimalF takes it.
  double smallestNet = 0;
  for (int p = 0; p < m_sequence.m_orderLength; ++p) {
    const int ti = Order().TradeIndexAt(p);
    const Trade* t = Order().TradeAtIndex(ti);
    if (t && t->m_tradeType != kTradeRegular) continue;
    const TradeValues values = GetTradeValues(ti, 0.0);
    const double u = values.unitProfitLoss;
    const double v = unitsApply ? a.m_unitSize * u : u;
    if (v < largest) largest = v;
    smallestNet = std::min(smallestNet, UnitNetOf(*this, p, values));
  }
  m_oneUnit.largestLoss = std::fabs(largest);
  m_oneUnit.largestNetLoss = std::fabs(unitsApply ? a.m_unitSize * smallestNet : smallestNet);
}

OneUnitFigures MarketSystem::MeasureOneUnit() const {
  const Analysis& a = m_analysis;
  const int length = m_sequence.m_orderLength;
  std::vector<double> series;
  series.reserve(static_cast<std::size_t>(std::max(length, 0)));

  double value = a.m_startingEquity;
  double peak = value;
  double drawdown = 0;
  UnitSummary summary;
  double smallest = 0;
  for (int p = 0; p < length; ++p) {
    const int ti = Order().TradeIndexAt(p);
    const Trade* trade = Order().TradeAtIndex(ti);
    const double t = UnitNetProfitLoss(*this, p, trade, ti);
    value += t;
    if (value >= peak) {
      peak = value;
    } else {
      drawdown = std::max(drawdown, peak - value);
    }
    if (trade && trade->m_tradeType != kTradeRegular) continue;
    series.push_back(t);
    summary.add(t);
    smallest = std::min(smallest, t);
  }
  OneUnitFigures figures;
  figures.maxDrawdown = drawdown;

  const double averageLoss = summary.averageLoss();
  const double ratio = averageLoss > 0 ? summary.averageWin() / averageLoss : 100.0;
  const double p = summary.winProbability();
  double kelly = ratio > 0 && p > 0 ? ((ratio + 1) * p - 1) * 100 / ratio : 0.0;
  kelly = TruncateToFourDecimals(kelly);

  // Golden-section search for the fraction that maximises the terminal wealth relative.
  const double largestLoss = std::fabs(smallest);
  const double r = 2 / (std::sqrt(5.0) + 1);
  double lo = 0, hi = 1;
  double x1 = lo + (hi - lo) * (1 - r);
  double x2 = lo + (hi - lo) * r;
  // Each step keeps one of its two points, and the wealth at a point is the same sum whenever
  // it is taken: one new sum per step instead of two.
  double w1 = 0, w2 = 0;
  bool w1Known = false, w2Known = false;
  for (int step = 0; step < 100 && largestLoss > 0 && hi - lo > 0.0005; ++step) {
    if (!w1Known) w1 = LogTerminalWealth(series, x1, largestLoss);
    if (!w2Known) w2 = LogTerminalWealth(series, x2, largestLoss);
    if (w1 > w2) {
      hi = x2;
      x2 = x1;
      w2 = w1;
      x1 = lo + (hi - lo) * (1 - r);
      w1Known = false;
      w2Known = true;
    } else {
      lo = x1;
      x1 = x2;
      w1 = w2;
      x2 = lo + (hi - lo) * r;
      w1Known = true;
      w2Known = false;
    }
  }
  double optimalF = 0;
  if (summary.count == 0) {
    optimalF = 0;
  } else if (largestLoss == 0) {
    optimalF = 100;
  } else {
    optimalF = (lo + hi) * 100 * 0.5;
  }
  figures.kellyPct = kelly;
  figures.optimalFPct = TruncateToFourDecimals(optimalF);
  return figures;
}

void MarketSystem::CalcKellyAndOptimalF() {
  const OneUnitFigures figures = MeasureOneUnit();
  m_oneUnit.maxDrawdown = figures.maxDrawdown;
  Analysis& a = m_analysis;
  const int method = a.m_sizingMethod;
  a.m_sizingMethod = kSizingKelly;
  a.SetMethodParams(figures.kellyPct, 0, 0);
  a.m_sizingMethod = kSizingOptimalF;
  a.SetMethodParams(figures.optimalFPct, 0, 0);
  a.m_sizingMethod = method;
}

void MarketSystem::SetDefaultStartingEquity() {
  Analysis& a = m_analysis;
  const int length = m_sequence.m_orderLength;
  if (a.m_startingEquity > 0 || length < 1) return;

  double largestSize = a.m_defaultSize;
  double largestValue = 0;
  for (int p = 0; p < length; ++p) {
    const Trade* t = Order().TradeAt(p);
    if (!t) continue;
    if (t->m_size > largestSize) largestSize = t->m_size;
    if (t->m_hasEntryPrice && t->m_conversionFactor * t->m_entryPrice > largestValue)
      largestValue = t->m_conversionFactor * t->m_entryPrice;
  }
  double unitMargin = 0;
  if (a.m_vehicle == 1) {
    if (a.m_stockMarginPct > 0 && largestValue > 0) unitMargin = a.m_stockMarginPct * 0.01 * largestValue;
  } else if (a.m_futuresMargin > 0) {
    unitMargin = a.m_futuresMargin;
  }
  // Rounded to cents first: the product carries floating-point noise (91.40 x 500 comes out as
  // 45,700.000000000044), which rounding up would turn into a whole dollar more.
  const double cents = std::round((unitMargin + m_oneUnit.maxDrawdown) * largestSize * 100) / 100;
  a.m_startingEquity = std::ceil(cents);
}

double MarketSystem::CalcRiskOfRuin() const { return RiskOfRuinOf(OneUnitResultSums()); }

double MarketSystem::PassRiskOfRuin() {
  // The sums follow the rows and the costs alone: a pass that took the rows of the gather the
  // kept sums were made from, under the same costs, takes the sums too.
  EquityPass& pass = m_pass;
  const Analysis& a = m_analysis;
  const UnitCostKey costs{.vehicle = a.m_vehicle,
                         .plIncludesCosts = a.m_plIncludesCosts,
                         .pricesIncludeSlippage = a.m_pricesIncludeSlippage,
                         .commissionPerTrade = a.m_commissionPerTrade,
                         .slippagePerTrade = a.m_slippagePerTrade,
                         .stockCommission = std::bit_cast<std::uint64_t>(a.m_stockCommission),
                         .stockSlippage = std::bit_cast<std::uint64_t>(a.m_stockSlippage),
                         .futuresCommission = std::bit_cast<std::uint64_t>(a.m_futuresCommission),
                         .futuresSlippage = std::bit_cast<std::uint64_t>(a.m_futuresSlippage)};
  const bool fromRows = pass.m_rowsGathered && pass.m_rowsReady && pass.m_divisorsReady;
  if (!fromRows) return CalcRiskOfRuin();
  if (!(pass.m_unitSumsKept && pass.m_unitSumsSerial == pass.m_gatherSerial && pass.m_unitSumsCosts == costs)) {
    pass.m_unitSums = OneUnitResultSums();
    pass.m_unitSumsKept = true;
    pass.m_unitSumsSerial = pass.m_gatherSerial;
    pass.m_unitSumsCosts = costs;
  }
  return RiskOfRuinOf(pass.m_unitSums);
}

UnitResultSums MarketSystem::OneUnitResultSums() const {
  UnitSummary summary;
  const int length = m_sequence.m_orderLength;
  if (m_pass.m_rowsReady && m_pass.m_divisorsReady && length >= 0 &&
      m_pass.m_rows.size() == static_cast<std::size_t>(length) &&
      m_pass.m_unitDivisors.size() == m_pass.m_rows.size()) {
    // During a pass the rows hold what UnitNetProfitLoss reads of each trade record: only
    // regular trades count, and x / 1 is x for a trade without a stated size.
    for (int p = 0; p < length; ++p) {
      const std::size_t ps = static_cast<std::size_t>(p);
      const TradeRow& row = m_pass.m_rows[ps];
      if (row.type != kTradeRegular) continue;
      const int divisor = m_pass.m_unitDivisors[ps];
      summary.add(NetOfCosts(p, divisor, row.unitProfitLoss, row.flags & kRowFromPrices) / divisor);
    }
  } else {
    for (int p = 0; p < length; ++p) {
      const int ti = Order().TradeIndexAt(p);
      const Trade* trade = Order().TradeAtIndex(ti);
      if (trade && trade->m_tradeType != kTradeRegular) continue;
      summary.add(UnitNetProfitLoss(*this, p, trade, ti));
    }
  }
  return {summary.count, summary.wins, summary.winSum, summary.lossSum};
}

double MarketSystem::RiskOfRuinOf(const UnitResultSums& sums) const {
  const UnitSummary summary{sums.count, sums.wins, sums.winSum, sums.lossSum};
  const double equity = m_analysis.m_startingEquity;
  if (equity <= 0) return 100;

  const double a = summary.averageWin() / equity;
  const double c = summary.averageLoss() / equity;
  const double p = summary.winProbability();
  const double z = std::fabs(a) * p - std::fabs(c) * (1 - p);
  const double sd = std::sqrt(p * (a * a) + (1 - p) * (c * c));
  if (!(std::fabs(sd) > 0)) return 100;
  const double edge = (z / sd + 1) * 0.5;
  if (!(std::fabs(edge) > 0)) return 100;
  // Rounding can push the edge a hair past 1, which would make the base negative.
  const double base = std::max((1 - edge) / edge, 0.0);
  const double ruin = 100 * std::pow(base, 1 / sd);
  // A probability: a losing system would otherwise come out above 100 percent.
  return std::isnan(ruin) ? 100.0 : std::min(ruin, 100.0);
}

double Mean(const double* values, int n) {
  if (n <= 0 || !values) return 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return sum / n;
}

double StandardDeviation(const double* values, int n) {
  if (n < 2 || !values) return 0;
  return DeviationAbout(values, n, Mean(values, n));
}

double DeviationAbout(const double* values, int n, double mean) {
  if (n < 2 || !values) return 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += (values[i] - mean) * (values[i] - mean);
  return std::sqrt(sum / (n - 1));
}
