// What the chart draws, recorded in twips on a canvas that keeps every primitive with its pen,
// brush, font and clip: the order of the elements, marks, averages, ideal curves, size bars,
// legends, axis labels and the busy notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "calc/calcfixture.h"
#include "charts/chartfixture.h"
#include "engine/calc/portfolio.h"
#include "platform/datetext.h"
#include "support/recordingchartcanvas.h"

using charttest::ChartOf;
using charttest::Fill;
using charttest::kFiveEquity;
using charttest::kFiveSizes;
using Kind = RecordedPrimitive::Kind;

namespace {

RecordingChartCanvas DrawOf(ChartOf& c) {
  RecordingChartCanvas canvas;
  c.chart.Draw(canvas);
  return canvas;
}

// The primitives drawn inside the plot clip.
std::vector<const RecordedPrimitive*> Clipped(const RecordingChartCanvas& canvas, Kind kind) {
  std::vector<const RecordedPrimitive*> out;
  for (const auto* p : canvas.of(kind))
    if (p->clip) out.push_back(p);
  return out;
}

QVX2ChartFormat Everything() {
  QVX2ChartFormat f;
  f.m_bMovingAverage = 1;
  f.m_bNewHighs = 1;
  return f;
}

}  // namespace

TEST(ChartDraw, ElementsComeInDrawingOrder) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ms.m_analysis.m_maLength = 2;
  ChartOf c(ms, Everything());
  const RecordingChartCanvas canvas = DrawOf(c);
  const QVX2Chart& ch = c.chart;
  const auto index = [&](Kind kind, ChartColor pen, bool clipped) {
    for (std::size_t i = 0; i < canvas.primitives.size(); ++i) {
      const auto& p = canvas.primitives[i];
      if (p.kind == kind && p.pen.color == pen && p.clip.has_value() == clipped) return static_cast<int>(i);
    }
    return -1;
  };
  const int title = static_cast<int>(canvas.findText(ch.m_strTitle) - canvas.primitives.data());
  const int curve = index(Kind::Polyline, ch.m_crEquity, true);
  const int area = index(Kind::Polygon, ch.m_crEquity, true);
  const int highMark = index(Kind::Ellipse, ch.m_crNewHigh, true);
  const int average = index(Kind::Polyline, ch.m_crMovingAverage, true);
  const int ideal = index(Kind::Polyline, ch.m_crIdeal, true);
  const int bars = index(Kind::Rectangle, ch.m_crSizeBars, true);
  const int legend = static_cast<int>(canvas.findText("Equity") - canvas.primitives.data());
  const int frame = index(Kind::Polyline, 0, true);
  const std::vector<int> order{index(Kind::Polyline, 0, false), title, curve, area, highMark, average, ideal, bars, legend, frame};
  for (int i : order) EXPECT_GE(i, 0);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // Frame last of the plot layer, clipped to the plot.
  EXPECT_EQ(frame, static_cast<int>(canvas.primitives.size()) - 1);
  const DeviceRect plot = ch.PlotDeviceRect();
  EXPECT_EQ(*canvas.primitives[static_cast<std::size_t>(curve)].clip, plot);
  // The curve: one point per equity point, point 0 at the axis origin.
  const auto& points = canvas.primitives[static_cast<std::size_t>(curve)].points;
  ASSERT_EQ(points.size(), 6u);
  EXPECT_EQ(points[0].x, 0);
  EXPECT_EQ(points[5].y, ch.DataToPoint(5, 11300).y);
  // The area closes on the base, the larger of the axis minimum and 0.
  const auto& poly = canvas.primitives[static_cast<std::size_t>(area)].points;
  ASSERT_EQ(poly.size(), 8u);
  EXPECT_EQ(poly[6].y, ch.DataToPoint(0, ch.m_dYMin).y);
  EXPECT_EQ(poly[7].x, 0);
}

