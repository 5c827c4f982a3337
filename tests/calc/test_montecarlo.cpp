// Monte Carlo analysis: the generic run on a small fake subject (percentile reads, seeding,
// worker split, cancel, failures, memory check), then runs of real market systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/simdpaths.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/perfstats.h"

namespace {

// A subject whose pass is cheap and fully determined by the order and one extra draw: equity
// moves by the P/L of each position, and the statistics are spread from the draw, so that
// every result array holds distinct values to select from.
struct FakeBehaviour {
  std::vector<double> profits;       // P/L at each master position
  std::vector<std::int32_t> sizes;   // size at each position (1 when empty)
  double start = 1000;
  bool shuffle = true;
  std::function<void(int pass)> onPass;  // called with the copy's pass number
  bool throwOnCopy = false;
  std::function<void()> onLanes;  // MakeLanes, which then gives no lanes
  bool shuffleAhead = false;      // the workers shuffle their first lanes while the lanes are made
  std::uint64_t laneWorkBytes = 0;  // lanes that run no iteration, with a work of this size
  std::atomic<int> aheadShuffles{0};
  std::atomic<int> copies{0};
  std::mutex orderMutex;
  std::vector<std::vector<int>> ordersSeen;  // filled when recordOrders is set
  bool recordOrders = false;
};

class FakeCopy final : public MonteCarloCopy {
 public:
  explicit FakeCopy(FakeBehaviour& b) : m_b(b) {
    const int n = static_cast<int>(b.profits.size());
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), 0);
    m_equity.assign(n + 1, 0);
    m_sizes = b.sizes.empty() ? std::vector<std::int32_t>(n, 1) : b.sizes;
  }

  void Randomize(platform::RandomSource& rng) override {
    std::iota(m_order.begin(), m_order.end(), 0);  // the master's order
    if (m_b.shuffle)
      for (int i = static_cast<int>(m_order.size()) - 1; i > 0; --i)
        std::swap(m_order[i], m_order[rng.uniformInt(0, i)]);
    m_draw = rng.uniformReal();
  }

  void RunPass() override {
    if (m_b.onPass) m_b.onPass(m_passes);
    ++m_passes;
    m_equity[0] = m_b.start;
    for (std::size_t p = 0; p < m_order.size(); ++p) m_equity[p + 1] = m_equity[p] + m_b.profits[m_order[p]];
    if (m_b.recordOrders) {
      std::lock_guard<std::mutex> lock(m_b.orderMutex);
      m_b.ordersSeen.push_back(m_order);
    }
    // Every statistic gets its own spread of the draw; the profit factor is undefined in a
    // tenth of the iterations.
    int k = 0;
    m_stats.ForEachScalar([&](const char*, auto& field) {
      using T = std::decay_t<decltype(field)>;
      if constexpr (std::is_same_v<T, double>) field = m_draw * (k + 1) - k;
      if constexpr (std::is_same_v<T, std::int32_t>) field = static_cast<std::int32_t>(m_draw * 1000) + k;
      ++k;
    });
    m_stats.m_netProfit = m_equity.back() - m_b.start + m_draw;
    if (m_draw < 0.1) m_stats.m_profitFactor = std::nan("");
  }

  MonteCarloPassView Results() const override {
    return {m_equity.data(), static_cast<std::int32_t>(m_equity.size()), m_sizes.data(),
            static_cast<std::int32_t>(m_sizes.size()), &m_stats};
  }

 private:
  FakeBehaviour& m_b;
  std::vector<int> m_order;
  std::vector<double> m_equity;
  std::vector<std::int32_t> m_sizes;
  PerfStats m_stats;
  double m_draw = 0;
  int m_passes = 0;
};

// Lanes that leave every iteration to the copies, with a work as large as asked.
class FakeLanes final : public MonteCarloLanes {
 public:
  explicit FakeLanes(std::uint64_t workBytes) : m_workBytes(workBytes) {}
  unsigned Run(MonteCarloLaneWork&, platform::RandomSource*, double*) const override { return 0; }
  MonteCarloPassView Results(const MonteCarloLaneWork&, int) const override { return {}; }
  std::uint64_t WorkBytes(bool) const override { return m_workBytes; }

 private:
  std::uint64_t m_workBytes;
};

class FakeSubject final : public MonteCarloSubject {
 public:
  explicit FakeSubject(FakeBehaviour& b) : m_b(b) {}
  int PositionCount() const override { return static_cast<int>(m_b.profits.size()); }
  std::uint64_t CopyBytes() const override { return 1000 + 100 * m_b.profits.size(); }
  std::unique_ptr<MonteCarloCopy> MakeCopy() const override {
    if (m_b.throwOnCopy) throw std::bad_alloc();
    ++m_b.copies;
    return std::make_unique<FakeCopy>(m_b);
  }
  std::unique_ptr<MonteCarloLanes> MakeLanes() const override {
    if (m_b.onLanes) m_b.onLanes();
    if (m_b.laneWorkBytes > 0) return std::make_unique<FakeLanes>(m_b.laneWorkBytes);
    return nullptr;
  }
  bool ShuffleLanesAhead(MonteCarloLaneWork& work, platform::RandomSource*) const override {
    if (!m_b.shuffleAhead) return false;
    ++m_b.aheadShuffles;
    work.shuffledAhead = true;
    return true;
  }
  std::uint64_t LanesAheadBytes() const override { return m_b.shuffleAhead ? 1000 : 0; }

 private:
  FakeBehaviour& m_b;
};

std::vector<double> Profits(int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back((i % 3 == 0 ? -1.0 : 1.0) * (10 + i));
  return v;
}

// Thirty steps of one and two of two, from an equity of -12: zero only after the 10th to 12th
// step, after as many steps of two as make up the rest.
std::vector<double> ZeroInPartOfATile() {
  std::vector<double> v(32, 1.0);
  v[5] = v[20] = 2;
  return v;
}

// Steps from -1,000,000 to 1,000,000 in the order of a xorshift sequence.
std::vector<double> Scattered(int n) {
  std::vector<double> v;
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    v.push_back(static_cast<double>(x % 2000001) - 1000000);
  }
  return v;
}

MonteCarloOutcome RunFake(FakeBehaviour& b, MonteCarloSettings s, MonteCarloOptions o,
                      const std::atomic<std::int32_t>* cancel = nullptr) {
  static const std::atomic<std::int32_t> notCancelled{0};
  FakeSubject subject(b);
  MonteCarloRun run(subject, s, cancel ? *cancel : notCancelled, o);
  return run.Execute();
}

MonteCarloOptions Seeded(std::uint64_t seed, int workers) {
  MonteCarloOptions o;
  o.seed = seed;
  o.workers = workers;
  return o;
}

void ExpectSameBits(const MonteCarloOutcome& a, const MonteCarloOutcome& b) {
  ASSERT_EQ(a.status, MonteCarloOutcome::kDone);
  ASSERT_EQ(b.status, MonteCarloOutcome::kDone);
  const auto same = [](const auto& x, const auto& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
  };
  EXPECT_TRUE(same(a.results, b.results));
  EXPECT_TRUE(same(a.levelReturnPct, b.levelReturnPct));
  EXPECT_TRUE(same(a.levelMaxDDPct, b.levelMaxDDPct));
  EXPECT_TRUE(same(a.levelReturnDD, b.levelReturnDD));
  EXPECT_TRUE(same(a.levelModSharpe, b.levelModSharpe));
  EXPECT_TRUE(same(a.highEquity, b.highEquity));
  EXPECT_TRUE(same(a.lowEquity, b.lowEquity));
  EXPECT_TRUE(same(a.medianEquity, b.medianEquity));
  EXPECT_EQ(a.fallProbability, b.fallProbability);
  EXPECT_EQ(a.riseProbability, b.riseProbability);
}

}  // namespace

TEST(MonteCarloPercentile, IndexIsTruncatedAndClamped) {
  struct Case {
    double x;
    int n;
    int index;
  } cases[] = {
      {95, 500, 474}, {5, 500, 24}, {50, 500, 249}, {100, 500, 499},  // N = 500, c = 95
      {95, 1, 0},     {5, 1, 0},    {50, 1, 0},     {100, 1, 0},      // one iteration
      {0, 10, 0},     {5, 10, 0},   {99.9, 10, 8},  {150, 10, 9},     // clamped at both ends
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonteCarloPercentileIndex(c.x, c.n), c.index) << c.x << "% of " << c.n;
}

