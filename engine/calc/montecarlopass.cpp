// The pass a Monte Carlo worker copy runs for each iteration: sizing, equity, drawdowns and the
// statistics the run reads, in one loop over the sorted events. The copy's pass differs from
// the user's in what it keeps: results only, trades held, settings that never change between
// iterations. Where the general pass (MarketSystem::CalcEquity) would do more than this loop
// can, the loop declines and the general pass runs instead; where both run, every figure the
// run reads comes out with the same bits, each sum taken in the same order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

// gain / |loss|; 100 for a gain without loss, 0 without gain (as the statistics pass has it).
double Ratio(double gain, double loss) {
  if (gain > 0 && std::fabs(loss) > 0) return gain / std::fabs(loss);
  return gain > 0 ? 100 : 0;
}

// The sample deviation about `mean` of every other value from `values`, summed in order.
double DeviationAbout(const double* values, int count, double mean) {
  double sum = 0;
  for (int k = 0; k < count; ++k) {
    const double d = values[2 * static_cast<std::size_t>(k)] - mean;
    sum += d * d;
  }
  return count >= 2 ? std::sqrt(sum / (count - 1)) : 0;
}

}  // namespace

// What the loop carries besides the equity: the sums and extremes of the all-trades record.
struct EquityPassRun::MonteCarloSums {
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  std::int32_t maxSize = 0, minSize = 0, wins = 0, losses = 0;
  std::int32_t winStreak = 0, lossStreak = 0, longestWins = 0, longestLosses = 0;
  double grossProfit = 0, grossLoss = 0;
  double winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0, tradeSum = 0, tradePctSum = 0;
  double largestWin = 0, largestWinPctOfEquity = 0, largestWinPct = 0, largestWinPctValue = 0;
  double largestLoss = 0, largestLossPctOfEquity = 0, largestLossPct = 0, largestLossPctValue = 0;
  double finalEquity = 0;
};

