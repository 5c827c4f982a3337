// The chart format sheet and the curve selection dialog on their real widgets, alone and as the
// documents run them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/appfixture.h"
#include "charts/chartformatdialogs.h"
#include "platform/commandids.h"
#include "framework/view.h"

namespace {

// Looks a widget up by its object name and reports a missing one under that name. ASSERT_NE cannot
// be used in a function that returns a value, so the test carries on with a null pointer, and a
// caller that dereferences the result at once crashes just after the failure is recorded.
template <class T>
T* child(QWidget& parent, const char* name) {
  T* w = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Pickers set through SetChartFormatPickers outlive the test that sets them, and one test installs
// lambdas that refer to its own locals. The destructor therefore puts empty pickers back before
// another test can run into them.
class ChartFormatSheetTest : public ::testing::Test {
 protected:
  // The 10 is the moving average length, which the sheet's length box shows as "10" when it opens.
  ChartFormatSheetTest() { model.Load(QVX2ChartFormat{}, "Equity Curve", 10, 15.0); }
  ~ChartFormatSheetTest() override { SetChartFormatPickers({}); }
  // Events are processed after the switch so that the new page is up before a test reads or clicks
  // its widgets.
  void showPage(ViewFormatDialog& sheet, int i) {
    sheet.tabs()->setCurrentIndex(i);
    QApplication::processEvents();
  }
  RecordingUiServices ui;
  ChartFormatSheetModel model;
};

TEST_F(ChartFormatSheetTest, NewChartShowsFirstSchemeWidthTwoAndNamedColours) {
  model.m_nActivePage = 1;
  ViewFormatDialog sheet(model);
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(sheet.windowTitle(), "Chart Format");
  EXPECT_EQ(sheet.tabs()->tabText(0), "Fonts and Options");
  EXPECT_EQ(sheet.tabs()->tabText(1), "Lines and Colors");
  EXPECT_EQ(child<QComboBox>(sheet, "colorScheme")->currentText(), "Dark Blue");
  for (const char* w : {"equityWidth", "movingAverageWidth", "idealWidth"})
    EXPECT_EQ(child<QComboBox>(sheet, w)->currentText(), "2") << w;
  const std::pair<const char*, const char*> colours[] = {{"equityColor", "Dark blue"},
                                                         {"sizeBarColor", "Dark gray"},
                                                         {"movingAverageColor", "Green"},
                                                         {"idealColor", "Red"},
                                                         {"newHighColor", "Dark gray"}};
  for (const auto& [name, text] : colours) EXPECT_EQ(child<QComboBox>(sheet, name)->currentText(), text) << name;
  // The first page was never shown, yet its flags rule here: no moving average, no new highs.
  EXPECT_FALSE(child<QComboBox>(sheet, "movingAverageColor")->isEnabled());
  // A disabled box still shows its colour: the loop above read "Green" and "Dark gray" from the
  // two boxes that are off here.
  EXPECT_FALSE(child<QComboBox>(sheet, "newHighColor")->isEnabled());
  EXPECT_TRUE(child<QComboBox>(sheet, "idealColor")->isEnabled());
}

TEST_F(ChartFormatSheetTest, BadLengthKeepsTheSheetOnTheFirstPage) {
  model.m_nActivePage = 0;
  ViewFormatDialog sheet(model);
  sheet.show();
  QApplication::processEvents();
  auto* length = child<QLineEdit>(sheet, "movingAverageLength");
  EXPECT_EQ(length->text(), "10");
  // The first text fails as a number; the second is a number but lies one above the upper limit,
  // so each message has its own case.
  const std::pair<const char*, const char*> cases[] = {{"abc", "Enter an integer."},
                                                       {"100001", "Enter an integer between 0 and 100000."}};
  for (const auto& [text, message] : cases) {
    // Emptied for each case, so that the count of one below belongs to this accept alone.
    ui.messages.clear();
    ui.expectMessage(message);
    length->setText(QString::fromLatin1(text));
    // The switch must come before accept: only when the sheet stands on page 1 does the later
    // check for page 0 prove that the failed field brought its own page back.
    showPage(sheet, 1);
    sheet.accept();
    // A QDialog's result is Rejected until it closes with another one, so this shows that accept
    // left the sheet open.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], message);
    EXPECT_EQ(sheet.currentPage(), 0);
    EXPECT_EQ(sheet.focusWidget(), length);
  }
  // The same sheet takes a corrected value after two refusals. The page shown at OK is part of the
  // values, which is how a document can reopen the sheet there.
  length->setText(QStringLiteral("40"));
  showPage(sheet, 1);
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.values().movingAverageLength(), 40);
  EXPECT_EQ(sheet.values().m_nActivePage, 1);
}

TEST_F(ChartFormatSheetTest, MovingAverageSwitchEnablesItsLines) {
  model.fonts.m_bMovingAverage = 1;
  model.m_nActivePage = 0;
  ViewFormatDialog sheet(model);
  sheet.show();
  QApplication::processEvents();
  auto* box = child<QCheckBox>(sheet, "movingAverage");
  // The box starts checked, so each pass needs one click: on to off, off to on, on to off. The
  // equity width is checked along with them to show that the switch reaches only the moving
  // average's boxes.
  for (bool on : {false, true, false}) {
    showPage(sheet, 0);
    if (box->isChecked() != on) box->click();
    showPage(sheet, 1);
    EXPECT_EQ(child<QComboBox>(sheet, "movingAverageColor")->isEnabled(), on);
    EXPECT_EQ(child<QComboBox>(sheet, "movingAverageWidth")->isEnabled(), on);
    EXPECT_TRUE(child<QComboBox>(sheet, "equityWidth")->isEnabled());
  }
}

TEST_F(ChartFormatSheetTest, OtherColourFontsAndSchemes) {
  std::vector<ChartColor> offered;
  // The colour picker holds this by reference, so resetting it further down turns the same picker
  // into a cancelled one.
  std::optional<ChartColor> answer = 0x123456;
  // The font picker answers only for 9 points. The title's first click passes 9 and gets 12.7,
  // shown as 12; its second click passes 12 and gets nothing, which counts as a cancelled dialog.
  SetChartFormatPickers({[](QWidget*, const std::string& face, int points) -> std::optional<ChosenFont> {
                           if (points == 9) return ChosenFont{face + " Bold", 12.7};
                           return std::nullopt;
                         },
                         [&](QWidget*, ChartColor initial) {
                           offered.push_back(initial);
                           return answer;
                         }});
  model.m_nActivePage = 1;
  ViewFormatDialog sheet(model);
  sheet.show();
  QApplication::processEvents();
  auto* equity = child<QComboBox>(sheet, "equityColor");
  auto* scheme = child<QComboBox>(sheet, "colorScheme");
  QTest::keyClick(equity, Qt::Key_End);  // activates "other..."
  EXPECT_EQ(offered, std::vector<ChartColor>{0x800000});
  EXPECT_EQ(equity->currentText(), "other...");
  // With one colour changed by hand the set no longer matches the scheme, so the scheme box falls
  // to "NA".
  EXPECT_EQ(scheme->currentText(), "NA");
  EXPECT_EQ(sheet.values().color(CurveColor::Equity), 0x123456u);

  // Cancelled: the box shows the unchanged colour's entry.
  answer.reset();
  auto* ideal = child<QComboBox>(sheet, "idealColor");
  // Setting the index from code does not emit activated, so the ideal colour itself stays red. It
  // only moves the box off its entry, which makes the return to "Red" after the cancelled picker
  // visible.
  ideal->setCurrentIndex(0);
  QTest::keyClick(ideal, Qt::Key_End);
  EXPECT_EQ(ideal->currentText(), "Red");

  // "NA" changes nothing; a scheme sets the colour boxes.
  scheme->setCurrentIndex(2);
  // "NA" is the last entry and the box already stood on it, so End would have moved nothing; the
  // index was set to 2 first to make this a real choice. The custom equity colour must survive
  // both steps.
  QTest::keyClick(scheme, Qt::Key_End);
  EXPECT_EQ(scheme->currentText(), "NA");
  EXPECT_EQ(sheet.values().color(CurveColor::Equity), 0x123456u);
  // Home activates the first scheme, which overwrites the hand-picked equity colour as well.
  QTest::keyClick(scheme, Qt::Key_Home);
  EXPECT_EQ(scheme->currentText(), "Dark Blue");
  EXPECT_EQ(equity->currentText(), "Dark blue");

  // Fonts: the size is cut to whole points; a cancelled dialog keeps the font.
  showPage(sheet, 0);
  QTest::mouseClick(child<QPushButton>(sheet, "titleFont"), Qt::LeftButton);
  EXPECT_EQ(child<FontSample>(sheet, "titleSample")->text(), "Arial Bold 12 pt");
  QTest::mouseClick(child<QPushButton>(sheet, "titleFont"), Qt::LeftButton);
  EXPECT_EQ(child<FontSample>(sheet, "titleSample")->text(), "Arial Bold 12 pt");
  EXPECT_EQ(child<FontSample>(sheet, "labelSample")->text(), "Arial 9 pt");
}

TEST(EqCurveSelectDlgTest, ArrowsTypingAndRangeCheck) {
  RecordingUiServices ui;
  PortChartFormat format;
  format.m_nMember = 8;  // members were removed since
  EqCurveSelectModel model;
  // The format counts members from 0 and the dialog from 1. Index 8 is beyond five members, so the
  // box opens on the last number, 5, instead of 9.
  model.Load(format, 5);
  EqCurveSelectDlg dlg(model);
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.windowTitle(), "Equity Curve Selection");
  auto* number = child<QLineEdit>(dlg, "systemNumber");
  auto* portfolio = child<QRadioButton>(dlg, "portfolioCurve");
  auto* member = child<QRadioButton>(dlg, "memberCurve");
  EXPECT_TRUE(portfolio->isChecked());
  EXPECT_EQ(number->text(), "5");
  // Already at the top, the arrow cannot raise the number, yet using it still switches the choice
  // from the portfolio to a member.
  QTest::mouseClick(child<QToolButton>(dlg, "up"), Qt::LeftButton);
  EXPECT_EQ(number->text(), "5");
  EXPECT_TRUE(member->isChecked());

