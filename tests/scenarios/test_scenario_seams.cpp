// Where one window hands over to another: the export beside a document made from a trade file,
// results windows that follow a change the engine did not run for, the help of what has the
// keyboard, boxes over the sheet that asked for them, and the start-up picture next to a
// start-up message. Driven as a user does.
#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "framework/appsettings.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The visible top-level window whose title starts with `title`.
QWidget* shownWindow(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
  return nullptr;
}

// What F1 showed: the help window's title, and whether its view stands at the heading of
// `section`, where a link to that section scrolls it (at the top, or as near as the end of the
// page lets it come).
struct HelpShown {
  QString title;
  bool atSection = false;
  QString where;  // for test messages
};

HelpShown helpWindowShows(const QString& section) {
  HelpShown shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != QStringLiteral("helpWindow") || !w->isVisible()) continue;
    shown.title = w->windowTitle();
    auto* browser = w->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    if (!browser) break;
    QScrollBar* bar = browser->verticalScrollBar();
    shown.where = QStringLiteral("the view stands at %1 of %2, at \"%3\"")
                      .arg(bar->value())
                      .arg(bar->maximum())
                      .arg(browser->cursorForPosition(QPoint(8, 8)).block().text());
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next()) {
      if (b.blockFormat().headingLevel() == 0 || b.text().trimmed() != section) continue;
      const QRectF heading = browser->document()->documentLayout()->blockBoundingRect(b);
      const int wanted = std::min(int(heading.top()), bar->maximum());
      // A section at the top of a page that does not scroll would prove nothing.
      EXPECT_GT(wanted, 0) << section.toStdString();
      shown.atSection = std::abs(bar->value() - wanted) <= heading.height();
    }
  }
  return shown;
}

// Presses F1 where the keyboard is in `dialog`, reads what the help window shows, and closes
// it with Escape as its reader does.
HelpShown helpOfFocus(QWidget& dialog, const QString& section) {
  Keys(&dialog, QKeySequence(Qt::Key_F1));
  WaitUntil([&] { return !helpWindowShows(section).title.isEmpty(); }, 3000);
  Settle(100);
  const HelpShown shown = helpWindowShows(section);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("helpWindow") && w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
  Settle();
  return shown;
}

class Seams : public Scenario {
 protected:
  // File > Open on a trade file in the layout the format dialog starts from.
  void openTradeFile(const QString& file) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    modals.expect(QStringLiteral("Trades File Format"), [](QWidget& d) { Click(d, QStringLiteral("OK")); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    const QString name = QFileInfo(file).completeBaseName();
    ASSERT_TRUE(WaitUntil([&] { return activeWindow() && activeWindow()->windowTitle().startsWith(name); }))
        << file.toStdString();
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }
};

// A document made from the trade file "x.txt" is "x.qvx" beside it. Export Analysis Report
// accepted as proposed (Enter, and Yes should it ask to replace a file) writes a report and
// leaves the trade file as it was.
TEST_F(Seams, ExportAcceptedAsProposedLeavesTheTradeFile) {
  ASSERT_TRUE(start());
  const QString trades = path(QStringLiteral("es-trades.txt"));
  ASSERT_TRUE(QFile::copy(example(QStringLiteral("es-futures-default.csv")), trades));
  const QByteArray before = contents(trades);
  ASSERT_FALSE(before.isEmpty());
  openTradeFile(trades);

  QString proposed;
  modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) {
    auto* fileDialog = qobject_cast<QFileDialog*>(&d);
    ASSERT_TRUE(fileDialog);
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    proposed = QDir(fileDialog->directory().absolutePath()).filePath(name->text());
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QTest::keyClick(name, Qt::Key_Return);
  });
  modals.answerOthers([](QWidget& d) { Click(d, QStringLiteral("Yes")); });
  press(QKeySequence(QStringLiteral("Ctrl+E")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  modals.answerOthers({});

  EXPECT_TRUE(contents(trades) == before) << "the export wrote over the trades; questions: "
                                         << modals.answered().join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(trades).absolutePath()) << proposed.toStdString();
  EXPECT_NE(QFileInfo(proposed).fileName(), QFileInfo(trades).fileName());
  const QString report = QString::fromUtf8(contents(proposed));
  const QString net = summaryValue(QStringLiteral("Net Profit:"));
  ASSERT_FALSE(net.isEmpty());
  EXPECT_TRUE(report.contains(net)) << "no report with the net profit " << net.toStdString() << " in "
                                    << proposed.toStdString();
}

