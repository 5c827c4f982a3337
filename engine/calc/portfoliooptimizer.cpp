// The sizing optimisation of a portfolio: one main sizing parameter per member, searched
// together by a pattern search over the corners of a box around the best point so far, from
// the members' current values or from a random feasible point.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/calc/optimizer.h"
#include "engine/calc/portfolio.h"
#include "engine/calc/workerpool.h"
#include "engine/model/sizingmethods.h"
#include "platform/sysinfo.h"
#include "platform/uiservices.h"

namespace {

constexpr int kRanges = 5;
constexpr int kMaxPasses = 5000;
constexpr int kRandomStartAttempts = 10;
constexpr int kDrawsPerRange = 200;
// The tolerance rule may end the search only from this pass on.
constexpr int kFirstPassThatMayStop = 10;
// Beyond this many members the corners of one pass cannot be counted.
constexpr int kMaxMembers = 62;
// Random draws are scaled by the generator's own range: this many equal steps from 0 to 1.
constexpr std::int64_t kDrawSteps = (std::int64_t{1} << 53) - 1;

// Methods whose parameter the portfolio optimiser does not search (none, Kelly, optimal f,
// maximum possible) or that name no method.
bool Searchable(int method) {
  const SizingMethod& m = SizingMethodOf(method);
  return IsSizingMethodCode(method) && !m.noParameter && !m.paramFromTrades;
}

bool NonRegularFirst(const MarketSystem& ms) {
  const Sequence& s = ms.m_sequence;
  if (s.m_orderLength <= 0 || s.m_order.empty()) return false;
  const std::int32_t t = s.m_order[0];
  return t >= 0 && t < static_cast<std::int32_t>(s.m_trades.size()) &&
         s.m_trades[static_cast<std::size_t>(t)].m_tradeType != kTradeRegular;
}

// p1, p2, p3 of method m from a member's own file: its settings, replaced by its sliding-window
// values (those of the trade at its last position) or its stored optimum when it uses them.
void MemberFileParams(MarketSystem& ms, int m, double& p1, double& p2, double& p3) {
  p1 = p2 = p3 = 0;
  if (m < 0 || m >= kSizingMethodCount || NonRegularFirst(ms)) return;
  const Analysis& a = ms.m_analysis;
  const std::array<double, 3> own = a.GetMethodParams(m);
  p1 = own[0];
  p2 = own[1];
  p3 = own[2];
  const OptimData& window = a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + m)];
  const OptimData& all = a.m_optimData[static_cast<std::size_t>(m)];
  if (a.m_useSlidingWindow && window.m_valid) {
    p2 = window.m_optimalParam2;
    p3 = window.m_optimalParam3;
    const std::vector<double>& values = a.m_inSample ? window.m_inSampleParam : window.m_outOfSampleParam;
    if (values.empty()) return;
    // The values of the member's last trade, found as its next trade's are.
    const int index = ms.WindowIndex(ms.m_sequence.m_orderLength);
    const auto at = [index](const std::vector<double>& v) {
      return index >= 0 && index < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(index)] : kNoWindowParam;
    };
    double v = at(values);
    if (v == kNoWindowParam) v = at(window.m_inSampleParam);
    p1 = v == kNoWindowParam ? own[0] : v;
  } else if (a.m_useOptimalParams && all.m_valid) {
    p1 = all.m_optimalParam1;
    p2 = all.m_optimalParam2;
    p3 = all.m_optimalParam3;
  }
}

