// Chart layout, axis scaling and mapping, with the fixed-width measurer: the worked examples
// of the chart's design notes (sizes at 96 dpi, label steps, linear and logarithmic axes, trade
// and size axes, size-pane rules) and the corrections the layout hands back to the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "charts/chartfixture.h"
#include "engine/calc/portfolio.h"

using charttest::ChartOf;
using charttest::Fill;
using charttest::kFiveEquity;
using charttest::kFiveSizes;

TEST(ChartSteps, NiceStepAndRoundToOneDigit) {
  const struct {
    double x, step;
  } steps[] = {{0.05, 0.1}, {0.5, 1}, {1, 2}, {3, 5}, {7.3, 10}, {10, 20}, {25, 50}, {150, 200}, {0, 0}, {-4, -4}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(NiceStep(c.x), c.step) << c.x;
  // Not finite: returned as it is, for the caller to treat as an empty range.
  EXPECT_TRUE(std::isinf(NiceStep(std::numeric_limits<double>::infinity())));

  const struct {
    double x, rounded;
  } rounds[] = {{1234, 1000}, {99, 90}, {56789, 50000}, {-1234, -2000}, {9.5, 9.5}, {0, 0}};
  for (const auto& c : rounds) EXPECT_DOUBLE_EQ(RoundToOneDigit(c.x), c.rounded) << c.x;
}

TEST(ChartLayout, PixelSizesAt96DpiAndWithUnequalResolutions) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf c(ms);
  const QVX2Chart& ch = c.chart;
  const struct {
    const char* name;
    double value, expected;
  } rows[] = {{"twips per pixel", ch.m_dTwipsPerPixel, 15},  {"spacing", double(ch.m_nSpacing), 15},
              {"marker", double(ch.m_nMarkerSize), 90},      {"tick", double(ch.m_nTickLength), 45},
              {"max bar", double(ch.m_nMaxBarWidth), 180},   {"min bar", double(ch.m_nMinBarHeight), 15},
              {"bar gap", double(ch.m_nBarGap), 15},         {"spacing y", double(ch.m_nSpacingY), 15},
              {"label height", double(ch.m_nLabelHeight), 180}};
  for (const auto& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
  // Margins from the fixed-width texts: 9-point labels are 180 twips high, 90 wide a character;
  // the widest value text "11,300" is six characters.
  EXPECT_EQ(ch.m_nTopMargin, 180 + 2 * 15);
  EXPECT_EQ(ch.m_nBottomMargin, 45 + 15 + 15 + 180 + 180);
  EXPECT_EQ(ch.m_nLeftMargin, 45 + 6 * 90 + 4 * 15 + 15 + 180);
  EXPECT_EQ(ch.m_nPlotWidth, 640 * 15 - ch.m_nLeftMargin - 15);
  EXPECT_EQ(ch.m_nPlotHeight, 480 * 15 - ch.m_nTopMargin - ch.m_nBottomMargin);
  EXPECT_EQ(ch.m_nPlotBottomPx, 480 - ch.m_nBottomMargin / 15);
  EXPECT_EQ(ch.m_bPlotValid, 1);

  // A printer of 600 by 300 dpi: vertical sizes follow the vertical resolution.
  c.Lay({4800, 3000, 600, 300});
  EXPECT_EQ(ch.m_nSpacing, 2);
  EXPECT_EQ(ch.m_nSpacingY, 4);
  EXPECT_EQ(ch.m_nPlotHeight, 3000 * 1440 / 300 - ch.m_nTopMargin - ch.m_nBottomMargin);
  EXPECT_EQ(ch.m_nPlotBottomPx, 3000 - static_cast<int>(ch.m_nBottomMargin / 4.8));
  const DeviceRect plot = ch.PlotDeviceRect();
  EXPECT_EQ(plot.bottom - plot.top, static_cast<int>(ch.m_nPlotHeight / 4.8));
  EXPECT_GE(plot.top, 0);

  // A window too small for the margins lays out but is not valid.
  c.Lay({60, 40, 96, 96});
  EXPECT_EQ(ch.m_bPlotValid, 0);
}

// A plot 2,880 twips high without size pane: the device height that gives it with the fixed
// measurer's margins (top 210, bottom 435).
ChartDevice DeviceFor2880() { return {640, 235, 96, 96}; }

TEST(ChartAxisScale, LinearAndLogarithmicYAxes) {
  MarketSystem ms;
  Fill(ms, {9500, 12300}, {1});
  QVX2ChartFormat f;
  f.m_bSplitUserSet = 1;  // the user's size pane of height 0
  ChartOf c(ms, f, DeviceFor2880());
  ASSERT_EQ(c.chart.m_nPlotHeight, 2880);
  ASSERT_EQ(c.chart.m_nSizePaneHeight, 0);
  // a = 2880 / 540; (12300 - 9500) / a = 525 gives step 1000.
  EXPECT_DOUBLE_EQ(c.chart.m_dYStep, 1000);
  EXPECT_DOUBLE_EQ(c.chart.m_dYMin, 9000);
  EXPECT_DOUBLE_EQ(c.chart.m_dYMax, 13000);

  // A range narrower than the intervals steps by 1, not by a fraction.
  Fill(ms, {100, 102}, {1});
  c.Apply(ms);
  c.Lay(DeviceFor2880());
  EXPECT_DOUBLE_EQ(c.chart.m_dYStep, 1);

  // Log axis of 1,234 .. 48,000: bottom 1000; step 10000 to 51,000 would crowd the top labels
  // (the value 189 twips under the top is 39,408, 11,592 below it), so the step widens once to
  // 20000 over three steps: 1000 .. 61000.
  Fill(ms, {1234, 48000}, {1});
  f.m_nScale = kScaleLogarithmic;
  c.format = f;
  c.Apply(ms);
  c.Lay(DeviceFor2880());
  EXPECT_FALSE(c.correction.Any());
  EXPECT_DOUBLE_EQ(c.chart.m_dYMin, 3);
  EXPECT_DOUBLE_EQ(c.chart.m_dYMax, std::log10(61000.0));
  EXPECT_DOUBLE_EQ(c.chart.m_dYStep, 20000);
}

TEST(ChartAxisScale, TradeAndSizeAxes) {
  MarketSystem ms;
  std::vector<double> equity(251, 10000);
  Fill(ms, equity, std::vector<int>(250, 3));
  ChartOf c(ms);
  EXPECT_DOUBLE_EQ(c.chart.m_dXMin, 0);
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax, 251);
  EXPECT_DOUBLE_EQ(c.chart.m_dSizeXMax, 251);
  // All sizes 3: hi - lo < 1 gives lo 0.
  EXPECT_DOUBLE_EQ(c.chart.m_dSizeMin, 0);
  EXPECT_GE(c.chart.m_nBarWidth, 2 * c.chart.m_nBarGap);
  EXPECT_LE(c.chart.m_nBarWidth, 180);

  c.chart.m_bEquityZoomed = 1;
  c.chart.m_nZoomFirstTrade = 40;
  c.chart.m_nZoomLastTrade = 10;
  c.chart.m_dZoomEquityMin = 9000;
  c.chart.m_dZoomEquityMax = 11000;
  c.Lay();
  EXPECT_DOUBLE_EQ(c.chart.m_dXMin, 10);
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax, 40);
  EXPECT_DOUBLE_EQ(c.chart.m_dYMin, 9000);
  c.chart.m_bEquityZoomed = 0;

  // Sizes 2 to 8: lo 1, so in a pane tall enough for step 1 the size axis starts at 1 and ends
  // 5 % above its top label.
  std::vector<int> sizes(250, 2);
  sizes[7] = 8;
  Fill(ms, equity, sizes);
  c.format.m_bSplitUserSet = 1;
  c.format.m_nSizePaneHeight = 3600;
  c.Apply(ms);
  c.Lay();
  EXPECT_DOUBLE_EQ(c.chart.m_dSizeMin, 1);
  EXPECT_DOUBLE_EQ(c.chart.m_dSizeStep, 1);
  EXPECT_DOUBLE_EQ(c.chart.m_dSizeMax, (8 - 1) * 1.05 + 1);
}

