// Help in the running program: every window opened through its command answers F1 (and its Help
// button) with its own topic, Shift+F1 and a click shows the topic of what was clicked, and F1 in
// the main window tells about the part that has the focus. The windows are opened on copies of the
// example documents, as a user opens them.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QTableView>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

#include "app/appfixture.h"
#include "app/menus.h"
#include "app/program.h"
#include "dialogs/datalabels.h"
#include "dialogs/tradesfileformatdlg.h"
#include "platform/commandids.h"
#include "framework/helpkeys.h"
#include "framework/helptopics.h"
#include "framework/helpwindow.h"
#include "framework/view.h"
#include "help/helpfixture.h"

using namespace helptest;

namespace {

// What a user's F1 reaches: the key goes to the window's focus widget while that window is the
// active one.
void PressF1(QWidget& window, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Showing and activating the window can move the focus to one of its children, so the focus
  // widget is asked for only after these calls and after the pending events have run.
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  // A window in which no child has taken the focus gets the key itself, so the target is never
  // null.
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QTest::keyClick(target, Qt::Key_F1, modifiers);
}

// Finds the first visible top-level window with this object name, or null. A hidden window of the
// same name is passed over, which lets callers also use a null result to show that a command
// opened nothing.
QWidget* VisibleTopLevel(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == objectName && w->isVisible()) return w;
  return nullptr;
}

// Chooses which of the fixture's two open documents is made active before a command runs.
enum class Kind { MarketSystem, Portfolio };

// One row of the window table: run `command` on the document of `kind`, then expect the window
// named `window` to show the help page titled `title`.
struct WindowCase {
  Kind kind;
  int command;
  const char* window;  // object name of the window the command opens
  const char* title;   // title of the help page a user expects for it
  // Puts the documents into a state the command needs. It is empty for most rows, so it has to be
  // tested before it is called.
  std::function<void(MarketSystemDocument&, PortfolioDocument&)> prepare = {};
};

// Keeps one market system and one portfolio open for each test. Answers to dialogs go into
// `dialogAnswers` under the dialog's object name: the handler gets the open dialog, works on it
// and returns the result code it ends with.
class HelpInTheProgram : public AppTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only leaves that helper; the macro makes it end SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(startBesideExampleCopies());
    // The cast gives null both when nothing was opened and when the document is of another type,
    // so the assertion below catches either.
    system = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(path(QStringLiteral("es-futures.qvx"))));
    portfolio = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(path(QStringLiteral("futures-portfolio.qvxport"))));
    ASSERT_TRUE(system && portfolio);
    QApplication::processEvents();
  }
  void TearDown() override {
    CloseHelp();
    // Tests write into the documents, so the flag is cleared on every open one and none is left
    // marked as changed.
    for (Document* d : app->docManager().documents()) d->setModifiedFlag(false);
  }

  // Brings the frame of `doc` to the front and makes the main window active, then checks that the
  // program agrees. The assertion ends only this method when it fails; the calling test goes on.
  void activate(Document* doc) {
    for (ChildFrame* f : frame()->frames())
      if (f->document() == doc) frame()->activateFrame(f);
    frame()->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(activeDoc(), doc);
  }

  // The title of the help page F1 shows in the window `name` that running `command` opens (and,
  // when the window has a Help button, the title that button shows in `buttonTitle`).
  QString titleOfF1In(int command, const char* name, QString* buttonTitle = nullptr) {
    // Stays empty until `ask` has run. That is how the code after the command knows whether the
    // handler already did the asking or the window has still to be looked for.
    QString title;
    const auto ask = [&](QWidget& w) {
      // With the help closed first, ShownTitle is empty unless this F1 opens it again, so a title
      // left from an earlier topic can't pass as the answer.
      CloseHelp();
      PressF1(w);
      title = ShownTitle();
      // The button is tried only when the window has one and the caller wants its title; otherwise
      // `*buttonTitle` is left as it was.
      if (auto* box = w.findChild<QDialogButtonBox*>(); box && box->button(QDialogButtonBox::Help) && buttonTitle) {
        CloseHelp();
        // The help was closed again just before, so the title read next comes from the button and
        // not from F1.
        box->button(QDialogButtonBox::Help)->click();
        *buttonTitle = ShownTitle();
      }
    };
    // Serves windows that run as dialogs: the asking is done while the dialog is open, and
    // Rejected then ends it without accepting anything. The handler refers to locals of this
    // method, so it must be erased before the method returns.
    dialogAnswers[name] = [&](QDialog& d) {
      ask(d);
      return int(QDialog::Rejected);
    };
    frame()->commandState(command);
    EXPECT_TRUE(frame()->runCommand(command)) << command;
    QApplication::processEvents();
    dialogAnswers.erase(name);
    if (title.isEmpty()) {
      // A window that stays open beside the main window.
      QWidget* w = VisibleTopLevel(QString::fromLatin1(name));
      // This text can't equal a page title, so the caller's comparison fails and names the window
      // that did not appear.
      if (!w) return QStringLiteral("(no window %1)").arg(QString::fromLatin1(name));
      ask(*w);
      // Several rows share an object name, such as EquityTableDialog. A window left open would be
      // found again in place of the one a later row opens.
      w->close();
      QApplication::processEvents();
    }
    return title;
  }

  // Both are set by SetUp. They are plain pointers to documents the program opened, and the
  // fixture does not delete them.
  MarketSystemDocument* system = nullptr;
  PortfolioDocument* portfolio = nullptr;
};

}  // namespace

