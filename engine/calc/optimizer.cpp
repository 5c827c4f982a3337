// The sizing optimisation of a market system: a search of the current method's main parameter
// that maximises the chosen objective, over all trades or over every sliding window of the
// active range.
#include "engine/calc/sizingoptimizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/workerpool.h"
#include "engine/model/sizingmethods.h"
#include "platform/sysinfo.h"
#include "platform/uiservices.h"

namespace {

std::atomic<bool> g_optimizationRunning{false};

// Grid divisions of the range searches and of the first refining pass.
constexpr int kDivisions = 10;
// The refining grid gives up after a pass without gain at more divisions than this.
constexpr int kMaxGridDivisions = 50;
// The exhaustive search stops this many steps after its last improvement, or after this many
// steps in a row beyond the drawdown limit.
constexpr int kExhaustivePatience = 500;
// The upper-boundary scan doubles its divisions while the step stays above the minimum step;
// with a degenerate (zero or negative) minimum step this keeps the count representable.
constexpr long long kMaxScanDivisions = 1LL << 24;

struct RefiningRange {
  double lo = 0, hi = 0, minStep = 0;
};

struct ExhaustiveRange {
  double start = 0, end = 0, step = 0;
};

// Maximum size in units of trading (contracts or shares, or units of m_unitSize).
double MaxUnits(const Analysis& a) {
  if (a.m_tradeInUnits && a.m_unitSize > 0) return static_cast<double>(a.m_maxSize) / a.m_unitSize;
  return a.m_maxSize;
}

// The first point and the step of the fixed-size ranges: a thousandth of the trade size limit,
// so that a range holds at most about a thousand points whatever the limit.
double FixedSizeStep(const Analysis& a) { return std::max(1.0, MaxUnits(a) / 1000); }

// A range of whole sizes (contracts, shares or units), both ends included; empty when hi < lo.
struct SizeRange {
  long long lo = 1, hi = 0;
  long long Width() const { return hi - lo; }
};

// The whole sizes the steps of a fixed-size range pass over: those within one step of `centre`,
// the best size the steps found, or with `centre` 0 those below the first step.
SizeRange SizesBetweenSteps(const Analysis& a, double centre) {
  const double step = FixedSizeStep(a);
  const double top = std::floor(MaxUnits(a));
  const double lo = std::max(1.0, std::floor(centre - step) + 1);
  const double hi = std::min(top, std::ceil(centre + step) - 1);
  if (!(lo <= hi)) return {};
  return {static_cast<long long>(lo), static_cast<long long>(hi)};
}

// At most how many sizes the whole-size search tries in a range of width + 1 sizes (when a
// feasible size turns up in its first pass, as it does whenever the steps found one).
long long WholeSizeEvaluations(long long width) {
  long long n = 0;
  while (width > kDivisions) {
    n += kDivisions + 1;
    width = 2 * ((width + kDivisions - 1) / kDivisions);
  }
  return n + std::max(width, -1LL) + 1;
}

// The method's ranges from its row. A method without a parameter the user chooses has nothing to
// search; every other row carries its ranges (sizingmethods.h checks that as it compiles).
RefiningRange RefiningRangeOf(const Analysis& a) {
  const SizingOptimizerRanges& ranges = SizingMethodOf(a.m_sizingMethod).optimizer;
  if (!ranges.refining) return {};
  const SizingSearchRange r = ranges.refining(a.GetRangeScales());
  return {r.lo, r.hi, r.step};
}

ExhaustiveRange ExhaustiveRangeOf(const Analysis& a) {
  const SizingOptimizerRanges& ranges = SizingMethodOf(a.m_sizingMethod).optimizer;
  if (!ranges.exhaustive) return {};
  const SizingSearchRange r = ranges.exhaustive(a.GetRangeScales());
  return {r.lo, r.hi, r.step};
}

double ObjectiveFigure(const Analysis& a) {
  const PerfStats& s = a.m_statsAll;
  if (a.m_optUseMC) {
    switch (a.m_optObjective) {
      case kObjectiveNetProfit: return a.m_mcNetProfit;
      case kObjectiveAveTrade: return a.m_mcAverageTrade;
      case kObjectiveAveTradePct: return a.m_mcAverageTradePct;
      case kObjectiveProfitFactor: return a.m_mcProfitFactor;
      case kObjectiveReturnDDRatio: return a.m_mcReturnDrawdownRatio;
      case kObjectiveModSharpe: return a.m_mcModifiedSharpe;
      default: return a.m_mcReturnPct;
    }
  }
  switch (a.m_optObjective) {
    case kObjectiveNetProfit: return s.m_netProfit;
    case kObjectiveAveTrade: return s.m_averageTrade;
    case kObjectiveAveTradePct: return s.m_averageTradePct;
    case kObjectiveProfitFactor: return s.m_profitFactor;
    case kObjectiveReturnDDRatio: return s.m_returnDrawdownRatio;
    case kObjectiveModSharpe: return s.m_modifiedSharpe;
    default: return s.m_returnPct;
  }
}

void RunDefaultTrial(MarketSystem& system) {
  if (system.m_analysis.m_optUseMC) {
    // On the calling thread: the optimiser waits for every analysis anyway.
    RunMonteCarlo(system);
    return;
  }
  int missing = 0;
  system.CalcEquity(missing);
}

// One evaluation, as the progress record judges it.
struct Evaluation {
  double param = 0, objective = 0, drawdown = 0;
  bool present = false;
};

// The searches over one system: the optimised system itself, or a worker's copy narrowed to
// one sliding window.
class SizingSearch {
 public:
  // `beforeEvaluation` runs first in every evaluation: one step of event processing on the
  // user-interface thread, a signal to it from a worker.
  template <class F>
  SizingSearch(MarketSystem& system, const SizingOptimizerOptions& options, F&& beforeEvaluation,
               bool reportProgress)
      : m_system(system),
        m_analysis(system.m_analysis),
        m_options(options),
        m_before(std::forward<F>(beforeEvaluation)),
        m_reportProgress(reportProgress) {}

