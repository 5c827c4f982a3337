// Monte Carlo analysis of one market system: the adapter that lets the generic run copy and
// re-run a market system, the start on a driver thread, and what a run leaves in the system.
#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "platform/largebuffer.h"

namespace {


// A worker's copy of a market system reads the 29 results of the all-trades record and nothing
// else of it; it is private and only its order changes from one pass to the next.
void PrepareWorkerSystem(MarketSystem& system) {
  system.LeaveOutOfStats(StatsLeftOut::kAllButMonteCarloResults);
  system.HoldTrades(true);
}

// Whether a fixed trade lies in the range, which every shuffle puts back in its place.
bool AnyFixedTrade(const Sequence& seq) {
  for (std::size_t p = 0; p < seq.m_order.size(); ++p) {
    const long long t = static_cast<long long>(seq.m_firstTrade) + static_cast<long long>(p);
    if (t >= 0 && t < seq.m_capacity && t < static_cast<long long>(seq.m_trades.size()) &&
        seq.m_trades[static_cast<std::size_t>(t)].m_isFixed)
      return true;
  }
  return false;
}

class MarketSystemCopy final : public MonteCarloCopy {
 public:
  explicit MarketSystemCopy(const MarketSystem& master)
      : m_system(master),
        m_masterOrder(master.m_sequence.m_order),
        m_mode(master.m_analysis.m_mcMode),
        m_predictCount(master.m_analysis.m_mcPredictTrades),
        m_anyFixed(AnyFixedTrade(master.m_sequence)) {
    PrepareWorkerSystem(m_system);
    // Every prediction starts from the master's order: where its trades stand is found once.
    if (m_mode != 0) m_tradePositions = master.m_sequence.TradePositionsInOrder();
  }

  void Randomize(platform::RandomSource& rng) override {
    // Every iteration starts again from the master's order, so that an iteration depends only
    // on its own generator (and in prediction mode the history is never disturbed).
    Sequence& seq = m_system.m_sequence;
    std::copy(m_masterOrder.begin(), m_masterOrder.end(), seq.m_order.begin());
    if (m_mode == 0) {
      // Sequence::Randomize repeats its shuffle one to five times; from the master's order one
      // uniform shuffle already gives every order the same chance, at a third of the draws.
      seq.ShuffleOrder(rng);
      // Without fixed trades in the range there is nothing to put back.
      if (m_anyFixed) seq.RestoreFixedTrades();
    } else {
      // As Sequence::Randomize predicts, with the trades of the master's order found once.
      seq.RedrawLastTrades(m_tradePositions, m_predictCount, rng);
      if (m_anyFixed) seq.RestoreFixedTrades();
      seq.m_randomized = 1;
    }
  }

  void RunPass() override {
    if (RunMonteCarloPass(m_system, m_table, nullptr, 1)) return;
    RunGeneralPass();
  }

  bool RunPassInto(double* equityAfter, std::size_t stride) override {
    if (RunMonteCarloPass(m_system, m_table, equityAfter, stride)) return true;
    RunGeneralPass();
    return false;
  }

  MonteCarloPassView Results() const override {
    MonteCarloPassView view;
    view.equity = m_system.Curve().equity.data();
    view.equityCount = static_cast<std::int32_t>(
        std::min<std::size_t>(std::max(0, m_system.Curve().pointCount), m_system.Curve().equity.size()));
    view.sizes = m_system.Curve().sizes.data();
    view.sizeCount = static_cast<std::int32_t>(std::min<std::size_t>(
        std::max(0, m_system.m_sequence.m_orderLength), m_system.Curve().sizes.size()));
    view.stats = &m_system.m_analysis.m_statsAll;
    return view;
  }

 private:
  void RunGeneralPass() {
    m_table.Drop();  // the general pass may make the held table again
    int missingData = 0;
    m_system.CalcEquity(missingData);  // a pass that stops early still leaves a full curve
  }

