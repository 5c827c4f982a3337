// The position-sizing optimisation windows in the running program: a real optimisation on a
// small document, cancelled from inside its own event processing, run to the end with its
// results report, and the portfolio's window.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "app/optimalpsdialog.h"
#include "app/portoptpsdialog.h"
#include "app/portfolioview.h"
#include "app/marketsystemview.h"
#include "appfixture.h"
#include "platform/commandids.h"
#include "framework/postedevents.h"

namespace {
// The documents are opened from the source tree itself, not from copies, so a test changes them in
// memory only and must not save. QVX_SOURCE_DIR has to be a string literal, because it is joined
// to "/examples" at compile time.
QString examples(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

// Gives the first view that is a V or derives from it, or null when the document has none. V must
// be a Q_OBJECT class, as qobject_cast requires.
template <class V>
V* viewOf(Document* doc) {
  for (View* v : doc->views())
    if (auto* c = qobject_cast<V*>(v)) return c;
  return nullptr;
}

// The search goes through the whole widget tree below w. The name must belong to an existing
// QLineEdit, since the result is dereferenced at once.
QString text(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QLatin1String(name))->text(); }
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// Which of Optimize, Cancel, Cancel Save, View Full Results and Close are enabled.
std::string buttons(QWidget* w) {
  // One digit per button in the order of the list. "10001" is an idle window with only Optimize
  // and Close enabled, "01100" a run in progress, "10011" a finished run whose results can be
  // viewed.
  std::string s;
  for (const char* name : {"optimizeButton", "cancelButton", "cancelSaveButton", "viewResultsButton", "closeButton"})
    s += button(w, name)->isEnabled() ? '1' : '0';
  return s;
}
}  // namespace

// A click on Optimize returns only when the run is over, so what happens during a run is observed
// from the hook given to ui.onYield, which the run calls with a count starting at 1. The hooks
// capture locals of the test by reference and are therefore removed with onYield({}) right after
// the click.
class OptimizeWindows : public AppTest {
 protected:
  // Closing everything first makes the document a test opens the sole one. CancelInsideTheRun
  // depends on that when it reads an empty document list as a sign that its document was closed.
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    frame()->resize(1000, 760);
    frame()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame()));
  }
  // The small crude-oil system, sized in fixed units (a method the optimiser can work on).
  MarketSystemDocument* openMarketSystem() {
    // Failure is returned as null and asserted by the caller, because the ASSERT macros work only
    // in functions returning void.
    auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("cl-crude.qvx"))));
    if (!ms) return nullptr;
    QApplication::processEvents();
    // The method is written straight into the document, so Recalculate has to bring the results in
    // line with it. Tests clear the modified flag afterwards, to let isModified() speak for the
    // run alone.
    ms->m_system.m_analysis.m_sizingMethod = kSizingFixedUnits;
    ms->Recalculate();
    QApplication::processEvents();
    return ms;
  }
  // A running total, so tests compare it with a reading taken before the run and not with a fixed
  // number.
  int refreshPosts() const { return frame()->receivedCount(posted::RefreshDocUi); }
};