TEST(ChartDraw, EqualValuesCountAsNewHighsAndPointZeroHasNoMark) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);  // highs at points 1, 2 (equal), 4, 5; not 3
  QVX2ChartFormat f;
  f.m_bNewHighs = 1;
  f.m_bMarkers = 0;
  f.m_bIdealCurve = 0;
  ChartOf c(ms, f);
  RecordingChartCanvas canvas = DrawOf(c);
  const auto marks = canvas.of(Kind::Ellipse);
  ASSERT_EQ(marks.size(), 4u);
  for (const auto* m : marks) EXPECT_EQ(m->brush.color, c.chart.m_crNewHigh);
  const int side = c.chart.m_nMarkerSize;
  EXPECT_EQ(marks[1]->rect.left, c.chart.DataToPoint(2, 10500).x - side / 2);
  EXPECT_EQ(marks[1]->rect.right - marks[1]->rect.left, side);
  // With the area filled each high gets a solid drop line to the base.
  int drops = 0;
  for (const auto* l : Clipped(canvas, Kind::Line))
    if (l->pen.color == c.chart.m_crNewHigh) {
      ++drops;
      EXPECT_EQ(l->pen.style, ChartPenStyle::Solid);
      EXPECT_EQ(l->points[1].y, c.chart.DataToPoint(0, std::max(c.chart.m_dYMin, 0.0)).y);
    }
  EXPECT_EQ(drops, 4);

  // Markers on as well: every point but 0 gets one, the low point in the equity colours.
  c.format.m_bMarkers = 1;
  c.Apply(ms);
  c.Lay();
  canvas = DrawOf(c);
  const auto all = canvas.of(Kind::Ellipse);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2]->brush.color, c.chart.m_crEquity);
  EXPECT_EQ(all[2]->pen.color, c.chart.m_crEquity);
  EXPECT_EQ(all[3]->brush.color, c.chart.m_crNewHigh);
}

TEST(ChartDraw, MovingAverageStartsAtItsFirstValue) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  const struct {
    int type, length;
    std::size_t points;
    double firstValue;
    int firstTrade;
  } cases[] = {
      {kMovingAverageSimple, 2, 4, (10500 + 10500) / 2.0, 2},
      {kMovingAverageWeighted, 3, 3, (10500 + 2 * 10500 + 3 * 10200) / 6.0, 3},
      {kMovingAverageExponential, 3, 5, 10500, 1},
      {kMovingAverageSimple, 1, 5, 10500, 1},
  };
  for (const auto& k : cases) {
    ms.m_analysis.m_maType = k.type;
    ms.m_analysis.m_maLength = k.length;
    QVX2ChartFormat f;
    f.m_bMovingAverage = 1;
    ChartOf c(ms, f);
    const RecordingChartCanvas canvas = DrawOf(c);
    const int i = canvas.firstIndex(Kind::Polyline, c.chart.m_crMovingAverage);
    ASSERT_GE(i, 0) << k.type << "/" << k.length;
    const auto& pts = canvas.primitives[static_cast<std::size_t>(i)].points;
    EXPECT_EQ(pts.size(), k.points);
    const ChartPoint first = c.chart.DataToPoint(k.firstTrade, k.firstValue);
    EXPECT_EQ(pts[0].x, first.x);
    EXPECT_EQ(pts[0].y, first.y);
  }
  // The average follows the equity when the data change, not a stale curve.
  ms.m_analysis.m_maType = kMovingAverageSimple;
  ms.m_analysis.m_maLength = 1;
  QVX2ChartFormat f;
  f.m_bMovingAverage = 1;
  ChartOf c(ms, f);
  DrawOf(c);
  ms.WritableCurve().equity[5] = 10900;
  const RecordingChartCanvas canvas = DrawOf(c);
  const auto& pts = canvas.primitives[static_cast<std::size_t>(canvas.firstIndex(Kind::Polyline, c.chart.m_crMovingAverage))].points;
  EXPECT_EQ(pts.back().y, c.chart.DataToPoint(5, 10900).y);
}