  MarketSystem m_system;
  MonteCarloPassTable m_table;
  std::vector<std::int32_t> m_masterOrder;
  int m_mode;
  int m_predictCount;
  bool m_anyFixed;
  std::vector<std::int32_t> m_tradePositions;
};

std::uint64_t TableBytes(const PerfStats& s) {
  std::uint64_t rows = 0;
#define QVX_MC_TABLE_ROWS(p) rows += s.m_##p##Dates.capacity();
  QVX_PERFSTATS_TABLES(QVX_MC_TABLE_ROWS)
#undef QVX_MC_TABLE_ROWS
  return rows * (6 * sizeof(double) + sizeof(platform::OleDate) + sizeof(double));
}

class MarketSystemSubject final : public MonteCarloSubject {
 public:
  explicit MarketSystemSubject(const MarketSystem& master) : m_master(master) {}

  int PositionCount() const override { return std::max(0, m_master.m_sequence.m_orderLength); }

  std::uint64_t CopyBytes() const override {
    const Sequence& seq = m_master.m_sequence;
    const std::uint64_t slots = static_cast<std::uint64_t>(std::max(0, seq.m_capacity));
    const std::uint64_t length = static_cast<std::uint64_t>(std::max(0, seq.m_orderLength));
    std::uint64_t bytes = sizeof(MarketSystemCopy);
    bytes += slots * sizeof(Trade);
    // A long symbol's block is shared by the copies, so symbols cost a copy nothing.
    bytes += 2 * length * sizeof(std::int32_t);  // the order and the master's order
    // Work arrays: five per point, seven per trade slot.
    bytes += (slots + 1) * (4 * sizeof(double) + sizeof(platform::OleDate));
    bytes += slots * (5 * sizeof(double) + 2 * sizeof(std::int32_t));
    // The held table of the trades and its rows in the order of a pass, each with its ATR.
    bytes += (slots + 1 + length) * (EquityPass::kTradeRowBytes + sizeof(double));
    // What a pass keeps between passes and allocates for itself: the event list with its
    // dates, per-position scratch, the first-pass average, the reordering's bookkeeping.
    bytes += 2 * length * (sizeof(TradeEvent) + sizeof(double));
    bytes += length * (4 * sizeof(double) + 4 * sizeof(std::int32_t));
    bytes += MonteCarloLaneWork::BytesFor(seq.m_order.size(), length, true, Margined());
    const Analysis& a = m_master.m_analysis;
    bytes += TableBytes(a.m_statsAll) + TableBytes(a.m_statsLong) + TableBytes(a.m_statsShort);
    // Allocator overhead and what a pass may need beyond this estimate.
    return bytes + bytes / 4;
  }

  std::unique_ptr<MonteCarloCopy> MakeCopy() const override {
    return std::make_unique<MarketSystemCopy>(m_master);
  }

  std::unique_ptr<MonteCarloLanes> MakeLanes() const override {
    if (!LanesMayRun()) return nullptr;
    // Looking for fixed trades (and prediction's trade positions) reads every record: the
    // lanes are made meanwhile.
    return MakeMarketSystemLanes(
        m_master, m_master.m_sequence.m_order,
        std::async(std::launch::async | std::launch::deferred, [this] { return MonteCarloReorderOf(m_master); }));
  }

  bool ShuffleLanesAhead(MonteCarloLaneWork& work, platform::RandomSource* rngs) const override {
    // Prediction draws only a few entries of each order: nothing to do ahead.
    if (m_master.m_analysis.m_mcMode != 0 || !LanesMayRun()) return false;
    ShuffleLaneOrders(work, m_master.m_sequence.m_order, rngs);
    work.shuffledAhead = true;
    return true;
  }

  std::uint64_t LanesAheadBytes() const override {
    return m_master.m_analysis.m_mcMode == 0 && LanesMayRun() ? MonteCarloLaneWork::BytesFor(m_master.m_sequence.m_order.size(), 0, false) : 0;
  }

