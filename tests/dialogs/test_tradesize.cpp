// "Trade Size" and "Trade Size (Portfolio)" without a display: captions, settings lines, opening
// values, enabling, the risk handed to the engine and the rows of the portfolio list.
#include <gtest/gtest.h>

#include "calc/portfoliofixture.h"
#include "dialogs/tradesize.h"
#include "engine/model/localenumber.h"

namespace {

using calctest::PlTrade;
using calctest::WithRisk;

// Two futures trades; the last one states a risk of 500 for its 2 contracts and an ATR of 2.5
// in a currency converted at 2. `after` stands behind them.
void TwoTrades(MarketSystem& ms, const std::vector<Trade>& after = {}) {
  Trade last = WithRisk(PlTrade(300, 2), 500);
  last.m_atr = 2.5;
  last.m_hasAtr = 1;
  last.m_conversionFactor = 2;
  std::vector<Trade> trades = {PlTrade(-100, 1), last};
  trades.insert(trades.end(), after.begin(), after.end());
  calctest::Load(ms, trades);
  ms.m_analysis.m_startingEquity = 100000;
  ms.m_analysis.m_maxSize = 100000;
  ms.m_info.displayLcid = 0x0409;
}

}  // namespace

TEST(TradeSizeModel, OpeningRiskIsThatOfOneUnitOfTheLastTrade) {
  struct Case {
    const char* name;
    int method;
    int inUnits;
    double risk, atr;
  };
  const Case cases[] = {
      // 500 for 2 contracts: 250 a contract, not the whole position's 500.
      {"fixed risk", kSizingFixedRisk, 0, 250, 0},
      {"profit risk in units of 10", kSizingProfitRisk, 1, 2500, 0},
      {"percent volatility", kSizingPercentVolatility, 0, 0, 5},
      {"fixed units", kSizingFixedUnits, 0, 0, 0},
  };
  // A fee or a withdrawal standing last carries no risk of its own: the last trade's counts, in
  // "Trade Size" and for the member in "Trade Size (Portfolio)".
  const auto fee = calctest::OfType(PlTrade(-45), kTradeCostFee);
  const auto withdrawal = calctest::OfType(PlTrade(-1000), kTradeAmountAddWithdraw);
  for (const std::vector<Trade>& after : {std::vector<Trade>{}, {fee}, {withdrawal, fee}})
    for (const Case& c : cases) {
      Portfolio pf;
      porttest::Build(pf, {porttest::MemberTrades{}});
      MarketSystem& ms = pf.m_members[0];
      TwoTrades(ms, after);
      ms.m_analysis.m_sizingMethod = c.method;
      ms.m_analysis.m_tradeInUnits = c.inUnits;
      ms.m_analysis.m_unitSize = 10;
      const TradeSizeModel model(TradeSizeValues::From(ms));
      EXPECT_EQ(model.m_values.risk, c.risk) << c.name << ", " << after.size() << " after";
      EXPECT_EQ(model.m_values.atr, c.atr) << c.name << ", " << after.size() << " after";
      EXPECT_EQ(model.riskEnabled(), c.method == kSizingFixedRisk || c.method == kSizingProfitRisk) << c.name;
      EXPECT_EQ(model.atrEnabled(), c.method == kSizingPercentVolatility) << c.name;
      const MemberTradeSize member = PortTradeSizeValues::From(pf).members[0];
      EXPECT_EQ(member.riskPerShare, 250) << c.name << ", " << after.size() << " after";
      EXPECT_EQ(member.atr, 5) << c.name << ", " << after.size() << " after";
    }
  MarketSystem empty;
  empty.m_analysis.m_sizingMethod = kSizingFixedRisk;
  EXPECT_EQ(TradeSizeValues::From(empty).risk, 0);
}

TEST(TradeSizeModel, ThePriceOpensOnTheLastTradesEntryWhereItIsRead) {
  // Stocks read the price whatever the method; futures only for the methods that size from it.
  struct Case {
    const char* name;
    int vehicle;
    int method;
    double price;
  };
  const Case cases[] = {
      {"stocks, fixed risk", 1, kSizingFixedRisk, 1000},
      {"stocks, percent of equity", 1, kSizingPercentEquity, 1000},
      {"futures, constant value", 0, kSizingConstantValue, 1000},
      {"futures, fixed risk", 0, kSizingFixedRisk, 0},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    porttest::Build(pf, {porttest::MemberTrades{}});
    MarketSystem& ms = pf.m_members[0];
    // The fee after the last trade has no price of its own.
    calctest::Load(ms, {calctest::WithEntry(PlTrade(300, 100), 950), calctest::WithEntry(PlTrade(-100, 100), 1000),
                        calctest::OfType(PlTrade(-45), kTradeCostFee)});
    ms.m_analysis.m_vehicle = c.vehicle;
    ms.m_analysis.m_sizingMethod = c.method;
    EXPECT_EQ(TradeSizeValues::From(ms).price, c.price) << c.name;
    EXPECT_EQ(PortTradeSizeValues::From(pf).members[0].price, 1000) << c.name;
  }
}