TEST(ChartDraw, IdealCurveCases) {
  MarketSystem ms;
  Fill(ms, {1000, 1100, 1250, 1300, 1500, 1600}, kFiveSizes);
  const struct {
    int method, scale;
    std::size_t points;
  } cases[] = {
      {kSizingFixedUnits, kScaleLinear, 2},        // linear method, linear scale: one segment
      {kSizingFixedRisk, kScaleLogarithmic, 2},  // compounding on a log scale: one segment
      {kSizingFixedUnits, kScaleLogarithmic, 6},   // the other two: one segment per trade
      {kSizingFixedRisk, kScaleLinear, 6},
  };
  for (const auto& k : cases) {
    ms.m_analysis.m_sizingMethod = k.method;
    QVX2ChartFormat f;
    f.m_nScale = k.scale;
    ChartOf c(ms, f);
    const RecordingChartCanvas canvas = DrawOf(c);
    const int i = canvas.firstIndex(Kind::Polyline, c.chart.m_crIdeal);
    ASSERT_GE(i, 0);
    const auto& pts = canvas.primitives[static_cast<std::size_t>(i)].points;
    EXPECT_EQ(pts.size(), k.points) << k.method << "/" << k.scale;
    // Both forms start at point 0 and end at the final equity.
    const double yAxis = k.scale == kScaleLogarithmic ? std::log10(1600.0) : 1600.0;
    EXPECT_NEAR(pts.back().y, c.chart.DataToPoint(5, yAxis).y, 2);
  }

  // Final equity below zero: a compounding curve has no growth rate and is drawn linearly
  // (the formula would give no number at all).
  Fill(ms, {1000, 500, -200, -400, -500, -600}, kFiveSizes);
  ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
  ChartOf c(ms);
  const RecordingChartCanvas canvas = DrawOf(c);
  const auto& pts = canvas.primitives[static_cast<std::size_t>(canvas.firstIndex(Kind::Polyline, c.chart.m_crIdeal))].points;
  ASSERT_EQ(pts.size(), 6u);
  for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_LT(pts[i].y, pts[i - 1].y);
  EXPECT_NEAR(pts.back().y, c.chart.DataToPoint(5, -600).y, 2);

  // Starting equity of 0: a compounding curve stays at y0.
  Fill(ms, {0, 100, 200, 300, 400, 500}, kFiveSizes);
  ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
  ChartOf flat(ms);
  const RecordingChartCanvas flatCanvas = DrawOf(flat);
  const auto& fp = flatCanvas.primitives[static_cast<std::size_t>(flatCanvas.firstIndex(Kind::Polyline, flat.chart.m_crIdeal))].points;
  for (const auto& p : fp) EXPECT_EQ(p.y, fp[0].y);
}

TEST(ChartDraw, EqualSizesShowBars) {
  // Every trade of one size (10 or 100 contracts): the size axis starts below that size, so
  // every trade shows a bar taller than the lowest bar height.
  for (const int size : {10, 100}) {
    SCOPED_TRACE(size);
    MarketSystem ms;
    calctest::Load(ms, {calctest::PlTrade(500), calctest::PlTrade(-200), calctest::PlTrade(300), calctest::PlTrade(-100)});
    ms.m_info.displayLcid = 0x0409;
    ms.m_analysis.m_startingEquity = 100000;
    ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
    ms.m_analysis.m_fixedUnits = size;
    ASSERT_EQ(calctest::Pass(ms), kPassDone);
    ChartOf c(ms);
    RecordingChartCanvas canvas = DrawOf(c);
    const auto bars = Clipped(canvas, Kind::Rectangle);
    ASSERT_EQ(bars.size(), 4u);
    for (std::size_t i = 0; i < bars.size(); ++i)
      EXPECT_GT(std::abs(bars[i]->rect.top - bars[i]->rect.bottom), c.chart.m_nMinBarHeight) << i;
  }
}

