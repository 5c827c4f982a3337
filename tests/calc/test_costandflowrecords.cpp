// Records that are not trades (a cost or fee, an addition or withdrawal of an amount or of a
// percent) in a trade list. No published figures exist for them, so the table holds relations
// that must hold: a record of $0 standing at the start, in the middle or at the end changes no
// trade's size and no figure counted over trades (the runs test and its windows, the next
// trade's size, the optimiser's answer, a predicting Monte Carlo run), for every sizing method
// with a start or a state, with and without the dependency rules, in a market system and in a
// portfolio; a record of another amount leaves the trades before it as they were; no size is
// ever below zero; and no Monte Carlo iteration trades nothing while the pass trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/portfoliofixture.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/sizingoptimizer.h"
#include "support/recordinguiservices.h"

using namespace calctest;

namespace {

enum class Place { kStart, kMiddle, kEnd };

const char* NameOf(Place p) { return p == Place::kStart ? "start" : p == Place::kMiddle ? "middle" : "end"; }

constexpr double kRisk = 1500, kAtr = 900, kPrice = 1000;

// Twelve futures trades with a risk, an ATR and an entry price, by their P/L per contract. Two
// losses end at the fifth trade, so a record in the middle stands among the two trades a rule
// skips after them.
std::vector<Trade> Trades() {
  std::vector<Trade> trades;
  for (double pl : {3000.0, 4000.0, 2500.0, -1000.0, -2000.0, 1500.0, 3500.0, -500.0, 1200.0, -2500.0, 4200.0,
                    800.0})
    trades.push_back(WithAtr(WithEntry(WithRisk(PlTrade(pl), kRisk), kPrice), kAtr));
  return trades;
}

// The trades with one record of `amount` (dollars, or percent for a percent flow) at `place`.
std::vector<Trade> WithRecord(std::vector<Trade> trades, Place place, int type, double amount) {
  const std::size_t at = place == Place::kStart ? 0 : place == Place::kMiddle ? trades.size() / 2 : trades.size();
  trades.insert(trades.begin() + static_cast<std::ptrdiff_t>(at), OfType(PlTrade(amount), type));
  return trades;
}

struct Sizing {
  std::string name;
  std::function<void(Analysis&)> apply;
  // The size every trade states (0: none), which method None trades.
  int statedSize = 0;
  // Runs on the loaded system once the settings are in (the optimiser's sliding windows).
  std::function<void(MarketSystem&)> prepare = {};
};

// Fixed risk from the optimiser's windows of five trades, each trade sized with the value of the
// window before it (out of sample) or of its own (in sample).
Sizing SlidingWindows(bool inSample) {
  return {std::string("fixed risk from sliding windows, ") + (inSample ? "in sample" : "out of sample"),
          [](Analysis& a) {
            a.m_sizingMethod = kSizingFixedRisk;
            a.m_fixedFraction = 1;
            a.m_optObjective = kObjectiveNetProfit;
            a.m_optSliding = 1;
            a.m_optWindow = 5;
          },
          0,
          [inSample](MarketSystem& ms) {
            // The windows are fitted to the method alone; the rules then act on its sizes.
            Analysis& a = ms.m_analysis;
            const Analysis withRules = a;
            a.m_winRule = a.m_lossRule = kRuleNone;
            a.m_eqStopOn = 0;
            RecordingUiServices ui;
            ASSERT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
            const auto windows = a.m_optimData;
            a = withRules;
            a.m_optimData = windows;
            a.m_useSlidingWindow = 1;
            a.m_inSample = inSample ? 1 : 0;
          }};
}

// The equity-curve rule: no trade while the equity after the last trade is below the simple
// average of the last three.
void StopBelowAverage(Analysis& a) {
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
  a.m_maType = kMovingAverageSimple;
  a.m_maLength = 3;
}

// Every sizing method that has a start or a state, method None and sliding-window parameters,
// each alone and under a rule of each side and the equity-curve rule.
std::vector<Sizing> Sizings() {
  const std::vector<Sizing> methods = {
      {"fixed ratio",
       [](Analysis& a) {
         a.m_sizingMethod = kSizingFixedRatio;
         a.m_fixedRatioDelta = 5000;
         a.m_initialSize = 2;
       }},
      {"generalized ratio",
       [](Analysis& a) {
         a.m_sizingMethod = kSizingGeneralizedRatio;
         a.m_genRatioDelta = 2000;
         a.m_genRatioExponent = 0.5;
       }},
      {"fixed size until a level",
       [](Analysis& a) {
         a.m_sizingMethod = kSizingFixedUnits;
         a.m_fixedUnits = 5;
         a.m_fixedUntilOn = 1;
         a.m_fixedUntilSize = 2;
         a.m_fixedUntilEquity = 106000;
       }},
      {"percent volatility",
       [](Analysis& a) {
         a.m_sizingMethod = kSizingPercentVolatility;
         a.m_volatilityPct = 2;
       }},
      {"Kelly", [](Analysis& a) { a.m_sizingMethod = kSizingKelly; }},
      {"optimal f", [](Analysis& a) { a.m_sizingMethod = kSizingOptimalF; }},
      // The size of the trade at the next position is the one its trade states.
      {"none, 2 stated", [](Analysis& a) { a.m_sizingMethod = kSizingNone; }, 2},
      SlidingWindows(true),
      SlidingWindows(false),
  };
  const std::vector<Sizing> rules = {
      {"", [](Analysis&) {}},
      {", 2 units fewer after a loss",
       [](Analysis& a) {
         a.m_lossRule = kRuleUnitsAfterLosses;
         a.m_unitsLossesCount = 1;
         a.m_unitsLossesDecrease = 1;
         a.m_unitsLossesUnits = 2;
       }},
      {", skip 2 trades after 2 losses",
       [](Analysis& a) {
         a.m_lossRule = kRuleSkipAfterLosses;
         a.m_skipLossesCount = 2;
         a.m_skipLossesTrades = 2;
       }},
      {", 1 unit fewer after 2 wins",
       [](Analysis& a) {
         a.m_winRule = kRuleUnitsAfterWins;
         a.m_unitsWinsCount = 2;
         a.m_unitsWinsDecrease = 1;
         a.m_unitsWinsUnits = 1;
       }},
      // Three points, three trades: a record in the middle stands inside the average of the
      // trades after it.
      {", no trade below a 3-point average", [](Analysis& a) { StopBelowAverage(a); }},
  };
  std::vector<Sizing> setups;
  for (const Sizing& m : methods)
    for (const Sizing& r : rules)
      setups.push_back({m.name + r.name,
                        [m, r](Analysis& a) {
                          m.apply(a);
                          r.apply(a);
                        },
                        m.statedSize, m.prepare});
  return setups;
}

void Prepare(MarketSystem& ms, std::vector<Trade> trades, const Sizing& setup) {
  for (Trade& t : trades)
    if (t.m_tradeType == kTradeRegular) t.m_size = setup.statedSize;
  Load(ms, trades);
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 0;
  a.m_pointValue = 1;
  a.m_startingEquity = 100000;
  a.m_kellyF = 5;
  a.m_optimalF = 8;
  a.m_dependencyWindowsOn = 1;
  a.m_dependencyWindowLength = 5;
  setup.apply(a);
  MeasureOneUnitKeepingF(ms);
  if (setup.prepare) setup.prepare(ms);
}

bool IsTrade(const MarketSystem& ms, int position) {
  return ms.m_sequence.m_trades[static_cast<std::size_t>(ms.m_sequence.m_order[static_cast<std::size_t>(position)])]
             .m_tradeType == kTradeRegular;
}

// What a user reads of a pass over trades.
struct Figures {
  std::vector<int> sizes;  // of the trades, in order
  int nextSize = 0;
  double finalEquity = 0;
  int runs = 0;
  double confidence = 0;
  std::vector<std::int32_t> windowSigns;
  std::vector<double> windowConfidences;
  bool operator==(const Figures&) const = default;
};

std::string Describe(const Figures& f) {
  std::string s = "sizes";
  for (int v : f.sizes) s.append(" ").append(std::to_string(v));
  s += "; next " + std::to_string(f.nextSize) + "; equity " + std::to_string(f.finalEquity) + "; runs " +
       std::to_string(f.runs) + " at " + std::to_string(f.confidence) + "; windows " +
       std::to_string(f.windowSigns.size());
  return s;
}

Figures FiguresOf(MarketSystem& ms) {
  EXPECT_EQ(Pass(ms), kPassDone);
  Figures f;
  for (int p = 0; p < ms.m_sequence.m_orderLength; ++p) {
    EXPECT_GE(ms.Curve().sizes[static_cast<std::size_t>(p)], 0) << "position " << p;
    if (IsTrade(ms, p)) f.sizes.push_back(ms.Curve().sizes[static_cast<std::size_t>(p)]);
  }
  f.finalEquity = ms.Curve().equity[static_cast<std::size_t>(ms.m_sequence.m_orderLength)];
  double margin = 0;
  f.nextSize = ms.CalcNextTradeSize(kRisk, f.finalEquity, kPrice, kAtr, margin);
  ms.RunDependencyAnalysis(false);
  const Analysis& a = ms.m_analysis;
  f.runs = a.m_totalRuns;
  f.confidence = a.m_dependencyConfidence;
  f.windowSigns = a.m_windowDependency;
  f.windowConfidences = a.m_windowConfidence;
  return f;
}

constexpr int kRecordTypes[] = {kTradeCostFee, kTradeAmountAddWithdraw, kTradePercentAddWithdraw};
constexpr Place kPlaces[] = {Place::kStart, Place::kMiddle, Place::kEnd};

}  // namespace

