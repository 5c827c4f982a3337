// The pass a Monte Carlo worker copy runs for each iteration: sizing, equity, drawdowns and the
// statistics the run reads, in one loop over the sorted events (and one over the results it
// kept, for the figures that follow from them alone). The copy's pass differs from
// the user's in what it keeps: results only, trades held, settings that never change between
// iterations. Where the general pass (MarketSystem::CalcEquity) would do more than this loop
// can, the loop declines and the general pass runs instead; where both run, every figure the
// run reads comes out with the same bits, each sum taken in the same order.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <type_traits>

#include "engine/calc/equitypassrun.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/perfstatswork.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/sizingmath.h"
#include "engine/model/sizingmethods.h"
#include "platform/chunks.h"
#include "platform/largebuffer.h"
#include "platform/sysinfo.h"

namespace {

// Methods whose size reads the position's own row or ATR (its stated size, entry price or
// volatility) through the pass: the loop then files each position's row where they look.
constexpr bool ReadsPositionRow(int method) {
  return method == kSizingNone || method == kSizingUndefined || method == kSizingMarginTarget ||
         method == kSizingLeverageTarget || method == kSizingPercentEquity ||
         method == kSizingMaxDrawdown || method == kSizingMaxPossible ||
         method == kSizingConstantValue || method == kSizingPercentVolatility;
}

// The settings of a pass without units, a fixed size until an equity, a minimum size or
// margins: the sizing formulas read these as constants, and booking a position is only
// capping its size.
struct PlainSettings : PassSettings {
  using PassSettings::PassSettings;
  static constexpr std::int32_t m_tradeInUnits = 0;
  static constexpr std::int32_t m_fixedUntilOn = 0;
  static constexpr std::int32_t m_minSizeOn = 0;
};
bool Margined(const Analysis& a) {
  const MarginTerms margins(a);
  return margins.futuresMargined || (margins.stocks && margins.stockMarginPct > 0);
}
bool IsPlain(const Analysis& a, const PassSizingParams& shared) {
  return !MarginTerms(a).unitsApply && !a.m_fixedUntilOn && !a.m_minSizeOn && !Margined(a) && shared.notSized == 0;
}
// The settings the iterations side by side take: IsPlain's, with margins, and with units of
// trading, a size fixed until an equity and a minimum size, which they take as steps after the
// method's size.
bool LanesTakeSettings(const PassSizingParams& shared) { return shared.notSized == 0; }

// Truncation toward zero, with the lowest int32 for NaN and values beyond the int32 range, as
// the processor's conversion gives it.
inline std::int32_t TruncOrLowest(double v) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(v));
#else
  return v > -2147483649.0 && v < 2147483648.0 ? static_cast<std::int32_t>(v)
                                               : std::numeric_limits<std::int32_t>::min();
#endif
}

// The size of a table's row whose unit risk (without its sign) is `risk`, by the method's own
// formula, within the maximum size: false, for the general pass, where the row is one the loop
// does not book.
template <int Method>
[[gnu::always_inline]] inline bool DividedSize(MarketSystem& ms, const PlainSettings& settings,
                                               const SizingQuestion& question, int& levelReached,
                                               std::int32_t maxSizeSetting, std::int32_t& size) {
  if (std::signbit(question.unitRisk)) return false;
  int code = 0;
  size = SaturatingTrunc(ms.RegularPositionSizeOf<Method>(settings, question, levelReached, code));
  if (size != 0 && size > maxSizeSetting) size = maxSizeSetting;
  return true;
}

// The loops of the pass: with margins, units or the other settings PlainSettings leaves out;
// without them; and without them from the copy's table of rows (MonteCarloPassTable).
enum LoopKind : int { kFullLoop, kPlainLoop, kTableLoop };
// Doubles per row of the copy's table: the net result of one unit and the unit risk's inverse,
// four rows to a cache line (the risk itself, which only the rare divided sizes read, apart).
constexpr std::size_t kTableStride = MonteCarloPassTable::kStride;

// One row of the copy's table, for plain settings and a method that reads no row of the
// position, when every trade's net result is its size times a figure of its own: costs per
// unit or none (futures, or results that include them). NetOfCostsWith gives n * x or
// (x - costs) * n for those, and the product does not depend on the order of its factors.
// False for a stock trade whose costs do not follow the size: the plain loop books it; with
// `stockCostsApart` its result of one unit instead, the costs then taken from each size.
bool MakeTableRow(const TradeRow& row, const PassSettings& settings, double* out, double& risk,
                  bool stockCostsApart = false) {
  const bool stocks = settings.m_vehicle == 1;
  const bool fromPrices = row.flags & kRowFromPrices;
  const double x = row.unitProfitLoss;
  double net = 0;
  if (!fromPrices && settings.m_plIncludesCosts) {
    net = x;
  } else if (!stocks) {
    const double slip = fromPrices && settings.m_pricesIncludeSlippage ? 0.0 : settings.m_futuresSlippage;
    net = fromPrices ? x - settings.m_futuresCommission - slip
                     : x - settings.m_futuresCommission - settings.m_futuresSlippage;
  } else if (row.type == kTradeRegular && !(row.flags & (kRowPlUndefined | kRowPercentFlow))) {
    if (!stockCostsApart) return false;
    net = x;
  }
  const bool booked = row.type == kTradeRegular && !(row.flags & (kRowPlUndefined | kRowPercentFlow));
  const double unitRisk = std::fabs(row.unitRisk);
  risk = booked ? unitRisk : -unitRisk;
  out[0] = net;
  out[1] = booked ? 1 / unitRisk : std::numeric_limits<double>::quiet_NaN();
  return true;
}

using LaneCosts = EquityPassRun::LaneCosts;

// The costs NetOfCostsWith takes from a trade's result of `size` units besides size times its
// result of one unit, where the size is at least 1.
LaneCosts StockCostsOf(const TradeRow& row, const PassSettings& settings) {
  const bool fromPrices = row.flags & kRowFromPrices;
  if (settings.m_vehicle != 1 || (!fromPrices && settings.m_plIncludesCosts)) return LaneCosts::kNone;
  return fromPrices && settings.m_pricesIncludeSlippage ? LaneCosts::kCommission : LaneCosts::kCommissionAndSlippage;
}

// The copy's table of rows from its held rows (MakeTableRow): usable only where every row is.
void MakeTable(const std::vector<TradeRow>& rows, const Analysis& a, MonteCarloPassTable& table) {
  table.made = true;
  table.usable = false;
  const PassSettings settings(a);
  table.rows.resize(kTableStride * rows.size());
  table.risks.resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (!MakeTableRow(rows[r], settings, &table.rows[kTableStride * r], table.risks[r])) return;
  table.usable = true;
}

