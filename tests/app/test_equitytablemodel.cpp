// The rows of the equity table windows: headings, cell texts, sort keys, the shared direction
// and the order kept per document.
#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/equitytablemodel.h"
#include "calc/portfoliofixture.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/sizingmethods.h"

namespace {

constexpr platform::LCID kEnUs = 0x0409;

Trade Symbol(Trade t, const char* symbol, int type = kTradeRegular) {
  t.m_symbol = symbol;
  t.m_tradeType = type;
  return t;
}

// A market system of the given trades with the results a pass would leave: every position
// sized 2, net P/L twice the trade's less 5, and an equity curve from 10,000.
void Fill(MarketSystem& ms, const std::vector<Trade>& trades) {
  calctest::Load(ms, trades);
  ms.m_info.displayLcid = kEnUs;
  const int n = static_cast<int>(trades.size());
  ms.WritableCurve().pointCount = n + 1;
  ms.WritableCurve().equity = {10000};
  ms.WritableCurve().drawdown = {0};
  ms.WritableCurve().drawdownPct = {0};
  ms.WritableCurve().sizes.clear();
  ms.WritableCurve().paramUsed.clear();
  ms.WritableCurve().netProfitLoss.clear();
  ms.WritableCurve().positionMargin.clear();
  ms.WritableCurve().equityDates.clear();
  for (int p = 0; p < n; ++p) {
    const double net = trades[static_cast<std::size_t>(p)].m_hasProfitLoss ? 2 * trades[static_cast<std::size_t>(p)].m_profitLoss - 5 : 0;
    ms.WritableCurve().sizes.push_back(2);
    ms.WritableCurve().paramUsed.push_back(2);
    ms.WritableCurve().netProfitLoss.push_back(net);
    ms.WritableCurve().positionMargin.push_back(500);
    ms.WritableCurve().equity.push_back(ms.WritableCurve().equity.back() + net);
    ms.WritableCurve().drawdown.push_back(p);
    ms.WritableCurve().drawdownPct.push_back(p / 100.0);
    ms.WritableCurve().equityDates.push_back(platform::OleDate::fromCivil(2020, 1, 1 + p));
  }
  ms.WritableCurve().equityDates.push_back(platform::OleDate::fromCivil(2020, 1, 1 + n));
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
}

std::vector<int> Positions(const EquityTableModel& model) {
  std::vector<int> out;
  for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.positionAt(r));
  return out;
}

QString Cell(const EquityTableModel& model, int row, int column) {
  return model.data(model.index(row, column)).toString();
}

class TradeViewModelTest : public ::testing::Test {
 protected:
  TradeViewModelTest() : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {
    Fill(ms, {Symbol(calctest::PlTrade(100), "es"), Symbol(calctest::PlTrade(-50), "NQ", kTradeCostFee),
              Symbol(calctest::PlTrade(100), "ES"), Symbol(calctest::PlTrade(30), "CL")});
  }
  void refresh() { model.RefreshTable(&ms, &ms, &format); }

  MarketSystem ms;
  QVX2ChartFormat format;
  EquityTableSort sort;
  TradeViewModel model{sort};
  QAbstractItemModelTester tester;
};

TEST_F(TradeViewModelTest, HeadingsFollowTheVehicleUnitsAndMethod) {
  const struct {
    int vehicle, units, method;
    std::vector<const char*> headings;  // columns 7 to 10
  } cases[] = {
      {0, 0, kSizingFixedUnits, {"PL/Cntr", "Risk/Cntr", "Fix Cntr", "Contracts"}},
      {1, 0, kSizingFixedUnits, {"PL/Share", "Risk/Share", "Fix Share", "Shares"}},
      {1, 1, kSizingFixedUnits, {"PL/Unit", "Risk/Unit", "Fix Units", "Units"}},
      {0, 0, kSizingFixedRisk, {"PL/Cntr", "Risk/Cntr", "Fix Frac", "Contracts"}},
  };
  for (const auto& c : cases) {
    ms.m_analysis.m_vehicle = c.vehicle;
    ms.m_analysis.m_tradeInUnits = c.units;
    ms.m_analysis.m_sizingMethod = c.method;
    refresh();
    ASSERT_EQ(model.columnCount(), 16);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(model.headerData(7 + k, Qt::Horizontal).toString(), QString::fromLatin1(c.headings[k]));
  }
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Trade");
  EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), "Equity");
  EXPECT_EQ(model.title(), "Equity Table: Market System");
  format.m_bAutoTitle = 0;
  format.m_strTitle = "Breakout";
  refresh();
  EXPECT_EQ(model.title(), "Equity Table: Breakout");

  // Without trades: every heading and no rows.
  calctest::Load(ms, {});
  refresh();
  EXPECT_EQ(model.columnCount(), 16);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(TradeViewModelTest, CellTextsAndTheNaRules) {
  Trade noPl = Symbol(Trade{}, "GC");
  Trade priced = Symbol(calctest::PriceTrade(12.5, 13.75), "IBM");
  Fill(ms, {noPl, priced});
  refresh();
  EXPECT_EQ(Cell(model, 0, 0), "     1.");
  EXPECT_EQ(Cell(model, 0, 7), "NA");
  EXPECT_EQ(Cell(model, 0, 11), "0.00");  // no P/L, no costs
  EXPECT_EQ(Cell(model, 0, 4), "");
  EXPECT_EQ(Cell(model, 1, 4), "12.50");  // the decimals of the file's prices
  EXPECT_EQ(Cell(model, 1, 7), "1.25");   // futures: the locale's decimals
  EXPECT_EQ(Cell(model, 1, 9), "2.000");
  EXPECT_EQ(Cell(model, 1, 14), "1 (0.0100)");
  EXPECT_EQ(Cell(model, 1, 15), "10,000.00");

  ms.m_analysis.m_vehicle = 1;  // single shares: six significant digits
  refresh();
  EXPECT_EQ(Cell(model, 1, 7), "1.25000");
  ms.WritableCurve().paramUsed[1] = -9999;
  refresh();
  EXPECT_EQ(Cell(model, 0, 9), "2.000");
  EXPECT_EQ(Cell(model, 1, 9), "NA");
  for (int method : {kSizingNone, kSizingMaxPossible}) {
    ms.m_analysis.m_sizingMethod = method;
    refresh();
    EXPECT_EQ(Cell(model, 0, 9), "NA");
    EXPECT_EQ(model.sortKey(9, 0), 0);
  }
}