TEST_F(OptimizeWindows, CancelInsideTheRun) {
  MarketSystemDocument* ms = openMarketSystem();
  ASSERT_TRUE(ms);
  MarketSystemView* view = viewOf<MarketSystemView>(ms);
  ASSERT_TRUE(frame()->commandState(cmd::OptimizePositionSizing).enabled);
  ASSERT_TRUE(frame()->runCommand(cmd::OptimizePositionSizing));
  // runCommand returns with the window still open, so the test drives it directly through the
  // pointer held by the view.
  OptimalPSDialog* dlg = view->m_pOptimizeDlg;
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Optimize Position Sizing: Market System"));
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Click Optimize to begin calculations"));
  EXPECT_EQ(text(dlg, "documentEdit"), ms->title());
  EXPECT_EQ(buttons(dlg), "10001");
  // One window per view.
  EXPECT_FALSE(frame()->commandState(cmd::OptimizePositionSizing).enabled);
  // The progress fields must already show a non-zero iteration at the third yield, so their
  // updates may not wait for an interval to pass.
  dlg->setProgressInterval(0);

  ms->setModifiedFlag(false);
  const int postsBefore = refreshPosts();
  // The starting values of postsDuring and toolbarDuring fail the checks below if the hook never
  // runs: -1 cannot equal postsBefore + 1, and the toolbar is expected to be disabled.
  int postsDuring = -1;
  bool toolbarDuring = true;
  bool closedDuringRun = false;
  // Events are processed first on each yield, so that messages posted by the run have reached the
  // frame before they are counted.
  ui.onYield([&](int n) {
    QApplication::processEvents();
    if (n == 1) {
      postsDuring = refreshPosts();
      toolbarDuring = frame()->mainToolBar()->isEnabled();
      EXPECT_EQ(ms->m_system.Control().busy.load(), 1);
      EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("In progress... Click Cancel to stop."));
      EXPECT_EQ(buttons(dlg), "01100");
      // Close, Escape, the close box and closing the document do nothing while it runs.
      dlg->reject();
      dlg->close();
      QTest::keyClick(dlg, Qt::Key_Escape);
      ms->onCloseDocument();
      QApplication::processEvents();
      // The pointer is tested first, so isVisible() is not called on a window that has been
      // destroyed. Hiding the window, deleting it or losing the document would each set the flag.
      closedDuringRun = !view->m_pOptimizeDlg || !dlg->isVisible() || app->docManager().documents().isEmpty();
    }
    if (n == 3) {
      EXPECT_NE(text(dlg, "iterationEdit"), QStringLiteral("0"));
      EXPECT_EQ(text(dlg, "remainingEdit").isEmpty(), false);
      // The answer is queued before the click, because the question is asked and answered inside
      // the click itself.
      ui.expectMessage("Cancel optimization without saving results?", platform::MessageResult::Yes);
      QTest::mouseClick(button(dlg, "cancelButton"), Qt::LeftButton);
      // The click only requests the stop. The run is still on the stack below this hook and ends
      // after the hook returns.
      EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Cancelling. Please wait..."));
    }
  });
  QTest::mouseClick(button(dlg, "optimizeButton"), Qt::LeftButton);
  ui.onYield({});
  QApplication::processEvents();

  EXPECT_FALSE(closedDuringRun);
  // One refresh is posted when the run starts, and the count after the run must show at least one
  // more, which lets the frame enable its toolbar again.
  EXPECT_EQ(postsDuring, postsBefore + 1);
  EXPECT_FALSE(toolbarDuring);
  EXPECT_GE(refreshPosts(), postsBefore + 2);
  EXPECT_TRUE(frame()->mainToolBar()->isEnabled());
  EXPECT_EQ(ms->m_system.Control().busy.load(), 0);
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Cancelled by user."));
  EXPECT_EQ(text(dlg, "remainingEdit"), QString());
  EXPECT_EQ(buttons(dlg), "10001");
  // The cancel came in the third yield, and a count of 3 shows that the run did not yield again
  // after it.
  EXPECT_EQ(ui.yieldCount, 3);
  EXPECT_FALSE(ms->isModified());

  // Close now ends the window; the view may open another.
  QTest::mouseClick(button(dlg, "closeButton"), Qt::LeftButton);
  QApplication::processEvents();
  // processEvents() does not deliver DeferredDelete events, so they are sent explicitly. Without
  // this the view would still hold the closed window.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view->m_pOptimizeDlg);
  EXPECT_TRUE(frame()->commandState(cmd::OptimizePositionSizing).enabled);
  closeAllDocuments();
}

