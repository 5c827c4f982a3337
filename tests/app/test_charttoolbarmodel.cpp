// The chart toolbar's rules: typed numbers, dates of trades, nearest trades to a picked date,
// the range Recalculate selects and the refusals of the three combo boxes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/charttoolbarmodel.h"
#include "charts/chart.h"
#include "engine/model/perfstats.h"
#include "engine/model/sequence.h"
#include "support/recordinguiservices.h"

namespace {

using namespace charttoolbar;
using platform::OleDate;

double Day(int y, int m, int d, int h = 0) { return OleDate::fromCivil(y, m, d, h, 0, 0).value(); }
const double kNow = Day(2020, 6, 15, 12);

// Trades in stored order with the given exit dates (0: no valid exit date).
Sequence WithExits(const std::vector<double>& exits) {
  Sequence s;
  for (double e : exits) {
    Trade t;
    t.m_exitDate = e == 0 ? OleDate::invalid() : OleDate(e);
    s.m_trades.Edit().push_back(t);
  }
  s.m_capacity = s.m_tradeCount = static_cast<int>(exits.size());
  return s;
}

class ChartToolbarModelTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setLocalClock([] { return kNow; }); }
  void TearDown() override { platform::setLocalClock({}); }
  RecordingUiServices ui;
};

TEST(TradeNumberText, BlanksSignDigitsWithinIntRange) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"1", 1},         {"  250 ", 250},  {"+7", 7},          {"-3", -3},       {"0", 0},
      {"2147483647", INT_MAX},            {"-2147483648", INT_MIN},           {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"-", std::nullopt},
      {"12a", std::nullopt}, {"1 2", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTradeNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ShownRangeOfSelection, OneBasedAndClampedToTheTrades) {
  EXPECT_EQ(RangeToShow(250, 9, 19), (ShownRange{10, 20}));
  EXPECT_EQ(RangeToShow(0, 0, -1), (ShownRange{0, 0}));
  EXPECT_EQ(RangeToShow(250, -5, 400), (ShownRange{1, 250}));
  EXPECT_EQ(RangeToShow(5, INT_MAX, INT_MAX), (ShownRange{5, 5}));
}

TEST_F(ChartToolbarModelTest, TypedNumberMovesThePickerToItsClampedTrade) {
  std::vector<double> exits;
  for (int k = 0; k < 250; ++k) exits.push_back(Day(2019, 1, 1) + k);
  const Sequence s = WithExits(exits);
  EXPECT_EQ((*OnTradeNumberTyped(s, "999"))->value(), exits.back());
  EXPECT_EQ((*OnTradeNumberTyped(s, "-4"))->value(), exits.front());
  EXPECT_EQ((*OnTradeNumberTyped(s, "10"))->value(), exits[9]);

  ui.expectMessage(kInvalidTradeNumber);
  EXPECT_FALSE(OnTradeNumberTyped(s, ""));
  ui.expectMessage(kInvalidTradeNumber);
  EXPECT_FALSE(OnTradeNumberTyped(s, "ten"));

  // Recalculate after typing 999 into the first edit of 250 trades selects the last trade only.
  EXPECT_EQ(RangeToRecalculate("999", "250", 250), (TradeRange{250, 250}));
}

TEST_F(ChartToolbarModelTest, ATradeWithoutDateShowsNoDateNotToday) {
  Sequence s = WithExits({Day(2020, 1, 2), 0});
  EXPECT_EQ(DateForTrade(s, 1)->value(), Day(2020, 1, 2));
  EXPECT_EQ(DateForTrade(s, 2), std::nullopt);
  EXPECT_EQ(DateForTrade(s, 7), std::nullopt);  // clamped to the last trade, which has none
  EXPECT_EQ(*OnTradeNumberTyped(s, "2"), std::nullopt);
  // A trade counted but never read into a slot has none either.
  s.m_tradeCount = 3;
  EXPECT_EQ(DateForTrade(s, 3), std::nullopt);
  // Without trades there is no trade's date to show: the picker shows today.
  EXPECT_EQ(DateForTrade(Sequence(), 1)->value(), kNow);
}