  portfolio->setChecked(true);
  // Two presses more than needed: 5, 4, 3, 2, 1, and then the number stays at 1.
  for (int i = 0; i < 6; ++i) QTest::keyClick(number, Qt::Key_Down);
  EXPECT_EQ(number->text(), "1");

  number->selectAll();
  // One above the five members. The field takes the digit while typing; the range is enforced by
  // accept, which keeps the dialog open and returns the focus to the field.
  QTest::keyClicks(number, "6");
  ui.expectMessage("Enter an integer between 1 and 5.");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Enter an integer between 1 and 5."});
  EXPECT_EQ(dlg.focusWidget(), number);

  number->selectAll();
  QTest::keyClicks(number, "3");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  dlg.values().Store(format);
  // The portfolio button was checked before the arrow keys, so a 0 here shows that working the
  // number field chose the member curve again. Number 3 is stored as index 2.
  EXPECT_EQ(format.m_bPlotPortfolio, 0);
  EXPECT_EQ(format.m_nMember, 2);

  // Without members only the portfolio curve can be chosen, and OK takes it.
  EqCurveSelectModel empty;
  empty.Load(format, 0);
  EqCurveSelectDlg none(empty);
  EXPECT_FALSE(child<QRadioButton>(none, "memberCurve")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(none, "systemNumber")->isEnabled());
  // The format loaded here still asks for a member's curve after the Store above, so the portfolio
  // has to be chosen explicitly.
  child<QRadioButton>(none, "portfolioCurve")->setChecked(true);
  none.accept();
  EXPECT_EQ(none.result(), QDialog::Accepted);
}