TEST(CostAndFlowRecords, ARecordOfNothingChangesNoTradeAndNoFigureCountedOverTrades) {
  for (const Sizing& setup : Sizings()) {
    MarketSystem plain;
    Prepare(plain, Trades(), setup);
    const Figures want = FiguresOf(plain);
    ASSERT_GT(*std::max_element(want.sizes.begin(), want.sizes.end()), 0) << setup.name;
    ASSERT_EQ(want.windowSigns.size(), 8u) << setup.name;
    for (const int type : kRecordTypes)
      for (const Place place : kPlaces) {
        MarketSystem ms;
        Prepare(ms, WithRecord(Trades(), place, type, 0), setup);
        const Figures got = FiguresOf(ms);
        EXPECT_EQ(got, want) << setup.name << ", type " << type << " at the " << NameOf(place) << "\n got  "
                             << Describe(got) << "\n want " << Describe(want);
      }
  }
}

TEST(CostAndFlowRecords, ARecordOfAnAmountLeavesTheTradesBeforeItAndNeverSizesBelowZero) {
  // A fee, an addition, a withdrawal and a withdrawal of a percent: the trades before the record
  // are sized as before, a record standing last changes no trade, and no size falls below 0.
  for (const Sizing& setup : Sizings())
    for (const auto& [type, amount] : {std::pair{kTradeCostFee, -25.0}, std::pair{kTradeAmountAddWithdraw, 20000.0},
                                       std::pair{kTradeAmountAddWithdraw, -20000.0},
                                       std::pair{kTradePercentAddWithdraw, -10.0}})
      for (const Place place : kPlaces) {
        MarketSystem plain, ms;
        Prepare(plain, Trades(), setup);
        Prepare(ms, WithRecord(Trades(), place, type, amount), setup);
        const Figures want = FiguresOf(plain), got = FiguresOf(ms);
        const std::size_t before = place == Place::kStart ? 0 : place == Place::kMiddle ? 6 : 12;
        EXPECT_TRUE(std::equal(want.sizes.begin(), want.sizes.begin() + static_cast<std::ptrdiff_t>(before),
                               got.sizes.begin()))
            << setup.name << ", " << amount << " at the " << NameOf(place) << "\n got  " << Describe(got)
            << "\n want " << Describe(want);
        EXPECT_GT(*std::max_element(got.sizes.begin(), got.sizes.end()), 0) << setup.name;
      }
}

