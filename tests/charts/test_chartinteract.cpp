// Hit-testing, split line, rubber band, zoom ranges, crosshair and label box on a chart whose
// geometry is set by hand at 1440 dpi, so that a device pixel is one logical unit: the plot runs
// from x 100 to 6100 and from y 1000 (top) to 4000 (bottom), the size pane is 1000 units high.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "charts/chartfixture.h"
#include "support/recordingchartcanvas.h"

using charttest::Fill;

namespace {

// The sizes give round ratios for the tests below: 1000 units per trade across, 250 units per
// contract size in the lower pane, and in the 2000 units above it one unit per unit of equity.
QVX2Chart HandChart() {
  QVX2Chart c;
  c.m_dTwipsPerPixel = c.m_dTwipsPerPixelY = 1;
  c.m_nPlotLeftPx = 100;
  c.m_nPlotBottomPx = 4000;
  c.m_nPlotWidth = 6000;
  c.m_nPlotHeight = 3000;
  c.m_nSizePaneHeight = 1000;
  c.m_dXMin = 0;
  c.m_dXMax = 6;  // five trades: the unzoomed axis ends one trade beyond the last
  c.m_dYMin = 10000;
  c.m_dYMax = 12000;
  c.m_dSizeMin = 0;
  c.m_dSizeMax = 4;
  c.m_bPlotValid = 1;
  return c;
}

// A device point at logical (x, y) of the plot.
DevicePoint At(int x, int y) { return {100 + x, 4000 - y}; }

}  // namespace

// The system is left empty, so the trade limits in these rows come from the chart's axis.
// Unzoomed, x 5900 is 5.9 and would round to 6, but the axis ends one beyond the last trade, so 5
// is returned. Zoomed from 5 to 9, the right edge is 5 + 4 = 9 and counts as a trade.
TEST(ChartHitTest, TradeAxisIndexPaneAndValues) {
  MarketSystem ms;
  const struct {
    const char* name;
    int x, y;
    bool zoomed;
    double xMin, xMax;
    int trade;
    ChartPane pane;
    // Outside a pane both values stop at the axis ends: y 3500 would be equity 12500 but gives
    // 12000. In the size pane y 500 is size 2, while the equity stays at its axis minimum, 10000.
    double paneValue, equity;
    bool inside;
  } rows[] = {
      {"exact half goes up", 2500, 2000, false, 0, 6, 3, kPaneEquity, 11000, 11000, true},
      {"just below half", 2499, 2000, false, 0, 6, 2, kPaneEquity, 11000, 11000, true},
      {"beyond the last trade", 5900, 2000, false, 0, 6, 5, kPaneEquity, 11000, 11000, true},
      {"right edge after a 5 to 9 zoom", 6000, 2000, true, 5, 9, 9, kPaneEquity, 11000, 11000, true},
      {"left of the plot", -500, 2000, false, 0, 6, 0, kPaneEquity, 11000, 11000, false},
      {"above the equity axis", 1000, 3500, false, 0, 6, 1, kPaneEquity, 12000, 12000, false},
      {"size pane", 1000, 500, false, 0, 6, 1, kPaneSize, 2, 10000, true},
      {"below the size pane", 1000, -10, false, 0, 6, 1, kPaneSize, 0, 10000, false},
  };
  for (const auto& r : rows) {
    // A fresh chart for each row, so that one row's zoom cannot leak into the next.
    QVX2Chart c = HandChart();
    c.m_bEquityZoomed = r.zoomed;
    c.m_dXMin = r.xMin;
    c.m_dXMax = r.xMax;
    const ChartHit h = c.PointToTradeIndex(At(r.x, r.y), ms);
    EXPECT_EQ(h.trade, r.trade) << r.name;
    EXPECT_EQ(h.pane, r.pane) << r.name;
    EXPECT_DOUBLE_EQ(h.paneValue, r.paneValue) << r.name;
    EXPECT_DOUBLE_EQ(h.equity, r.equity) << r.name;
    EXPECT_EQ(h.inside, r.inside) << r.name;
  }
}