  std::uint64_t LanesBytes() const override {
    // The events and, while they are sorted, their key dates and the merge's two lists; the
    // table's rows; a market system of settings alone. The master's order is read in place.
    const Sequence& seq = m_master.m_sequence;
    const std::uint64_t length = static_cast<std::uint64_t>(std::max(0, seq.m_orderLength));
    const std::uint64_t rows = static_cast<std::uint64_t>(std::max(0, seq.m_capacity)) + 1;
    std::uint64_t bytes = sizeof(MarketSystem) + sizeof(MonteCarloPassTable);
    bytes += 2 * length * (2 * sizeof(std::uint32_t) + sizeof(double));
    // With margins a row also holds the margin of one unit and its inverse.
    bytes += rows * ((Margined() ? MonteCarloPassTable::kMarginedStride : MonteCarloPassTable::kStride) + 1) *
             sizeof(double);
    // The reorder: prediction's trade positions, the places of fixed trades.
    bytes += 2 * static_cast<std::uint64_t>(seq.m_order.size()) * sizeof(std::int32_t);
    return bytes + bytes / 4;
  }

 private:
  // Side by side: settings the lanes size, which the lanes check in full as they are made. What
  // the settings alone decide: where they refuse the lanes, no worker shuffles orders ahead for them.
  bool LanesMayRun() const { return MonteCarloLanesMayRun(m_master); }
  // Whether a position takes a margin (MarginTerms::Book).
  bool Margined() const {
    const Analysis& a = m_master.m_analysis;
    return a.m_vehicle == 1 ? a.m_stockMarginPct > 0 : a.m_futuresMargin > 0;
  }

  const MarketSystem& m_master;
};

void Fail(MarketSystem& system) {
  system.Control().cancel = 1;
  system.Control().mcError = MonteCarloError::Failed;
  // A failure while the results were being stored may have left part of the curves.
  ClearMonteCarloCurves(system);
}

}  // namespace

std::unique_ptr<MonteCarloSubject> MakeMarketSystemSubject(const MarketSystem& master) {
  return std::make_unique<MarketSystemSubject>(master);
}

MonteCarloSettings MonteCarloSettingsOf(const MarketSystem& system) {
  const Analysis& a = system.m_analysis;
  MonteCarloSettings s;
  s.iterations = a.m_mcSamples;
  s.confidence = a.m_mcConfidence;
  s.fallTestOn = a.m_mcFallTestOn;
  s.fallPercent = a.m_mcFallPercent;
  s.fallTrades = a.m_mcFallTrades;
  s.riseTestOn = a.m_mcRiseTestOn;
  s.risePercent = a.m_mcRisePercent;
  s.riseTrades = a.m_mcRiseTrades;
  s.startingEquity = a.m_startingEquity;
  s.firstEquity = system.Curve().equity.empty() ? a.m_startingEquity : system.Curve().equity[0];
  return s;
}

void ClearMonteCarloCurves(MarketSystem& target) {
  std::vector<double>().swap(target.WritableCurve().mcHighEquity);
  std::vector<double>().swap(target.WritableCurve().mcLowEquity);
  std::vector<double>().swap(target.WritableCurve().mcMedianEquity);
  target.m_analysis.m_mcValid = 0;
}

PreviousMonteCarloCurves TakeMonteCarloCurves(MarketSystem& target) {
  PreviousMonteCarloCurves previous;
  previous.high.swap(target.WritableCurve().mcHighEquity);
  previous.low.swap(target.WritableCurve().mcLowEquity);
  previous.median.swap(target.WritableCurve().mcMedianEquity);
  previous.valid = target.m_analysis.m_mcValid;
  target.m_analysis.m_mcValid = 0;
  return previous;
}

void RestoreMonteCarloCurves(MarketSystem& target, PreviousMonteCarloCurves&& previous) {
  target.WritableCurve().mcHighEquity.swap(previous.high);
  target.WritableCurve().mcLowEquity.swap(previous.low);
  target.WritableCurve().mcMedianEquity.swap(previous.median);
  target.m_analysis.m_mcValid = previous.valid;
}