TEST(CostAndFlowRecords, FixedRatioStartsAtTheFirstTradeWhateverStandsBeforeIt) {
  // Futures, $100,000, delta $5,000, initial size 2: a fee of $25 and then +3,000, +4,000,
  // -1,000, +2,500 a contract. The size steps to 3 once the equity reaches $110,000.
  for (const auto& [type, amount, net] :
       {std::tuple{kTradeCostFee, -25.0, 18475.0}, std::tuple{kTradeAmountAddWithdraw, 1000.0, 19500.0}}) {
    MarketSystem ms;
    Load(ms, {OfType(PlTrade(amount), type), PlTrade(3000), PlTrade(4000), PlTrade(-1000), PlTrade(2500)});
    Analysis& a = ms.m_analysis;
    a.m_vehicle = 0;
    a.m_startingEquity = 100000;
    a.m_sizingMethod = kSizingFixedRatio;
    a.m_fixedRatioDelta = 5000;
    a.m_initialSize = 2;
    ASSERT_EQ(Pass(ms), kPassDone);
    EXPECT_EQ(porttest::Head(ms.Curve().sizes, 5), (std::vector<std::int32_t>{0, 2, 2, 3, 3})) << type;
    EXPECT_DOUBLE_EQ(ms.Curve().equity[5] - 100000, net) << type;
    double margin = 0;
    EXPECT_EQ(ms.CalcNextTradeSize(1000, ms.Curve().equity[5], 0, 0, margin), 3) << type;
  }
}