TEST(TradeSizeModel, TheEngineGetsTheAbsoluteRiskPerShareOrContract) {
  MarketSystem ms;
  TwoTrades(ms);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;  // 2,000 of 100,000 at risk
  a.m_tradeInUnits = 1;
  a.m_unitSize = 100;
  calctest::Pass(ms);
  double margin = 0;
  const int expected = ms.CalcNextTradeSize(2.5, 100000, 0, 0, margin);
  ASSERT_GT(expected, 0);
  for (double typed : {250.0, -250.0}) {
    TradeSizeModel model(TradeSizeValues::From(ms));
    model.m_values.risk = typed;  // per unit of 100
    model.m_values.equity = 100000;
    model.Calculate();
    EXPECT_EQ(model.m_values.size, expected) << typed;
    EXPECT_EQ(model.m_values.sizeText, std::to_string(expected));
  }
  TradeSizeModel broke(TradeSizeValues::From(ms));
  broke.m_values.risk = 250;
  broke.m_values.equity = 0;
  broke.Calculate();
  EXPECT_EQ(broke.m_values.sizeText, "0");
  EXPECT_EQ(broke.m_values.costText, "$0.00");
}

// The rules read what the last equity pass left (streaks, fixed-ratio levels): the dialogs must
// size the next trade as the document itself would.
TEST(TradeSizeModel, TheDialogAnswersAsTheDocumentWould) {
  struct Case {
    const char* name;
    std::initializer_list<double> pls;
    void (*settings)(Analysis&);
    double equity;
    int size;
  };
  const Case cases[] = {
      {"no trade after a win", {-50, 100},
       [](Analysis& a) {
         a.m_sizingMethod = kSizingFixedUnits;
         a.m_fixedUnits = 3;
         a.m_winRule = kRuleNegativeDependency;
       },
       10000, 0},
      {"units added after a loss", {100, -50},
       [](Analysis& a) {
         a.m_sizingMethod = kSizingFixedUnits;
         a.m_fixedUnits = 1;
         a.m_lossRule = kRuleAddUnitsAfterLosses;
         a.m_addLossesCount = 1;
         a.m_addLossesUnits = 2;
       },
       10000, 3},
      {"fixed-ratio levels passed", {100, -50, 80},
       [](Analysis& a) {
         a.m_sizingMethod = kSizingFixedRatio;
         a.m_fixedRatioDelta = 1000;
         a.m_initialSize = 1;
         a.m_genRatioDeltaFraction = 0.5;
       },
       13500, 3},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    calctest::LoadPl(ms, c.pls);
    ms.m_analysis.m_startingEquity = 10000;
    ms.m_info.displayLcid = 0x0409;
    c.settings(ms.m_analysis);
    ASSERT_EQ(calctest::Pass(ms), kPassDone) << c.name;
    double margin = 0;
    ASSERT_EQ(ms.CalcNextTradeSize(100, c.equity, 0, 0, margin), c.size) << c.name;

    TradeSizeModel model(TradeSizeValues::From(ms));
    model.m_values.risk = 100;
    model.m_values.equity = c.equity;
    model.Calculate();
    EXPECT_EQ(model.m_values.sizeText, std::to_string(c.size)) << c.name;
  }

  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({-10, 30}), porttest::Undated({40})});
  for (MarketSystem& ms : pf.m_members) ms.m_info.displayLcid = 0x0409;
  pf.m_combined.m_analysis.m_winRule = kRuleNegativeDependency;  // no trade after a win
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  PortTradeSizeModel port(PortTradeSizeValues::From(pf));
  port.Calculate(100000);
  const std::vector<TradeSizeRow> rows = port.Rows();
  EXPECT_EQ(rows[0][4], "0 con");
  EXPECT_EQ(rows[1][4], "0 con");
}