TEST(ChartDraw, SizeBarsAndLegends) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  QVX2ChartFormat f;
  f.m_bIdealCurve = 0;
  ChartOf c(ms, f);
  RecordingChartCanvas canvas = DrawOf(c);
  const auto bars = Clipped(canvas, Kind::Rectangle);
  ASSERT_EQ(bars.size(), 5u);
  const QVX2Chart& ch = c.chart;
  // Trade 3 has size 0: a bar from the base up to the lowest bar height.
  // (the rectangle runs from the other edge to the bar's top, GDI fashion).
  EXPECT_EQ(bars[2]->rect.top, ch.m_nMinBarHeight);
  EXPECT_EQ(bars[2]->rect.bottom, 0);
  EXPECT_EQ(bars[2]->rect.right - bars[2]->rect.left, ch.m_nBarWidth / 2 * 2);
  EXPECT_EQ(bars[3]->rect.bottom, static_cast<int>(ch.m_nSizePaneHeight / (ch.m_dSizeMax - ch.m_dSizeMin) * (3 - ch.m_dSizeMin)));
  EXPECT_EQ(bars[3]->brush.color, ch.m_crSizeBars);
  // No moving average, ideal curve or zoom: no legend.
  EXPECT_EQ(canvas.findText("Equity"), nullptr);

  const struct {
    int movingAverage, ideal, equityZoom, sizeZoom;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 1, 0, 0, {"Equity", "Mov Ave", "Ideal"}},
      {0, 1, 1, 0, {"Equity", "Ideal", "Zoom on"}},
      {0, 0, 0, 1, {"Zoom on"}},
  };
  for (const auto& k : cases) {
    c.format.m_bMovingAverage = k.movingAverage;
    c.format.m_bIdealCurve = k.ideal;
    ms.m_analysis.m_maLength = 2;
    c.Apply(ms);
    c.chart.m_bEquityZoomed = k.equityZoom;
    c.chart.m_bSizeZoomed = k.sizeZoom;
    c.chart.m_nZoomLastTrade = 5;
    c.chart.m_nZoomSizeMax = 3;
    c.chart.m_dZoomEquityMin = 10000;
    c.chart.m_dZoomEquityMax = 11300;
    c.Lay();
    canvas = DrawOf(c);
    std::vector<const RecordedPrimitive*> legend;
    for (const auto& p : canvas.primitives)
      if (p.kind == Kind::Text && p.clip && p.font.bold) legend.push_back(&p);
    ASSERT_EQ(legend.size(), k.lines.size());
    for (std::size_t i = 0; i < legend.size(); ++i) {
      EXPECT_EQ(legend[i]->text, k.lines[i]);
      EXPECT_EQ(legend[i]->points[0].x, 5 * ch.m_nSpacing);
      const int h = legend[i]->font.height;
      EXPECT_EQ(legend[i]->points[0].y, ch.m_nPlotHeight - ch.m_nSpacing - static_cast<int>(i) * (h + ch.m_nSpacing));
    }
    // Only the size pane zoomed: no equity curve; the bars fill the plot.
    if (k.sizeZoom && !k.equityZoom) {
      EXPECT_EQ(canvas.firstIndex(Kind::Polyline, ch.m_crEquity), -1);
      EXPECT_EQ(Clipped(canvas, Kind::Rectangle).size(), 5u);
    }
  }
}

TEST(ChartDraw, LogLabelsAndDatesOncePerDay) {
  MarketSystem ms;
  Fill(ms, {1, 3, 8, 12, 16, 20}, kFiveSizes);
  QVX2ChartFormat f;
  f.m_nScale = kScaleLogarithmic;
  f.m_bGrid = 0;
  ChartOf c(ms, f);
  // An axis from 1 with step 5: after the label at 1 comes the step itself.
  c.chart.m_dYMin = 0;
  c.chart.m_dYStep = 5;
  c.chart.m_dYMax = std::log10(20.0);
  RecordingChartCanvas canvas = DrawOf(c);
  std::vector<std::string> yLabels;
  for (const auto& p : canvas.primitives)
    if (p.kind == Kind::Text && !p.clip && p.points[0].x < 0 && p.points[0].y > c.chart.m_nSizePaneHeight)
      yLabels.push_back(p.text);
  EXPECT_EQ(yLabels, (std::vector<std::string>{"1", "5", "10", "15", "20"}));

  // Labels every six hours over two days: each date once, at its first label, else the time.
  f = {};
  f.m_nPlotBy = kPlotByDay;
  ms.m_analysis.m_statsAll.m_dailyCount = 0;  // a table without rows: the axes alone
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf days(ms, f);
  const double start = std::floor(ms.Curve().equityDates[0].value());
  days.chart.m_dXMin = days.chart.m_dSizeXMin = start;
  days.chart.m_dXMax = days.chart.m_dSizeXMax = start + 2;
  days.chart.m_dXStep = 0.25;
  canvas = DrawOf(days);
  std::vector<std::string> xLabels;
  const int xLabelTop = -days.chart.m_nTickLength - days.chart.m_nSpacingY;
  for (const auto& p : canvas.primitives)
    if (p.kind == Kind::Text && p.points[0].y == xLabelTop) xLabels.push_back(p.text);
  ASSERT_EQ(xLabels.size(), 9u);
  const LCID user = platform::LocaleTable::userDefault();
  for (int i = 0; i < 9; ++i) {
    const platform::OleDate d(start + 0.25 * i);
    const bool newDay = i % 4 == 0;
    EXPECT_EQ(xLabels[static_cast<std::size_t>(i)],
              platform::formatDateText(d, user, newDay ? platform::DateTextPart::DateOnly : platform::DateTextPart::TimeOnly))
        << i;
  }
  // Axes only: no curve, no frame drawn inside the clip.
  EXPECT_TRUE(Clipped(canvas, Kind::Polyline).empty());
}