TEST(ChartAxisScale, DateAxisStepsAndEmptyRanges) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  QVX2ChartFormat f;
  f.m_nPlotBy = kPlotByDay;
  ChartOf c(ms, f);
  EXPECT_FALSE(c.correction.Any());
  EXPECT_DOUBLE_EQ(c.chart.m_dXMin, ms.Curve().equityDates[0].value());
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax, ms.Curve().equityDates[5].value());
  EXPECT_EQ(c.chart.m_nSizePaneHeight, 0);

  // Six hours: a step in thousandths of a day.
  const double start = ms.Curve().equityDates[0].value();
  for (int i = 0; i <= 5; ++i) ms.WritableCurve().equityDates[i] = platform::OleDate(start + i * 0.05);
  c.Lay();
  EXPECT_LT(c.chart.m_dXStep, 1);
  EXPECT_GT(c.chart.m_dXStep, 0);
  // Two years: 100 or 200 days.
  for (int i = 0; i <= 5; ++i) ms.WritableCurve().equityDates[i] = platform::OleDate(start + i * 146);
  c.Lay();
  EXPECT_TRUE(c.chart.m_dXStep == 100 || c.chart.m_dXStep == 200) << c.chart.m_dXStep;

  // A zoom onto one point widens to one day, so the step stays positive.
  c.chart.m_bEquityZoomed = 1;
  c.chart.m_nZoomFirstTrade = c.chart.m_nZoomLastTrade = 2;
  c.chart.m_dZoomEquityMin = 10000;
  c.chart.m_dZoomEquityMax = 11000;
  c.Lay();
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax - c.chart.m_dXMin, 1);
  EXPECT_GT(c.chart.m_dXStep, 0);
}