// The run must give what a full sort of every array would give, read at the percentile
// indices; the reference replays every iteration on one copy from the same per-iteration seed.
TEST(MonteCarloRunTest, SelectionMatchesFullSortOfEveryIteration) {
  FakeBehaviour b;
  b.profits = Profits(12);
  MonteCarloSettings s;
  s.iterations = 237;
  s.confidence = 90;
  s.firstEquity = 1000;
  const std::uint64_t seed = 42;
  const MonteCarloOutcome out = RunFake(b, s, Seeded(seed, 4));
  ASSERT_EQ(out.status, MonteCarloOutcome::kDone);

  FakeCopy copy(b);
  std::vector<std::vector<double>> perPosition(12);
  std::vector<std::vector<double>> stats(kMcStatisticCount);
  for (int i = 0; i < s.iterations; ++i) {
    platform::RandomSource rng(platform::deriveSeed(seed, i));
    copy.Randomize(rng);
    copy.RunPass();
    const MonteCarloPassView v = copy.Results();
    for (int p = 0; p < 12; ++p) perPosition[p].push_back(v.equity[p + 1]);
    const PerfStats& ps = *v.stats;
    const double row[kMcStatisticCount] = {
        ps.m_netProfit, ps.m_finalEquity, ps.m_returnPct, ps.m_profitFactor, ps.m_largestWin,
        ps.m_largestWinPct, ps.m_averageWin, ps.m_averageWinPct, ps.m_largestLoss,
        ps.m_largestLossPct, ps.m_averageLoss, ps.m_averageLossPct, ps.m_winLossRatio,
        ps.m_winLossRatioPct, ps.m_averageTrade, ps.m_averageTradePct, ps.m_tradeStdDev,
        ps.m_tradeStdDevPct, double(ps.m_maxSize), double(ps.m_minSize), double(ps.m_averageSize),
        ps.m_maxDrawdown, ps.m_maxDrawdownPct, ps.m_averageDrawdown, ps.m_averageDrawdownPct,
        ps.m_returnDrawdownRatio, ps.m_modifiedSharpe, double(ps.m_maxConsecutiveWins),
        double(ps.m_maxConsecutiveLosses)};
    for (int k = 0; k < kMcStatisticCount; ++k) stats[k].push_back(row[k]);
  }

  // Descending except the deviations, drawdowns and losing streaks; an undefined value sorts
  // last, as the least favourable.
  const std::set<int> ascending = {kMcTradeStdDev,     kMcTradeStdDevPct,       kMcMaxDrawdown,
                                   kMcMaxDrawdownPct,  kMcAverageDrawdown,      kMcAverageDrawdownPct,
                                   kMcMaxConsecutiveLosses};
  const int ci = MonteCarloPercentileIndex(90, s.iterations);
  for (int k = 0; k < kMcStatisticCount; ++k) {
    std::vector<double> a = stats[k];
    const bool up = ascending.count(k) > 0;
    std::sort(a.begin(), a.end(), [up](double x, double y) {
      if (std::isnan(x)) return false;
      if (std::isnan(y)) return true;
      return up ? x < y : x > y;
    });
    if (std::isnan(a[ci]))
      EXPECT_TRUE(std::isnan(out.results[k])) << "statistic " << k;
    else
      EXPECT_EQ(out.results[k], a[ci]) << "statistic " << k;
    for (int l = 0; l < 16; ++l) {
      const double want = a[MonteCarloPercentileIndex(kMonteCarloLevels[l], s.iterations)];
      if (k == kMcReturnPct) {
        EXPECT_EQ(out.levelReturnPct[l], want);
      }
      if (k == kMcMaxDrawdownPct) {
        EXPECT_EQ(out.levelMaxDDPct[l], want);
      }
      if (k == kMcReturnDrawdownRatio) {
        EXPECT_EQ(out.levelReturnDD[l], want);
      }
      if (k == kMcModifiedSharpe) {
        EXPECT_EQ(out.levelModSharpe[l], want);
      }
    }
  }
  EXPECT_GT(std::count_if(stats[kMcProfitFactor].begin(), stats[kMcProfitFactor].end(),
                          [](double v) { return std::isnan(v); }),
            0)
      << "the fixture should hold undefined profit factors";

  ASSERT_EQ(out.lowEquity.size(), 13u);
  EXPECT_EQ(out.lowEquity[0], 1000);
  EXPECT_EQ(out.highEquity[0], 1000);
  EXPECT_EQ(out.medianEquity[0], 1000);
  for (int p = 0; p < 12; ++p) {
    std::vector<double> a = perPosition[p];
    std::sort(a.begin(), a.end(), std::greater<double>());
    EXPECT_EQ(out.lowEquity[p + 1], a[ci]) << p;
    EXPECT_EQ(out.highEquity[p + 1], a[MonteCarloPercentileIndex(10, s.iterations)]) << p;
    EXPECT_EQ(out.medianEquity[p + 1], a[MonteCarloPercentileIndex(50, s.iterations)]) << p;
  }
}

// Runs read their curves without a full selection: short ones eight positions at a time from
// sorted runs of their values, long ones within bands around where the values lay at the
// position before, or from a histogram of the values' bits. Whatever the values, each point
// must still be the value a full sort places there, to the sign of a zero.
TEST(MonteCarloRunTest, LongRunCurvesMatchFullSortOfEveryIteration) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double start;
    std::vector<double> profits;
  };
  const Case cases[] = {
      {"spread", 1000, Profits(40)},
      {"few distinct values", 5, {1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1, -1}},
      {"below zero", -500, Profits(30)},
      {"infinite", 100, {5, -3, inf, 2, 7, -1, 4}},
      {"minus infinite", 100, {5, -3, 2, -inf, 7, -1, 4}},
      {"negative zeros", -0.0, {0.0, -0.0, -0.0, 0.0, 3, -0.0, -3, 0.0}},
      // Curves that leap from one position to the next, so that where a value lay at one
      // position says little about where it lies at the next.
      {"leaps", 1000, {1, 2, -1, 5e6, 3, -4e6, 2, 1, -2, 1e-9, 7e8, -3, 4, -7e8, 2, 3, 1, -1}},
      {"not a number", 100, {5, -3, inf, 2, 7, -inf, 4, 1, -2, 3}},
      // Enough positions that each thread reads runs of several tiles, the guess carrying from
      // one tile to the next, and a last tile narrower than a block of eight.
      {"many tiles", 1000, Profits(390)},
      // Equity reaches zero in some iterations at positions 9 to 11 (from 0) only: of the first
      // tile, the eight positions holding a zero are read one by one and the eight before them
      // together.
      {"zero in part of a tile", -12, ZeroInPartOfATile()},
      // Steps drawn widely, so that a position's values come in no order: each exchange of the
      // sorted runs gets some columns whose values it has to swap.
      {"scattered", 1e6, Scattered(1000)},
  };
  for (const Case& c : cases) {
    // Counts read eight positions at a time (from within one run of 16 to runs merged up to 128,
    // most with a last block of eight part full), and counts read a position at a time.
    for (const int iterations : {5, 37, 100, 130, 200, 255, 600, 1500}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(iterations);
      FakeBehaviour b;
      b.profits = c.profits;
      b.start = c.start;
      MonteCarloSettings s;
      s.iterations = iterations;
      s.confidence = 93;
      s.firstEquity = c.start;
      const std::uint64_t seed = 8;
      const MonteCarloOutcome out = RunFake(b, s, Seeded(seed, 3));
      ASSERT_EQ(out.status, MonteCarloOutcome::kDone);

      const std::size_t n = c.profits.size();
      FakeCopy copy(b);
      std::vector<std::vector<double>> perPosition(n);
      for (int i = 0; i < s.iterations; ++i) {
        platform::RandomSource rng(platform::deriveSeed(seed, i));
        copy.Randomize(rng);
        copy.RunPass();
        const MonteCarloPassView v = copy.Results();
        for (std::size_t p = 0; p < n; ++p) perPosition[p].push_back(v.equity[p + 1]);
      }
      ASSERT_EQ(out.lowEquity.size(), n + 1);
      for (std::size_t p = 0; p < n; ++p) {
        std::vector<double> a = perPosition[p];
        // An undefined value sorts last, as the least favourable.
        std::sort(a.begin(), a.end(), [](double x, double y) { return !std::isnan(x) && (std::isnan(y) || x > y); });
        // Zeros of both signs compare equal, and a sort may place either where both lie; where
        // the position holds zeros of one sign only, that is the sign.
        const auto holdsZero = [&a](bool negative) {
          return std::any_of(a.begin(), a.end(), [negative](double v) { return v == 0 && std::signbit(v) == negative; });
        };
        const bool bothZeros = holdsZero(true) && holdsZero(false);
        const auto same = [bothZeros](double x, double y) {
          if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
          return x == y && (x != 0 || bothZeros || std::signbit(x) == std::signbit(y));
        };
        EXPECT_PRED2(same, out.lowEquity[p + 1], a[MonteCarloPercentileIndex(93, s.iterations)]) << p;
        EXPECT_PRED2(same, out.highEquity[p + 1], a[MonteCarloPercentileIndex(7, s.iterations)]) << p;
        EXPECT_PRED2(same, out.medianEquity[p + 1], a[MonteCarloPercentileIndex(50, s.iterations)]) << p;
      }
    }
  }
}

TEST(MonteCarloRunTest, SameSeedGivesSameBitsOnAnyWorkerCount) {
  FakeBehaviour b;
  b.profits = Profits(30);
  MonteCarloSettings s;
  s.iterations = 501;
  s.fallTestOn = 1;
  s.fallTrades = 5;
  s.fallPercent = 2;
  s.riseTestOn = 1;
  s.riseTrades = 10;
  s.risePercent = 1;
  s.startingEquity = 1000;
  const MonteCarloOutcome one = RunFake(b, s, Seeded(7, 1));
  EXPECT_EQ(one.workers, 1);
  for (int workers : {2, 3, 8, 64}) {
    SCOPED_TRACE(workers);
    const MonteCarloOutcome many = RunFake(b, s, Seeded(7, workers));
    EXPECT_EQ(many.workers, workers);
    ExpectSameBits(one, many);
  }
  const MonteCarloOutcome other = RunFake(b, s, Seeded(8, 8));
  EXPECT_NE(one.medianEquity, other.medianEquity) << "the seed must matter";
}