  double Evaluate(double x, double& drawdown);
  int FindFeasibleRange(double& lo, double& hi);
  int SearchOptimum(double& bestParam, double& bestObjective, double& bestDrawdown);
  int ExhaustiveSearch(double& bestParam, double& bestObjective, double& bestDrawdown);
  // Fixed size: the whole sizes of `range` that the steps of the search passed over, on a grid
  // that narrows around the best size until it holds no more sizes than points. `best` is the
  // best of the search so far, and takes any better size; `iteration` goes on with the search's
  // count, of evaluations (`byCount`, with the total to expect) or of passes.
  void WholeSizeSearch(SizeRange range, Evaluation& best, int& iteration, bool byCount);

  // The first evaluation with the greatest feasible objective since the last Forget: what a
  // worker's window leaves in the progress record of a one-thread run.
  const Evaluation& BestSeen() const { return m_bestSeen; }
  void ForgetBestSeen() { m_bestSeen = Evaluation(); }

 private:
  bool Cancelled() const { return m_system.Control().cancel.load() != 0; }
  bool Feasible(double objective, double drawdown) const {
    return IsFeasibleEvaluation(objective, drawdown, m_analysis.m_optDDLimitOn, m_analysis.m_optMaxDDPct);
  }
  // The stop test of the refining loops.
  bool KeepRefining(int counter, double lo, double hi) const;
  void Report(int iteration, double param, double lo, double hi, double objective, double drawdown,
              int total, int estimate) {
    if (m_reportProgress)
      SizingOptimizer(m_system).UpdateProgress(iteration, 0, param, lo, hi, objective, drawdown, total, estimate);
  }