// One trial on any portfolio (the optimised one or a worker's copy): the trial values into the
// members' optimised first parameters, the pass or Monte Carlo analysis, the figures.
double EvaluateOn(Portfolio& pf, const double* x, double& drawdown, const PortfolioOptimizerOptions& options) {
  for (std::size_t i = 0; i < pf.m_members.size(); ++i) {
    const int method = pf.m_memberMethod[i];
    if (Searchable(method)) pf.m_memberSizing[i].m_optParam1[static_cast<std::size_t>(method)] = TradedParameter(method, x[i]);
  }
  const Analysis& a = pf.m_combined.m_analysis;
  if (options.runTrial) {
    options.runTrial(pf);
  } else if (a.m_optUseMC) {
    // On the calling thread: the search waits for every analysis anyway.
    RunPortMonteCarlo(pf, options.monteCarlo);
  } else {
    int code = 0;
    pf.CalcEquity(code);
  }
  drawdown = a.m_optUseMC ? a.m_mcMaxDrawdownPct : a.m_statsAll.m_maxDrawdownPct;
  return SizingObjectiveFigure(a);
}

bool Feasible(const Analysis& a, double objective, double drawdown) {
  return IsFeasibleEvaluation(objective, drawdown, a.m_optDDLimitOn, a.m_optMaxDDPct);
}

// Corner j of the box base +- step: member k takes + when bit (m - 1 - k) of j is set.
void Corner(const std::vector<double>& base, const std::vector<double>& step, std::uint64_t j,
            std::vector<double>& candidate) {
  const std::size_t m = base.size();
  candidate.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    const bool plus = ((j >> (m - 1 - k)) & 1u) != 0;
    candidate[k] = plus ? base[k] + step[k] : base[k] - step[k];
  }
}

struct CornerResult {
  double objective = 0;
  double drawdown = 0;
  bool done = false;
};

// The corners of a pass evaluated at once on worker threads, each with a portfolio copy of its
// own. The calling thread makes one user-interface step per evaluation, so that the dialog
// stays alive and a cancel reaches the workers, which then take no further corner.
class ParallelCorners {
 public:
  ParallelCorners(const Portfolio& master, const PortfolioOptimizerOptions& options, int threads)
      : m_master(master), m_options(options) {
    for (int t = 0; t < threads; ++t) {
      auto copy = std::make_unique<Portfolio>();
      copy->CopyFrom(master);
      copy->m_combined.LeaveOutOfStats(master.m_combined.LeftOutOfStats());
      copy->m_combined.Control().busy = master.m_combined.Control().busy.load();
      m_copies.push_back(std::move(copy));
    }
  }

  // Evaluates corners 0 .. count - 1 of the box; results[j].done tells which were evaluated.
  void Evaluate(const std::vector<double>& base, const std::vector<double>& step, std::uint64_t count,
                std::vector<CornerResult>& results) {
    results.assign(static_cast<std::size_t>(count), CornerResult());
    std::atomic<std::uint64_t> next{0};
    WorkerPool pool;

    const auto work = [&](int worker) {
      Portfolio& copy = *m_copies[static_cast<std::size_t>(worker)];
      std::vector<double> candidate;
      for (;;) {
        const std::uint64_t j = next.fetch_add(1);
        if (j >= count || pool.Stopping() || m_master.m_combined.Control().cancel.load()) break;
        Corner(base, step, j, candidate);
        CornerResult r;
        r.objective = EvaluateOn(copy, candidate.data(), r.drawdown, m_options);
        r.done = true;
        pool.Publish([&] { results[static_cast<std::size_t>(j)] = r; });
        pool.CountEvaluation();
      }
    };

    const int threads = static_cast<int>(std::min<std::uint64_t>(m_copies.size(), count));
    if (pool.Start(threads, work) == 0 && threads > 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no worker thread could be started");
    pool.Drive({}, {}, {});
  }

 private:
  const Portfolio& m_master;
  const PortfolioOptimizerOptions& m_options;
  std::vector<std::unique_ptr<Portfolio>> m_copies;
};

// Worker threads for the corners of a pass: by the option or the processors, never more than
// corners, and no more copies than fit in half the memory still available.
int CornerThreads(const Portfolio& pf, const PortfolioOptimizerOptions& options, std::uint64_t corners) {
  if (pf.m_combined.m_analysis.m_optUseMC) return 1;
  int threads = options.cornerThreads > 0 ? options.cornerThreads : platform::processorCount();
  threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(threads, 1)), corners));
  if (threads <= 1) return 1;
  const std::uint64_t perCopy = MakePortfolioSubject(pf)->CopyBytes();
  const std::uint64_t available = platform::availableMemory();
  if (available != 0 && perCopy > 0)
    threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), available / 2 / perCopy));
  return std::max(threads, 1);
}

