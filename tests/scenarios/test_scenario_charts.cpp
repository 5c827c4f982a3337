// The chart, its toolbar and the commands that change what it shows, driven as a user does.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPrintDialog>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "framework/view.h"
#include "platform/atomicfile.h"
#include "platform/commandids.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

ChartToolBar* toolBar(MainWindow* frame) { return qobject_cast<ChartToolBar*>(frame->chartToolBar()); }

void answerNo(QWidget& d) { Click(d, QStringLiteral("No")); }

class Charts : public Scenario {
 protected:
  void openExample(const QString& name) {
    ASSERT_TRUE(start({example(name)}));
    Settle(100);
  }
  // The chart drawn again: what the view shows once pending paints have run. A loaded machine
  // may still be drawing after a first settle, so a picture counts once two looks agree; a
  // picture taken mid-draw as a reference would never be seen again.
  QImage chartNow() {
    Settle(100);
    QImage last = chartPixels();
    for (int look = 0; look < 50; ++look) {
      Settle(100);
      QImage next = chartPixels();
      if (next == last) return next;
      last = std::move(next);
    }
    return last;
  }
};

TEST_F(Charts, ToolbarChoicesRedrawTheChartAtOnce) {
  openExample(QStringLiteral("es-futures.qvx"));
  ChartToolBar* bar = toolBar(frame());
  const QImage byTrade = chartNow();

  Choose(bar->plotType(), QStringLiteral("Plot by Month"));
  const QImage byMonth = chartNow();
  EXPECT_GT(ChangedShare(byTrade, byMonth), 0.05) << "Plot by Month did not redraw the chart";
  EXPECT_TRUE(activeWindow()->windowTitle().endsWith(QLatin1Char('*')) || activeWindow()->document()->isModified());

  Choose(bar->plotScale(), QStringLiteral("Logarithmic"));
  EXPECT_GT(ChangedShare(byMonth, chartNow()), 0.01) << "Logarithmic did not redraw the chart";

  Choose(bar->plotScale(), QStringLiteral("Linear"));
  Choose(bar->plotType(), QStringLiteral("Plot by Trade"));
  // Back to the first choices, back to the first picture (the size pane with its height).
  EXPECT_LT(ChangedShare(byTrade, chartNow()), 0.001);
}

// Monte Carlo shows its bands and says so in the toolbar; "Current Sequence" takes them away.
TEST_F(Charts, MonteCarloBandsFollowTheEquityTypeList) {
  for (const QString& name : {QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}) {
    SCOPED_TRACE(name.toStdString());
    openExample(name);
    ChartToolBar* bar = toolBar(frame());
    const QImage plain = chartNow();

    bool resultsShown = false;
    modals.expect(QStringLiteral("Monte Carlo Results"), [&](QWidget& d) {
      resultsShown = true;
      static_cast<QDialog&>(d).reject();
    });
    press(QKeySequence(Qt::Key_F4));
    ASSERT_TRUE(WaitUntil([&] { return resultsShown; }, 30000));
    Settle(200);
    const QImage bands = chartNow();
    EXPECT_GT(ChangedShare(plain, bands), 0.01) << "no bands drawn";
    EXPECT_EQ(bar->equityType()->currentText(), QStringLiteral("Monte Carlo"));

    // A loaded machine may take a while to redraw: wait for the picture, not a fixed time.
    Choose(bar->equityType(), QStringLiteral("Current Sequence"));
    EXPECT_TRUE(WaitUntil([&] { return ChangedShare(plain, chartNow()) < 0.001; }, 30000)) << "the bands stayed";
    Choose(bar->equityType(), QStringLiteral("Monte Carlo"));
    EXPECT_TRUE(WaitUntil([&] { return ChangedShare(bands, chartNow()) < 0.001; }, 30000))
        << "the bands did not come back";

    modals.expect(QStringLiteral("Save changes"), answerNo);
    quit();
  }
}

// The figures under the mouse stay in the status bar after a click on the chart. Once the
// document is closed by its tab they belong to nothing: the bar says "For Help, press F1" again.
TEST_F(Charts, AClosedChartTakesItsReadoutOffTheStatusBar) {
  openExample(QStringLiteral("es-futures.qvx"));
  QWidget* chart = activeWindow()->document()->views().first();
  QTest::mouseClick(chart, Qt::LeftButton, {}, chart->rect().center());
  Settle(100);
  ASSERT_TRUE(frame()->statusBar()->currentMessage().startsWith(QStringLiteral("Equity: ")))
      << frame()->statusBar()->currentMessage().toStdString();
  if (activeWindow()->document()->isModified()) modals.expect(QStringLiteral("Save changes"), answerNo);
  // Closed by its tab's close button: a menu's status tips would clear the bar on the way.
  auto* tabs = frame()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  QWidget* close = tabs->tabButton(tabs->currentIndex(), QTabBar::RightSide);
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QString());
  auto* idle = frame()->statusBar()->findChild<QLabel*>(QStringLiteral("idleMessage"));
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->isVisible());
}