TEST(CostAndFlowRecords, NoMonteCarloIterationTradesNothingWhileThePassTrades) {
  // Shuffling carries the fee to the front in about one iteration in thirteen.
  for (const Sizing& setup : Sizings()) {
    if (setup.name.find(',') != std::string::npos) continue;
    for (const Place place : kPlaces) {
      MarketSystem ms;
      Prepare(ms, WithRecord(Trades(), place, kTradeCostFee, -25), setup);
      ASSERT_EQ(Pass(ms), kPassDone);
      auto subject = MakeMarketSystemSubject(ms);
      auto copy = subject->MakeCopy();
      for (int i = 0; i < 200; ++i) {
        platform::RandomSource rng(platform::deriveSeed(17, static_cast<std::uint64_t>(i)));
        copy->Randomize(rng);
        copy->RunPass();
        const MonteCarloPassView v = copy->Results();
        ASSERT_GT(*std::max_element(v.sizes, v.sizes + v.sizeCount), 0)
            << setup.name << ", fee at the " << NameOf(place) << ", iteration " << i;
        ASSERT_GE(*std::min_element(v.sizes, v.sizes + v.sizeCount), 0) << setup.name;
      }
    }
  }
}

// es-futures.qvx as shipped, under fixed ratio (delta $5,000, one contract): five fee records
// among 307 positions. An iteration's figures depend on its generator alone, not on what its
// copy ran before it (which the blocks the workers take decide), nor on how many workers there
// are; and no iteration that shuffles a fee to the front is left trading nothing.
TEST(CostAndFlowRecords, TheExamplesFeesUnderFixedRatioGiveOneRunWhateverTheWorkers) {
  MarketSystem ms;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  ASSERT_EQ(LoadMarketSystemDocument(std::string(QVX_SOURCE_DIR) + "/examples/es-futures.qvx", ms, format, version),
            DocumentReadStatus::Read);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 5000;
  a.m_initialSize = 1;
  ASSERT_EQ(Pass(ms), kPassDone);
  ASSERT_GT(a.m_statsAll.m_maxSize, 0);
  const auto subject = MakeMarketSystemSubject(ms);

  // Each iteration on a fresh copy, then all of them on one copy, last first.
  const int iterations = a.m_mcSamples;
  std::vector<double> alone(static_cast<std::size_t>(iterations));
  int feeFirst = 0;
  const auto run = [](MonteCarloCopy& copy, int i) {
    platform::RandomSource rng(platform::deriveSeed(23, static_cast<std::uint64_t>(i)));
    copy.Randomize(rng);
    copy.RunPass();
    return copy.Results();
  };
  for (int i = 0; i < iterations; ++i) {
    const auto copy = subject->MakeCopy();
    const MonteCarloPassView v = run(*copy, i);
    ASSERT_GT(*std::max_element(v.sizes, v.sizes + v.sizeCount), 0) << "iteration " << i;
    alone[static_cast<std::size_t>(i)] = v.stats->m_finalEquity;
    feeFirst += v.sizes[0] == 0;
  }
  EXPECT_GT(feeFirst, 0) << "some iteration starts with a fee";
  const auto shared = subject->MakeCopy();
  for (int i = iterations - 1; i >= 0; --i)
    EXPECT_EQ(run(*shared, i).stats->m_finalEquity, alone[static_cast<std::size_t>(i)]) << "iteration " << i;

  MonteCarloOptions options;
  options.seed = 23;
  options.workers = 1;
  const MonteCarloOutcome one = MonteCarloRun(*subject, MonteCarloSettingsOf(ms), ms.Control().cancel, options).Execute();
  ASSERT_EQ(one.status, MonteCarloOutcome::kDone);
  for (const int workers : {2, 3, 8, 64}) {
    SCOPED_TRACE(workers);
    options.workers = workers;
    const MonteCarloOutcome many =
        MonteCarloRun(*subject, MonteCarloSettingsOf(ms), ms.Control().cancel, options).Execute();
    ASSERT_EQ(many.status, MonteCarloOutcome::kDone);
    EXPECT_EQ(many.results, one.results);
    EXPECT_EQ(many.levelReturnPct, one.levelReturnPct);
    EXPECT_EQ(many.lowEquity, one.lowEquity);
    EXPECT_EQ(many.medianEquity, one.medianEquity);
    EXPECT_EQ(many.highEquity, one.highEquity);
  }
}

