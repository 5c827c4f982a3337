// Size and margin of the next trade of a market system.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/statsfixture.h"

using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

class NextTradeSize : public ::testing::Test {
 protected:
  // Three one-unit trades at 10000, with futures settings (point value 1, no margin).
  void Load(std::initializer_list<double> pls) {
    Fill(ms, 10000, Results(pls));
    ms.m_analysis.m_vehicle = 0;
  }
  int Recalculate() {
    int missing = 0;
    return ms.CalcEquity(missing);
  }
  MarketSystem ms;
};

TEST_F(NextTradeSize, FixedRiskSizesFromTheEnteredRiskAndEquity) {
  Load({100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = -1;
  // 2 percent of 20000 over a risk of 150: 2.67 units.
  EXPECT_EQ(ms.CalcNextTradeSize(150, 20000, 0, 0, margin), 2);
  EXPECT_EQ(margin, 0);  // no margin set for futures
  // Less than one unit: size 0 and margin 0.
  margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(500, 10000, 0, 0, margin), 0);
  EXPECT_EQ(margin, 0);
}

TEST_F(NextTradeSize, MarginLimitCutsTheSizeAndGivesTheMargin) {
  Load({100, -50});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 5;
  a.m_futuresMargin = 2500;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = 0;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 4);
  EXPECT_DOUBLE_EQ(margin, 10000);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 50000, 0, 0, margin), 5);
  EXPECT_DOUBLE_EQ(margin, 12500);
}

TEST_F(NextTradeSize, NegativeDependencySkipsTheTradeAfterAWin) {
  Load({-50, 100});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 3;
  a.m_winRule = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 0);
  EXPECT_EQ(margin, 0);
  // With the minimum-size option the skipped trade still takes the minimum.
  a.m_minSizeOn = 1;
  a.m_minSize = 1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 1);

  // After a loss the next trade is taken.
  Load({100, -50});
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 3;
  a.m_winRule = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 3);
}

TEST_F(NextTradeSize, WithoutTradesFixedRatioStartsFromItsInitialSize) {
  Load({});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 1000;
  a.m_initialSize = 2;
  double margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 2);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 12000, 0, 0, margin), 3);
  EXPECT_EQ(margin, 0);
}

// Sizing steps the fixed-ratio levels and the units added after losses forward; a question
// about the next trade must leave them as the last pass left them, or the answers drift.
TEST_F(NextTradeSize, AskingAgainGivesTheSameAnswer) {
  Load({100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 1000;
  a.m_initialSize = 1;
  a.m_genRatioDeltaFraction = 0.5;  // steps down faster than up
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = 0;
  const int atLowEquity = ms.CalcNextTradeSize(100, 13500, 0, 0, margin);
  EXPECT_EQ(atLowEquity, 3);  // levels 11,000 and 13,000 passed
  EXPECT_EQ(ms.CalcNextTradeSize(100, 16500, 0, 0, margin), 4);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 13500, 0, 0, margin), atLowEquity);

  Load({100, -50});
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 1;
  a.m_lossRule = kRuleAddUnitsAfterLosses;
  a.m_addLossesCount = 1;
  a.m_addLossesUnits = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  const int afterLoss = ms.CalcNextTradeSize(100, 10000, 0, 0, margin);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), afterLoss);
}

TEST_F(NextTradeSize, PriceBasedMethodsUseTheNextEntryPrice) {
  // Percent of equity, 10 percent of 10000 over stocks priced at 40: 25 shares.
  Load({100, -50});
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
  a.m_sizingMethod = kSizingPercentEquity;
  a.m_equityPct = 10;
  Recalculate();
  double margin = 0;
  EXPECT_EQ(ms.CalcNextTradeSize(0, 10000, 40, 0, margin), 25);
  EXPECT_DOUBLE_EQ(margin, 25 * 40 * 0.5);
}

}  // namespace