// The figures of the kept results that follow from the results alone, each summed in their
// order as the statistics pass sums them. The event loop keeps each result beside the equity
// before it (result k at [2k], that equity at [2k + 1]); the percent returns are worked out here
// two at a time and written over the equities, and the figures of a result and of its percent
// go side by side through packed operations: each lane adds, compares and keeps exactly as the
// statistics pass does for one figure. A trade that sets a record has a result of its side
// (a percent above zero only comes from a result above zero, the equity before an exit never
// being below zero here), so the extremes are plain maxima and minima; the other figure of
// their trades the run does not read.
using ResultSums = EquityPassRun::MonteCarloFigures;

#if !defined(__SSE2__)
// The percent return of each kept result over the equity before it: pl * 100 / before, 0 where
// the equity was 0.
void PercentReturns(double* results, int count) {
  for (int k = 0; k < count; ++k) {
    double* const r = results + 2 * static_cast<std::size_t>(k);
    const double before = r[1];
    r[1] = std::fabs(before) > 0 ? r[0] * 100 / before : 0;
  }
}
#endif

#if defined(__SSE2__)
// Works the percent return of each kept result out over the equity before it (pl * 100 /
// before, 0 where the equity was 0), two results at a time, writes it over that equity, and
// takes the results' figures on the way.
void SumResults(double* results, int count, ResultSums& r) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d hundred = _mm_set1_pd(100.0);
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  statspass::ResultLanes lanes{zero, zero, zero, zero, zero, _mm_setzero_si128()};
  __m128d largest = zero, smallest = zero;
  const auto take = [&](const __m128d v) {  // pl, pct
    lanes.Take(v);
    // v where it is beyond the record, else the record (a NaN never is).
    largest = _mm_max_pd(v, largest);
    smallest = _mm_min_pd(v, smallest);
  };
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    double* const at = results + 2 * static_cast<std::size_t>(k);
    const __m128d a = _mm_loadu_pd(at);      // pl0, before0
    const __m128d b = _mm_loadu_pd(at + 2);  // pl1, before1
    const __m128d pl = _mm_unpacklo_pd(a, b);
    const __m128d before = _mm_unpackhi_pd(a, b);
    const __m128d defined = _mm_cmpgt_pd(_mm_and_pd(before, absMask), zero);
    const __m128d pct = _mm_and_pd(_mm_div_pd(_mm_mul_pd(pl, hundred), before), defined);
    const __m128d first = _mm_unpacklo_pd(pl, pct);
    const __m128d second = _mm_unpackhi_pd(pl, pct);
    _mm_storeu_pd(at, first);
    _mm_storeu_pd(at + 2, second);
    take(first);
    take(second);
  }
  if (k < count) {
    double* const at = results + 2 * static_cast<std::size_t>(k);
    const double before = at[1];
    at[1] = std::fabs(before) > 0 ? at[0] * 100 / before : 0;
    take(_mm_loadu_pd(at));
  }
  double out[2];
  _mm_storeu_pd(out, lanes.trade);
  r.tradeSum = out[0];
  r.tradePctSum = out[1];
  _mm_storeu_pd(out, lanes.win);
  r.winSum = out[0];
  r.winPctSum = out[1];
  _mm_storeu_pd(out, lanes.loss);
  r.lossSum = out[0];
  r.lossPctSum = out[1];
  _mm_storeu_pd(out, largest);
  r.largestWin = out[0];
  r.largestWinPct = out[1];
  _mm_storeu_pd(out, smallest);
  r.largestLoss = out[0];
  r.largestLossPct = out[1];
  _mm_storeu_pd(out, lanes.longest);
  r.longestWins = static_cast<std::int32_t>(out[0]);
  r.longestLosses = static_cast<std::int32_t>(out[1]);
  std::int64_t counts[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), lanes.counts);
  r.wins = static_cast<std::int32_t>(counts[0]);
  r.losses = static_cast<std::int32_t>(counts[1]);
  if (count >= 2) {
    const __m128d mean = _mm_set_pd(r.tradePctSum / count, r.tradeSum / count);
    __m128d squares = zero;
    for (int k = 0; k < count; ++k) {
      const __m128d d = _mm_sub_pd(_mm_loadu_pd(results + 2 * static_cast<std::size_t>(k)), mean);
      squares = _mm_add_pd(squares, _mm_mul_pd(d, d));
    }
    _mm_storeu_pd(out, squares);
    r.deviation = std::sqrt(out[0] / (count - 1));
    r.deviationPct = std::sqrt(out[1] / (count - 1));
  }
}
#else
void SumResults(double* results, int count, ResultSums& r) {
  PercentReturns(results, count);
  std::int32_t winStreak = 0, lossStreak = 0;
  for (int k = 0; k < count; ++k) {
    const double pl = results[2 * static_cast<std::size_t>(k)];
    const double pct = results[2 * static_cast<std::size_t>(k) + 1];
    winStreak = pct > 0 ? winStreak + 1 : 0;
    lossStreak = pct < 0 ? lossStreak + 1 : 0;
    r.longestWins = std::max(r.longestWins, winStreak);
    r.longestLosses = std::max(r.longestLosses, lossStreak);
    r.wins += pl > 0;
    r.losses += pl <= 0;
    r.tradeSum += pl;
    r.tradePctSum += pct;
    r.winSum += statspass::AboveZero(pl, pl);
    r.winPctSum += statspass::AboveZero(pl, pct);
    r.lossSum += statspass::AtMostZero(pl, pl);
    r.lossPctSum += statspass::AtMostZero(pl, pct);
    r.largestWin = pl > r.largestWin ? pl : r.largestWin;
    r.largestWinPct = pct > r.largestWinPct ? pct : r.largestWinPct;
    r.largestLoss = pl < r.largestLoss ? pl : r.largestLoss;
    r.largestLossPct = pct < r.largestLossPct ? pct : r.largestLossPct;
  }
  if (count >= 2) {
    const double mean = r.tradeSum / count, meanPct = r.tradePctSum / count;
    double squares = 0, squaresPct = 0;
    for (int k = 0; k < count; ++k) {
      const double d = results[2 * static_cast<std::size_t>(k)] - mean;
      const double dPct = results[2 * static_cast<std::size_t>(k) + 1] - meanPct;
      squares += d * d;
      squaresPct += dPct * dPct;
    }
    r.deviation = std::sqrt(squares / (count - 1));
    r.deviationPct = std::sqrt(squaresPct / (count - 1));
  }
}
#endif

using LaneSizing = EquityPassRun::LaneSizing;
using LaneTerms = EquityPassRun::MonteCarloLaneTerms;

