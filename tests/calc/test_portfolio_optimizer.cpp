// Portfolio sizing optimisation: its progress record on a fake clock, the pattern search on
// scripted objective surfaces (the trial is replaced, so every evaluated point is known), the
// outcomes of whole runs with scripted cancels, and runs over real portfolio passes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "calc/portfoliofixture.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/calc/sizingoptimizer.h"
#include "platform/oledate.h"
#include "support/recordinguiservices.h"

namespace {

using porttest::Day;
using porttest::DatedMember;

constexpr double kMinute = 1.0 / (24 * 60);

class FakeClock {
 public:
  FakeClock() {
    platform::setLocalClock([this] { return m_now; });
  }
  ~FakeClock() { platform::setLocalClock({}); }
  void advanceMinutes(double m) { m_now += m * kMinute; }

 private:
  double m_now = 45000.25;
};

}  // namespace

// ---- Progress record ------------------------------------------------------------------------------

TEST(PortOptimProgress, EstimatesFromHowFastTheChangeOfTheMeanFalls) {
  FakeClock clock;
  PortOptimProgress p;
  p.Reset();
  PortOptimProgressSettings s;
  s.tolerance = 0.001;
  s.ddLimitOn = 1;
  s.maxDDPct = 20;

  // Random-start attempts report without estimating; a drawdown beyond the limit is no best.
  p.Update(s, 1, 40, 30, 0, 0, 0);
  EXPECT_EQ(p.m_iteration, 1);
  EXPECT_EQ(p.m_currentValue, 40);
  EXPECT_EQ(p.m_bestValue, 0);
  p.Update(s, 2, 30, 10, 0, 0, 0);
  EXPECT_EQ(p.m_bestValue, 30);
  EXPECT_EQ(p.m_bestDrawdown, 10);

  // Passes: the mean moved by 10 % at the first and by 5 % one minute later.
  clock.advanceMinutes(1);
  p.Update(s, 1, 50, 12, 110, 100, 1);
  EXPECT_DOUBLE_EQ(p.m_change, 0.1);
  EXPECT_EQ(p.m_remainingValid, 0);  // the change rose from 0: no estimate yet
  clock.advanceMinutes(1);
  p.Update(s, 2, 55, 12, 115.5, 110, 1);
  EXPECT_NEAR(p.m_change, 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(p.m_lastChange, 0.1);
  ASSERT_EQ(p.m_remainingValid, 1);
  // (0.001 - 0.05) / (-0.05 per minute): 0.98 minutes.
  EXPECT_NEAR(p.m_remaining.days() / kMinute, 0.98, 1e-6);
  EXPECT_NEAR(p.m_elapsed.days() / kMinute, 2, 1e-6);

  // The same pass again is no new step; iteration 0 never counts.
  clock.advanceMinutes(1);
  p.Update(s, 2, 56, 12, 200, 100, 1);
  p.Update(s, 0, 57, 12, 300, 100, 1);
  EXPECT_EQ(p.m_iteration, 2);
  EXPECT_NEAR(p.m_change, 0.05, 1e-12);
  EXPECT_EQ(p.m_currentValue, 57);
  // A previous mean of 0 gives the absolute change.
  p.Update(s, 3, 57, 12, 0.5, 0, 1);
  EXPECT_DOUBLE_EQ(p.m_change, 0.5);
}

// ---- Scripted objectives ---------------------------------------------------------------------------

namespace {

using Surface = std::function<double(const std::vector<double>&)>;

// Members of a few undated trades (scripted trials never look at them), each sized by fixed risk
// from its user value.
void Prepare(Portfolio& pf, const std::vector<double>& userValues) {
  std::vector<porttest::MemberTrades> members;
  for (std::size_t i = 0; i < userValues.size(); ++i) members.push_back(porttest::Undated({100, -40, 60}));
  porttest::Build(pf, members, 100000);
  for (std::size_t i = 0; i < userValues.size(); ++i) {
    pf.m_memberMethod[i] = kSizingFixedRisk;
    pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = userValues[i];
  }
  pf.m_combined.m_analysis.m_optObjective = kObjectiveRateOfReturn;
}

// A trial whose figures come from given surfaces over the members' trial values; every
// evaluated point is recorded.
PortfolioOptimizerOptions Scripted(Surface objective, std::vector<std::vector<double>>* evaluated = nullptr,
                                   Surface drawdown = [](const std::vector<double>&) { return 5.0; }) {
  PortfolioOptimizerOptions o;
  o.seed = 42;
  o.cornerThreads = 1;
  o.runTrial = [=](Portfolio& pf) {
    std::vector<double> x;
    for (std::size_t i = 0; i < pf.m_members.size(); ++i)
      x.push_back(pf.m_memberSizing[i].m_optParam1[static_cast<std::size_t>(pf.m_memberMethod[i])]);
    if (evaluated) evaluated->push_back(x);
    PerfStats& st = pf.m_combined.m_analysis.m_statsAll;
    st.m_returnPct = objective(x);
    st.m_maxDrawdownPct = drawdown(x);
  };
  return o;
}

Surface Constant(double v) {
  return [v](const std::vector<double>&) { return v; };
}

// Highest (20,000) at the centre, falling with the square of the distance measured in `scales`
// per member (1 when not given).
Surface Bowl(std::vector<double> centre, std::vector<double> scales = {}) {
  scales.resize(centre.size(), 1.0);
  return [centre, scales](const std::vector<double>& x) {
    double v = 20000;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double d = (x[i] - centre[i]) / scales[i];
      v -= d * d;
    }
    return v;
  };
}

// The first evaluated point with the highest value of `f`, from evaluation `from` on.
std::vector<double> BestSeen(const std::vector<std::vector<double>>& seen, const Surface& f, std::size_t from = 0) {
  std::vector<double> at;
  double best = 0;
  for (std::size_t k = from; k < seen.size(); ++k)
    if (f(seen[k]) > best) {
      best = f(seen[k]);
      at = seen[k];
    }
  return at;
}

}  // namespace