template <int Method>
bool EquityPassRun::RunMonteCarloLoop(MarketSystem& ms, const PassSizingParams& shared,
                                      MonteCarloSums& sums, double* results,
                                      statspass::DrawdownTracker& drawdowns) {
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
  PerfStats& all = ms.m_analysis.m_statsAll;
  const PassSettings settings(ms.m_analysis);
  const MarginTerms margins(ms.m_analysis);
  const double start = ms.m_analysis.m_startingEquity;
  // The row of the trade the order puts at position p, in the held table (the row past the
  // slots stands for any index outside them).
  const auto rowOf = [&](std::size_t p) -> std::size_t {
    const int t = order[p];
    return static_cast<std::size_t>(t >= 0 && t < slots ? t : slots);
  };

  double equity = start;
  double committed = 0;
  int levelReached = 0;
  int lastExit = 0;
  MonteCarloSums s = sums;
  const platform::OleDate noDate = platform::OleDate::null();
  for (std::size_t k = 0; k < count; ++k) {
    // The general pass books every position from here on flat.
    if (equity < 0) return false;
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
      double margin = 0;
      if (size != 0) {
        double perUnit = 0;
        margin = margins.Book(row.entryPrice, equity, committed, size, perUnit);
      }
      positionMargin[p] = margin;
      sizes[p] = size;
    } else {
      // Exits come in the order of their positions: position p is the walk's p-th step.
      lastExit = static_cast<int>(p);
      const std::int32_t size = sizes[p];
      const double pl = NetOfCostsWith(settings, size, row.unitProfitLoss, row.flags & kRowFromPrices ? 1 : 0);
      const double before = equity;
      equity += pl;
      equityPoints[p + 1] = equity;
      committed -= positionMargin[p];

      const double pct = std::fabs(before) > 0 ? pl * 100 / before : 0;
      s.grossProfit += statspass::AboveZero(pl, pl);
      s.grossLoss += statspass::AtMostZero(pl, pl);
      const bool sized = size != 0;
      if (sized) {
        s.maxSize = std::max(s.maxSize, size);
        s.minSize = std::min(s.minSize, size);
        s.sizeSum += size;
        results[2 * static_cast<std::size_t>(s.count)] = pl;
        results[2 * static_cast<std::size_t>(s.count) + 1] = pct;
        ++s.count;
        // Runs follow the sign of the percent return; a zero return breaks both.
        s.winStreak = pct > 0 ? s.winStreak + 1 : 0;
        s.lossStreak = pct < 0 ? s.lossStreak + 1 : 0;
        s.longestWins = std::max(s.longestWins, s.winStreak);
        s.longestLosses = std::max(s.longestLosses, s.lossStreak);
        const bool win = pl > 0;
        const bool loss = pl <= 0;  // neither for a NaN result
        s.wins += win;
        s.losses += loss;
        s.winSum += statspass::AboveZero(pl, pl);
        s.winPctSum += statspass::AboveZero(pl, pct);
        s.lossSum += statspass::AtMostZero(pl, pl);
        s.lossPctSum += statspass::AtMostZero(pl, pct);
        if (win & (pl > s.largestWin)) {
          s.largestWin = pl;
          s.largestWinPctOfEquity = pct;
        }
        if (win & (pct > s.largestWinPct)) {
          s.largestWinPct = pct;
          s.largestWinPctValue = pl;
        }
        if (loss & (pl < s.largestLoss)) {
          s.largestLoss = pl;
          s.largestLossPctOfEquity = pct;
        }
        if (loss & (pct < s.largestLossPct)) {
          s.largestLossPct = pct;
          s.largestLossPctValue = pl;
        }
        s.tradeSum += pl;
        s.tradePctSum += pct;
      }
      double dd = 0, ddPct = 0;
      drawdowns.Step(all, static_cast<int>(p), equity, sized, noDate, noDate, dd, ddPct);
    }
  }
  s.finalEquity = equity;
  sums = s;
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
  MonteCarloSums sums;
  sums.maxSize = all.m_maxSize;
  sums.minSize = all.m_minSize;
  sums.largestWin = all.m_largestWin;
  sums.largestWinPctOfEquity = all.m_largestWinPctOfEquity;
  sums.largestWinPct = all.m_largestWinPct;
  sums.largestWinPctValue = all.m_largestWinPctValue;
  sums.largestLoss = all.m_largestLoss;
  sums.largestLossPctOfEquity = all.m_largestLossPctOfEquity;
  sums.largestLossPct = all.m_largestLossPct;
  sums.largestLossPctValue = all.m_largestLossPctValue;
  sums.longestWins = all.m_maxConsecutiveWins;
  sums.longestLosses = all.m_maxConsecutiveLosses;
  sums.wins = all.m_winCount;
  sums.losses = all.m_lossCount;
  const double start = a.m_startingEquity;
  statspass::DrawdownTracker drawdowns;
  drawdowns.Begin(start, false);

  ms.m_curve.pointCount = length + 1;
  ms.m_curve.equity[0] = start;
  const bool done = WithSizingMethod(method, [&](auto m) {
    return RunMonteCarloLoop<decltype(m)::value>(ms, shared, sums, work.results.data(), drawdowns);
  });
  if (!done) return false;

  // The record, as the statistics pass finishes it for a results-only pass.
  all.m_maxSize = sums.maxSize;
  all.m_minSize = sums.minSize;
  all.m_winCount = sums.wins;
  all.m_lossCount = sums.losses;
  all.m_maxConsecutiveWins = sums.longestWins;
  all.m_maxConsecutiveLosses = sums.longestLosses;
  all.m_largestWin = sums.largestWin;
  all.m_largestWinPctOfEquity = sums.largestWinPctOfEquity;
  all.m_largestWinPct = sums.largestWinPct;
  all.m_largestWinPctValue = sums.largestWinPctValue;
  all.m_largestLoss = sums.largestLoss;
  all.m_largestLossPctOfEquity = sums.largestLossPctOfEquity;
  all.m_largestLossPct = sums.largestLossPct;
  all.m_largestLossPctValue = sums.largestLossPctValue;
  all.m_grossProfit = sums.grossProfit;
  all.m_grossLoss = sums.grossLoss;
  all.m_totalTrades = length;  // every position is a regular trade
  drawdowns.Finish(all, platform::OleDate());
  drawdowns.FinalAverages(all);
  all.m_finalEquity = sums.finalEquity;

  const int count = sums.count;
  const int w = all.m_winCount;
  const int l = all.m_lossCount;
  if (count > 0) {
    all.m_averageSize = static_cast<std::int32_t>(sums.sizeSum / count);
    all.m_averageTrade = sums.tradeSum / count;
    all.m_averageTradePct = sums.tradePctSum / count;
  }
  if (w > 0) {
    all.m_averageWin = sums.winSum / w;
    all.m_averageWinPct = sums.winPctSum / w;
  }
  if (l > 0) {
    all.m_averageLoss = sums.lossSum / l;
    all.m_averageLossPct = sums.lossPctSum / l;
  }
  all.m_netProfit = all.m_grossProfit + all.m_grossLoss;
  all.m_profitFactor = Ratio(all.m_grossProfit, all.m_grossLoss);
  if (l < 1 || all.m_averageLoss == 0) {
    all.m_pessimisticReturnRatio = 100;
  } else {
    all.m_pessimisticReturnRatio = ((w - std::sqrt(static_cast<double>(w))) * all.m_averageWin) /
                                   ((l + std::sqrt(static_cast<double>(l))) * std::fabs(all.m_averageLoss));
  }
  all.m_percentProfitable = w + l < 1 ? 0 : w * 100.0 / (w + l);
  if (all.m_maxSize == 0 || count < 1) all.m_minSize = 0;
  all.m_winLossRatio = Ratio(all.m_averageWin, all.m_averageLoss);
  all.m_winLossRatioPct = Ratio(all.m_averageWinPct, all.m_averageLossPct);
  all.m_returnPct = start > 0 ? all.m_netProfit * 100 / start : 0;
  if (all.m_returnPct > 0 && all.m_maxDrawdownPct > 0)
    all.m_returnDrawdownRatio = all.m_returnPct / all.m_maxDrawdownPct;
  else
    all.m_returnDrawdownRatio = all.m_returnPct > 0 ? 100 : 0;
  if (count >= 2) {
    all.m_tradeStdDev = DeviationAbout(work.results.data(), count, sums.tradeSum / count);
    all.m_tradeStdDevPct = DeviationAbout(work.results.data() + 1, count, sums.tradePctSum / count);
  }
  if (all.m_tradeStdDevPct > 0)
    all.m_modifiedSharpe = all.m_averageTradePct / all.m_tradeStdDevPct;
  else
    all.m_modifiedSharpe = all.m_averageTradePct > 0 ? 100 : all.m_averageTradePct < 0 ? -100 : 0;
  return true;
}

bool RunMonteCarloPass(MarketSystem& copy) { return EquityPassRun::RunMonteCarloPass(copy); }