// Workers that shared one generator stream, or iterations that reshuffled the previous
// iteration's order, would repeat orders; independent per-iteration streams practically never do.
TEST(MonteCarloRunTest, IterationsDrawDistinctOrders) {
  FakeBehaviour b;
  b.profits = Profits(20);
  b.recordOrders = true;
  MonteCarloSettings s;
  s.iterations = 2000;
  RunFake(b, s, Seeded(3, 8));
  ASSERT_EQ(b.ordersSeen.size(), 2000u);
  std::set<std::vector<int>> distinct(b.ordersSeen.begin(), b.ordersSeen.end());
  EXPECT_EQ(distinct.size(), 2000u);
}

TEST(MonteCarloRunTest, FewIterationsOrNoPositions) {
  FakeBehaviour b;
  b.profits = Profits(5);
  MonteCarloSettings s;

  s.iterations = 3;  // fewer iterations than workers: no idle workers are started
  const MonteCarloOutcome three = RunFake(b, s, Seeded(5, 8));
  EXPECT_EQ(three.workers, 3);
  ExpectSameBits(three, RunFake(b, s, Seeded(5, 1)));

  for (int samples : {1, 0, -4}) {  // a count below one runs one iteration
    s.iterations = samples;
    b.copies = 0;
    const MonteCarloOutcome single = RunFake(b, s, Seeded(5, 8));
    ASSERT_EQ(single.status, MonteCarloOutcome::kDone);
    EXPECT_EQ(single.workers, 1);
    EXPECT_EQ(b.copies.load(), 1);
    // With one iteration every level reads it.
    EXPECT_EQ(single.levelReturnPct.front(), single.levelReturnPct.back());
  }

  FakeBehaviour empty;
  s.iterations = 50;
  const MonteCarloOutcome none = RunFake(empty, s, Seeded(5, 4));
  ASSERT_EQ(none.status, MonteCarloOutcome::kDone);
  EXPECT_TRUE(none.highEquity.empty());
  EXPECT_TRUE(none.lowEquity.empty());
  EXPECT_TRUE(none.medianEquity.empty());
  EXPECT_NE(none.results[kMcReturnPct], 0) << "the results are merged without positions";
}

// Equity 1000, then after each position: 950 (size 0), 800, 800 (size 0), 920, 1100.
TEST(MonteCarloRunTest, FallAndRiseTestsReadTheKthSizedPosition) {
  FakeBehaviour b;
  b.profits = {-50, -150, 0, 120, 180};
  b.sizes = {0, 1, 0, 1, 1};
  b.shuffle = false;
  struct Case {
    int fallOn;
    double percent;
    int trades;
    double probability;
  } cases[] = {
      {1, 10, 1, 100},  // first sized position: 800, a fall of 20 percent
      {1, 20, 1, 100},  // exactly the threshold counts
      {1, 25, 1, 0},
      {1, 5, 2, 100},   // 920: 8 percent
      {1, 10, 2, 0},    // the deeper dip before the second sized trade does not count
      {1, 0, 4, 0},     // fewer sized positions than K never count
      {1, 0, 0, 0},     // nor does K of 0
      {0, 10, 3, 100},  // rise: 1100 is 10 percent up
      {0, 11, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fallOn << " " << c.percent << " " << c.trades);
    MonteCarloSettings s;
    s.iterations = 10;
    s.startingEquity = 1000;
    (c.fallOn ? s.fallTestOn : s.riseTestOn) = 1;
    (c.fallOn ? s.fallPercent : s.risePercent) = c.percent;
    (c.fallOn ? s.fallTrades : s.riseTrades) = c.trades;
    const MonteCarloOutcome out = RunFake(b, s, Seeded(1, 3));
    ASSERT_EQ(out.status, MonteCarloOutcome::kDone);
    const auto& probability = c.fallOn ? out.fallProbability : out.riseProbability;
    ASSERT_TRUE(probability.has_value());
    EXPECT_EQ(*probability, c.probability);
    EXPECT_FALSE((c.fallOn ? out.riseProbability : out.fallProbability).has_value())
        << "a test that is off leaves its probability alone";
  }
}

TEST(MonteCarloRunTest, CancelStopsEveryWorkerWithoutMerging) {
  FakeBehaviour b;
  b.profits = Profits(10);
  std::atomic<std::int32_t> cancel{0};
  std::atomic<int> passes{0};
  b.onPass = [&](int) {
    if (++passes == 40) cancel = 1;
  };
  MonteCarloSettings s;
  s.iterations = 100000;
  const MonteCarloOutcome out = RunFake(b, s, Seeded(2, 4), &cancel);
  EXPECT_EQ(out.status, MonteCarloOutcome::kCancelled);
  EXPECT_TRUE(out.error.empty());
  EXPECT_TRUE(out.highEquity.empty());
  EXPECT_LT(passes.load(), 1000) << "workers stop at their next iteration";
}

// The lanes are made while the workers map in the store; no worker takes an iteration before
// they are made, refused or cancelled.
TEST(MonteCarloRunTest, WorkersWaitForTheLanesWhateverBecomesOfThem) {
  MonteCarloSettings s;
  s.iterations = 300;
  // Whatever the lanes did, the run gives what it gives one iteration at a time, on copies.
  const auto expectOneAtATime = [&s](const MonteCarloOutcome& out) {
    FakeBehaviour alone;
    alone.profits = Profits(40);
    MonteCarloOptions o = Seeded(8, 4);
    o.sideBySide = false;
    ExpectSameBits(out, RunFake(alone, s, o));
  };
  {
    SCOPED_TRACE("lanes that take a while, then are refused");
    FakeBehaviour b;
    b.profits = Profits(40);
    int copiesMeanwhile = -1;
    b.onLanes = [&b, &copiesMeanwhile] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      copiesMeanwhile = b.copies.load();
      throw std::bad_alloc();
    };
    const MonteCarloOutcome refused = RunFake(b, s, Seeded(8, 4));
    EXPECT_EQ(copiesMeanwhile, 0);
    expectOneAtATime(refused);
  }
  // The blocks the workers took while the lanes were made are run once each: by the worker that
  // took it, on a copy where the lanes are refused, or by another where the lanes' work leaves
  // room for fewer workers.
  const struct {
    const char* name;
    std::uint64_t laneWorkBytes;  // none: no lanes
    int passWorkers;
  } aheadCases[] = {{"orders shuffled ahead, then the lanes refused", 0, 4},
                    {"orders shuffled ahead by workers that then run no passes", std::uint64_t{64} << 20, 1}};
  for (const auto& c : aheadCases) {
    SCOPED_TRACE(c.name);
    FakeBehaviour b;
    b.profits = Profits(40);
    b.shuffleAhead = true;
    b.recordOrders = true;
    b.laneWorkBytes = c.laneWorkBytes;
    b.onLanes = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    const MonteCarloOutcome out = RunFake(b, s, Seeded(8, 4));
    EXPECT_EQ(out.passWorkers, c.passWorkers);
    EXPECT_GT(b.aheadShuffles.load(), 1);
    EXPECT_EQ(b.ordersSeen.size(), static_cast<std::size_t>(s.iterations));
    expectOneAtATime(out);
  }
  {
    SCOPED_TRACE("a cancel while the lanes are made");
    FakeBehaviour b;
    b.profits = Profits(40);
    std::atomic<std::int32_t> cancel{0};
    b.onLanes = [&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancel = 1;
    };
    const MonteCarloOutcome out = RunFake(b, s, Seeded(8, 4), &cancel);
    EXPECT_EQ(out.status, MonteCarloOutcome::kCancelled);
    EXPECT_EQ(b.copies.load(), 0);
  }
}

TEST(MonteCarloRunTest, AWorkerThatFailsFailsTheRunAndStopsTheOthers) {
  FakeBehaviour b;
  b.profits = Profits(10);
  std::atomic<int> passes{0};
  b.onPass = [&](int pass) {
    ++passes;
    if (pass == 5) throw std::runtime_error("pass broke");
  };
  MonteCarloSettings s;
  s.iterations = 100000;
  const MonteCarloOutcome out = RunFake(b, s, Seeded(2, 4));
  EXPECT_EQ(out.status, MonteCarloOutcome::kFailed);
  EXPECT_EQ(out.error, "pass broke");
  EXPECT_TRUE(out.medianEquity.empty());
  EXPECT_LT(passes.load(), 1000);

  FakeBehaviour noCopy;
  noCopy.profits = Profits(10);
  noCopy.throwOnCopy = true;
  EXPECT_EQ(RunFake(noCopy, s, Seeded(2, 4)).status, MonteCarloOutcome::kFailed);
}