TEST(PortfolioOptimizer, TwoMembersVisitTheCornersInOrderAroundTheCurrentValues) {
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {10, 20});
  std::vector<std::vector<double>> seen;
  ASSERT_EQ(pf.OptimizePositionSizing(Scripted(Constant(7), &seen)).end, OptimizationEnd::Found);

  // One random draw, feasible in the widest range (0 to 100), chooses steps of 10 around the
  // members' own values; member 0 takes the first sign.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_GE(seen[0][0], 0);
  EXPECT_LE(seen[0][0], 100);
  EXPECT_EQ(seen[1], (std::vector<double>{0, 10}));
  EXPECT_EQ(seen[2], (std::vector<double>{0, 30}));
  EXPECT_EQ(seen[3], (std::vector<double>{20, 10}));
  EXPECT_EQ(seen[4], (std::vector<double>{20, 30}));

  // The first corner brought the only gain: eleven passes (the tolerance rule cannot end the
  // search sooner), each further one around (0, 10) with half the step of the one before.
  ASSERT_EQ(seen.size(), 1u + 11 * 4);
  EXPECT_EQ(pf.m_optProgress.m_iteration, 11);
  for (int pass = 1; pass < 11; ++pass) {
    const double step = 10 / std::pow(2.0, pass - 1);
    EXPECT_EQ(seen[static_cast<std::size_t>(1 + 4 * pass)], (std::vector<double>{-step, 10 - step})) << pass;
    EXPECT_EQ(seen[static_cast<std::size_t>(4 + 4 * pass)], (std::vector<double>{step, 10 + step})) << pass;
  }
  // One step of event processing per random draw and one per evaluation.
  EXPECT_EQ(ui.yieldCount, 1 + static_cast<int>(seen.size()));
  // The best point (0, 10) is stored; its negative neighbours never are.
  EXPECT_EQ(pf.m_memberSizing[0].m_optParam1[kSizingFixedRisk], 0);
  EXPECT_EQ(pf.m_memberSizing[1].m_optParam1[kSizingFixedRisk], 10);
}

