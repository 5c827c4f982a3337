// The read-out texts of a chart point and their status-bar line, on a laid-out chart of twelve
// trades (96 dpi, fixed-width measurer), and the mouse state machine that drives them.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/chartfixture.h"
#include "charts/chartmouse.h"
#include "charts/chartreadout.h"
#include "engine/model/localenumber.h"
#include "engine/model/statistics.h"

using charttest::ChartOf;
using charttest::Fill;

namespace {

// Twelve trades; trade 3 is a cost, trade 4 a withdrawal.
void Twelve(MarketSystem& ms) {
  std::vector<double> eq;
  for (int i = 0; i <= 12; ++i) eq.push_back(10000 + 100 * i + (i % 3) * 7);
  std::vector<int> sizes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Fill(ms, eq, sizes);
  ms.WritableCurve().netProfitLoss.assign(12, 0.0);
  for (int i = 0; i < 12; ++i) ms.WritableCurve().netProfitLoss[i] = 100 + i;
  ms.WritableCurve().drawdown.assign(13, 0.0);
  ms.WritableCurve().drawdownPct.assign(13, 0.0);
  ms.WritableCurve().drawdown[5] = 250;
  ms.WritableCurve().drawdownPct[5] = 2.345678;
  Sequence& q = ms.m_sequence;
  q.m_trades.Edit().resize(12);
  q.m_capacity = q.m_tradeCount = 12;
  q.m_lastTrade = 11;
  q.m_order.resize(12);
  for (int i = 0; i < 12; ++i) q.m_order[i] = i;
  q.m_trades.Edit()[2].m_tradeType = kTradeCostFee;
  q.m_trades.Edit()[3].m_tradeType = kTradeAmountAddWithdraw;
}

// The device point over equity point t, halfway up the equity pane.
DevicePoint Over(const ChartBody& c, int t) {
  const DeviceRect plot = c.PlotDeviceRect();
  const double x = plot.left + (t - c.m_dXMin) / (c.m_dXMax - c.m_dXMin) * (plot.right - plot.left);
  return {static_cast<int>(std::lround(x)), plot.top + 10};
}

std::string Money(double v) { return FormatLocaleNumber(v, 1, 1, 0x0409); }

}  // namespace

TEST(ChartReadout, TextsAndStatusLine) {
  MarketSystem ms;
  Twelve(ms);
  ChartOf c(ms);
  QVX2Chart& ch = c.chart;

  // The starting point: no trade texts; the line ends with "  Size: ".
  const DataLabelTexts start = GetDataLabelTexts(ch, ms, Over(ch, 0), nullptr);
  EXPECT_TRUE(start.trade.empty() && start.exitDate.empty() && start.positionSize.empty() && start.positionPL.empty());
  EXPECT_EQ(start.account, "Account: " + Money(10000));
  EXPECT_EQ(StatusReadout(start, false, false),
            start.equity + "    Account: " + Money(10000) + "  DD: " + Money(0) + " (" + FormatSignificant(0, 3, 0x0409) + "%)  Size: ");

  const DataLabelTexts five = GetDataLabelTexts(ch, ms, Over(ch, 5), nullptr);
  EXPECT_EQ(five.trade, "Trade: 5 ");
  EXPECT_EQ(five.exitDate, "Exit Date: 1/7/2023 12:00:00 PM");
  EXPECT_EQ(five.drawdown, "DD: " + Money(250) + " (2.35%)");
  EXPECT_EQ(five.positionSize, "5");
  EXPECT_EQ(five.positionPL, "Pos PL: " + Money(104));
  EXPECT_TRUE(five.date.empty());  // trade axis
  EXPECT_EQ(StatusReadout(five, false, false), five.equity + "  Trade: 5   Exit Date: 1/7/2023 12:00:00 PM  Account: " +
                                                   Money(10514) + "  " + five.drawdown + "  Size: 5");
  SetChartLabels(ch, five);
  EXPECT_EQ(ch.m_strLabelPositionSize, "Position Size: 5");

  // Cost and withdrawal trades: the size line names the kind.
  const struct {
    int point;
    const char* suffix;
  } kinds[] = {{3, "  Cost/Fee"}, {4, "  Addition/Withdrawal"}};
  for (const auto& k : kinds) {
    const DataLabelTexts t = GetDataLabelTexts(ch, ms, Over(ch, k.point), nullptr);
    const std::string line = StatusReadout(t, false, false);
    EXPECT_EQ(line.substr(line.size() - t.drawdown.size() - std::string(k.suffix).size()), t.drawdown + k.suffix);
    SetChartLabels(ch, t);
    EXPECT_EQ(ch.m_strLabelPositionSize, k.suffix);
  }

  // A pointer below the equity pane reads the axis minimum.
  const DeviceRect plot = ch.PlotDeviceRect();
  const DataLabelTexts low = GetDataLabelTexts(ch, ms, {plot.left + 20, plot.bottom + 5}, nullptr);
  EXPECT_EQ(low.equity, "Equity: " + Money(ch.m_dYMin));
}