// How the lanes size the method with plain settings, the formulas of RegularPositionSizeOf
// with what they read of the system taken once: false where the lanes have no formula for it.
// Every formula's size then goes through the same limits (the least of it and the maximum
// size, not below 0, its whole part), which a size of the one-at-a-time pass goes through too.
bool LaneSizingOf(const MarketSystem& master, const PassSizingParams& shared, LaneTerms& terms) {
  const Analysis& a = master.m_analysis;
  const double p1 = shared.p1, p2 = shared.p2, p3 = shared.p3;
  const double start = a.m_startingEquity;
  const bool stocks = a.m_vehicle == 1;
  const bool unitsApply = a.m_tradeInUnits && a.m_unitSize > 0;
  terms.maxQ = a.m_maxSize;
  terms.sub = 0;
  terms.m1 = terms.m2 = 1;
  terms.add = 0;
  terms.steps = unitsApply || a.m_fixedUntilOn || a.m_minSizeOn;
  terms.unit = unitsApply ? a.m_unitSize : 1;
  // The formulas that give their size in units of trading.
  terms.scale = unitsApply && (shared.method == kSizingFixedUnits || shared.method == kSizingFixedAmount ||
                               shared.method == kSizingFixedRatio || shared.method == kSizingGeneralizedRatio ||
                               shared.method == kSizingKelly || shared.method == kSizingOptimalF)
                    ? a.m_unitSize
                    : 1;
  if (a.m_fixedUntilOn) {
    terms.fixedUntilEquity = a.m_fixedUntilEquity;
    terms.fixedUntilSize = a.m_fixedUntilSize;
  }
  if (a.m_minSizeOn) terms.minSize = a.m_minSize;
  switch (shared.method) {
    case kSizingFixedRisk:
      terms.sizing = LaneSizing::kFraction;
      return true;
    case kSizingFixedUnits:
    case kSizingNone:
    case kSizingUndefined:
    case kSizingConstantValue:
      terms.sizing = LaneSizing::kPerRow;
      return true;
    case kSizingMarginTarget:
    case kSizingMaxPossible:
      // Over the margin of a unit (a stock trade's from its entry price); without margins, or
      // for a stock trade without an entry price (a divisor of 0), the maximum size.
      if (!(stocks ? a.m_stockMarginPct > 0 : a.m_futuresMargin > 0)) {
        terms.sizing = LaneSizing::kPerRow;
        return true;
      }
      terms.sizing = LaneSizing::kQuotient;
      if (shared.method == kSizingMaxPossible) return true;
      terms.m1 = 0.01;
      terms.m2 = p1;
      // The product of a numerator below 0 with the infinite inverse of a divisor of 0 would
      // give no size where the formula gives the maximum.
      return !stocks || p1 >= 0;
    case kSizingFixedAmount:
      terms.sizing = LaneSizing::kQuotient;
      return true;
    case kSizingKelly:
    case kSizingOptimalF:
      // p1 * 0.01 * equity over the largest loss, or the maximum size without a loss.
      terms.sizing = master.m_oneUnit.largestNetLoss <= 0 ? LaneSizing::kPerRow : LaneSizing::kQuotient;
      if (terms.sizing == LaneSizing::kPerRow) terms.scale = 1;  // the maximum size, not in units
      terms.m1 = p1 * 0.01;
      return true;
    case kSizingProfitRisk:
      terms.sizing = LaneSizing::kQuotient;
      terms.sub = start;
      terms.m1 = p1;
      terms.add = p2 * start;
      return true;
    case kSizingLeverageTarget:
      terms.sizing = LaneSizing::kQuotient;
      terms.m1 = p1;
      return true;
    case kSizingPercentEquity:
    case kSizingPercentVolatility:
      terms.sizing = LaneSizing::kQuotient;
      terms.m1 = 0.01;
      terms.m2 = p1;
      return true;
    case kSizingMaxDrawdown:
      if (master.m_oneUnit.maxDrawdown <= 0 || p1 == 0) {
        terms.sizing = LaneSizing::kPerRow;
        return true;
      }
      if (!stocks) {
        terms.sizing = LaneSizing::kQuotient;
        terms.sub = std::max(a.m_futuresMargin, 0.0);
        // A divisor of 0 would stand for the maximum size.
        return p1 * 0.01 * master.m_oneUnit.maxDrawdown != 0;
      }
      // The margin of a stock position follows its entry price: the figure of each row, over
      // the divisor that all share. Its inverse's product brackets the quotient only where
      // both are normal numbers.
      terms.sizing = LaneSizing::kLessFigure;
      terms.divisor = p1 * 0.01 * master.m_oneUnit.maxDrawdown;
      terms.inverse = 1 / terms.divisor;
      return std::isnormal(terms.divisor) && std::isnormal(terms.inverse);
    case kSizingFixedRatio: {
      terms.sizing = LaneSizing::kFixedRatio;
      FixedRatioStart(terms.ratioStart, start, p1, p2, p3);
      terms.ratioLimit = unitsApply ? a.m_maxSize / a.m_unitSize : a.m_maxSize;
      return true;
    }
    case kSizingGeneralizedRatio:
      terms.sizing = LaneSizing::kGeneralizedRatio;
      return true;
    default:
      return false;
  }
}

// The figure of a row the loop books that the lanes' formula for the method reads, as
// RegularPositionSizeOf reads the row: the size itself (kPerRow), the divisor (kQuotient: a
// trade the formula gives no size has an infinite one, which leaves no size, as has one whose
// formula gives no number) or the risk's inverse (kFraction, already in the row).
double LaneFigure(const MarketSystem& master, const LaneTerms& terms, int method, const PassSettings& settings,
                  const TradeRow& row, double atr, double inverse) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  const double p1 = terms.shared.p1;
  const bool stocks = settings.m_vehicle == 1;
  const double pv = stocks ? 1.0 : settings.m_pointValue;
  const double e = row.entryPrice;
  const auto divisor = [kNone](double d) { return d > 0 ? d : kNone; };
  switch (method) {
    case kSizingFixedRisk:
      return inverse;
    case kSizingFixedUnits:
      return p1;
    case kSizingNone:
    case kSizingUndefined:
      return row.size > 0 ? row.size : settings.m_defaultSize >= 1 ? settings.m_defaultSize : 1;
    case kSizingMarginTarget:
    case kSizingMaxPossible: {
      if (terms.sizing == LaneSizing::kPerRow) return terms.maxQ;
      if (!stocks) return settings.m_futuresMargin;
      const bool priced = method == kSizingMarginTarget ? e > 0 : e != 0;
      const double m = priced ? std::fabs(e) * settings.m_stockMarginPct / 100 : 0.0;
      return m > 0 ? m : 0.0;
    }
    case kSizingConstantValue: {
      if (e == 0) return 0;
      const double value = pv * std::fabs(e);
      return value == 0 ? 0.0 : p1 / value;
    }
    case kSizingFixedAmount:
      return p1 == 0 ? 0.01 : p1;
    case kSizingKelly:
    case kSizingOptimalF:
      return terms.sizing == LaneSizing::kPerRow ? terms.maxQ : master.m_oneUnit.largestNetLoss;
    case kSizingProfitRisk:
      return row.unitRisk == 0 ? kNone : divisor(std::fabs(row.unitRisk) * 100);
    case kSizingLeverageTarget:
    case kSizingPercentEquity:
      return e == 0 ? kNone : divisor(pv * std::fabs(e));
    case kSizingPercentVolatility: {
      return atr == 0 ? kNone : divisor(std::fabs(pv * atr));
    }
    case kSizingMaxDrawdown:
      if (terms.sizing == LaneSizing::kLessFigure) return e != 0 ? std::fabs(e) * settings.m_stockMarginPct / 100 : 0.0;
      return terms.sizing == LaneSizing::kPerRow ? terms.maxQ : p1 * 0.01 * master.m_oneUnit.maxDrawdown;
    default:  // the ratios read no figure of the trade
      return 0;
  }
}