TEST(PortfolioOptimizer, PatternSearchClimbsToTheBestPointAndStoresIt) {
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {10, 20, 30});
  Analysis& a = pf.m_combined.m_analysis;
  a.m_maLength = 7;
  a.m_eqStopOn = 1;
  a.m_winRule = 3;
  a.m_fixedUntilEquity = 150000;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 25;
  a.m_mcSamples = 321;
  pf.m_ignoreMemberDependency = 1;
  pf.m_memberMethod[2] = kSizingFixedRatio;
  pf.m_memberSizing[2].m_userParam1[kSizingFixedRatio] = 30000;
  pf.m_memberSizing[2].m_userParam2[kSizingFixedRatio] = 3;
  pf.m_memberSizing[2].m_userParam3[kSizingFixedRatio] = 0.5;

  const Surface bowl = Bowl({37, 62, 41000}, {1, 1, 1000});
  std::vector<std::vector<double>> seen;
  ASSERT_EQ(pf.OptimizePositionSizing(Scripted(bowl, &seen)).end, OptimizationEnd::Found);
  // The best evaluation of the pattern search is stored (the random draw came first).
  const std::vector<double> best = BestSeen(seen, bowl, 1);
  ASSERT_EQ(best.size(), 3u);
  EXPECT_NEAR(best[0], 37, 5);
  EXPECT_NEAR(best[1], 62, 5);
  EXPECT_NEAR(best[2], 41000, 5000);
  for (std::size_t i = 0; i < 3; ++i) {
    const int m = pf.m_memberMethod[i];
    EXPECT_EQ(pf.m_memberSizing[i].m_optParam1[static_cast<std::size_t>(m)], best[i]) << i;
    EXPECT_EQ(pf.m_memberParamSource[i], ParameterSource::PortfolioOptimization);
    EXPECT_EQ(pf.m_memberSizing[i].m_optValid[static_cast<std::size_t>(m)], 1);
  }
  // The other parameters keep the start values of their source.
  EXPECT_EQ(pf.m_memberSizing[2].m_optParam2[kSizingFixedRatio], 3);
  EXPECT_EQ(pf.m_memberSizing[2].m_optParam3[kSizingFixedRatio], 0.5);

  const PortOptData& o = pf.m_optData;
  EXPECT_EQ(o.m_valid, 1);
  EXPECT_EQ(o.m_memberCount, 3);
  EXPECT_EQ(o.m_memberMethod, (std::vector<std::int32_t>{kSizingFixedRisk, kSizingFixedRisk, kSizingFixedRatio}));
  EXPECT_EQ(o.m_bestObjective, bowl(best));
  EXPECT_EQ(o.m_bestMaxDDPct, 5);
  EXPECT_EQ(o.m_startingEquity, 100000);
  EXPECT_EQ(o.m_maLength, 7);
  EXPECT_EQ(o.m_eqStopOn, 1);
  EXPECT_EQ(o.m_winRule, 3);
  EXPECT_EQ(o.m_fixedUntilEquity, 150000);
  EXPECT_EQ(o.m_ignoreMemberDependency, 1);
  EXPECT_EQ(o.m_objective, kObjectiveRateOfReturn);
  EXPECT_EQ(o.m_ddLimitOn, 1);
  EXPECT_EQ(o.m_maxDDPct, 25);
  EXPECT_EQ(o.m_usedMC, 0);
  EXPECT_EQ(o.m_mcSamples, 321);
  EXPECT_EQ(pf.m_combined.Control().busy.load(), 0);
  EXPECT_EQ(pf.m_combined.Control().cancel.load(), 0);
}

// Random starts draw from one seeded generator: every attempt a new point inside the widest
// ranges, the best of them the start, and the same seed the same run.
TEST(PortfolioOptimizer, RandomStartsDrawNewPointsFromTheSeededSource) {
  RecordingUiServices ui;
  const auto run = [](std::uint64_t seed, std::vector<std::vector<double>>& seen) {
    Portfolio pf;
    Prepare(pf, {10, 20});
    pf.m_memberMethod[1] = kSizingPercentEquity;
    pf.m_combined.m_analysis.m_optStartPoint = 1;
    PortfolioOptimizerOptions o = Scripted(Bowl({90, 4000}, {1, 100}), &seen);
    o.seed = seed;
    EXPECT_EQ(pf.OptimizePositionSizing(o).end, OptimizationEnd::Found);
    return pf.m_optData.m_bestObjective;
  };
  std::vector<std::vector<double>> first, again, other;
  run(8, first);
  run(8, again);
  run(9, other);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);

  // Ten attempts, each feasible at its first draw: ten different points in 0..100 x 0..5000.
  std::set<std::vector<double>> starts(first.begin(), first.begin() + 10);
  EXPECT_EQ(starts.size(), 10u);
  for (const auto& x : starts) {
    EXPECT_GE(x[0], 0);
    EXPECT_LE(x[0], 100);
    EXPECT_GE(x[1], 0);
    EXPECT_LE(x[1], 5000);
  }
  // The search starts at the best of them.
  const auto best = std::max_element(first.begin(), first.begin() + 10, [](const auto& l, const auto& r) {
    return Bowl({90, 4000}, {1, 100})(l) < Bowl({90, 4000}, {1, 100})(r);
  });
  EXPECT_EQ(first[10][0], (*best)[0] - 10);
  EXPECT_EQ(first[10][1], (*best)[1] - 500);
}