// Runs every row of the table on the same two open documents, so whatever a `prepare` step changes
// is still there for the rows after it.
TEST_F(HelpInTheProgram, F1InEveryWindowShowsItsOwnTopicAndSoDoesItsHelpButton) {
  using K = Kind;
  // Switches the market system and the portfolio's first member to fixed-units sizing. Both
  // documents are changed, whichever of them the row is about.
  const auto sizedByFixedUnits = [](MarketSystemDocument& s, PortfolioDocument& p) {
    s.m_system.m_analysis.m_sizingMethod = kSizingFixedUnits;
    p.m_portfolio.m_memberMethod[0] = kSizingFixedUnits;
  };
  // Marks the stored optimization of the current sizing method as valid, without running one. The
  // slot is chosen by the method set at that moment, so a later change of method would point to
  // another slot.
  const auto optimised = [](MarketSystemDocument& s, PortfolioDocument&) {
    s.m_system.m_analysis.m_optimData[static_cast<std::size_t>(s.m_system.m_analysis.m_sizingMethod)].m_valid = 1;
  };
  // The object name alone does not decide the topic: QVXReportDlgNoTabs is expected to show "Monte
  // Carlo Results" for one command and "Optimization Results" for another.
  const WindowCase cases[] = {
      {K::MarketSystem, cmd::Setup, "SetupDialog", "Analysis Setup"},
      {K::MarketSystem, cmd::PositionSizing, "PosSizeDialog", "Position Sizing"},
      {K::MarketSystem, cmd::DependencyRules, "DependDialog", "Dependency Rules"},
      {K::MarketSystem, cmd::ParameterStudies, "ParamStudiesDialog", "Parameter Studies"},
      {K::MarketSystem, cmd::TradeSize, "TradeSizeDialog", "Trade Size"},
      {K::MarketSystem, cmd::FormatChart, "ViewFormatDialog", "Chart Format"},
      {K::MarketSystem, cmd::DataSource, "SetupTradesDlg", "Data Source"},
      {K::MarketSystem, cmd::EditAddTrades, "EditAddDialog", "Edit/Add Trades"},
      {K::MarketSystem, cmd::TradesFromStatistics, "MakeTradesDialog", "Create Trades From Statistics"},
      {K::MarketSystem, cmd::TradeRisks, "TradeRisksDialog", "Trade Risks"},
      {K::MarketSystem, cmd::MonteCarloAnalysis, "QVXReportDlgNoTabs", "Monte Carlo Results"},
      {K::MarketSystem, cmd::OptimizationResults, "QVXReportDlgNoTabs", "Optimization Results", optimised},
      {K::MarketSystem, cmd::OptimizePositionSizing, "OptimalPSDialog", "Optimize Position Sizing (Market System)",
       sizedByFixedUnits},
      {K::MarketSystem, cmd::ViewPerformanceResults, "SimResultsDialog", "Performance Results"},
      {K::MarketSystem, cmd::ViewEquityTable, "EquityTableDialog", "Equity Table"},
      {K::MarketSystem, cmd::FileProperties, "FilePropsDlg", "Document Properties"},
      {K::MarketSystem, cmd::WindowManager, "WindowsDlg", "Windows"},
      {K::MarketSystem, cmd::ViewCustomize, "CustomizeDlg", "Customize"},
      {K::MarketSystem, cmd::AppAbout, "CAboutDlg", "About QVX"},
      {K::MarketSystem, cmd::HelpGettingStarted, "IntroHelpDlg", "Getting Started Screen"},
      {K::MarketSystem, cmd::FilePrintSetup, "PrintSetup", "Printing"},
      {K::Portfolio, cmd::PortfolioSetup, "PortSetupDlg", "Portfolio Setup"},
      {K::Portfolio, cmd::PortfolioPositionSizing, "PortPSDialog", "Position Sizing (Portfolio)"},
      {K::Portfolio, cmd::PortfolioDependencyRules, "PortDepDialog", "Dependency Rules"},
      {K::Portfolio, cmd::PortfolioTradeSize, "PortTradeSize", "Trade Size (Portfolio)"},
      {K::Portfolio, cmd::EquityCurveSelection, "EqCurveSelectDlg", "Equity Curve Selection"},
      {K::Portfolio, cmd::PortfolioMonteCarlo, "QVXReportDlgNoTabs", "Monte Carlo Results"},
      {K::Portfolio, cmd::PortfolioOptimize, "PortOptPSDialog", "Optimize Position Sizing (Portfolio)", sizedByFixedUnits},
      {K::Portfolio, cmd::ViewPortPerformanceResults, "PortResultsDialog", "Performance Results (Portfolio)"},
      {K::Portfolio, cmd::ViewPortEquityTable, "EquityTableDialog", "Equity Table"},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.window);
    SCOPED_TRACE(c.title);
    if (c.prepare) c.prepare(*system, *portfolio);
    // The cast gives both branches of the conditional the common type Document*; the two document
    // classes have none by themselves.
    activate(c.kind == K::MarketSystem ? static_cast<Document*>(system) : portfolio);
    QString buttonTitle;
    EXPECT_EQ(titleOfF1In(c.command, c.window, &buttonTitle), QString::fromUtf8(c.title));
    // A window without a Help button leaves this empty, and then only its F1 is checked.
    if (!buttonTitle.isEmpty()) {
      EXPECT_EQ(buttonTitle, QString::fromUtf8(c.title)) << "Help button";
    }
  }
}