TEST(ChartReadout, DateAxisAndMonteCarloLine) {
  MarketSystem ms;
  Twelve(ms);
  ms.m_analysis.m_statsAll.m_dailyCount = 13;
  for (int i = 0; i <= 12; ++i) {
    ms.m_analysis.m_statsAll.m_dailyDates.push_back(ms.Curve().equityDates[i]);
    ms.m_analysis.m_statsAll.m_dailyEndEquity.push_back(ms.Curve().equity[i]);
  }
  QVX2ChartFormat f;
  f.m_nPlotBy = kPlotByDay;
  ChartOf c(ms, f);
  ASSERT_EQ(c.chart.m_nPlotBy, kPlotByDay);
  const DataLabelTexts t = GetDataLabelTexts(c.chart, ms, Over(c.chart, c.chart.m_dXMin), nullptr);
  EXPECT_EQ(t.date.rfind("Date: 1/2/2023", 0), 0u) << t.date;
  EXPECT_EQ(StatusReadout(t, false, false).rfind(t.date + "  " + t.equity, 0), 0u);

  // Monte Carlo bands: a trade axis, the band values, and the line ends after the account.
  ChartOf m(ms);
  m.chart.m_nCurveMode = kCurveMonteCarloBands;
  ms.WritableCurve().mcHighEquity.assign(13, 12000);
  ms.WritableCurve().mcMedianEquity.assign(13, 11000);
  ms.WritableCurve().mcLowEquity.assign(13, 9000);
  const DataLabelTexts b = GetDataLabelTexts(m.chart, ms, Over(m.chart, 2), nullptr);
  EXPECT_TRUE(b.date.empty());
  EXPECT_EQ(b.account, "Curr Seq: " + Money(10214));
  EXPECT_EQ(StatusReadout(b, true, false), b.equity + "  Trade: 2   " + b.exitDate + "  High Equity: " + Money(12000) +
                                               "  Mid Equity: " + Money(11000) + "  Low Equity: " + Money(9000) + "  " +
                                               b.account + "  ");
}

TEST(ChartReadout, MovingAverageAtThePoint) {
  MarketSystem ms;
  Twelve(ms);
  ms.m_analysis.m_maLength = 10;
  QVX2ChartFormat f;
  f.m_bMovingAverage = 1;
  for (int type : {kMovingAverageSimple, kMovingAverageWeighted, kMovingAverageExponential, kMovingAverageTrix}) {
    ms.m_analysis.m_maType = type;
    ChartOf c(ms, f);
    const bool fromFirst = type == kMovingAverageExponential || type == kMovingAverageTrix;
    for (int i = 0; i <= 12; ++i) {
      const DataLabelTexts t = GetDataLabelTexts(c.chart, ms, Over(c.chart, i), nullptr);
      EXPECT_TRUE(t.movingAverageFlag);
      double v = 0;
      const bool has = i >= 1 && MovingAverageAt(type, ms.Curve().equity.data(), i - 1, 10, v);
      EXPECT_EQ(has, i >= (fromFirst ? 1 : 10)) << type << " " << i;
      EXPECT_EQ(t.movingAverage, has ? "MA: " + Money(v) : "MA: NA") << type << " " << i;
    }
  }
}