// The documents run both dialogs from their commands.
class ChartDialogCommands : public AppTest {};

TEST_F(ChartDialogCommands, FormatChartFromShortcutAndDoubleClick) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(frame()->runCommand(cmd::FileNewMarketSystem));
  auto* doc = dynamic_cast<MarketSystemDocument*>(activeDoc());
  ASSERT_NE(doc, nullptr);
  // Cleared so that the modified flag tested later can only come from the sheet.
  doc->setModifiedFlag(false);
  std::vector<QImage> grabs;
  // The answer is looked up by the dialog's class name, which is what makes the unchecked cast
  // valid. It plays the user on the live sheet and hands back the sheet's own result, so a refused
  // accept would not pass as OK.
  dialogAnswers["ViewFormatDialog"] = [&](QDialog& d) {
    auto& sheet = static_cast<ViewFormatDialog&>(d);
    sheet.show();
    QApplication::processEvents();
    grabs.push_back(sheet.grab().toImage());
    child<QLineEdit>(sheet, "title")->setText(QStringLiteral("My chart"));
    child<QCheckBox>(sheet, "grid")->click();
    sheet.tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    grabs.push_back(sheet.grab().toImage());
    // One step down from the first scheme gives the second, index 1 in ChartColorSchemes, whose
    // first colour is the equity colour compared below.
    QTest::keyClick(child<QComboBox>(sheet, "colorScheme"), Qt::Key_Down);  // "Dark Green"
    sheet.accept();
    return sheet.result();
  };
  QAction* format = frame()->action(cmd::FormatChart);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  format->trigger();
  QApplication::processEvents();
  ASSERT_EQ(shownDialogs.back(), "ViewFormatDialog");
  // Kept so that the double-click can be shown to open exactly one more dialog.
  const std::size_t shown = shownDialogs.size();
  ASSERT_EQ(grabs.size(), 2u);
  for (const QImage& g : grabs) EXPECT_FALSE(g.isNull());
  EXPECT_NE(grabs[0], grabs[1]);
  EXPECT_EQ(doc->m_chartFormat.m_strTitle, "My chart");
  // Typing a title ends the automatic one, and the click on the grid box turned off a grid that
  // was on.
  EXPECT_EQ(doc->m_chartFormat.m_bAutoTitle, 0);
  EXPECT_EQ(doc->m_chartFormat.m_bGrid, 0);
  EXPECT_EQ(doc->m_chartFormat.m_crEquity, ChartColorSchemes()[1].colors[0]);
  EXPECT_EQ(doc->m_nFormatPage, 1);
  EXPECT_TRUE(doc->isModified());

  // Cancel changes nothing; a double-click on the chart opens the sheet at the remembered page.
  int openedAt = -1;
  dialogAnswers["ViewFormatDialog"] = [&](QDialog& d) {
    openedAt = static_cast<ViewFormatDialog&>(d).currentPage();
    return int(QDialog::Rejected);
  };
  const QVX2ChartFormat before = doc->m_chartFormat;
  QWidget* view = frame()->activeView();
  ASSERT_NE(view, nullptr);
  QTest::mouseDClick(view, Qt::LeftButton);
  EXPECT_EQ(shownDialogs.size(), shown + 1);
  EXPECT_EQ(openedAt, 1);
  EXPECT_EQ(doc->m_chartFormat, before);
  closeAllDocuments();
}