// The lanes' row of a record the loop does not book (EquityPassRun::LaneRecord): the general
// pass gives it no size and books its result as it stands (a percent flow's of the equity at its
// entry), with no costs.
void MakeLaneRecordRow(const TradeRow& row, double* out) {
  using Run = EquityPassRun;
  const Run::LaneRecord kind = row.flags & kRowPlUndefined            ? Run::kLaneNoResult
                               : row.flags & kRowPercentFlow          ? Run::kLanePercentFlow
                               : row.type == kTradeAmountAddWithdraw ? Run::kLaneFlow
                                                                      : Run::kLaneCost;
  out[0] = kind == Run::kLaneNoResult      ? 0.0
           : kind == Run::kLanePercentFlow ? row.unitProfitLoss * 0.01
                                           : row.unitProfitLoss;
  out[1] = std::bit_cast<double>(static_cast<std::uint64_t>(kind));
}

// The rules of the master as the lanes take them (MonteCarloLaneRules), into terms.rules.
void LaneRulesOf(const MarketSystem& master, LaneTerms& terms) {
  const Analysis& a = master.m_analysis;
  EquityPassRun::MonteCarloLaneRules& r = terms.rules;
  const int n = std::max(0, master.m_sequence.m_orderLength);
  const bool exponential = a.m_maType == kMovingAverageExponential || a.m_maType == kMovingAverageTrix;
  // The rule reads the average after the last exit before an entry; at the first exit the
  // average is the curve's point itself, which is neither above nor below it.
  r.curve = (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn) && a.m_maLength > 0 &&
            (exponential || a.m_maLength <= n - 1);
  r.maType = a.m_maType;
  r.maLength = a.m_maLength;
  r.stop = a.m_eqStopOn != 0;
  r.stopBelow = a.m_eqStopBelow != 0;
  r.increase = a.m_eqIncreaseOn != 0;
  r.increaseBelow = a.m_eqIncreaseBelow != 0;
  r.increasePct = a.m_eqIncreasePct;
  r.decrease = a.m_eqDecreaseOn != 0;
  r.decreaseAbove = a.m_eqDecreaseAbove != 0;
  r.decreasePct = a.m_eqDecreasePct;
  r.winRule = a.m_winRule;
  // The loss slot offers only the rules about losing runs.
  const bool lossSlot = a.m_lossRule == kRuleSkipAfterLosses || a.m_lossRule == kRuleUnitsAfterLosses ||
                        a.m_lossRule == kRulePercentAfterLosses || a.m_lossRule == kRuleAddUnitsAfterLosses;
  r.lossRule = lossSlot ? a.m_lossRule : kRuleNone;
  r.dependency = DependencyRuleSettings::Of(a);
  r.units = a.m_tradeInUnits && a.m_unitSize > 0 ? a.m_unitSize : 1;
  // The formulas that take their size not below 0 before the rules add to it.
  switch (terms.shared.method) {
    case kSizingFixedRisk:
    case kSizingFixedAmount:
    case kSizingProfitRisk:
    case kSizingLeverageTarget:
    case kSizingPercentEquity:
    case kSizingConstantValue:
    case kSizingPercentVolatility:
      r.nonNegative = true;
      break;
    case kSizingKelly:
    case kSizingOptimalF:
    case kSizingMaxDrawdown:
      r.nonNegative = terms.sizing != LaneSizing::kPerRow;  // the maximum size is taken as it is
      break;
    default:
      r.nonNegative = false;
  }
  terms.ruled = r.curve || r.winRule != kRuleNone || r.lossRule != kRuleNone;
}

}  // namespace

// What the loop carries besides the equity: the sums over the sized positions, and its
// drawdowns (statspass::DrawdownTracker without flows, dates or episode lengths): the peak and
// the deepest drawdown of the open episode. Where it writes: the equity after each position,
// and each drawdown episode as it closes (its deepest drawdown and its peak) for the figures
// worked out after the loop.
struct EquityPassRun::MonteCarloSums {
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  std::int32_t maxSize = 0, minSize = 0;
  double peak = 0, deepest = 0;
  std::int32_t episodes = 0;
  bool open = false;
  double finalEquity = 0;
  double* equityAfter = nullptr;  // [p * afterStride]: after the exit of position p
  std::size_t afterStride = 1;
  // Episode e's deepest drawdown and its peak, in two columns (stores of single values: a pair
  // would keep the two in one register throughout the loop).
  double* episodeDeepest = nullptr;
  double* episodePeak = nullptr;
  const double* tableRows = nullptr;  // MonteCarloPassTable::rows and risks, for kTableLoop
  const double* tableRisks = nullptr;
};