// While the window waits for Monte Carlo it goes on painting, and the status bar says what it
// waits for until the results show. The run is held back until the test has looked from inside
// the wait (a timer, which the wait lets through), so the wait lasts as long as the test needs.
TEST_F(Charts, TheWindowPaintsAndSaysWhatItDoesWhileMonteCarloRuns) {
  openExample(QStringLiteral("es-futures.qvx"));
  auto* doc = qobject_cast<MarketSystemDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc && !doc->views().isEmpty());
  QWidget* chart = doc->views().first();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  chart->installEventFilter(&counter);

  RecalcSubject& subject = doc->m_recalc->subject();
  const auto start = subject.startMonteCarlo;
  QString statusDuringWait;
  int paintsDuringWait = 0;
  QTimer look;
  subject.startMonteCarlo = [&](const MonteCarloOptions& options) {
    doc->m_system.Control().mcDone.reset();
    const int before = counter.paints;
    int ticks = 0;
    chart->update();
    QObject::connect(&look, &QTimer::timeout, [&, options, before]() mutable {
      // Until the chart has painted again (or long enough to say it does not).
      if (counter.paints == before && ++ticks < 500) return;
      look.stop();
      statusDuringWait = frame()->statusBar()->currentMessage();
      paintsDuringWait = counter.paints - before;
      start(options);
    });
    look.start(10);
  };

  bool resultsShown = false;
  QString statusWithResults;
  modals.expect(QStringLiteral("Monte Carlo Results"), [&](QWidget& d) {
    resultsShown = true;
    statusWithResults = frame()->statusBar()->currentMessage();
    static_cast<QDialog&>(d).reject();
  });
  press(QKeySequence(Qt::Key_F4));
  ASSERT_TRUE(WaitUntil([&] { return resultsShown; }, 30000));
  EXPECT_GT(paintsDuringWait, 0) << "the chart did not paint during the wait";
  EXPECT_EQ(statusDuringWait, QStringLiteral("Running Monte Carlo analysis..."));
  EXPECT_EQ(statusWithResults, QString()) << "the status bar still says the run goes on";
  subject.startMonteCarlo = start;
  chart->removeEventFilter(&counter);
  modals.expect(QStringLiteral("Save changes"), answerNo);
  quit();
}

// An empty document has nothing to recalculate: the button is greyed, and Monte Carlo on it
// leaves the program running with no trades.
TEST_F(Charts, AnEmptyDocumentOffersNoRecalculation) {
  ASSERT_TRUE(start());
  ChartToolBar* bar = toolBar(frame());
  QToolButton* recalculate = bar->recalculate();
  // On the desktop's screen the button is on the toolbar, not in its overflow menu (the
  // offscreen screen is too small for that).
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    EXPECT_TRUE(WaitUntil([&] { return recalculate->isVisible(); }, 1000)) << "Recalculate is not on the toolbar";
  }
  Settle(400);  // the idle update has run
  EXPECT_FALSE(recalculate->isEnabled());
  QTest::mouseClick(recalculate, Qt::LeftButton, {}, recalculate->rect().center());
  Settle();
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("0"));

  press(QKeySequence(Qt::Key_F4));
  Settle(200);
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("0"));
}

// Format Chart that only restyles skips the engine once; the next change recalculates.
TEST_F(Charts, ChangesAfterFormatChartRecalculate) {
  openExample(QStringLiteral("es-futures.qvx"));
  EXPECT_EQ(summaryValue(QStringLiteral("Starting Equity:")), QStringLiteral("$100,000.00"));
  const QString finalBefore = summaryValue(QStringLiteral("Final Equity:"));

  modals.expect(QStringLiteral("ViewFormatDialog"), [](QWidget& d) { Click(d, QStringLiteral("OK")); });
  press(QKeySequence(QStringLiteral("Ctrl+F")));

  modals.expect(QStringLiteral("SetupDialog"), [](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("startingEdit")), QStringLiteral("200000"));
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F2));
  Settle(200);
  EXPECT_EQ(summaryValue(QStringLiteral("Starting Equity:")), QStringLiteral("$200,000.00"));
  EXPECT_NE(summaryValue(QStringLiteral("Final Equity:")), finalBefore);
}