TEST(MonteCarloRunTest, MemoryIsCheckedBeforeAnythingIsAllocated) {
  FakeBehaviour b;
  b.profits = Profits(100);
  MonteCarloSettings s;
  s.iterations = 1000;
  static const std::atomic<std::int32_t> notCancelled{0};
  FakeSubject subject(b);

  // The per-position and per-iteration arrays, the curves and one copy per worker.
  MonteCarloOptions o = Seeded(1, 8);
  MonteCarloRun probe(subject, s, notCancelled, o);
  const std::uint64_t shared = probe.BytesNeeded(0);
  const std::uint64_t perWorker = probe.BytesNeeded(1) - shared;
  EXPECT_GE(shared, (100u + 29u) * 1000u * sizeof(double));
  EXPECT_GE(perWorker, subject.CopyBytes());

  struct Case {
    std::uint64_t budget;
    int workers;
  } cases[] = {
      {shared + 8 * perWorker, 8},
      {shared + 3 * perWorker + perWorker / 2, 3},  // fewer workers when memory is short
      {shared + perWorker, 1},
      {shared + perWorker - 1, 0},
      {1000, 0},
  };
  for (const Case& c : cases) {
    o.memoryBudget = c.budget;
    MonteCarloRun run(subject, s, notCancelled, o);
    EXPECT_EQ(run.PlanWorkers(), c.workers) << c.budget;
    b.copies = 0;
    const MonteCarloOutcome out = run.Execute();
    EXPECT_EQ(out.status, c.workers > 0 ? MonteCarloOutcome::kDone : MonteCarloOutcome::kFailed);
    EXPECT_EQ(out.workers, c.workers);
    EXPECT_EQ(b.copies.load(), c.workers) << "no copy is made for a run that does not fit";
  }

  // Far beyond any machine: 2^31 iterations of a million positions fail cleanly.
  FakeBehaviour huge;
  huge.profits.assign(1'000'000, 1.0);
  s.iterations = 2'000'000'000;
  const MonteCarloOutcome out = RunFake(huge, s, Seeded(1, 0));
  EXPECT_EQ(out.status, MonteCarloOutcome::kFailed);
  EXPECT_EQ(huge.copies.load(), 0);
  EXPECT_GT(out.bytesNeeded, std::uint64_t{1} << 50);
}

// ---- Market systems ----------------------------------------------------------------------------

namespace {

using namespace calctest;

// Twelve trades without dates, so each is sized on the equity after all earlier ones.
std::vector<Trade> TwelveTrades() {
  const double pls[] = {120, -80, 45, -30, 200, -150, 60, 75, -40, 10, -95, 130};
  std::vector<Trade> trades;
  for (double pl : pls) trades.push_back(WithRisk(PlTrade(pl), 100));
  return trades;
}

void Prepare(MarketSystem& ms, int method, int samples) {
  Load(ms, TwelveTrades());
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = method;
  a.m_fixedUnits = 1;
  a.m_fixedFraction = 30;  // a large fraction, so that paths come near ruin
  a.m_startingEquity = 1000;
  a.m_mcSamples = samples;
  a.m_mcConfidence = 95;
  Pass(ms);
}

// Starts the run as a starter does and waits for it; the event is set again afterwards.
void StartAndWait(MarketSystem& ms, const MonteCarloOptions& o) {
  StartMonteCarlo(ms, o);
  ms.Control().mcDone.wait();
  // Once the run is done its results may be read.
  EXPECT_EQ(ms.Control().mcRunning.load(), 0);
  ms.Control().mcDone.set();
}

void ExpectCurvesFit(const MarketSystem& ms) {
  const std::size_t points = static_cast<std::size_t>(ms.m_sequence.m_orderLength) + 1;
  EXPECT_EQ(ms.m_analysis.m_mcValid, 1);
  EXPECT_EQ(ms.Curve().mcHighEquity.size(), points);
  EXPECT_EQ(ms.Curve().mcLowEquity.size(), points);
  EXPECT_EQ(ms.Curve().mcMedianEquity.size(), points);
}

}  // namespace

// With fixed units and no costs the order changes the path but not where it ends.
TEST(MarketSystemMonteCarlo, FixedUnitsEndWhereTheMasterEnds) {
  for (double confidence : {50.0, 95.0, 100.0}) {
    SCOPED_TRACE(confidence);
    MarketSystem ms;
    Prepare(ms, kSizingFixedUnits, 300);
    ms.m_analysis.m_mcConfidence = confidence;
    const double finalEquity = ms.Curve().equity[12];
    const PerfStats master = ms.m_analysis.m_statsAll;
    StartAndWait(ms, Seeded(11, 0));
    ASSERT_EQ(ms.Control().cancel.load(), 0);
    ExpectCurvesFit(ms);
    EXPECT_EQ(ms.Curve().mcLowEquity.back(), finalEquity);
    EXPECT_EQ(ms.Curve().mcHighEquity.back(), finalEquity);
    EXPECT_EQ(ms.Curve().mcMedianEquity.back(), finalEquity);
    EXPECT_EQ(ms.Curve().mcLowEquity.front(), 1000);
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_mcNetProfit, master.m_netProfit);
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_mcFinalEquity, master.m_finalEquity);
    EXPECT_EQ(ms.m_analysis.m_mcLevels, (Analysis::LevelInts{50, 60, 70, 80, 85, 90, 91, 92, 93,
                                                              94, 95, 96, 97, 98, 99, 100}));
    // Somewhere in the middle the paths differ, and the band is ordered.
    bool spread = false;
    for (std::size_t p = 0; p < ms.Curve().mcLowEquity.size(); ++p) {
      EXPECT_LE(ms.Curve().mcLowEquity[p], ms.Curve().mcMedianEquity[p]);
      EXPECT_LE(ms.Curve().mcMedianEquity[p], ms.Curve().mcHighEquity[p]);
      spread = spread || ms.Curve().mcLowEquity[p] < ms.Curve().mcHighEquity[p];
    }
    EXPECT_EQ(spread, confidence != 50.0);
  }
}

// Prediction mode replaces only the last trades; the history before them never moves, also
// with sizing that follows the equity. At 100 percent the band spans every iteration.
TEST(MarketSystemMonteCarlo, PredictionKeepsTheHistory) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk, 200);
  ms.m_analysis.m_mcMode = 1;
  ms.m_analysis.m_mcPredictTrades = 4;
  ms.m_analysis.m_mcConfidence = 100;
  const std::vector<double> master(ms.Curve().equity.begin(), ms.Curve().equity.begin() + 13);
  StartAndWait(ms, Seeded(5, 0));
  ASSERT_EQ(ms.Control().cancel.load(), 0);
  ExpectCurvesFit(ms);
  for (int p = 0; p <= 8; ++p) {
    EXPECT_EQ(ms.Curve().mcLowEquity[p], master[p]) << p;
    EXPECT_EQ(ms.Curve().mcHighEquity[p], master[p]) << p;
  }
  EXPECT_LT(ms.Curve().mcLowEquity[12], ms.Curve().mcHighEquity[12]);

  // The predicted trades are drawn, with replacement, from the history only: after 10, 20, 30
  // the two last trades (-500, -700) are replaced by two of 10, 20, 30, so the paths end
  // between 1080 and 1120 and the worst net profit is 60 + 10 + 10.
  MarketSystem small;
  LoadPl(small, {10, 20, 30, -500, -700});
  Analysis& a = small.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 1;
  a.m_startingEquity = 1000;
  a.m_mcSamples = 300;
  a.m_mcConfidence = 100;
  a.m_mcMode = 1;
  a.m_mcPredictTrades = 2;
  Pass(small);
  RunMonteCarlo(small, Seeded(3, 0));
  EXPECT_EQ(small.Curve().mcLowEquity, (std::vector<double>{1000, 1010, 1030, 1060, 1070, 1080}));
  EXPECT_EQ(small.Curve().mcHighEquity, (std::vector<double>{1000, 1010, 1030, 1060, 1090, 1120}));
  EXPECT_EQ(a.m_mcNetProfit, 80);
}

// With nothing to predict every iteration replays the master's order, so each of the 29
// results is the master's own statistic, whatever the confidence and sort direction.
TEST(MarketSystemMonteCarlo, ResultsAreTheStatisticsOfEachIteration) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk, 20);
  ms.m_analysis.m_mcMode = 1;
  ms.m_analysis.m_mcPredictTrades = 0;
  const PerfStats s = ms.m_analysis.m_statsAll;
  RunMonteCarlo(ms, Seeded(2, 0));
  const Analysis& a = ms.m_analysis;
  ASSERT_EQ(a.m_mcValid, 1);
  const double got[] = {
      a.m_mcNetProfit, a.m_mcFinalEquity, a.m_mcReturnPct, a.m_mcProfitFactor, a.m_mcLargestWin,
      a.m_mcLargestWinPct, a.m_mcAverageWin, a.m_mcAverageWinPct, a.m_mcLargestLoss,
      a.m_mcLargestLossPct, a.m_mcAverageLoss, a.m_mcAverageLossPct, a.m_mcWinLossRatio,
      a.m_mcWinLossRatioPct, a.m_mcAverageTrade, a.m_mcAverageTradePct, a.m_mcTradeStdDev,
      a.m_mcTradeStdDevPct, double(a.m_mcMaxSize), double(a.m_mcMinSize), double(a.m_mcAverageSize),
      a.m_mcMaxDrawdown, a.m_mcMaxDrawdownPct, a.m_mcAverageDrawdown, a.m_mcAverageDrawdownPct,
      a.m_mcReturnDrawdownRatio, a.m_mcModifiedSharpe, double(a.m_mcMaxConsecutiveWins),
      double(a.m_mcMaxConsecutiveLosses)};
  const double want[] = {
      s.m_netProfit, s.m_finalEquity, s.m_returnPct, s.m_profitFactor, s.m_largestWin,
      s.m_largestWinPct, s.m_averageWin, s.m_averageWinPct, s.m_largestLoss, s.m_largestLossPct,
      s.m_averageLoss, s.m_averageLossPct, s.m_winLossRatio, s.m_winLossRatioPct, s.m_averageTrade,
      s.m_averageTradePct, s.m_tradeStdDev, s.m_tradeStdDevPct, double(s.m_maxSize),
      double(s.m_minSize), double(s.m_averageSize), s.m_maxDrawdown, s.m_maxDrawdownPct,
      s.m_averageDrawdown, s.m_averageDrawdownPct, s.m_returnDrawdownRatio, s.m_modifiedSharpe,
      double(s.m_maxConsecutiveWins), double(s.m_maxConsecutiveLosses)};
  for (int k = 0; k < kMcStatisticCount; ++k) EXPECT_EQ(got[k], want[k]) << "result " << k + 1;
  for (int l = 0; l < 16; ++l) {
    EXPECT_EQ(a.m_mcLevelReturnPct[l], s.m_returnPct);
    EXPECT_EQ(a.m_mcLevelMaxDDPct[l], s.m_maxDrawdownPct);
    EXPECT_EQ(a.m_mcLevelReturnDD[l], s.m_returnDrawdownRatio);
    EXPECT_EQ(a.m_mcLevelModSharpe[l], s.m_modifiedSharpe);
  }
}