TEST(PortfolioOptimizer, RandomStartTriesNarrowerRangesWhenTheWidestFindsNothing) {
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {1, 1});
  // Feasible only where both values lie below 1: 200 draws from 0..100 rarely give such a point,
  // the narrower ranges ever more often.
  std::vector<std::vector<double>> seen;
  const Surface objective = [](const std::vector<double>& x) { return x[0] < 1 && x[1] < 1 ? 50.0 : -1.0; };
  ASSERT_EQ(pf.OptimizePositionSizing(Scripted(objective, &seen)).end, OptimizationEnd::Found);
  std::size_t draws = 0;
  while (draws < seen.size() && objective(seen[draws]) < 0) ++draws;
  ASSERT_LT(draws, 1000u);
  ASSERT_GE(draws, 200u) << "the widest range found a point at once: choose another seed";
  // Every draw of range r lies in 0 .. its upper bound; the search then moves by a tenth of
  // the range the point was found in.
  const double uppers[] = {100, 50, 25, 10, 5};
  const std::size_t r = draws / 200;
  for (std::size_t k = 0; k <= draws; ++k)
    for (double v : seen[k]) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, uppers[k / 200]);
    }
  EXPECT_DOUBLE_EQ(1 - seen[draws + 1][0], uppers[r] / 10);
  EXPECT_DOUBLE_EQ(1 - seen[draws + 1][1], uppers[r] / 10);
}

TEST(PortfolioOptimizer, NoFeasiblePointRestoresTheMembersAndSaysSo) {
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {10, 20});
  pf.m_memberParamSource[1] = ParameterSource::PortfolioOptimization;
  pf.m_memberSizing[1].m_optParam1[kSizingFixedRisk] = 4;
  pf.m_memberSizing[1].m_optValid[kSizingFixedRisk] = 0;
  const std::vector<PortPSData> before = pf.m_memberSizing;
  EXPECT_EQ(pf.OptimizePositionSizing(Scripted(Constant(-3))).end, OptimizationEnd::NotFound);
  EXPECT_EQ(pf.m_memberParamSource, (std::vector<std::int32_t>{ParameterSource::User, ParameterSource::PortfolioOptimization}));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pf.m_memberSizing[i].m_optParam1, before[i].m_optParam1);
    EXPECT_EQ(pf.m_memberSizing[i].m_optValid, before[i].m_optValid);
  }
  EXPECT_EQ(pf.m_optData.m_valid, 0);
}

TEST(PortfolioOptimizer, CancelRestoresEverythingAndCancelSaveKeepsTheBestSoFar) {
  for (bool keepBest : {false, true}) {
    SCOPED_TRACE(keepBest);
    RecordingUiServices ui;
    Portfolio pf;
    Prepare(pf, {10, 20});
    std::vector<std::vector<double>> seen;
    ui.onYield([&](int n) {
      if (n == 12) {
        pf.m_combined.Control().cancel = 1;
        pf.m_combined.Control().cancelKeepBest = keepBest ? 1 : 0;
      }
    });
    const OptimizationEnd result = pf.OptimizePositionSizing(Scripted(Bowl({70, 80}), &seen)).end;
    // The evaluation under way when the cancel came is the last.
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(pf.m_combined.Control().cancel.load(), 0);
    if (!keepBest) {
      EXPECT_EQ(result, OptimizationEnd::Stopped);
      EXPECT_EQ(pf.m_memberParamSource, (std::vector<std::int32_t>{ParameterSource::User, ParameterSource::User}));
      EXPECT_EQ(pf.m_memberSizing[0].m_optValid[kSizingFixedRisk], 0);
      EXPECT_EQ(pf.m_memberSizing[0].m_optParam1[kSizingFixedRisk], 0);
      EXPECT_EQ(pf.m_optData.m_valid, 0);
    } else {
      EXPECT_EQ(result, OptimizationEnd::Found);
      double best = -1e300;
      std::vector<double> at;
      for (std::size_t k = 1; k < seen.size(); ++k)
        if (Bowl({70, 80})(seen[k]) > best) {
          best = Bowl({70, 80})(seen[k]);
          at = seen[k];
        }
      EXPECT_EQ(pf.m_optData.m_bestObjective, best);
      EXPECT_EQ(pf.m_memberSizing[0].m_optParam1[kSizingFixedRisk], at[0]);
      EXPECT_EQ(pf.m_memberSizing[1].m_optParam1[kSizingFixedRisk], at[1]);
    }
  }
}