// Everything the run changes in the portfolio besides the members' values, put back however it
// ends, also by an exception.
class RunGuard {
 public:
  explicit RunGuard(Portfolio& pf)
      : m_pf(pf),
        m_busy(pf.m_combined.Control().busy.load()),
        m_leftOut(pf.m_combined.LeftOutOfStats()),
        m_usedMonteCarlo(pf.m_combined.m_analysis.m_optUseMC != 0) {
    // Member statistics are left out while the combined system is busy, and the objectives
    // read only the core statistics of all trades.
    pf.m_combined.Control().busy = 1;
    pf.m_combined.LeaveOutOfStats(StatsLeftOut::kDirectionsAndPeriods);
  }
  ~RunGuard() {
    // The Monte Carlo results are those of the last trial, which the portfolio does not use.
    if (m_usedMonteCarlo) ClearMonteCarloCurves(m_pf.m_combined);
    m_pf.m_combined.Control().cancel = 0;
    m_pf.m_combined.Control().cancelKeepBest = 0;
    m_pf.m_combined.Control().busy = m_busy;
    m_pf.m_combined.LeaveOutOfStats(m_leftOut);
    EndSizingOptimization();
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  Portfolio& m_pf;
  std::int32_t m_busy;
  StatsLeftOut m_leftOut;
  bool m_usedMonteCarlo;
};

}  // namespace

void Portfolio::ResetOptimProgress() { m_optProgress.Reset(); }

void Portfolio::UpdateOptimProgress(int iteration, double objective, double drawdown, double mean,
                                    double previousMean, int estimate) {
  const Analysis& a = m_combined.m_analysis;
  PortOptimProgressSettings s;
  s.ddLimitOn = a.m_optDDLimitOn;
  s.maxDDPct = a.m_optMaxDDPct;
  s.tolerance = a.m_optTolerance;
  m_optProgress.Update(s, iteration, objective, drawdown, mean, previousMean, estimate);
}

double Portfolio::EvaluateObjective(const std::vector<double>& x, double& drawdownPct) {
  platform::ui().yield();
  // A Monte Carlo run clears the cancel flag when it starts; a cancel the user asked for in the
  // step of event processing above must outlive it.
  const bool cancelAsked = m_combined.Control().cancel.load() != 0;
  static const PortfolioOptimizerOptions kDefaults;
  std::vector<double> values(x);
  values.resize(m_members.size(), 0.0);
  const double objective = EvaluateOn(*this, values.data(), drawdownPct, m_optOptions ? *m_optOptions : kDefaults);
  if (cancelAsked) m_combined.Control().cancel = 1;
  return objective;
}