// Collects the title each inner dialog shows into `titles` and compares them all at the end.
// Handlers for inner dialogs must be in place before the outer command runs, because they are
// reached while the outer handler is still clicking.
TEST_F(HelpInTheProgram, TheDialogsOpenedFromDialogsHaveTheirOwnTopics) {
  activate(system);
  // Edit/Add Trades opens the single-trade editor and the date range; Import opens the layout.
  std::map<std::string, QString> titles;
  // Registers a handler that notes the F1 title under the dialog's name and then rejects the
  // dialog. It refers to `titles`, which has to outlive every dialog answered this way.
  const auto f1 = [&](const char* name) {
    dialogAnswers[name] = [&titles, name](QDialog& d) {
      CloseHelp();
      PressF1(d);
      titles[name] = ShownTitle();
      return int(QDialog::Rejected);
    };
  };
  f1("EditTradeDialog");
  f1("SetDateRangeDlg");
  dialogAnswers["EditAddDialog"] = [](QDialog& d) {
    d.show();
    // Each click opens an inner dialog, which its own handler from `f1` answers.
    d.findChild<QPushButton*>(QStringLiteral("addButton"))->click();
    d.findChild<QPushButton*>(QStringLiteral("dateRangeButton"))->click();
    return int(QDialog::Rejected);
  };
  frame()->runCommand(cmd::EditAddTrades);
  // The layout dialog of a trade file, and its label picker.
  {
    // This dialog is built directly instead of through a command. The block destroys it and its
    // picker before the portfolio is activated.
    TradeFileFormat layout;
    layout.SetDefault();
    TradesFileFormatDlg format({path(QStringLiteral("es-futures-default.csv")).toStdString(), layout, true, 0x0409,
                                0x0409});
    PressF1(format);
    titles["TradesFileFormatDlg"] = ShownTitle();
    CloseHelp();
    format.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    titles["TradesFileFormatDlg Help"] = ShownTitle();
    // The picker is a child of `format` but lives on the stack. Being declared later, it is
    // destroyed first, so the parent never tries to delete it.
    DataLabels picker({QStringLiteral("Symbol"), QStringLiteral("No Label/Skip")}, QPoint(0, 0), &format);
    CloseHelp();
    PressF1(picker);
    titles["DataLabels"] = ShownTitle();
  }

  activate(portfolio);
  f1("PortPSMethDlg");
  f1("PSSetAllDialog");
  dialogAnswers["PortPSDialog"] = [](QDialog& d) {
    d.show();
    QApplication::processEvents();
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("memberList"));
    // Selects the first member, so that the Edit button has a member to work on.
    list->setCurrentItem(list->topLevelItem(0));
    d.findChild<QPushButton*>(QStringLiteral("editButton"))->click();
    d.findChild<QPushButton*>(QStringLiteral("setAllButton"))->click();
    return int(QDialog::Rejected);
  };
  frame()->runCommand(cmd::PortfolioPositionSizing);

  // Looking up a name whose dialog never opened gives an empty string, so the comparison fails
  // instead of crashing.
  EXPECT_EQ(titles["EditTradeDialog"], QStringLiteral("Edit/Add Trade"));
  // The date range has no page of its own title: it is expected to show that of the dialog that
  // opened it, "Edit/Add Trades", and not the editor's singular "Edit/Add Trade".
  EXPECT_EQ(titles["SetDateRangeDlg"], QStringLiteral("Edit/Add Trades"));
  EXPECT_EQ(titles["TradesFileFormatDlg"], QStringLiteral("Trades File Format"));
  EXPECT_EQ(titles["TradesFileFormatDlg Help"], QStringLiteral("Trades File Format"));
  EXPECT_EQ(titles["DataLabels"], QStringLiteral("Trades File Format"));
  EXPECT_EQ(titles["PortPSMethDlg"], QStringLiteral("Position Sizing (Portfolio)"));
  EXPECT_EQ(titles["PSSetAllDialog"], QStringLiteral("Position Sizing (Portfolio)"));
}