TEST(PortfolioOptimizer, ElapsedTimeMovesOnDuringTheSearchForAStartPoint) {
  // Every trial takes a minute on the fake clock and sees the progress as the window would; no
  // draw is feasible and the run is cancelled before the search for a start point ends.
  FakeClock clock;
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {10, 20});
  std::vector<double> elapsedSeen, currentSeen;
  PortfolioOptimizerOptions o = Scripted([](const std::vector<double>& x) { return -x[0] - 1; });
  const auto trial = o.runTrial;
  o.runTrial = [&](Portfolio& p) {
    elapsedSeen.push_back(p.m_optProgress.m_elapsed.days() / kMinute);
    currentSeen.push_back(p.m_optProgress.m_currentValue);
    clock.advanceMinutes(1);
    trial(p);
  };
  ui.onYield([&](int n) {
    if (n == 9) pf.m_combined.Control().cancel = 1;
  });
  EXPECT_EQ(pf.OptimizePositionSizing(o).end, OptimizationEnd::Stopped);

  ASSERT_GE(elapsedSeen.size(), 3u);
  for (std::size_t k = 0; k < elapsedSeen.size(); ++k) EXPECT_NEAR(elapsedSeen[k], static_cast<double>(k), 1e-6) << k;
  const PortOptimProgress& progress = pf.m_optProgress;
  EXPECT_NEAR(progress.m_elapsed.days() / kMinute, static_cast<double>(elapsedSeen.size()), 1e-6);
  // The draws show as the current figures, never as an attempt, a pass or a best.
  EXPECT_LE(currentSeen.back(), -1);
  EXPECT_LE(progress.m_currentValue, -1);
  EXPECT_EQ(progress.m_currentDrawdown, 5);
  EXPECT_EQ(progress.m_iteration, 0);
  EXPECT_EQ(progress.m_bestValue, 0);
  EXPECT_EQ(progress.m_remainingValid, 0);
}

TEST(PortfolioOptimizer, NoSecondOptimisationStartsWhileOneRuns) {
  RecordingUiServices ui;
  Portfolio pf, other;
  Prepare(pf, {10, 20});
  Prepare(other, {5});
  MarketSystem single;
  int refused = 0;
  ui.onYield([&](int n) {
    if (n != 3) return;
    refused += other.OptimizePositionSizing().end == OptimizationEnd::Refused;
    refused += SizingOptimizer(single).Run().end == OptimizationEnd::Refused;
  });
  EXPECT_EQ(pf.OptimizePositionSizing(Scripted(Constant(3))).end, OptimizationEnd::Found);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(other.m_optData.m_valid, 0);
}

// ---- Start values and ranges --------------------------------------------------------------------