TEST(CostAndFlowRecords, IterationsSideBySideBookRecordsAsOneAtATime) {
  // Fixed-fraction shuffles run eight iterations side by side, a long list's with a light work;
  // wherever a record lands in an order, each iteration gives what a copy gives it alone, and
  // no size is below zero.
  const std::vector<Trade> twelve = Trades();
  std::vector<Trade> trades;
  for (int k = 0; k < 125; ++k) trades.insert(trades.end(), twelve.begin(), twelve.end());
  const struct {
    int type;
    double amount;
  } records[] = {{kTradeCostFee, 0}, {kTradeAmountAddWithdraw, 0}, {kTradePercentAddWithdraw, 0},
                 {kTradeCostFee, -25}, {kTradeAmountAddWithdraw, -2000}};
  for (const auto& record : records)
    for (const Place place : kPlaces)
      for (const std::optional<bool> light : {std::optional<bool>{}, std::optional<bool>{true}}) {
        SCOPED_TRACE(testing::Message() << "type " << record.type << " of " << record.amount << " at the "
                                        << NameOf(place) << (light ? ", light work" : ""));
        MarketSystem ms;
        Prepare(ms, WithRecord(trades, place, record.type, record.amount),
                {"fixed risk", [](Analysis& a) {
                   a.m_sizingMethod = kSizingFixedRisk;
                   a.m_fixedFraction = 1;
                 }});
        ms.m_analysis.m_mcSamples = 24;
        ASSERT_EQ(Pass(ms), kPassDone);
        MonteCarloOptions side;
        side.seed = 41;
        side.workers = 3;
        side.lightWork = light;
        MonteCarloOptions alone = side;
        alone.sideBySide = false;
        const MonteCarloOutcome a = MonteCarloRun(*MakeMarketSystemSubject(ms), MonteCarloSettingsOf(ms),
                                                  ms.Control().cancel, side)
                                        .Execute();
        const MonteCarloOutcome b = MonteCarloRun(*MakeMarketSystemSubject(ms), MonteCarloSettingsOf(ms),
                                                  ms.Control().cancel, alone)
                                        .Execute();
        ASSERT_EQ(a.status, MonteCarloOutcome::kDone);
        ASSERT_EQ(b.status, MonteCarloOutcome::kDone);
        EXPECT_EQ(a.results, b.results);
        EXPECT_EQ(a.lowEquity, b.lowEquity);
        EXPECT_EQ(a.medianEquity, b.medianEquity);
        EXPECT_EQ(a.highEquity, b.highEquity);
        EXPECT_GE(a.results[kMcMinSize], 0);
      }
}

TEST(CostAndFlowRecords, APredictingMonteCarloRunDrawsTradesOnly) {
  // Predicting the last four trades, the iterations side by side: records of nothing anywhere (a
  // fee, an addition and a withdrawal of $0, a percent of 0) give every figure of the run of the
  // trades alone, draw for draw and bit for bit, for every sizing method with a start or a state.
  const auto run = [](const std::vector<Trade>& trades, const Sizing& setup) {
    MarketSystem ms;
    Prepare(ms, trades, setup);
    Analysis& a = ms.m_analysis;
    a.m_mcMode = 1;
    a.m_mcPredictTrades = 4;
    a.m_mcSamples = 200;
    a.m_mcConfidence = 95;
    Pass(ms);
    MonteCarloOptions o;
    o.seed = 23;
    o.workers = 1;
    const MonteCarloOutcome out = RunMonteCarlo(ms, o);
    EXPECT_EQ(a.m_mcValid, 1);
    EXPECT_GT(out.laneIterations, 0);
    std::vector<std::uint64_t> bits;
    for (const auto* figures : {out.results.data(), out.levelReturnPct.data(), out.levelMaxDDPct.data(),
                                out.levelReturnDD.data(), out.levelModSharpe.data()})
      for (std::size_t i = 0; i < (figures == out.results.data() ? out.results.size() : 16); ++i)
        bits.push_back(std::bit_cast<std::uint64_t>(figures[i]));
    return bits;
  };
  const struct {
    int type;
    double amount;
  } nothing[] = {{kTradeCostFee, 0}, {kTradeAmountAddWithdraw, 0}, {kTradeAmountAddWithdraw, -0.0},
                 {kTradePercentAddWithdraw, 0}};
  for (const Sizing& setup : Sizings()) {
    // The methods alone: a rule, or parameters that differ by trade, run one iteration at a time.
    if (setup.name.find("sliding") != std::string::npos ||
        (setup.name.find(',') != std::string::npos && setup.statedSize == 0) ||
        setup.name.find("2 stated,") != std::string::npos)
      continue;
    const std::vector<std::uint64_t> want = run(Trades(), setup);
    for (const auto& record : nothing)
      for (const Place place : kPlaces)
        EXPECT_EQ(run(WithRecord(Trades(), place, record.type, record.amount), setup), want)
            << setup.name << ", type " << record.type << " of " << record.amount << " at the " << NameOf(place);
  }
}