TEST(ChartLayout, SizePaneRules) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ms.m_analysis.m_mcValid = 1;
  ms.WritableCurve().mcHighEquity = ms.WritableCurve().mcLowEquity = ms.WritableCurve().mcMedianEquity = kFiveEquity;
  const struct {
    const char* name;
    int plotBy, curveMode, userSet, userHeight, equityZoom, sizeZoom;
    int expected;  // -1 a quarter of the plot, -2 the whole plot
  } cases[] = {
      {"default quarter", 0, 0, 0, 0, 0, 0, -1},
      {"user height kept", 0, 0, 1, 1000, 0, 0, 1000},
      {"by month hides", kPlotByMonth, 0, 1, 1000, 0, 0, 0},
      {"bands hide", 0, 1, 0, 0, 0, 0, 0},
      {"equity zoom hides", 0, 0, 0, 0, 1, 0, 0},
      {"size zoom fills", 0, 0, 0, 0, 0, 1, -2},
      {"both zooms keep user height", 0, 0, 1, 1000, 1, 1, 1000},
  };
  for (const auto& k : cases) {
    QVX2ChartFormat f;
    f.m_nPlotBy = k.plotBy;
    f.m_nCurveMode = k.curveMode;
    f.m_bSplitUserSet = k.userSet;
    f.m_nSizePaneHeight = k.userHeight;
    ChartOf c(ms, f);
    c.chart.m_bEquityZoomed = k.equityZoom;
    c.chart.m_bSizeZoomed = k.sizeZoom;
    c.chart.m_nZoomFirstTrade = 0;
    c.chart.m_nZoomLastTrade = 5;
    c.chart.m_nZoomSizeMax = 3;
    c.chart.m_dZoomEquityMin = 10000;
    c.chart.m_dZoomEquityMax = 11300;
    c.Lay();
    const int h = c.chart.m_nPlotHeight;
    const int expected = k.expected == -1 ? static_cast<int>(h * 0.25) : k.expected == -2 ? h : k.expected;
    EXPECT_EQ(c.chart.m_nSizePaneHeight, expected) << k.name;
  }

  // Applying a by-week format outside Monte Carlo mode remembers the size-pane height.
  QVX2ChartFormat f;
  f.m_nPlotBy = kPlotByWeek;
  f.m_nSizePaneHeight = 777;
  QVX2Chart chart;
  chart.ApplyFormat(f, ms.m_sequence);
  EXPECT_EQ(chart.m_nSplitWhileHidden, 777);
  f.m_nCurveMode = kCurveMonteCarloBands;
  f.m_nSizePaneHeight = 555;
  chart.ApplyFormat(f, ms.m_sequence);
  EXPECT_EQ(chart.m_nSplitWhileHidden, 777);
}

