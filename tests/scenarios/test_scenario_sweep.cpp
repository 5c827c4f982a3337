// Every menu command and toolbar button, on the empty document of a first start, on a market
// system, on a portfolio and once the last document is closed, chosen as a user chooses them and answered as a cautious user
// answers: Cancel, No, Close, OK on a plain message. After each, the program still runs, its
// document window still fills the area, and the user has seen exactly what the table says the
// command shows: a command that shows nothing, or changes what it should leave alone, fails.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiArea>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "framework/helpkeys.h"
#include "framework/view.h"
#include "platform/commandids.h"
#include "platform/commandtable.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// What a user sees a command do; a command shows one or more of these and nothing else.
enum Sees : unsigned {
  kNothing = 0,       // rightly nothing (see the row)
  kModal = 1u << 0,   // a modal window, answered cautiously
  kWindow = 1u << 1,  // a window of its own beside the main window (closed again by the sweep)
  kChart = 1u << 2,   // the chart is drawn differently
  kLayout = 1u << 3,  // the main window shows or hides a part of itself; chosen again, it is back
  kLook = 1u << 4,    // the main window is drawn in another style
  kPointer = 1u << 5, // the pointer over the chart changes: the chart waits for the mouse
  kHelpMode = 1u << 6,  // the next click shows help
  kNewWindow = 1u << 7, // another document window opens
  kCloses = 1u << 8,    // the document window closes
  kWritten = 1u << 9,   // the document's file is written
  kFigures = 1u << 10,  // the summary's figures change, as the command asks
  kCopied = 1u << 11,   // the clipboard holds a picture of the chart
  kOff = 1u << 12,      // the item is disabled or absent on this kind of document
};
constexpr unsigned operator|(Sees a, Sees b) { return unsigned(a) | unsigned(b); }

QString describe(unsigned sees) {
  static const char* names[] = {"modal", "window", "chart", "layout", "look", "pointer", "help mode",
                                "new window", "closes", "written", "figures", "copied", "off"};
  QStringList list;
  for (int i = 0; i < 13; ++i)
    if (sees & (1u << i)) list << QString::fromLatin1(names[i]);
  return list.isEmpty() ? QStringLiteral("nothing") : list.join(QStringLiteral(", "));
}

enum Kind { kEmpty, kMarket, kPortfolio, kNoDocument };
const char* kKindNames[] = {"the empty document", "a market system", "a portfolio", "no document"};


// What the user sees at one moment.
struct Look {
  bool running = false;
  int documents = 0;
  bool filled = false;
  QStringList figures;
  QImage chart;
  QImage mainWindow;
  QList<QWidget*> windows;
  Qt::CursorShape pointer = Qt::ArrowCursor;
  QDateTime written;
  qint64 clipboard = 0;
};

}  // namespace