template <int Method, int Kind>
bool EquityPassRun::RunMonteCarloLoop(MarketSystem& ms, const PassSizingParams& shared,
                                      MonteCarloSums& sums, double* results) {
  constexpr bool Plain = Kind != kFullLoop;
  constexpr bool kRowByPosition = ReadsPositionRow(Method);
  static_assert(Kind != kTableLoop || (!kRowByPosition && Plain));
  const std::vector<std::uint32_t>& events = ms.m_pass.m_eventCodes;
  const std::size_t count = events.size();
  const std::size_t n = count / 2;
  constexpr std::size_t kRowPrefetch = 16;
  const std::uint32_t* const codes = events.data();
  const std::int32_t* const order = ms.m_sequence.m_order.data();
  const int slots = ms.m_pass.m_tradeTableKey.slots;
  const TradeRow* const table = ms.m_pass.m_tradeRows.data();
  const double* const tableAtrs = ms.m_pass.m_tradeAtrs.data();
  TradeRow* const positionRows = ms.m_pass.m_rows.data();
  double* const positionAtrs = ms.m_pass.m_atrs.data();
  std::int32_t* const sizes = ms.m_curve.sizes.data();
  double* const positionMargin = ms.m_curve.positionMargin.data();
  // The net result of each position, worked out at its entry (it follows from the size and
  // the trade alone), so that an exit reads neither the order nor the table.
  double* const netResults = ms.m_curve.netProfitLoss.data();
  double* const equityAfter = sums.equityAfter;
  const std::size_t afterStride = sums.afterStride;
  double* const episodeDeepest = sums.episodeDeepest;
  double* const episodePeak = sums.episodePeak;
  const double* const tableRows = sums.tableRows;
  const double* const tableRisks = sums.tableRisks;
  using Settings = std::conditional_t<Plain, PlainSettings, PassSettings>;
  const Settings settings(ms.m_analysis);
  const MarginTerms margins(ms.m_analysis);
  const std::int32_t maxSizeSetting = ms.m_analysis.m_maxSize;
  const double start = ms.m_analysis.m_startingEquity;
  // The row of the trade the order puts at position p, in the held table (the row past the
  // slots stands for any index outside them).
  const auto rowOf = [&](std::size_t p) -> std::size_t {
    const int t = order[p];
    return static_cast<std::size_t>(static_cast<std::uint32_t>(t) < static_cast<std::uint32_t>(slots) ? t : slots);
  };

  // The sizing parameters in registers: the loop's stores do not make it read them again.
  const int notSized = shared.notSized;
  const double p1 = shared.p1, p2 = shared.p2, p3 = shared.p3;
  const double p1Hundredth = p1 * 0.01;  // as the fixed-risk formula groups p1 * 0.01 * equity
  // A whole size of at least 0 within the maximum size, which may be below 0.
  const std::int32_t sizeCap = std::max(ms.m_analysis.m_maxSize, 0);
  double equity = start;
  double committed = 0;
  int levelReached = 0;
  int lastExit = 0;
  // The sums in registers for the loop, back into `sums` after it.
  std::int32_t kept = sums.count;
  double peak = sums.peak, deepest = sums.deepest;
  std::int32_t episodes = sums.episodes;
  bool open = sums.open;
  // What the method is asked of the position entered at p.
  const auto question = [&](std::size_t p, double unitRisk) {
    return SizingQuestion{.position = static_cast<int>(p),
                          .lastExitPosition = lastExit,
                          .unitRisk = unitRisk,
                          .equity = equity,
                          .notSized = notSized,
                          .p1 = p1,
                          .p2 = p2,
                          .p3 = p3,
                          .startingEquity = start};
  };
  // The size the method gives the position entered at p, before any cap.
  const auto sizeOf = [&](std::size_t p, double unitRisk) {
    int code = 0;
    return SaturatingTrunc(ms.RegularPositionSizeOf<Method>(settings, question(p, unitRisk), levelReached, code));
  };
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t event = codes[k];
    const std::size_t p = static_cast<std::size_t>(EventPosition(event));
    if constexpr (Kind == kTableLoop) {
      if (IsEntryEvent(event)) {
        const std::size_t r = rowOf(p);
        const double* const row = tableRows + kTableStride * r;
        const double unitNet = row[0];
        int size = 0;
        bool sized = false;
        if constexpr (Method == kSizingFixedRisk) {
          // The size is the whole part of p1 * 0.01 * equity / risk, within the maximum size and
          // not below 0. The product with the risk's inverse lies within 3 units in the last
          // place of that quotient (its two roundings and the quotient's own); where the product
          // moved 8 units either way keeps its whole part (and both lie within the integers),
          // the quotient has that whole part too. The division, the longest step between one
          // exit's equity and the next size, is left for the rare products next to a whole
          // number, and for the rows the loop does not book (their inverse is not a number).
          const double q = p1Hundredth * equity * row[1];
          const std::int32_t low = TruncOrLowest(q * (1 - 0x1p-50));
          const std::int32_t high = TruncOrLowest(q * (1 + 0x1p-50));
          if ((low == high) & (low >= 0)) {
            size = std::min(low, sizeCap);
            sized = true;
          }
        }
        // The formulas read the risk without its sign.
        if (!sized && !DividedSize<Method>(ms, settings, question(p, tableRisks[r]), levelReached, maxSizeSetting, size))
          return false;
        sizes[p] = size;
        netResults[p] = static_cast<double>(size) * unitNet;
        continue;
      }
    } else if (IsEntryEvent(event)) {
      const std::size_t r = rowOf(p);
      const TradeRow& row = table[r];
      // The order puts the trades anywhere in the held table, and the entries mostly come in
      // the order of their positions: the row of an entry a few ahead is asked for now, so
      // that its load overlaps the sizing in between rather than stalling its own entry.
      if (p + kRowPrefetch < n) __builtin_prefetch(&table[rowOf(p + kRowPrefetch)]);
      // Only regular trades with a result that does not follow the equity: anything else
      // the general pass books its own way.
      if (row.type != kTradeRegular || (row.flags & (kRowPlUndefined | kRowPercentFlow))) return false;
      if constexpr (kRowByPosition) {
        positionRows[p] = row;
        if constexpr (SizingMethodOf(Method).Needs(kNeedsAtr)) positionAtrs[p] = tableAtrs[r];
      }
      int size = sizeOf(p, row.unitRisk);
      if constexpr (Plain) {
        // MarginTerms::Book without margins or units, which a position without a size skips:
        // the size capped, no margin committed.
        if (size != 0 && size > maxSizeSetting) size = maxSizeSetting;
      } else {
        double margin = 0;
        if (size != 0) {
          double perUnit = 0;
          margin = margins.Book(row.entryPrice, equity, committed, size, perUnit);
        }
        positionMargin[p] = margin;
      }
      sizes[p] = size;
      netResults[p] = NetOfCostsWith(settings, size, row.unitProfitLoss, row.flags & kRowFromPrices ? 1 : 0);
      continue;
    }
    // Exits come in the order of their positions: position p is the walk's p-th step.
    lastExit = static_cast<int>(p);
    const double pl = netResults[p];
    const double before = equity;
    equity += pl;
    equityAfter[p * afterStride] = equity;
    if constexpr (!Plain) committed -= positionMargin[p];
    // The general pass stops at the next event once the equity is below zero and books every
    // position from there on flat; only exits move the equity.
    if (equity < 0 && k + 1 < count) return false;

    // A sized position's result and the equity before it, kept without a jump on the size: the
    // next result writes over those of a position without a size.
    results[2 * static_cast<std::size_t>(kept)] = pl;
    results[2 * static_cast<std::size_t>(kept) + 1] = before;
    kept += sizes[p] != 0;
    // The drawdown step of the statistics pass, without a jump on whether the equity is below
    // its peak: at or above it the open episode, if any, closes, and is noted for the figures
    // after the loop (the next step writes over what a step that closes nothing notes). Within
    // an episode the peak stays put, so its deepest percent is that of its deepest drawdown.
    // Flows move the peak's reference in the statistics pass; this pass has none. Its depth
    // peak + flows - equity is peak - equity wherever the depth is kept (below the peak).
    const bool below = equity < peak;
    const double d = peak - equity;
    const bool closing = open & !below;
    episodeDeepest[episodes] = deepest;
    episodePeak[episodes] = peak;
    episodes += closing;
    deepest = statspass::KeepIf(below, std::max(deepest, d));
    peak = below ? peak : equity;
    open = below;
  }
  sums.count = kept;
  // The sizes' figures take every sized position, each one booked once the loop has come to
  // the end: in a loop of their own, they keep no registers of the event loop.
  std::int64_t sizeSum = sums.sizeSum;
  std::int32_t maxSize = sums.maxSize, minSize = sums.minSize;
  for (std::size_t p = 0; p < n; ++p) {
    const std::int32_t size = sizes[p];
    const bool sized = size != 0;
    maxSize = std::max(maxSize, sized ? size : maxSize);
    minSize = std::min(minSize, sized ? size : minSize);
    sizeSum += size;
  }
  sums.sizeSum = sizeSum;
  sums.maxSize = maxSize;
  sums.minSize = minSize;
  sums.peak = peak;
  sums.deepest = deepest;
  sums.episodes = episodes;
  sums.open = open;
  sums.finalEquity = equity;
  return true;
}

