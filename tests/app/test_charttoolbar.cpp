// The chart toolbar on real widgets: its controls in order, the refresh that acts on nothing,
// typed numbers, picked dates and Recalculate.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/charttoolbar.h"
#include "engine/model/sequence.h"
#include "support/recordinguiservices.h"

namespace {

using platform::OleDate;

// Drops the time of day, so that the fixture's noon exits compare equal to the pickers' plain
// dates.
QDate ToQDate(double ole) {
  const OleDate d(ole);
  return QDate(d.year(), d.month(), d.day());
}

class ChartToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins today to 4 March 2021, which a later test expects in the picker when there are no
    // trades. TearDown removes the clock again so that it does not reach other tests.
    platform::setLocalClock([] { return OleDate::fromCivil(2021, 3, 4, 12, 0, 0).value(); });
    for (int k = 0; k < 250; ++k) {
      Trade t;
      // Trade number n exits at noon, 2 * (n - 1) days after 1 January 2019: trade 10 on 19
      // January 2019 and trade 250 on 13 May 2020.
      t.m_exitDate = OleDate(OleDate::fromCivil(2019, 1, 1).value() + 2 * k + 0.5);
      sequence.m_trades.Edit().push_back(t);
    }
    sequence.m_capacity = sequence.m_tradeCount = 250;
    // Stored counting from 0, so 9 and 19 appear in the toolbar as trades 10 and 20.
    sequence.m_firstTrade = 9;
    sequence.m_lastTrade = 19;
    sequence.m_hasDates = 1;
    bar.setSequenceProvider([this] { return &sequence; });
  }
  void TearDown() override { platform::setLocalClock({}); }
  // Takes the trade number as the toolbar shows it, from 1 to the trade count; 0 has no slot.
  double exitOf(int number) const { return sequence.m_trades[static_cast<std::size_t>(number - 1)].m_exitDate.value(); }

  RecordingUiServices ui;
  // Declared before bar and therefore destroyed after it, so the pointer that the provider hands
  // out stays valid for the toolbar's whole life.
  Sequence sequence;
  ChartToolBar bar;
};

TEST_F(ChartToolBarTest, ControlsInToolbarOrder) {
  std::vector<QVariant> ids;
  for (QAction* action : bar.actions()) {
    // Separators carry no command, so a marker text stands in their place and the comparison
    // covers the grouping as well as the order.
    ids.push_back(action->isSeparator() ? QVariant(QStringLiteral("separator"))
                                        : bar.widgetForAction(action)->property("commandId"));
  }
  EXPECT_EQ(ids, (std::vector<QVariant>{1516, 1515, 1309, QStringLiteral("separator"), 32889, 1450, 1529, 32890, 1464,
                                        1530, 1471}));
  EXPECT_EQ(bar.plotType()->count(), 5);
  EXPECT_EQ(bar.plotType()->itemText(2), "Plot by Week");
  EXPECT_EQ(bar.equityType()->itemText(1), "Monte Carlo");
  EXPECT_EQ(bar.plotScale()->itemText(1), "Logarithmic");
  EXPECT_FALSE(bar.control(ChartToolBar::kTradesLabel)->isEnabled());
  EXPECT_FALSE(bar.control(ChartToolBar::kToLabel)->isEnabled());
  EXPECT_EQ(bar.recalculate()->toolButtonStyle(), Qt::ToolButtonTextOnly);
  EXPECT_TRUE(bar.startDate()->calendarPopup());
}