namespace {

// A market system, the trade that comes next and what the trader enters for it in Trade Size.
struct AppendCase {
  const char* name;
  std::vector<Trade> trades;
  std::function<void(Analysis&)> settings;
  Trade next;
};

// Futures on $100,000, one contract a trade.
std::function<void(Analysis&)> Futures(int method, std::function<void(Analysis&)> more) {
  return [=](Analysis& a) {
    a.m_vehicle = 0;
    a.m_startingEquity = 100000;
    a.m_sizingMethod = method;
    a.m_fixedUnits = 1;
    if (more) more(a);
  };
}

// The size the pass gives `c.next` once it is appended, and what Trade Size answered for it
// before: the equity after the last trade, the trade's one-unit risk, entry price and ATR.
std::pair<int, int> PassAndAnswer(const AppendCase& c) {
  using calctest::Load;
  MarketSystem before;
  Load(before, c.trades);
  c.settings(before.m_analysis);
  calctest::Pass(before);
  const int n = static_cast<int>(c.trades.size());
  const double equity = before.Curve().equity[static_cast<std::size_t>(n)];
  const Trade& t = c.next;
  double margin = 0;
  const int answer = before.CalcNextTradeSize(t.m_hasRisk ? t.m_risk : 0, equity,
                                              t.m_hasEntryPrice ? t.m_entryPrice : 0,
                                              t.m_hasAtr ? t.m_atr : 0, margin);

  MarketSystem after;
  std::vector<Trade> all = c.trades;
  all.push_back(c.next);
  Load(after, all);
  c.settings(after.m_analysis);
  calctest::Pass(after);
  return {after.Curve().sizes[static_cast<std::size_t>(n)], answer};
}

Trade Pl(double pl) { return calctest::PlTrade(pl, 1); }
Trade Risked(double pl, double risk) { return calctest::WithRisk(Pl(pl), risk); }

}  // namespace

// Trade Size answers for the trade the pass would size next: appending that trade, the pass
// gives it the size Trade Size gave before the append.
TEST(NextTradeSizeAsThePass, AppendedTradeGetsTheAnsweredSize) {
  const auto until = [](int size, double level) {
    return [=](Analysis& a) {
      a.m_fixedUntilOn = 1;
      a.m_fixedUntilSize = size;
      a.m_fixedUntilEquity = level;
    };
  };
  const std::vector<AppendCase> cases = {
      {"fixed risk", {Risked(1500, 500), Risked(-700, 700)},
       Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }), Risked(300, 800)},
      {"fixed ratio after a step up and back", {Pl(3000), Pl(2000), Pl(-1500)},
       Futures(kSizingFixedRatio,
               [](Analysis& a) {
                 a.m_fixedRatioDelta = 2000;
                 a.m_initialSize = 1;
                 a.m_genRatioDeltaFraction = 0.5;
               }),
       Pl(100)},
      // Level reached at the second entry; the equity falls back below it since.
      {"starting level reached, equity back below", {Pl(3000), Pl(-3000), Pl(100), Pl(100)},
       Futures(kSizingFixedUnits, until(3, 109000)), Pl(50)},
      {"starting level not reached", {Pl(1000), Pl(-3000)}, Futures(kSizingFixedUnits, until(3, 109000)),
       Pl(50)},
      {"starting level reached, fixed risk", {Risked(3000, 500), Risked(-3000, 500)},
       Futures(kSizingFixedRisk,
               [&](Analysis& a) {
                 a.m_fixedFraction = 1;
                 until(3, 109000)(a);
               }),
       Risked(50, 400)},
      {"skip after a win", {Pl(-50), Pl(100)}, Futures(kSizingFixedUnits, [](Analysis& a) { a.m_winRule = 2; }),
       Pl(10)},
      {"skip after losses until a win", {Pl(100), Pl(-50)},
       Futures(kSizingFixedUnits, [](Analysis& a) { a.m_lossRule = kRulePositiveDependency; }), Pl(10)},
      {"add after losses", {Pl(100), Pl(-50), Pl(-60)},
       Futures(kSizingFixedUnits,
               [](Analysis& a) {
                 a.m_lossRule = kRuleAddUnitsAfterLosses;
                 a.m_addLossesCount = 1;
                 a.m_addLossesUnits = 2;
               }),
       Pl(10)},
      {"equity-curve stop below its average", {Pl(500), Pl(400), Pl(-2000)},
       Futures(kSizingFixedUnits,
               [](Analysis& a) {
                 a.m_fixedUnits = 2;
                 a.m_eqStopOn = 1;
                 a.m_eqStopBelow = 1;
                 a.m_maLength = 3;
               }),
       Pl(10)},
      {"percent volatility", {calctest::WithAtr(Pl(800), 20), calctest::WithAtr(Pl(-300), 30)},
       Futures(kSizingPercentVolatility, [](Analysis& a) { a.m_volatilityPct = 1; }), calctest::WithAtr(Pl(10), 45)},
  };
  for (const AppendCase& c : cases) {
    const auto [passSize, answer] = PassAndAnswer(c);
    EXPECT_EQ(answer, passSize) << c.name;
  }
}