bool EquityPassRun::SettingsAllowOwnPass(const MarketSystem& ms, PassSizingParams& shared, bool rulesTaken) {
  const Sequence& seq = ms.m_sequence;
  const Analysis& a = ms.m_analysis;
  const int length = seq.m_orderLength;
  if (ms.m_pass.m_plainPass || length < 1 || seq.m_order.size() < static_cast<std::size_t>(length)) return false;
  if (!rulesTaken && (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn || a.m_winRule != kRuleNone ||
                      a.m_lossRule != kRuleNone))
    return false;
  // An equity below zero from the start stops the general pass at once.
  if (a.m_startingEquity < 0) return false;
  shared = PassSizingParams();
  shared.method = a.m_sizingMethod;
  return !ms.RegularSizingParams(0, shared.method, shared.p1, shared.p2, shared.p3, shared.notSized);
}

bool EquityPassRun::MonteCarloPassReady(MarketSystem& ms, PassSizingParams& shared) {
  const Sequence& seq = ms.m_sequence;
  const EquityPass& pass = ms.m_pass;
  const int length = seq.m_orderLength;
  const std::size_t n = static_cast<std::size_t>(std::max(0, length));
  // A worker copy: results only, its trades held; and the statistics of ranges cut short by
  // the work arrays are the general pass's.
  if (pass.m_statsLeftOut != StatsLeftOut::kAllButMonteCarloResults || !pass.m_tradesHeld) return false;
  if (ms.m_curve.equity.size() < n + 1 || ms.m_curve.sizes.size() < n || ms.m_curve.positionMargin.size() < n ||
      ms.m_curve.netProfitLoss.size() < n || ms.m_curve.netRisk.size() < n || ms.m_curve.marginInUse.size() < n)
    return false;
  // The events and the held table of an earlier general pass over the same range and
  // settings: every entry before its exit, the exits in the order of their positions.
  const TradeTableKey key = ms.CurrentTradeTableKey();
  if (pass.m_eventFirstTrade != seq.m_firstTrade || pass.m_eventOrderLength != length ||
      pass.m_eventHasDates != seq.m_hasDates || pass.m_eventCodes.size() != 2 * n ||
      !pass.m_eventEntriesFirst || !pass.m_eventExitsInOrder || !(key == pass.m_tradeTableKey) ||
      pass.m_tradeRows.size() != static_cast<std::size_t>(key.slots) + 1 ||
      pass.m_tradeAtrs.size() != pass.m_tradeRows.size())
    return false;
  return SettingsAllowOwnPass(ms, shared);
}