TEST_F(ChartDialogCommands, CurveSelectionOnAPortfolio) {
  ASSERT_TRUE(start());
  // The curve choice needs a portfolio with trades: the example of two members.
  auto* doc = qobject_cast<PortfolioDocument*>(
      app->OpenDocumentFile(QStringLiteral(QVX_SOURCE_DIR "/examples/futures-portfolio.qvxport")));
  ASSERT_NE(doc, nullptr);
  QApplication::processEvents();
  doc->m_chartFormat.m_bPlotPortfolio = 1;
  doc->m_chartFormat.m_nMember = 0;
  dialogAnswers["EqCurveSelectDlg"] = [&](QDialog& d) {
    d.show();
    QApplication::processEvents();
    auto* number = child<QLineEdit>(d, "systemNumber");
    // The format starts with the portfolio curve and member index 0, shown as 1. This key is the
    // only input before accept, so it alone must raise the number to 2 and select the member
    // curve; the document then holds index 1.
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(number->text(), "2");
    d.accept();
    return d.result();
  };
  QAction* select = frame()->action(cmd::EquityCurveSelection);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
  select->trigger();
  QApplication::processEvents();
  ASSERT_EQ(shownDialogs.back(), "EqCurveSelectDlg");
  EXPECT_EQ(doc->m_chartFormat.m_bPlotPortfolio, 0);
  EXPECT_EQ(doc->m_chartFormat.m_nMember, 1);
  EXPECT_TRUE(doc->isModified());
  doc->setModifiedFlag(false);
  closeAllDocuments();
}

}  // namespace
