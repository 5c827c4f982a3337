// The pass a Monte Carlo worker copy runs for each iteration: sizing, equity, drawdowns and the
// statistics the run reads, in one loop over the sorted events (and one over the results it
// kept, for the figures that follow from them alone). The copy's pass differs from
// the user's in what it keeps: results only, trades held, settings that never change between
// iterations. Where the general pass (MarketSystem::CalcEquity) would do more than this loop
// can, the loop declines and the general pass runs instead; where both run, every figure the
// run reads comes out with the same bits, each sum taken in the same order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/calc/equitypassrun.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/perfstatswork.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/sizingmath.h"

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
bool IsPlain(const Analysis& a, const PassSizingParams& shared) {
  const MarginTerms margins(a);
  return !margins.unitsApply && !a.m_fixedUntilOn && !a.m_minSizeOn && !margins.futuresMargined &&
         !(margins.stocks && margins.stockMarginPct > 0) && shared.notSized == 0;
}

// The figures of the kept results (result k at [2k], its percent at [2k + 1]) that follow from
// the results alone, each summed in their order as the statistics pass sums them: the tally and
// the deviations about the means. The sums are independent of one another, so one loop takes
// them all without any waiting on another's additions.
struct ResultSums : statspass::TradeExtremes {
  statspass::ResultTally tally;
  double deviation = 0, deviationPct = 0;  // with at least two results
};
void SumResults(const double* results, int count, double mean, double meanPct, ResultSums& r) {
  statspass::ResultTally t = r.tally;
  double squares = 0, squaresPct = 0;
  for (int k = 0; k < count; ++k) {
    const double pl = results[2 * static_cast<std::size_t>(k)];
    const double pct = results[2 * static_cast<std::size_t>(k) + 1];
    t.Take(r, pl, pct);
    const double d = pl - mean;
    const double dPct = pct - meanPct;
    squares += d * d;
    squaresPct += dPct * dPct;
  }
  r.tally = t;
  if (count >= 2) {
    r.deviation = std::sqrt(squares / (count - 1));
    r.deviationPct = std::sqrt(squaresPct / (count - 1));
  }
}

}  // namespace

// What the loop carries besides the equity: the sums over the sized positions that the
// statistics pass takes position by position, and its drawdowns (statspass::DrawdownTracker
// without flows, dates or episode lengths): the peak, the deepest drawdowns of the pass and of
// the open episode, the sums behind the averages.
struct EquityPassRun::MonteCarloSums {
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  std::int32_t maxSize = 0, minSize = 0;
  double tradeSum = 0, tradePctSum = 0;
  double peak = 0, worst = 0, worstPct = 0, deepest = 0, deepestPct = 0;
  double sumDeepest = 0, sumDeepestPct = 0;
  std::int32_t episodes = 0;
  bool open = false;
  double finalEquity = 0;
};