class Sweep : public Scenario {
 public:
  void sweep(Kind kind);
  // What the user does before a command that needs it.
  void typeLastTrade() {
    auto* bar = qobject_cast<ChartToolBar*>(frame()->chartToolBar());
    TypeInto(bar->lastTrade(), QStringLiteral("100"));
  }
  void runMonteCarlo() {
    modals.expect(QStringLiteral("Monte Carlo Results"), [](QWidget& d) { static_cast<QDialog&>(d).reject(); });
    press(QKeySequence(Qt::Key_F4));
    WaitUntil([this] { return modals.finished(); }, 30000);
  }
  // The first method of the market system's "Position Sizing" list that sizes trades.
  void chooseSizingMethod() {
    modals.expect(QStringLiteral("PosSizeDialog"), [](QWidget& d) {
      auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("methodList"));
      ASSERT_TRUE(list);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
      Click(d, QStringLiteral("OK"));
    });
    chooseMenu({QStringLiteral("Analysis"), QStringLiteral("Position Sizing...")});
    EXPECT_NE(summaryValue(QStringLiteral("Position Sizing:")), QStringLiteral("None"));
  }
  void optimizeSizing() {
    chooseSizingMethod();
    chooseMenu({QStringLiteral("Analysis"), QStringLiteral("Optimize Position Sizing...")});
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Optimize Position Sizing"))) window = w;
    ASSERT_TRUE(window) << "no optimisation window";
    Click(*window, QStringLiteral("Optimize"));
    EXPECT_TRUE(WaitUntil([window] { return Button(*window, QStringLiteral("View Full Results"))->isEnabled(); }, 60000));
    Click(*window, QStringLiteral("Close"));
    Settle();
  }
  // A change the document keeps: a plot type chosen and chosen back.
  void changeDocument() {
    auto* bar = qobject_cast<ChartToolBar*>(frame()->chartToolBar());
    Choose(bar->plotType(), QStringLiteral("Plot by Month"));
    Choose(bar->plotType(), QStringLiteral("Plot by Trade"));
  }
  // The trading platform wrote the trades file again, without its last trade.
  void dropLastTradeFromFile() {
    QFile file(path(QStringLiteral("es-futures-default.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll().trimmed();
    file.close();
    text.truncate(text.lastIndexOf('\n') + 1);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

 protected:
  Look look() {
    Settle(100);
    Look s;
    s.running = frame() && frame()->isVisible();
    if (!s.running) return s;
    s.documents = int(documentWindows().size());
    ChildFrame* w = activeWindow();
    s.filled = w && w->isVisible() && w->width() >= area()->viewport()->width() - 4 &&
               w->height() >= area()->viewport()->height() - 4 && !chartPixels().isNull();
    for (const char* label : {"Net Profit:", "Number of Trades:", "Final Equity:", "Max. Drawdown (%):"})
      s.figures << summaryValue(QString::fromLatin1(label));
    s.chart = chartPixels();
    s.mainWindow = frame()->grab().toImage();
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible() && t != frame() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip &&
          t->windowType() != Qt::SplashScreen)
        s.windows << t;
    if (View* v = w ? w->activeView() : nullptr) s.pointer = v->cursor().shape();
    if (!m_file.isEmpty()) s.written = QFileInfo(m_file).lastModified();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    s.clipboard = clip && clip->hasImage() ? qvariant_cast<QImage>(clip->imageData()).cacheKey() : 0;
    return s;
  }
  // Starts on fresh copies of the examples.
  void startAt(Kind kind) {
    for (const QFileInfo& copy : QDir(dir.path()).entryInfoList(QDir::Files)) QFile::remove(copy.filePath());
    m_file = kind == kMarket      ? example(QStringLiteral("es-futures.qvx"))
             : kind == kPortfolio ? example(QStringLiteral("futures-portfolio.qvxport"))
                                  : QString();
    ASSERT_TRUE(start(m_file.isEmpty() ? QStringList() : QStringList{m_file}));
    Settle(200);
    // What is left once the user has closed the last document.
    if (kind == kNoDocument) {
      chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
      ASSERT_TRUE(WaitUntil([this] { return documentWindows().isEmpty(); }));
    }
    // The splash goes after a while; it is no window a command opened.
    WaitUntil([] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->windowType() == Qt::SplashScreen && t->isVisible()) return false;
      return true;
    });
  }
  // A fresh start after a command that changed the document or its windows; nothing is saved.
  void restart(Kind kind) {
    modals.answerOthers([](QWidget& d) {
      if (Button(d, QStringLiteral("No")))
        Click(d, QStringLiteral("No"));
      else
        AnswerCautiously(d);
    });
    quit();
    modals.answerOthers(AnswerCautiously);
    ASSERT_FALSE(frame()) << "the program did not end";
    startAt(kind);
  }
  // Whether the item was chosen; false when it is disabled.
  bool choose(const QStringList& path) {
    if (path.front() != QStringLiteral("tool")) return chooseMenuIfEnabled(path);
    QToolButton* button = toolButton(path.back());
    frame()->updateCommandUi();
    if (!button || !button->isEnabled()) return false;
    EXPECT_TRUE(button->isVisible()) << path.back().toStdString() << " is in the toolbar's overflow";
    if (!button->isVisible()) return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    Settle();
    return true;
  }
  QToolButton* toolButton(const QString& name) const {
    for (QToolBar* bar : frame()->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)); b && buttonName(a, b) == name) return b;
    return nullptr;
  }
  static QString buttonName(QAction* a, QToolButton* b) {
    if (!a->toolTip().isEmpty() && a->toolTip() != a->text().remove(QLatin1Char('&'))) return a->toolTip();
    return b->text().remove(QLatin1Char('&'));
  }
  // Every item a user can choose: the menus' items, then the toolbars' buttons.
  QList<QStringList> everyItem() const {
    QList<QStringList> items = menuPaths();
    for (QToolBar* bar : frame()->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) items.append({QStringLiteral("tool"), buttonName(a, b)});
    return items;
  }
  // The command an item stands for; 0 for an item that is no command.
  int commandIdOf(const QStringList& path) const {
    QAction* found = nullptr;
    if (path.front() == QStringLiteral("tool")) {
      if (QToolButton* b = toolButton(path.back())) found = b->defaultAction();
    } else {
      QList<QAction*> actions = frame()->menuBar()->actions();
      for (const QString& name : path) {
        found = nullptr;
        for (QAction* a : actions)
          if (!found && !a->isSeparator() && a->text().remove(QLatin1Char('&')) == name) found = a;
        if (!found) return 0;
        if (found->menu()) actions = found->menu()->actions();
      }
    }
    bool ok = false;
    const int id = found ? found->data().toInt(&ok) : 0;
    return ok ? id : 0;
  }
  static QString commandOf(const QStringList& path) {
    if (path.front() == QStringLiteral("Window") && path.back().contains(QRegularExpression(QStringLiteral("^\\d+ "))))
      return QStringLiteral("<window>");
    return path.back();
  }
  // What the user saw between two looks.
  unsigned seen(const Look& before, const Look& after) const {
    unsigned s = 0;
    if (!modals.answered().isEmpty()) s |= kModal;
    for (QWidget* w : after.windows)
      if (!before.windows.contains(w)) s |= kWindow;
    if (after.documents > before.documents) s |= kNewWindow;
    if (after.documents < before.documents) s |= kCloses;
    if (after.documents == before.documents && ChangedShare(before.chart, after.chart) > 0.001) s |= kChart;
    // Another document window shows its own figures.
    if (after.figures != before.figures && after.documents == before.documents) s |= kFigures;
    if (after.pointer != before.pointer) s |= kPointer;
    if (InContextHelp()) s |= kHelpMode;
    if (after.written != before.written) s |= kWritten;
    if (after.clipboard != before.clipboard) s |= kCopied;
    return s;
  }

  QString m_file;
};