TEST(ChartLayout, DataToPointAtBoundsAndOnEmptyRanges) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf c(ms);
  QVX2Chart& ch = c.chart;
  ChartPoint p = ch.DataToPoint(ch.m_dXMin, ch.m_dYMin);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, ch.m_nSizePaneHeight);
  EXPECT_TRUE(p.inside);
  p = ch.DataToPoint(ch.m_dXMax, ch.m_dYMax);
  EXPECT_NEAR(p.x, ch.m_nPlotWidth, 1);
  EXPECT_NEAR(p.y, ch.m_nPlotHeight, 1);
  EXPECT_TRUE(p.inside);
  p = ch.DataToPoint(ch.m_dXMax + 0.5, ch.m_dYMin);
  EXPECT_FALSE(p.inside);
  EXPECT_GT(p.x, ch.m_nPlotWidth);
  EXPECT_FALSE(ch.DataToPoint(ch.m_dXMin, ch.m_dYMin - 1).inside);

  ch.m_dYMax = ch.m_dYMin;
  EXPECT_EQ(ch.DataToPoint(ch.m_dXMin, 12345).y, 0);  // not the bottom of the equity pane
  ch.m_dXMax = ch.m_dXMin;
  EXPECT_EQ(ch.DataToPoint(99, ch.m_dYMin).x, 0);
  // Values far beyond the axes do not overflow.
  ch.m_dXMax = ch.m_dXMin + 1e-9;
  EXPECT_EQ(ch.DataToPoint(1e300, ch.m_dYMin).x, 2147483647);
}

TEST(ChartLayout, DateRangeMessages) {
  const std::pair<int, const char*> cases[] = {
      {0, "Invalid date/time range for trades. Check for missing or invalid exit date(s)."},
      {-4, "Invalid date/time range for trades. Check for missing or invalid exit date(s)."},
      {1, "Invalid date/time range for trades. All entry and exit dates are identical."},
      {2, "Invalid date/time range for trades. One or more missing exit dates. Check trade number 1"},
      {5, "Invalid date/time range for trades. One or more missing exit dates. Check trade number 4"},
  };
  Sequence s;
  for (auto [code, text] : cases) {
    s.m_dateProblem = code;
    EXPECT_EQ(DateRangeMessage(s), text);
  }
}