TEST(ChartReadout, PortfolioMemberText) {
  MarketSystem ms;
  Twelve(ms);
  ChartOf c(ms);
  const std::vector<std::int32_t> map{0, 1, 1, 0};
  const struct {
    ReadoutMember member;
    int point;
    const char* text;
  } rows[] = {
      {{&map, -1}, 2, "MS: 2"},
      {{&map, -1}, 4, "MS: 1"},
      {{&map, -1}, 7, ""},      // beyond a map not yet refilled: no member
      {{&map, -1}, 0, ""},
      {{nullptr, 2}, 7, "MS: 3"},
  };
  for (const auto& r : rows) {
    const DataLabelTexts t = GetDataLabelTexts(c.chart, ms, Over(c.chart, r.point), &r.member);
    EXPECT_EQ(t.member, r.text) << r.point;
    EXPECT_EQ(StatusReadout(t, false, true).rfind(t.equity + "  " + t.trade + "  " + t.member + "  ", 0), 0u);
  }
}

namespace {

struct MouseFixture {
  MarketSystem ms;
  ChartOf c{(Twelve(ms), ms)};
  ChartMouse mouse;
  ChartMouseContext Ctx() {
    return {&c.chart, &ms, &c.format, ms.m_sequence.m_orderLength > 0, ms.Control().busy.load() != 0, nullptr, false};
  }
  DeviceRect Plot() const { return c.chart.PlotDeviceRect(); }
  DevicePoint OnSplit() const { return {Plot().left + 50, c.chart.m_nPlotBottomPx - static_cast<int>(c.chart.m_nSizePaneHeight / c.chart.m_dTwipsPerPixelY)}; }
};

}  // namespace

TEST(ChartMouseMachine, ReadoutFollowsThePointerAndEndsOnRelease) {
  MouseFixture f;
  const DevicePoint in = Over(f.c.chart, 5);
  ChartMouseResult r = f.mouse.Press(in, f.Ctx());
  EXPECT_TRUE(f.mouse.m_bDataCursor);
  EXPECT_EQ(f.c.chart.m_bCursor, 1);
  ASSERT_TRUE(r.status);
  EXPECT_NE(r.status->find("Trade: 5"), std::string::npos);
  EXPECT_EQ(r.cursor, ChartCursor::Blank);
  EXPECT_EQ(r.repaint.size(), 5u);  // the box and four strips
  EXPECT_EQ(f.c.chart.m_strLabelTrade, "Trade: 5 ");

  r = f.mouse.Move({f.Plot().right + 40, in.y}, f.Ctx());
  EXPECT_EQ(r.cursor, ChartCursor::Arrow);
  EXPECT_EQ(f.c.chart.m_ptCursor.x, f.Plot().right);  // the crosshair stays on the edge
  EXPECT_EQ(f.c.chart.m_ptPrevCursor, in);

  r = f.mouse.Release({f.Plot().right + 40, in.y}, f.Ctx());
  EXPECT_FALSE(f.mouse.m_bDataCursor);
  EXPECT_EQ(f.c.chart.m_bCursor, 0);
  EXPECT_FALSE(r.status);  // the last text stays
  EXPECT_GE(r.repaint.size(), 4u);

  // No trades, or busy: a press does nothing.
  f.ms.Control().busy = 1;
  EXPECT_FALSE(f.mouse.Press(in, f.Ctx()).Any());
  f.ms.Control().busy = 0;
  f.ms.m_sequence.m_orderLength = 0;
  EXPECT_FALSE(f.mouse.Press(in, f.Ctx()).Any());
  EXPECT_FALSE(f.mouse.m_bDataCursor);
}

TEST(ChartMouseMachine, SplitLineDrag) {
  MouseFixture f;
  ASSERT_GT(f.c.chart.m_nSizePaneHeight, 0);
  ChartMouseResult r = f.mouse.Move(f.OnSplit(), f.Ctx());
  EXPECT_TRUE(f.mouse.m_bOverSplitLine);
  EXPECT_EQ(r.cursor, ChartCursor::SizeVertical);
  f.mouse.Press(f.OnSplit(), f.Ctx());
  EXPECT_TRUE(f.mouse.m_bSplitDrag);
  const DevicePoint up{f.OnSplit().x, f.OnSplit().y - 30};
  r = f.mouse.Move(up, f.Ctx());
  EXPECT_TRUE(r.repaintAll && r.setModified);
  const int height = f.c.format.m_nSizePaneHeight;
  EXPECT_EQ(height, f.c.chart.m_nSizePaneHeight);
  EXPECT_EQ(f.c.format.m_bSplitUserSet, 1);
  // Released outside the plot: the height of the last move inside stays.
  r = f.mouse.Release({up.x, f.Plot().top - 20}, f.Ctx());
  EXPECT_FALSE(r.repaintAll);
  EXPECT_FALSE(f.mouse.m_bSplitDrag);
  EXPECT_EQ(f.c.format.m_nSizePaneHeight, height);

  // Leaving the view while over the line lets it go.
  f.mouse.Move(f.OnSplit(), f.Ctx());
  r = f.mouse.Leave(f.Ctx());
  EXPECT_FALSE(f.mouse.m_bOverSplitLine);
  EXPECT_EQ(r.cursor, ChartCursor::Normal);
}