TEST(CostAndFlowRecords, TheOptimisersAnswerCountsTrades) {
  RecordingUiServices ui;
  Sizing setup{"fixed risk", [](Analysis& a) {
                a.m_sizingMethod = kSizingFixedRisk;
                a.m_fixedFraction = 1;
                a.m_optObjective = kObjectiveNetProfit;
                a.m_optDDLimitOn = 1;
                a.m_optMaxDDPct = 30;
              }};
  for (const int sliding : {0, 1}) {
    const auto answer = [&](const std::vector<Trade>& trades) {
      MarketSystem ms;
      Prepare(ms, trades, setup);
      ms.m_analysis.m_optSliding = sliding;
      ms.m_analysis.m_optWindow = 5;
      EXPECT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
      const OptimData& r =
          ms.m_analysis.m_optimData[static_cast<std::size_t>((sliding ? kSizingMethodCount : 0) + kSizingFixedRisk)];
      std::vector<double> params = r.m_windowParam;
      params.push_back(r.m_optimalParam1);
      params.push_back(r.m_windowCount);
      // The parameter each trade is sized with.
      Figures f = FiguresOf(ms);
      params.insert(params.end(), f.sizes.begin(), f.sizes.end());
      return params;
    };
    const std::vector<double> want = answer(Trades());
    EXPECT_EQ(want.size(), sliding ? 8u + 2 + 12 : 2u + 12);
    for (const int type : kRecordTypes)
      for (const Place place : kPlaces)
        EXPECT_EQ(answer(WithRecord(Trades(), place, type, 0)), want)
            << "sliding " << sliding << ", type " << type << " at the " << NameOf(place);
  }
}

TEST(CostAndFlowRecords, TradeSizeForStocksOpensOnTheLastTradeAndAnswersAsThePass) {
  // Stocks on a margin of half their value: Trade Size opens on the last trade's risk, entry
  // price and ATR, whatever record stands after it, and its answer is the size the pass gives a
  // copy of that trade once appended.
  const std::vector<Sizing> methods = {
      {"percent of equity", [](Analysis& a) {
         a.m_sizingMethod = kSizingPercentEquity;
         a.SetMethodParam(20);
       }},
      {"leverage target", [](Analysis& a) {
         a.m_sizingMethod = kSizingLeverageTarget;
         a.SetMethodParam(0.2);
       }},
      {"margin target", [](Analysis& a) {
         a.m_sizingMethod = kSizingMarginTarget;
         a.SetMethodParam(10);
       }},
  };
  const struct {
    int type;
    double amount;
  } records[] = {{kTradeCostFee, 0}, {kTradeCostFee, -25}, {kTradeAmountAddWithdraw, -20000},
                 {kTradePercentAddWithdraw, 10}};
  for (const Sizing& setup : methods)
    for (const auto& record : records) {
      SCOPED_TRACE(testing::Message() << setup.name << ", type " << record.type << " of " << record.amount << " last");
      const Sizing stocks{setup.name, [&setup](Analysis& a) {
                            setup.apply(a);
                            a.m_vehicle = 1;
                            a.m_stockMarginPct = 50;
                          }};
      const std::vector<Trade> before = WithRecord(Trades(), Place::kEnd, record.type, record.amount);
      MarketSystem ms;
      Prepare(ms, before, stocks);
      ASSERT_EQ(Pass(ms), kPassDone);
      const LastTradeInputs in = ms.LastTradeInputsOf();
      EXPECT_EQ(in.unitRisk, kRisk);
      EXPECT_EQ(in.entryPrice, kPrice);
      EXPECT_EQ(in.atr, kAtr);
      double margin = 0;
      const double equity = ms.Curve().equity[static_cast<std::size_t>(ms.m_sequence.m_orderLength)];
      const int answer = ms.CalcNextTradeSize(in.unitRisk, equity, in.entryPrice, in.atr, margin);
      EXPECT_GT(answer, 0);
      EXPECT_DOUBLE_EQ(margin, answer * kPrice * 0.5);

      std::vector<Trade> after = before;
      after.push_back(Trades().back());
      MarketSystem appended;
      Prepare(appended, after, stocks);
      ASSERT_EQ(Pass(appended), kPassDone);
      EXPECT_EQ(appended.Curve().sizes[before.size()], answer);
    }
}