// The expected title is looked up from the context number through the program's own topic
// functions, so this test holds the window to the number and not to a fixed wording.
TEST_F(HelpInTheProgram, ShiftF1OnTheResultsWindowsShowsTheirContextTopics) {
  const struct {
    Document* doc;
    int command;
    const char* window;
    int context;
  } cases[] = {{system, cmd::ViewPerformanceResults, "SimResultsDialog", 197},
               {portfolio, cmd::ViewPortPerformanceResults, "PortResultsDialog", 272}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    activate(c.doc);
    frame()->runCommand(c.command);
    QApplication::processEvents();
    QWidget* results = VisibleTopLevel(QString::fromLatin1(c.window));
    ASSERT_TRUE(results);
    CloseHelp();
    PressF1(*results, Qt::ShiftModifier);
    // Shift+F1 only starts the mode; this click picks the subject, and the title is read after it.
    QTest::mouseClick(results->findChild<QWidget*>(QStringLiteral("resultsView0")), Qt::LeftButton);
    EXPECT_EQ(ShownTitle(), HelpTopicTitle(HelpPageForContext(c.context)));
    results->close();
    QApplication::processEvents();
  }
}

TEST_F(HelpInTheProgram, ShiftF1ThenAToolbarButtonOrMenuCommandShowsThatCommandsTopic) {
  activate(system);
  frame()->action(cmd::ContextHelp)->trigger();
  auto* toolbar = frame()->findChild<QToolBar*>(QStringLiteral("MainToolbar"));
  // The button belonging to the command is found through its action, so the test does not depend
  // on its place in the toolbar.
  QTest::mouseClick(toolbar->widgetForAction(frame()->action(cmd::OptimizePositionSizing)), Qt::LeftButton);
  EXPECT_EQ(ShownTitle(), QStringLiteral("Optimize Position Sizing (Market System)"));
  EXPECT_FALSE(VisibleTopLevel(QStringLiteral("OptimalPSDialog"))) << "the command itself did not run";

  // The Help button of the toolbar starts the same mode; a greyed-out button still tells about itself.
  CloseHelp();
  QTest::mouseClick(toolbar->widgetForAction(frame()->action(cmd::ContextHelp)), Qt::LeftButton);
  QWidget* portfolioSetup = toolbar->widgetForAction(frame()->action(cmd::PortfolioSetup));
  // Guards the step below: if the button were enabled, the click would no longer test a greyed-out
  // one.
  ASSERT_FALSE(portfolioSetup->isEnabled());
  QTest::mouseClick(portfolioSetup, Qt::LeftButton);
  EXPECT_EQ(ShownTitle(), QStringLiteral("Portfolio Setup"));

  CloseHelp();
  frame()->action(cmd::ContextHelp)->trigger();
  QMenu menu;
  // The menu holds the main window's own action, so clicking the entry would run the real command
  // if the mode did not catch it.
  menu.addAction(frame()->action(cmd::MonteCarloAnalysis));
  // popup returns at once, unlike exec, so the test can go on to click.
  menu.popup(QPoint(0, 0));
  QApplication::processEvents();
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(frame()->action(cmd::MonteCarloAnalysis)).center());
  EXPECT_EQ(ShownTitle(), QStringLiteral("Monte Carlo Analysis"));
  EXPECT_FALSE(menu.isVisible());
  EXPECT_FALSE(system->m_system.m_analysis.m_mcValid) << "the command itself did not run";
}