TEST_F(ChartToolBarTest, RefreshWritesRangeDatesAndChoicesWithoutActing) {
  // The spies are attached before the refresh, so a signal caused by writing the controls from
  // code would be counted.
  QSignalSpy edited(&bar, &ChartToolBar::rangeEdited);
  QSignalSpy plot(&bar, &ChartToolBar::plotTypeChosen);
  const charttoolbar::ShownRange shown = bar.showDocument(sequence, 1, 3, 1, 0x0409);
  EXPECT_EQ(shown, (charttoolbar::ShownRange{10, 20}));
  EXPECT_EQ(bar.firstTrade()->text(), "10");
  EXPECT_EQ(bar.lastTrade()->text(), "20");
  EXPECT_EQ(bar.startDate()->date(), ToQDate(exitOf(10)));
  EXPECT_EQ(bar.endDate()->date(), ToQDate(exitOf(20)));
  EXPECT_EQ(bar.plotScale()->currentIndex(), 1);
  EXPECT_EQ(bar.plotType()->currentIndex(), 3);
  EXPECT_EQ(bar.equityType()->currentIndex(), 1);
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(plot.count(), 0);

  // The dates as the document's account writes them.
  EXPECT_EQ(bar.startDate()->text(), ToQDate(exitOf(10)).toString(QStringLiteral("M/d/yyyy")));
  // Only the last argument differs from the first call: trade 10's date changes from 1/19/2019 to
  // 19.01.2019, and rewriting it still counts as no edit.
  bar.showDocument(sequence, 1, 3, 1, 0x0407);
  EXPECT_EQ(bar.startDate()->text(), ToQDate(exitOf(10)).toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(edited.count(), 0);

  Sequence empty;
  EXPECT_EQ(bar.showDocument(empty, 0, 0, 0, 0x0409), (charttoolbar::ShownRange{0, 0}));
  EXPECT_EQ(bar.firstTrade()->text(), "0");
  EXPECT_EQ(bar.startDate()->date(), QDate(2021, 3, 4));
  EXPECT_EQ(edited.count(), 0);
}

TEST_F(ChartToolBarTest, TypingNineHundredNinetyNineThenRecalculateSelectsTheLastTrade) {
  bar.showDocument(sequence, 0, 0, 0, 0x0409);
  QSignalSpy recalc(&bar, &ChartToolBar::recalculateRange);
  bar.firstTrade()->selectAll();
  // The keys arrive one by one, so the edit passes through 9 and 99 before 999, which is clamped
  // to trade 250 and moves the picker there.
  QTest::keyClicks(bar.firstTrade(), "999");
  EXPECT_EQ(bar.startDate()->date(), ToQDate(exitOf(250)));
  QTest::mouseClick(bar.recalculate(), Qt::LeftButton);
  ASSERT_EQ(recalc.count(), 1);
  EXPECT_EQ(recalc.at(0).at(0).toInt(), 250);
  // The last edit still held 20, below the first number; the range then shrinks to the first trade
  // alone instead of being swapped or refused.
  EXPECT_EQ(recalc.at(0).at(1).toInt(), 250);

  // Emptying the edit is refused on the change that leaves it so, and by Recalculate.
  ui.expectMessage(charttoolbar::kInvalidTradeNumber);
  bar.firstTrade()->clear();
  ui.expectMessage(charttoolbar::kInvalidTradeNumber);
  QTest::mouseClick(bar.recalculate(), Qt::LeftButton);
  // Still one signal: a refused Recalculate shows its message and reports no range.
  EXPECT_EQ(recalc.count(), 1);
}

TEST_F(ChartToolBarTest, PickingADateWritesTheNearestTradeAndMarksTheRangeEdited) {
  bar.showDocument(sequence, 0, 0, 0, 0x0409);
  QSignalSpy edited(&bar, &ChartToolBar::rangeEdited);
  // Trades 5 and 6 exit two days apart; the day between them is as far from both.
  const QDate between = ToQDate(exitOf(5)).addDays(1);
  bar.startDate()->setDate(between);
  EXPECT_EQ(bar.firstTrade()->text(), "5");
  EXPECT_EQ(bar.startDate()->date(), ToQDate(exitOf(5)));
  bar.endDate()->setDate(between);
  EXPECT_EQ(bar.lastTrade()->text(), "6");
  // One signal for each pick: moving the start picker from the 10th back to trade 5's own date
  // must not report a second edit.
  EXPECT_EQ(edited.count(), 2);
}

TEST_F(ChartToolBarTest, ATradeWithoutDateShowsNoDateInItsPicker) {
  // Index 19 is trade 20, the end of the selected range, so only the end picker loses its date.
  sequence.m_trades.Edit()[19].m_exitDate = OleDate::invalid();
  sequence.m_hasDates = 0;
  bar.showDocument(sequence, 0, 0, 0, 0x0409);
  EXPECT_EQ(bar.startDate()->text(), QLocale().toString(ToQDate(exitOf(10)), bar.startDate()->displayFormat()));
  EXPECT_EQ(bar.endDate()->text(), "No date");
  EXPECT_NE(bar.endDate()->date(), QDate(2021, 3, 4));

  // Typing its number shows no date; a dated trade's number shows its date again.
  bar.lastTrade()->selectAll();
  QTest::keyClicks(bar.lastTrade(), "19");
  EXPECT_EQ(bar.endDate()->date(), ToQDate(exitOf(19)));
  bar.lastTrade()->selectAll();
  // Typing passes through trade 2, which has a date, before it reaches trade 20, so the picker has
  // to go back from a date to the text.
  QTest::keyClicks(bar.lastTrade(), "20");
  EXPECT_EQ(bar.endDate()->text(), "No date");
}

TEST_F(ChartToolBarTest, CombosReportTheUsersChoiceOnly) {
  QSignalSpy scale(&bar, &ChartToolBar::plotScaleChosen);
  bar.selectScale(1);
  EXPECT_EQ(scale.count(), 0);
  // Qt emits activated only for a choice the user makes, so emitting it by hand plays the user,
  // while selectScale above is a change from code and stays silent.
  bar.plotScale()->activated(0);
  ASSERT_EQ(scale.count(), 1);
  EXPECT_EQ(scale.at(0).at(0).toInt(), 0);
}

}  // namespace
