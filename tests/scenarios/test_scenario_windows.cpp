// The document windows, the chart toolbar and the commands around them, driven as a user does.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>
#include <QTabBar>
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/summarypane.h"
#include "framework/appsettings.h"
#include "framework/view.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

class Windows : public Scenario {
 protected:
  // Opens a document through File > Open and its file dialog.
  void openThroughMenu(const QString& file) {
    const qsizetype before = documentWindows().size();
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    EXPECT_TRUE(WaitUntil([&] { return documentWindows().size() == before + 1; })) << file.toStdString();
  }
  QString windowList() const {
    QString text;
    for (ChildFrame* f : documentWindows())
      text += QStringLiteral("%1 %2x%3 %4%5; ").arg(f->windowTitle()).arg(f->width()).arg(f->height())
                  .arg(f->isVisible() ? "shown" : "hidden").arg(f == activeWindow() ? " active" : "");
    return text;
  }
  // Clicks the tab of the document window at `index`.
  void activateTab(int index) {
    auto* bar = area()->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    Settle();
  }
  // The active document window fills the tab area and shows a drawn chart.
  void expectActiveWindowShown(const QString& title) {
    ChildFrame* w = activeWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMaximized());
    const QSize viewport = area()->viewport()->size();
    EXPECT_GE(w->width(), viewport.width() - 4) << "window " << w->width() << " x " << w->height();
    EXPECT_GE(w->height(), viewport.height() - 4) << "window " << w->width() << " x " << w->height();
    EXPECT_GT(Colours(chartPixels()), 4) << "no chart drawn";
  }
};

TEST_F(Windows, AFirstRunShowsGettingStartedThenTheEmptyDocument) {
  bool shown = false;
  modals.expect(QStringLiteral("IntroHelpDlg"), [&](QWidget& d) {
    shown = true;
    static_cast<QDialog&>(d).reject();
  });
  ASSERT_TRUE(start({}, true));
  EXPECT_TRUE(shown);
  ASSERT_EQ(documentWindows().size(), 1);
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_TRUE(activeWindow()->isMaximized());
}

TEST_F(Windows, ClosingOneDocumentLeavesTheOthersFillingTheArea) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  openThroughMenu(path(QStringLiteral("cl-crude.qvx")));
  openThroughMenu(path(QStringLiteral("futures-portfolio.qvxport")));
  ASSERT_EQ(documentWindows().size(), 3);

  // File > Close on the active one. The examples record where they found their files, so a
  // copy elsewhere asks to be saved.
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 2; }));
  Settle(100);
  expectActiveWindowShown(QStringLiteral("cl-crude.qvx"));

  // The tab's close button on the other.
  auto* bar = area()->findChild<QTabBar*>();
  ASSERT_TRUE(bar);
  auto* closeButton = bar->tabButton(1, QTabBar::RightSide);
  ASSERT_TRUE(closeButton);
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  QTest::mouseClick(closeButton, Qt::LeftButton, {}, closeButton->rect().center());
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 1; })) << windowList().toStdString();
  Settle(100);
  expectActiveWindowShown(QStringLiteral("es-futures.qvx"));
}

TEST_F(Windows, WindowsDialogClosesTheChosenWindowAndKeepsTheRest) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  openThroughMenu(path(QStringLiteral("cl-crude.qvx")));
  modals.expect(QStringLiteral("WindowsDlg"), [](QWidget& d) {
    auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("windowList"));
    ASSERT_TRUE(list);
    // The active window, the second.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    Click(d, QStringLiteral("Close Window(s)"));
    Click(d, QStringLiteral("OK"));
  });
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  chooseMenu({QStringLiteral("Window"), QStringLiteral("Windows...")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 1; }));
  Settle(100);
  expectActiveWindowShown(QStringLiteral("es-futures.qvx"));
}