TEST(ChartHitTest, LogScaleAndEmptyEquityPaneGiveAxisValues) {
  MarketSystem ms;
  QVX2Chart c = HandChart();
  c.m_nScale = kScaleLogarithmic;
  c.m_dYMin = 4;
  c.m_dYMax = 5;
  // A logarithmic axis holds exponents. Height 2000 is halfway up the equity pane, so the exponent
  // is 4.5 and the equity about 31623; height 0 lies under the pane and stops at exponent 4, which
  // is 10000.
  EXPECT_NEAR(c.PointToTradeIndex(At(1000, 2000), ms).equity, std::pow(10.0, 4.5), 1e-6);
  EXPECT_NEAR(c.PointToTradeIndex(At(1000, 0), ms).equity, 10000, 1e-6);
  c.m_nScale = kScaleLinear;
  c.m_dYMin = 10000;
  c.m_nSizePaneHeight = c.m_nPlotHeight;  // no room for the equity pane: no division by zero
  EXPECT_DOUBLE_EQ(c.PointToTradeIndex(At(1000, 3000), ms).equity, 10000);
}

TEST(ChartHitTest, DateAxisTiesAndNearestSearch) {
  MarketSystem ms;
  Fill(ms, {100, 110, 120, 130}, {1, 1, 1});
  const double d = ms.Curve().equityDates[0].value();
  // Points 2 and 3 share a date.
  ms.WritableCurve().equityDates[3] = ms.WritableCurve().equityDates[2];
  QVX2Chart c = HandChart();
  c.m_nPlotBy = kPlotByDay;
  c.m_dXMin = d;
  c.m_dXMax = d + 2;
  // The axis spans two days over 6000 units, so x 2700 is 0.9 days in. At 1.8 days the tied points
  // 2 and 3 give the first of them, but at or beyond the right end the last one is taken, so that
  // the final trade can be reached.
  const struct {
    int x;
    int trade;
    double date;
  } rows[] = {{2700, 1, d + 0.9}, {5400, 2, d + 1.8}, {6000, 3, d + 2}, {6600, 3, d + 2}, {0, 0, d}};
  for (const auto& r : rows) {
    const ChartHit h = c.PointToTradeIndex(At(r.x, 2000), ms);
    EXPECT_EQ(h.trade, r.trade) << r.x;
    EXPECT_TRUE(h.date.isValid());
    EXPECT_NEAR(h.date.value(), r.date, 1e-9) << r.x;
  }

  // The binary search agrees with a search over every point, ties and all.
  MarketSystem many;
  std::vector<double> eq(40, 1.0);
  // Forty equity points belong to 39 trades, as the first point is the equity before any trade.
  Fill(many, eq, std::vector<int>(39, 1));
  // Integer division puts three points on each base date, two days apart, and every seventh point
  // loses the half day. Point 6 lands at 4.5 and point 7 at 4, so the dates are out of order until
  // the sort below, and a binary search needs them ascending.
  for (int i = 0; i < 40; ++i) many.WritableCurve().equityDates[i] = platform::OleDate(d + (i / 3) * 2 + (i % 7 == 0 ? 0 : 0.5));
  std::sort(many.WritableCurve().equityDates.begin(), many.WritableCurve().equityDates.end());
  // The reference search: a strict comparison keeps the first of equally near points, and with
  // last set an equal distance also replaces the best, leaving the last of them.
  const auto linear = [&](double v, bool last) {
    int best = 0;
    double bestDiff = 1e20;
    for (int i = 0; i < 40; ++i) {
      const double diff = std::fabs(many.Curve().equityDates[i].value() - v);
      if (diff < bestDiff || (last && diff == bestDiff)) best = i, bestDiff = diff;
    }
    return best;
  };
  // The dates run from d to d + 26.5, so the loop also tries values before the first and after the
  // last. Quarter-day steps fall on dates and midway between neighbours, where ties arise.
  for (double v = d - 3; v < d + 30; v += 0.25)
    for (bool last : {false, true}) EXPECT_EQ(ChartBody::NearestDatePoint(many, v, last), linear(v, last)) << v;
  EXPECT_EQ(ChartBody::NearestDatePoint(MarketSystem{}, d, true), 0);
}

