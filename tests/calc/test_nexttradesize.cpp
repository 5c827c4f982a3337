// Size and margin of the next trade of a market system.
#include <gtest/gtest.h>

#include <cmath>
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
// The file may hold trades outside the range: `first` trades before it, `later` after the
// next one.
struct AppendCase {
  const char* name;
  std::vector<Trade> trades;
  std::function<void(Analysis&)> settings;
  Trade next;
  int first = 0;
  std::vector<Trade> later = {};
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

// A pass as the recalculation runs it: the one-unit figures first. The f values it works out
// from the trades would move with the appended trade itself; the rows keep their own.
void Recalculate(MarketSystem& ms) {
  calctest::MeasureOneUnitKeepingF(ms);
  calctest::Pass(ms);
}

// The size the pass gives `c.next` once it is appended, and what Trade Size answered for it
// before: the equity after the last trade, the trade's one-unit risk, entry price and ATR.
std::pair<int, int> PassAndAnswer(const AppendCase& c) {
  std::vector<Trade> all = c.trades;
  all.push_back(c.next);
  all.insert(all.end(), c.later.begin(), c.later.end());
  const int n = static_cast<int>(c.trades.size()) - c.first;  // trades in the range before
  const auto system = [&](MarketSystem& ms, const std::vector<Trade>& file, int last) {
    calctest::Load(ms, file);
    ms.m_sequence.SetRange(c.first, last);
    c.settings(ms.m_analysis);
    Recalculate(ms);
  };
  MarketSystem after;
  system(after, all, c.first + n);
  // The file before holds the next trade only when trades follow it outside the range.
  MarketSystem before;
  system(before, c.later.empty() ? c.trades : all, c.first + n - 1);
  // Before any trade of the range the equity is the starting equity.
  const double equity = n > 0 ? before.Curve().equity[static_cast<std::size_t>(n)] : before.m_analysis.m_startingEquity;
  const Trade& t = c.next;
  // What the trader enters: the risk of one contract or share, the entry price and the ATR.
  const double unitRisk = std::fabs(after.GetTradeValues(c.first + n, equity).unitRisk);
  double margin = 0;
  const int answer = before.CalcNextTradeSize(unitRisk, equity, t.m_hasEntryPrice ? t.m_entryPrice : 0,
                                              t.m_hasAtr ? t.m_atr : 0, margin);
  return {after.Curve().sizes[static_cast<std::size_t>(n)], answer};
}

Trade Pl(double pl) { return calctest::PlTrade(pl, 1); }
Trade Risked(double pl, double risk) { return calctest::WithRisk(Pl(pl), risk); }
// A stock trade of one share at an entry price.
Trade StockAt(double pl, double entry) { return calctest::WithEntry(Pl(pl), entry); }

// Stocks on $100,000, half of a position's value as margin.
std::function<void(Analysis&)> Stocks(int method, std::function<void(Analysis&)> more) {
  return [=](Analysis& a) {
    Futures(method, more)(a);
    a.m_vehicle = 1;
    a.m_stockMarginPct = 50;
  };
}

// Trading in units of u contracts or shares.
std::function<void(Analysis&)> InUnits(int u, std::function<void(Analysis&)> more) {
  return [=](Analysis& a) {
    a.m_tradeInUnits = 1;
    a.m_unitSize = u;
    more(a);
  };
}

// Commission and slippage on both vehicles, the P/L stated before them.
std::function<void(Analysis&)> WithCosts(std::function<void(Analysis&)> more) {
  return [=](Analysis& a) {
    a.m_futuresCommission = 40;
    a.m_futuresSlippage = 25;
    a.m_stockCommission = 0.5;
    a.m_stockSlippage = 0.25;
    more(a);
  };
}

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
      // The margin of 2,500 a contract allows 46 of the 50 asked at 117,000.
      {"margin cap", {Pl(800), Pl(-300)},
       Futures(kSizingFixedUnits,
               [](Analysis& a) {
                 a.m_fixedUnits = 50;
                 a.m_futuresMargin = 2500;
               }),
       Pl(10)},
      {"maximum size", {Risked(800, 10), Risked(-300, 10)},
       Futures(kSizingFixedRisk,
               [](Analysis& a) {
                 a.m_fixedFraction = 2;
                 a.m_maxSize = 50;
               }),
       Risked(10, 10)},
      {"maximum size, then units", {Risked(800, 10), Risked(-300, 10)},
       Futures(kSizingFixedRisk, InUnits(5,
                                         [](Analysis& a) {
                                           a.m_fixedFraction = 2;
                                           a.m_maxSize = 48;
                                         })),
       Risked(10, 10)},
      {"fixed risk in units", {Risked(800, 150), Risked(-300, 150)},
       Futures(kSizingFixedRisk, InUnits(5, [](Analysis& a) { a.m_fixedFraction = 2; })), Risked(10, 150)},
      {"fixed units in units", {Pl(800), Pl(-300)},
       Futures(kSizingFixedUnits, InUnits(100, [](Analysis& a) { a.m_fixedUnits = 3; })), Pl(10)},
      {"minimum size", {Risked(800, 5000), Risked(-300, 5000)},
       Futures(kSizingFixedRisk,
               [](Analysis& a) {
                 a.m_fixedFraction = 1;
                 a.m_minSizeOn = 1;
                 a.m_minSize = 2;
               }),
       Risked(10, 5000)},
      {"fixed ratio, delta fraction, in units", {Pl(300), Pl(200), Pl(-150)},
       Futures(kSizingFixedRatio, InUnits(10,
                                          [](Analysis& a) {
                                            a.m_fixedRatioDelta = 200;
                                            a.m_initialSize = 2;
                                            a.m_genRatioDeltaFraction = 0.5;
                                          })),
       Pl(100)},
      {"stock margin caps the shares", {StockAt(8, 100), StockAt(-3, 100)},
       Stocks(kSizingFixedUnits, [](Analysis& a) { a.m_fixedUnits = 5000; }), StockAt(10, 120)},
      {"percent of equity in shares", {StockAt(8, 100), StockAt(-3, 100)},
       Stocks(kSizingPercentEquity, [](Analysis& a) { a.m_equityPct = 30; }), StockAt(10, 37)},
      {"margin target in shares", {StockAt(8, 100), StockAt(-3, 100)},
       Stocks(kSizingMarginTarget, [](Analysis& a) { a.m_marginTargetPct = 40; }), StockAt(10, 37)},
      {"maximum possible in shares", {StockAt(8, 100), StockAt(-3, 100)},
       Stocks(kSizingMaxPossible, {}), StockAt(10, 37)},
      {"constant value in contracts", {Pl(800), Pl(-300)},
       Futures(kSizingConstantValue,
               [](Analysis& a) {
                 a.m_positionValue = 50000;
                 a.m_pointValue = 50;
               }),
       calctest::WithEntry(Pl(10), 95)},
      {"leverage in contracts", {Pl(800), Pl(-300)},
       Futures(kSizingLeverageTarget,
               [](Analysis& a) {
                 a.m_leverageTarget = 2;
                 a.m_pointValue = 50;
               }),
       calctest::WithEntry(Pl(10), 95)},
      {"withdrawal before the next trade", {Risked(800, 500), calctest::OfType(Pl(-30000), kTradeAmountAddWithdraw)},
       Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }), Risked(10, 500)},
      {"percent addition before the next trade", {Risked(800, 500), calctest::OfType(Pl(20), kTradePercentAddWithdraw)},
       Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }), Risked(10, 500)},
      {"skip after a win, then a withdrawal", {Pl(-50), Pl(100), calctest::OfType(Pl(-500), kTradeAmountAddWithdraw)},
       Futures(kSizingFixedUnits, [](Analysis& a) { a.m_winRule = 2; }), Pl(10)},
      {"fixed ratio, then a withdrawal", {Pl(3000), Pl(2000), calctest::OfType(Pl(-3000), kTradeAmountAddWithdraw)},
       Futures(kSizingFixedRatio,
               [](Analysis& a) {
                 a.m_fixedRatioDelta = 2000;
                 a.m_initialSize = 1;
                 a.m_genRatioDeltaFraction = 0.5;
               }),
       Pl(100)},
      {"costs, fixed risk", {Risked(800, 500), Risked(-300, 500)},
       Futures(kSizingFixedRisk, WithCosts([](Analysis& a) { a.m_fixedFraction = 2; })), Risked(900, 500)},
      {"costs, Kelly", {Pl(800), Pl(-300), Pl(500)},
       Futures(kSizingKelly, WithCosts([](Analysis& a) { a.m_kellyF = 20; })), Pl(900)},
      {"costs, optimal f in units", {Pl(800), Pl(-300), Pl(500)},
       Futures(kSizingOptimalF, WithCosts(InUnits(2, [](Analysis& a) { a.m_optimalF = 20; }))), Pl(900)},
      {"costs, Kelly in shares", {StockAt(8, 100), StockAt(-3, 100), StockAt(5, 100)},
       Stocks(kSizingKelly, WithCosts([](Analysis& a) { a.m_kellyF = 20; })), StockAt(9, 100)},
      {"costs, maximum drawdown", {Pl(800), Pl(-300), Pl(-200), Pl(500)},
       Futures(kSizingMaxDrawdown, WithCosts([](Analysis& a) {
                 a.m_maxDrawdownPct = 10;
                 a.m_futuresMargin = 1000;
               })),
       Pl(900)},
      {"costs, fixed amount", {Pl(800), Pl(-300)},
       Futures(kSizingFixedAmount, WithCosts([](Analysis& a) { a.m_amountPerUnit = 7000; })), Pl(900)},
      {"costs, generalized ratio", {Pl(8000), Pl(-300)},
       Futures(kSizingGeneralizedRatio, WithCosts([](Analysis& a) {
                 a.m_genRatioDelta = 1000;
                 a.m_genRatioExponent = 0.5;
               })),
       Pl(900)},
      {"costs, profit risk", {Risked(8000, 500), Risked(-300, 500)},
       Futures(kSizingProfitRisk, WithCosts([](Analysis& a) {
                 a.m_profitRiskProfitPct = 10;
                 a.m_profitRiskInitialPct = 1;
               })),
       Risked(900, 500)},
      {"equity below the start again, fixed ratio", {Pl(5000), Pl(-9000)},
       Futures(kSizingFixedRatio,
               [](Analysis& a) {
                 a.m_fixedRatioDelta = 1000;
                 a.m_initialSize = 2;
               }),
       Pl(100)},
      {"equity below the start again, generalized ratio", {Pl(8000), Pl(-9000)},
       Futures(kSizingGeneralizedRatio,
               [](Analysis& a) {
                 a.m_genRatioDelta = 1000;
                 a.m_genRatioExponent = 0.5;
               }),
       Pl(100)},
      {"range ends before the last trades", {Risked(800, 500), Risked(-300, 400)},
       Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }), Risked(10, 250), 0,
       {Risked(-9000, 900), Risked(50, 100)}},
      {"range ends before the last trades, percent volatility",
       {calctest::WithAtr(Pl(800), 20), calctest::WithAtr(Pl(-300), 30)},
       Futures(kSizingPercentVolatility, [](Analysis& a) { a.m_volatilityPct = 1; }), calctest::WithAtr(Pl(10), 45),
       0, {calctest::WithAtr(Pl(-9000), 90)}},
      {"range ends before the last trades, stocks", {StockAt(8, 100), StockAt(-3, 100)},
       Stocks(kSizingPercentEquity, [](Analysis& a) { a.m_equityPct = 30; }), StockAt(10, 37), 0,
       {StockAt(-90, 100)}},
      {"range starts after the first trades", {Pl(-90000), Risked(800, 500), Risked(-300, 400)},
       Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }), Risked(10, 250), 1},
      {"range on both sides, skip after a win", {Pl(500), Pl(-50), Pl(100)},
       Futures(kSizingFixedUnits, [](Analysis& a) { a.m_winRule = 2; }), Pl(10), 1, {Pl(-40)}},
      {"range before the first trade, fixed ratio", {},
       Futures(kSizingFixedRatio,
               [](Analysis& a) {
                 a.m_fixedRatioDelta = 1000;
                 a.m_initialSize = 2;
                 a.m_genRatioDeltaFraction = 0.5;
               }),
       Pl(100), 0, {Pl(-40)}},
      {"range before the first trade, fixed risk", {}, Futures(kSizingFixedRisk, [](Analysis& a) { a.m_fixedFraction = 2; }),
       Risked(100, 300), 0, {Risked(-40, 100)}},
      {"range between trades, fixed ratio", {Pl(5000), Pl(3000)},
       Futures(kSizingFixedRatio,
               [](Analysis& a) {
                 a.m_fixedRatioDelta = 1000;
                 a.m_initialSize = 2;
               }),
       Pl(100), 2, {Pl(-40)}},
      {"range on both sides, Kelly with costs", {Pl(-5000), Pl(800), Pl(-300), Pl(500)},
       Futures(kSizingKelly, WithCosts([](Analysis& a) { a.m_kellyF = 20; })), Pl(900), 1, {Pl(-7000)}},
  };
  for (const AppendCase& c : cases) {
    const auto [passSize, answer] = PassAndAnswer(c);
    EXPECT_EQ(answer, passSize) << c.name;
  }
}