// A new chart title is not a change the engine runs for, yet the open results window takes it
// at once, on both kinds of document.
TEST_F(Seams, ANewChartTitleReachesTheOpenResultsWindow) {
  for (const QString& name : {QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(start({example(name)}));
    chooseMenu({QStringLiteral("View"), QStringLiteral("Performance Results")});
    ASSERT_TRUE(WaitUntil([] { return shownWindow(QStringLiteral("Performance Results")); }, 2000));
    modals.expect(QStringLiteral("ViewFormatDialog"), [](QWidget& d) {
      TypeInto(d.findChild<QLineEdit*>(QStringLiteral("title")), QStringLiteral("Breakout Long"));
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
    EXPECT_TRUE(WaitUntil([] { return shownWindow(QStringLiteral("Performance Results: Breakout Long")); }, 2000))
        << shownWindow(QStringLiteral("Performance Results"))->windowTitle().toStdString();
    modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
    quit();
  }
}

// Equity Curve Selection draws a member's curve without an engine run; the summary pane shows
// that member's figures at once, and the portfolio's again when its curve is chosen back.
TEST_F(Seams, EquityCurveSelectionReachesTheSummaryPane) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  const QString portfolioNet = summaryValue(QStringLiteral("Net Profit:"));
  ASSERT_FALSE(portfolioNet.isEmpty());
  const auto choose = [&](const QString& radio, const QString& number) {
    modals.expect(QStringLiteral("EqCurveSelectDlg"), [=](QWidget& d) {
      Click(d, radio);
      if (!number.isEmpty()) TypeInto(d.findChild<QLineEdit*>(QStringLiteral("systemNumber")), number);
      Click(d, QStringLiteral("OK"));
    });
    chooseMenu({QStringLiteral("View"), QStringLiteral("Equity Curve Selection...")});
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  };
  choose(QStringLiteral("memberCurve"), QStringLiteral("1"));
  const QString memberNet = summaryValue(QStringLiteral("Net Profit:"));
  EXPECT_NE(memberNet, portfolioNet) << "the pane kept the portfolio's figures";
  choose(QStringLiteral("portfolioCurve"), QString());
  EXPECT_EQ(summaryValue(QStringLiteral("Net Profit:")), portfolioNet);
}

// F1 right after a click on a tab of a sheet shows that page's section, and F1 in the File Open
// chooser the topic of opening files.
TEST_F(Seams, F1ShowsTheTopicOfThePageOrChooserInUse) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  for (const QString& page : {QStringLiteral("Account Settings"), QStringLiteral("Options")}) {
    SCOPED_TRACE(page.toStdString());
    HelpShown shown;
    modals.expect(QStringLiteral("SetupDialog"), [&](QWidget& d) {
      ShowPage(d, page);
      shown = helpOfFocus(d, page);
      Click(d, QStringLiteral("Cancel"));
    });
    press(QKeySequence(Qt::Key_F2));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
    EXPECT_EQ(shown.title, QStringLiteral("QVX Help - Analysis Setup"));
    EXPECT_TRUE(shown.atSection) << shown.where.toStdString();
  }

  HelpShown shown;
  modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) {
    shown = helpOfFocus(d, QStringLiteral("Opening files"));
    static_cast<QDialog&>(d).reject();
  });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(shown.title, QStringLiteral("QVX Help - Files and Documents"));
  EXPECT_TRUE(shown.atSection) << shown.where.toStdString();
}

