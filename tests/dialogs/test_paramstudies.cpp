// "Parameter Studies" without a display: the axis steps and ends, the plot layout, the default X
// ranges and the run over a market-system copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calc/calcfixture.h"
#include "dialogs/paramstudies.h"
#include "support/fixedtextmeasurer.h"

namespace {

using calctest::PlTrade;

// Five one-unit trades: +100, -50, +200, -80, +30 (sum 200) on 100,000 of starting equity.
void FiveTrades(MarketSystem& ms) {
  calctest::Load(ms, {PlTrade(100), PlTrade(-50), PlTrade(200), PlTrade(-80), PlTrade(30)});
  ms.m_analysis.m_startingEquity = 100000;
  ms.m_analysis.m_vehicle = 0;
  // Far above the 250 units that the largest trade-size point below uses, so the limit does not
  // distort the expected profits.
  ms.m_analysis.m_maxSize = 100000;
  ms.m_info.displayLcid = 0x0409;
}

// Lays out a plot with the fixed measurer and locale, so that text widths and number formats are
// the same on any machine. The point count is taken from xs, so ys must be at least as long.
ParamPlotDisplay Layout(const std::vector<double>& xs, const std::vector<double>& ys, double minX, double maxX) {
  static const FixedTextMeasurer measurer;
  return LayoutParamPlot(xs, ys, static_cast<int>(xs.size()), minX, maxX, 0x0409, measurer);
}

// Font height tells the kinds of text apart: 12 is the title and 10 the axis labels. The layout's
// order is kept, which the label checks rely on.
std::vector<std::string> TextsAt(const ParamPlotDisplay& d, int height) {
  std::vector<std::string> texts;
  for (const ParamPlotDisplay::Text& t : d.texts)
    if (t.height == height) texts.push_back(t.text);
  return texts;
}

// A grid line is horizontal when both its ends have the same y; the others are the vertical lines
// of the X axis.
int HorizontalLines(const ParamPlotDisplay& d) {
  int n = 0;
  for (const ParamPlotDisplay::Line& l : d.grid) n += l.y1 == l.y2 ? 1 : 0;
  return n;
}

}  // namespace

TEST(ParamStudyAxes, NiceAxisStepIsTheSmallestRoundStepAboveTheRawOne) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double raw, step;
  };
  // Steps are 1, 2 or 5 times a power of ten and lie strictly above a positive raw step: 1000 / 7
  // is about 142.9 and gives 200, while exactly 100 also moves on to 200.
  const Case cases[] = {
      {1000.0 / 7, 200},  // a Y range of 0 to 1000
      {3, 5},
      {0.3, 0.5},
      {7, 10},
      {12, 20},
      {100, 200},  // a round raw step moves up to the next one
      {4500, 5000},
      {0.0001, 0.0002},
      {0, 0},    // equal values: no step
      {-4, -4},  // a reversed range keeps its value
      {inf, inf},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NiceAxisStep(c.raw), c.step) << c.raw;
  // NaN is unequal to itself, so it cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(NiceAxisStep(std::nan(""))));
}

TEST(ParamStudyAxes, EndsAreMultiplesOfTheStepAroundTheValues) {
  struct Case {
    const char* name;
    double minValue, maxValue, step, lo, hi;
  };
  // The lower end rounds down and the upper end rounds up: with a step of 200, 120 goes to 0 and
  // 980 to 1000, while values already on a multiple stay put. With a step of 0 the ends are the
  // values themselves. In the last row the quotient 1e300 / 1e-300 overflows a double, yet the
  // ends must remain finite.
  const Case cases[] = {
      {"positive", 120, 980, 200, 0, 1000},
      {"negative", -980, -120, 200, -1000, 0},
      {"straddling", -150, 420, 100, -200, 500},
      {"on the multiples", 200, 600, 100, 200, 600},
      // Far beyond a 32-bit multiple of the step.
      {"large multiples", 3e10, 3e10 + 70, 10, 3e10, 3e10 + 70},
      {"equal values", 5, 5, 0, 5, 5},
      {"reversed range", 10, 2, -2, 10, 2},
      {"step below the values' precision", 1e300, 1e300, 1e-300, 1e300, 1e300},
  };
  for (const Case& c : cases) {
    const AxisEnds e = ParamStudyAxisEnds(c.minValue, c.maxValue, c.step);
    EXPECT_DOUBLE_EQ(e.lo, c.lo) << c.name;
    EXPECT_DOUBLE_EQ(e.hi, c.hi) << c.name;
  }
}