TEST(CostAndFlowRecords, TheEquityCurveRuleAveragesTheEquityAfterTradesOnly) {
  // No trade while the equity is below the simple average of its last points after trades. A
  // record of nothing at any place adds no point of its own, in a market system, under a
  // portfolio's rule and under a member's own rule, also once the curve the rule watches (the
  // system's without rules) has gone below zero and stays flat there.
  struct Case {
    const char* what;
    std::vector<Trade> trades;
    int units;
    int maLength;
    std::vector<int> want;
    double finalEquity;
  };
  const Case cases[] = {
      // The fourth entry sees $100,000 below the average of 101,000, 99,400 and 100,000.
      {"2 contracts, 3-point average", {PlTrade(500), PlTrade(-800), PlTrade(300), PlTrade(-200)}, 2, 3,
       {2, 2, 2, 0}, 100000},
      // The fourth entry sees 115,000 below the average of 120,000 and 115,000 and skips the loss
      // that takes the curve without rules to -$85,000; from there that curve is flat, and its
      // average after the fifth trade is back at its points.
      {"10 contracts, 2-point average, the curve without rules below zero",
       {PlTrade(1000), PlTrade(1000), PlTrade(-500), PlTrade(-20000), PlTrade(100), PlTrade(100), PlTrade(100)},
       10, 2, {10, 10, 10, 0, 0, 10, 10}, 117000},
  };
  const auto sizesOf = [](const MarketSystem& ms) {
    std::vector<int> sizes;
    for (int p = 0; p < ms.m_sequence.m_orderLength; ++p)
      if (IsTrade(ms, p)) sizes.push_back(ms.Curve().sizes[static_cast<std::size_t>(p)]);
    return sizes;
  };
  for (const Case& c : cases)
    for (const int type : kRecordTypes)
      for (std::size_t at = 0; at <= c.trades.size(); ++at) {
        SCOPED_TRACE(testing::Message() << c.what << ": type " << type << " before trade " << at + 1);
        std::vector<Trade> trades = c.trades;
        trades.insert(trades.begin() + static_cast<std::ptrdiff_t>(at), OfType(PlTrade(0), type));
        const auto stopBelow = [&c](Analysis& a) {
          StopBelowAverage(a);
          a.m_maLength = c.maLength;
        };
        MarketSystem ms;
        Load(ms, trades);
        ms.m_analysis.m_startingEquity = 100000;
        ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
        ms.m_analysis.m_fixedUnits = c.units;
        stopBelow(ms.m_analysis);
        ASSERT_EQ(Pass(ms), kPassDone);
        EXPECT_EQ(sizesOf(ms), c.want);
        EXPECT_DOUBLE_EQ(ms.Curve().equity[trades.size()], c.finalEquity);

        for (const bool portfolioRule : {true, false}) {
          Portfolio pf;
          porttest::Build(pf, {porttest::MemberTrades{trades}});
          pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = c.units;
          stopBelow(portfolioRule ? pf.m_combined.m_analysis : pf.m_members[0].m_analysis);
          ASSERT_EQ(porttest::Pass(pf), kPassDone);
          EXPECT_EQ(sizesOf(pf.m_members[0]), c.want) << (portfolioRule ? "portfolio's rule" : "member's rule");
          EXPECT_DOUBLE_EQ(pf.m_combined.Curve().equity[trades.size()], c.finalEquity);
        }
      }
}

// ---- A portfolio --------------------------------------------------------------------------------

namespace {

struct PortSizing {
  std::string name;
  std::function<void(Portfolio&)> apply;
  int statedSize = 0;  // of member 0's trades
};

std::vector<PortSizing> PortSizings() {
  const auto fixedRatio = [](int source) {
    return [source](Portfolio& pf) {
      pf.m_memberMethod[0] = kSizingFixedRatio;
      pf.m_memberParamSource[0] = source;
      PortPSData& d = pf.m_memberSizing[0];
      d.m_userParam1[kSizingFixedRatio] = 5000;
      d.m_userParam2[kSizingFixedRatio] = 2;
      d.m_userParam3[kSizingFixedRatio] = 1;
      Analysis& own = pf.m_members[0].m_analysis;
      own.m_fixedRatioDelta = 5000;
      own.m_initialSize = 2;
    };
  };
  const auto lossRule = [](Portfolio& pf) {
    Analysis& a = pf.m_combined.m_analysis;
    a.m_lossRule = kRuleUnitsAfterLosses;
    a.m_unitsLossesCount = 1;
    a.m_unitsLossesDecrease = 1;
    a.m_unitsLossesUnits = 2;
  };
  return {
      {"fixed ratio", fixedRatio(ParameterSource::User)},
      {"fixed ratio from the member's file", fixedRatio(ParameterSource::MemberFile)},
      {"fixed ratio, 2 units fewer after a loss",
       [=](Portfolio& pf) {
         fixedRatio(ParameterSource::User)(pf);
         lossRule(pf);
       }},
      {"fixed size 3, 2 units fewer after a loss",
       [=](Portfolio& pf) {
         pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = 3;
         lossRule(pf);
       }},
      {"fixed size 3, no trade below the portfolio's 3-point average",
       [](Portfolio& pf) {
         pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = 3;
         StopBelowAverage(pf.m_combined.m_analysis);
       }},
      {"fixed size 3, no trade below the member's 3-point average",
       [](Portfolio& pf) {
         pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = 3;
         StopBelowAverage(pf.m_members[0].m_analysis);
       }},
      {"none, 2 stated", [](Portfolio& pf) { pf.m_memberMethod[0] = kSizingNone; }, 2},
      {"fixed risk from the member's sliding windows",
       [](Portfolio& pf) {
         MarketSystem& member = pf.m_members[0];
         const Sizing windows = SlidingWindows(true);
         windows.apply(member.m_analysis);
         member.m_analysis.m_startingEquity = 100000;
         MeasureOneUnitKeepingF(member);
         windows.prepare(member);
         pf.m_memberMethod[0] = kSizingFixedRisk;
         pf.m_memberParamSource[0] = ParameterSource::MemberFile;
       }},
  };
}

struct PortFigures {
  std::vector<int> sizes;  // of member 0's trades, in order
  std::vector<int> nextSizes;
  bool operator==(const PortFigures&) const = default;
};

PortFigures PortFiguresOf(std::vector<Trade> first, const PortSizing& setup) {
  for (Trade& t : first)
    if (t.m_tradeType == kTradeRegular) t.m_size = setup.statedSize;
  Portfolio pf;
  std::vector<Trade> second;
  for (double pl : {700.0, -300.0, 900.0}) second.push_back(WithRisk(PlTrade(pl), kRisk));
  porttest::Build(pf, {porttest::MemberTrades{first}, porttest::MemberTrades{second}});
  for (MarketSystem& m : pf.m_members) m.m_analysis.m_vehicle = 0;
  setup.apply(pf);
  PortFigures f;
  EXPECT_EQ(porttest::Pass(pf), kPassDone) << setup.name;
  const MarketSystem& member = pf.m_members[0];
  for (int p = 0; p < member.m_sequence.m_orderLength; ++p) {
    const int size = member.Curve().sizes[static_cast<std::size_t>(p)];
    EXPECT_GE(size, 0) << setup.name << ", position " << p;
    if (IsTrade(member, p)) f.sizes.push_back(size);
  }
  std::vector<double> margins;
  pf.GetNextTradeSizes(f.nextSizes, {kRisk, kRisk}, pf.m_combined.Curve().equity[static_cast<std::size_t>(
                                                        pf.m_combined.m_sequence.m_orderLength)],
                       {0, 0}, {0, 0}, margins, {0, 0}, 0);
  return f;
}

}  // namespace