template <int Method, bool Plain>
bool EquityPassRun::RunMonteCarloLoop(MarketSystem& ms, const PassSizingParams& shared,
                                      MonteCarloSums& sums, double* results) {
  constexpr bool kRowByPosition = ReadsPositionRow(Method);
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
  double* const equityPoints = ms.m_curve.equity.data();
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

  double equity = start;
  double committed = 0;
  int levelReached = 0;
  int lastExit = 0;
  // The sums in registers for the loop, back into `sums` after it.
  std::int32_t kept = sums.count;
  std::int64_t sizeSum = sums.sizeSum;
  std::int32_t maxSize = sums.maxSize, minSize = sums.minSize;
  double tradeSum = sums.tradeSum, tradePctSum = sums.tradePctSum;
  double peak = sums.peak, worst = sums.worst, worstPct = sums.worstPct;
  double deepest = sums.deepest, deepestPct = sums.deepestPct;
  double sumDeepest = sums.sumDeepest, sumDeepestPct = sums.sumDeepestPct;
  std::int32_t episodes = sums.episodes;
  bool open = sums.open;
  // Flows move the peak's reference in the statistics pass; this pass has none.
  const double flowsSincePeak = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t event = codes[k];
    const std::size_t p = static_cast<std::size_t>(EventPosition(event));
    const std::size_t r = rowOf(p);
    const TradeRow& row = table[r];
    if (IsEntryEvent(event)) {
      // The order puts the trades anywhere in the held table, and the entries mostly come in
      // the order of their positions: the row of an entry a few ahead is asked for now, so
      // that its load overlaps the sizing in between rather than stalling its own entry.
      if (p + kRowPrefetch < n) __builtin_prefetch(&table[rowOf(p + kRowPrefetch)]);
      // Only regular trades with a result that does not follow the equity: anything else
      // the general pass books its own way.
      if (row.type != kTradeRegular || (row.flags & (kRowPlUndefined | kRowPercentFlow))) return false;
      if constexpr (kRowByPosition) {
        positionRows[p] = row;
        if constexpr (Method == kSizingPercentVolatility) positionAtrs[p] = tableAtrs[r];
      }
      int code = 0;
      int size = SaturatingTrunc(ms.RegularPositionSizeOf<Method>(
          settings,
          {.position = static_cast<int>(p),
           .lastExitPosition = lastExit,
           .unitRisk = row.unitRisk,
           .equity = equity,
           .notSized = shared.notSized,
           .p1 = shared.p1,
           .p2 = shared.p2,
           .p3 = shared.p3,
           .startingEquity = start},
          levelReached, code));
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
      continue;
    }
    // Exits come in the order of their positions: position p is the walk's p-th step.
    lastExit = static_cast<int>(p);
    const std::int32_t size = sizes[p];
    const double pl = NetOfCostsWith(settings, size, row.unitProfitLoss, row.flags & kRowFromPrices ? 1 : 0);
    const double before = equity;
    equity += pl;
    equityPoints[p + 1] = equity;
    if constexpr (!Plain) committed -= positionMargin[p];
    // The general pass stops at the next event once the equity is below zero and books every
    // position from there on flat; only exits move the equity.
    if (equity < 0 && k + 1 < count) return false;

    if (size != 0) {
      const double pct = std::fabs(before) > 0 ? pl * 100 / before : 0;
      maxSize = std::max(maxSize, size);
      minSize = std::min(minSize, size);
      sizeSum += size;
      results[2 * static_cast<std::size_t>(kept)] = pl;
      results[2 * static_cast<std::size_t>(kept) + 1] = pct;
      ++kept;
      tradeSum += pl;
      tradePctSum += pct;
    }
    // The drawdown step of the statistics pass, without a jump on whether the equity is below
    // its peak: at or above it the depth is not above 0 and changes no maximum (the peak is
    // never negative here, the equity never NaN below it), and the open episode, if any,
    // closes. Adding +0.0 leaves the sums of depths, which are never -0.0, as they are.
    const bool below = equity - flowsSincePeak < peak;
    const double d = peak + flowsSincePeak - equity;
    const double dPct = std::fabs(peak) > 0 ? d * 100 / peak : 0;
    const bool closing = open & !below;
    sumDeepest += statspass::KeepIf(closing, deepest);
    sumDeepestPct += statspass::KeepIf(closing, deepestPct);
    episodes += closing;
    worst = std::max(worst, d);
    worstPct = std::max(worstPct, dPct);
    deepest = statspass::KeepIf(below, std::max(deepest, d));
    deepestPct = statspass::KeepIf(below, std::max(deepestPct, dPct));
    peak = below ? peak : equity;
    open = below;
  }
  sums.count = kept;
  sums.sizeSum = sizeSum;
  sums.maxSize = maxSize;
  sums.minSize = minSize;
  sums.tradeSum = tradeSum;
  sums.tradePctSum = tradePctSum;
  sums.peak = peak;
  sums.worst = worst;
  sums.worstPct = worstPct;
  sums.deepest = deepest;
  sums.deepestPct = deepestPct;
  sums.sumDeepest = sumDeepest;
  sums.sumDeepestPct = sumDeepestPct;
  sums.episodes = episodes;
  sums.open = open;
  sums.finalEquity = equity;
  return true;
}