TEST(ParamStudyPlot, WithoutPointsTheInstructionsStandInTheMiddle) {
  const ParamPlotDisplay d = Layout({}, {}, 0, 500);
  // The frame is 510 by 330 pixels with its corner at (186, 34). The other plot tests build their
  // expected positions from these numbers.
  EXPECT_EQ(d.left, 186);
  EXPECT_EQ(d.top, 34);
  EXPECT_EQ(d.right, 186 + 510);
  EXPECT_EQ(d.bottom, 34 + 330);
  ASSERT_EQ(d.texts.size(), 2u);
  const FixedTextMeasurer m;
  // Both lines start at the same x, which centres the second line; the first is not centred by its
  // own width.
  const int width = m.measure({"Arial", 12, true}, d.texts[1].text).width;
  EXPECT_EQ(d.texts[0].text, "To plot curve, select X and Y axis parameters from pull-down lists,");
  EXPECT_EQ(d.texts[1].text, "enter minimum and maximum X values, and click PLOT CURVE.");
  EXPECT_EQ(d.texts[0].x, 186 + 255 - width / 2);
  // 255 and 165 are half the frame's width and height. The first line starts 18 pixels above the
  // middle and the second 24 pixels further down.
  EXPECT_EQ(d.texts[0].y, 34 + 165 - 18);
  EXPECT_EQ(d.texts[1].y, d.texts[0].y + 24);
  EXPECT_TRUE(d.grid.empty());
  EXPECT_TRUE(d.curve.empty());
}

TEST(ParamStudyPlot, LabelsGridAndCurve) {
  // Y from 0 to 1000 (step 200), X from 0 to 500 (step 100).
  const ParamPlotDisplay d = Layout({0, 250, 500}, {0, 1000, 400}, 0, 500);
  EXPECT_EQ(TextsAt(d, 12), std::vector<std::string>{"Performance vs. Position Sizing"});
  // Y labels at both ends; X labels only at the inner lines, never at 0 or 500.
  const std::vector<std::string> expected = {"0.00",   "200.00", "400.00", "600.00", "800.00",
                                             "1,000.00", "100",  "200",    "300",    "400"};
  EXPECT_EQ(TextsAt(d, 10), expected);
  // Lines are drawn at inner steps, not on the frame: 200 to 800 gives four horizontal ones and
  // 100 to 400 four vertical ones, eight in all.
  EXPECT_EQ(HorizontalLines(d), 4);
  EXPECT_EQ(d.grid.size(), 8u);
  for (const ParamPlotDisplay::Text& t : d.texts) {
    if (t.height != 10) continue;
    // In this data the decimal point marks a Y label, since the X labels are whole numbers. Y
    // labels are right-aligned, so their x plus their width is what stays constant.
    if (t.text.find('.') != std::string::npos)  // Y labels end 3 px left of the frame
      EXPECT_EQ(t.x + FixedTextMeasurer().measure({"Arial", 10, true}, t.text).width, 186 - 3) << t.text;
    else
      EXPECT_EQ(t.y, 34 + 330 + 3) << t.text;
  }
  ASSERT_EQ(d.curve.size(), 3u);
  // Pixel y grows downwards, so the value 0 sits on the bottom edge and 1000 on the top. For the
  // last point 400 / 1000 * 330 = 132 pixels above the bottom; for the middle one 250 / 500 * 510
  // = 255 pixels from the left.
  EXPECT_EQ(d.curve[0].x, 186);
  EXPECT_EQ(d.curve[0].y, 34 + 330);
  EXPECT_EQ(d.curve[1].x, 186 + 255);
  EXPECT_EQ(d.curve[1].y, 34);
  EXPECT_EQ(d.curve[2].x, 186 + 510);
  EXPECT_EQ(d.curve[2].y, 34 + 330 - 132);
}