void Portfolio::SetSearchRanges(std::vector<MemberSearchRanges>& ranges) const {
  const std::size_t n = m_members.size();
  ranges.assign(n, MemberSearchRanges());
  const double e = m_combined.m_analysis.m_startingEquity;
  for (std::size_t i = 0; i < n; ++i) {
    const int method = m_memberMethod[i];
    const SizingOptimizerRanges& rows = SizingMethodOf(method).optimizer;
    if (!rows.portfolio) continue;
    // The member's own size limit and vehicle, the portfolio's equity shared by every member.
    SizingRangeScales scales = m_members[i].m_analysis.GetRangeScales();
    scales.equity = e;
    scales.members = static_cast<int>(n);
    if (method == kSizingGeneralizedRatio) {
      // The exponent the member's sizing uses now, by its parameter source.
      double g = 0;
      const PortPSData& d = m_memberSizing[i];
      const auto k = static_cast<std::size_t>(kSizingGeneralizedRatio);
      if (m_memberParamSource[i] == ParameterSource::User) {
        g = d.m_userParam2[k];
      } else if (m_memberParamSource[i] == ParameterSource::PortfolioOptimization) {
        g = d.m_optValid[k] ? d.m_optParam2[k] : 0;
      } else if (!NonRegularFirst(m_members[i])) {
        const Analysis& own = m_members[i].m_analysis;
        const OptimData& window = own.m_optimData[static_cast<std::size_t>(kSizingMethodCount) + k];
        const OptimData& all = own.m_optimData[k];
        if (own.m_useSlidingWindow && window.m_valid)
          g = window.m_optimalParam2;
        else if (own.m_useOptimalParams && all.m_valid)
          g = all.m_optimalParam2;
        else
          g = own.m_genRatioExponent;
      }
      scales.ratioExponent = g;
    }
    const SizingSearchBoxes boxes = rows.portfolio(scales);
    ranges[i].lower = boxes.lower;
    ranges[i].upper = boxes.upper;
  }
}

void Portfolio::InitOptimization(std::vector<double>& start, std::vector<MemberSearchRanges>& ranges,
                                 int& rangeNumber) {
  NormaliseMemberArrays();
  ResetOptimProgress();
  SetSearchRanges(ranges);
  const std::size_t n = m_members.size();
  start.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int m = m_memberMethod[i];
    if (m < 0 || m >= kSizingMethodCount) continue;
    const auto k = static_cast<std::size_t>(m);
    PortPSData& d = m_memberSizing[i];
    double p1 = 0, p2 = 0, p3 = 0;
    switch (m_memberParamSource[i]) {
      case ParameterSource::User:
        p1 = d.m_userParam1[k];
        p2 = d.m_userParam2[k];
        p3 = d.m_userParam3[k];
        break;
      case ParameterSource::PortfolioOptimization:
        if (d.m_optValid[k]) {
          p1 = d.m_optParam1[k];
          p2 = d.m_optParam2[k];
          p3 = d.m_optParam3[k];
        }
        break;
      default: MemberFileParams(m_members[i], m, p1, p2, p3); break;
    }
    start[i] = p1;
    d.m_optParam2[k] = p2;
    d.m_optParam3[k] = p3;
  }
  // Every pass of the run reads the optimised values.
  for (std::size_t i = 0; i < n; ++i) {
    m_memberParamSource[i] = ParameterSource::PortfolioOptimization;
    const int m = m_memberMethod[i];
    if (m >= 0 && m < kSizingMethodCount) m_memberSizing[i].m_optValid[static_cast<std::size_t>(m)] = 1;
  }

  rangeNumber = 1;
  std::vector<double> scratch;
  double objective = 0, drawdown = 0;
  int found = 1;
  if (m_combined.m_analysis.m_optStartPoint) {
    double bestAttempt = -999;
    for (int attempt = 1; attempt <= kRandomStartAttempts && !m_combined.Control().cancel.load(); ++attempt) {
      if (FindRandomStart(scratch, objective, drawdown, found, ranges) && objective > bestAttempt) {
        bestAttempt = objective;
        start = scratch;
        rangeNumber = found;
      }
      UpdateOptimProgress(attempt, objective, drawdown, 0, 0, 0);
    }
  } else if (FindRandomStart(scratch, objective, drawdown, found, ranges)) {
    // From the members' own values: the random start only chooses the size of the box.
    rangeNumber = found;
  }
}