namespace {

using Prepare = void (Sweep::*)();

struct Row {
  int command;          // the command's id (platform/commandtable.h); 0 for an item that is no command
  const char* label;    // for an item that is no command: its text without "&", or the tool button's text
  unsigned sees[4];     // on the empty document, a market system, a portfolio, no document
  Prepare prepare = nullptr;  // what the user does first, when the command needs it
};

// Every command of the command table that a menu or the main toolbar shows, and the items that
// are no commands. A command has one row wherever it is shown: its menu item and its button
// show the same. Exit and the recent files are not chosen: the one ends the program, the
// others open documents of another session. The window list's entries are "<window>".
const Row kTable[] = {
    // File
    {cmd::FileNewMarketSystem, "", {kNewWindow, kNewWindow, kNewWindow, kNewWindow}},
    {cmd::FileNewPortfolio, "", {kNewWindow, kNewWindow, kNewWindow, kNewWindow}},
    {cmd::FileNewSameType, "", {kNewWindow, kNewWindow, kNewWindow, kNewWindow}},
    {cmd::FileOpen, "", {kModal, kModal, kModal, kModal}},
    // The examples' copies record where their trade files were, so they ask to be saved.
    {cmd::FileClose, "", {kCloses, kModal, kModal, kOff}},
    {cmd::FileSave, "", {kOff, kWritten, kWritten, kOff}, &Sweep::changeDocument},
    {cmd::FileSaveAs, "", {kModal, kModal, kModal, kOff}},
    {cmd::ExportReport, "", {kOff, kModal, kModal, kOff}},
    {cmd::FilePrint, "", {kModal, kModal, kModal, kOff}},
    {cmd::FilePrintPreview, "", {kModal, kModal, kModal, kOff}},
    {cmd::FilePrintSetup, "", {kModal, kModal, kModal, kModal}},
    {cmd::FileProperties, "", {kOff, kModal, kModal, kOff}},
    {cmd::AppExit, "", {kOff, kOff, kOff, kOff}},  // never chosen
    {cmd::EditCopy, "", {kCopied, kCopied, kCopied, kOff}},
    // View
    {cmd::ViewEquityTable, "", {kOff, kWindow, kOff, kOff}},
    {cmd::ViewPortEquityTable, "", {kOff, kOff, kWindow, kOff}},
    {cmd::ViewPerformanceResults, "", {kOff, kWindow, kOff, kOff}},
    {cmd::ViewPortPerformanceResults, "", {kOff, kOff, kWindow, kOff}},
    {cmd::MonteCarloResults, "", {kOff, kModal, kModal, kOff}, &Sweep::runMonteCarlo},
    {cmd::OptimizationResults, "", {kOff, kModal, kOff, kOff}, &Sweep::optimizeSizing},
    {cmd::RandomizeTrades, "", {kOff, kChart, kChart, kOff}},
    {cmd::RestoreOrder, "", {kOff, kChart, kChart, kOff}},
    {cmd::ZoomIn, "", {kOff, kPointer, kPointer, kOff}},
    {cmd::ZoomOut, "", {kOff, kPointer, kPointer, kOff}},  // ends the zoom mode Zoom In began
    {cmd::FormatChart, "", {kModal, kModal, kModal, kOff}},
    {cmd::EquityCurveSelection, "", {kOff, kOff, kModal, kOff}},
    {cmd::HelpGettingStarted, "", {kModal, kModal, kModal, kOff}},
    {cmd::ViewToolbar, "", {kLayout, kLayout, kLayout, kLayout}},
    {cmd::ViewSummaryPane, "", {kLayout, kLayout, kLayout, kOff}},
    {cmd::ViewStatusBar, "", {kLayout, kLayout, kLayout, kLayout}},
    {cmd::ViewCustomize, "", {kModal, kModal, kModal, kModal}},
    {cmd::AppLookWin2000, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookOfficeXP, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookWinXP, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookOffice2003, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookVS2005, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookBlue, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookBlack, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookSilver, "", {kLook, kLook, kLook, kLook}},
    {cmd::AppLookAqua, "", {kLook, kLook, kLook, kLook}},
    // Trades (market systems)
    {cmd::DataSource, "", {kModal, kModal, kOff, kOff}},
    {cmd::EditAddTrades, "", {kModal, kModal, kOff, kOff}},
    {cmd::ImportTrades, "", {kModal, kModal, kOff, kOff}},
    {cmd::ExportTrades, "", {kOff, kModal, kOff, kOff}},
    {cmd::TradesFromStatistics, "", {kModal, kModal, kOff, kOff}},
    {cmd::TradeRisks, "", {kOff, kModal, kOff, kOff}},
    {cmd::ClearAllTrades, "", {kOff, kModal, kOff, kOff}},  // asks first; the cautious user says No
    {cmd::ReloadFromFile, "", {kOff, kFigures | kChart, kOff, kOff}, &Sweep::dropLastTradeFromFile},
    // Analysis (market systems)
    {cmd::Setup, "", {kModal, kModal, kOff, kOff}},
    {cmd::PositionSizing, "", {kModal, kModal, kOff, kOff}},
    {cmd::DependencyRules, "", {kOff, kModal, kOff, kOff}},
    {cmd::MonteCarloAnalysis, "", {kOff, kModal | kChart, kOff, kOff}},  // results, and bands drawn
    {cmd::ParameterStudies, "", {kOff, kModal, kOff, kOff}},
    // Needs a sizing method to optimise.
    {cmd::OptimizePositionSizing, "", {kOff, kWindow, kOff, kOff}, &Sweep::chooseSizingMethod},
    {cmd::TradeSize, "", {kModal, kModal, kOff, kOff}},
    // Portfolio
    {cmd::PortfolioSetup, "", {kOff, kOff, kModal, kOff}},
    {cmd::PortfolioPositionSizing, "", {kOff, kOff, kModal, kOff}},
    {cmd::PortfolioDependencyRules, "", {kOff, kOff, kModal, kOff}},
    {cmd::PortfolioMonteCarlo, "", {kOff, kOff, kModal | kChart, kOff}},
    // The example portfolio's members use no method that can be optimised.
    {cmd::PortfolioOptimize, "", {kOff, kOff, kOff, kOff}},
    {cmd::PortfolioTradeSize, "", {kOff, kOff, kModal, kOff}},
    {cmd::PortfolioReload, "", {kOff, kOff, kFigures | kChart, kOff}, &Sweep::dropLastTradeFromFile},
    // Window
    // The document windows share one tab group (see README.md).
    {cmd::WindowNewHorzTabGroup, "", {kOff, kOff, kOff, kOff}},
    {cmd::WindowNewVertTabGroup, "", {kOff, kOff, kOff, kOff}},
    {cmd::WindowNew, "", {kNewWindow, kNewWindow, kNewWindow, kOff}},
    {cmd::WindowSplit, "", {kLayout, kLayout, kLayout, kOff}},
    {cmd::WindowManager, "", {kModal, kModal, kModal, kOff}},
    {0, "<window>", {kNothing, kNothing, kNothing, kOff}},  // the only window, already active
    // Help
    {cmd::HelpFinder, "", {kWindow, kWindow, kWindow, kWindow}},
    {cmd::AppAbout, "", {kModal, kModal, kModal, kModal}},
    {cmd::ContextHelp, "", {kHelpMode, kHelpMode, kHelpMode, kHelpMode}},
    // The chart toolbar's button; its labels are no buttons.
    {0, "Recalculate", {kOff, kFigures | kChart, kFigures | kChart, kOff}, &Sweep::typeLastTrade},
    {0, "Trades:", {kOff, kOff, kOff, kOff}},
    {0, "to", {kOff, kOff, kOff, kOff}},
};

const Row* rowOf(int command, const QString& label) {
  for (const Row& r : kTable)
    if (command ? r.command == command : QLatin1String(r.label) == label) return &r;
  return nullptr;
}

// Whether a user meets the command in a menu or on the main toolbar.
bool Shown(const commands::Command& c) { return c.action && (*c.caption || c.toolbar); }

}  // namespace