TEST(ChartDraw, BusyNoticeIsDrawnAlone) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf c(ms);
  ms.Control().busy = 1;
  c.Lay();
  const RecordingChartCanvas canvas = DrawOf(c);
  ASSERT_EQ(canvas.primitives.size(), 1u);
  const RecordedPrimitive& p = canvas.primitives[0];
  EXPECT_EQ(p.text, "Optimization in progress. Please wait...");
  EXPECT_EQ(p.font.height, 160);
  EXPECT_EQ(p.points[0].x, c.chart.m_nSpacingY);
  EXPECT_EQ(p.points[0].y, c.chart.m_nPlotHeight + c.chart.m_nTopMargin / 2 + 160 / 2);
}

TEST(ChartDraw, AxesTitlesNoticeAndMonteCarloLegend) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ms.m_analysis.m_mcValid = 1;
  ms.m_analysis.m_mcConfidence = 95;
  ms.WritableCurve().mcHighEquity = {10000, 10900, 11400, 11900, 12400, 12900};
  ms.WritableCurve().mcLowEquity = {10000, 9800, 9600, 9400, 9200, 9000};
  ms.WritableCurve().mcMedianEquity = {10000, 10300, 10500, 10700, 10900, 11100};
  QVX2ChartFormat f;
  f.m_nCurveMode = kCurveMonteCarloBands;
  f.m_nPlotBy = kPlotByMonth;  // bands count trades whatever the format plots by
  ChartOf c(ms, f);
  EXPECT_FALSE(c.correction.Any());
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax, 6);
  EXPECT_LE(c.chart.m_dYMin, 9000);
  EXPECT_GE(c.chart.m_dYMax, 12900);
  const RecordingChartCanvas canvas = DrawOf(c);
  const std::vector<std::string> texts = canvas.texts();
  const auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
  for (const char* s : {"5.00% Confidence", "50.00% Confidence", "95.00% Confidence", "Current Sequence", kChartNotice, "Trade"})
    EXPECT_TRUE(has(s)) << s;
  EXPECT_FALSE(has("Contracts"));  // no size axis with bands
  // No area, average, ideal curve or bars with bands; the three band curves come first.
  EXPECT_TRUE(Clipped(canvas, Kind::Polygon).empty());
  EXPECT_TRUE(Clipped(canvas, Kind::Rectangle).empty());
  EXPECT_LT(canvas.firstIndex(Kind::Polyline, c.chart.m_crMonteCarloHigh), canvas.firstIndex(Kind::Polyline, c.chart.m_crMonteCarloLow));
  EXPECT_LT(canvas.firstIndex(Kind::Polyline, c.chart.m_crMonteCarloMid), canvas.firstIndex(Kind::Polyline, c.chart.m_crEquity));
  // The upward titles sit in the left margin.
  const RecordedPrimitive* yTitle = canvas.findText(c.chart.m_strYTitle);
  ASSERT_NE(yTitle, nullptr);
  EXPECT_EQ(yTitle->kind, Kind::TextUpward);
  EXPECT_EQ(yTitle->points[0].x, c.chart.m_nSpacing - c.chart.m_nLeftMargin);

  // Prediction band: 2N + 2 corners when 0 < N < n.
  ms.m_analysis.m_mcMode = 1;
  ms.m_analysis.m_mcPredictTrades = 2;
  const RecordingChartCanvas predicted = DrawOf(c);
  const auto band = Clipped(predicted, Kind::Polygon);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0]->points.size(), 6u);
  EXPECT_EQ(band[0]->brush.color, 0xABF5A7u);
  ms.m_analysis.m_mcPredictTrades = 5;
  EXPECT_TRUE(Clipped(DrawOf(c), Kind::Polygon).empty());
}