TEST(ParamStudyPlot, EqualValuesLieAtHalfTheAxisWithoutItsLinesAndLabels) {
  // One point: the Y step is 0.
  ParamPlotDisplay d = Layout({250}, {42}, 0, 500);
  ASSERT_EQ(d.curve.size(), 1u);
  // With equal Y values there is no range to scale by, so the point goes to half the height. The X
  // axis still has its range and keeps its labels.
  EXPECT_EQ(d.curve[0].y, 34 + 165);
  EXPECT_EQ(d.curve[0].x, 186 + 255);
  EXPECT_EQ(HorizontalLines(d), 0);
  EXPECT_EQ(TextsAt(d, 10), (std::vector<std::string>{"100", "200", "300", "400"}));

  // Equal minimum and maximum X as well.
  d = Layout({7, 7}, {1, 1}, 7, 7);
  // Now neither axis has a range, so both points land in the centre of the frame and no grid or
  // axis labels remain.
  for (const ParamPlotDisplay::Point& p : d.curve) {
    EXPECT_EQ(p.x, 186 + 255);
    EXPECT_EQ(p.y, 34 + 165);
  }
  EXPECT_TRUE(d.grid.empty());
  EXPECT_TRUE(TextsAt(d, 10).empty());

  // A statistic without a finite value still gives a drawable curve.
  d = Layout({0, 500}, {std::nan(""), std::numeric_limits<double>::infinity()}, 0, 500);
  // Bounds are checked instead of exact pixels, because what matters is that NaN and infinity end
  // up as coordinates that can be drawn.
  for (const ParamPlotDisplay::Point& p : d.curve) {
    EXPECT_GE(p.y, -1000000);
    EXPECT_LE(p.y, 1000000);
  }
}

TEST(ParamStudyRanges, ChoosingXSetsItsDefaultRange) {
  Analysis a;
  a.m_startingEquity = 20000;
  a.m_genRatioExponent = 0.5;
  struct Case {
    int x;
    double lo, hi;
  };
  // Several upper ends follow the starting equity of 20,000: index 1 gets ten times that amount,
  // and 2, 6 and 7 get the amount itself. An index of -1 gets the same range as index 0.
  const Case cases[] = {{0, 0, 500},   {1, 1, 200000}, {2, 1, 20000}, {3, 0, 100}, {6, 1, 20000},
                        {7, 1, 20000}, {9, 1, 20},     {11, 50, 500}, {12, 0, 500}, {-1, 0, 500}};
  for (const Case& c : cases) {
    const ParamStudyRange r = ParamStudyDefaultRange(c.x, a);
    EXPECT_EQ(r.minX, c.lo) << c.x;
    EXPECT_EQ(r.maxX, c.hi) << c.x;
  }
  // Names and sizing methods are parallel tables read with the same index, so an entry added to
  // one needs its partner at the same place in the other.
  EXPECT_EQ(std::string(kParamStudyXNames[7]), "Delta (Gen Ratio)");
  EXPECT_EQ(kParamStudyXMethods[7], kSizingGeneralizedRatio);
}