TEST_F(ChartToolbarModelTest, NearestTradeToAPickedDate) {
  // Exit days 10, 12 (twice, with times), a trade without date, and 20 January.
  const Sequence s = WithExits({Day(2020, 1, 10), Day(2020, 1, 12, 9), Day(2020, 1, 12, 17), 0, Day(2020, 1, 20)});
  struct Case {
    double picked;
    int start;
    int end;
  };
  const Case cases[] = {
      {Day(2020, 1, 11, 23), 1, 3},  // between 10 and 12: start takes the earlier, end the later
      {Day(2020, 1, 12), 2, 3},      // same day, times ignored
      {Day(2020, 1, 16), 2, 5},      // 12 and 20 equally far
      {Day(2020, 1, 19), 5, 5},
      {Day(2019, 1, 1), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestTrade(s, c.picked, Picker::Start), c.start) << c.picked;
    EXPECT_EQ(NearestTrade(s, c.picked, Picker::End), c.end) << c.picked;
  }
  EXPECT_EQ(NearestTrade(WithExits({0, 0}), Day(2020, 1, 1), Picker::End), 1);
  EXPECT_EQ(NearestTrade(Sequence(), Day(2020, 1, 1), Picker::Start), 1);
}

TEST_F(ChartToolbarModelTest, RecalculateRangeIsClampedAndNeedsTwoNumbers) {
  struct Case {
    const char* first;
    const char* last;
    TradeRange range;
  };
  const Case cases[] = {
      {"10", "20", {10, 20}}, {"0", "5", {1, 5}},        {"20", "10", {20, 20}},
      {"-7", "-7", {1, 1}},   {"3", "999", {3, 50}},     {" 2 ", "+4", {2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(RangeToRecalculate(c.first, c.last, 50), c.range) << c.first << ".." << c.last;

  ui.expectMessage(kInvalidTradeNumber);
  EXPECT_FALSE(RangeToRecalculate("1", "", 50));
  ui.expectMessage(kInvalidTradeNumber);
  EXPECT_FALSE(RangeToRecalculate("x", "5", 50));
}

TEST_F(ChartToolbarModelTest, CombosRefuseWhatTheDataDoesNotAllow) {
  PerfStats positive;
  positive.m_lowestEquity = 1;
  positive.m_highestEquity = 2;
  PerfStats touchesZero = positive;
  touchesZero.m_lowestEquity = 0;
  EXPECT_EQ(ChooseScale(0, 1, positive), (Choice{1, true}));
  EXPECT_EQ(ChooseScale(1, 1, positive), (Choice{1, false}));
  ui.expectMessage(kLogUnavailable);
  EXPECT_EQ(ChooseScale(0, 1, touchesZero), (Choice{0, false}));
  ui.expectMessage(kLogUnavailable);
  EXPECT_EQ(ChooseScale(1, 1, touchesZero), (Choice{0, true}));

  Sequence dated = WithExits({Day(2020, 1, 1)});
  dated.m_hasDates = 1;
  const Sequence undated = WithExits({0});
  EXPECT_EQ(ChoosePlotBy(0, 3, dated), (Choice{3, true}));
  ui.expectMessage(DateRangeMessage(undated));
  EXPECT_EQ(ChoosePlotBy(0, 2, undated), (Choice{0, false}));
  EXPECT_EQ(ChoosePlotBy(2, 0, undated), (Choice{0, true}));

  EXPECT_EQ(ChooseCurveMode(0, 1, true), (Choice{1, true}));
  ui.expectMessage(kMonteCarloUnavailable);
  EXPECT_EQ(ChooseCurveMode(0, 1, false), (Choice{0, false}));
}

TEST(SizePaneAcrossPlotChanges, HeightComesBackAfterPeriodPlotsAndBands) {
  SizePane pane{120, 0};
  EXPECT_TRUE(PlotByChanged(pane, 0, 2, 0));  // by week hides the pane, its height is kept
  pane.height = 0;
  EXPECT_TRUE(PlotByChanged(pane, 2, 0, 0));
  EXPECT_EQ(pane.height, 120);

  EXPECT_TRUE(CurveModeChanged(pane, 1, 0));
  pane.height = 0;
  // While Monte Carlo bands are shown, a plot type change stores the setting but leaves the view.
  EXPECT_FALSE(PlotByChanged(pane, 0, 2, 1));
  EXPECT_TRUE(CurveModeChanged(pane, 0, 0));
  EXPECT_EQ(pane.height, 120);
}

}  // namespace