TEST(MarketSystemMonteCarlo, EveryIterationStartsFromTheMastersOrder) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedUnits, 10);
  auto subject = MakeMarketSystemSubject(ms);
  auto copy = subject->MakeCopy();
  std::vector<double> first;
  for (int round = 0; round < 3; ++round) {
    platform::RandomSource rng(platform::deriveSeed(9, 4));
    copy->Randomize(rng);
    copy->RunPass();
    const MonteCarloPassView v = copy->Results();
    ASSERT_EQ(v.equityCount, 13);
    std::vector<double> path(v.equity, v.equity + v.equityCount);
    if (round == 0)
      first = path;
    else
      EXPECT_EQ(path, first) << "the same generator must give the same path";
  }
  EXPECT_NE(first, std::vector<double>(ms.Curve().equity.begin(), ms.Curve().equity.begin() + 13));
  EXPECT_EQ(ms.m_sequence.m_order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
      << "the master is never reordered";
}

TEST(MarketSystemMonteCarlo, SameSeedSameResultsOnOneAndEightWorkers) {
  MarketSystem one, eight;
  for (MarketSystem* ms : {&one, &eight}) {
    Prepare(*ms, kSizingFixedRisk, 257);
    ms->m_analysis.m_mcFallTestOn = 1;
    ms->m_analysis.m_mcFallPercent = 10;
    ms->m_analysis.m_mcFallTrades = 3;
  }
  StartAndWait(one, Seeded(77, 1));
  StartAndWait(eight, Seeded(77, 8));
  ExpectCurvesFit(one);
  EXPECT_EQ(one.Curve().mcHighEquity, eight.Curve().mcHighEquity);
  EXPECT_EQ(one.Curve().mcLowEquity, eight.Curve().mcLowEquity);
  EXPECT_EQ(one.Curve().mcMedianEquity, eight.Curve().mcMedianEquity);
  EXPECT_TRUE(one.m_analysis == eight.m_analysis);
  EXPECT_GT(one.m_analysis.m_mcFallProbability, 0);
  EXPECT_LT(one.m_analysis.m_mcFallProbability, 100);
}

// With few iterations over many positions, the work of iterations side by side (whole, memory
// per position about four times a worker's share of the store) is kept light: the orders and a
// window of positions, so that every worker runs iterations within half the store. Whole, no more
// workers than half the store is worth ran them (one, or two). The figures are the same bits
// either way and on one worker, the fall and rise tests included.
TEST(MarketSystemMonteCarlo, FewIterationsOnManyPositionsRunOnEveryWorker) {
  MarketSystem ms;
  std::vector<Trade> trades;
  for (int i = 0; i < 200000; ++i) trades.push_back(WithRisk(PlTrade(i % 3 == 0 ? -60.0 : 45.0 + i % 7), 100));
  Load(ms, std::move(trades));
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_startingEquity = 100000;
  a.m_mcConfidence = 95;
  a.m_mcFallTestOn = a.m_mcRiseTestOn = 1;
  a.m_mcFallPercent = a.m_mcRisePercent = 0.01;
  a.m_mcFallTrades = 7;
  a.m_mcRiseTrades = 40;
  Pass(ms);
  const auto options = [](int workers, std::optional<bool> light) {
    MonteCarloOptions o = Seeded(5, workers);
    o.lightWork = light;
    return o;
  };
  const struct {
    int samples, workers;
    std::optional<bool> light;  // by the work's size when absent
    int passWorkers;
  } cases[] = {{16, 8, false, 1}, {16, 8, {}, 8}, {16, 1, {}, 1}, {72, 8, false, 1}, {72, 8, {}, 8}, {160, 8, false, 2}};
  std::map<int, MonteCarloOutcome> first;  // by samples
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.workers << " workers, light "
                                    << (c.light ? (*c.light ? "yes" : "no") : "by size"));
    a.m_mcSamples = c.samples;
    const MonteCarloOutcome out = RunMonteCarlo(ms, options(c.workers, c.light));
    EXPECT_EQ(out.workers, c.workers);
    EXPECT_EQ(out.passWorkers, c.passWorkers);
    ASSERT_TRUE(out.fallProbability && out.riseProbability);
    if (first.count(c.samples) == 0)
      first.emplace(c.samples, out);
    else
      ExpectSameBits(first.at(c.samples), out);
  }
}

TEST(MarketSystemMonteCarlo, SmallRuns) {
  {  // fewer iterations than workers
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk, 3);
    const MonteCarloOutcome out = RunMonteCarlo(ms, Seeded(1, 8));
    EXPECT_EQ(out.workers, 3);
    ExpectCurvesFit(ms);
  }
  {  // one trade: every path is the master's
    MarketSystem ms;
    Load(ms, {WithRisk(PlTrade(50), 20)});
    ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
    ms.m_analysis.m_startingEquity = 1000;
    ms.m_analysis.m_mcSamples = 20;
    Pass(ms);
    StartAndWait(ms, Seeded(1, 0));
    ExpectCurvesFit(ms);
    EXPECT_EQ(ms.Curve().mcLowEquity, (std::vector<double>{1000, 1050}));
    EXPECT_EQ(ms.Curve().mcHighEquity, (std::vector<double>{1000, 1050}));
  }
  {  // no trades: results without curves
    MarketSystem ms;
    ms.m_analysis.m_mcSamples = 5;
    StartAndWait(ms, Seeded(1, 0));
    EXPECT_EQ(ms.Control().cancel.load(), 0);
    EXPECT_EQ(ms.m_analysis.m_mcValid, 1);
    EXPECT_TRUE(ms.Curve().mcHighEquity.empty());
  }
}

// A run that does not fit in memory fails with the message and still wakes its waiter; the
// earlier results stay, but not as valid, since their curves are gone.
TEST(MarketSystemMonteCarlo, RunThatDoesNotFitFailsCleanly) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedUnits, 100);
  StartAndWait(ms, Seeded(3, 0));
  ExpectCurvesFit(ms);
  const double previous = ms.m_analysis.m_mcNetProfit;

  MonteCarloOptions tight = Seeded(3, 0);
  tight.memoryBudget = 4096;
  StartAndWait(ms, tight);
  EXPECT_EQ(ms.Control().cancel.load(), 1);
  EXPECT_EQ(ms.Control().mcError, MonteCarloError::Failed);
  EXPECT_EQ(ms.m_analysis.m_mcValid, 0);
  EXPECT_TRUE(ms.Curve().mcHighEquity.empty());
  EXPECT_TRUE(ms.Curve().mcLowEquity.empty());
  EXPECT_TRUE(ms.Curve().mcMedianEquity.empty());
  EXPECT_EQ(ms.m_analysis.m_mcNetProfit, previous);

  // The next run that fits clears the flag and is valid again.
  StartAndWait(ms, Seeded(3, 0));
  EXPECT_EQ(ms.Control().cancel.load(), 0);
  ExpectCurvesFit(ms);
}

// A cancelled run leaves the results as they were before it, curves and valid flag with them,
// and is no failure. A lower-level store of a cancelled outcome drops the curves.
TEST(MarketSystemMonteCarlo, CancelledRunLeavesTheResultsAsTheyWere) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedUnits, 50);
  RunMonteCarlo(ms, Seeded(4, 0));
  ExpectCurvesFit(ms);
  EXPECT_EQ(ms.Control().mcIterationsDone.load(), 50) << "every iteration counted";
  const double previous = ms.m_analysis.m_mcReturnPct;
  const std::vector<double> median = ms.Curve().mcMedianEquity;
  const auto expectAsBefore = [&] {
    EXPECT_EQ(ms.m_analysis.m_mcValid, 1);
    EXPECT_EQ(ms.Curve().mcMedianEquity, median);
    EXPECT_EQ(ms.Curve().mcHighEquity.size(), median.size());
    EXPECT_EQ(ms.m_analysis.m_mcReturnPct, previous);
    EXPECT_EQ(ms.Control().mcError, MonteCarloError::Cancelled) << "a cancel is not a failure";
  };

  // A cancel raised while a long run goes on stops it; the waiter always wakes.
  ms.m_analysis.m_mcSamples = 2'000'000;
  StartMonteCarlo(ms, Seeded(5, 0));
  ms.Control().cancel = 1;
  ms.Control().mcDone.wait();
  ms.Control().mcDone.set();
  EXPECT_EQ(ms.Control().cancel.load(), 1);
  EXPECT_LT(ms.Control().mcIterationsDone.load(), 2'000'000);
  expectAsBefore();

  // A Cancel that comes while a complete run merges still counts, as nothing of it was kept.
  ms.m_analysis.m_mcSamples = 50;
  ms.Control().mcError = MonteCarloError::None;
  PreviousMonteCarloCurves taken = TakeMonteCarloCurves(ms);
  EXPECT_EQ(ms.m_analysis.m_mcValid, 0);
  MonteCarloOutcome merged;
  merged.status = MonteCarloOutcome::kDone;
  merged.results[kMcReturnPct] = previous + 1;
  merged.highEquity = merged.lowEquity = merged.medianEquity = std::vector<double>(median.size(), 1.0);
  KeepMonteCarloOutcome(merged, ms, &ms.Control().mcError, std::move(taken));
  EXPECT_EQ(merged.status, MonteCarloOutcome::kCancelled);
  expectAsBefore();

  // Without a Cancel the same outcome is kept.
  ms.Control().cancel = 0;
  ms.Control().mcError = MonteCarloError::None;
  merged.status = MonteCarloOutcome::kDone;
  merged.highEquity = merged.lowEquity = merged.medianEquity = std::vector<double>(median.size(), 1.0);
  KeepMonteCarloOutcome(merged, ms, &ms.Control().mcError, TakeMonteCarloCurves(ms));
  EXPECT_EQ(ms.m_analysis.m_mcReturnPct, previous + 1);
  EXPECT_EQ(ms.Curve().mcMedianEquity, merged.medianEquity);
  EXPECT_EQ(ms.Control().mcError, MonteCarloError::None);

  MonteCarloOutcome cancelled;
  cancelled.status = MonteCarloOutcome::kCancelled;
  StoreMonteCarloOutcome(cancelled, ms, &ms.Control().mcError);
  EXPECT_EQ(ms.m_analysis.m_mcValid, 0);
  EXPECT_TRUE(ms.Curve().mcMedianEquity.empty());
  EXPECT_EQ(ms.m_analysis.m_mcReturnPct, previous + 1);
}