int Portfolio::FindRandomStart(std::vector<double>& x, double& objective, double& drawdown, int& rangeNumber,
                               const std::vector<MemberSearchRanges>& ranges) {
  if (!m_optRandom) m_optRandom = std::make_unique<platform::RandomSource>();
  platform::RandomSource& rng = *m_optRandom;
  const std::size_t n = m_members.size();
  const Analysis& a = m_combined.m_analysis;
  std::vector<double> point(n, 0.0);
  for (int r = 0; r < kRanges && !m_combined.Control().cancel.load(); ++r) {
    objective = -999;
    drawdown = 999;
    for (int draw = 0; draw < kDrawsPerRange && !m_combined.Control().cancel.load(); ++draw) {
      platform::ui().yield();
      for (std::size_t i = 0; i < n; ++i) {
        const double lower = i < ranges.size() ? ranges[i].lower[static_cast<std::size_t>(r)] : 0.0;
        const double upper = i < ranges.size() ? ranges[i].upper[static_cast<std::size_t>(r)] : 0.0;
        const double u = static_cast<double>(rng.uniformInt(0, kDrawSteps)) / static_cast<double>(kDrawSteps);
        point[i] = u * (upper - lower) + lower;
      }
      objective = EvaluateObjective(point, drawdown);
      // With a Monte Carlo objective every draw takes long: the window must see time pass.
      m_optProgress.RecordEvaluation(objective, drawdown);
      if (Feasible(a, objective, drawdown)) {
        x = point;
        rangeNumber = r + 1;
        return 1;
      }
    }
  }
  return 0;
}

double Portfolio::AverageRecentBest(std::array<double, 10>& buffer, double value, int pass) {
  std::copy_backward(buffer.begin(), buffer.end() - 1, buffer.end());
  buffer[0] = value;
  const int count = std::clamp(pass + 1, 1, static_cast<int>(buffer.size()));
  double sum = 0;
  for (int k = 0; k < count; ++k) sum += buffer[static_cast<std::size_t>(k)];
  return sum / count;
}

int Portfolio::PatternSearch(std::vector<double>& point, double& bestObjective, double& bestDrawdown,
                             const std::vector<MemberSearchRanges>& ranges, int rangeNumber) {
  const Analysis& a = m_combined.m_analysis;
  const std::size_t m = m_members.size();
  const std::size_t r = static_cast<std::size_t>(std::clamp(rangeNumber - 1, 0, kRanges - 1));
  point.resize(m, 0.0);
  std::vector<double> step(m, 0.0);
  for (std::size_t k = 0; k < m && k < ranges.size(); ++k) step[k] = (ranges[k].upper[r] - ranges[k].lower[r]) * 0.1;
  bestObjective = 0;
  bestDrawdown = 0;
  if (m > static_cast<std::size_t>(kMaxMembers)) return 0;
  const std::uint64_t corners = std::uint64_t{1} << m;

  static const PortfolioOptimizerOptions kDefaults;
  const PortfolioOptimizerOptions& options = m_optOptions ? *m_optOptions : kDefaults;
  std::unique_ptr<ParallelCorners> parallel;
  const int threads = CornerThreads(*this, options, corners);
  if (threads > 1) parallel = std::make_unique<ParallelCorners>(*this, options, threads);

  std::array<double, 10> recent{};
  double previousMean = -999;
  std::vector<double> base, candidate;
  std::vector<CornerResult> results;
  for (int pass = 0; pass < kMaxPasses && !m_combined.Control().cancel.load(); ++pass) {
    base = point;
    bool gain = false;
    const auto consider = [&](const std::vector<double>& c, double objective, double drawdown) {
      if (Feasible(a, objective, drawdown) && objective > bestObjective) {
        bestObjective = objective;
        bestDrawdown = drawdown;
        point = c;
        gain = true;
      }
    };
    if (parallel) {
      // Every corner starts from the same base, so evaluating them at once and taking them in
      // corner order gives what the corners one after the other give.
      parallel->Evaluate(base, step, corners, results);
      for (std::uint64_t j = 0; j < corners && results[static_cast<std::size_t>(j)].done; ++j) {
        Corner(base, step, j, candidate);
        consider(candidate, results[static_cast<std::size_t>(j)].objective, results[static_cast<std::size_t>(j)].drawdown);
      }
    } else {
      for (std::uint64_t j = 0; j < corners && !m_combined.Control().cancel.load(); ++j) {
        Corner(base, step, j, candidate);
        double drawdown = 0;
        const double objective = EvaluateObjective(candidate, drawdown);
        consider(candidate, objective, drawdown);
      }
    }
    const double mean = AverageRecentBest(recent, bestObjective, pass);
    UpdateOptimProgress(pass + 1, bestObjective, bestDrawdown, mean, previousMean, 1);
    const double difference = std::fabs(mean - previousMean);
    const double change = previousMean == 0 ? difference : difference / std::fabs(previousMean);
    const bool settled = change < a.m_optTolerance && pass >= kFirstPassThatMayStop;
    if (!gain)
      for (double& s : step) s /= 2;
    previousMean = mean;
    if (settled) break;
  }
  return Feasible(a, bestObjective, bestDrawdown) ? 1 : 0;
}