bool EquityPassRun::RunMonteCarloPass(MarketSystem& ms) {
  const Sequence& seq = ms.m_sequence;
  const Analysis& a = ms.m_analysis;
  EquityPass& pass = ms.m_pass;
  const int length = seq.m_orderLength;
  const std::size_t n = static_cast<std::size_t>(std::max(0, length));
  // A worker copy: results only, its trades held, the reference pass off.
  if (pass.m_statsLeftOut != StatsLeftOut::kAllButMonteCarloResults || !pass.m_tradesHeld ||
      pass.m_plainPass || length < 1)
    return false;
  // Rules that read the curve or the streaks, and the statistics of ranges cut short by the
  // work arrays, are the general pass's.
  if (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn || a.m_winRule != kRuleNone ||
      a.m_lossRule != kRuleNone)
    return false;
  if (seq.m_order.size() < n || ms.m_curve.equity.size() < n + 1 || ms.m_curve.sizes.size() < n ||
      ms.m_curve.positionMargin.size() < n || ms.m_curve.netProfitLoss.size() < n ||
      ms.m_curve.netRisk.size() < n || ms.m_curve.marginInUse.size() < n)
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
  // An equity below zero from the start stops the general pass at once.
  if (a.m_startingEquity < 0) return false;
  // Sizing parameters shared by every regular trade.
  const int method = a.m_sizingMethod;
  PassSizingParams shared;
  shared.method = method;
  if (ms.RegularSizingParams(0, method, shared.p1, shared.p2, shared.p3, shared.notSized)) return false;

  // The rows and parameters stand for this pass only, as in the general pass.
  struct PassGuard {
    EquityPass& pass;
    ~PassGuard() { pass.m_rowsReady = pass.m_atrsReady = pass.m_paramsReady = pass.m_divisorsReady = false; }
  } guard{pass};
  const bool rowByPosition = WithSizingMethod(method, [](auto m) { return ReadsPositionRow(decltype(m)::value); });
  if (rowByPosition) {
    pass.m_rows.resize(n);
    pass.m_atrs.resize(method == kSizingPercentVolatility ? n : 0);
    pass.m_rowsReady = true;
    pass.m_atrsReady = method == kSizingPercentVolatility;
  }
  pass.m_params = shared;
  pass.m_paramsReady = true;
  if (method == kSizingFixedRatio) ms.InitFixedRatio(a.m_startingEquity, shared.p1, shared.p2, shared.p3);
  pass.m_sizing.addedUnits = 0;

  if (!pass.m_statsWork) pass.m_statsWork = std::make_shared<PerfStatsWork>();
  PerfStatsWork& work = *pass.m_statsWork;
  work.results.resize(2 * n);
  PerfStats& all = ms.m_analysis.m_statsAll;
  all.Reset();
  all.m_minSize = std::numeric_limits<std::int32_t>::max();
  const double start = a.m_startingEquity;
  MonteCarloSums sums;
  sums.maxSize = all.m_maxSize;
  sums.minSize = all.m_minSize;
  sums.peak = start;

  ms.m_curve.pointCount = length + 1;
  ms.m_curve.equity[0] = start;
  const bool plain = IsPlain(a, shared);
  const bool done = WithSizingMethod(method, [&](auto m) {
    constexpr int kMethod = decltype(m)::value;
    return plain ? RunMonteCarloLoop<kMethod, true>(ms, shared, sums, work.results.data())
                 : RunMonteCarloLoop<kMethod, false>(ms, shared, sums, work.results.data());
  });
  if (!done) return false;

  // The record, as the statistics pass finishes it for a results-only pass.
  const int count = sums.count;
  ResultSums r;
  r.tally.ReadFrom(all);
  r.ReadFrom(all);
  SumResults(work.results.data(), count, count > 0 ? sums.tradeSum / count : 0,
             count > 0 ? sums.tradePctSum / count : 0, r);
  all.m_maxSize = sums.maxSize;
  all.m_minSize = sums.minSize;
  r.tally.WriteTo(all);
  r.WriteTo(all);
  // A position without a size adds +0.0 or -0.0 (or a NaN, which neither side takes) to the
  // statistics pass's gross profit and loss, which leaves them as they are: they are the sums
  // of the sized winners and of the sized losers.
  all.m_grossProfit = r.tally.winSum;
  all.m_grossLoss = r.tally.lossSum;
  all.m_totalTrades = length;  // every position is a regular trade
  // The episode still open closes at the end of the range.
  if (sums.open) {
    sums.sumDeepest += sums.deepest;
    sums.sumDeepestPct += sums.deepestPct;
    ++sums.episodes;
  }
  all.m_maxDrawdown = sums.worst;
  all.m_maxDrawdownPct = sums.worstPct;
  all.m_drawdownCount = sums.episodes;
  if (sums.episodes > 0) {
    all.m_averageDrawdown = sums.sumDeepest / sums.episodes;
    all.m_averageDrawdownPct = sums.sumDeepestPct / sums.episodes;
  }
  all.m_finalEquity = sums.finalEquity;

  statspass::FinishRecord(all, {count, sums.sizeSum, sums.tradeSum, sums.tradePctSum, r.tally.winSum, r.tally.winPctSum,
                                r.tally.lossSum, r.tally.lossPctSum},
                          start);
  statspass::FinishDeviations(all, count, r.deviation, r.deviationPct);
  return true;
}

bool RunMonteCarloPass(MarketSystem& copy) { return EquityPassRun::RunMonteCarloPass(copy); }