TEST(TradeSizeModel, CaptionsAndCurrentSettings) {
  MarketSystem ms;
  TwoTrades(ms);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  // Each check opens the model again, as the command does, on the settings as they are then.
  const auto model = [&ms] { return TradeSizeModel(TradeSizeValues::From(ms)); };
  EXPECT_EQ(model().riskCaption(), "Trade risk per contract ($):");
  EXPECT_EQ(model().equityCaption(), "Current account equity ($):");
  EXPECT_EQ(model().sizeWord(), "contracts");
  EXPECT_FALSE(model().priceEnabled());
  const std::array<std::string, 6> plain = {"Position Sizing Method: " + a.GetMethodName(),
                                            "Dependency Rules: None", "Equity Crossover Rules: None", " ", " ", " "};
  EXPECT_EQ(model().settingsLines(), plain);

  a.m_vehicle = 1;
  a.m_winRule = kRuleSkipAfterWins;
  a.m_eqDecreaseOn = 1;
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 2;
  a.m_fixedUntilEquity = 50000;
  a.m_minSizeOn = 1;
  a.m_minSize = 3;
  a.m_tradeInUnits = 1;
  a.m_unitSize = 100;
  EXPECT_EQ(model().riskCaption(), "Trade risk per unit ($):");
  EXPECT_EQ(model().sizeWord(), "shares");
  EXPECT_TRUE(model().priceEnabled());
  const std::array<std::string, 6> all = {"Position Sizing Method: " + a.GetMethodName(),
                                          "Dependency Rules: Active",
                                          "Equity Crossover Rules: Active",
                                          "Trade 2 shares until equity is $50,000",
                                          "Trade at least 3 shares per trade",
                                          "Trade in units of 100 shares"};
  EXPECT_EQ(model().settingsLines(), all);
  a.m_tradeInUnits = 0;
  EXPECT_EQ(model().riskCaption(), "Trade risk per share ($):");

  a.m_vehicle = 0;
  for (int method : {kSizingLeverageTarget, kSizingPercentEquity, kSizingConstantValue}) {
    a.m_sizingMethod = method;
    EXPECT_TRUE(model().priceEnabled()) << method;
  }
}

namespace {

// Three members: a stock member, a futures member (point value 50) and another stock member,
// each with one trade stating a risk of 120 for 3 units.
void ThreeMembers(Portfolio& pf) {
  const Trade t = WithRisk(PlTrade(90, 3), 120);
  porttest::Build(pf, {{{t}, false}, {{t}, false}, {{t}, false}});
  pf.m_memberPaths = {"C:\\Systems\\alpha.qvx", "/home/me/beta.qvx", "gamma.qvx"};
  for (MarketSystem& ms : pf.m_members) {
    ms.m_info.displayLcid = 0x0409;
    ms.m_analysis.m_vehicle = 1;
    ms.m_analysis.m_stockMarginPct = 50;
  }
  pf.m_members[1].m_analysis.m_vehicle = 0;
  pf.m_members[1].m_analysis.m_pointValue = 50;
  pf.m_members[1].m_analysis.m_futuresMargin = 2000;
  pf.m_combined.m_info.displayLcid = 0x0409;
  porttest::Pass(pf);
}

std::vector<std::string> Column(const std::vector<TradeSizeRow>& rows, int column) {
  std::vector<std::string> values;
  for (const TradeSizeRow& r : rows) values.push_back(r[static_cast<std::size_t>(column)]);
  return values;
}

}  // namespace