void Portfolio::StoreOptimum(const std::vector<double>& point, double bestObjective, double bestDrawdown) {
  NormaliseMemberArrays();
  const Analysis& a = m_combined.m_analysis;
  PortOptData& o = m_optData;
  const std::size_t n = m_members.size();
  o.m_memberCount = static_cast<std::int32_t>(n);
  o.m_memberMethod.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int method = m_memberMethod[i];
    o.m_memberMethod[i] = method;
    // A negative parameter means no position: it is stored as 0.
    if (method >= 0 && method < kSizingMethodCount)
      m_memberSizing[i].m_optParam1[static_cast<std::size_t>(method)] =
          std::max(TradedParameter(method, i < point.size() ? point[i] : 0.0), 0.0);
  }
  o.m_bestObjective = bestObjective;
  o.m_bestMaxDDPct = bestDrawdown;
  o.m_startingEquity = a.m_startingEquity;

  o.m_maLength = a.m_maLength;
  o.m_eqStopOn = a.m_eqStopOn;
  o.m_eqStopBelow = a.m_eqStopBelow;
  o.m_eqIncreaseOn = a.m_eqIncreaseOn;
  o.m_eqIncreasePct = a.m_eqIncreasePct;
  o.m_eqIncreaseBelow = a.m_eqIncreaseBelow;
  o.m_eqDecreaseOn = a.m_eqDecreaseOn;
  o.m_eqDecreasePct = a.m_eqDecreasePct;
  o.m_eqDecreaseAbove = a.m_eqDecreaseAbove;
  o.m_maType = a.m_maType;
  o.m_winRule = a.m_winRule;
  o.m_lossRule = a.m_lossRule;
  o.m_skipWinsCount = a.m_skipWinsCount;
  o.m_skipWinsTrades = a.m_skipWinsTrades;
  o.m_skipLossesCount = a.m_skipLossesCount;
  o.m_skipLossesTrades = a.m_skipLossesTrades;
  o.m_unitsWinsCount = a.m_unitsWinsCount;
  o.m_unitsWinsDecrease = a.m_unitsWinsDecrease;
  o.m_unitsWinsUnits = a.m_unitsWinsUnits;
  o.m_pctWinsCount = a.m_pctWinsCount;
  o.m_pctWinsDecrease = a.m_pctWinsDecrease;
  o.m_pctWinsPercent = a.m_pctWinsPercent;
  o.m_unitsLossesCount = a.m_unitsLossesCount;
  o.m_unitsLossesDecrease = a.m_unitsLossesDecrease;
  o.m_unitsLossesUnits = a.m_unitsLossesUnits;
  o.m_pctLossesCount = a.m_pctLossesCount;
  o.m_pctLossesDecrease = a.m_pctLossesDecrease;
  o.m_pctLossesPercent = a.m_pctLossesPercent;
  o.m_addLossesCount = a.m_addLossesCount;
  o.m_addLossesUnits = a.m_addLossesUnits;
  o.m_minSizeOn = a.m_minSizeOn;
  o.m_fixedUntilOn = a.m_fixedUntilOn;
  o.m_fixedUntilSize = a.m_fixedUntilSize;
  o.m_fixedUntilEquity = a.m_fixedUntilEquity;
  o.m_ignoreMemberCrossover = m_ignoreMemberCrossover;
  o.m_ignoreMemberDependency = m_ignoreMemberDependency;

  o.m_objective = a.m_optObjective;
  o.m_ddLimitOn = a.m_optDDLimitOn;
  o.m_maxDDPct = a.m_optMaxDDPct;
  o.m_valid = 1;
  o.m_usedMC = a.m_optUseMC;
  o.m_mcSamples = a.m_mcSamples;
  o.m_mcConfidence = a.m_mcConfidence;
}