bool EquityPassRun::PrepareMonteCarloLanes(const MarketSystem& master, std::vector<std::uint32_t>& codes,
                                           MonteCarloPassTable& table, MonteCarloLaneTerms& terms) {
  // The checks of MonteCarloPassReady and the table's loop that do not depend on a copy: a
  // copy has the master's settings and range, and the events and rows of its general pass are
  // the ones made here from the same records.
  const Sequence& seq = master.m_sequence;
  const Analysis& a = master.m_analysis;
  const std::size_t n = static_cast<std::size_t>(std::max(0, seq.m_orderLength));
  PassSizingParams shared;
  if (!SettingsAllowOwnPass(master, shared, true) || !SizingMethodOf(shared.method).monteCarloLanes ||
      !LanesTakeSettings(shared))
    return false;
  terms.shared = shared;
  if (!LaneSizingOf(master, shared, terms)) return false;
  LaneRulesOf(master, terms);

  // The events are sorted beside the making of the table, each on half the processors: both
  // read a million records that lie far apart, and write fresh memory.
  const int threads = std::max(1, platform::processorCount() / 2);
  std::future<bool> eventsInOrder = std::async(std::launch::async | std::launch::deferred, [&master, &codes, threads] {
    bool exitsInOrder = false;
    return EquityPassRun::EventCodesByDate(master, codes, exitsInOrder, threads) && exitsInOrder;
  });

  // The rows of the slots the order holds (a range of a long list holds few of them), then the
  // row of any index outside the slots, each made as a copy's general pass makes its held rows.
  const int slots = master.CurrentTradeTableKey().slots;
  int first = slots, last = -1;
  for (std::size_t p = 0; p < n; ++p) {
    const int t = seq.m_order[p];
    if (t < 0 || t >= slots) continue;
    first = std::min(first, t);
    last = std::max(last, t);
  }
  if (last < first) {  // no trade of the order in the slots: only the row outside them
    first = 0;
    last = -1;
  }
  const std::size_t rows = static_cast<std::size_t>(last - first + 1) + 1;
  const PassSettings settings(a);
  const MarginTerms margins(a);
  terms.margined = Margined(a);
  const std::size_t stride = terms.margined ? MonteCarloPassTable::kMarginedStride : kTableStride;
  table.made = true;
  table.usable = false;
  platform::ResizeOnHugePages(table.rows, stride * rows);
  platform::ResizeOnHugePages(table.risks, rows);
  const bool streaks = terms.rules.winRule != kRuleNone || terms.rules.lossRule != kRuleNone;
  table.outcomes.assign(streaks ? rows : 0, 0);
  // The stock costs of the rows the loop books, by kind (LaneCosts): the lanes take one kind.
  std::atomic<unsigned> costKinds{0};
  std::atomic<bool> made{true}, records{false};
  platform::InChunks(rows, threads, [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to && made.load(std::memory_order_relaxed); ++r) {
      const bool outside = r + 1 == rows;
      const int index = outside ? -1 : first + static_cast<int>(r);
      double* const row = &table.rows[stride * r];
      const TradeRow tradeRow = master.MakeTradeRow(index);
      // BookStreak's win (above 0), loss (not above 0) or neither (not a number).
      if (streaks) {
        const double x = tradeRow.unitProfitLoss;
        table.outcomes[r] = static_cast<std::int8_t>(x > 0 ? 1 : x <= 0 ? -1 : 0);
      }
      if (!MakeTableRow(tradeRow, settings, row, table.risks[r], true)) {
        made.store(false, std::memory_order_relaxed);
        continue;
      }
      // A record the loop does not book, which takes no size and no margin.
      if (std::isnan(row[1])) {
        MakeLaneRecordRow(tradeRow, row);
        if (terms.margined) row[2] = row[3] = 0;
        if (!outside) records.store(true, std::memory_order_relaxed);
        continue;
      }
      costKinds.fetch_or(1u << static_cast<int>(StockCostsOf(tradeRow, settings)));
      if (terms.margined) {
        // MarginTerms::Book's margin of a unit: a margin that is not a normal number, or whose
        // inverse is not, is left to the pass (its product would not bracket the quotient).
        const bool stockMargin = margins.stocks && tradeRow.entryPrice > 0;
        const double perUnit = margins.futuresMargined ? margins.futuresMargin
                               : stockMargin           ? margins.stockMarginPct * 0.01 * tradeRow.entryPrice
                                                       : 0.0;
        if ((margins.futuresMargined || stockMargin) && !(std::isnormal(perUnit) && std::isnormal(1 / perUnit)))
          made.store(false, std::memory_order_relaxed);
        row[2] = perUnit;
        row[3] = perUnit > 0 ? 1 / perUnit : 0.0;
      }
      // The sizing's figure of the trade in place of the inverse.
      // A figure that is not a number gives no size (the formulas' NaN): an infinite divisor.
      // The quotient's divisor goes in the place of the risk, and its inverse in the row. A
      // minimum size (or a rule's adjustment) would take the place of a size of 0, not of the
      // formula's NaN: no lanes.
      const double atr = shared.method == kSizingPercentVolatility ? master.ConvertedAtr(index) : 0;
      const double figure = LaneFigure(master, terms, shared.method, settings, tradeRow, atr, row[1]);
      if (std::isnan(figure) && (terms.steps || terms.ruled)) {
        made.store(false, std::memory_order_relaxed);
        continue;
      }
      const bool quotient = terms.sizing == LaneSizing::kQuotient;
      row[1] = !std::isnan(figure) ? figure : quotient ? std::numeric_limits<double>::infinity() : 0.0;
      if (quotient) {
        table.risks[r] = row[1];
        row[1] = 1 / row[1];
      }
    }
  });
  const unsigned kinds = costKinds.load();
  if (!made.load() || std::popcount(kinds) > 1) return false;
  terms.costs = kinds == 0 ? LaneCosts::kNone : static_cast<LaneCosts>(std::countr_zero(kinds));
  terms.records = records.load();
  terms.commissionPerTrade = a.m_commissionPerTrade != 0;
  terms.slippagePerTrade = a.m_slippagePerTrade != 0;
  terms.stockCommission = a.m_stockCommission;
  terms.stockSlippage = a.m_stockSlippage;
  table.usable = true;
  if (!eventsInOrder.get() || codes.size() != 2 * n) return false;

  terms.codes = codes.data();
  terms.eventCount = codes.size();
  terms.positions = n;
  terms.tableRows = table.rows.data();
  terms.tableRisks = table.risks.data();
  terms.rules.outcomes = table.outcomes.data();
  terms.firstSlot = static_cast<std::uint32_t>(first);
  terms.slots = static_cast<std::uint32_t>(rows - 1);
  terms.p1Hundredth = shared.p1 * 0.01;
  terms.sizeCap = std::max(a.m_maxSize, 0);
  terms.start = a.m_startingEquity;
  return true;
}

// A row of the methods' table that lets the lanes size a method needs their formula for it
// (LaneSizingOf); every method has one, the fixed-ratio levels stepped lane by lane.
static_assert(
    [] {
      for (int code = 0; code < kSizingMethodCount; ++code)
        if (!SizingMethodOf(code).monteCarloLanes) return false;
      return true;
    }(),
    "the Monte Carlo lanes size every method");

bool MonteCarloLanesMayRun(const MarketSystem& master) {
  PassSizingParams shared;
  EquityPassRun::MonteCarloLaneTerms terms;
  return EquityPassRun::SettingsAllowOwnPass(master, shared, true) && SizingMethodOf(shared.method).monteCarloLanes &&
         LanesTakeSettings(shared) && LaneSizingOf(master, shared, terms);
}

bool EquityPassRun::MonteCarloDividedSize(MarketSystem& ms, const PassSizingParams& shared, int position,
                                          int lastExit, double risk, double equity, std::int32_t& size) {
  const PlainSettings settings(ms.m_analysis);
  int levelReached = 0;  // plain settings have no size fixed until an equity
  return DividedSize<kSizingFixedRisk>(ms, settings,
                                       {.position = position,
                                        .lastExitPosition = lastExit,
                                        .unitRisk = risk,
                                        .equity = equity,
                                        .notSized = shared.notSized,
                                        .p1 = shared.p1,
                                        .p2 = shared.p2,
                                        .p3 = shared.p3,
                                        .startingEquity = ms.m_analysis.m_startingEquity},
                                       levelReached, ms.m_analysis.m_maxSize, size);
}