// What the Chart Format sheet chose is drawn, kept by the document and shown again the next time,
// on both kinds of document; a new moving-average length changes the figures of no result.
TEST_F(Charts, FormatChartDrawsAndKeepsWhatTheSheetChose) {
  for (const QString& name : {QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}) {
    SCOPED_TRACE(name.toStdString());
    openExample(name);
    const QImage before = chartNow();
    const QString finalEquity = summaryValue(QStringLiteral("Final Equity:"));

    modals.expect(QStringLiteral("ViewFormatDialog"), [](QWidget& d) {
      auto* average = d.findChild<QAbstractButton*>(QStringLiteral("movingAverage"));
      if (!average->isChecked()) QTest::mouseClick(average, Qt::LeftButton, {}, QPoint(6, average->height() / 2));
      TypeInto(d.findChild<QLineEdit*>(QStringLiteral("movingAverageLength")), QStringLiteral("7"));
      Click(d, QStringLiteral("Show grid"));
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    Settle(200);
    const QImage after = chartNow();
    EXPECT_GT(ChangedShare(before, after), 0.002) << "the chart kept its old look";
    EXPECT_TRUE(activeWindow()->windowTitle().endsWith(QLatin1Char('*')) || activeWindow()->document()->isModified());
    EXPECT_EQ(summaryValue(QStringLiteral("Final Equity:")), finalEquity);

    QString lengthShown;
    bool averageShown = false;
    modals.expect(QStringLiteral("ViewFormatDialog"), [&](QWidget& d) {
      lengthShown = d.findChild<QLineEdit*>(QStringLiteral("movingAverageLength"))->text();
      averageShown = d.findChild<QAbstractButton*>(QStringLiteral("movingAverage"))->isChecked();
      Click(d, QStringLiteral("Cancel"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    Settle(100);
    EXPECT_EQ(lengthShown, QStringLiteral("7"));
    EXPECT_TRUE(averageShown);
    EXPECT_LT(ChangedShare(after, chartNow()), 0.001) << "Cancel changed the chart";

    modals.expect(QStringLiteral("Save changes"), answerNo);
    quit();
  }
}

// Equity Curve Selection draws the member chosen and, chosen back, the whole portfolio again.
TEST_F(Charts, EquityCurveSelectionDrawsTheCurveChosen) {
  openExample(QStringLiteral("futures-portfolio.qvxport"));
  const QImage whole = chartNow();
  const auto choose = [&](const QString& radio, const QString& number) {
    modals.expect(QStringLiteral("EqCurveSelectDlg"), [=](QWidget& d) {
      Click(d, radio);
      if (!number.isEmpty()) TypeInto(d.findChild<QLineEdit*>(QStringLiteral("systemNumber")), number);
      Click(d, QStringLiteral("OK"));
    });
    chooseMenu({QStringLiteral("View"), QStringLiteral("Equity Curve Selection...")});
  };
  choose(QStringLiteral("memberCurve"), QStringLiteral("2"));
  const QImage member = chartNow();
  EXPECT_GT(ChangedShare(whole, member), 0.01) << "the member's curve was not drawn";
  choose(QStringLiteral("portfolioCurve"), QString());
  EXPECT_LT(ChangedShare(whole, chartNow()), 0.001) << "the portfolio's curve did not come back";
  modals.expect(QStringLiteral("Save changes"), answerNo);
  quit();
}

// Alt+P is both the "&Portfolio" menu's mnemonic and Performance Results: the shortcut wins.
TEST_F(Charts, AltPOpensThePerformanceResultsOnBothKindsOfDocument) {
  for (const QString& name : {QStringLiteral("futures-portfolio.qvxport"), QStringLiteral("es-futures.qvx")}) {
    SCOPED_TRACE(name.toStdString());
    openExample(name);
    press(QKeySequence(QStringLiteral("Alt+P")));
    ASSERT_TRUE(WaitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QStringLiteral("Performance Results")) && w->isVisible()) return true;
      return false;
    }, 2000)) << "no results window";
    EXPECT_FALSE(QApplication::activePopupWidget()) << "a menu opened instead";
    modals.expect(QStringLiteral("Save changes"), answerNo);
    quit();
  }
}

// A double click opens the format sheet, which takes the button's last release; once it is
// closed the pointer moves over the chart without a crosshair.
TEST_F(Charts, ADoubleClickLeavesNoReadoutBehind) {
  openExample(QStringLiteral("es-futures.qvx"));
  View* view = activeWindow()->activeView();
  const QImage before = chartNow();
  const QPoint centre = view->rect().center();

  modals.expect(QStringLiteral("ViewFormatDialog"), [](QWidget& d) {
    WindowSystemMouse(&d, QPoint(10, 10), QEvent::MouseButtonRelease);
    Click(d, QStringLiteral("Cancel"));
  });
  WindowSystemMouse(view, centre, QEvent::MouseButtonPress, 1000);
  WindowSystemMouse(view, centre, QEvent::MouseButtonRelease);
  WindowSystemMouse(view, centre, QEvent::MouseButtonPress);  // the second press: the sheet opens
  ASSERT_TRUE(modals.finished());
  for (int step = 1; step <= 5; ++step) WindowSystemMouse(view, centre + QPoint(10 * step, 5 * step), QEvent::MouseMove);
  EXPECT_LT(ChangedShare(before, chartNow()), 0.001) << "a crosshair follows the pointer";
}


// A sizing method chosen in "Position Sizing" changes the figures, and the optimisation window
// then opens beside the chart.
TEST_F(Charts, ASizingMethodChangesTheFiguresAndCanBeOptimised) {
  openExample(QStringLiteral("es-futures.qvx"));
  const QString netBefore = summaryValue(QStringLiteral("Net Profit:"));
  EXPECT_EQ(summaryValue(QStringLiteral("Position Sizing:")), QStringLiteral("None"));
  const QImage before = chartNow();

  modals.expect(QStringLiteral("Position Sizing"), [](QWidget& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    ASSERT_TRUE(list);
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("Percent"), Qt::MatchStartsWith);
    ASSERT_FALSE(found.isEmpty());
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F3));
  Settle(200);
  EXPECT_NE(summaryValue(QStringLiteral("Position Sizing:")), QStringLiteral("None"));
  EXPECT_NE(summaryValue(QStringLiteral("Net Profit:")), netBefore);
  EXPECT_GT(ChangedShare(before, chartNow()), 0.01);

  press(QKeySequence(Qt::Key_F7));
  EXPECT_TRUE(WaitUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().contains(QStringLiteral("Optimiz"))) return true;
    return false;
  }, 3000)) << "no optimisation window";
}