TEST(PortfolioOptimizer, SearchRangesFollowEachMembersMethod) {
  Portfolio pf;
  Prepare(pf, {1, 1, 1, 1, 1, 1});
  pf.m_combined.m_analysis.m_startingEquity = 50000;
  const int methods[] = {kSizingFixedUnits, kSizingFixedUnits, kSizingFixedAmount, kSizingGeneralizedRatio,
                         kSizingMaxDrawdown, kSizingConstantValue};
  for (std::size_t i = 0; i < 6; ++i) pf.m_memberMethod[i] = methods[i];
  Analysis& stocks = pf.m_members[1].m_analysis;
  stocks.m_vehicle = 1;
  stocks.m_maxSize = 3000;
  stocks.m_tradeInUnits = 1;
  stocks.m_unitSize = 100;
  pf.m_members[0].m_analysis.m_maxSize = 4000;
  pf.m_members[2].m_analysis.m_vehicle = 1;  // stocks by amount: a tenth
  pf.m_memberSizing[3].m_userParam2[kSizingGeneralizedRatio] = 0.25;

  std::vector<MemberSearchRanges> r;
  pf.SetSearchRanges(r);
  ASSERT_EQ(r.size(), 6u);
  using A = std::array<double, 5>;
  EXPECT_EQ(r[0].upper, (A{4000, 400, 40, 20, 10}));  // futures
  EXPECT_EQ(r[0].lower, (A{0, 0, 0, 0, 0}));
  EXPECT_EQ(r[1].upper, (A{30, 3, 0.3, 0.03, 100}));  // stocks, in units of 100
  // Six members against 50,000, a tenth for stocks sized by amount: A = 30,000.
  EXPECT_EQ(r[2].lower, (A{30, 300, 3000, 6000, 15000}));
  EXPECT_EQ(r[2].upper, (A{30000, 30000, 30000, 30000, 30000}));
  // 2 x 0.25 x 300,000.
  EXPECT_EQ(r[3].upper[0], 150000);
  EXPECT_EQ(r[3].lower[0], 150);
  EXPECT_EQ(r[4].lower, (A{1, 10, 100, 200, 500}));
  EXPECT_EQ(r[4].upper, (A{1000, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(r[5].upper, (A{5000000, 500000, 50000, 5000, 1000}));

  // The exponent of a member-file member is its own, or its stored optimum's when it uses it.
  pf.m_memberParamSource[3] = ParameterSource::MemberFile;
  Analysis& own = pf.m_members[3].m_analysis;
  own.m_genRatioExponent = 0.4;
  pf.SetSearchRanges(r);
  EXPECT_EQ(r[3].upper[0], 2 * 0.4 * 300000);
  own.m_useOptimalParams = 1;
  own.m_optimData[kSizingGeneralizedRatio].m_valid = 1;
  own.m_optimData[kSizingGeneralizedRatio].m_optimalParam2 = 0.1;
  pf.SetSearchRanges(r);
  EXPECT_EQ(r[3].upper[0], 2 * 0.1 * 300000);
  pf.m_memberParamSource[3] = ParameterSource::PortfolioOptimization;
  pf.SetSearchRanges(r);
  EXPECT_EQ(r[3].upper[0], 0);  // no valid optimised exponent
}

TEST(PortfolioOptimizer, StartValuesComeFromEachMembersParameterSource) {
  RecordingUiServices ui;
  Portfolio pf;
  Prepare(pf, {12, 0, 0});
  pf.m_memberMethod[1] = kSizingFixedRatio;
  pf.m_memberParamSource[1] = ParameterSource::MemberFile;
  Analysis& own = pf.m_members[1].m_analysis;
  own.m_fixedRatioDelta = 2500;
  own.m_initialSize = 4;
  own.m_genRatioDeltaFraction = 0.75;
  pf.m_memberMethod[2] = kSizingPercentEquity;
  pf.m_memberParamSource[2] = ParameterSource::MemberFile;
  Analysis& slid = pf.m_members[2].m_analysis;
  slid.m_equityPct = 9;
  slid.m_useSlidingWindow = 1;
  slid.m_inSample = 0;
  OptimData& w = slid.m_optimData[kSizingMethodCount + kSizingPercentEquity];
  w.m_valid = 1;
  w.m_inSampleParam = {1, 2, 3};
  w.m_outOfSampleParam = {kNoWindowParam, 5, kNoWindowParam};  // the last position has none

  std::vector<double> start;
  std::vector<MemberSearchRanges> ranges;
  int rangeNumber = 0;
  pf.InitOptimization(start, ranges, rangeNumber);
  EXPECT_EQ(start[0], 12);
  EXPECT_EQ(start[1], 2500);
  EXPECT_EQ(start[2], 3);  // the in-sample value of the last position
  EXPECT_EQ(pf.m_memberSizing[1].m_optParam2[kSizingFixedRatio], 4);
  EXPECT_EQ(pf.m_memberSizing[1].m_optParam3[kSizingFixedRatio], 0.75);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pf.m_memberParamSource[i], ParameterSource::PortfolioOptimization);
    EXPECT_EQ(pf.m_memberSizing[i].m_optValid[static_cast<std::size_t>(pf.m_memberMethod[i])], 1);
  }
  EXPECT_GE(rangeNumber, 1);
  EXPECT_LE(rangeNumber, 5);
}

// ---- Real portfolio passes ---------------------------------------------------------------------

namespace {

void PrepareReal(Portfolio& pf) {
  porttest::Build(pf,
                  {DatedMember({Day(120, 0, 3), Day(-80, 2, 6), Day(45, 5, 9), Day(-30, 8, 12), Day(200, 11, 15)}),
                   DatedMember({Day(-60, 1, 4), Day(90, 4, 7), Day(-150, 6, 10), Day(75, 9, 14), Day(40, 13, 17)}),
                   DatedMember({Day(30, 3, 5), Day(-45, 7, 11), Day(130, 10, 13), Day(-20, 12, 16)})},
                  20000);
  for (std::size_t i = 0; i < pf.m_members.size(); ++i) {
    pf.m_memberMethod[i] = kSizingFixedRisk;
    pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = 2;
    pf.m_members[i].m_analysis.m_maxSize = 100000;
    for (Trade& t : pf.m_members[i].m_sequence.m_trades.Edit()) {
      t.m_risk = 40;
      t.m_hasRisk = 1;
    }
  }
  Analysis& a = pf.m_combined.m_analysis;
  a.m_optObjective = kObjectiveReturnDDRatio;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 30;
  a.m_optStartPoint = 1;
}

}  // namespace

// The corners of a pass evaluated on copies in parallel give the result of the corners one
// after the other, with one step of event processing per evaluation either way.
TEST(PortfolioOptimizer, ParallelCornersGiveTheSequentialResult) {
  Portfolio sequential, parallel;
  PrepareReal(sequential);
  PrepareReal(parallel);
  PortfolioOptimizerOptions one, four;
  one.seed = four.seed = 17;
  one.cornerThreads = 1;
  four.cornerThreads = 4;
  int yieldsOne = 0, yieldsFour = 0;
  {
    RecordingUiServices ui;
    ASSERT_EQ(sequential.OptimizePositionSizing(one).end, OptimizationEnd::Found);
    yieldsOne = ui.yieldCount;
  }
  {
    RecordingUiServices ui;
    ASSERT_EQ(parallel.OptimizePositionSizing(four).end, OptimizationEnd::Found);
    yieldsFour = ui.yieldCount;
  }
  EXPECT_EQ(yieldsOne, yieldsFour);
  EXPECT_EQ(sequential.m_optData.m_bestObjective, parallel.m_optData.m_bestObjective);
  EXPECT_EQ(sequential.m_optData.m_bestMaxDDPct, parallel.m_optData.m_bestMaxDDPct);
  EXPECT_LE(sequential.m_optData.m_bestMaxDDPct, 30);
  EXPECT_GT(sequential.m_optData.m_bestObjective, 0);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(sequential.m_memberSizing[i].m_optParam1, parallel.m_memberSizing[i].m_optParam1);
  EXPECT_EQ(sequential.m_optProgress.m_iteration, parallel.m_optProgress.m_iteration);

  // The stored optimum is what a pass at those values gives.
  int code = 0;
  ASSERT_EQ(sequential.CalcEquity(code), kPassDone);
  EXPECT_DOUBLE_EQ(sequential.m_combined.m_analysis.m_statsAll.m_returnDrawdownRatio,
                   sequential.m_optData.m_bestObjective);
}

TEST(PortfolioOptimizer, MonteCarloObjectiveRunsTheAnalysisForEveryTrial) {
  RecordingUiServices ui;
  Portfolio pf;
  PrepareReal(pf);
  Analysis& a = pf.m_combined.m_analysis;
  a.m_optUseMC = 1;
  a.m_optStartPoint = 0;
  a.m_optObjective = kObjectiveRateOfReturn;
  a.m_optDDLimitOn = 0;
  a.m_mcSamples = 20;
  PortfolioOptimizerOptions o;
  o.seed = 3;
  o.monteCarlo.seed = 11;
  o.monteCarlo.workers = 2;
  ASSERT_EQ(pf.OptimizePositionSizing(o).end, OptimizationEnd::Found);
  EXPECT_EQ(pf.m_optData.m_usedMC, 1);
  EXPECT_EQ(pf.m_optData.m_mcSamples, 20);
  // The results of the last trial are not the portfolio's.
  EXPECT_EQ(a.m_mcValid, 0);
  EXPECT_TRUE(pf.m_combined.Curve().mcHighEquity.empty());
}

namespace {

// The ten trades of the guide to the sizing methods as one futures member of $50,000 trading a
// fixed size, optimised for net profit under a drawdown limit from the start point asked for.
OptimizationEnd OptimiseGuideMember(Portfolio& pf, double limitPct, int startPoint,
                                    void (*rules)(Analysis&) = nullptr) {
  porttest::Build(pf, {porttest::Undated({900, -400, 300, 600, -200, 500, -400, 700, -300, 100})}, 50000);
  pf.m_members[0].m_analysis.m_maxSize = 5000;
  Analysis& a = pf.m_combined.m_analysis;
  if (rules) rules(a);
  a.m_optObjective = kObjectiveNetProfit;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = limitPct;
  a.m_optStartPoint = startPoint;
  PortfolioOptimizerOptions o;
  o.seed = 5;
  return pf.OptimizePositionSizing(o).end;
}

}  // namespace

// Under a drawdown limit of 3 % only 1 to 4 contracts keep within it, below a tenth of a percent
// of the member's trade size limit, where the narrowest random-start range ends.
TEST(PortfolioOptimizer, FixedSizeFindsTheSizesBelowATenthOfAPercentOfTheLimit) {
  for (const int startPoint : {0, 1}) {
    SCOPED_TRACE(startPoint ? "start at values chosen by the program" : "start at the member's values");
    RecordingUiServices ui;
    Portfolio pf;
    ASSERT_EQ(OptimiseGuideMember(pf, 3, startPoint), OptimizationEnd::Found);
    // The size the pass trades and the summary shows, not a fraction of a contract above it.
    const double size = pf.m_memberSizing[0].m_optParam1[kSizingFixedUnits];
    EXPECT_EQ(size, 4);
    EXPECT_EQ(pf.m_members[0].m_analysis.FormatMethodParams(kSizingFixedUnits, size, 0, 0, 0x0409), "Contracts = 4");
    EXPECT_DOUBLE_EQ(pf.m_optData.m_bestObjective, 4 * 1800);
    EXPECT_NEAR(pf.m_optData.m_bestMaxDDPct, 1600.0 / 53600 * 100, 1e-9);
  }
}

// A rule that resizes by a percentage sizes a fraction of a contract differently from the
// whole contracts below it: the optimum is a whole size whose pass gives the stored figures.
TEST(PortfolioOptimizer, FixedSizeOptimumIsAWholeSizeThatGivesItsFigures) {
  for (const int startPoint : {0, 1}) {
    SCOPED_TRACE(startPoint ? "start at values chosen by the program" : "start at the member's values");
    RecordingUiServices ui;
    Portfolio pf;
    const auto fifthMoreAfterAWin = [](Analysis& a) {
      a.m_winRule = kRulePercentAfterWins;
      a.m_pctWinsCount = 1;
      a.m_pctWinsPercent = 20;
    };
    ASSERT_EQ(OptimiseGuideMember(pf, 8, startPoint, fifthMoreAfterAWin), OptimizationEnd::Found);
    const double size = pf.m_memberSizing[0].m_optParam1[kSizingFixedUnits];
    EXPECT_EQ(size, std::trunc(size));
    ASSERT_EQ(porttest::Pass(pf), kPassDone);
    EXPECT_EQ(pf.m_members[0].Curve().sizes[0], size);
    const Analysis& a = pf.m_combined.m_analysis;
    EXPECT_DOUBLE_EQ(a.m_statsAll.m_netProfit, pf.m_optData.m_bestObjective);
    EXPECT_DOUBLE_EQ(a.m_statsAll.m_maxDrawdownPct, pf.m_optData.m_bestMaxDDPct);
  }
}