// A group of iterations side by side on a long list takes a second or more: a Cancel raised in
// the middle of one stops its pass where the pass next looks, and the group is neither counted nor
// kept. Until then the group's share done moves, and is taken back as its iterations are counted.
TEST(MarketSystemMonteCarlo, CancelInTheMiddleOfAGroupStopsIt) {
  MarketSystem ms;
  std::vector<Trade> trades;
  for (int i = 0; i < 20000; ++i) trades.push_back(WithRisk(PlTrade(i % 3 == 0 ? -60.0 : 45.0 + i % 7), 100));
  Load(ms, std::move(trades));
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_startingEquity = 100000;
  a.m_mcConfidence = 95;
  a.m_mcSamples = 16;
  Pass(ms);
  RunControl& control = ms.Control();
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light work" : "whole work");
    MonteCarloOptions o = Seeded(3, 1);
    o.lightWork = light;
    std::vector<std::int64_t> parts;  // as each look found them
    o.atLaneLook = [&] { parts.push_back(control.mcIterationPartsDone.load()); };
    ASSERT_EQ(RunMonteCarlo(ms, o).status, MonteCarloOutcome::kDone);
    EXPECT_EQ(control.mcIterationsDone.load(), 16);
    EXPECT_EQ(control.mcIterationPartsDone.load(), 0);
    ASSERT_GE(parts.size(), 3u);
    EXPECT_GT(parts[1], 0);
    EXPECT_GT(parts[2], parts[1]);
    EXPECT_LT(parts[2], 8 * kMonteCarloParts);
    const double previous = a.m_mcReturnPct;
    const std::vector<double> median = ms.Curve().mcMedianEquity;

    int looks = 0;
    o.atLaneLook = [&] {
      if (++looks == 2) control.cancel = 1;
    };
    EXPECT_EQ(RunMonteCarlo(ms, o).status, MonteCarloOutcome::kCancelled);
    EXPECT_EQ(looks, 2) << "the pass stops at the look that finds the Cancel";
    EXPECT_EQ(control.mcIterationsDone.load(), 0);
    EXPECT_EQ(control.mcError, MonteCarloError::Cancelled);
    EXPECT_EQ(a.m_mcValid, 1);
    EXPECT_EQ(a.m_mcReturnPct, previous);
    EXPECT_EQ(ms.Curve().mcMedianEquity, median);
  }
}

// Sizing by a fraction of equity can come close to ruin but never past it.
TEST(MarketSystemMonteCarlo, FractionalSizingNeverGoesBelowZero) {
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk, 400);
  ms.m_analysis.m_mcConfidence = 100;
  StartAndWait(ms, Seeded(6, 0));
  ExpectCurvesFit(ms);
  EXPECT_LT(ms.Curve().mcLowEquity.back(), 0.5 * ms.m_analysis.m_startingEquity) << "a path near ruin";
  for (double v : ms.Curve().mcLowEquity) EXPECT_GE(v, 0);
  EXPECT_LE(ms.m_analysis.m_mcMaxDrawdownPct, 100);
  for (double dd : ms.m_analysis.m_mcLevelMaxDDPct) EXPECT_LE(dd, 100);
  EXPECT_GE(ms.m_analysis.m_mcFinalEquity, 0);
}

namespace {

// Forty dated trades, each open for three days so that neighbours overlap, with a risk, an
// entry price, an ATR and a stated size, as every sizing method reads one of them.
std::vector<Trade> OverlappingTrades() {
  std::vector<Trade> trades;
  for (int i = 0; i < 40; ++i) {
    const double pl = (i % 5 == 1 || i % 7 == 3) ? -(40.0 + 13 * (i % 4)) : 25.0 + 9 * (i % 6);
    Trade t = WithStop(WithEntry(WithRisk(PlTrade(pl, 1 + i % 3, i % 4 == 0 ? -1 : 1), 30 + i % 5), 50 + i),
                       45 + i);
    t.m_atr = 1.5 + (i % 3);
    trades.push_back(Dated(t, 40000.0 + i, 40003.0 + i));
  }
  return trades;
}

// The 29 figures the run reads of a pass, by their bits.
std::vector<std::uint64_t> RunFigures(const PerfStats& s) {
  const double values[] = {
      s.m_netProfit, s.m_finalEquity, s.m_returnPct, s.m_profitFactor, s.m_largestWin,
      s.m_largestWinPct, s.m_averageWin, s.m_averageWinPct, s.m_largestLoss, s.m_largestLossPct,
      s.m_averageLoss, s.m_averageLossPct, s.m_winLossRatio, s.m_winLossRatioPct, s.m_averageTrade,
      s.m_averageTradePct, s.m_tradeStdDev, s.m_tradeStdDevPct, double(s.m_maxSize),
      double(s.m_minSize), double(s.m_averageSize), s.m_maxDrawdown, s.m_maxDrawdownPct,
      s.m_averageDrawdown, s.m_averageDrawdownPct, s.m_returnDrawdownRatio, s.m_modifiedSharpe,
      double(s.m_maxConsecutiveWins), double(s.m_maxConsecutiveLosses)};
  std::vector<std::uint64_t> bits;
  for (double v : values) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  }
  return bits;
}

std::vector<std::uint64_t> Bits(const double* values, int count) {
  std::vector<std::uint64_t> bits(static_cast<std::size_t>(count));
  std::memcpy(bits.data(), values, bits.size() * sizeof(double));
  return bits;
}

// OverlappingTrades, changed by `trades`, from 100,000 with the method and its parameters and
// then `settings`, after a pass.
void PrepareOverlapping(MarketSystem& master, int method, double p1, double p2, double p3,
                        const std::function<void(std::vector<Trade>&)>& trades,
                        const std::function<void(Analysis&)>& settings) {
  std::vector<Trade> changed = OverlappingTrades();
  trades(changed);
  Load(master, changed, true);
  Analysis& a = master.m_analysis;
  a.m_startingEquity = 100000;
  a.m_sizingMethod = method;
  a.SetMethodParams(p1, p2, p3);
  settings(a);
  Pass(master);
}

struct PassCase {
  const char* name;
  int method;
  double p1, p2, p3;
  std::function<void(Analysis&)> settings;  // beyond the method
  std::function<void(std::vector<Trade>&)> trades;  // changes to OverlappingTrades
  bool fast;  // whether the worker's own pass covers it
};

}  // namespace

