// What the user reads and where the keyboard starts: the period tables of an exported report
// when a crossover rule stopped trading, the "Position Sizing" sheet from the keyboard and its
// crossover page, the headings of the "Trades File Format" preview and the chart of a new
// portfolio.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <string>
#include <vector>

#include "app/chartview.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "scenarios/scenario.h"
#include "support/recordingchartcanvas.h"

namespace scenario {
namespace {

QLineEdit* edit(QWidget& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }

// A check box or radio button as a user clicks it: on its box.
void clickBox(QWidget& dialog, const char* name) {
  auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
  ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << name;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Where a label's text is drawn, in the coordinates of `page`.
QRect textOf(QWidget* page, QLabel* label) {
  const Qt::LayoutDirection direction = label->layoutDirection();
  const QRect text = QStyle::alignedRect(direction, QStyle::visualAlignment(direction, label->alignment()),
                                         label->fontMetrics().size(0, label->text()), label->contentsRect());
  return text.translated(label->mapTo(page, QPoint(0, 0)));
}

// The rows of the table `heading` ("Monthly Returns") of an exported report, newest first: the
// lines below its column heading up to the first empty line.
QStringList tableRows(const QString& report, const QString& heading) {
  const QStringList lines = report.split(QRegularExpression(QStringLiteral("\r?\n")));
  QStringList rows;
  int at = -1;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed().compare(heading, Qt::CaseInsensitive) == 0) {
      at = i;
      break;
    }
  if (at < 0) return rows;
  for (int i = at + 2; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) rows << lines[i];
  return rows;
}

class Layouts : public Scenario {
 protected:
  // Runs the command of `keys` with its dialog answered by `action`, and waits for the answer.
  void inDialog(const QKeySequence& keys, const QString& match, ModalScript::Action action) {
    modals.expect(match, std::move(action));
    press(keys);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }
};

// es-futures.qvx sized at one contract, with trading stopped while the equity is below its
// 10-trade average: no trade is taken after August 2023, though the trade list runs on to
// October. The exported report's newest monthly row is August's, with August's own trades, and
// the newest weekly row the week of August's last trade.
TEST_F(Layouts, TheNewestReturnRowsHoldTheirOwnPeriodsTrades) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [](QWidget& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    ASSERT_TRUE(list);
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("Fixed size"), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    TypeInto(edit(d, "value1Edit"), QStringLiteral("1"));
    ShowPage(d, QStringLiteral("Equity Curve Crossovers"));
    auto* stop = d.findChild<QCheckBox*>(QStringLiteral("stopCheck"));
    ASSERT_TRUE(stop);
    if (!stop->isChecked()) clickBox(d, "stopCheck");
    clickBox(d, "stopBelow");
    TypeInto(edit(d, "lengthEdit"), QStringLiteral("10"));
    Click(d, QStringLiteral("OK"));
  });
  EXPECT_EQ(summaryValue(QStringLiteral("Position Sizing:")), QStringLiteral("Fixed Contracts"));

  const QString file = path(QStringLiteral("es-futures report.txt"));
  modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
  press(QKeySequence(QStringLiteral("Ctrl+E")));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  QFile report(file);
  ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << "no report written";
  const QString text = QString::fromUtf8(report.readAll());

  const QStringList months = tableRows(text, QStringLiteral("Monthly Returns"));
  ASSERT_FALSE(months.isEmpty());
  const QStringList newest = months.front().split(QLatin1Char('\t'));
  EXPECT_EQ(newest.value(0).trimmed(), QStringLiteral("8-2023")) << months.front().toStdString();
  EXPECT_EQ(newest.value(1).trimmed(), QStringLiteral("($3,312.50)")) << months.front().toStdString();
  EXPECT_EQ(newest.value(6).trimmed(), QStringLiteral("6")) << months.front().toStdString();
  // The month before is July's.
  ASSERT_GE(months.size(), 2);
  EXPECT_EQ(months[1].split(QLatin1Char('\t')).value(0).trimmed(), QStringLiteral("7-2023"));

  const QStringList weeks = tableRows(text, QStringLiteral("Weekly Returns"));
  ASSERT_FALSE(weeks.isEmpty());
  EXPECT_EQ(weeks.front().split(QLatin1Char('\t')).value(0).trimmed(), QStringLiteral("8/27/2023"))
      << weeks.front().toStdString();
}

// The place of a button on the screen, as text for the test's messages.
QString placeOf(QWidget* w) {
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return QStringLiteral("%1x%2 at (%3, %4)").arg(w->width()).arg(w->height()).arg(at.x()).arg(at.y());
}