TEST_F(HelpInTheProgram, F1InTheMainWindowTellsAboutThePartWithTheFocus) {
  const struct {
    Document* doc;
    const char* focus;  // object name of the widget given the focus; none for the document window
    const char* title;
  } cases[] = {{system, nullptr, "Market System Window"},
               {portfolio, nullptr, "Portfolio Window"},
               {system, "SummaryPane", "Performance Summary"},
               {system, "ChartToolbar", "Chart Toolbar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    activate(c.doc);
    // Without a name the target is the view of the document just activated.
    QWidget* target = c.focus ? frame()->findChild<QWidget*>(QString::fromLatin1(c.focus))
                              : static_cast<QWidget*>(frame()->activeView());
    ASSERT_TRUE(target);
    // A pane takes the focus in its first control that accepts it.
    QWidget* control = target;
    // Takes the first visible child that accepts the focus. When there is none, `control` remains
    // the target itself.
    for (QWidget* child : target->findChildren<QWidget*>())
      if (child->focusPolicy() != Qt::NoFocus && child->isVisible()) {
        control = child;
        break;
      }
    control->setFocus();
    CloseHelp();
    // The key goes straight to the chosen control. PressF1 is not used, as `activate` has already
    // made the main window active.
    QTest::keyClick(control, Qt::Key_F1);
    EXPECT_EQ(ShownTitle(), QString::fromUtf8(c.title));
  }
  // Help Topics shows the contents.
  frame()->action(cmd::HelpFinder)->trigger();
  EXPECT_EQ(ShownPage(), QStringLiteral("index.htm"));
}

// Reads the keys from the help page, finds the command behind each and checks that it is disabled
// in a freshly opened market system.
TEST_F(HelpInTheProgram, TheKeysTheKeyboardPageCallsGreyedAreGreyedInADocument) {
  activate(system);
  int greyed = 0;
  for (const QString& table : {QStringLiteral("every-window"), QStringLiteral("documents")})
    for (const QStringList& row : HelpTableRows(QStringLiteral("keyboard.htm"), table)) {
      // value(1) is empty for a row without a second cell, so such a row is skipped like one that
      // does not mention greying.
      if (!ReadText(row.value(1)).contains(QStringLiteral("greyed"))) continue;
      // One cell may hold several keys for the same command, separated by a comma and a space.
      for (const QString& keys : ReadText(row.value(0)).split(QStringLiteral(", "))) {
        SCOPED_TRACE(keys.toStdString());
        QString portable = keys;
        // The page spells these keys out while Qt's portable text shortens them: "Shift+Delete"
        // has to become "Shift+Del" before it can be parsed.
        portable.replace(QStringLiteral("Insert"), QStringLiteral("Ins")).replace(QStringLiteral("Delete"), QStringLiteral("Del"));
        const QKeySequence key = QKeySequence::fromString(portable, QKeySequence::PortableText);
        // Zero stands for "not found", which the assertion after the search relies on.
        int command = 0;
        for (const menus::Shortcut& s : menus::Shortcuts(menus::kMarketSystemSet))
          if (QKeySequence(QString::fromStdString(s.keys)) == key) command = s.id;
        ASSERT_NE(command, 0) << "no shortcut of a market system";
        EXPECT_FALSE(frame()->commandState(command).enabled);
        ++greyed;
      }
    }
  // Without this count the test would pass with nothing checked if the tables or the word "greyed"
  // vanished from the page.
  EXPECT_EQ(greyed, 6) << "Ctrl+X, Ctrl+V, Shift+Delete, Shift+Insert, Ctrl+Z, Alt+Backspace";
}

TEST_F(HelpInTheProgram, FileOpenShowsATextTradeFileWithCommaAndTheDefaultLabels) {
  // A trade file of thirteen columns whose name is no CSV's.
  const QString file = path(QStringLiteral("swing.txt"));
  {
    // The block closes the file, so the line is on disk before the program reads it.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("ES,1/3/2023,3850,1/5/2023,3870,3800,1,20,500,1,12.5,1,0\n");
  }
  // Its address is handed to `ui`, so it must stay alive until the command has run.
  QtUiServices qtUi = ProgramUiServices();
  ui.forwardTradeFileFormats(&qtUi);
  // Both start as the opposite of what is expected, so the test fails if the dialog never opens.
  bool tab = true, comma = false;
  QStringList headings;
  dialogAnswers["TradesFileFormatDlg"] = [&](QDialog& d) {
    tab = d.findChild<QCheckBox*>(QStringLiteral("tabCheck"))->isChecked();
    comma = d.findChild<QCheckBox*>(QStringLiteral("commaCheck"))->isChecked();
    // Starts at 1, which leaves the table's first column out of the headings.
    if (auto* table = d.findChild<QTableView*>())
      for (int c = 1; c < table->model()->columnCount(); ++c)
        headings << table->model()->headerData(c, Qt::Horizontal).toString();
    // The dialog has been read by now; rejecting it accepts no layout.
    return int(QDialog::Rejected);
  };
  ui.scriptFilesChoice(std::vector<std::string>{file.toStdString()});
  frame()->runCommand(cmd::FileOpen);
  dialogAnswers.erase("TradesFileFormatDlg");
  EXPECT_TRUE(comma);
  EXPECT_FALSE(tab);
  const std::vector<QStringList> rows = HelpTableRows(QStringLiteral("trades_file_format.htm"), QStringLiteral("start"));
  ASSERT_FALSE(rows.empty());
  const QString said = ReadText(rows[0].value(1));
  EXPECT_TRUE(said.startsWith(QStringLiteral("Comma and the default labels")));
  // The page must list the labels exactly as the dialog shows them, in the same order, joined by
  // commas within one pair of parentheses.
  EXPECT_TRUE(said.contains(QStringLiteral("(") + headings.join(QStringLiteral(", ")) + QStringLiteral(")")))
      << headings.join(QStringLiteral(", ")).toStdString();
}