// The results windows and equity table belong to the document they show: closing its last
// window, by File > Close too (which closes every window of the document at once), takes them
// along instead of leaving the figures of a document that is gone.
TEST_F(Windows, ClosingTheLastDocumentTakesItsResultsWindows) {
  for (const QString& name : {QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(start({example(name)}));
    chooseMenu({QStringLiteral("View"), QStringLiteral("Performance Results")});
    chooseMenu({QStringLiteral("View"), QStringLiteral("Equity Table")});
    chooseMenu({QStringLiteral("Window"), QStringLiteral("New Window")});
    auto shown = [] {
      QStringList titles;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle().startsWith(QStringLiteral("Performance Results")) ||
                               w->windowTitle().startsWith(QStringLiteral("Equity Table"))))
          titles << w->windowTitle();
      return titles;
    };
    ASSERT_EQ(shown().size(), 2) << shown().join(QStringLiteral("; ")).toStdString();
    modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
    ASSERT_TRUE(WaitUntil([&] { return documentWindows().isEmpty(); }));
    EXPECT_TRUE(WaitUntil([&] { return shown().isEmpty(); }, 1000)) << shown().join(QStringLiteral("; ")).toStdString();
    quit();
  }
}

// At the size the program first opens with, the toolbars and the summary show all they hold.
TEST_F(Windows, TheFirstWindowShowsEveryControlAndFigureWhole) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  Settle(200);
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs the desktop's screen";
  auto* bar = qobject_cast<ChartToolBar*>(frame()->chartToolBar());
  for (QWidget* control : {static_cast<QWidget*>(bar->recalculate()), static_cast<QWidget*>(bar->endDate())})
    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString() << " is in the overflow menu";
  for (QComboBox* combo : {bar->equityType(), bar->plotType(), bar->plotScale()})
    EXPECT_GE(combo->width(), combo->sizeHint().width()) << combo->currentText().toStdString() << " is cut off";
  auto* pane = qobject_cast<SummaryPane*>(frame()->summaryPane());
  QTreeWidget* tree = pane->tree();
  int shown = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->text(1).isEmpty()) continue;
    ++shown;
    const QRect value = tree->visualItemRect(*it);
    const int needed = tree->columnViewportPosition(1) + tree->fontMetrics().horizontalAdvance((*it)->text(1));
    EXPECT_LE(needed, tree->viewport()->width()) << (*it)->text(0).toStdString() << " " << (*it)->text(1).toStdString()
                                                 << " is cut off at " << value.width();
  }
  EXPECT_GT(shown, 10);
}

// A message at start-up sits over a drawn splash picture, not a black box.
TEST_F(Windows, AStartUpMessageSitsOverADrawnSplash) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "reads the screen";
  const QString damaged = path(QStringLiteral("damaged.qvx"));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a document");
  }
  AppSettings::setOpenDocuments({damaged}, 0);
  int splashColours = -1;
  modals.expect(QStringLiteral("Data not read"), [&](QWidget& box) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != QStringLiteral("splashWindow") || !w->isVisible()) continue;
      const QRect r = w->frameGeometry();
      splashColours = Colours(w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage());
    }
    Click(box, QStringLiteral("OK"));
  });
  ASSERT_TRUE(start());
  ASSERT_GE(splashColours, 0) << "no splash shown";
  EXPECT_GT(splashColours, 4) << "the splash is not drawn";
}

// Export Analysis Report proposes a report named after the document in its folder and writes
// what the summary shows.
TEST_F(Windows, ExportProposesTheDocumentsNameBesideIt) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  QString proposed;
  modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) {
    auto* fileDialog = qobject_cast<QFileDialog*>(&d);
    ASSERT_TRUE(fileDialog);
    proposed = QDir(fileDialog->directory().absolutePath()).filePath(d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
    AnswerFileDialog(d, {path(QStringLiteral("es-futures.txt"))});
  });
  press(QKeySequence(QStringLiteral("Ctrl+E")));
  EXPECT_EQ(proposed, QDir(dir.path()).filePath(QStringLiteral("es-futures report.txt")));
  QFile report(path(QStringLiteral("es-futures.txt")));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << "no report written";
  const QString text = QString::fromUtf8(report.readAll());
  const QString net = summaryValue(QStringLiteral("Net Profit:"));
  ASSERT_FALSE(net.isEmpty());
  EXPECT_TRUE(text.contains(net)) << net.toStdString();
}