// A worker copy's pass takes its own loop where it can and the general pass everywhere else;
// over every sizing method, costs, margins, units, rules, flows and ruin, each shuffled order
// gives the same equity, sizes and 29 figures, bit for bit, either way.
TEST(MarketSystemMonteCarlo, WorkerPassMatchesTheGeneralPass) {
  const auto none = [](auto&) {};
  const PassCase cases[] = {
      {"fixed risk, futures costs", kSizingFixedRisk, 2, 0, 0,
       [](Analysis& a) {
         a.m_futuresCommission = 3.5;
         a.m_futuresSlippage = 1.25;
       },
       none, true},
      {"fixed units", kSizingFixedUnits, 2, 0, 0, none, none, true},
      {"fixed amount", kSizingFixedAmount, 5000, 0, 0, none, none, true},
      {"fixed ratio", kSizingFixedRatio, 150, 1, 1, none, none, true},
      {"generalized ratio", kSizingGeneralizedRatio, 300, 0.5, 0, none, none, true},
      {"kelly", kSizingKelly, 2, 0, 0, [](Analysis& a) { a.m_maxSize = 20; }, none, true},
      {"optimal f", kSizingOptimalF, 3, 0, 0, [](Analysis& a) { a.m_maxSize = 20; }, none, true},
      {"profit risk", kSizingProfitRisk, 20, 1, 0, none, none, true},
      {"stated sizes", kSizingNone, 0, 0, 0, none, none, true},
      {"margin target, stocks", kSizingMarginTarget, 2, 0, 0,
       [](Analysis& a) {
         a.m_vehicle = 1;
         a.m_stockMarginPct = 50;
       },
       none, true},
      {"leverage target", kSizingLeverageTarget, 0.05, 0, 0, none, none, true},
      {"percent equity, stock costs", kSizingPercentEquity, 2, 0, 0,
       [](Analysis& a) {
         a.m_vehicle = 1;
         a.m_stockCommission = 0.01;
         a.m_stockSlippage = 0.02;
         a.m_stockMarginPct = 0;
       },
       none, true},
      {"max drawdown", kSizingMaxDrawdown, 2000, 0, 0, 
       [](Analysis& a) {
         a.m_futuresMargin = 20;
         a.m_maxSize = 20;
       },
       none, true},
      {"max possible, futures margin", kSizingMaxPossible, 0, 0, 0,
       [](Analysis& a) {
         a.m_futuresMargin = 150;
         a.m_maxSize = 9;
       },
       none, true},
      {"constant value", kSizingConstantValue, 2000, 0, 0, none, none, true},
      {"percent volatility", kSizingPercentVolatility, 0.1, 0, 0, none, none, true},
      {"units, minimum size, fixed until", kSizingFixedRisk, 5, 0, 0,
       [](Analysis& a) {
         a.m_tradeInUnits = 1;
         a.m_unitSize = 2;
         a.m_minSizeOn = 1;
         a.m_minSize = 2;
         a.m_fixedUntilOn = 1;
         a.m_fixedUntilSize = 3;
         a.m_fixedUntilEquity = 101000;
       },
       none, true},
      {"results in percent", kSizingFixedRisk, 3, 0, 0, [](Analysis& a) { a.m_plRiskInPercent = 1; },
       [](std::vector<Trade>& ts) {
         for (Trade& t : ts) {
           t.m_profitLoss /= 20;
           t.m_risk /= 20;
         }
       },
       true},
      {"a maximum size below zero", kSizingFixedRisk, 2, 0, 0, [](Analysis& a) { a.m_maxSize = -3; }, none,
       true},
      {"fixed risk, sizes that come out whole", kSizingFixedRisk, 2, 0, 0, none,
       [](std::vector<Trade>& ts) {
         for (Trade& t : ts) t.m_risk = 100;
       },
       true},
      {"win rule", kSizingFixedUnits, 2, 0, 0, [](Analysis& a) { a.m_winRule = 1; }, none, false},
      {"equity curve rule", kSizingFixedRisk, 2, 0, 0, [](Analysis& a) { a.m_eqStopOn = 1; }, none, false},
      {"a withdrawal", kSizingFixedRisk, 2, 0, 0, none,
       [](std::vector<Trade>& ts) {
         ts[7].m_tradeType = kTradeAmountAddWithdraw;
         ts[7].m_profitLoss = -90;
       },
       false},
      {"ruin", kSizingFixedUnits, 3000, 0, 0, none,
       [](std::vector<Trade>& ts) {
         for (Trade& t : ts) t.m_profitLoss = -50;
       },
       false},
      {"exits out of order", kSizingFixedRisk, 2, 0, 0, none,
       [](std::vector<Trade>& ts) { ts[3].m_exitDate = platform::OleDate(40020.0); }, false},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketSystem master;
    PrepareOverlapping(master, c.method, c.p1, c.p2, c.p3, c.trades, c.settings);
    MarketSystem own(master), general(master);
    for (MarketSystem* ms : {&own, &general}) {
      ms->LeaveOutOfStats(StatsLeftOut::kAllButMonteCarloResults);
      ms->HoldTrades(true);
    }
    EXPECT_FALSE(RunMonteCarloPass(own)) << "no general pass has sorted the events yet";
    const int n = master.m_sequence.m_orderLength;
    for (int round = 0; round < 6; ++round) {
      platform::RandomSource rng(platform::deriveSeed(17, static_cast<std::uint64_t>(round)));
      own.m_sequence.m_order = master.m_sequence.m_order;
      if (round > 0) own.m_sequence.ShuffleOrder(rng);
      general.m_sequence.m_order = own.m_sequence.m_order;
      const bool fast = round > 0 && RunMonteCarloPass(own);
      if (round > 0) {
        EXPECT_EQ(fast, c.fast) << "round " << round;
      }
      if (!fast) Pass(own);
      Pass(general);
      EXPECT_EQ(Bits(own.Curve().equity.data(), n + 1), Bits(general.Curve().equity.data(), n + 1))
          << "round " << round;
      EXPECT_EQ(std::vector<std::int32_t>(own.Curve().sizes.begin(), own.Curve().sizes.begin() + n),
                std::vector<std::int32_t>(general.Curve().sizes.begin(), general.Curve().sizes.begin() + n))
          << "round " << round;
      EXPECT_EQ(RunFigures(own.m_analysis.m_statsAll), RunFigures(general.m_analysis.m_statsAll))
          << "round " << round;
    }
  }
}

// Eight iterations side by side give each iteration what its own pass on a worker's copy gives,
// bit for bit, on every vector path: the equity after every position, the sizes and the 29
// figures; and they leave to the caller exactly the iterations that the copy's pass gives to the
// general pass.
TEST(MarketSystemMonteCarlo, IterationsSideBySideMatchEachOnItsOwn) {
  const auto none = [](auto&) {};
  struct LaneCase {
    const char* name;
    double fraction;
    std::function<void(Analysis&)> settings;
    std::function<void(std::vector<Trade>&)> trades;  // changes to OverlappingTrades
    bool someLeft;  // iterations that fall below zero
    bool light = false;  // a light work (a list longer than its window)
    std::function<void(MarketSystem&)> system = {};  // then a pass again
  };
  // The trades repeated to `count`, one exit a day, each held `days` but every `every`-th held
  // `longer` (entered before trades that come before it).
  const auto longList = [](int count, double days, int every = 0, double longer = 0) {
    return [=](std::vector<Trade>& ts) {
      std::vector<Trade> repeated;
      for (int i = 0; i < count; ++i) {
        const double held = every > 0 && i % every == 0 ? longer : days;
        repeated.push_back(Dated(ts[static_cast<std::size_t>(i) % ts.size()], 40000.0 + i - held, 40000.0 + i));
      }
      ts = std::move(repeated);
    };
  };
  const LaneCase cases[] = {
      {"fixed fraction, scratch trades", 2, none,
       [](std::vector<Trade>& ts) {
         for (int i : {4, 5, 17, 30}) ts[static_cast<std::size_t>(i)].m_profitLoss = 0;
       },
       false},
      {"futures costs", 2,
       [](Analysis& a) {
         a.m_futuresCommission = 3.5;
         a.m_futuresSlippage = 1.25;
       },
       none, false},
      {"results in percent", 3, [](Analysis& a) { a.m_plRiskInPercent = 1; },
       [](std::vector<Trade>& ts) {
         for (Trade& t : ts) {
           t.m_profitLoss /= 20;
           t.m_risk /= 20;
         }
       },
       false},
      {"a maximum size", 6, [](Analysis& a) { a.m_maxSize = 150; }, none, false},
      {"a maximum size below zero", 2, [](Analysis& a) { a.m_maxSize = -3; }, none, false},
      {"sizes that come out whole", 2, none,
       [](std::vector<Trade>& ts) {
         for (Trade& t : ts) t.m_risk = 100;
       },
       false},
      {"positions not a multiple of eight", 2, none, [](std::vector<Trade>& ts) { ts.resize(37); }, false},
      {"ruin in some iterations", 45, none, none, true},
      {"a long list, light work", 2, none, longList(2600, 3), false, true},
      {"a long list held long, light work", 2, none, longList(2600, 700), false, true},
      {"a long list entered out of the order of its positions, light work", 2, none, longList(2600, 3, 9, 300), false,
       true},
      {"a long list with costs and a maximum size, light work", 2,
       [](Analysis& a) {
         a.m_futuresCommission = 3.5;
         a.m_maxSize = 150;
       },
       longList(2100, 40), false, true},
      {"a long list with ruin, light work", 45, none, longList(1500, 3), true, true},
      {"a long list with positions left without a size, light work", 2, none,
       [longList](std::vector<Trade>& ts) {
         longList(2600, 3)(ts);
         for (std::size_t i = 0; i < ts.size(); i += 7) ts[i].m_risk = 1e7;
       },
       false, true},
      // The events are sorted from the records' dates, as a copy's general pass sorts them.
      {"a range that starts at the sixth trade", 2, none, longList(60, 3, 7, 20), false, false,
       [](MarketSystem& ms) { ms.m_sequence.SetRange(5, 54); }},
      {"trades without dates", 2, none, none, false, false, [](MarketSystem& ms) { ms.m_sequence.m_hasDates = 0; }},
  };
  constexpr int kLanes = kMonteCarloLanes;
  for (const LaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketSystem master;
    PrepareOverlapping(master, kSizingFixedRisk, c.fraction, 0, 0, c.trades, c.settings);
    if (c.system) {
      c.system(master);
      Pass(master);
    }
    const auto subject = MakeMarketSystemSubject(master);
    const auto lanes = subject->MakeLanes();
    ASSERT_NE(lanes, nullptr);
    const auto copy = subject->MakeCopy();
    const int n = master.m_sequence.m_orderLength;
    std::vector<double> own(static_cast<std::size_t>(n));
    copy->RunPassInto(own.data(), 1);  // the general pass sorts the copy's events

    MonteCarloLaneWork work;
    work.light = c.light;
    work.sizedWanted = c.light ? 5 : 0;
    if (c.light) {
      EXPECT_LT(lanes->WorkBytes(true), lanes->WorkBytes(false)) << "a window, not the whole list";
    }
    // A block of the store, on a cache line in even rounds and off one in odd rounds.
    std::vector<double> store(static_cast<std::size_t>(kLanes) * (n + 2));
    double* const aligned =
        store.data() + (64 - reinterpret_cast<std::uintptr_t>(store.data()) % 64) % 64 / sizeof(double);
    bool anyLeft = false;
    // On every vector path: the lanes' figures are the copy's own whatever the registers' width.
    simdtest::OnEveryPath([&](platform::SimdPath) {
      for (int round = 0; round < 4; ++round) {
        double* const block = aligned + round % 2;
        std::vector<platform::RandomSource> rngs;
        for (int l = 0; l < kLanes; ++l)
          rngs.emplace_back(platform::deriveSeed(29, static_cast<std::uint64_t>(round * kLanes + l)));
        const unsigned ran = lanes->Run(work, rngs.data(), block);
        for (int l = 0; l < kLanes; ++l) {
          SCOPED_TRACE(testing::Message() << "round " << round << " lane " << l);
          platform::RandomSource rng(platform::deriveSeed(29, static_cast<std::uint64_t>(round * kLanes + l)));
          copy->Randomize(rng);
          const bool byOwnPass = copy->RunPassInto(own.data(), 1);
          EXPECT_EQ((ran >> l & 1u) != 0, byOwnPass);
          if (!byOwnPass) {
            anyLeft = true;
            continue;
          }
          std::vector<double> curve(static_cast<std::size_t>(n));
          for (int p = 0; p < n; ++p) curve[static_cast<std::size_t>(p)] = block[p * kLanes + l];
          EXPECT_EQ(Bits(curve.data(), n), Bits(own.data(), n));
          const MonteCarloPassView side = lanes->Results(work, l);
          const MonteCarloPassView alone = copy->Results();
          // A light work keeps the sizes of the first positions, up to the fifth sized one.
          int sized = 0;
          for (int p = 0; p < side.sizeCount; ++p) {
            EXPECT_EQ(side.sizes[p * side.sizeStride], alone.sizes[p]) << "position " << p;
            sized += side.sizes[p * side.sizeStride] != 0;
          }
          if (c.light)
            EXPECT_TRUE(side.sizeCount <= n && (sized >= 5 || side.sizeCount == n)) << side.sizeCount;
          else
            EXPECT_EQ(side.sizeCount, n);
          EXPECT_EQ(RunFigures(*side.stats), RunFigures(*alone.stats));
        }
      }
    });
    EXPECT_EQ(anyLeft, c.someLeft);
  }
}