  MarketSystem& m_system;
  Analysis& m_analysis;
  const SizingOptimizerOptions& m_options;
  std::function<void()> m_before;
  bool m_reportProgress;
  Evaluation m_bestSeen;
};

double SizingSearch::Evaluate(double x, double& drawdown) {
  m_before();
  // A Monte Carlo run clears the cancel flag when it starts; a cancel the user asked for in
  // the step of event processing above must outlive it.
  const bool cancelAsked = Cancelled();
  m_analysis.SetMethodParam(x);
  if (m_options.runTrial)
    m_options.runTrial(m_system);
  else
    RunDefaultTrial(m_system);
  if (cancelAsked) m_system.Control().cancel = 1;

  drawdown = m_analysis.m_optUseMC ? m_analysis.m_mcMaxDrawdownPct : m_analysis.m_statsAll.m_maxDrawdownPct;
  const double objective = ObjectiveFigure(m_analysis);
  if (Feasible(objective, drawdown) && (!m_bestSeen.present || objective > m_bestSeen.objective))
    m_bestSeen = {x, objective, drawdown, true};
  return objective;
}

bool SizingSearch::KeepRefining(int counter, double lo, double hi) const {
  const bool units = m_analysis.m_sizingMethod == kSizingFixedUnits;
  double width = std::fabs(std::fabs(lo) - std::fabs(hi));
  if (!units && std::fabs(lo) > 0) width /= std::fabs(lo);
  const double tolerance = units ? 1.0 : m_analysis.m_optTolerance;
  return counter < m_analysis.m_optMaxIterations && !(width < tolerance) && !Cancelled();
}

int SizingSearch::FindFeasibleRange(double& lo, double& hi) {
  const double minStep = RefiningRangeOf(m_analysis).minStep;
  const double tableHi = hi;
  int evaluations = 0;
  int found = 0;

  // Lower boundary: scan upwards for the first feasible point and close in on the step below it.
  for (int i = 0; KeepRefining(i, lo, hi); ++i) {
    const double d = (hi - lo) / kDivisions;
    bool hit = false;
    double previous = lo, x = lo;
    for (int s = 0; s <= kDivisions && !Cancelled(); ++s) {
      x = s == kDivisions ? hi : lo + s * d;
      double drawdown = 0;
      const double objective = Evaluate(x, drawdown);
      Report(++evaluations, x, 0, 0, objective, drawdown, 0, 0);
      if (Feasible(objective, drawdown)) {
        hit = true;
        break;
      }
      previous = x;
    }
    if (hit) {
      lo = previous;
      hi = x;
      found = 1;
      continue;
    }
    hi = lo + (hi - lo) / 2;
    if ((hi - lo) / kDivisions < minStep) break;
  }
  const double resultLo = lo;

  // Upper boundary: scan downwards from the top of the method's range.
  hi = tableHi;
  long long divisions = kDivisions;
  for (int k = 0; KeepRefining(k, lo, hi); ++k) {
    const double d = (hi - lo) / static_cast<double>(divisions);
    bool hit = false;
    double previous = hi, x = hi;
    for (long long s = 0; s <= divisions && !Cancelled(); ++s) {
      x = s == divisions ? lo : hi - static_cast<double>(s) * d;
      double drawdown = 0;
      const double objective = Evaluate(x, drawdown);
      Report(++evaluations, x, 0, 0, objective, drawdown, 0, 0);
      if (Feasible(objective, drawdown)) {
        hit = true;
        break;
      }
      previous = x;
    }
    if (hit) {
      lo = x;
      hi = previous;
      divisions = kDivisions;
      found = 1;
      continue;
    }
    divisions *= 2;
    if ((hi - lo) / static_cast<double>(divisions) < minStep || divisions > kMaxScanDivisions) break;
  }
  lo = resultLo;
  return found;
}

int SizingSearch::SearchOptimum(double& bestParam, double& bestObjective, double& bestDrawdown) {
  int found = 0;
  bestParam = bestObjective = bestDrawdown = 0;
  if (m_analysis.m_optExhaustive) {
    found = ExhaustiveSearch(bestParam, bestObjective, bestDrawdown);
  } else {
    const RefiningRange range = RefiningRangeOf(m_analysis);
    double lo = range.lo, hi = range.hi;
    // A starting equity that is not a number leaves no range to search (the scans would only
    // stop at their iteration limits).
    const bool searchable = std::isfinite(lo) && std::isfinite(hi) && std::isfinite(range.minStep);
    found = searchable ? FindFeasibleRange(lo, hi) : 0;
    int pass = 0;
    if (found) {
      int divisions = kDivisions;
      for (; KeepRefining(pass, lo, hi); ++pass) {
        const double s = (hi - lo) / divisions;
        bool improved = false;
        double nextLo = lo, nextHi = hi;
        for (int j = 0; j <= divisions && !Cancelled(); ++j) {
          const double x = lo + j * s;
          double drawdown = 0;
          const double objective = Evaluate(x, drawdown);
          Report(pass + 1, x, lo, hi, objective, drawdown, 0, 1);
          if (Feasible(objective, drawdown) && objective > bestObjective) {
            bestObjective = objective;
            bestParam = x;
            bestDrawdown = drawdown;
            nextLo = std::max(lo, x - s);
            nextHi = std::min(hi, x + s);
            improved = true;
          }
        }
        if (improved) {
          lo = nextLo;
          hi = nextHi;
        } else {
          divisions *= 2;
          if (divisions > kMaxGridDivisions) {
            ++pass;
            break;
          }
        }
      }
    }
    // The range of fixed size starts at its step: when the optimum lies at that first step or
    // nothing from it up was feasible, the sizes below it may hold the optimum.
    if (searchable && range.lo > 1 && m_analysis.m_sizingMethod == kSizingFixedUnits && !Cancelled() &&
        (!found || std::trunc(bestParam) <= range.lo)) {
      Evaluation best{bestParam, bestObjective, bestDrawdown, bestObjective > 0};
      WholeSizeSearch(SizesBetweenSteps(m_analysis, found ? std::trunc(bestParam) : 0), best, pass, false);
      if (best.present) {
        found = 1;
        bestParam = best.param;
        bestObjective = best.objective;
        bestDrawdown = best.drawdown;
      }
    }
  }
  bestParam = TradedParameter(m_analysis.m_sizingMethod, bestParam);
  return found;
}

int SizingSearch::ExhaustiveSearch(double& bestParam, double& bestObjective, double& bestDrawdown) {
  const ExhaustiveRange r = ExhaustiveRangeOf(m_analysis);
  bestParam = bestObjective = bestDrawdown = 0;
  // Without a forward step the scan would never pass its end: nothing to search.
  if (!(r.step > 0) || !std::isfinite(r.start) || !std::isfinite(r.step)) return 0;
  // Fixed size steps over whole sizes; those between the steps around the best are tried after.
  const bool betweenSteps = m_analysis.m_sizingMethod == kSizingFixedUnits && r.step > 1;
  const double steps = std::trunc((r.end - r.start) / r.step) + 1 +
                       (betweenSteps ? static_cast<double>(WholeSizeEvaluations(2 * static_cast<long long>(std::ceil(r.step)))) : 0);
  const int total = steps > 0 && steps < 2e9 ? static_cast<int>(steps) : 0;
  const double ddLimit = m_analysis.m_optDDLimitOn ? m_analysis.m_optMaxDDPct : 100.0;
  int overLimitRun = 0;
  int count = 0;
  int lastBest = 0;
  bool haveBest = false;
  for (long long i = 0;; ++i) {
    const double x = r.start + static_cast<double>(i) * r.step;
    if (!(x <= r.end) || Cancelled()) break;
    ++count;
    double drawdown = 0;
    const double objective = Evaluate(x, drawdown);
    Report(count, x, 0, 0, objective, drawdown, total, 1);
    bool stop = false;
    if (drawdown > ddLimit) {
      if (++overLimitRun >= kExhaustivePatience) stop = true;
    } else {
      overLimitRun = 0;
    }
    if (haveBest && count - lastBest > kExhaustivePatience) stop = true;
    if (Feasible(objective, drawdown) && objective > bestObjective) {
      bestObjective = objective;
      bestParam = x;
      bestDrawdown = drawdown;
      lastBest = count;
      haveBest = true;
    }
    if (stop) break;
  }
  if (betweenSteps && !Cancelled()) {
    Evaluation best{bestParam, bestObjective, bestDrawdown, haveBest};
    WholeSizeSearch(SizesBetweenSteps(m_analysis, haveBest ? std::trunc(bestParam) : 0), best, count, true);
    if (best.present) {
      haveBest = true;
      bestParam = best.param;
      bestObjective = best.objective;
      bestDrawdown = best.drawdown;
    }
  }
  return haveBest ? 1 : 0;
}

void SizingSearch::WholeSizeSearch(SizeRange range, Evaluation& best, int& iteration, bool byCount) {
  // Sizes are tried once each; the best so far counts as tried when it is a whole size (a
  // fraction of a unit may size differently under the rules).
  std::vector<long long> tried;
  if (best.present && best.param == std::trunc(best.param)) tried.push_back(static_cast<long long>(best.param));
  const auto triedBefore = [&tried](long long size) { return std::find(tried.begin(), tried.end(), size) != tried.end(); };
  int divisions = kDivisions;
  while (range.Width() >= 0 && !Cancelled()) {
    const long long width = range.Width();
    // A range no wider than the grid is tried size by size, and that ends the search.
    const bool last = width <= divisions;
    const long long points = last ? width + 1 : divisions + 1;
    const long long half = last ? 0 : (width + divisions - 1) / divisions;
    const long long later = last ? 0 : WholeSizeEvaluations(2 * half);
    if (!byCount) ++iteration;
    for (long long j = 0; j < points && !Cancelled(); ++j) {
      const long long size =
          last ? range.lo + j
               : range.lo + std::llround(static_cast<double>(j) * static_cast<double>(width) / divisions);
      if (triedBefore(size)) continue;
      double drawdown = 0;
      const double x = static_cast<double>(size);
      const double objective = Evaluate(x, drawdown);
      tried.push_back(size);
      if (byCount) ++iteration;
      const long long total = byCount ? iteration + (points - 1 - j) + later : 0;
      Report(iteration, x, byCount ? 0 : static_cast<double>(range.lo), byCount ? 0 : static_cast<double>(range.hi),
             objective, drawdown, total < 2e9 ? static_cast<int>(total) : 0, 1);
      if (Feasible(objective, drawdown) && objective > best.objective) best = {x, objective, drawdown, true};
    }
    if (last) break;
    const long long centre = static_cast<long long>(std::trunc(best.param));
    if (!best.present || centre < range.lo || centre > range.hi) {
      // Nothing feasible here yet: a finer grid, as the refining grid does without gain.
      divisions *= 2;
      if (divisions > kMaxGridDivisions) break;
      continue;
    }
    range = {std::max(range.lo, centre - half), std::min(range.hi, centre + half)};
    divisions = kDivisions;
  }
}

const SizingOptimizerOptions& DefaultOptions() {
  static const SizingOptimizerOptions options;
  return options;
}

void YieldToUi() { platform::ui().yield(); }

// What the windows of one run share. Windows are counted in trades: window k holds trades k ..
// k + length - 1 of the saved order with the costs, additions and withdrawals standing between
// them, so a record that is not a trade neither counts towards a window nor moves one.
struct WindowPlan {
  int count = 0;   // W
  int length = 0;  // trades per window
  int first = 0;   // first trade of the full range
  std::vector<std::int32_t> order;  // the full range's order
  std::vector<int> trades;          // the positions of the order that hold a trade
};

// Narrows a system's sequence to one window of a saved range at a time, and the range moves
// with it, so every pass dates window k by its own trades. The system gets its range back at
// the end.
class WindowView {
 public:
  WindowView(Sequence& seq, const WindowPlan& plan)
      : m_seq(seq),
        m_savedOrder(seq.m_order),
        m_savedLength(seq.m_orderLength),
        m_savedFirst(seq.m_firstTrade),
        m_savedLast(seq.m_lastTrade),
        m_plan(plan) {}
  ~WindowView() {
    m_seq.m_order = std::move(m_savedOrder);
    m_seq.m_orderLength = m_savedLength;
    m_seq.m_firstTrade = m_savedFirst;
    m_seq.m_lastTrade = m_savedLast;
  }
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  void Select(int k) {
    const std::size_t last = static_cast<std::size_t>(k + m_plan.length - 1);
    const int from = m_plan.trades[static_cast<std::size_t>(k)];
    const int to = m_plan.trades[std::min(last, m_plan.trades.size() - 1)];
    m_seq.m_order.assign(m_plan.order.begin() + from, m_plan.order.begin() + to + 1);
    m_seq.m_orderLength = to - from + 1;
    m_seq.m_firstTrade = m_plan.first + from;
    m_seq.m_lastTrade = m_plan.first + to;
  }