TEST(CostAndFlowRecords, APortfolioMembersRecordOfNothingChangesNoTradeNorItsNextSize) {
  for (const PortSizing& setup : PortSizings()) {
    const PortFigures want = PortFiguresOf(Trades(), setup);
    ASSERT_GT(*std::max_element(want.sizes.begin(), want.sizes.end()), 0) << setup.name;
    for (const int type : kRecordTypes)
      for (const Place place : kPlaces)
        EXPECT_EQ(PortFiguresOf(WithRecord(Trades(), place, type, 0), setup), want)
            << setup.name << ", type " << type << " at the " << NameOf(place);
  }
}

TEST(CostAndFlowRecords, PredictedSamplesHoldEveryFeeOnceWhereItStands) {
  // Sixty trades of +$100 a contract with a fee of $1,000 after every tenth, predicting the last
  // twenty trades: every sample draws +$100 trades and pays the same six fees, so every sample
  // earns the same, in a market system and in a portfolio of that one member alike.
  std::vector<Trade> trades;
  for (int i = 0; i < 60; ++i) {
    trades.push_back(PlTrade(100));
    if (i % 10 == 9) trades.push_back(OfType(PlTrade(-1000), kTradeCostFee));
  }
  const auto predict = [](Analysis& a) {
    a.m_mcMode = 1;
    a.m_mcPredictTrades = 20;
    a.m_mcSamples = 100;
    a.m_mcConfidence = 100;
  };
  MonteCarloOptions o;
  o.seed = 5;
  MarketSystem ms;
  Load(ms, trades);
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 1;
  ms.m_analysis.m_startingEquity = 100000;
  predict(ms.m_analysis);
  ASSERT_EQ(Pass(ms), kPassDone);
  ASSERT_DOUBLE_EQ(ms.m_analysis.m_statsAll.m_netProfit, 0);
  RunMonteCarlo(ms, o);
  ASSERT_EQ(ms.m_analysis.m_mcValid, 1);
  EXPECT_EQ(ms.Curve().mcLowEquity, ms.Curve().mcHighEquity);
  for (int l = 0; l < 16; ++l) EXPECT_EQ(ms.m_analysis.m_mcLevelReturnPct[l], 0) << l;

  Portfolio pf;
  porttest::Build(pf, {porttest::MemberTrades{trades}});
  predict(pf.m_combined.m_analysis);
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  RunPortMonteCarlo(pf, o);
  ASSERT_EQ(pf.m_combined.m_analysis.m_mcValid, 1);
  EXPECT_EQ(pf.m_combined.Curve().mcLowEquity, pf.m_combined.Curve().mcHighEquity);
  for (int l = 0; l < 16; ++l) EXPECT_EQ(pf.m_combined.m_analysis.m_mcLevelReturnPct[l], 0) << l;
}