// Iterations side by side only where they give the same figures: stock costs of more than one
// kind, the rules with records that are not trades, and an equity below zero from the start run
// one at a time; prediction, fixed trades, units, margins, records that are not trades and the
// rules run side by side.
TEST(MarketSystemMonteCarlo, IterationsSideBySideOnlyWhereTheyCover) {
  const auto none = [](auto&) {};
  const auto lanesFor = [](const std::function<void(Analysis&)>& settings,
                           const std::function<void(std::vector<Trade>&)>& trades) {
    MarketSystem master;
    PrepareOverlapping(master, kSizingFixedRisk, 2, 0, 0, trades, settings);
    return MakeMarketSystemSubject(master)->MakeLanes() != nullptr;
  };
  EXPECT_TRUE(lanesFor(none, none));
  EXPECT_TRUE(lanesFor([](Analysis& a) { a.m_sizingMethod = kSizingFixedUnits; }, none));
  // Units of trading are a step after the method's size.
  EXPECT_TRUE(lanesFor(
      [](Analysis& a) {
        a.m_tradeInUnits = 1;
        a.m_unitSize = 10;
      },
      none));
  EXPECT_TRUE(lanesFor([](Analysis& a) { a.m_mcMode = 1; }, none));
  EXPECT_TRUE(lanesFor(none, [](std::vector<Trade>& ts) { ts[3].m_isFixed = 1; }));
  // Records that are not trades, each lane booking them as the general pass does.
  EXPECT_TRUE(lanesFor(none, [](std::vector<Trade>& ts) { ts[4].m_tradeType = kTradeCostFee; }));
  EXPECT_TRUE(lanesFor(none, [](std::vector<Trade>& ts) { ts[5].m_tradeType = kTradePercentAddWithdraw; }));
  // The rules: each lane keeps what they read of its own pass.
  EXPECT_TRUE(lanesFor(
      [](Analysis& a) {
        a.m_eqStopOn = 1;
        a.m_maLength = 5;
      },
      none));
  EXPECT_TRUE(lanesFor([](Analysis& a) { a.m_lossRule = kRuleUnitsAfterLosses; }, none));
  // A rule's state steps over a record in each lane as the general pass does.
  EXPECT_TRUE(lanesFor([](Analysis& a) { a.m_lossRule = kRuleUnitsAfterLosses; },
                       [](std::vector<Trade>& ts) { ts[4].m_tradeType = kTradeCostFee; }));
  // Where the settings alone refuse the lanes (an equity below zero from the start), no worker
  // shuffles orders ahead for them.
  for (const auto& settings : std::vector<std::function<void(Analysis&)>>{
           [](Analysis& a) { a.m_startingEquity = -1; }}) {
    MarketSystem master;
    PrepareOverlapping(master, kSizingFixedRisk, 2, 0, 0, none, settings);
    const auto subject = MakeMarketSystemSubject(master);
    EXPECT_EQ(subject->LanesAheadBytes(), 0u);
    MonteCarloLaneWork work;
    std::vector<platform::RandomSource> rngs(kMonteCarloLanes, platform::RandomSource(1));
    EXPECT_FALSE(subject->ShuffleLanesAhead(work, rngs.data()));
  }
  // Stocks (a margin of 100 % by default) with costs a share run side by side, but not where
  // some results take the slippage and others do not: the lanes take one kind of costs.
  const auto stockCosts = [](Analysis& a) {
    a.m_vehicle = 1;
    a.m_stockCommission = 0.01;
    a.m_stockSlippage = 0.02;
    a.m_pricesIncludeSlippage = 1;
  };
  EXPECT_TRUE(lanesFor(stockCosts, none));
  EXPECT_FALSE(lanesFor(stockCosts, [](std::vector<Trade>& ts) {
    ts[3].m_hasProfitLoss = 0;
    ts[3].m_entryPrice = 100;
    ts[3].m_exitPrice = 101;
    ts[3].m_hasEntryPrice = ts[3].m_hasExitPrice = 1;
  }));
}

// A run gives the same bits with its iterations side by side or each on its own, also where the
// lanes leave iterations to the workers' copies (paths to ruin) or take the division for sizes
// that come out whole.
TEST(MarketSystemMonteCarlo, SideBySideOrOneAtATimeTheSameRun) {
  // A loss of 3.5 times the risk ruins some paths and not others, as the equity before it
  // allows; one of 35 times ruins every path but those that take it last, so that all eight
  // lanes of a group often fail together.
  // Also over a range of the list, and with a fixed trade, which the lanes put back in its place
  // in the orders the workers shuffled ahead.
  const struct {
    double loss;
    const char* other;
    std::function<void(MarketSystem&)> change;
  } cases[] = {{-350.0, "", {}},
               {-3500.0, "", {}},
               {-350.0, "a range from the sixth trade", [](MarketSystem& ms) { ms.m_sequence.SetRange(5, 150); }},
               {-350.0, "a fixed trade", [](MarketSystem& ms) { ms.m_sequence.m_trades.Edit()[9].m_isFixed = true; }}};
  for (const auto& c : cases) {
    const double loss = c.loss;
    SCOPED_TRACE(testing::Message() << loss << " " << c.other);
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk, 203);
    ms.m_sequence.m_trades.Edit()[5].m_profitLoss = loss;
    if (c.change) c.change(ms);
    Analysis& a = ms.m_analysis;
    a.m_mcFallTestOn = 1;
    a.m_mcFallPercent = 20;
    a.m_mcFallTrades = 4;
    a.m_mcRiseTestOn = 1;
    a.m_mcRisePercent = 15;
    a.m_mcRiseTrades = 6;
    Pass(ms);
    for (int workers : {1, 3}) {
      SCOPED_TRACE(workers);
      MonteCarloOptions alone = Seeded(91, workers);
      alone.sideBySide = false;
      const MonteCarloOutcome side = RunMonteCarlo(ms, Seeded(91, workers));
      const MonteCarloOutcome own = RunMonteCarlo(ms, alone);
      ASSERT_EQ(side.status, MonteCarloOutcome::kDone);
      ASSERT_EQ(own.status, MonteCarloOutcome::kDone);
      EXPECT_EQ(Bits(side.results.data(), kMcStatisticCount), Bits(own.results.data(), kMcStatisticCount));
      EXPECT_EQ(Bits(side.levelReturnPct.data(), 16), Bits(own.levelReturnPct.data(), 16));
      EXPECT_EQ(Bits(side.levelMaxDDPct.data(), 16), Bits(own.levelMaxDDPct.data(), 16));
      EXPECT_EQ(side.fallProbability, own.fallProbability);
      EXPECT_EQ(side.riseProbability, own.riseProbability);
      EXPECT_EQ(side.lowEquity, own.lowEquity);
      EXPECT_EQ(side.medianEquity, own.medianEquity);
      EXPECT_EQ(side.highEquity, own.highEquity);
    }
  }
}