TEST(PortTradeSizeModel, RowsBeforeAndAfterACalculation) {
  Portfolio pf;
  ThreeMembers(pf);
  PortTradeSizeModel model(PortTradeSizeValues::From(pf));
  std::vector<TradeSizeRow> rows = model.Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"1", "2", "3", "", "", ""}));
  EXPECT_EQ(Column(rows, 1), (std::vector<std::string>{"alpha.qvx", "beta.qvx", "gamma.qvx", "Open Trade Cost:", "",
                                                       "TOTAL COST/MARGIN:"}));
  // The opening risk is that of one share or contract: 120 for 3 units.
  EXPECT_EQ(Column(rows, 2), (std::vector<std::string>{"$40.00", "$40.00", "$40.00", "", "", ""}));
  EXPECT_EQ(Column(rows, 3), (std::vector<std::string>{"NA", "NA", "NA", "", "", ""}));
  EXPECT_EQ(Column(rows, 4), (std::vector<std::string>{"?", "?", "?", "", "", ""}));
  EXPECT_EQ(Column(rows, 5), (std::vector<std::string>{"?", "?", "?", "$0.00", "", "?"}));

  // Member 3 excluded, member 1 holds 200 shares bought at 40 with 50 % margin.
  MemberControls c = model.Load();
  c.openTrade = 1;
  c.openSize = 200;
  c.price = 40;
  model.Store(c);
  EXPECT_EQ(model.values().openTradeCost, 4000);
  model.Show(2);
  c = model.Load();
  c.excluded = 1;
  model.Store(c);
  rows = model.Rows();
  EXPECT_EQ(Column(rows, 5), (std::vector<std::string>{"?", "?", "NA", "$4,000.00", "", "$4,000.00"}));

  model.Calculate(0);  // no equity: nothing sized
  EXPECT_EQ(Column(model.Rows(), 4), (std::vector<std::string>{"?", "?", "NA", "", "", ""}));

  model.Calculate(100000);
  rows = model.Rows();
  EXPECT_EQ(model.member(2).size, 0);
  EXPECT_EQ(rows[0][4], std::to_string(model.member(0).size) + " shr");
  EXPECT_EQ(rows[1][4], std::to_string(model.member(1).size) + " con");
  EXPECT_EQ(rows[2][4], "NA");
  const double total = model.member(0).cost + model.member(1).cost + 4000;
  EXPECT_EQ(rows[5][5], FormatLocaleNumber(total, 1, 1, 0x0409));

  // A German member's figures read in the portfolio's locale, as every other figure of the table.
  pf.m_members[0].m_info.displayLcid = 0x0407;
  PortTradeSizeModel mixed(PortTradeSizeValues::From(pf));
  EXPECT_EQ(Column(mixed.Rows(), 2), (std::vector<std::string>{"$40.00", "$40.00", "$40.00", "", "", ""}));
}

TEST(PortTradeSizeModel, RiskFromValueOrStopAndTheEnablingRules) {
  Portfolio pf;
  ThreeMembers(pf);
  pf.m_memberMethod[1] = kSizingFixedRisk;
  pf.m_members[2].m_analysis.m_tradeInUnits = 1;
  pf.m_members[2].m_analysis.m_unitSize = 100;
  pf.m_memberMethod[2] = kSizingProfitRisk;
  PortTradeSizeModel model(PortTradeSizeValues::From(pf));

  // Futures member, fixed risk: a stop of 95 under a price of 100 at 50 a point.
  model.Show(1);
  MemberControls c = model.Load();
  c.riskMode = 1;
  c.stopPrice = 95;
  c.price = 100;
  EXPECT_TRUE(model.Enabling(c).price);
  model.Store(c);
  EXPECT_EQ(model.member(1).riskPerShare, 250);
  c.riskMode = 0;
  EXPECT_FALSE(model.Enabling(c).price);  // a risk value needs no price for futures
  c.riskValue = -75;
  model.Store(c);
  EXPECT_EQ(model.member(1).riskPerShare, 75);

  // In units of 100: 250 a unit is 2.5 a share.
  model.Show(2);
  c = model.Load();
  EXPECT_EQ(c.riskValue, 4000);  // 40 a share, shown per unit
  EXPECT_EQ(model.riskCaption(), "($ per unit)");
  c.riskValue = 250;
  model.Store(c);
  EXPECT_EQ(model.member(2).riskPerShare, 2.5);

  // Member 1 (stock, fixed units): no risk input, the price always.
  model.Show(0);
  c = model.Load();
  EXPECT_EQ(model.riskCaption(), " per share)");
  MemberEnabling e = model.Enabling(c);
  EXPECT_FALSE(e.risk);
  EXPECT_TRUE(e.price);
  EXPECT_FALSE(e.atr);
  c.excluded = 1;
  e = model.Enabling(c);
  EXPECT_FALSE(e.price);
  c.openTrade = 1;  // an open stock trade needs its price for its margin
  EXPECT_TRUE(model.Enabling(c).price);
  model.Show(1);
  EXPECT_EQ(model.riskCaption(), " per contract)");
}

TEST(PortTradeSizeModel, MovingPastTheEndsWrapsAround) {
  Portfolio pf;
  ThreeMembers(pf);
  PortTradeSizeModel model(PortTradeSizeValues::From(pf));
  model.ShowPrevious();
  EXPECT_EQ(model.shown(), 2);
  model.ShowNext();
  EXPECT_EQ(model.shown(), 0);
  EXPECT_EQ(PortTradeSizeModel::FileName("C:\\a\\b.qvx"), "b.qvx");
  EXPECT_EQ(PortTradeSizeModel::FileName("plain.qvx"), "plain.qvx");
}