// Trades > Export proposes "<document> trades.txt" beside the document, never the hidden ".txt".
TEST_F(Windows, TradesExportProposesTheDocumentsTradesFile) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  QString proposed, title;
  modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) {
    auto* fileDialog = qobject_cast<QFileDialog*>(&d);
    ASSERT_TRUE(fileDialog);
    title = d.windowTitle();
    proposed = QDir(fileDialog->directory().absolutePath()).filePath(d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
    AnswerCautiously(d);
  });
  press(QKeySequence(QStringLiteral("Ctrl+Alt+X")));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(title, QStringLiteral("Export Trades: es-futures.qvx"));
  EXPECT_EQ(proposed, QDir(dir.path()).filePath(QStringLiteral("es-futures trades.txt")));
}

// File > Open starts with a filter that shows every kind of file it opens: documents, older
// portfolios and trade files. The narrower filters are still there to choose.
TEST_F(Windows, OpenShowsEveryKindOfFileItReads) {
  ASSERT_TRUE(start());
  const QStringList kinds = {"a.qvx", "b.qvxport", "c.zvt", "d.csv", "e.txt", "f.xml"};
  QDir folder(dir.path());
  ASSERT_TRUE(folder.mkdir(QStringLiteral("kinds")));
  folder.cd(QStringLiteral("kinds"));
  for (const QString& name : kinds) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QStringList shown, filters;
  modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) {
    auto* fileDialog = qobject_cast<QFileDialog*>(&d);
    ASSERT_TRUE(fileDialog);
    filters = fileDialog->nameFilters();
    fileDialog->setDirectory(folder.absolutePath());
    auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    auto names = [list] {
      QStringList out;
      const QModelIndex root = list->rootIndex();
      for (int r = 0; r < list->model()->rowCount(root); ++r) out << list->model()->index(r, 0, root).data().toString();
      out.sort();
      return out;
    };
    WaitUntil([&] { return names().size() >= kinds.size(); }, 3000);
    Settle(100);
    shown = names();
    AnswerCautiously(d);
  });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(shown, kinds);
  ASSERT_FALSE(filters.isEmpty());
  for (const char* narrower : {"QVX Files (*.qvx *.qvxport)", "Market System Files (*.qvx)",
                               "Portfolio Files (*.qvxport *.zvt)", "Trade Files (*.txt *.csv *.xml)"})
    EXPECT_TRUE(filters.mid(1).contains(QString::fromLatin1(narrower))) << narrower;
}

// The documents open at the end of one run come back at the next start.
TEST_F(Windows, DocumentsComeBackAfterSaveAndQuit) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  openThroughMenu(path(QStringLiteral("futures-portfolio.qvxport")));
  ASSERT_EQ(documentWindows().size(), 2);
  // Save both (the copies record where they are now), then quit.
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save")});
  activateTab(0);
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save")});
  const QString net = summaryValue(QStringLiteral("Net Profit:"));
  quit();
  ASSERT_FALSE(frame()) << "the program did not end";

  ASSERT_TRUE(start());
  QStringList titles;
  for (ChildFrame* f : documentWindows()) titles << f->windowTitle();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}));
  EXPECT_EQ(activeWindow()->windowTitle(), QStringLiteral("es-futures.qvx"));
  EXPECT_EQ(summaryValue(QStringLiteral("Net Profit:")), net);
  expectActiveWindowShown(QStringLiteral("es-futures.qvx"));
}

}  // namespace
}  // namespace scenario