OptimizationOutcome Portfolio::OptimizePositionSizing() { return OptimizePositionSizing(PortfolioOptimizerOptions()); }

OptimizationOutcome Portfolio::OptimizePositionSizing(const PortfolioOptimizerOptions& options) {
  OptimizationOutcome outcome;
  outcome.drawdownLimited = m_combined.m_analysis.m_optDDLimitOn != 0;
  // Re-entry through the event processing of a running optimisation must not start another.
  if (!BeginSizingOptimization()) {
    outcome.end = OptimizationEnd::Refused;
    return outcome;
  }
  NormaliseMemberArrays();
  m_combined.Control().cancel = 0;
  m_combined.Control().cancelKeepBest = 0;
  RunGuard guard(*this);
  m_optOptions = &options;
  // One generator for the whole run, seeded once: every draw of every attempt is new.
  m_optRandom = std::make_unique<platform::RandomSource>(options.seed ? *options.seed : platform::osSeed());
  struct Clear {
    Portfolio& pf;
    ~Clear() {
      pf.m_optOptions = nullptr;
      pf.m_optRandom.reset();
    }
  } clear{*this};

  // What a failed or aborted run gives back.
  struct Remembered {
    std::int32_t source = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    std::int32_t valid = 0;
  };
  const std::size_t n = m_members.size();
  std::vector<Remembered> remembered(n);
  for (std::size_t i = 0; i < n; ++i) {
    remembered[i].source = m_memberParamSource[i];
    const int m = m_memberMethod[i];
    if (m < 0 || m >= kSizingMethodCount) continue;
    const auto k = static_cast<std::size_t>(m);
    const PortPSData& d = m_memberSizing[i];
    remembered[i] = {m_memberParamSource[i], d.m_optParam1[k], d.m_optParam2[k], d.m_optParam3[k], d.m_optValid[k]};
  }
  const auto restore = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      m_memberParamSource[i] = remembered[i].source;
      const int m = m_memberMethod[i];
      if (m < 0 || m >= kSizingMethodCount) continue;
      const auto k = static_cast<std::size_t>(m);
      PortPSData& d = m_memberSizing[i];
      d.m_optParam1[k] = remembered[i].p1;
      d.m_optParam2[k] = remembered[i].p2;
      d.m_optParam3[k] = remembered[i].p3;
      d.m_optValid[k] = remembered[i].valid;
    }
  };

  bool feasible = false;
  bool aborted = false;
  try {
    std::vector<double> point;
    std::vector<MemberSearchRanges> ranges;
    int rangeNumber = 1;
    InitOptimization(point, ranges, rangeNumber);
    double bestObjective = 0, bestDrawdown = 0;
    feasible = PatternSearch(point, bestObjective, bestDrawdown, ranges, rangeNumber) != 0;
    aborted = m_combined.Control().cancel.load() != 0 && m_combined.Control().cancelKeepBest.load() == 0;
    m_combined.Control().cancel = 0;
    if (feasible && !aborted) {
      StoreOptimum(point, bestObjective, bestDrawdown);
      outcome.end = OptimizationEnd::Found;
      return outcome;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  outcome.end = aborted ? OptimizationEnd::Stopped : OptimizationEnd::NotFound;
  return outcome;
}
