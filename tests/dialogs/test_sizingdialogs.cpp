// "Parameter Studies", "Trade Size" and "Trade Size (Portfolio)" on screen (offscreen).
// The engine header comes before Qt's: a member named "slots" meets Qt's keyword macro otherwise.
#include "engine/calc/portfolio.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "calc/portfoliofixture.h"
#include "dialogs/paramstudiesdialog.h"
#include "dialogs/tradesizedialogs.h"
#include "framework/applicationlook.h"
#include "framework/readablecolour.h"
#include "platform/commandids.h"
#include "support/recordinguiservices.h"
#include "support/widgetlookup.h"

namespace {

using calctest::PlTrade;

using widgettest::child;
using widgettest::typeInto;

// The profits add up to 100 - 50 + 200 - 80 + 30 = 200, so a fixed size of n units earns n times
// 200. The plot tests derive their expected Y values from this sum. Changing a trade here changes
// those numbers too.
void FiveTrades(MarketSystem& ms) {
  calctest::Load(ms, {PlTrade(100), PlTrade(-50), PlTrade(200), PlTrade(-80), PlTrade(30)});
  ms.m_analysis.m_startingEquity = 100000;
  ms.m_analysis.m_maxSize = 100000;
  ms.m_info.displayLcid = 0x0409;
}

// Looks for the exact colour in the 3 by 3 pixels around the point, so that a line drawn one pixel
// beside its computed place is still found.
bool NearColour(const QImage& image, int x, int y, QColor colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.pixelColor(x + dx, y + dy) == colour) return true;
  return false;
}

}  // namespace