void Sweep::sweep(Kind kind) {
  SCOPED_TRACE(kKindNames[kind]);
  modals.answerOthers(AnswerCautiously);
  ASSERT_NO_FATAL_FAILURE(startAt(kind));
  const QList<QStringList> items = everyItem();
  for (const QStringList& path : items) {
    const QString command = commandOf(path);
    const std::string where = path.join(QStringLiteral(" > ")).toStdString();
    if (path.front() == QStringLiteral("File") && (command == QStringLiteral("Exit") || path.contains(QStringLiteral("Recent File"))))
      continue;
    const Row* row = rowOf(commandIdOf(path), command);
    if (!row) {
      ADD_FAILURE() << where << " is a command the sweep does not know";
      continue;
    }
    // The offscreen screen is too small for the toolbars: what they hide is driven on the desktop's.
    if (QToolButton* b = path.front() == QStringLiteral("tool") ? toolButton(path.back()) : nullptr;
        b && !b->isVisible() && QGuiApplication::platformName() != QStringLiteral("xcb"))
      continue;
    const unsigned expected = row->sees[kind];
    const bool prepared = row->prepare && !(expected & kOff);
    if (prepared) (this->*row->prepare)();
    const Look before = look();
    modals.clearAnswered();
    if (!choose(path)) {
      EXPECT_TRUE(expected & kOff) << where << " is disabled";
      if (prepared) {
        ASSERT_NO_FATAL_FAILURE(restart(kind));
      }
      continue;
    }
    EXPECT_FALSE(expected & kOff) << where << " is enabled";
    // Long work ends before its effect is judged.
    WaitUntil([] {
      const QCursor* busy = QApplication::overrideCursor();
      return !QApplication::activeModalWidget() && (!busy || busy->shape() != Qt::WaitCursor);
    }, 60000);
    const Look after = look();
    ASSERT_TRUE(after.running) << where << " ended the program";
    unsigned saw = seen(before, after);
    // A part of the main window shown or hidden, or another look: the main window's picture.
    if (expected & (kLayout | kLook)) {
      saw &= ~kChart;
      if (ChangedShare(before.mainWindow, after.mainWindow) > 0.01) saw |= expected & (kLayout | kLook);
      if (expected & kLayout) {
        saw &= ~kFigures;  // the summary pane hidden shows no figures
        EXPECT_TRUE(choose(path)) << where << " cannot be chosen again";
        Settle(100);
        const Look back = look();
        EXPECT_LT(ChangedShare(before.mainWindow, back.mainWindow), 0.01) << where << " chosen again does not bring the window back";
        EXPECT_EQ(back.figures, before.figures) << where;
      }
    }
    EXPECT_EQ(describe(saw), describe(expected)) << where << "; dialogs: " << modals.answered().join(QStringLiteral("; ")).toStdString();
    if (!(saw & kCloses) && kind != kNoDocument) {
      EXPECT_TRUE(after.filled) << where << " left no document window filling the area";
    }
    // Back to the start: windows it opened closed, modes left, changes undone by a new start.
    for (QWidget* w : after.windows) {
      if (!before.windows.contains(w)) w->close();
    }
    if (InContextHelp()) press(QKeySequence(Qt::Key_Escape));
    if (saw & (kNewWindow | kCloses | kFigures) || (!after.filled && kind != kNoDocument) || prepared) {
      ASSERT_NO_FATAL_FAILURE(restart(kind));
    }
  }
}

// A command added to the table, to a menu or to the toolbar is swept as soon as it is there.
TEST(SweepTable, EveryCommandAUserMeetsHasItsRow) {
  for (const commands::Command& c : commands::All())
    if (Shown(c)) { EXPECT_TRUE(rowOf(c.id, QString())) << c.id << " " << c.caption << c.tip; }
  for (const Row& r : kTable)
    if (r.command) { EXPECT_TRUE(commands::Find(r.command) && Shown(*commands::Find(r.command))) << r.command; }
}

TEST_F(Sweep, EmptyStartUpDocument) { sweep(kEmpty); }
TEST_F(Sweep, MarketSystem) { sweep(kMarket); }
TEST_F(Sweep, Portfolio) { sweep(kPortfolio); }
TEST_F(Sweep, NoDocument) { sweep(kNoDocument); }

}  // namespace scenario