// A box or file dialog a sheet asks for sits over that sheet, so that the window manager keeps
// the sheet above the main window while the box is up.
TEST_F(Seams, BoxesFromASheetBelongToTheSheet) {
  const auto expectOver = [](QWidget& box, QWidget* sheet) {
    EXPECT_EQ(box.parentWidget(), sheet) << Describe(box).toStdString();
    ASSERT_TRUE(box.windowHandle() && sheet->windowHandle());
    EXPECT_EQ(box.windowHandle()->transientParent(), sheet->windowHandle()) << Describe(box).toStdString();
  };

  // A field that does not read, and OK.
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  bool boxShown = false;
  modals.expect(QStringLiteral("SetupDialog"), [&](QWidget& sheet) {
    ShowPage(sheet, QStringLiteral("Account Settings"));
    TypeInto(sheet.findChild<QLineEdit*>(QStringLiteral("limitEdit")), QStringLiteral("0"));
    modals.expect(QStringLiteral("QMessageBox"), [&](QWidget& box) {
      boxShown = true;
      expectOver(box, &sheet);
      Click(box, QStringLiteral("OK"));
    });
    Click(sheet, QStringLiteral("OK"));
    Settle();
    EXPECT_TRUE(sheet.isVisible()) << "the sheet closed with a value that does not read";
    Click(sheet, QStringLiteral("Cancel"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_TRUE(boxShown);
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  quit();

  // Portfolio Setup's "Add Market System(s)...".
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  bool chooserShown = false;
  modals.expect(QStringLiteral("PortSetupDlg"), [&](QWidget& sheet) {
    modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& chooser) {
      chooserShown = true;
      expectOver(chooser, &sheet);
      static_cast<QDialog&>(chooser).reject();
    });
    Click(sheet, QStringLiteral("addButton"));
    Settle();
    Click(sheet, QStringLiteral("Cancel"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_TRUE(chooserShown);
}

// A start-up message about one document while others open: the start-up picture stays behind
// it but never takes the keyboard, neither while the message is up nor once it has gone, when a
// window manager hands the keyboard to the topmost window left, which is the picture.
TEST_F(Seams, TheSplashNeverTakesTheKeyboardFromAStartUpMessage) {
  const QString damaged = path(QStringLiteral("damaged.qvx"));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a document");
  }
  AppSettings::setOpenDocuments({damaged, example(QStringLiteral("es-futures.qvx"))}, 1);
  const auto splash = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("splashWindow") && w->isVisible()) return w;
    return nullptr;
  };
  const auto splashHasKeyboard = [&] {
    QWidget* s = splash();
    return s && s->windowHandle() && QGuiApplication::focusWindow() == s->windowHandle();
  };
  QStringList taken;
  bool messageShown = false;
  const QMetaObject::Connection watch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [&] {
    if (messageShown && splashHasKeyboard()) taken << QStringLiteral("the splash took the keyboard");
  });
  bool splashUp = false;
  modals.expect(QStringLiteral("Data not read"), [&](QWidget& box) {
    messageShown = true;
    splashUp = splash() != nullptr;
    Click(box, QStringLiteral("OK"));
    Settle(100);
    // The window manager gives the keyboard to the topmost window that is left.
    if (QWidget* s = splash()) s->windowHandle()->requestActivate();
    Settle(100);
    if (splashHasKeyboard()) taken << QStringLiteral("the splash holds the keyboard after the message");
  });
  const bool started = start();
  QObject::disconnect(watch);
  ASSERT_TRUE(started);
  EXPECT_TRUE(splashUp) << "the scenario needs the splash up while the message shows";
  EXPECT_TRUE(taken.isEmpty()) << taken.join(QStringLiteral("; ")).toStdString();

  // Keys typed now reach the document.
  modals.expect(QStringLiteral("QFileDialog"), [](QWidget& d) { static_cast<QDialog&>(d).reject(); });
  QWindow* keyboard = QGuiApplication::focusWindow();
  ASSERT_TRUE(keyboard);
  QTest::keyClick(keyboard, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000)) << "Ctrl+E opened no export";
}

}  // namespace
}  // namespace scenario