void EquityPassRun::FinishMonteCarloRecord(PerfStats& all, const MonteCarloFigures& f, int length, double start) {
  all.m_maxSize = f.maxSize;
  all.m_minSize = f.minSize;
  all.m_winCount = f.wins;
  all.m_lossCount = f.losses;
  all.m_maxConsecutiveWins = f.longestWins;
  all.m_maxConsecutiveLosses = f.longestLosses;
  all.m_largestWin = f.largestWin;
  all.m_largestWinPct = f.largestWinPct;
  all.m_largestLoss = f.largestLoss;
  all.m_largestLossPct = f.largestLossPct;
  all.m_grossProfit = f.grossProfit;
  all.m_grossLoss = f.grossLoss;
  all.m_totalTrades = length;  // the run reads no count of trades
  all.m_maxDrawdown = f.worst;
  all.m_maxDrawdownPct = f.worstPct;
  all.m_drawdownCount = f.episodes;
  if (f.episodes > 0) {
    all.m_averageDrawdown = f.sumDeepest / f.episodes;
    all.m_averageDrawdownPct = f.sumDeepestPct / f.episodes;
  }
  all.m_finalEquity = f.finalEquity;
  statspass::FinishRecord(all, {f.count, f.sizeSum, f.tradeSum, f.tradePctSum, f.winSum, f.winPctSum,
                                f.lossSum, f.lossPctSum},
                          start);
  statspass::FinishDeviations(all, f.count, f.deviation, f.deviationPct);
}

bool EquityPassRun::RunMonteCarloPass(MarketSystem& ms, MonteCarloPassTable& table, double* equityAfter,
                                      std::size_t afterStride) {
  const Sequence& seq = ms.m_sequence;
  const Analysis& a = ms.m_analysis;
  EquityPass& pass = ms.m_pass;
  const int length = seq.m_orderLength;
  const std::size_t n = static_cast<std::size_t>(std::max(0, length));
  PassSizingParams shared;
  if (!MonteCarloPassReady(ms, shared)) return false;
  const int method = shared.method;

  // The rows and parameters stand for this pass only, as in the general pass.
  struct PassGuard {
    EquityPass& pass;
    ~PassGuard() { pass.m_rowsReady = pass.m_atrsReady = pass.m_paramsReady = pass.m_divisorsReady = false; }
  } guard{pass};
  const bool rowByPosition = WithSizingMethod(method, [](auto m) { return ReadsPositionRow(decltype(m)::value); });
  if (rowByPosition) {
    pass.m_rows.resize(n);
    const bool atrs = SizingMethodOf(method).Needs(kNeedsAtr);
    pass.m_atrs.resize(atrs ? n : 0);
    pass.m_rowsReady = true;
    pass.m_atrsReady = atrs;
  }
  pass.m_params = shared;
  pass.m_paramsReady = true;
  if (method == kSizingFixedRatio) ms.InitFixedRatio(a.m_startingEquity, shared.p1, shared.p2, shared.p3);
  pass.m_sizing.addedUnits = 0;

  if (!pass.m_statsWork) pass.m_statsWork = std::make_shared<PerfStatsWork>();
  PerfStatsWork& work = *pass.m_statsWork;
  // The kept results with the equity before each, then the drawdown episodes (at most one
  // per position, and the one still open).
  work.results.resize(4 * n + 2);
  double* const results = work.results.data();
  PerfStats& all = ms.m_analysis.m_statsAll;
  all.Reset();
  all.m_minSize = std::numeric_limits<std::int32_t>::max();
  const double start = a.m_startingEquity;
  MonteCarloSums sums;
  sums.maxSize = all.m_maxSize;
  sums.minSize = all.m_minSize;
  sums.peak = start;
  sums.equityAfter = equityAfter != nullptr ? equityAfter : ms.m_curve.equity.data() + 1;
  sums.afterStride = equityAfter != nullptr ? afterStride : 1;
  sums.episodeDeepest = results + 2 * n;
  sums.episodePeak = results + 3 * n + 1;

  ms.m_curve.pointCount = length + 1;
  ms.m_curve.equity[0] = start;
  const bool plain = IsPlain(a, shared);
  if (plain && !rowByPosition && !table.made) MakeTable(pass.m_tradeRows, a, table);
  const bool byTable = plain && !rowByPosition && table.usable &&
                       table.rows.size() == kTableStride * pass.m_tradeRows.size() &&
                       table.risks.size() == pass.m_tradeRows.size();
  sums.tableRows = table.rows.data();
  sums.tableRisks = table.risks.data();
  const bool done = WithSizingMethod(method, [&](auto m) {
    constexpr int kMethod = decltype(m)::value;
    if constexpr (!ReadsPositionRow(kMethod)) {
      if (byTable) return RunMonteCarloLoop<kMethod, kTableLoop>(ms, shared, sums, results);
    }
    return plain ? RunMonteCarloLoop<kMethod, kPlainLoop>(ms, shared, sums, results)
                 : RunMonteCarloLoop<kMethod, kFullLoop>(ms, shared, sums, results);
  });
  if (!done) return false;

  // The record, as the statistics pass finishes it for a results-only pass.
  MonteCarloFigures f;
  f.count = sums.count;
  SumResults(results, f.count, f);
  f.sizeSum = sums.sizeSum;
  f.maxSize = sums.maxSize;
  f.minSize = sums.minSize;
  f.finalEquity = sums.finalEquity;
  // A position without a size adds +0.0 or -0.0 (or a NaN, which neither side takes) to the
  // statistics pass's gross profit and loss, which leaves them as they are: where every position
  // is a trade, they are the sums of the sized winners and of the sized losers.
  f.grossProfit = f.winSum;
  f.grossLoss = f.lossSum;

  // The drawdown figures from the episodes in their order, the one still open closing at the
  // end of the range. Above a positive peak the percent d * 100 / peak never falls as d grows
  // (rounding keeps the order), so an episode's deepest percent is its deepest drawdown's; a
  // peak of 0 gives percents of 0, and an infinite one only undefined percents, which no
  // maximum takes. Outside the episodes a point's drawdown is not above 0 and changes no
  // maximum: the deepest figures of the range are those of its episodes.
  int episodes = sums.episodes;
  if (sums.open) {
    sums.episodeDeepest[episodes] = sums.deepest;
    sums.episodePeak[episodes] = sums.peak;
    ++episodes;
  }
  for (int e = 0; e < episodes; ++e) {
    const double deepest = sums.episodeDeepest[e];
    const double peak = sums.episodePeak[e];
    const double pct = peak > 0 && peak < std::numeric_limits<double>::infinity() ? deepest * 100 / peak : 0;
    f.worst = std::max(f.worst, deepest);
    f.worstPct = std::max(f.worstPct, pct);
    f.sumDeepest += deepest;
    f.sumDeepestPct += pct;
  }
  f.episodes = episodes;
  FinishMonteCarloRecord(all, f, length, start);
  return true;
}

bool RunMonteCarloPass(MarketSystem& copy, MonteCarloPassTable& table, double* equityAfter, std::size_t afterStride) {
  return EquityPassRun::RunMonteCarloPass(copy, table, equityAfter, afterStride);
}

bool RunMonteCarloPass(MarketSystem& copy) {
  MonteCarloPassTable table;
  return EquityPassRun::RunMonteCarloPass(copy, table, nullptr, 1);
}
