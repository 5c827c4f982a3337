/*
 * Checks how MarketSystem turns a stored trade and the analysis settings into money.
 * GetTradeValues derives P/L, risk and size, ApplyTradingCosts nets costs out of a unit P/L and a
 * size, and SetTradeRisk writes a unit risk back to the trade. The table tests load one trade into
 * a fresh system, apply the row's settings after Load, then compare the result with hand-worked
 * numbers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "calc/calcfixture.h"

using namespace calctest;

namespace {

enum Vehicle { kFutures = 0, kStocks = 1 };

struct ValuesCase {
  const char* name;
  Trade trade;
  std::function<void(Analysis&)> settings;
  double equity;
  TradeValues expected;
};

// SCOPED_TRACE adds the row's name to a failure, which would otherwise point only at this helper.
// A failed EXPECT lets the remaining fields be compared too.
void ExpectValues(const TradeValues& got, const TradeValues& want, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_DOUBLE_EQ(got.profitLoss, want.profitLoss);
  EXPECT_DOUBLE_EQ(got.risk, want.risk);
  EXPECT_EQ(got.size, want.size);
  EXPECT_DOUBLE_EQ(got.unitProfitLoss, want.unitProfitLoss);
  EXPECT_DOUBLE_EQ(got.unitRisk, want.unitRisk);
  EXPECT_EQ(got.plUndefined, want.plUndefined);
  EXPECT_EQ(got.riskMissing, want.riskMissing);
  EXPECT_EQ(got.sizeMissing, want.sizeMissing);
  EXPECT_EQ(got.fromPrices, want.fromPrices);
}

// Fills TradeValues by position, so the arguments must follow its member order; neighbours share a
// type and a swap would compile unnoticed.
TradeValues Want(double pl, double risk, int size, double unitPl, double unitRisk, int plUndefined,
                 int riskMissing, int sizeMissing, int fromPrices) {
  return TradeValues{pl, risk, size, unitPl, unitRisk, plUndefined, riskMissing, sizeMissing, fromPrices};
}

}  // namespace

TEST(TradeValues, EveryKindOfTradeRecord) {
  // With a default size of 0 the share count comes from the account: 10000 / 25 = 400 shares, so a
  // stated P/L of 500 is 1.25 per share.
  const auto stocks = [](double start) {
    return [start](Analysis& a) {
      a.m_vehicle = kStocks;
      a.m_defaultSize = 0;
      a.m_startingEquity = start;
    };
  };
  // The point value turns price moves into money: a short from 100 to 90 earns 10 * 50 = 500. At 0
  // the P/L is undefined.
  const auto futures = [](double pv) {
    return [pv](Analysis& a) {
      a.m_vehicle = kFutures;
      a.m_pointValue = pv;
    };
  };
  const ValuesCase cases[] = {
      {"stated P/L, stock size from the account", WithEntry(PlTrade(500), 25), stocks(10000), 0,
       Want(500, 0, 400, 1.25, 0, 0, 1, 0, 0)},
      {"stated P/L, futures without any size",
       WithEntry(PlTrade(500), 25),
       [](Analysis& a) { a.m_defaultSize = 0; }, 0, Want(500, 0, 0, 0, 0, 1, 1, 1, 0)},
      {"stated P/L and risk in percent of the starting equity",
       WithRisk(PlTrade(2, 2), 1),
       [](Analysis& a) {
         // Both stated figures become percentages of the starting equity: 2 percent of 50000 is
         // 1000, 1 percent is 500. The current equity of 90000 plays no part.
         a.m_plRiskInPercent = 1;
         a.m_startingEquity = 50000;
       },
       90000, Want(1000, 500, 2, 500, 250, 0, 0, 0, 0)},
      {"percent withdrawal uses the current equity", OfType(PlTrade(-1), kTradePercentAddWithdraw),
       [](Analysis& a) { a.m_startingEquity = 50000; }, 80000, Want(-800, 0, 1, -800, 0, 0, 1, 0, 0)},
      {"cost record is booked as given", OfType(PlTrade(-25, 7), kTradeCostFee), [](Analysis&) {}, 0,
       Want(-25, 0, 1, -25, 0, 0, 1, 0, 0)},
      {"amount addition without P/L is undefined", OfType(Trade{}, kTradeAmountAddWithdraw),
       [](Analysis&) {}, 0, Want(0, 0, 0, 0, 0, 1, 1, 1, 0)},
      {"short futures trade from prices", PriceTrade(100, 90, -1), futures(50), 0,
       Want(500, 0, 1, 500, 0, 0, 1, 0, 1)},
      {"direction 0 counts as long", PriceTrade(100, 90, 0), futures(50), 0,
       Want(-500, 0, 1, -500, 0, 0, 1, 0, 1)},
      {"futures prices without a point value", PriceTrade(100, 90), futures(0), 0,
       Want(0, 0, 0, 0, 0, 1, 1, 1, 1)},
      {"long stop above the entry still gives a positive risk; the account buys 0 shares", WithStop(PriceTrade(50, 60), 52),
       stocks(0), 0, Want(10, 2, 0, 10, 2, 0, 0, 0, 1)},
      {"prices wanted but the exit is missing: the stated P/L stands",
       WithEntry(PlTrade(300, 3), 10),
       [](Analysis& a) { a.m_profitLossSource = kProfitLossFromPrices; }, 0,
       Want(300, 0, 3, 100, 0, 0, 1, 0, 0)},
      {"prices wanted and present: they replace the stated P/L and risk",
       WithStop(WithRisk(PriceTrade(100, 104), 999), 98),
       [](Analysis& a) {
         // Prices win over the stated risk of 999: per unit, (104 - 100) * 10 = 40 P/L and (100 -
         // 98) * 10 = 20 risk. The expected risk is multiplied by the size of 2, while profitLoss
         // carries the unit figure.
         a.m_profitLossSource = kProfitLossFromPrices;
         a.m_pointValue = 10;
         a.m_defaultSize = 2;
       },
       0, Want(40, 40, 2, 40, 20, 0, 0, 0, 1)},
      {"stock prices quoted at a conversion factor of 0.5",
       [] {
         Trade t = WithStop(PriceTrade(100, 110), 96);
         // The factor scales entry, exit and stop alike: the entry counts as 50, so 1000 buys 20
         // shares, and a stop distance of 2 makes the risk 2 * 20 = 40.
         t.m_conversionFactor = 0.5;
         return t;
       }(),
       stocks(1000), 0, Want(5, 40, 20, 5, 2, 0, 0, 0, 1)},
      {"no P/L and no prices", Trade{}, [](Analysis&) {}, 0, Want(0, 0, 0, 0, 0, 1, 1, 1, 0)},
      {"stated risk without a known size", WithRisk(PlTrade(100), 40),
       [](Analysis& a) { a.m_defaultSize = 0; }, 0, Want(100, 40, 0, 0, 0, 1, 1, 1, 0)},
  };
  for (const ValuesCase& c : cases) {
    MarketSystem ms;
    Load(ms, {c.trade});
    c.settings(ms.m_analysis);
    ExpectValues(ms.GetTradeValues(0, c.equity), c.expected, c.name);
  }
}

TEST(TradeValues, RiskBeyondTheFilledRiskCountIsZero) {
  MarketSystem ms;
  Load(ms, {WithRisk(PlTrade(100, 2), 40)});
  // The trade keeps its risk of 40, but a count of 0 puts its slot past the filled risks: the
  // value reads 0 while riskMissing stays 0.
  ms.m_sequence.m_riskCount = 0;
  const TradeValues v = ms.GetTradeValues(0, 0);
  EXPECT_EQ(v.risk, 0);
  EXPECT_EQ(v.unitRisk, 0);
  EXPECT_EQ(v.riskMissing, 0);
  // A trade index outside the slots is a trade without data.
  EXPECT_EQ(ms.GetTradeValues(5, 0).plUndefined, 1);
}

TEST(TradingCosts, FuturesAndStockCases) {
  struct CostCase {
    const char* name;
    std::function<void(Analysis&)> settings;
    int size;
    double unitPl;
    int fromPrices;
    double expected;
  };
  // Charged once per contract: 2 * (300 - 10 - 20) = 540.
  const auto futuresCosts = [](Analysis& a) {
    a.m_vehicle = kFutures;
    a.m_futuresCommission = 10;
    a.m_futuresSlippage = 20;
  };
  // Stock costs count twice, for entry and exit: 100 shares at 1.5 make 150, less 2 * 5 commission
  // and 2 * 100 * 0.01 slippage, leaving 138.
  const auto stockCosts = [](Analysis& a) {
    a.m_vehicle = kStocks;
    a.m_stockCommission = 5;
    a.m_commissionPerTrade = 1;
    a.m_stockSlippage = 0.01;
    a.m_slippagePerTrade = 0;
  };
  const CostCase cases[] = {
      {"futures, stated P/L, costs per contract", futuresCosts, 2, 300, 0, 540},
      {"futures, stated P/L already net",
       [&](Analysis& a) {
         futuresCosts(a);
         a.m_plIncludesCosts = 1;
       },
       2, 300, 0, 600},
      {"futures, prices include slippage",
       [&](Analysis& a) {
         futuresCosts(a);
         a.m_pricesIncludeSlippage = 1;
       },
       2, 300, 1, 580},
      {"futures, prices without slippage", futuresCosts, 2, 300, 1, 540},
      {"futures, size 0 costs nothing", futuresCosts, 0, 300, 0, 0},
      {"stocks from prices: commission per trade, slippage per share", stockCosts, 100, 1.5, 1,
       150 - 12},
      {"stocks from prices including slippage", [&](Analysis& a) {
         stockCosts(a);
         a.m_pricesIncludeSlippage = 1;
       },
       100, 1.5, 1, 150 - 10},
      {"stocks, commission per share",
       [&](Analysis& a) {
         stockCosts(a);
         // Overrides must follow stockCosts, which sets the same fields. Per share, the commission
         // is 2 * 100 * 0.005 = 1.
         a.m_commissionPerTrade = 0;
         a.m_stockCommission = 0.005;
       },
       100, 1.5, 0, 150 - (1 + 2)},
      {"stocks, slippage per trade",
       [&](Analysis& a) {
         stockCosts(a);
         a.m_slippagePerTrade = 1;
         a.m_stockSlippage = 3;
       },
       100, 1.5, 0, 150 - (10 + 6)},
      {"stocks, no shares", stockCosts, 0, 1.5, 0, 0},
      {"stocks from prices, no shares", stockCosts, 0, 1.5, 1, 0},
      {"stocks, stated P/L already net", [&](Analysis& a) {
         stockCosts(a);
         a.m_plIncludesCosts = 1;
       },
       100, 1.5, 0, 150},
  };
  for (const CostCase& c : cases) {
    MarketSystem ms;
    Load(ms, {PlTrade(1)});
    c.settings(ms.m_analysis);
    EXPECT_NEAR(ms.ApplyTradingCosts(0, c.size, c.unitPl, c.fromPrices), c.expected, 1e-9) << c.name;
  }
}

TEST(TradingCosts, NonRegularRecordsAreBookedUnchanged) {
  MarketSystem ms;
  Load(ms, {OfType(PlTrade(-25), kTradeCostFee), PlTrade(100)});
  ms.m_analysis.m_futuresCommission = 10;
  // A cost record ignores size and commission; the regular trade after it pays per contract, 3 *
  // (100 - 10) = 270.
  EXPECT_EQ(ms.ApplyTradingCosts(0, 3, -25, 0), -25);
  EXPECT_EQ(ms.ApplyTradingCosts(1, 3, 100, 0), 270);
}

TEST(TradeRisk, SetTradeRiskStoresTheRiskOfTheStatedSize) {
  MarketSystem ms;
  Load(ms, {PlTrade(100, 4), PlTrade(50)});
  ms.m_analysis.m_defaultSize = 0;
  // Takes a risk per unit and stores the total for the trade's stated size: 12.5 * 4 = 50.
  ms.SetTradeRisk(0, 12.5);
  EXPECT_EQ(ms.m_sequence.m_trades[0].m_risk, 50);
  EXPECT_EQ(ms.m_sequence.m_trades[0].m_hasRisk, 1);
  ms.SetTradeRisk(1, 12.5);  // no size known: stored per unit
  EXPECT_EQ(ms.m_sequence.m_trades[1].m_risk, 12.5);
  // A risk of 0 clears m_hasRisk, so the trade counts as having none.
  ms.SetTradeRisk(1, 0);
  EXPECT_EQ(ms.m_sequence.m_trades[1].m_hasRisk, 0);
  ms.SetTradeRisk(9, 1);  // outside the slots: nothing happens
}
