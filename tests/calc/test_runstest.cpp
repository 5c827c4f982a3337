// Runs test (Wald and Wolfowitz, "On a test whether two samples are from the same population",
// 1940: runs R, expectation 2WL/K + 1, variance e(e - 1)/(K - 1)) and the normal distribution.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/statsfixture.h"
#include "engine/calc/runstest.h"

using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

// Positions from a pattern: W a win of 100, L a loss of 50, 0 a regular trade of size 0 and
// result 0, C a cost, A an addition.
std::vector<Pos> Pattern(const std::string& pattern) {
  std::vector<Pos> out;
  for (char c : pattern) {
    Pos p;
    switch (c) {
      case 'W': p.pl = 100; break;
      case 'L': p.pl = -50; break;
      case '0': p.pl = 0; p.size = 0; break;
      case 'C': p.pl = 10; p.size = 0; p.type = kTradeCostFee; break;
      case 'A': p.pl = 500; p.size = 0; p.type = kTradeAmountAddWithdraw; break;
    }
    out.push_back(p);
  }
  return out;
}

struct RunsResult {
  int sign = 0, runs = 0, winRuns = 0, lossRuns = 0;
  double confidence = 0, avgWin = 0, avgLoss = 0;
};

RunsResult RunOn(const MarketSystem& ms, int first, int count) {
  RunsResult r;
  ms.RunsTest(first, count, r.sign, r.confidence, r.runs, r.winRuns, r.lossRuns, r.avgWin,
              r.avgLoss);
  return r;
}

struct RunsCase {
  const char* pattern;
  int sign;
  double confidence;  // percent
  int runs, winRuns, lossRuns;
  double avgWin, avgLoss;
};

TEST(RunsTest, WholeRangeCases) {
  const RunsCase cases[] = {
      // K = 4, W = L = 2: e = 2, v = 2/3, d = -1, Z = -1.2247: positive dependency.
      {"WWLL", 1, 77.93, 2, 1, 1, 2, 2},
      // d = +1, Z = +1.2247: negative dependency.
      {"WLWL", -1, 77.93, 4, 2, 2, 1, 1},
      // e = 4/3, v = 2/9, d = 2/3, Z = 1.4142.
      {"WLW", -1, 84.27, 3, 2, 1, 1, 1},
      // Runs exactly as expected (d = 0): no evidence either way.
      {"WL", 1, 0, 2, 1, 1, 1, 1},
      {"WLLW", 1, 0, 3, 2, 1, 1, 2},
      // No losses (or no wins): the statistic is undefined, no test.
      {"WWW", 0, 0, 1, 1, 0, 3, 0},
      {"LLLL", 0, 0, 1, 0, 1, 0, 4},
      // Costs and additions are left out of the sequence and of the gate.
      {"WCWALL", 1, 77.93, 2, 1, 1, 2, 2},
      // A regular trade of size 0 takes part as a loss.
      {"W0WL", -1, 77.93, 4, 2, 2, 1, 1},
      // Fewer than two sized regular trades: no test at all.
      {"W00C", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const RunsCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    MarketSystem ms;
    Fill(ms, 10000, Pattern(c.pattern));
    const RunsResult r = RunOn(ms, 0, ms.m_sequence.m_orderLength);
    EXPECT_EQ(r.sign, c.sign);
    EXPECT_NEAR(r.confidence, c.confidence, 0.005);
    EXPECT_EQ(r.runs, c.runs);
    EXPECT_EQ(r.winRuns, c.winRuns);
    EXPECT_EQ(r.lossRuns, c.lossRuns);
    EXPECT_DOUBLE_EQ(r.avgWin, c.avgWin);
    EXPECT_DOUBLE_EQ(r.avgLoss, c.avgLoss);
  }
}

TEST(RunsTest, RangesReachingPastTheOrderAreCut) {
  MarketSystem ms;
  Fill(ms, 10000, Pattern("WWLL"));
  const RunsResult whole = RunOn(ms, 0, 4);
  const RunsResult past = RunOn(ms, 0, 1000);
  EXPECT_EQ(past.runs, whole.runs);
  EXPECT_DOUBLE_EQ(past.confidence, whole.confidence);
  EXPECT_EQ(RunOn(ms, 2, 1000).runs, 1);  // LL
  EXPECT_EQ(RunOn(ms, -5, 7).runs, 1);    // WW
  EXPECT_EQ(RunOn(ms, 4, 3).runs, 0);
  EXPECT_EQ(RunOn(ms, 0, 0).runs, 0);
}

TEST(DependencyAnalysis, WholeRangeAndWindows) {
  MarketSystem ms;
  Fill(ms, 10000, Pattern("WWLLWLWL"));
  Analysis& a = ms.m_analysis;
  a.m_dependencyWindowsOn = 1;
  a.m_dependencyWindowLength = 4;
  ms.RunDependencyAnalysis();
  EXPECT_EQ(a.m_dependencyDone, 1);
  EXPECT_EQ(a.m_totalRuns, 6);
  EXPECT_EQ(a.m_winRuns, 3);
  EXPECT_EQ(a.m_lossRuns, 3);
  ASSERT_EQ(a.m_dependencyWindowCount, 5);
  ASSERT_EQ(a.m_windowDependency.size(), 5u);
  // WWLL, WLLW, LLWL, LWLW, WLWL
  EXPECT_EQ(a.m_windowDependency, (std::vector<std::int32_t>{1, 1, -1, -1, -1}));
  EXPECT_NEAR(a.m_windowConfidence[0], 77.93, 0.005);
  EXPECT_EQ(a.m_windowConfidence[1], 0);
  EXPECT_NEAR(a.m_windowConfidence[4], 77.93, 0.005);
}

TEST(DependencyAnalysis, WindowLengthsAtTheEdges) {
  {
    SCOPED_TRACE("a window longer than the trades is the whole range");
    MarketSystem ms;
    Fill(ms, 10000, Pattern("WWLL"));
    ms.m_analysis.m_dependencyWindowsOn = 1;
    ms.m_analysis.m_dependencyWindowLength = 10;
    ms.RunDependencyAnalysis();
    ASSERT_EQ(ms.m_analysis.m_dependencyWindowCount, 1);
    EXPECT_EQ(ms.m_analysis.m_windowDependency[0], ms.m_analysis.m_dependencySign);
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_windowConfidence[0], ms.m_analysis.m_dependencyConfidence);
  }
  {
    SCOPED_TRACE("a window length of 0 gives one empty window per trade");
    MarketSystem ms;
    Fill(ms, 10000, Pattern("WWLL"));
    ms.m_analysis.m_dependencyWindowsOn = 1;
    ms.m_analysis.m_dependencyWindowLength = 0;
    ms.RunDependencyAnalysis();
    EXPECT_EQ(ms.m_analysis.m_dependencyWindowCount, 4);
    EXPECT_EQ(ms.m_analysis.m_windowDependency, (std::vector<std::int32_t>{0, 0, 0, 0}));
  }
  {
    SCOPED_TRACE("no trades: zeros and no window");
    MarketSystem ms;
    Fill(ms, 10000, {});
    ms.m_analysis.m_dependencyWindowsOn = 1;
    ms.m_analysis.m_dependencyWindowLength = 3;
    ms.m_analysis.m_dependencySign = 1;
    ms.RunDependencyAnalysis();
    EXPECT_EQ(ms.m_analysis.m_dependencySign, 0);
    EXPECT_EQ(ms.m_analysis.m_dependencyWindowCount, 0);
    EXPECT_TRUE(ms.m_analysis.m_windowDependency.empty());
  }
}