// F3 from the keyboard: the method list takes the keys at once, its current method marked, and
// OK and Cancel stay where they are while the arrow keys go through every method.
TEST_F(Layouts, PositionSizingStartsOnTheMethodListAndKeepsItsButtonsInPlace) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [](QWidget& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    auto* name = d.findChild<QLabel*>(QStringLiteral("methodName"));
    ASSERT_TRUE(list && name);
    EXPECT_TRUE(WaitUntil([&] { return list->hasFocus(); }, 2000))
        << "the keys go to " << (QApplication::focusWidget() ? Describe(*QApplication::focusWidget()).toStdString() : "nothing");
    ASSERT_TRUE(list->currentItem());
    EXPECT_TRUE(list->currentItem()->isSelected());
    QAbstractButton* ok = Button(d, QStringLiteral("OK"));
    QAbstractButton* cancel = Button(d, QStringLiteral("Cancel"));
    ASSERT_TRUE(ok && cancel);
    const QString okAt = placeOf(ok), cancelAt = placeOf(cancel);
    // The keys go to the list itself, so that a focus elsewhere fails only the test above.
    QTest::keyClick(list, Qt::Key_Home);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
      Settle(50);
      shown << name->text();
      EXPECT_EQ(placeOf(ok), okAt) << "OK moved for " << name->text().toStdString();
      EXPECT_EQ(placeOf(cancel), cancelAt) << "Cancel moved for " << name->text().toStdString();
      QTest::keyClick(list, Qt::Key_Down);
    }
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), list->count()) << "the arrow keys did not go through the methods";
    Click(d, QStringLiteral("Cancel"));
  });
}

// The crossover page of either kind of document: the sentence of the stop rule reads as one
// sentence over two lines, and no group holds an empty band above or below its fields.
class CrossoverPage : public Layouts, public ::testing::WithParamInterface<const char*> {};

TEST_P(CrossoverPage, IsLaidOutTight) {
  const QString document = QString::fromLatin1(GetParam());
  const bool portfolioPage = document.endsWith(QStringLiteral(".qvxport"));
  ASSERT_TRUE(start({example(document)}));
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [portfolioPage](QWidget& d) {
    ShowPage(d, QStringLiteral("Equity Curve Crossovers"));
    // Made taller, as the user may, or as a taller page of the sheet makes it: the room below
    // the fields stays below them.
    d.resize(d.width(), d.height() + 120);
    Settle(100);
    auto* page = d.findChild<QWidget*>(QString::fromLatin1(portfolioPage ? "PortPSDialogP2" : "PosSizeDialogP3"));
    auto* first = d.findChild<QLabel*>(QStringLiteral("label13"));
    auto* second = d.findChild<QLabel*>(QStringLiteral("label14"));
    ASSERT_TRUE(page && first && second);
    // The two lines of text as drawn, one under the other.
    const int gap = textOf(page, second).top() - textOf(page, first).bottom();
    EXPECT_LT(gap, first->fontMetrics().height() / 2) << "an empty band of " << gap << " px splits the stop rule's sentence";
    for (const char* name : {"crossoverGroup", "optionsGroup"}) {
      auto* g = d.findChild<QGroupBox*>(QString::fromLatin1(name));
      ASSERT_TRUE(g);
      EXPECT_LE(g->height() - g->sizeHint().height(), 2)
          << name << " holds " << g->height() - g->sizeHint().height() << " px of empty space around its fields";
    }
    Click(d, QStringLiteral("Cancel"));
  });
}

INSTANTIATE_TEST_SUITE_P(BothKindsOfDocument, CrossoverPage,
                         ::testing::Values("es-futures.qvx", "futures-portfolio.qvxport"));

// The headings of the "Trades File Format" preview, which the user clicks to label the
// columns, show whole, and hovering over one shows it whole too, also a heading just labelled
// that is wider than its column.
TEST_F(Layouts, TradesFileFormatShowsEveryHeadingWholeOnHover) {
  ASSERT_TRUE(start());
  const QString csv = example(QStringLiteral("es-futures-default.csv"));
  modals.expect(QStringLiteral("QFileDialog"), [csv](QWidget& d) { AnswerFileDialog(d, {csv}); });
  modals.expect(QStringLiteral("Trades File Format"), [this](QWidget& d) {
    auto* preview = d.findChild<QTableView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    QHeaderView* header = preview->horizontalHeader();
    const auto headingAt = [&](int c) { return preview->model()->headerData(c, Qt::Horizontal).toString(); };
    const auto hoverShows = [&](int c) {
      const QPoint middle(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
      QHelpEvent hover(QEvent::ToolTip, middle, header->viewport()->mapToGlobal(middle));
      QApplication::sendEvent(header->viewport(), &hover);
      const QString shown = WaitUntil([] { return QToolTip::isVisible(); }, 2000) ? QToolTip::text() : QString();
      QToolTip::hideText();
      Settle();
      return shown;
    };
    for (int c = 1; c < header->count(); ++c) {
      preview->scrollTo(preview->model()->index(0, c));
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c;
      EXPECT_EQ(hoverShows(c), headingAt(c)) << "column " << c;
    }

    // The layout cleared, column 2 labelled "Profit/Loss" in the picker its heading opens.
    Choose(d.findChild<QComboBox*>(QStringLiteral("presetCombo")), QStringLiteral("None/Clear format"));
    modals.expect(QStringLiteral("DataLabels"), [](QWidget& picker) {
      auto* list = picker.findChild<QListWidget*>(QStringLiteral("labels"));
      ASSERT_TRUE(list);
      const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("Profit/Loss"), Qt::MatchExactly);
      ASSERT_FALSE(found.isEmpty());
      list->scrollToItem(found.front());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
      Click(picker, QStringLiteral("Apply Label"));
    });
    const int column = 2;
    preview->scrollTo(preview->model()->index(0, column));
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle();
    ASSERT_EQ(headingAt(column), QStringLiteral("Profit/Loss"));
    EXPECT_EQ(hoverShows(column), QStringLiteral("Profit/Loss"));
    Click(d, QStringLiteral("Cancel"));
  });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
}