// Prices show with the decimals their file gives them, alike in every row ("949.0" beside
// "1277.5", not "949.0000" beside "1277.500"), at most six, and whole at any size.
TEST_F(TradeViewModelTest, PricesShowTheDecimalsOfTheTradeFile) {
  const struct {
    double entry, exit;
    const char *entryText, *exitText;
    double otherEntry, otherExit;  // a second trade's, which may need more decimals
  } cases[] = {
      {949, 1277.5, "949.0", "1277.5", 949, 950},
      {4512.25, -17506.5, "4512.250", "-17506.500", 3.125, 3},
      {1.2345678901, 2, "1.234568", "2.000000", 1, 1},
      {12000000, 5, "12000000", "5", 7, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entryText);
    Fill(ms, {calctest::PriceTrade(c.entry, c.exit), calctest::PriceTrade(c.otherEntry, c.otherExit)});
    refresh();
    EXPECT_EQ(Cell(model, 0, 4), c.entryText);
    EXPECT_EQ(Cell(model, 0, 6), c.exitText);
    EXPECT_EQ(model.sortKey(4, 0), c.entry);
  }
}

// Units of 100: 300 shares show as 3 units at 100 times the per-share result, and the costs are
// the net result less exactly those two shown values multiplied.
TEST_F(TradeViewModelTest, CostsFromTheShownSizeAndResult) {
  ms.m_analysis.m_vehicle = 1;
  ms.m_analysis.m_tradeInUnits = 1;
  ms.m_analysis.m_unitSize = 100;
  ms.m_sequence.m_trades.Edit()[0] = Symbol(calctest::PriceTrade(10, 10.5), "A");
  ms.WritableCurve().sizes[0] = 350;
  ms.WritableCurve().netProfitLoss[0] = 140;
  refresh();
  EXPECT_EQ(Cell(model, 0, 10), "3");
  EXPECT_EQ(Cell(model, 0, 7), "50.00");
  EXPECT_EQ(Cell(model, 0, 11), "-10.00");
  EXPECT_EQ(Cell(model, 1, 11), "0.00");  // a cost or fee has no costs of its own
}

TEST_F(TradeViewModelTest, SortKeysPerColumn) {
  ms.m_sequence.m_trades.Edit()[0].m_entryDate = platform::OleDate::fromCivil(2021, 3, 4);
  refresh();
  const struct {
    int column, position;
    double key;
  } cases[] = {
      {0, 2, 3},
      {1, 0, 4158},  // "es" and "ES" alike: E = 5, S = 19 in base 27
      {1, 2, 4158},
      {2, 1, kTradeCostFee},
      {3, 0, platform::OleDate::fromCivil(2021, 3, 4).value()},
      {5, 1, platform::OleDate::fromCivil(2020, 1, 3).value()},  // the date of point 2
      {7, 1, -50},
      {10, 3, 2},
      {12, 0, 195},
      {14, 3, 3},
      {15, 0, 10195},
  };
  for (const auto& c : cases) EXPECT_EQ(model.sortKey(c.column, c.position), c.key) << c.column;
}