TEST(DependencyAnalysis, WindowsAgreeWithTheTestOfEachWindow) {
  // Windows are counted incrementally; each must equal the plain test of its range. A window
  // holds `w` trades: the costs and additions among them neither count nor move it.
  std::string pattern;
  unsigned seed = 12345;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    const char kinds[] = "WWWLLL0CA";
    pattern += kinds[(seed >> 16) % 9];
  }
  std::vector<int> trades;
  for (int p = 0; p < static_cast<int>(pattern.size()); ++p)
    if (pattern[static_cast<std::size_t>(p)] != 'C' && pattern[static_cast<std::size_t>(p)] != 'A') trades.push_back(p);
  const int n = static_cast<int>(trades.size());
  ASSERT_LT(n, 270);
  MarketSystem ms;
  Fill(ms, 1e6, Pattern(pattern));
  for (int w : {1, 2, 3, 7, 25, n - 1, n, n + 1}) {
    SCOPED_TRACE(w);
    ms.m_analysis.m_dependencyWindowsOn = 1;
    ms.m_analysis.m_dependencyWindowLength = w;
    ms.RunDependencyAnalysis();
    const int count = ms.m_analysis.m_dependencyWindowCount;
    ASSERT_EQ(count, std::min(n, std::max(n - w + 1, 1)));
    for (int i = 0; i < count; ++i) {
      const int first = trades[static_cast<std::size_t>(i)];
      const int last = trades[static_cast<std::size_t>(std::min(i + w, n) - 1)];
      const RunsResult r = RunOn(ms, first, last - first + 1);
      ASSERT_EQ(ms.m_analysis.m_windowDependency[i], r.sign) << i;
      ASSERT_EQ(ms.m_analysis.m_windowConfidence[i], r.confidence) << i;
    }
  }
}

TEST(NormalCdf, CloseToTheExactDistribution) {
  // Exact values from the complementary error function.
  double worst = 0;
  for (int i = -80000; i <= 80000; ++i) {
    const double x = i / 10000.0;
    const double exact = 0.5 * std::erfc(-x / std::sqrt(2.0));
    worst = std::max(worst, std::fabs(NormalCdf(x) - exact));
  }
  EXPECT_LT(worst, 5e-7);
  EXPECT_NEAR(NormalCdf(1.959964), 0.975, 5e-7);
  EXPECT_LT(NormalCdf(-8), 1e-12);
  EXPECT_GT(NormalCdf(8), 1 - 1e-12);
}

}  // namespace