void KeepMonteCarloOutcome(MonteCarloOutcome& outcome, MarketSystem& target, MonteCarloError* error,
                           PreviousMonteCarloCurves&& previous) {
  // A Cancel that came while the run merged, after its workers had stopped, still counts: the user
  // asked before anything of the run was kept.
  if (outcome.status == MonteCarloOutcome::kDone && target.Control().cancel.load() != 0) {
    outcome.status = MonteCarloOutcome::kCancelled;
    outcome.highEquity.clear();
    outcome.lowEquity.clear();
    outcome.medianEquity.clear();
  }
  StoreMonteCarloOutcome(outcome, target, error);
  if (outcome.status != MonteCarloOutcome::kCancelled) return;
  RestoreMonteCarloCurves(target, std::move(previous));
  if (error) *error = MonteCarloError::Cancelled;
}

void StoreMonteCarloOutcome(const MonteCarloOutcome& outcome, MarketSystem& target, MonteCarloError* error) {
  if (outcome.status != MonteCarloOutcome::kDone) {
    ClearMonteCarloCurves(target);
    if (outcome.status == MonteCarloOutcome::kFailed) {
      target.Control().cancel = 1;
      if (error) *error = MonteCarloError::Failed;
    }
    return;
  }
  Analysis& a = target.m_analysis;
  if (outcome.fallProbability) a.m_mcFallProbability = *outcome.fallProbability;
  if (outcome.riseProbability) a.m_mcRiseProbability = *outcome.riseProbability;

  const auto& r = outcome.results;
  const auto asInt = [](double v) { return static_cast<std::int32_t>(v); };
  a.m_mcNetProfit = r[kMcNetProfit];
  a.m_mcFinalEquity = r[kMcFinalEquity];
  a.m_mcReturnPct = r[kMcReturnPct];
  a.m_mcProfitFactor = r[kMcProfitFactor];
  a.m_mcLargestWin = r[kMcLargestWin];
  a.m_mcLargestWinPct = r[kMcLargestWinPct];
  a.m_mcAverageWin = r[kMcAverageWin];
  a.m_mcAverageWinPct = r[kMcAverageWinPct];
  a.m_mcLargestLoss = r[kMcLargestLoss];
  a.m_mcLargestLossPct = r[kMcLargestLossPct];
  a.m_mcAverageLoss = r[kMcAverageLoss];
  a.m_mcAverageLossPct = r[kMcAverageLossPct];
  a.m_mcWinLossRatio = r[kMcWinLossRatio];
  a.m_mcWinLossRatioPct = r[kMcWinLossRatioPct];
  a.m_mcAverageTrade = r[kMcAverageTrade];
  a.m_mcAverageTradePct = r[kMcAverageTradePct];
  a.m_mcTradeStdDev = r[kMcTradeStdDev];
  a.m_mcTradeStdDevPct = r[kMcTradeStdDevPct];
  a.m_mcMaxSize = asInt(r[kMcMaxSize]);
  a.m_mcMinSize = asInt(r[kMcMinSize]);
  a.m_mcAverageSize = asInt(r[kMcAverageSize]);
  a.m_mcMaxDrawdown = r[kMcMaxDrawdown];
  a.m_mcMaxDrawdownPct = r[kMcMaxDrawdownPct];
  a.m_mcAverageDrawdown = r[kMcAverageDrawdown];
  a.m_mcAverageDrawdownPct = r[kMcAverageDrawdownPct];
  a.m_mcReturnDrawdownRatio = r[kMcReturnDrawdownRatio];
  a.m_mcModifiedSharpe = r[kMcModifiedSharpe];
  a.m_mcMaxConsecutiveWins = asInt(r[kMcMaxConsecutiveWins]);
  a.m_mcMaxConsecutiveLosses = asInt(r[kMcMaxConsecutiveLosses]);
  for (int k = 0; k < Analysis::kLevelCount; ++k) {
    a.m_mcLevels[k] = kMonteCarloLevels[k];
    a.m_mcLevelReturnPct[k] = outcome.levelReturnPct[k];
    a.m_mcLevelMaxDDPct[k] = outcome.levelMaxDDPct[k];
    a.m_mcLevelReturnDD[k] = outcome.levelReturnDD[k];
    a.m_mcLevelModSharpe[k] = outcome.levelModSharpe[k];
  }

  // The results count as valid only together with curves of one value per equity point (or,
  // without positions, with no curves at all).
  const std::size_t points = static_cast<std::size_t>(std::max(0, target.m_sequence.m_orderLength)) + 1;
  const bool curvesFit = target.m_sequence.m_orderLength <= 0
                             ? outcome.highEquity.empty()
                             : outcome.highEquity.size() == points &&
                                   outcome.lowEquity.size() == points &&
                                   outcome.medianEquity.size() == points;
  if (curvesFit && target.m_sequence.m_orderLength > 0) {
    // A million points' curves on huge pages: a few page faults where there were thousands.
    const auto keep = [](std::vector<double>& curve, const std::vector<double>& values) {
      platform::ResizeOnHugePages(curve, values.size());
      std::copy(values.begin(), values.end(), curve.begin());
    };
    keep(target.WritableCurve().mcHighEquity, outcome.highEquity);
    keep(target.WritableCurve().mcLowEquity, outcome.lowEquity);
    keep(target.WritableCurve().mcMedianEquity, outcome.medianEquity);
  } else {
    std::vector<double>().swap(target.WritableCurve().mcHighEquity);
    std::vector<double>().swap(target.WritableCurve().mcLowEquity);
    std::vector<double>().swap(target.WritableCurve().mcMedianEquity);
  }
  a.m_mcValid = curvesFit ? 1 : 0;
}