// One direction for every column: ascending, descending, ascending again on another column;
// equal keys keep trade order both ways.
TEST_F(TradeViewModelTest, ClicksAlternateTheSharedDirectionAndKeepTies) {
  refresh();
  model.sortByColumn(1);  // CL, es, ES, NQ
  EXPECT_EQ(Positions(model), (std::vector<int>{3, 0, 2, 1}));
  EXPECT_EQ(Cell(model, 0, 1), "CL");
  EXPECT_EQ(Cell(model, 0, 0), "     4.");
  model.sortByColumn(1);  // NQ, es, ES, CL
  EXPECT_EQ(Positions(model), (std::vector<int>{1, 0, 2, 3}));
  model.sortByColumn(7);  // -50, 30, 100, 100
  EXPECT_EQ(Positions(model), (std::vector<int>{1, 3, 0, 2}));
  EXPECT_FALSE(sort.ascending);

  // The order outlives the model (the window) and a refresh of the same document.
  TradeViewModel again(sort);
  again.RefreshTable(&ms, &ms, &format);
  EXPECT_EQ(Positions(again), (std::vector<int>{1, 3, 0, 2}));
}

// The kept order belongs to one document and one trade count: a smaller document never reads
// positions of the larger one, and another document of the same size is shown in trade order.
TEST_F(TradeViewModelTest, AnotherDocumentOrCountShowsTradeOrder) {
  refresh();
  model.sortByColumn(7);
  model.sortByColumn(7);
  ASSERT_EQ(Positions(model), (std::vector<int>{0, 2, 3, 1}));

  MarketSystem other;
  Fill(other, {calctest::PlTrade(5), calctest::PlTrade(1)});
  model.RefreshTable(&other, &other, &format);
  EXPECT_EQ(Positions(model), (std::vector<int>{0, 1}));
  Fill(other, {calctest::PlTrade(5), calctest::PlTrade(1), calctest::PlTrade(2), calctest::PlTrade(3)});
  model.RefreshTable(&other, &other, &format);
  EXPECT_EQ(Positions(model), (std::vector<int>{0, 1, 2, 3}));
  model.sortByColumn(7);
  EXPECT_EQ(Positions(model), (std::vector<int>{1, 2, 3, 0}));
  other.m_sequence.m_orderLength = 3;
  other.m_sequence.m_order.resize(3);
  model.RefreshTable(&other, &other, &format);
  EXPECT_EQ(Positions(model), (std::vector<int>{0, 1, 2}));

  // A closed document empties the table; a click then changes nothing, not even the direction.
  const bool direction = sort.ascending;
  model.RefreshTable(nullptr, nullptr, nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  model.sortByColumn(1);
  EXPECT_EQ(sort.ascending, direction);
}

// Member 1 trades futures; member 2 stocks in units of 100 by price.
class PortTradeViewModelTest : public ::testing::Test {
 protected:
  PortTradeViewModelTest() : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {
    porttest::Build(pf, {porttest::Undated({100, -40}), porttest::MemberTrades{{calctest::PriceTrade(10, 12)}, false}});
    MarketSystem& stocks = pf.m_members[1];
    stocks.m_analysis.m_vehicle = 1;
    stocks.m_analysis.m_tradeInUnits = 1;
    stocks.m_analysis.m_unitSize = 100;
    pf.m_memberMethod[1] = kSizingFixedRisk;
    pf.m_combined.m_info.displayLcid = kEnUs;
    porttest::Pass(pf);
  }
  void refresh() { model.RefreshTable(&pf, &pf, &format); }
  int rowOfMember(int member) {
    for (int r = 0; r < model.rowCount(); ++r)
      if (Cell(model, r, 3) == QString::number(member + 1)) return r;
    return -1;
  }

  Portfolio pf;
  PortChartFormat format;
  EquityTableSort sort;
  PortTradeViewModel model{sort};
  QAbstractItemModelTester tester;
};

// Costs subtract the size in shares times the result of one share, whatever the member's unit.
TEST_F(PortTradeViewModelTest, CostsOfAMemberTradingInUnits) {
  refresh();
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 17);
  EXPECT_EQ(model.title(), "Equity Table: Portfolio");
  const int r = rowOfMember(1);
  ASSERT_GE(r, 0);
  const int k = model.positionAt(r);
  EXPECT_EQ(Cell(model, r, 8), "200.00");  // 2 a share, units of 100
  const double size = pf.m_combined.Curve().sizes[static_cast<std::size_t>(k)];
  const double net = pf.m_combined.Curve().netProfitLoss[static_cast<std::size_t>(k)];
  EXPECT_DOUBLE_EQ(model.sortKey(12, k), net - size * 2);
  EXPECT_EQ(Cell(model, r, 10), QString::fromLatin1(SizingMethodOf(kSizingFixedRisk).tableName));
}

TEST_F(PortTradeViewModelTest, MethodAndMemberSortByTheirCodes) {
  refresh();
  EXPECT_EQ(model.sortKey(10, model.positionAt(rowOfMember(1))), kSizingFixedRisk);
  EXPECT_EQ(model.sortKey(10, model.positionAt(rowOfMember(0))), kSizingFixedUnits);
  model.sortByColumn(10);  // fixed units (0) before fixed risk (2)
  EXPECT_EQ(Cell(model, 2, 3), "2");
  model.sortByColumn(3);  // descending by member, ties in trade order
  EXPECT_EQ(Cell(model, 0, 3), "2");
  EXPECT_LT(model.positionAt(1), model.positionAt(2));
}

}  // namespace