TEST(ParamStudiesDialog, ThePlotGrowsPointByPointAndCannotBeClosedMeanwhile) {
  RecordingUiServices ui;
  MarketSystem ms;
  FiveTrades(ms);
  ParamStudiesDialog dlg(ParamStudyValues::From(ms));
  dlg.show();
  EXPECT_EQ(child<QComboBox>(dlg, "yList")->currentText(), QStringLiteral("Net Profit"));
  EXPECT_EQ(child<QComboBox>(dlg, "xList")->currentText(), QStringLiteral("Trade Size"));
  EXPECT_EQ(child<QLineEdit>(dlg, "minXEdit")->text(), QStringLiteral("0"));
  EXPECT_EQ(child<QLineEdit>(dlg, "maxXEdit")->text(), QStringLiteral("500"));
  EXPECT_EQ(child<QLineEdit>(dlg, "pointsEdit")->text(), QStringLiteral("50"));

  typeInto(child<QLineEdit>(dlg, "pointsEdit"), QStringLiteral("3"));
  std::vector<int> seen;
  // The hook runs inside the plot loop, with done counting from 1. It tries both ways of closing,
  // reject() and close(), and the dialog has to ignore both until the last point is reached.
  dlg.setPointHook([&](int done) {
    seen.push_back(done);
    EXPECT_FALSE(child<QPushButton>(dlg, "plotButton")->isEnabled());
    dlg.reject();
    dlg.close();
    EXPECT_TRUE(dlg.isVisible()) << "closed while plotting";
  });
  QTest::mouseClick(child<QPushButton>(dlg, "plotButton"), Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(child<QPushButton>(dlg, "plotButton")->isEnabled());
  // Three points over 0 to 500 lie 250 apart, so X is 0, 250 and 500. At 200 per unit that gives
  // 0, 50,000 and 100,000.
  EXPECT_EQ(dlg.runner().ys(), (std::vector<double>{0, 250 * 200, 500 * 200}));
  EXPECT_EQ(ms.m_analysis.m_sizingMethod, kSizingNone);  // the document's system is untouched

  // The curve is blue at its mapped points (X 0..500, Y 0..100,000) inside a black frame.
  const QImage image = child<QWidget>(dlg, "plotArea")->grab().toImage();
  // The plot frame starts at (186, 34) and is 510 wide and 330 high. The middle point, 250 of 500
  // and 50,000 of 100,000, therefore lies 255 to the right and 165 above the bottom edge.
  EXPECT_TRUE(NearColour(image, 186 + 255, 34 + 330 - 165, QColor(0, 0, 255)));
  // The last point falls on the frame's top right corner, so the curve is looked for 3 pixels
  // inside, clear of the frame line.
  EXPECT_TRUE(NearColour(image, 186 + 510 - 3, 34 + 3, QColor(0, 0, 255)));
  EXPECT_TRUE(NearColour(image, 186, 34 + 100, Qt::black));
  EXPECT_TRUE(NearColour(image, 186 + 300, 34 + 330, Qt::black));
  // At 100 pixels from the left the curve has risen by only about 65 of the 330 pixels, so a spot
  // near the top must not be blue.
  EXPECT_FALSE(NearColour(image, 186 + 100, 34 + 30, QColor(0, 0, 255)));

  // The hook is removed first, and with no plot running the same reject() that was ignored before
  // now closes the dialog.
  dlg.setPointHook({});
  dlg.reject();
  EXPECT_FALSE(dlg.isVisible());
}

// The dialog and its plot are drawn in the colours of the program's look, the Black style
// included: the dialog on the look's window colour, the plot on its field colour with a frame,
// labels and a curve that read there.
TEST(ParamStudiesDialog, FollowsTheLookOfTheProgram) {
  RecordingUiServices ui;
  // A look changes the style and palette of the whole application, so both are kept here and put
  // back at the end. Otherwise the tests that run later would start in the last look of the loop.
  const QPalette palette = QApplication::palette();
  const QString style = QApplication::style()->name();
  MarketSystem ms;
  FiveTrades(ms);
  for (int look = cmd::AppLookFirst; look <= cmd::AppLookLast; ++look) {
    SCOPED_TRACE(look);
    ApplyApplicationLook(look);
    // The colours are read after the look is applied and before the dialog is built, so each pass
    // compares against the look it is testing.
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QColor base = QApplication::palette().color(QPalette::Base);
    ParamStudiesDialog dlg(ParamStudyValues::From(ms));
    dlg.show();
    typeInto(child<QLineEdit>(dlg, "pointsEdit"), QStringLiteral("3"));
    QTest::mouseClick(child<QPushButton>(dlg, "plotButton"), Qt::LeftButton);
    EXPECT_EQ(dlg.grab().toImage().pixelColor(2, 2), window);
    const QImage plot = child<QWidget>(dlg, "plotArea")->grab().toImage();
    EXPECT_EQ(plot.pixelColor(4, 4), base);
    // The frame's left edge, a label of the Y axis, the curve's middle point.
    const auto readableNear = [&](int x, int y, int within) {
      // Starts at 1 and keeps the highest contrast in the square, since a thin line may fill only
      // some of its pixels and one readable pixel is enough to show that it is there.
      double best = 1;
      for (int dy = -within; dy <= within; ++dy)
        for (int dx = -within; dx <= within; ++dx) best = std::max(best, Contrast(plot.pixelColor(x + dx, y + dy), base));
      return best;
    };
    EXPECT_GE(readableNear(186, 34 + 100, 1), 4.5);
    EXPECT_GE(readableNear(186 + 255, 34 + 330 - 165, 1), 4.5);
    // Scans the whole strip to the left of the frame, which starts at X 186, so that the check
    // does not depend on where a label is placed or which font draws it.
    double labels = 1;
    for (int y = 34; y < 34 + 330; ++y)
      for (int x = 0; x < 180; ++x) labels = std::max(labels, Contrast(plot.pixelColor(x, y), base));
    EXPECT_GE(labels, 4.5);
    dlg.reject();
  }
  // The style goes back before the palette, so that the saved palette is the last one set and
  // cannot be replaced by colours that come with the style.
  QApplication::setStyle(style);
  QApplication::setPalette(palette);
}

// Runs the same plot twice with Monte Carlo points. Two points from 1 to 2 give X values of
// exactly 1 and 2, and the second plot must repeat the results of the first.
TEST(ParamStudiesDialog, MonteCarloPointsWaitForEachRun) {
  RecordingUiServices ui;
  MarketSystem ms;
  FiveTrades(ms);
  ms.m_analysis.m_mcSamples = 20;
  ParamStudiesDialog dlg(ParamStudyValues::From(ms));
  dlg.show();
  typeInto(child<QLineEdit>(dlg, "pointsEdit"), QStringLiteral("2"));
  typeInto(child<QLineEdit>(dlg, "minXEdit"), QStringLiteral("1"));
  typeInto(child<QLineEdit>(dlg, "maxXEdit"), QStringLiteral("2"));
  child<QRadioButton>(dlg, "monteCarloRadio")->click();
  QTest::mouseClick(child<QPushButton>(dlg, "plotButton"), Qt::LeftButton);
  // Fixed units in any order: the net profit of every iteration is the units times 200.
  EXPECT_EQ(dlg.runner().ys(), (std::vector<double>{200, 400}));
  // The depth is back at 0 when each wait cursor that was set has also been taken away, across all
  // the points of the plot.
  EXPECT_EQ(ui.waitCursorDepth, 0);
  // The copy's run is ready for the next plot.
  QTest::mouseClick(child<QPushButton>(dlg, "plotButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.runner().ys(), (std::vector<double>{200, 400}));
}

TEST(ParamStudiesDialog, PointsOutsideTheRangeStartNothingAndXSetsItsRange) {
  RecordingUiServices ui;
  MarketSystem ms;
  FiveTrades(ms);
  ms.m_analysis.m_genRatioExponent = 0.5;
  ParamStudiesDialog dlg(ParamStudyValues::From(ms));
  dlg.show();
  typeInto(child<QLineEdit>(dlg, "pointsEdit"), QStringLiteral("10001"));
  // The message is expected before the click, because it appears while the click is being handled.
  // 10001 is one above the highest number allowed.
  ui.expectMessage("Enter an integer between 0 and 10000.");
  QTest::mouseClick(child<QPushButton>(dlg, "plotButton"), Qt::LeftButton);
  // The check comes before the first point is calculated, so a refused number leaves no partial
  // plot behind.
  EXPECT_EQ(dlg.runner().pointsDone(), 0);
  // The points that do not read keep the last good number in what the dialog hands back.
  EXPECT_EQ(dlg.values().points, 50);

  typeInto(child<QLineEdit>(dlg, "pointsEdit"), QStringLiteral("5"));
  auto* xList = child<QComboBox>(dlg, "xList");
  xList->setCurrentIndex(7);  // "Delta (Gen Ratio)"
  // Qt emits activated only when the user picks an entry, not when setCurrentIndex changes it, so
  // the signal is sent by hand. The dialog then fills in the X range and leaves the number of
  // points alone.
  Q_EMIT xList->activated(7);
  EXPECT_EQ(child<QLineEdit>(dlg, "minXEdit")->text(), QStringLiteral("1"));
  EXPECT_EQ(child<QLineEdit>(dlg, "maxXEdit")->text(), QStringLiteral("100000"));
  EXPECT_EQ(child<QLineEdit>(dlg, "pointsEdit")->text(), QStringLiteral("5"));
}

TEST(ParamStudiesDialog, OpensOnTheValuesAndHandsBackWhatTheUserLeft) {
  RecordingUiServices ui;
  MarketSystem ms;
  FiveTrades(ms);
  ParamStudyValues values = ParamStudyValues::From(ms);
  // These settings differ from the ones a fresh dialog opens with, such as 0 to 500 with 50
  // points, so a field that ignored its value would show.
  values.settings = {.yIndex = 7, .xIndex = 10, .calc = kStudyMonteCarlo, .minX = 5, .maxX = 25, .points = 9};
  ParamStudiesDialog dlg(values);
  dlg.show();
  EXPECT_EQ(child<QComboBox>(dlg, "yList")->currentText(), QStringLiteral("Max % DD"));
  EXPECT_EQ(child<QComboBox>(dlg, "xList")->currentText(), QStringLiteral("% of Equity"));
  EXPECT_TRUE(child<QRadioButton>(dlg, "monteCarloRadio")->isChecked());
  EXPECT_EQ(child<QLineEdit>(dlg, "minXEdit")->text(), QStringLiteral("5"));
  EXPECT_EQ(child<QLineEdit>(dlg, "maxXEdit")->text(), QStringLiteral("25"));
  EXPECT_EQ(child<QLineEdit>(dlg, "pointsEdit")->text(), QStringLiteral("9"));

  child<QComboBox>(dlg, "yList")->setCurrentIndex(4);
  child<QRadioButton>(dlg, "sequenceRadio")->click();
  typeInto(child<QLineEdit>(dlg, "maxXEdit"), QStringLiteral("40"));
  // Text that is not a number must not reach the settings: minX stays at the 5 it was opened with,
  // while the valid 40 beside it is taken over.
  typeInto(child<QLineEdit>(dlg, "minXEdit"), QStringLiteral("abc"));
  const ParamStudySettings left = dlg.values();
  EXPECT_EQ(left.yIndex, 4);
  EXPECT_EQ(left.xIndex, 10);
  EXPECT_EQ(left.calc, kStudyCurrentSequence);
  EXPECT_EQ(left.minX, 5);
  EXPECT_EQ(left.maxX, 40);
  EXPECT_EQ(left.points, 9);
}

TEST(TradeSizeDialog, EnterCalculatesAndKeepsTheDialogOpen) {
  RecordingUiServices ui;
  MarketSystem ms;
  FiveTrades(ms);
  ms.m_analysis.m_sizingMethod = kSizingPercentEquity;
  ms.m_analysis.m_equityPct = 10;
  ms.m_analysis.m_vehicle = 1;  // stocks: value 10 % of the equity at the price
  TradeSizeDialog dlg(TradeSizeValues::From(ms));
  dlg.show();
  EXPECT_EQ(child<QLineEdit>(dlg, "sizeEdit")->text(), QString());
  EXPECT_FALSE(child<QLineEdit>(dlg, "riskEdit")->isEnabled());
  typeInto(child<QLineEdit>(dlg, "equityEdit"), QStringLiteral("50000"));
  typeInto(child<QLineEdit>(dlg, "priceEdit"), QStringLiteral("25"));
  // Return must run the calculation and not act as a close button, so the dialog has to be visible
  // afterwards.
  QTest::keyClick(child<QLineEdit>(dlg, "priceEdit"), Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  double margin = 0;
  // The engine works out the expected size from the inputs typed above: 10 % of 50,000 is 5,000,
  // which buys 200 at a price of 25. The check is thus that the dialog hands the right numbers
  // over, not that the sizing rule is right.
  const int expected = ms.CalcNextTradeSize(0, 50000, 25, 0, margin);
  EXPECT_EQ(child<QLineEdit>(dlg, "sizeEdit")->text(), QString::number(expected));
  EXPECT_EQ(child<QLineEdit>(dlg, "costEdit")->text().toStdString(), dlg.values().costText);
  EXPECT_FALSE(dlg.values().costText.empty());
  EXPECT_EQ(dlg.values().equity, 50000);
  EXPECT_EQ(dlg.values().price, 25);

  typeInto(child<QLineEdit>(dlg, "equityEdit"), QStringLiteral("lots"));
  ui.expectMessage("Enter a number.");
  // Closing reads the fields too, so an equity that is not a number brings the message and keeps
  // the dialog open.
  QTest::mouseClick(child<QPushButton>(dlg, "closeButton"), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
}

TEST(PortTradeSize, EnterCalculatesAndTheButtonsMoveBetweenMembers) {
  RecordingUiServices ui;
  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({10, -5}), porttest::Undated({20})});
  for (MarketSystem& m : pf.m_members) m.m_info.displayLcid = 0x0409;
  pf.m_combined.m_info.displayLcid = 0x0409;
  // The portfolio goes through Pass once its members are set up and before the dialog's values are
  // taken from it. Keep this order when adding settings.
  porttest::Pass(pf);
  PortTradeSize dlg(PortTradeSizeValues::From(pf));
  dlg.show();
  auto* list = child<QTreeWidget>(dlg, "systemList");
  ASSERT_EQ(list->topLevelItemCount(), 5);
  // A question mark stands for a size or total that has not been calculated yet; it gives way to a
  // figure after the first calculation.
  EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("?"));
  EXPECT_EQ(list->topLevelItem(4)->text(5), QStringLiteral("?"));
  EXPECT_EQ(child<QLineEdit>(dlg, "memberEdit")->text(), QStringLiteral("1"));

  typeInto(child<QLineEdit>(dlg, "equityEdit"), QStringLiteral("100000"));
  QTest::keyClick(child<QLineEdit>(dlg, "equityEdit"), Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("1 con"));
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("1 con"));
  EXPECT_NE(list->topLevelItem(4)->text(5), QStringLiteral("?"));

  // The buttons go round in a circle: Previous on member 1 of 2 shows member 2, and Next on member
  // 2 shows member 1 again.
  QTest::mouseClick(child<QPushButton>(dlg, "previousButton"), Qt::LeftButton);
  EXPECT_EQ(child<QLineEdit>(dlg, "memberEdit")->text(), QStringLiteral("2"));
  child<QCheckBox>(dlg, "excludeCheck")->click();
  QTest::mouseClick(child<QPushButton>(dlg, "calculateButton"), Qt::LeftButton);
  // An excluded member gets no size, and the list shows it only after a new calculation, not on
  // the click of the check box itself.
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("NA"));
  QTest::mouseClick(child<QPushButton>(dlg, "nextButton"), Qt::LeftButton);
  EXPECT_EQ(child<QLineEdit>(dlg, "memberEdit")->text(), QStringLiteral("1"));
  list->setCurrentItem(list->topLevelItem(1));  // a member's row shows that member
  EXPECT_EQ(child<QLineEdit>(dlg, "memberEdit")->text(), QStringLiteral("2"));
  EXPECT_TRUE(child<QCheckBox>(dlg, "excludeCheck")->isChecked());

  // Exit hands back what the fields hold, the shown member's last change too.
  child<QCheckBox>(dlg, "excludeCheck")->click();
  QTest::mouseClick(child<QPushButton>(dlg, "exitButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.values().equity, 100000);
  // No calculation ran after the last click, so the 0 can only come from the field as Exit read
  // it; the last calculation still had the member excluded.
  EXPECT_EQ(dlg.values().members[1].excluded, 0);
}

TEST(PortTradeSize, TheListShowsLargeSizesAndTotalsWhole) {
  // A large account trading small risks: thousands of contracts, millions in margin, an ATR of
  // a few ten-thousandths. Every text of the list shows whole, none ends in "…".
  RecordingUiServices ui;
  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({10, -5}), porttest::Undated({20})});
  for (MarketSystem& m : pf.m_members) {
    m.m_info.displayLcid = 0x0409;
    // The low margin and the high size limit leave room for sizes in the thousands, which the
    // width check at the end needs.
    m.m_analysis.m_futuresMargin = 500;
    m.m_analysis.m_maxSize = 1000000;
  }
  pf.m_combined.m_info.displayLcid = 0x0409;
  pf.m_memberMethod[0] = kSizingFixedRisk;
  // The parameter array is indexed by the sizing method, so the value has to go into the slot of
  // the method chosen for that member.
  pf.m_memberSizing[0].m_userParam1[kSizingFixedRisk] = 2;
  pf.m_memberMethod[1] = kSizingPercentVolatility;
  pf.m_memberSizing[1].m_userParam1[kSizingPercentVolatility] = 1;
  porttest::Pass(pf);
  PortTradeSizeValues values = PortTradeSizeValues::From(pf);
  // Both fields get the same 0.5, so that the risk shown and the risk calculated with agree when
  // the dialog opens.
  values.members[0].riskPerShare = values.members[0].riskShown = 0.5;
  values.members[1].atr = 0.0073125;
  PortTradeSize dlg(values);
  dlg.show();
  typeInto(child<QLineEdit>(dlg, "equityEdit"), QStringLiteral("4265000"));
  QTest::keyClick(child<QLineEdit>(dlg, "equityEdit"), Qt::Key_Return);
  auto* list = child<QTreeWidget>(dlg, "systemList");
  ASSERT_EQ(list->topLevelItemCount(), 5);
  // Makes sure that the size really is long; "1 con" has 5 characters and would fit in a narrow
  // column, so the width check below would show little.
  EXPECT_EQ(list->topLevelItem(0)->text(4).size() > 6, true) << list->topLevelItem(0)->text(4).toStdString();
  const QFontMetrics metrics = list->fontMetrics();
  for (int r = 0; r < list->topLevelItemCount(); ++r)
    for (int c = 0; c < list->columnCount(); ++c) {
      const QString text = list->topLevelItem(r)->text(c);
      // The text's width plus 6 pixels must fit into its column, because a text that is too wide
      // would be drawn cut off. The row, column and text are added to the failure message.
      EXPECT_LE(metrics.horizontalAdvance(text) + 6, list->columnWidth(c)) << r << ", " << c << ": " << text.toStdString();
    }
}