TEST(ChartSplitLine, GrabToleranceAndDrops) {
  QVX2Chart c = HandChart();
  // The line lies at height 1000 and can be grabbed up to 288 units away on either side, 712 and
  // 1288 included. Across, both plot edges still count.
  const struct {
    int x, y;
    bool grabs;
  } grabs[] = {{0, 1288, true},     {0, 712, true},     {6000, 1000, true},  {3000, 1289, false},
               {3000, 711, false},  {-1, 1000, false},  {6001, 1000, false}};
  for (const auto& g : grabs) EXPECT_EQ(c.IsOnSplitLine(At(g.x, g.y)), g.grabs) << g.x << "," << g.y;

  // Drops on the plot's edges are refused and change nothing.
  QVX2ChartFormat f;
  // The left and right edges can be grabbed but not dropped on. The refusals must leave the chart
  // as it was, since the accepted drop below uses the same one.
  for (DevicePoint p : {At(3000, 3000), At(3000, 0), At(0, 1500), At(6000, 1500)}) {
    EXPECT_FALSE(c.MoveSplitLine(p, f).moved);
    EXPECT_EQ(c.m_nSizePaneHeight, 1000);
    EXPECT_EQ(f.m_bSplitUserSet, 0);
  }
  const SplitMove m = c.MoveSplitLine(At(3000, 1500), f);
  EXPECT_TRUE(m.moved && m.formatChanged);
  EXPECT_EQ(c.m_nSizePaneHeight, 1500);
  EXPECT_EQ(f.m_nSizePaneHeight, 1500);
  EXPECT_EQ(f.m_bSplitUserSet, 1);

  // With only the equity pane zoomed both panes count as zoomed and the saved height stays.
  QVX2Chart z = HandChart();
  QVX2ChartFormat g;
  // An arbitrary height that differs from the drop's 1200, so that a write to the format would
  // show.
  g.m_nSizePaneHeight = 777;
  z.m_bEquityZoomed = 1;
  const SplitMove zm = z.MoveSplitLine(At(3000, 1200), g);
  EXPECT_TRUE(zm.moved);
  EXPECT_FALSE(zm.formatChanged);
  EXPECT_EQ(z.m_bSizeZoomed, 1);
  EXPECT_EQ(z.m_nSizePaneHeight, 1200);
  EXPECT_EQ(g.m_nSizePaneHeight, 777);
}

TEST(ChartZoom, DragBoxStripsAndZoomRanges) {
  QVX2Chart c = HandChart();
  c.m_ptDragStart = {1000, 2000};
  c.m_ptDragPrevious = {50, 2500};  // left of the plot: cut at its left edge
  c.m_ptDragCurrent = {3000, 4100};  // below it: cut at its bottom
  const auto r = c.CalcDragBox();
  // The first four strips frame the previous box and the last four the current one, each as two
  // horizontal and then two vertical strips, reaching one pixel to either side of the edge. The
  // bottom cut puts the corner at 3999, not 4000, so its strip, 3998 to 4000, stays inside the
  // plot.
  const DeviceRect expected[8] = {{100, 1999, 1000, 2001}, {100, 2499, 1000, 2501}, {99, 1999, 101, 2501},
                                  {999, 1999, 1001, 2501}, {1000, 1999, 3000, 2001}, {1000, 3998, 3000, 4000},
                                  {999, 1999, 1001, 4000}, {2999, 1999, 3001, 4000}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], expected[i]) << i;

  MarketSystem ms;
  // Values keep the order of the drag, start before end, even when they fall: 500 down to 250
  // gives sizes 2 and 1. When the drag crosses the split, each pane's range runs to the axis end
  // next to the split: size 4 for the lower pane, equity 10000 for the upper.
  const struct {
    const char* name;
    int sx, sy, ex, ey;
    bool equity, size;
    int first, last, sizeMin, sizeMax;
    double eqMin, eqMax;
  } rows[] = {
      {"equity only", 1000, 2000, 3000, 2500, true, false, 1, 3, 0, 0, 11000, 11500},
      {"size only", 1000, 500, 4000, 250, false, true, 1, 4, 2, 1, 0, 0},
      {"equity down into size", 1000, 2000, 3000, 500, true, true, 1, 3, 4, 2, 11000, 10000},
      {"size up into equity", 1000, 500, 3000, 2000, true, true, 1, 3, 2, 4, 10000, 11000},
  };
  for (const auto& z : rows) {
    QVX2Chart k = HandChart();
    k.m_ptDragStart = At(z.sx, z.sy);
    k.m_ptDragCurrent = At(z.ex, z.ey);
    k.ZoomToDrag(ms);
    EXPECT_EQ(k.m_bEquityZoomed, z.equity) << z.name;
    EXPECT_EQ(k.m_bSizeZoomed, z.size) << z.name;
    EXPECT_EQ(k.m_nZoomFirstTrade, z.first) << z.name;
    EXPECT_EQ(k.m_nZoomLastTrade, z.last) << z.name;
    EXPECT_EQ(k.m_nZoomSizeMin, z.sizeMin) << z.name;
    EXPECT_EQ(k.m_nZoomSizeMax, z.sizeMax) << z.name;
    EXPECT_DOUBLE_EQ(k.m_dZoomEquityMin, z.eqMin) << z.name;
    EXPECT_DOUBLE_EQ(k.m_dZoomEquityMax, z.eqMax) << z.name;
  }

  QVX2Chart i = HandChart();
  i.m_nScale = kScaleLogarithmic;
  i.m_dYMin = 4;
  i.m_dYMax = 5;
  // The starting range is the whole visible axis, so the last trade is 6, the axis end, and not 5.
  // The logarithmic limits are turned back into money, 10 to the power 4 and 5.
  i.InitZoomRange(ms);
  EXPECT_EQ(i.m_nZoomFirstTrade, 0);
  EXPECT_EQ(i.m_nZoomLastTrade, 6);
  EXPECT_EQ(i.m_nZoomSizeMax, 4);
  EXPECT_NEAR(i.m_dZoomEquityMin, 10000, 1e-6);
  EXPECT_NEAR(i.m_dZoomEquityMax, 100000, 1e-6);
}

