// Monte Carlo figures recorded from seeded runs: a market system and a portfolio, each on 1, 2
// and 8 workers, must give exactly the recorded results, level tables and curves. Any change to
// how the run stores, merges or selects its values must leave every bit of these alone.
//
// The figures are kept as a digest of the bits of everything the run gives (with a few headline
// values in full, so that a failure shows how far off it is). A failure prints what the run gave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/portfoliofixture.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/portfolio.h"

namespace {

struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void Add(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    for (int i = 0; i < 8; ++i) {
      h ^= (b >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  void Add(const std::vector<double>& v) {
    Add(static_cast<double>(v.size()));
    for (double x : v) Add(x);
  }
};

// Everything a completed run gives, in one digest.
std::uint64_t DigestOf(const MonteCarloOutcome& out) {
  Digest d;
  for (double v : out.results) d.Add(v);
  for (const auto* level : {&out.levelReturnPct, &out.levelMaxDDPct, &out.levelReturnDD, &out.levelModSharpe})
    for (double v : *level) d.Add(v);
  d.Add(out.fallProbability.value_or(-1));
  d.Add(out.riseProbability.value_or(-1));
  d.Add(out.highEquity);
  d.Add(out.lowEquity);
  d.Add(out.medianEquity);
  return d.h;
}

std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

struct Recorded {
  std::uint64_t digest;
  double returnPct, maxDrawdownPct, lastLow, lastMedian, lastHigh;
};

void ExpectRecorded(const MonteCarloOutcome& out, const Recorded& want) {
  ASSERT_EQ(out.status, MonteCarloOutcome::kDone);
  ASSERT_FALSE(out.lowEquity.empty());
  const double returnPct = out.results[kMcReturnPct];
  const double maxDD = out.results[kMcMaxDrawdownPct];
  EXPECT_EQ(Hex(returnPct), Hex(want.returnPct));
  EXPECT_EQ(Hex(maxDD), Hex(want.maxDrawdownPct));
  EXPECT_EQ(Hex(out.lowEquity.back()), Hex(want.lastLow));
  EXPECT_EQ(Hex(out.medianEquity.back()), Hex(want.lastMedian));
  EXPECT_EQ(Hex(out.highEquity.back()), Hex(want.lastHigh));
  EXPECT_EQ(DigestOf(out), want.digest)
      << std::hex << "digest 0x" << DigestOf(out) << std::dec << " return " << Hex(returnPct)
      << " maxDD " << Hex(maxDD) << " curves " << Hex(out.lowEquity.back()) << ' '
      << Hex(out.medianEquity.back()) << ' ' << Hex(out.highEquity.back());
}

MonteCarloOptions Seeded(std::uint64_t seed, int workers) {
  MonteCarloOptions o;
  o.seed = seed;
  o.workers = workers;
  return o;
}

// Dated trades that overlap, fixed-fractional sizing on their risk; more iterations than the
// merge's bucket reading needs (1,024), and a count that no worker count divides evenly.
void PrepareSystem(MarketSystem& ms) {
  using namespace calctest;
  std::vector<Trade> trades;
  for (int i = 0; i < 150; ++i) {
    const double risk = 80 + (i * 37 % 11) * 20;
    const double pl = (i * 7919 % 13) < 6 ? risk * (0.5 + (i * 31 % 7) * 0.4) : -risk * (0.2 + (i % 5) * 0.2);
    trades.push_back(Dated(WithRisk(PlTrade(pl, 0, i % 3 == 0 ? -1 : 1), risk), 40000.0 + i, 40002.0 + i));
  }
  Load(ms, trades, true);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 3;
  a.m_startingEquity = 20000;
  a.m_mcSamples = 1531;
  a.m_mcConfidence = 90;
  a.m_mcFallTestOn = 1;
  a.m_mcFallPercent = 5;
  a.m_mcFallTrades = 20;
  a.m_mcRiseTestOn = 1;
  a.m_mcRisePercent = 10;
  a.m_mcRiseTrades = 40;
  Pass(ms);
}

void PreparePortfolio(Portfolio& pf) {
  using porttest::Day;
  std::vector<porttest::MemberTrades> members;
  for (int m = 0; m < 3; ++m) {
    std::vector<Trade> trades;
    for (int i = 0; i < 40; ++i) {
      const double pl = ((i + m) * 7919 % 11) < 5 ? 60.0 + (i * 13 % 9) * 25 : -(40.0 + (i * 17 % 7) * 15);
      trades.push_back(Day(pl, i * 3 + m, i * 3 + m + 4));
    }
    members.push_back(porttest::DatedMember(trades));
  }
  porttest::Build(pf, members, 5000);
  for (std::size_t i = 0; i < pf.m_members.size(); ++i) {
    pf.m_memberMethod[i] = kSizingFixedRisk;
    pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = 4;
    pf.m_members[i].m_analysis.m_maxSize = 1000;
    for (Trade& t : pf.m_members[i].m_sequence.m_trades.Edit()) {
      t.m_risk = 70;
      t.m_hasRisk = 1;
    }
  }
  Analysis& a = pf.m_combined.m_analysis;
  a.m_mcSamples = 1100;
  a.m_mcConfidence = 95;
  a.m_mcFallTestOn = 1;
  a.m_mcFallPercent = 3;
  a.m_mcFallTrades = 15;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
}

}  // namespace

TEST(MonteCarloRecordedFigures, MarketSystemOnOneTwoAndEightWorkers) {
  const Recorded want{0x8fae94b3bde30aa7, 0x1.9673333333333p+8, 0x1.2b0d4a8bd8b45p+4, 0x1.8baap+16,
                      0x1.9ba8p+16, 0x1.aba4p+16};
  for (int workers : {1, 2, 8}) {
    SCOPED_TRACE(workers);
    MarketSystem ms;
    PrepareSystem(ms);
    const MonteCarloOutcome out = RunMonteCarlo(ms, Seeded(0x5eed, workers));
    ExpectRecorded(out, want);
    // The tests' probabilities are part of the digest; they must be neither certain nor nil.
    for (const auto& p : {out.fallProbability, out.riseProbability}) {
      ASSERT_TRUE(p.has_value());
      EXPECT_GT(*p, 0);
      EXPECT_LT(*p, 100);
    }
  }
}

TEST(MonteCarloRecordedFigures, PortfolioOnOneTwoAndEightWorkers) {
  const Recorded want{0xec3e3f3e0d2e58ac, 0x1.759999999999ap+5, 0x1.cf56cd5428898p+5, 0x1.ca7p+12,
                      0x1.176p+13, 0x1.4bb8p+13};
  for (int workers : {1, 2, 8}) {
    SCOPED_TRACE(workers);
    Portfolio pf;
    PreparePortfolio(pf);
    ExpectRecorded(RunPortMonteCarlo(pf, Seeded(0xfeed, workers)), want);
  }
}