TEST(ChartDraw, ZoomedCurvesAreClippedBeforeConversion) {
  MarketSystem ms;
  std::vector<double> equity(100001);
  for (std::size_t i = 0; i < equity.size(); ++i) equity[i] = 1e6 + (i % 7) * 1e5 + i * 10.0;
  Fill(ms, equity, std::vector<int>(100000, 1));
  QVX2ChartFormat f;
  f.m_bMovingAverage = 1;
  ms.m_analysis.m_maLength = 50;
  ChartOf c(ms, f);
  c.chart.m_bEquityZoomed = 1;
  c.chart.m_nZoomFirstTrade = 50000;
  c.chart.m_nZoomLastTrade = 50001;
  c.chart.m_dZoomEquityMin = 1.5e6;
  c.chart.m_dZoomEquityMax = 1.5e6 + 2;
  c.Lay();
  const RecordingChartCanvas canvas = DrawOf(c);
  const int margin = 1440;
  std::size_t points = 0;
  for (const auto& p : canvas.primitives) {
    if (!p.clip) continue;
    for (const TwipsPoint& q : p.points) {
      ++points;
      EXPECT_GE(q.x, -margin - c.chart.m_nMarkerSize);
      EXPECT_LE(q.x, c.chart.m_nPlotWidth + margin + c.chart.m_nMarkerSize);
      EXPECT_GE(q.y, -margin - c.chart.m_nMarkerSize);
      EXPECT_LE(q.y, c.chart.m_nPlotHeight + margin + c.chart.m_nMarkerSize);
    }
  }
  EXPECT_GT(points, 0u);
}

TEST(ChartDraw, OverlayDrawsTheRubberBandOnly) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf c(ms);
  RecordingChartCanvas canvas;
  c.chart.DrawOverlay(canvas);
  EXPECT_TRUE(canvas.primitives.empty());  // no band, nothing

  const DeviceRect plot = c.chart.PlotDeviceRect();
  c.chart.m_bRubberBand = 1;
  c.chart.m_ptDragStart = {plot.left + 100, plot.top + 40};
  c.chart.m_ptDragCurrent = {plot.left + 20, plot.top + 90};
  c.chart.DrawOverlay(canvas);
  ASSERT_EQ(canvas.primitives.size(), 1u);
  const RecordedPrimitive& band = canvas.primitives[0];
  EXPECT_EQ(band.kind, Kind::Rectangle);
  EXPECT_TRUE(band.brush.hollow);
  EXPECT_EQ(band.pen.color, 0u);
  EXPECT_EQ(*band.clip, plot);
  // Corners turned into twips from the plot's bottom-left: (smaller x, larger y) to (larger x,
  // smaller y).
  const int bottomY = (plot.bottom - (plot.top + 90)) * 15, topY = (plot.bottom - (plot.top + 40)) * 15;
  EXPECT_EQ(band.rect, (TwipsRect{20 * 15, topY, 100 * 15, bottomY}));
  EXPECT_EQ(canvas.originX, c.chart.m_nPlotLeftPx);
  EXPECT_EQ(canvas.originY, c.chart.m_nPlotBottomPx);
}

TEST(PortChartDraw, LegendTitlesAndBusyTextNameThePortfolio) {
  Portfolio portfolio;
  portfolio.SetMarketSystems(2, 0, {});
  Fill(portfolio.m_combined, kFiveEquity, kFiveSizes);
  Fill(portfolio.m_members[0], {10000, 10100}, {1});
  Fill(portfolio.m_members[1], {10000, 9900, 9800}, {1, 1});
  PortChartFormat f;
  PortChart chart;
  chart.SetData(portfolio, f);
  const auto draw = [&] {
    chart.ApplyFormat(f, portfolio.m_combined.m_sequence);
    chart.Layout(FixedTextMeasurer{}, {640, 480, 96, 96});
    RecordingChartCanvas canvas;
    chart.Draw(canvas);
    return canvas;
  };
  RecordingChartCanvas canvas = draw();
  EXPECT_NE(canvas.findText("Equity (Portfolio)"), nullptr);
  EXPECT_NE(canvas.findText("Size"), nullptr);
  EXPECT_EQ(canvas.findText("Contracts"), nullptr);

  f.m_bPlotPortfolio = 0;
  f.m_nMember = 0;
  canvas = draw();
  EXPECT_NE(canvas.findText("Equity (Market System 1)"), nullptr);

  // The combined system's busy flag shows the portfolio's notice, whatever is plotted.
  portfolio.m_combined.Control().busy = 1;
  canvas = draw();
  ASSERT_EQ(canvas.primitives.size(), 1u);
  EXPECT_EQ(canvas.primitives[0].text, "Portfolio optimization in progress. Please wait...");
}