namespace {

// The start steps that must happen before the caller can see the run: a cancel raised after
// the start returns belongs to this run. The results it replaces are kept aside for a Cancel.
PreviousMonteCarloCurves PrepareRun(MarketSystem& system) {
  system.Control().cancel = 0;
  system.Control().mcError = MonteCarloError::None;
  system.Control().mcIterationsDone = 0;
  system.Control().mcIterationPartsDone = 0;
  return TakeMonteCarloCurves(system);
}

MonteCarloOutcome RunPrepared(MarketSystem& system, const MonteCarloOptions& options,
                              PreviousMonteCarloCurves&& previous) {
  MonteCarloOutcome outcome;
  {
    auto subject = MakeMarketSystemSubject(system);
    MonteCarloOptions counted = options;
    if (!counted.iterationsDone) counted.iterationsDone = &system.Control().mcIterationsDone;
    if (!counted.partsDone) counted.partsDone = &system.Control().mcIterationPartsDone;
    MonteCarloRun run(*subject, MonteCarloSettingsOf(system), system.Control().cancel, counted);
    outcome = run.Execute();
  }
  KeepMonteCarloOutcome(outcome, system, &system.Control().mcError, std::move(previous));
  return outcome;
}

}  // namespace

MonteCarloOutcome RunMonteCarlo(MarketSystem& system, const MonteCarloOptions& options) {
  PreviousMonteCarloCurves previous = PrepareRun(system);
  try {
    return RunPrepared(system, options, std::move(previous));
  } catch (const std::exception& e) {
    Fail(system);
    MonteCarloOutcome outcome;
    outcome.error = e.what();
    return outcome;
  }
}

void StartMonteCarlo(MarketSystem& system, const MonteCarloOptions& options) {
  system.Control().mcDone.reset();
  auto previous = std::make_shared<PreviousMonteCarloCurves>(PrepareRun(system));
  system.Control().mcRunning = 1;
  StartMonteCarloDriver(
      system.Control().mcDone,
      [&system, options, previous] {
        try {
          RunPrepared(system, options, std::move(*previous));
        } catch (...) {
          Fail(system);
        }
        system.Control().mcRunning = 0;
      },
      [&system] {
        Fail(system);
        system.Control().mcRunning = 0;
      });
}