TEST(ChartCursorBox, StripsPlacementAndSize) {
  const auto chart = [] {
    QVX2Chart c = HandChart();
    c.m_nDataLabelLineHeight = 10;
    c.m_nDataLabelCharWidth = 5;
    c.m_strLabelEquity = "Equity: 1";      // 9 characters
    c.m_strLabelAccount = "Account: 10";   // 11
    c.m_strLabelDrawdown = "DD: 0 (0%)";   // 10
    return c;
  };
  // Three lines: 3 x 11 + 1 high, 11 x 5 + 1 wide.
  const struct {
    // A box that would cross an edge flips to the other side of the cursor. From x 6080 a width of
    // 56 would reach 6136, past 6100, so it runs from 6024 to 6080; from y 3990 a height of 34
    // would reach 4024, past 4000, so it starts at 3956.
    const char* name;
    DevicePoint cursor;
    DeviceRect box;
  } rows[] = {
      {"right and below", {1000, 2000}, {1000, 2000, 1056, 2034}},
      {"near the right edge", {6080, 2000}, {6024, 2000, 6080, 2034}},
      {"near the bottom", {1000, 3990}, {1000, 3956, 1056, 3990}},
  };
  for (const auto& r : rows) {
    QVX2Chart c = chart();
    c.m_ptCursor = c.m_ptPrevCursor = r.cursor;
    c.CalcCursorBox();
    EXPECT_EQ(c.m_rcLabelBox, r.box) << r.name;
    EXPECT_EQ(c.m_nLabelBoxHeight, 34);
    EXPECT_EQ(c.m_nLabelBoxWidth, 56);
  }

  QVX2Chart c = chart();
  c.m_ptPrevCursor = {1000, 2000};
  c.m_ptCursor = {100, 4000};  // bottom-left corner: both new strips shrink to the 2 x 2 square
  // A recognisable old box: the call has to move it to m_rcPrevLabelBox before placing the new
  // one, or the area it covered would be lost.
  c.m_rcLabelBox = {1, 2, 3, 4};
  const auto s = c.CalcCursorBox();
  EXPECT_EQ(s[0], (DeviceRect{99, 3999, 101, 4001}));
  EXPECT_EQ(s[1], (DeviceRect{99, 3999, 101, 4001}));
  // Here the new crosshair's strips come first and the previous one's follow, the reverse of the
  // drag box's order.
  EXPECT_EQ(s[2], (DeviceRect{100, 1999, 6100, 2001}));
  EXPECT_EQ(s[3], (DeviceRect{999, 1000, 1001, 4000}));
  EXPECT_EQ(c.m_rcPrevLabelBox, (DeviceRect{1, 2, 3, 4}));

  // Too big for the plot: the box keeps what it had, the crosshair alone shows.
  QVX2Chart big = chart();
  // Eleven characters now need 11 x 1000 + 1 units, more than the plot's 6000, so neither side of
  // the cursor has room.
  big.m_nDataLabelCharWidth = 1000;
  big.m_ptCursor = {1000, 2000};
  big.m_rcLabelBox = {};
  big.CalcCursorBox();
  EXPECT_EQ(big.m_rcLabelBox, DeviceRect{});
}