TEST(ChartMouseMachine, ZoomModeDragAndZoomOut) {
  MouseFixture f;
  ChartBody& ch = f.c.chart;
  const int split = ch.m_nSizePaneHeight;
  EXPECT_EQ(f.mouse.ZoomIn(f.Ctx()).cursor, ChartCursor::Zoom);
  EXPECT_EQ(ch.m_nSplitBeforeZoom, split);
  EXPECT_EQ(ch.m_nZoomLastTrade, 13);
  // Into the plot and out again: zoom mode ends without a zoom.
  f.mouse.Move(Over(ch, 3), f.Ctx());
  EXPECT_TRUE(f.mouse.m_bZoomEnteredPlot);
  f.mouse.Move({f.Plot().left - 5, f.Plot().top + 5}, f.Ctx());
  EXPECT_FALSE(f.mouse.m_bZoomMode);
  EXPECT_EQ(ch.m_bEquityZoomed, 0);

  // A press outside keeps waiting; a press inside and a release zoom to the band.
  f.mouse.ZoomIn(f.Ctx());
  f.mouse.Press({f.Plot().left - 5, f.Plot().top + 5}, f.Ctx());
  EXPECT_TRUE(f.mouse.m_bZoomMode);
  f.mouse.Press(Over(ch, 3), f.Ctx());
  EXPECT_TRUE(f.mouse.m_bZoomDrag);
  EXPECT_EQ(ch.m_bRubberBand, 1);
  const DevicePoint end{Over(ch, 8).x, Over(ch, 8).y + 20};
  ChartMouseResult r = f.mouse.Move(end, f.Ctx());
  EXPECT_EQ(r.repaint.size(), 8u);
  r = f.mouse.Release(end, f.Ctx());
  EXPECT_TRUE(r.repaintAll);
  EXPECT_EQ(ch.m_bRubberBand, 0);
  EXPECT_EQ(ch.m_bEquityZoomed, 1);
  EXPECT_EQ(ch.m_nZoomFirstTrade, 3);
  EXPECT_EQ(ch.m_nZoomLastTrade, 8);
  f.c.Lay();
  EXPECT_EQ(ch.m_dXMin, 3);
  EXPECT_EQ(ch.m_dXMax, 8);

  // A right-click while waiting leaves the ranges alone; Zoom Out restores the split.
  f.mouse.ZoomIn(f.Ctx());
  EXPECT_EQ(ch.m_nZoomFirstTrade, 3);  // a further zoom works inside the current one
  EXPECT_EQ(f.mouse.CancelZoomMode().cursor, ChartCursor::Normal);
  EXPECT_FALSE(f.mouse.m_bZoomMode);
  EXPECT_EQ(ch.m_bEquityZoomed, 1);
  r = f.mouse.ZoomOut(f.Ctx());
  EXPECT_TRUE(r.repaintAll);
  EXPECT_EQ(ch.m_bEquityZoomed, 0);
  EXPECT_EQ(ch.m_nSizePaneHeight, split);

  // A chart plotting by period keeps the hidden pane's height too.
  ch.m_nPlotBy = kPlotByMonth;
  ch.m_nSplitWhileHidden = 900;
  f.mouse.ZoomIn(f.Ctx());
  ch.m_nSplitWhileHidden = 5;
  ch.m_bEquityZoomed = 1;
  f.mouse.ZoomOut(f.Ctx());
  EXPECT_EQ(ch.m_nSplitWhileHidden, 900);
  EXPECT_EQ(ch.m_nSizePaneHeight, 900);
}