// The label list that a heading of "Trades File Format" opens is drawn on the screen, also after
// the user made the dialog wider with its size grip (as its help invites): the screen shows the
// labels there, not a black box.
TEST_F(Layouts, TheLabelListIsDrawnAfterTheFormatDialogGrows) {
  // Offscreen, the screen is 800 pixels wide and shows what the windows drew by definition.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "reads the screen";
  ASSERT_TRUE(start());
  const QString csv = example(QStringLiteral("es-futures-default.csv"));
  modals.expect(QStringLiteral("QFileDialog"), [csv](QWidget& d) { AnswerFileDialog(d, {csv}); });
  modals.expect(QStringLiteral("Trades File Format"), [this](QWidget& d) {
    auto* grip = d.findChild<QSizeGrip*>();
    ASSERT_TRUE(grip && grip->isVisible());
    const int width = d.width();
    // The grip dragged 300 pixels to the right, in steps as a hand moves it.
    const QPoint start = grip->mapToGlobal(grip->rect().center());
    WindowSystemMouse(grip, grip->mapFromGlobal(start), QEvent::MouseButtonPress);
    for (int step = 1; step <= 10; ++step)
      WindowSystemMouse(grip, grip->mapFromGlobal(start + QPoint(30 * step, 0)), QEvent::MouseMove);
    WindowSystemMouse(grip, grip->mapFromGlobal(start + QPoint(300, 0)), QEvent::MouseButtonRelease);
    EXPECT_TRUE(WaitUntil([&] { return d.width() >= width + 300; }, 3000)) << d.width() - width << " px wider";
    Settle(100);

    modals.expect(QStringLiteral("DataLabels"), [](QWidget& picker) {
      auto* list = picker.findChild<QListWidget*>(QStringLiteral("labels"));
      ASSERT_TRUE(list);
      Settle(300);
      // What the screen shows where the list is.
      const QRect at(list->mapToGlobal(QPoint(0, 0)), list->size());
      const QImage shown = list->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
      ASSERT_FALSE(shown.isNull()) << "the list is not on the screen";
      int black = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) black += (shown.pixel(x, y) & 0xffffff) == 0;
      EXPECT_LT(black, shown.width() * shown.height() / 4) << "a black box of " << at.width() << "x" << at.height();
      EXPECT_GT(Colours(shown), 4) << "no labels drawn";
      // The list draws what its own picture of itself shows.
      EXPECT_LT(ChangedShare(shown, list->grab().toImage()), 0.05);
      static_cast<QDialog&>(picker).reject();
    });
    auto* preview = d.findChild<QTableView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    // The last heading, which the wider dialog brought into view: the list opens at the
    // dialog's far edge.
    QHeaderView* header = preview->horizontalHeader();
    const int column = header->count() - 1;
    preview->scrollTo(preview->model()->index(0, column));
    const QPoint heading(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Click(d, QStringLiteral("Cancel"));
  });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
}

// A new portfolio's chart tells where to start, naming the portfolio files this program writes.
TEST_F(Layouts, ANewPortfolioNamesItsOwnFiles) {
  ASSERT_TRUE(start());
  const int before = static_cast<int>(documentWindows().size());
  press(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
  ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(documentWindows().size()) == before + 1; }));
  Settle(200);
  auto* view = qobject_cast<ChartView*>(activeWindow()->activeView());
  ASSERT_TRUE(view);
  std::unique_ptr<ChartBody> chart = view->cloneChart();
  RecordingChartCanvas canvas(view->logicalDpiX(), view->logicalDpiY());
  chart->Layout(canvas.measurer(), {view->width(), view->height(), canvas.dpiX(), canvas.dpiY()});
  chart->Draw(canvas);
  std::string all;
  for (const std::string& t : canvas.texts()) all += t + " | ";
  EXPECT_TRUE(canvas.findText("TO START: Define portfolio in Setup or open qvxport file")) << all;
}

}  // namespace
}  // namespace scenario