TEST(ChartLayout, CorrectionsChangeChartAndFormatAndAreLeftToTheView) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ms.m_sequence.m_hasDates = 0;
  QVX2ChartFormat f;
  f.m_nPlotBy = kPlotByMonth;
  ChartOf c(ms, f);
  EXPECT_EQ(c.chart.m_nPlotBy, kPlotByTrade);
  EXPECT_EQ(c.format.m_nPlotBy, kPlotByTrade);
  EXPECT_TRUE(c.correction.signalViewReady);
  EXPECT_TRUE(c.correction.setModified);
  EXPECT_TRUE(c.correction.updateViews);
  EXPECT_EQ(c.correction.message, DateRangeMessage(ms.m_sequence));
  EXPECT_DOUBLE_EQ(c.chart.m_dXMax, 6);  // laid out per trade in the same pass

  // Bands without valid results: switched off silently.
  ms.m_sequence.m_hasDates = 1;
  f = {};
  f.m_nCurveMode = kCurveMonteCarloBands;
  ChartOf bands(ms, f);
  EXPECT_EQ(bands.format.m_nCurveMode, kCurveCurrentSequence);
  EXPECT_EQ(bands.chart.m_nCurveMode, kCurveCurrentSequence);
  EXPECT_TRUE(bands.correction.updateViews && bands.correction.signalViewReady);
  EXPECT_TRUE(bands.correction.message.empty());

  // Log scale over equity that reaches 0: one message, linear axis, format changed.
  Fill(ms, {1000, 0, 500}, {1, 1});
  f = {};
  f.m_nScale = kScaleLogarithmic;
  ChartOf log(ms, f);
  EXPECT_EQ(log.correction.message, "Log plotting unavailable. Negative or zero equity values.");
  EXPECT_TRUE(log.correction.signalViewReady && log.correction.setModified && log.correction.updateViews);
  EXPECT_EQ(log.format.m_nScale, kScaleLinear);
  EXPECT_EQ(log.chart.m_nScale, kScaleLinear);
  EXPECT_DOUBLE_EQ(log.chart.m_dYMin, 0);

  // Nothing out of step: nothing to do.
  Fill(ms, kFiveEquity, kFiveSizes);
  ChartOf plain(ms);
  EXPECT_FALSE(plain.correction.Any());
}

TEST(ChartLayout, NonFiniteStatisticsGiveAFlatAxis) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  ms.m_analysis.m_statsAll.m_highestEquity = std::numeric_limits<double>::infinity();
  ms.m_analysis.m_statsAll.m_lowestEquity = std::numeric_limits<double>::quiet_NaN();
  ChartOf c(ms);
  EXPECT_TRUE(std::isfinite(c.chart.m_dYMin));
  EXPECT_TRUE(std::isfinite(c.chart.m_dYMax));
  EXPECT_GT(c.chart.m_dYMax, c.chart.m_dYMin);
  EXPECT_GE(c.chart.m_dYStep, 1);
}

TEST(PortChartLayout, PlottedSystemFollowsTheFormatAndTheMemberIndexIsChecked) {
  Portfolio portfolio;
  portfolio.SetMarketSystems(2, 0, {});
  Fill(portfolio.m_combined, kFiveEquity, kFiveSizes);
  Fill(portfolio.m_members[0], {10000, 10100}, {1});
  Fill(portfolio.m_members[1], {10000, 9900, 9800}, {1, 1});
  PortChartFormat f;
  PortChart chart;
  chart.SetData(portfolio, f);
  chart.ApplyFormat(f, portfolio.m_combined.m_sequence);
  EXPECT_EQ(chart.PlottedSystem(), &portfolio.m_combined);

  f.m_bPlotPortfolio = 0;
  f.m_nMember = 1;
  chart.ApplyFormat(f, portfolio.m_combined.m_sequence);
  EXPECT_EQ(chart.PlottedSystem(), &portfolio.m_members[1]);
  chart.Layout(FixedTextMeasurer{}, {640, 480, 96, 96});
  EXPECT_DOUBLE_EQ(chart.m_dXMax, 3);  // the member's two trades

  // An index outside the portfolio plots the whole portfolio and leaves the format alone.
  for (int bad : {2, -1, 1000000}) {
    f.m_nMember = bad;
    chart.ApplyFormat(f, portfolio.m_combined.m_sequence);
    EXPECT_EQ(chart.PlottedSystem(), &portfolio.m_combined) << bad;
    chart.Layout(FixedTextMeasurer{}, {640, 480, 96, 96});
    EXPECT_EQ(f.m_nMember, bad);
  }

  // Bands without valid results: a portfolio says so.
  f = {};
  f.m_nCurveMode = kCurveMonteCarloBands;
  chart.ApplyFormat(f, portfolio.m_combined.m_sequence);
  const ChartCorrection c = chart.Layout(FixedTextMeasurer{}, {640, 480, 96, 96});
  EXPECT_EQ(c.message, "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.");
  EXPECT_FALSE(c.signalViewReady);
  EXPECT_EQ(f.m_nCurveMode, kCurveCurrentSequence);
}