TEST(ChartCursorBox, LineRuleInEachMode) {
  // Every label is filled except the account, so each mode must pick its own lines. An unset label
  // takes no line, while the empty strings in the results are deliberate gaps that add to the
  // box's height.
  QVX2Chart c;
  c.m_strLabelDate = "D";
  c.m_strLabelEquity = "E";
  c.m_strLabelTrade = "T";
  c.m_strLabelExitDate = "X";
  c.m_strLabelPositionPL = "PL";
  c.m_strLabelHighEquity = "H";
  c.m_strLabelMidEquity = "M";
  c.m_strLabelLowEquity = "L";
  c.m_strLabelMovingAverage = "MA: NA";
  c.m_bLabelMovingAverage = 1;
  c.m_strLabelDrawdown = "DD";
  c.m_strLabelPositionSize = "S";
  EXPECT_EQ(c.LabelLines(), (std::vector<std::string>{"D", "E", "T", "X", "PL", "", "MA: NA", "DD", "S"}));
  c.m_nCurveMode = kCurveMonteCarloBands;
  // Bands replace the profit line with the high, middle and low equity and end at the gap; the
  // moving average, drawdown and size are left out although they are set.
  EXPECT_EQ(c.LabelLines(), (std::vector<std::string>{"D", "E", "T", "X", "H", "M", "L", ""}));
  c.m_nCurveMode = kCurveCurrentSequence;
  c.m_bLabelMovingAverage = 0;
  c.m_strLabelDate.clear();
  EXPECT_EQ(c.LabelLines(), (std::vector<std::string>{"E", "T", "X", "PL", "", "DD", "S"}));

  PortChart p;
  p.m_strLabelTrade = "Trade: 3 ";
  p.m_strLabelMember = "MS: 2";
  // Three spaces are added after the trade label's own trailing one. Without a trade the member
  // stands alone, with no gap in front.
  EXPECT_EQ(p.LabelLines()[0], "Trade: 3    MS: 2");
  p.m_strLabelTrade.clear();
  EXPECT_EQ(p.LabelLines()[0], "MS: 2");
}

TEST(ChartCursorBox, OverlayDrawsCrosshairAndWhiteBox) {
  QVX2Chart c = HandChart();
  c.m_nSpacing = 1;
  c.m_strLabelAccount = "Account: 10";
  c.m_strLabelDrawdown = "DD";
  c.m_bCursor = 1;
  // Device y grows downwards and logical y upwards. The cursor at (1100, 2000) becomes (1000,
  // 2000) in the plot, and the label box's lower edge, 2050, becomes 1950, below its top at 2000.
  c.m_ptCursor = {1100, 2000};
  c.m_rcLabelBox = {1100, 2000, 1200, 2050};
  RecordingChartCanvas canvas(1440, 1440);
  c.DrawOverlay(canvas);
  const auto lines = canvas.of(RecordedPrimitive::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->points, (std::vector<TwipsPoint>{{0, 2000}, {6000, 2000}}));
  EXPECT_EQ(lines[1]->points, (std::vector<TwipsPoint>{{1000, 0}, {1000, 3000}}));
  const auto boxes = canvas.of(RecordedPrimitive::Rectangle);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->rect, (TwipsRect{1000, 2000, 1100, 1950}));
  EXPECT_FALSE(boxes[0]->brush.hollow);
  EXPECT_EQ(boxes[0]->brush.color, 0xFFFFFFu);
  const auto* account = canvas.findText("Account: 10");
  const auto* dd = canvas.findText("DD");
  ASSERT_TRUE(account && dd);
  EXPECT_EQ(account->points[0], (TwipsPoint{1003, 1999}));  // one unit below the box's top
  // A smaller y is lower here, so the drawdown line stands under the account line.
  EXPECT_LT(dd->points[0].y, account->points[0].y);
  ASSERT_TRUE(account->clip.has_value());

  // The labels and the box stay set, so the cursor flag alone has to keep the overlay empty.
  c.m_bCursor = 0;
  RecordingChartCanvas none(1440, 1440);
  c.DrawOverlay(none);
  EXPECT_TRUE(none.primitives.empty());
}