 private:
  Sequence& m_seq;
  std::vector<std::int32_t> m_savedOrder;
  int m_savedLength, m_savedFirst, m_savedLast;
  const WindowPlan& m_plan;
};

struct WindowResult {
  double param = 0, objective = 0, drawdown = 0;
  int found = 0;
  bool done = false;
  bool cancelled = false;  // the window's search ended on a cancel
  Evaluation bestSeen;
};

// Puts the state of the whole run back however it ends, also by an exception.
class RunGuard {
 public:
  explicit RunGuard(MarketSystem& system)
      : m_system(system),
        m_param(system.m_analysis.GetMethodParam()),
        m_useOptimal(system.m_analysis.m_useOptimalParams),
        m_useSliding(system.m_analysis.m_useSlidingWindow),
        m_inSample(system.m_analysis.m_inSample),
        m_busy(system.Control().busy.load()),
        m_leftOut(system.LeftOutOfStats()),
        m_usedMonteCarlo(system.m_analysis.m_optUseMC != 0),
        m_held(system.TradesHeld()) {
    system.Control().busy = 1;
    // Every objective and the drawdown limit read only figures that are Monte Carlo results
    // too: the trials leave out what a Monte Carlo pass leaves out (the risk of ruin, a third of
    // a trial's time, among them).
    system.LeaveOutOfStats(StatsLeftOut::kAllButMonteCarloResults);
    // Nothing changes the trades while the system is busy, and only the trial parameter, the
    // order and the range change between trials: the passes keep what they work out from the
    // trade records instead of reading every record again for each of the hundreds of trials.
    system.HoldTrades(true);
  }
  ~RunGuard() {
    Analysis& a = m_system.m_analysis;
    a.SetMethodParam(m_param);
    if (!m_switched) {
      a.m_useOptimalParams = m_useOptimal;
      a.m_useSlidingWindow = m_useSliding;
      a.m_inSample = m_inSample;
    }
    // The Monte Carlo results are those of the last trial parameter, which the analysis does
    // not use: they must not pass for the analysis's own.
    if (m_usedMonteCarlo) ClearMonteCarloCurves(m_system);
    m_system.Control().cancel = 0;
    m_system.Control().cancelKeepBest = 0;
    m_system.Control().busy = m_busy;
    m_system.LeaveOutOfStats(m_leftOut);
    // The held table is as large as the trades; it goes with the run.
    m_system.HoldTrades(m_held);
    g_optimizationRunning = false;
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  // The stored optimum is to be used: the source flags stay as the caller set them.
  void KeepSwitch() { m_switched = true; }

 private:
  MarketSystem& m_system;
  double m_param;
  std::int32_t m_useOptimal, m_useSliding, m_inSample, m_busy;
  StatsLeftOut m_leftOut;
  bool m_usedMonteCarlo;
  bool m_held;
  bool m_switched = false;
};

// The windows one after the other on the optimised system itself. Returns the 1-based number
// of the first window without a feasible value, 0 when none failed.
int RunWindowsHere(MarketSystem& system, const SizingOptimizerOptions& options, const WindowPlan& plan,
                   std::vector<WindowResult>& results) {
  WindowView view(system.m_sequence, plan);
  SizingSearch search(system, options, [&system] {
    YieldToUi();
    ++system.Control().optProgress.m_iteration;
  }, true);
  for (int k = 0; k < plan.count && system.Control().cancel.load() == 0; ++k) {
    view.Select(k);
    WindowResult& r = results[static_cast<std::size_t>(k)];
    r.found = search.SearchOptimum(r.param, r.objective, r.drawdown);
    r.done = true;
    SizingOptimizer(system).UpdateProgress(0, k + 1, r.param, 0, 0, r.objective, r.drawdown, 0, 1);
    if (!r.found) return k + 1;
  }
  return 0;
}

// The windows on worker threads, each working on its own copy of the system; the calling
// thread processes one user-interface step per evaluation the workers make, passes a cancel
// on to them and takes the windows' results in window order, so that the outcome is that of
// RunWindowsHere.
int RunWindowsInParallel(MarketSystem& system, const SizingOptimizerOptions& options,
                         const WindowPlan& plan, int threads, std::vector<WindowResult>& results) {
  std::vector<std::unique_ptr<MarketSystem>> copies;
  for (int t = 0; t < threads; ++t) {
    copies.push_back(std::make_unique<MarketSystem>(system));
    copies.back()->LeaveOutOfStats(system.LeftOutOfStats());
    // A window's copy is private and lives as long as the run, and holds the trades as the
    // system does; they go with it.
    copies.back()->HoldTrades(true);
  }

  const auto cancelWorkers = [&] {
    for (auto& copy : copies) copy->Control().cancel = 1;
  };
  // Declared after the copies: whatever happens, the workers are stopped and joined before
  // their copies go.
  WorkerPool pool(cancelWorkers);
  std::atomic<int> nextWindow{0};
  std::atomic<int> firstFailed{plan.count};  // windows beyond a failed one are not needed

  const auto work = [&](int worker) {
    MarketSystem& copy = *copies[static_cast<std::size_t>(worker)];
    WindowView view(copy.m_sequence, plan);
    SizingSearch search(copy, options, [&pool] { pool.CountEvaluation(); }, false);
    for (;;) {
      const int k = nextWindow.fetch_add(1);
      if (k >= plan.count || k > firstFailed.load() || pool.Stopping() || copy.Control().cancel.load()) break;
      view.Select(k);
      search.ForgetBestSeen();
      WindowResult r;
      r.found = search.SearchOptimum(r.param, r.objective, r.drawdown);
      r.cancelled = copy.Control().cancel.load() != 0;
      r.bestSeen = search.BestSeen();
      r.done = true;
      if (!r.found) {
        int f = firstFailed.load();
        while (k < f && !firstFailed.compare_exchange_weak(f, k)) {
        }
      }
      pool.Publish([&] { results[static_cast<std::size_t>(k)] = r; });
    }
  };
  if (pool.Start(threads, work) == 0) return RunWindowsHere(system, options, plan, results);

  int committed = 0;
  int failed = 0;
  bool cancelled = false;
  const auto windowWaiting = [&] {
    return committed < plan.count && results[static_cast<std::size_t>(committed)].done;
  };
  // One step per evaluation a worker made: it counts, and a cancel asked for meanwhile goes on.
  const auto afterEvaluation = [&] {
    ++system.Control().optProgress.m_iteration;
    if (system.Control().cancel.load() && !cancelled) {
      cancelled = true;
      cancelWorkers();
    }
  };
  // Take the finished windows in order, as a one-thread run would have met them.
  const auto commitWindows = [&] {
    for (;;) {
      WindowResult r;
      if (!pool.Locked([&] {
            if (!windowWaiting()) return false;
            r = results[static_cast<std::size_t>(committed)];
            return true;
          }))
        break;
      if (failed || cancelled) {
        ++committed;
        continue;
      }
      const int k = committed++;
      if (r.bestSeen.present)
        SizingOptimizer(system).UpdateProgress(0, 0, r.bestSeen.param, 0, 0, r.bestSeen.objective,
                                               r.bestSeen.drawdown, 0, 0);
      SizingOptimizer(system).UpdateProgress(0, k + 1, r.param, 0, 0, r.objective, r.drawdown, 0, 1);
      if (r.cancelled) {
        // A worker's own cancel (a failed Monte Carlo run) ends the run like the user's.
        system.Control().cancel = 1;
        cancelled = true;
        cancelWorkers();
      } else if (!r.found) {
        failed = k + 1;
        pool.Stop();
      }
    }
  };
  pool.Drive(windowWaiting, afterEvaluation, commitWindows);
  return failed;
}

// Worker threads for the sliding windows: by option and processors, by windows and by memory.
int WindowThreads(const MarketSystem& system, const SizingOptimizerOptions& options, int windows) {
  if (system.m_analysis.m_optUseMC) return 1;
  int threads = options.windowThreads > 0 ? options.windowThreads : platform::processorCount();
  threads = std::min(threads, windows);
  const std::uint64_t slots = static_cast<std::uint64_t>(std::max(system.m_sequence.m_capacity, 1));
  // A copy holds the trades, the work arrays and the pass scratch; half of what is free may go to them.
  const std::uint64_t copyBytes = slots * (sizeof(Trade) + 160) + 4096;
  const std::uint64_t affordable = platform::availableMemory() / 2 / copyBytes;
  if (affordable < static_cast<std::uint64_t>(threads)) threads = static_cast<int>(affordable);
  return std::max(threads, 1);
}

}  // namespace

bool SizingOptimizationRunning() { return g_optimizationRunning.load(); }

bool BeginSizingOptimization() { return !g_optimizationRunning.exchange(true); }

void EndSizingOptimization() { g_optimizationRunning = false; }

double SizingObjectiveFigure(const Analysis& analysis) { return ObjectiveFigure(analysis); }

double SizingOptimizer::EvaluateObjective(double x, double& drawdownPct) {
  SizingSearch search(m_system, DefaultOptions(), YieldToUi, true);
  return search.Evaluate(x, drawdownPct);
}

int SizingOptimizer::FindFeasibleRange(double& lo, double& hi) {
  SizingSearch search(m_system, DefaultOptions(), YieldToUi, true);
  return search.FindFeasibleRange(lo, hi);
}

int SizingOptimizer::SearchOptimum(double& bestParam, double& bestObjective, double& bestDrawdown) {
  SizingSearch search(m_system, DefaultOptions(), YieldToUi, true);
  return search.SearchOptimum(bestParam, bestObjective, bestDrawdown);
}

int SizingOptimizer::ExhaustiveSearch(double& bestParam, double& bestObjective, double& bestDrawdown) {
  SizingSearch search(m_system, DefaultOptions(), YieldToUi, true);
  return search.ExhaustiveSearch(bestParam, bestObjective, bestDrawdown);
}

void SizingOptimizer::ResetProgress() { m_system.Control().optProgress.Reset(); }

void SizingOptimizer::UpdateProgress(int iteration, int window, double param, double lo, double hi,
                                     double objective, double drawdown, int total, int estimate) {
  m_system.Control().optProgress.Update(OptimProgressSettings::Of(m_system.m_analysis), iteration, window,
                                        param, lo, hi, objective, drawdown, total, estimate);
}

OptimizationOutcome SizingOptimizer::Run() { return Run(DefaultOptions()); }

OptimizationOutcome SizingOptimizer::Run(const SizingOptimizerOptions& options) {
  OptimizationOutcome outcome;
  outcome.slidingWindows = m_system.m_analysis.m_optSliding != 0;
  outcome.drawdownLimited = m_system.m_analysis.m_optDDLimitOn != 0;
  // Re-entry through the event processing of a running optimisation must not start another.
  if (g_optimizationRunning.exchange(true)) {
    outcome.end = OptimizationEnd::Refused;
    return outcome;
  }
  RunControl& run = m_system.Control();
  const Sequence& sequence = m_system.m_sequence;
  run.cancel = 0;
  run.cancelKeepBest = 0;
  RunGuard guard(m_system);
  Analysis& a = m_system.m_analysis;
  a.m_useOptimalParams = 0;
  a.m_useSlidingWindow = 0;
  a.m_inSample = 0;

  const bool sliding = a.m_optSliding != 0;
  bool found = false;
  bool aborted = false;
  int failedWindow = 0;
  std::vector<double> windowParams, windowObjectives, windowDrawdowns;

  if (!sliding) {
    ResetProgress();
    a.m_optWindowCount = 0;
    SizingSearch search(m_system, options, YieldToUi, true);
    double param = 0, objective = 0, drawdown = 0;
    found = search.SearchOptimum(param, objective, drawdown) != 0;
    if (run.cancel.load()) aborted = run.cancelKeepBest.load() == 0;
    run.cancel = 0;
  } else {
    const int n = std::max(sequence.m_orderLength, 0);
    const int w = a.m_optWindow;
    WindowPlan plan;
    plan.trades = m_system.Order().TradePositions();
    const int trades = static_cast<int>(plan.trades.size());
    plan.count = std::min(trades, std::max(trades - w + 1, 1));
    // A window longer than the range holds all of its trades.
    plan.length = std::min(w, trades);
    plan.first = sequence.m_firstTrade;
    plan.order.assign(sequence.m_order.begin(),
                      sequence.m_order.begin() + std::min<std::size_t>(n, sequence.m_order.size()));
    if (static_cast<int>(plan.order.size()) < n) plan.count = 0;  // an order shorter than its length
    a.m_optWindowCount = plan.count;
    ResetProgress();

    std::vector<WindowResult> results(static_cast<std::size_t>(std::max(plan.count, 0)));
    if (plan.count <= 0 || plan.length < 1) {
      // No window holds a trade: nothing can be found.
      failedWindow = 1;
    } else {
      const int threads = WindowThreads(m_system, options, plan.count);
      failedWindow = threads > 1 ? RunWindowsInParallel(m_system, options, plan, threads, results)
                                 : RunWindowsHere(m_system, options, plan, results);
    }
    windowParams.resize(results.size());
    windowObjectives.resize(results.size());
    windowDrawdowns.resize(results.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
      windowParams[k] = results[k].param;
      windowObjectives[k] = results[k].objective;
      windowDrawdowns[k] = results[k].drawdown;
    }
    // Keeping the best so far is not offered for sliding windows.
    run.cancelKeepBest = 0;
    aborted = run.cancel.load() != 0;
    run.cancel = 0;
    found = failedWindow == 0;
  }

  if (found && !aborted) {
    StoreOptimum(run.optProgress.m_bestParam, windowParams, run.optProgress.m_bestValue, windowObjectives,
                 run.optProgress.m_bestDrawdown, windowDrawdowns);
    if (sliding) {
      a.m_useOptimalParams = 0;
      a.m_useSlidingWindow = 1;
      a.m_inSample = 1;
    } else {
      a.m_useOptimalParams = 1;
      a.m_useSlidingWindow = 0;
      a.m_inSample = 0;
    }
    guard.KeepSwitch();
    outcome.end = OptimizationEnd::Found;
    return outcome;
  }
  outcome.end = aborted ? OptimizationEnd::Stopped : OptimizationEnd::NotFound;
  if (!aborted) outcome.failedWindow = failedWindow;
  return outcome;
}

void SizingOptimizer::StoreOptimum(double bestParam, const std::vector<double>& windowParams,
                                   double bestObjective, const std::vector<double>& windowObjectives,
                                   double bestDrawdown, const std::vector<double>& windowDrawdowns) {
  Analysis& a = m_system.m_analysis;
  const int method = a.m_sizingMethod;
  if (method < 0 || method >= kSizingMethodCount) return;
  const bool sliding = a.m_optSliding != 0;
  OptimData& r = a.m_optimData[static_cast<std::size_t>(sliding ? kSizingMethodCount + method : method)];
  const int n = std::max(m_system.m_sequence.m_orderLength, 0);
  const int w = a.m_optWindow;

  if (sliding) {
    r.m_windowParam = windowParams;
    r.m_windowObjective = windowObjectives;
    r.m_windowMaxDDPct = windowDrawdowns;
    // The windows run over the trades of the order, but each value belongs to the trade
    // itself (entry = its trade index less the range's first trade), so it follows the trade
    // when the order changes. Costs, additions and withdrawals are not sized: they get none.
    r.m_inSampleParam.assign(static_cast<std::size_t>(n), kNoWindowParam);
    r.m_outOfSampleParam.assign(static_cast<std::size_t>(n), kNoWindowParam);
    const long long windows = static_cast<long long>(windowParams.size());
    const std::vector<int> trades = m_system.Order().TradePositions();
    for (int j = 0; j < static_cast<int>(trades.size()); ++j) {
      const int index = m_system.WindowIndex(trades[static_cast<std::size_t>(j)]);
      if (index < 0 || index >= n) continue;
      const std::size_t t = static_cast<std::size_t>(index);
      const long long in = j < w ? 0 : static_cast<long long>(j) - w + 1;
      if (in >= 0 && in < windows) r.m_inSampleParam[t] = windowParams[static_cast<std::size_t>(in)];
      const long long out = static_cast<long long>(j) - w;
      if (j >= w && out >= 0 && out < windows)
        r.m_outOfSampleParam[t] = windowParams[static_cast<std::size_t>(out)];
    }
  }

  r.m_startingEquity = a.m_startingEquity;
  r.m_futuresMargin = a.m_futuresMargin;
  r.m_futuresSlippage = a.m_futuresSlippage;
  r.m_futuresCommission = a.m_futuresCommission;
  r.m_stockMarginPct = a.m_stockMarginPct;
  r.m_stockSlippage = a.m_stockSlippage;
  r.m_slippagePerTrade = a.m_slippagePerTrade;
  r.m_stockCommission = a.m_stockCommission;
  r.m_commissionPerTrade = a.m_commissionPerTrade;
  r.m_plIncludesCosts = a.m_plIncludesCosts;
  r.m_minSize = a.m_minSize;
  r.m_tradeInUnits = a.m_tradeInUnits;
  r.m_unitSize = a.m_unitSize;
  r.m_maLength = a.m_maLength;
  r.m_eqStopOn = a.m_eqStopOn;
  r.m_eqStopBelow = a.m_eqStopBelow;
  r.m_eqIncreaseOn = a.m_eqIncreaseOn;
  r.m_eqIncreasePct = a.m_eqIncreasePct;
  r.m_eqIncreaseBelow = a.m_eqIncreaseBelow;
  r.m_eqDecreaseOn = a.m_eqDecreaseOn;
  r.m_eqDecreasePct = a.m_eqDecreasePct;
  r.m_eqDecreaseAbove = a.m_eqDecreaseAbove;
  r.m_maType = a.m_maType;
  r.m_winRule = a.m_winRule;
  r.m_lossRule = a.m_lossRule;
  r.m_skipWinsCount = a.m_skipWinsCount;
  r.m_skipWinsTrades = a.m_skipWinsTrades;
  r.m_skipLossesCount = a.m_skipLossesCount;
  r.m_skipLossesTrades = a.m_skipLossesTrades;
  r.m_unitsWinsCount = a.m_unitsWinsCount;
  r.m_unitsWinsDecrease = a.m_unitsWinsDecrease;
  r.m_unitsWinsUnits = a.m_unitsWinsUnits;
  r.m_pctWinsCount = a.m_pctWinsCount;
  r.m_pctWinsDecrease = a.m_pctWinsDecrease;
  r.m_pctWinsPercent = a.m_pctWinsPercent;
  r.m_unitsLossesCount = a.m_unitsLossesCount;
  r.m_unitsLossesDecrease = a.m_unitsLossesDecrease;
  r.m_unitsLossesUnits = a.m_unitsLossesUnits;
  r.m_pctLossesCount = a.m_pctLossesCount;
  r.m_pctLossesDecrease = a.m_pctLossesDecrease;
  r.m_pctLossesPercent = a.m_pctLossesPercent;
  r.m_addLossesCount = a.m_addLossesCount;
  r.m_addLossesUnits = a.m_addLossesUnits;
  r.m_minSizeOn = a.m_minSizeOn;
  r.m_fixedUntilOn = a.m_fixedUntilOn;
  r.m_fixedUntilSize = a.m_fixedUntilSize;
  r.m_fixedUntilEquity = a.m_fixedUntilEquity;

  r.m_objective = a.m_optObjective;
  r.m_ddLimitOn = a.m_optDDLimitOn;
  r.m_maxDDPct = a.m_optMaxDDPct;
  r.m_valid = 1;
  r.m_usedMC = a.m_optUseMC;
  r.m_slidingWindow = a.m_optSliding;
  r.m_mcSamples = a.m_mcSamples;
  r.m_mcConfidence = a.m_mcConfidence;
  r.m_windowLength = w;
  r.m_windowCount = a.m_optWindowCount;
  r.m_tradeCount = n;
  r.m_optimalParam1 = bestParam;
  r.m_bestObjective = bestObjective;
  r.m_bestMaxDDPct = bestDrawdown;

  const std::array<double, 3> own = a.GetMethodParams(method);
  r.m_optimalParam2 = own[1];
  r.m_optimalParam3 = own[2];
}