// A moment of work (Qt writing a printed page, the document's bytes going to disk) held until an
// event posted to the window has been handled: that can happen only while the window's thread
// answers beside the work. Where the work runs on the window's thread itself, nothing would be
// handled before it ends, and the seam notes that without waiting.
class AnswerAtSeam {
 public:
  void operator()() {
    ++reached;
    if (QThread::currentThread() == qApp->thread()) return;
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> done = handled->get_future();
    QMetaObject::invokeMethod(qApp, [handled] { handled->set_value(); }, Qt::QueuedConnection);
    // Only so that a window that stopped answering fails the test rather than hanging it.
    if (done.wait_for(std::chrono::minutes(2)) == std::future_status::ready) ++answered;
  }
  std::atomic<int> reached{0};
  std::atomic<int> answered{0};
};

// Writing out a printed chart's page and writing the saved document take Qt and the disk up to a
// second on a long list, in one piece: the window answers meanwhile. The chart is printed as a user
// prints it: File > Print (Ctrl+P), in the print dialog "Print to File (PDF)" with a file of the
// test's folder typed in, then Print.
TEST_F(Charts, TheWindowAnswersWhileThePrintedPageAndTheSavedDocumentAreWritten) {
  openExample(QStringLiteral("es-futures.qvx"));
  const QString pdf = path(QStringLiteral("chart.pdf"));
  AnswerAtSeam printing;
  setBeforeChartPageWrittenHook([&] { printing(); });
  bool dialogFound = false;
  modals.expect(QStringLiteral("PrintDialog"), [&](QWidget& d) {
    dialogFound = QApplication::activeModalWidget() == &d && qobject_cast<QPrintDialog*>(&d);
    auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* file = d.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_TRUE(printers && file);
    Choose(printers, QStringLiteral("Print to File (PDF)"));
    TypeInto(file, pdf);
    Click(d, QStringLiteral("Print"));
  });
  press(QKeySequence::Print);
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  setBeforeChartPageWrittenHook({});
  EXPECT_TRUE(dialogFound) << "the print dialog was not the program's active modal window";
  EXPECT_EQ(printing.reached, 1);
  EXPECT_EQ(printing.answered, 1) << "the window answered nothing while the page was written";
  QFile printed(pdf);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_TRUE(printed.read(4) == "%PDF");

  const std::string document = QFileInfo(example(QStringLiteral("es-futures.qvx"))).absoluteFilePath().toStdString();
  AnswerAtSeam saving;
  platform::setBeforeReplaceHook([&](const std::string& target) {
    if (target == document) saving();
  });
  press(QKeySequence::Save);
  Settle(100);
  platform::setBeforeReplaceHook({});
  EXPECT_EQ(saving.reached, 1);
  EXPECT_EQ(saving.answered, 1) << "the window answered nothing while the document was written";
  EXPECT_FALSE(activeWindow()->document()->isModified());
  quit();
}

}  // namespace
}  // namespace scenario