TEST_F(OptimizeWindows, SuccessfulRunAndItsReport) {
  MarketSystemDocument* ms = openMarketSystem();
  ASSERT_TRUE(ms);
  MarketSystemView* view = viewOf<MarketSystemView>(ms);
  ms->setModifiedFlag(false);
  // Set by hand so that the 0 expected after the run proves that the run reset it.
  ms->m_system.m_analysis.m_mcValid = 1;
  ASSERT_TRUE(frame()->runCommand(cmd::OptimizePositionSizing));
  OptimalPSDialog* dlg = view->m_pOptimizeDlg;
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(frame()->commandState(cmd::OptimizationResults).enabled);
  // Typing a window length chooses sliding windows and shows their fields; back to all trades.
  auto* length = dlg->findChild<QLineEdit*>(QStringLiteral("windowLengthEdit"));
  // End drops any selection and moves the cursor behind the existing number, so the typed digit
  // extends the length and does not replace it.
  QTest::keyClick(length, Qt::Key_End);
  QTest::keyClicks(length, QStringLiteral("0"));
  EXPECT_TRUE(dlg->findChild<QWidget*>(QStringLiteral("slidingWindowRadio"))->property("checked").toBool());
  EXPECT_TRUE(dlg->findChild<QLineEdit*>(QStringLiteral("windowEdit"))->isVisible());
  QTest::mouseClick(dlg->findChild<QWidget*>(QStringLiteral("allTradesRadio")), Qt::LeftButton);
  EXPECT_FALSE(dlg->findChild<QLineEdit*>(QStringLiteral("windowEdit"))->isVisible());

  // Both objective captions follow the objective; the parameter captions name the method's parameter.
  auto caption = [&](const char* name) { return dlg->findChild<QLabel*>(QLatin1String(name))->text(); };
  dlg->findChild<QAbstractButton*>(QStringLiteral("objective2"))->click();
  EXPECT_EQ(caption("objectiveCaption"), QStringLiteral("Ave Trade:"));
  EXPECT_EQ(caption("bestObjectiveCaption"), QStringLiteral("Ave Trade:"));
  EXPECT_EQ(caption("bestParamCaption"), caption("paramCaption"));
  EXPECT_TRUE(caption("paramCaption").endsWith(':'));
  dlg->findChild<QAbstractButton*>(QStringLiteral("objective0"))->click();
  EXPECT_EQ(caption("objectiveCaption"), QStringLiteral("Net Profit:"));

  // A maximum drawdown out of range: the framework's message, and nothing starts.
  auto* limit = dlg->findChild<QAbstractButton*>(QStringLiteral("limitDrawdownCheck"));
  auto* maxDrawdown = dlg->findChild<QLineEdit*>(QStringLiteral("maxDrawdownEdit"));
  EXPECT_FALSE(maxDrawdown->isEnabled());
  limit->click();
  EXPECT_TRUE(maxDrawdown->isEnabled());
  // 101 is one above the upper limit. The limit itself, 100, is put back before the real run.
  maxDrawdown->setText(QStringLiteral("101"));
  ui.expectMessage("Enter a number between 0 and 100.");
  QTest::mouseClick(button(dlg, "optimizeButton"), Qt::LeftButton);
  // No yield means that the optimiser was never entered, and m_optDDLimitOn still at 0 means that
  // the refused settings did not reach the document.
  EXPECT_EQ(ui.yieldCount, 0);
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Click Optimize to begin calculations"));
  EXPECT_EQ(ms->m_system.m_analysis.m_optDDLimitOn, 0);
  maxDrawdown->setText(QStringLiteral("100"));
  // This click switches the limit off again, so the run below is not restricted by a drawdown.
  limit->click();

  QTest::mouseClick(button(dlg, "optimizeButton"), Qt::LeftButton);
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Successful."));
  EXPECT_EQ(buttons(dlg), "10011");
  EXPECT_GT(ui.yieldCount, 3);
  EXPECT_TRUE(ms->isModified());
  EXPECT_TRUE(ms->m_state.SummaryStale());
  EXPECT_EQ(ms->m_system.m_analysis.m_mcValid, 0);
  EXPECT_EQ(ms->m_system.m_analysis.m_useOptimalParams, 1);
  // The last reading after the run: no parameter decimals for fixed units, no estimate.
  EXPECT_FALSE(text(dlg, "bestParamEdit").contains('.'));
  EXPECT_EQ(text(dlg, "remainingEdit"), QString());

  std::vector<std::string> titles;
  // The handler stands in for the user when a dialog of this name opens, and its return value is
  // the dialog's result. Collecting the titles shows that exactly one report was opened.
  dialogAnswers["QVXReportDlgNoTabs"] = [&](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(button(dlg, "viewResultsButton"), Qt::LeftButton);
  EXPECT_EQ(titles, std::vector<std::string>{"Optimization Results: Market System"});
  ms->setModifiedFlag(false);
  closeAllDocuments();
}

// Settings are written to the document when a run starts, even if it is then cancelled. Choices
// made in a window that is closed without a run are lost.
TEST_F(OptimizeWindows, ARunKeepsItsSettingsInTheDocumentAndTheNextWindowOpensOnThem) {
  MarketSystemDocument* ms = openMarketSystem();
  ASSERT_TRUE(ms);
  MarketSystemView* view = viewOf<MarketSystemView>(ms);
  ms->setModifiedFlag(false);
  const OptimizeSettings before = OptimizeSettingsFrom(ms->m_system.m_analysis);
  // If the document already had objective 1, choosing objective1 below would prove nothing.
  ASSERT_NE(before.objective, 1);
  const auto open = [&] {
    EXPECT_TRUE(frame()->runCommand(cmd::OptimizePositionSizing));
    return view->m_pOptimizeDlg.data();
  };
  // The deferred deletion has to be carried out here, because the command stays disabled while the
  // view has a window and the next open() would fail.
  const auto close = [&](OptimalPSDialog* dlg) {
    QTest::mouseClick(button(dlg, "closeButton"), Qt::LeftButton);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const auto checked = [](QWidget* dlg, const char* name) {
    return dlg->findChild<QAbstractButton*>(QLatin1String(name))->isChecked();
  };

  // Closed without a run: the choices go with the window.
  OptimalPSDialog* dlg = open();
  ASSERT_TRUE(dlg);
  dlg->findChild<QAbstractButton*>(QStringLiteral("objective1"))->click();
  EXPECT_EQ(dlg->values().objective, 1);
  close(dlg);
  dlg = open();
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(checked(dlg, "objective1"));

  // What the user leaves, a half-typed drawdown keeping its last value.
  dlg->findChild<QAbstractButton*>(QStringLiteral("objective1"))->click();
  dlg->findChild<QAbstractButton*>(QStringLiteral("limitDrawdownCheck"))->click();
  dlg->findChild<QAbstractButton*>(QStringLiteral("exhaustiveRadio"))->click();
  auto* maxDrawdown = dlg->findChild<QLineEdit*>(QStringLiteral("maxDrawdownEdit"));
  // "3x" is not a number, so values() still gives the drawdown from before. "35" parses and
  // replaces it.
  maxDrawdown->setText(QStringLiteral("3x"));
  EXPECT_EQ(dlg->values().maxDrawdown, before.maxDrawdown);
  maxDrawdown->setText(QStringLiteral("35"));
  const OptimizeSettings left = dlg->values();
  EXPECT_EQ(left.objective, 1);
  EXPECT_EQ(left.limitDrawdown, 1);
  EXPECT_EQ(left.maxDrawdown, 35);
  EXPECT_EQ(left.exhaustive, 1);

  // A run, cancelled at once: the document has the settings and is not modified by them.
  ui.onYield([&](int n) {
    if (n != 1) return;
    ui.expectMessage("Cancel optimization without saving results?", platform::MessageResult::Yes);
    QTest::mouseClick(button(dlg, "cancelButton"), Qt::LeftButton);
  });
  QTest::mouseClick(button(dlg, "optimizeButton"), Qt::LeftButton);
  ui.onYield({});
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Cancelled by user."));
  // The settings are stored without marking the document as modified, so a cancelled run does not
  // lead to a question about saving.
  EXPECT_FALSE(ms->isModified());
  close(dlg);

  dlg = open();
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(checked(dlg, "objective1"));
  EXPECT_TRUE(checked(dlg, "limitDrawdownCheck"));
  EXPECT_TRUE(checked(dlg, "exhaustiveRadio"));
  EXPECT_EQ(text(dlg, "maxDrawdownEdit"), QStringLiteral("35"));
  close(dlg);
  closeAllDocuments();
}

TEST_F(OptimizeWindows, PortfolioCancelSave) {
  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  QApplication::processEvents();
  // Each member gets a method the optimiser can work on, again in memory only.
  for (auto& method : port->m_portfolio.m_memberMethod) method = kSizingFixedUnits;
  port->Recalculate();
  QApplication::processEvents();
  PortfolioView* view = viewOf<PortfolioView>(port);
  ASSERT_TRUE(frame()->runCommand(cmd::PortfolioOptimize));
  PortOptPSDialog* dlg = view->m_pOptimizeDlg;
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Optimize Position Sizing: Portfolio"));
  // The portfolio's window has no field for a window length, unlike the one for a single system.
  EXPECT_FALSE(dlg->findChild<QLineEdit*>(QStringLiteral("windowLengthEdit")));

  // Cancel Save once the optimiser holds a feasible best.
  bool cancelSaveDuring = false;
  bool asked = false;
  int askedAt = 0;
  ui.onYield([&](int) {
    // The hook acts once, on the first yield with a best value above zero. Before that there is no
    // result worth saving. The negated comparison also keeps waiting if the value is not a number.
    if (asked || !(port->m_portfolio.m_optProgress.m_bestValue > 0)) return;
    asked = true;
    askedAt = ui.yieldCount;
    cancelSaveDuring = button(dlg, "cancelSaveButton")->isEnabled();
    ui.expectMessage("Cancel optimization and save current best results?", platform::MessageResult::Yes);
    QTest::mouseClick(button(dlg, "cancelSaveButton"), Qt::LeftButton);
  });
  QTest::mouseClick(button(dlg, "optimizeButton"), Qt::LeftButton);
  ui.onYield({});
  EXPECT_TRUE(asked);
  EXPECT_TRUE(cancelSaveDuring);
  // The run stopped within a few evaluations.
  EXPECT_LE(ui.yieldCount, askedAt + 10);
  // Cancel Save ends like a complete run, with the best result so far kept and the document
  // modified, where plain Cancel reports "Cancelled by user." and leaves the document unmodified.
  EXPECT_EQ(text(dlg, "statusEdit"), QStringLiteral("Successful."));
  EXPECT_EQ(port->m_portfolio.m_combined.Control().busy.load(), 0);
  EXPECT_TRUE(port->isModified());
  port->setModifiedFlag(false);
  closeAllDocuments();
}