TEST(ParamStudyValues, TheDialogOpensOnItsOwnCopyWithFiftyPointsOfNetProfitAgainstTradeSize) {
  MarketSystem ms;
  FiveTrades(ms);
  const ParamStudyValues values = ParamStudyValues::From(ms);
  // The copy is the values' own: what happens to the document's system later does not reach it.
  ms.m_analysis.m_startingEquity = 1;
  EXPECT_EQ(values.system.m_analysis.m_startingEquity, 100000);
  EXPECT_EQ(values.system.m_sequence.m_tradeCount, 5);

  const ParamStudySettings& s = values.settings;
  // The defaults are looked up in the name tables, so the test checks what the user reads rather
  // than a bare index.
  EXPECT_EQ(std::string(kParamStudyYNames[static_cast<std::size_t>(s.yIndex)]), "Net Profit");
  EXPECT_EQ(std::string(kParamStudyXNames[static_cast<std::size_t>(s.xIndex)]), "Trade Size");
  EXPECT_EQ(s.calc, kStudyCurrentSequence);
  EXPECT_EQ(s.points, 50);
  EXPECT_EQ(s.minX, 0);
  EXPECT_EQ(s.maxX, 500);
}

TEST(ParamStudyRunner, TradeSizesAreWholeUnitsAndOnePointSitsAtTheMiddle) {
  MarketSystem ms;
  FiveTrades(ms);
  // The runner changes the system it is given, so it gets a copy and the original stays as loaded.
  MarketSystem copy(ms);
  ParamStudyRunner runner(copy);
  ParamStudySettings s;  // "Net Profit" against "Trade Size"
  s.minX = 0;
  s.maxX = 3;
  s.points = 3;
  // A run is Begin, then Step until Finished, then End. A Step computes one point, which lets a
  // caller do other work in between.
  runner.Begin(s);
  while (!runner.Finished()) runner.Step();
  runner.End();
  EXPECT_EQ(runner.pointsDone(), 3);
  // Points are spread evenly with both ends included: a range of 3 over 3 - 1 intervals gives
  // steps of 1.5. X keeps the fraction even though the trade size drops it.
  EXPECT_EQ(runner.xs(), (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(runner.ys(), (std::vector<double>{0, 200, 600}));  // 1.5 units trade as 1

  s.points = 1;
  s.maxX = 500;
  // Begin discards the previous results, so a runner can be used again. A single point has no
  // interval to divide by and takes the middle, (0 + 500) / 2 = 250, for a profit of 250 * 200 =
  // 50,000.
  runner.Begin(s);
  runner.Step();
  EXPECT_EQ(runner.xs(), std::vector<double>{250});
  EXPECT_EQ(runner.ys(), std::vector<double>{250 * 200});

  s.points = 0;
  // With no points the run is finished straight after Begin, so a Step loop would not be entered.
  runner.Begin(s);
  EXPECT_TRUE(runner.Finished());
  EXPECT_EQ(runner.pointsDone(), 0);
}

TEST(ParamStudyRunner, EveryStatisticIsThatOfAFullPassWithTheSameSizing) {
  MarketSystem ms;
  FiveTrades(ms);
  for (int y = 0; y < kParamStudyYCount; ++y) {
    // A fresh copy for each statistic keeps the parameters and results of the previous run out of
    // the next one.
    MarketSystem copy(ms);
    ParamStudyRunner runner(copy);
    ParamStudySettings s;
    s.yIndex = y;
    s.xIndex = 10;  // "% of Equity"
    s.minX = 1;
    s.maxX = 9;
    s.points = 2;
    runner.Begin(s);
    while (!runner.Finished()) runner.Step();
    runner.End();

    // The reference sets the sizing by hand to 9 %, the X of the second point, and makes an
    // ordinary pass. Both ways must do the same arithmetic, so the comparison is exact, without a
    // tolerance.
    MarketSystem full(ms);
    full.m_analysis.m_sizingMethod = kSizingPercentEquity;
    full.m_analysis.m_equityPct = 9;
    calctest::Pass(full);
    EXPECT_EQ(runner.ys()[1], ParamStudyStatistic(full.m_analysis, y, kStudyCurrentSequence)) << kParamStudyYNames[y];
  }
}

TEST(ParamStudyRunner, TheCopyKeepsTheOtherParametersAndUsesTheUserValues) {
  MarketSystem ms;
  FiveTrades(ms);
  ms.m_analysis.m_initialSize = 3;
  ms.m_analysis.m_genRatioDeltaFraction = 0.5;
  // These three switches are turned on here because the run has to turn them off in the copy,
  // while the sizes and fractions set above must survive it.
  ms.m_analysis.m_useOptimalParams = 1;
  ms.m_analysis.m_useSlidingWindow = 1;
  ms.m_analysis.m_inSample = 1;
  ms.m_analysis.m_futuresMargin = 1000;
  // This snapshot is compared at the end of the first run, to prove that working on the copy did
  // not reach the original system.
  const Analysis before = ms.m_analysis;
  MarketSystem copy(ms);
  ParamStudyRunner runner(copy);

  ParamStudySettings s;
  s.xIndex = 6;  // "Delta (Fix Ratio)"
  s.minX = 1000;
  s.maxX = 5000;
  s.points = 2;
  runner.Begin(s);
  while (!runner.Finished()) runner.Step();
  runner.End();
  const Analysis& a = copy.m_analysis;
  EXPECT_EQ(a.m_sizingMethod, kSizingFixedRatio);
  EXPECT_EQ(a.m_fixedRatioDelta, 5000);  // the last point's value stays
  EXPECT_EQ(a.m_initialSize, 3);
  EXPECT_EQ(a.m_genRatioDeltaFraction, 0.5);
  EXPECT_EQ(a.m_useOptimalParams, 0);
  EXPECT_EQ(a.m_useSlidingWindow, 0);
  EXPECT_EQ(a.m_inSample, 0);
  EXPECT_TRUE(ms.m_analysis == before);

  // "Margin (%)" beyond 100: the stored parameter is clamped while X stays as computed.
  s.xIndex = 8;
  s.minX = 100;
  s.maxX = 150;
  runner.Begin(s);
  while (!runner.Finished()) runner.Step();
  EXPECT_EQ(runner.xs(), (std::vector<double>{100, 150}));
  // The second point asks for 150 but calculates with 100, like the first, so both give the same
  // profit.
  EXPECT_EQ(runner.ys()[0], runner.ys()[1]);
  EXPECT_EQ(copy.m_analysis.m_marginTargetPct, 100);
}

TEST(ParamStudyRunner, MonteCarloPointsWaitForTheCopysRun) {
  MarketSystem ms;
  FiveTrades(ms);
  ms.m_analysis.m_mcSamples = 20;
  // The system is calculated before it is copied, so the runner starts from a copy of a finished
  // pass.
  calctest::Pass(ms);
  MarketSystem copy(ms);
  ParamStudyRunner runner(copy);
  ParamStudySettings s;
  s.calc = kStudyMonteCarlo;
  s.minX = 1;
  s.maxX = 2;
  s.points = 2;
  int waits = 0;
  runner.Begin(s);
  // The callback receives the event that signals the end of the point's Monte Carlo run and has to
  // wait on it, because the statistic is read afterwards. It is called once per point, hence two
  // waits.
  while (!runner.Finished()) runner.Step([&](platform::Event& done) {
    ++waits;
    done.wait();
  });
  runner.End();
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(copy.Control().mcDone.isSet());  // set again for whoever waits next
  // The copy still holds the results of the last point, so its net profit must equal the last Y
  // value.
  EXPECT_EQ(runner.ys()[1], copy.m_analysis.m_mcNetProfit);
  // Shuffling one-unit trades keeps the net profit: twice the units, twice the profit.
  EXPECT_DOUBLE_EQ(runner.ys()[0], 200);
  EXPECT_DOUBLE_EQ(runner.ys()[1], 400);
}
