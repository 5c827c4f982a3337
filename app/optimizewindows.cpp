/*
 * Builds and runs the two modeless position-sizing optimisation windows, one over a market-system
 * document and one over a portfolio document. The shared base class lays out the controls, copies
 * them to and from its model, and acts as the host through which the model drives a run; each
 * subclass connects that host to its document's analysis, busy and cancel flags, optimiser and
 * progress record. Clicks and timer ticks go to the model, and showFields then copies the model's
 * texts and enabling back to the widgets. A subclass has to call Create at the end of its own
 * constructor, when its document pointer is set. The two functions at the end register the view
 * commands that open at most one such window per view.
 */
#include "app/optimizewindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chartview.h"
#include "app/portdoc.h"
#include "app/portview.h"
#include "app/qvx3doc.h"
#include "app/qvx3view.h"
#include "charts/viewcommands.h"
#include "engine/calc/optimizer.h"
#include "framework/commandids.h"
#include "framework/dataexchange.h"

namespace {

// Progress texts are refreshed at this pace while a run is under way, unless setProgressInterval
// has set another period.
constexpr int kProgressIntervalMs = 5000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Output fields take no focus, so Tab moves only through the controls the user can change. The
// edit is created without a parent; adding it to a layout later gives it one, and with it an
// owner.
QLineEdit* ReadOnlyEdit(const char* name, int width = 110) {
  auto* e = new QLineEdit;
  e->setFixedWidth(width);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

// Qt makes radio buttons exclusive among those sharing a parent widget. Each set therefore goes
// into its own group box; two sets placed directly in the dialog would switch each other off.
QRadioButton* Radio(const char* text, const QString& name) {
  auto* r = new QRadioButton(QString::fromUtf8(text));
  r->setObjectName(name);
  return r;
}

void SetText(QLineEdit* e, const std::string& text) {
  const QString q = Q(text);
  // setText clears the selection and moves the cursor even when the text is the same. Skipping
  // equal text spares the user that on each refresh, as showFields runs on every tick and on many
  // clicks.
  if (e->text() != q) e->setText(q);
}

}  // namespace

// ---- The window ---------------------------------------------------------------------------------

OptimizeSizingWindow::OptimizeSizingWindow(OptimizeWindowKind kind, const OptimizeSettings& settings,
                                           const QString& documentTitle, const std::string& paramName,
                                           ChartView* view)
    : QDialog(view), m_model(kind, settings, documentTitle.toStdString(), paramName), m_view(view) {
  // The window owns itself: closing it deletes it. This is why closing has to be refused during a
  // run, when OnOptimize of this same object is still on the call stack.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  m_timer.setInterval(kProgressIntervalMs);
  // The timer is only connected here. It starts and stops through startProgressTimer and
  // stopProgressTimer, which the model calls as its host.
  connect(&m_timer, &QTimer::timeout, this, &OptimizeSizingWindow::OnTimer);
}

OptimizeSizingWindow::~OptimizeSizingWindow() = default;

// Runs from the subclass constructors and not from the base constructor, where the subclass's
// overrides and document pointer do not exist yet. The order matters: loadControls needs the
// widgets of buildControls, and showFields sets the enabling from the loaded settings.
void OptimizeSizingWindow::Create(const QString& title) {
  setWindowTitle(title);
  buildControls();
  loadControls();
  showFields();
  // With this constraint the dialog keeps to its layout's size hint. The user cannot resize it,
  // and it adapts by itself when applyControls shows or hides the window fields.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  show();
  if (QWidget* p = parentWidget()) {
    QRect placed = rect();
    placed.moveCenter(p->mapToGlobal(p->rect().center()));
    // Over the view, but whole on its screen.
    if (const QScreen* screen = p->screen()) {
      const QRect room = screen->availableGeometry();
      // The inner min keeps the right edge on the screen and the outer max the left edge. With
      // room from 0 to 1919 and a width of 700, a left of 1500 becomes 1219 and a left of -40
      // becomes 0. For a window wider than the room the max wins, so its left edge stays visible;
      // the next line does the same for the top.
      placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() - placed.width())));
      placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() - placed.height())));
    }
    move(placed.topLeft());
  }
  raise();
  activateWindow();
}

void OptimizeSizingWindow::buildControls() {
  const bool ms = m_model.kind() == OptimizeWindowKind::MarketSystem;

  // Settings.
  m_maximizeGroup = new QGroupBox(QStringLiteral("Maximize..."));
  m_maximizeGroup->setObjectName(QStringLiteral("maximizeGroup"));
  auto* maximize = new QVBoxLayout(m_maximizeGroup);
  static const char* const kObjectives[] = {"Net Profit",    "Rate of Return",        "Ave Trade",
                                            "Ave Trade, %",  "Profit Factor",         "Return-Drawdown Ratio",
                                            "Mod. Sharpe Ratio"};
  // The loop index is the objective number stored in OptimizeSettings, so the order of the
  // captions is part of the stored meaning: index 4 is "Profit Factor". loadControls and
  // readControls rely on the same order.
  for (int i = 0; i < 7; ++i) {
    m_objective[static_cast<std::size_t>(i)] = Radio(kObjectives[i], QStringLiteral("objective%1").arg(i));
    maximize->addWidget(m_objective[static_cast<std::size_t>(i)]);
    connect(m_objective[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
      // Choosing another objective toggles two buttons, the old one off and the new one on. Only
      // the second call carries the new index.
      if (!on) return;
      m_model.setObjective(i);
      showFields();
    });
  }

  m_limitDrawdown = new QCheckBox(QStringLiteral("Limit max percent drawdown to "));
  m_limitDrawdown->setObjectName(QStringLiteral("limitDrawdownCheck"));
  m_maxDrawdown = new QLineEdit;
  m_maxDrawdown->setObjectName(QStringLiteral("maxDrawdownEdit"));
  m_maxDrawdown->setMaximumWidth(70);
  m_percent = new QLabel(QStringLiteral("%"));
  auto* drawdownRow = new QHBoxLayout;
  drawdownRow->addWidget(m_limitDrawdown);
  drawdownRow->addWidget(m_maxDrawdown);
  drawdownRow->addWidget(m_percent);
  drawdownRow->addStretch();
  connect(m_limitDrawdown, &QCheckBox::toggled, this, [this](bool on) {
    // Starts from the model's current settings and changes one member. The model needs to know at
    // once, because the enabling of the drawdown edit follows this check box; typed numbers wait
    // until readControls.
    OptimizeSettings s = m_model.settings();
    s.limitDrawdown = on ? 1 : 0;
    m_model.setSettings(s);
    showFields();
  });

  // For a portfolio this block is skipped and m_overGroup and its controls stay null. Later code
  // tests m_overGroup before touching any of them.
  if (ms) {
    m_overGroup = new QGroupBox(QStringLiteral("Optimize over..."));
    m_overGroup->setObjectName(QStringLiteral("optimizeOverGroup"));
    auto* over = new QGridLayout(m_overGroup);
    m_allTrades = Radio("All trades in current sequence", QStringLiteral("allTradesRadio"));
    m_sliding = Radio("Sliding window, ", QStringLiteral("slidingWindowRadio"));
    m_windowLength = new QLineEdit;
    m_windowLength->setObjectName(QStringLiteral("windowLengthEdit"));
    m_windowLength->setMaximumWidth(70);
    m_tradesInLength = new QLabel(QStringLiteral("trades in length"));
    over->addWidget(m_allTrades, 0, 0, 1, 3);
    over->addWidget(m_sliding, 1, 0);
    over->addWidget(m_windowLength, 1, 1);
    over->addWidget(m_tradesInLength, 1, 2);
    // Connected to both buttons, so one switch calls it twice. It asks m_sliding for its state
    // because the signal's argument means the opposite for the two buttons; both calls then end on
    // the same value.
    auto overChanged = [this](bool) {
      OptimizeSettings s = m_model.settings();
      s.overWindows = m_sliding->isChecked() ? 1 : 0;
      m_model.setSettings(s);
      showFields();
    };
    connect(m_allTrades, &QRadioButton::toggled, this, overChanged);
    connect(m_sliding, &QRadioButton::toggled, this, overChanged);
    // textEdited reports typing only, not setText. Loading the stored length in loadControls
    // therefore does not switch the choice to sliding windows.
    connect(m_windowLength, &QLineEdit::textEdited, this, [this] {
      m_model.windowLengthTyped();
      m_sliding->setChecked(true);
      showFields();
    });
  }

  m_usingGroup = new QGroupBox(QStringLiteral("Optimize using..."));
  m_usingGroup->setObjectName(QStringLiteral("optimizeUsingGroup"));
  auto* usingLayout = new QVBoxLayout(m_usingGroup);
  m_currentSequence = Radio("Current sequence of trades", QStringLiteral("currentSequenceRadio"));
  m_monteCarlo = Radio("Monte Carlo analysis", QStringLiteral("monteCarloRadio"));
  usingLayout->addWidget(m_currentSequence);
  usingLayout->addWidget(m_monteCarlo);

  // One group serves both kinds with different captions. The first button stands for 0 and the
  // second for 1, stored in exhaustive for a market system and in startPoint for a portfolio.
  m_lastGroup = new QGroupBox(ms ? QStringLiteral("Search Method") : QStringLiteral("Start optimization at..."));
  m_lastGroup->setObjectName(ms ? QStringLiteral("searchMethodGroup") : QStringLiteral("startPointGroup"));
  auto* last = new QVBoxLayout(m_lastGroup);
  m_lastFirst = ms ? Radio("Adaptive search (default)", QStringLiteral("adaptiveRadio"))
                   : Radio("Current position sizing parameter values", QStringLiteral("currentValuesRadio"));
  m_lastSecond = ms ? Radio("Exhaustive search (recommended for fixed size position sizing)",
                            QStringLiteral("exhaustiveRadio"))
                    : Radio("Values chosen by program", QStringLiteral("programValuesRadio"));
  last->addWidget(m_lastFirst);
  last->addWidget(m_lastSecond);

  auto* settings = new QVBoxLayout;
  settings->addWidget(m_maximizeGroup);
  settings->addLayout(drawdownRow);
  if (m_overGroup) settings->addWidget(m_overGroup);
  settings->addWidget(m_usingGroup);
  settings->addWidget(m_lastGroup);
  settings->addStretch();

  // Progress.
  auto* fields = new QGridLayout;
  int row = 0;
  // The grid has four columns. These upper fields span columns 1 to 3, so that below them two
  // label-and-edit pairs fit side by side.
  auto addRow = [&](const QString& label, QLineEdit* edit) {
    fields->addWidget(new QLabel(label), row, 0);
    fields->addWidget(edit, row, 1, 1, 3, Qt::AlignLeft);
    ++row;
  };
  m_status = ReadOnlyEdit("statusEdit", 280);
  m_title = ReadOnlyEdit("documentEdit", 280);
  m_elapsed = ReadOnlyEdit("elapsedEdit", 160);
  m_remaining = ReadOnlyEdit("remainingEdit", 160);
  m_iteration = ReadOnlyEdit("iterationEdit");
  addRow(QStringLiteral("Optimization:"), m_status);
  addRow(ms ? QStringLiteral("Market System:") : QStringLiteral("Portfolio:"), m_title);
  addRow(QStringLiteral("Elapsed Time:"), m_elapsed);
  addRow(QStringLiteral("Estimated Time to Completion:"), m_remaining);
  addRow(QStringLiteral("Iteration No.:"), m_iteration);
  auto* best = new QLabel(QStringLiteral("Best Result:"));
  fields->addWidget(best, row++, 2, 1, 2);
  const char* const side[] = {"", "best"};
  // Index 0 is the current result in columns 0 and 1, index 1 the best result in columns 2 and 3.
  // Both passes start from the same row, so matching fields line up. Five rows and the "Best
  // Result:" heading come first, so row is 6 here: a market system fills rows 6 to 9, a portfolio
  // rows 6 and 7.
  for (std::size_t k = 0; k < 2; ++k) {
    const int column = static_cast<int>(k) * 2;
    int r = row;
    const QString prefix = QString::fromLatin1(side[k]);
    if (ms) {
      m_windowCaption[k] = new QLabel(QStringLiteral("Window:"));
      m_window[k] = ReadOnlyEdit(k ? "bestWindowEdit" : "windowEdit");
      fields->addWidget(m_windowCaption[k], r, column);
      fields->addWidget(m_window[k], r++, column + 1);
      m_paramCaption[k] = new QLabel;
      m_paramCaption[k]->setObjectName(prefix + QStringLiteral("ParamCaption"));
      m_param[k] = ReadOnlyEdit(k ? "bestParamEdit" : "paramEdit");
      fields->addWidget(m_paramCaption[k], r, column);
      fields->addWidget(m_param[k], r++, column + 1);
    }
    m_objectiveCaption[k] = new QLabel;
    m_objectiveCaption[k]->setObjectName(k ? QStringLiteral("bestObjectiveCaption") : QStringLiteral("objectiveCaption"));
    m_objectiveValue[k] = ReadOnlyEdit(k ? "bestObjectiveEdit" : "objectiveEdit");
    fields->addWidget(m_objectiveCaption[k], r, column);
    fields->addWidget(m_objectiveValue[k], r++, column + 1);
    m_drawdown[k] = ReadOnlyEdit(k ? "bestDrawdownEdit" : "drawdownEdit");
    fields->addWidget(new QLabel(QStringLiteral("Max Drawdown (%):")), r, column);
    fields->addWidget(m_drawdown[k], r++, column + 1);
  }

  // Buttons.
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QLatin1String(name));
    // In a dialog, push buttons are auto-default, and the focused one would take over the Enter
    // key. Switching this off leaves Enter to Optimize, the default button.
    b->setAutoDefault(false);
    return b;
  };
  m_optimize = button("Optimize", "optimizeButton");
  m_optimize->setDefault(true);
  m_cancel = button("Cancel", "cancelButton");
  m_cancelSave = button("Cancel Save", "cancelSaveButton");
  m_viewResults = button("View Full Results", "viewResultsButton");
  m_close = button("Close", "closeButton");
  connect(m_optimize, &QPushButton::clicked, this, &OptimizeSizingWindow::OnOptimize);
  connect(m_cancel, &QPushButton::clicked, this, &OptimizeSizingWindow::OnCancelOptimization);
  connect(m_cancelSave, &QPushButton::clicked, this, &OptimizeSizingWindow::OnCancelSave);
  connect(m_viewResults, &QPushButton::clicked, this, &OptimizeSizingWindow::OnViewFullResults);
  // Close goes through reject like the Escape key, so both meet the same mayClose test.
  connect(m_close, &QPushButton::clicked, this, &OptimizeSizingWindow::reject);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_optimize, m_cancel, m_cancelSave, m_viewResults, m_close}) buttons->addWidget(b);

  auto* progress = new QVBoxLayout;
  progress->addLayout(fields);
  progress->addStretch();
  progress->addLayout(buttons);

  // Installs the top layout on the dialog; Create depends on it when it calls layout().
  auto* top = new QHBoxLayout(this);
  top->addLayout(settings);
  top->addSpacing(12);
  top->addLayout(progress, 1);
}

void OptimizeSizingWindow::loadControls() {
  // A reference into the model, not a copy. The toggled handlers write to the model, so the
  // buttons that have one are loaded with their signals blocked; otherwise a handler could change
  // the settings while they are being read here.
  const OptimizeSettings& s = m_model.settings();
  const QSignalBlocker blockObjectives(m_maximizeGroup);
  for (std::size_t i = 0; i < m_objective.size(); ++i) {
    const QSignalBlocker block(m_objective[i]);
    m_objective[i]->setChecked(static_cast<int>(i) == s.objective);
  }
  {
    const QSignalBlocker block(m_limitDrawdown);
    m_limitDrawdown->setChecked(s.limitDrawdown != 0);
  }
  m_maxDrawdown->setText(DataExchange::formatNumber(s.maxDrawdown));
  if (m_overGroup) {
    const QSignalBlocker a(m_allTrades), b(m_sliding);
    m_allTrades->setChecked(s.overWindows == 0);
    m_sliding->setChecked(s.overWindows != 0);
    m_windowLength->setText(QString::number(s.windowLength));
  }
  // These radio buttons and the two below have no handler connected, so they need no blocker.
  m_currentSequence->setChecked(s.useMonteCarlo == 0);
  m_monteCarlo->setChecked(s.useMonteCarlo != 0);
  const int lastChoice = m_model.kind() == OptimizeWindowKind::MarketSystem ? s.exhaustive : s.startPoint;
  m_lastFirst->setChecked(lastChoice == 0);
  m_lastSecond->setChecked(lastChoice != 0);
}

bool OptimizeSizingWindow::readControls() {
  // Starts from the model's settings so that members without a control in this kind of window keep
  // their values. For a portfolio those are overWindows, windowLength and exhaustive.
  OptimizeSettings s = m_model.settings();
  DataExchange dx(DataExchange::Direction::Save);
  // The order of the buttons has to match the numbers that loadControls compares with, here as in
  // the radio calls below.
  dx.radio({m_objective[0], m_objective[1], m_objective[2], m_objective[3], m_objective[4], m_objective[5],
            m_objective[6]},
           s.objective);
  dx.check(m_limitDrawdown, s.limitDrawdown);
  // The same bounds as OptimizeSettings::kMaxDrawdownRange; change the two together.
  dx.number(m_maxDrawdown, s.maxDrawdown, 0, 100);
  if (m_overGroup) {
    dx.radio({m_allTrades, m_sliding}, s.overWindows);
    // No bounds are passed here. The limit depends on the document's number of trades, and
    // WriteOptimizeSettings is the place that applies it.
    dx.integer(m_windowLength, s.windowLength);
  }
  dx.radio({m_currentSequence, m_monteCarlo}, s.useMonteCarlo);
  if (m_model.kind() == OptimizeWindowKind::MarketSystem)
    dx.radio({m_lastFirst, m_lastSecond}, s.exhaustive);
  else
    dx.radio({m_lastFirst, m_lastSecond}, s.startPoint);
  // One bad entry rejects the whole set: the model keeps its previous settings and OnOptimize does
  // not start a run.
  if (dx.failed()) return false;
  m_model.setSettings(s);
  return true;
}

void OptimizeSizingWindow::applyControls() {
  const OptimizeControls c = m_model.controls();
  for (QWidget* w : std::initializer_list<QWidget*>{m_maximizeGroup, m_limitDrawdown, m_percent, m_usingGroup,
                                                    m_lastGroup})
    w->setEnabled(c.settings);
  if (m_overGroup) m_overGroup->setEnabled(c.settings);
  // Set apart from the group above because this edit also depends on the limit check box, not just
  // on whether settings may be changed.
  m_maxDrawdown->setEnabled(c.drawdownEdit);
  if (m_overGroup)
    for (std::size_t k = 0; k < 2; ++k) {
      // Hidden rather than disabled, since a window number has a meaning only when optimising over
      // sliding windows.
      m_windowCaption[k]->setVisible(c.windowFields);
      m_window[k]->setVisible(c.windowFields);
    }
  m_optimize->setEnabled(c.optimize);
  m_close->setEnabled(c.close);
  m_cancel->setEnabled(c.cancel);
  m_cancelSave->setEnabled(c.cancelSave);
  m_viewResults->setEnabled(c.viewResults);
}

// Writes the output fields, captions and enabling, and leaves the input controls' contents alone.
// It can therefore be called at any moment, even in the middle of typing, without losing what the
// user entered.
void OptimizeSizingWindow::showFields() {
  const OptimizeProgressTexts& p = m_model.progress();
  SetText(m_status, m_model.status());
  SetText(m_title, m_model.documentTitle());
  SetText(m_elapsed, p.elapsed);
  SetText(m_remaining, p.remaining);
  SetText(m_iteration, std::to_string(p.iteration));
  for (std::size_t k = 0; k < 2; ++k) {
    // Null for a portfolio, which has neither window nor parameter fields.
    if (m_window[k]) {
      // The best result is kept per window: both show the current window.
      SetText(m_window[k], std::to_string(p.window));
      m_paramCaption[k]->setText(Q(m_model.paramCaption()));
      SetText(m_param[k], k ? p.bestParam : p.param);
    }
    m_objectiveCaption[k]->setText(Q(m_model.objectiveCaption()));
    SetText(m_objectiveValue[k], k ? p.bestObjective : p.objective);
    SetText(m_drawdown[k], k ? p.bestDrawdown : p.drawdown);
  }
  applyControls();
}

void OptimizeSizingWindow::OnTimer() {
  // During a run this tick arrives while OnOptimize is still on the stack, delivered when the
  // optimiser lets events through. It reads the progress and must not start or end anything.
  m_model.UpdateProgress(*this);
  showFields();
}

void OptimizeSizingWindow::OnOptimize() {
  // A run of this or of another document's window is under way (its event processing brought
  // the click here): it must finish first.
  if (m_model.running() || SizingOptimizationRunning()) return;
  // The document is tested first: it may have been destroyed while this modeless window stayed
  // open, and the subclasses' run methods dereference it. Testing it before readControls also
  // avoids a message about input that can no longer be used.
  if (!document() || !readControls()) return;
  // Returns only when the run is over. Until then timer ticks and cancel clicks re-enter this
  // object, so its members can change during the call.
  m_model.Optimize(*this);
}

void OptimizeSizingWindow::OnCancelOptimization() { m_model.AskCancel(*this, false); }
void OptimizeSizingWindow::OnCancelSave() { m_model.AskCancel(*this, true); }

void OptimizeSizingWindow::OnViewFullResults() {
  // The view is held by a QPointer, which turns null when the view is destroyed.
  if (m_view) m_view->dispatchCommand(cmd::OptimizationResults);
}

void OptimizeSizingWindow::reject() {
  // A QDialog that is rejected with WA_DeleteOnClose set is deleted, so a run in progress has to
  // stop the request here.
  if (!m_model.mayClose(*this)) return;
  QDialog::reject();
}

void OptimizeSizingWindow::closeEvent(QCloseEvent* event) {
  // The title bar's close box arrives as this event. Ignoring it keeps the window open; returning
  // without ignore() would let the close go ahead, as close events are accepted by default.
  if (!m_model.mayClose(*this)) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void OptimizeSizingWindow::postRefresh() { PostRefreshDocUi(document()); }
void OptimizeSizingWindow::startProgressTimer() { m_timer.start(); }
void OptimizeSizingWindow::stopProgressTimer() { m_timer.stop(); }
void OptimizeSizingWindow::updateAllViews() {
  if (Document* d = document()) d->updateAllViews();
}

// ---- Market system ------------------------------------------------------------------------------

namespace {

std::string ParamName(const CQVX3Doc* doc) { return doc->m_system.m_analysis.GetMethodParamName(); }

QString TitleOf(bool autoTitle, const std::string& chartTitle, bool portfolio) {
  return Q(ResultsTitle("Optimize Position Sizing: ", autoTitle, chartTitle, portfolio));
}

}  // namespace

OptimalPSDialog::OptimalPSDialog(CQVX3Doc* document, CQVX3View* view)
    : OptimizeSizingWindow(OptimizeWindowKind::MarketSystem, OptimizeSettingsFrom(document->m_system.m_analysis),
                           document->title(), ParamName(document), view),
      m_doc(document),
      m_qvxView(view) {
  // The base class was built from the constructor's parameter, because m_doc is set only after it.
  // Create comes last, since it shows the window and the overrides need m_doc.
  setObjectName(QStringLiteral("OptimalPSDialog"));
  QVX2ChartFormat& f = document->m_chartFormat;
  const bool autoTitle = f.m_bAutoTitle != 0;
  Create(TitleOf(autoTitle, autoTitle ? std::string() : f.GetTitle(document->m_system.m_sequence), false));
}

Document* OptimalPSDialog::document() const { return m_doc; }
Analysis& OptimalPSDialog::analysis() { return m_doc->m_system.m_analysis; }
int OptimalPSDialog::tradeCount() const { return m_doc ? m_doc->m_system.m_sequence.m_tradeCount : 0; }
void OptimalPSDialog::setBusy(bool busy) { m_doc->m_system.m_busy = busy ? 1 : 0; }
bool OptimalPSDialog::busy() const {
  // Looks at the document's system and at the system the view points to, and either one being busy
  // counts. Each pointer is tested first because document and view can go away separately. With
  // both gone the answer is false, so the window can still be closed.
  return (m_doc && m_doc->m_system.m_busy.load() != 0) ||
         (m_qvxView && m_qvxView->m_pSystem && m_qvxView->m_pSystem->m_busy.load() != 0);
}
void OptimalPSDialog::requestCancel(bool keepBest) {
  // Set before the cancel flag, so that code which finds the cancel request also finds the wish to
  // keep the best result.
  if (keepBest) m_doc->m_system.m_cancelKeepBest = 1;
  m_doc->m_system.m_cancel = 1;
}
int OptimalPSDialog::runOptimizer() { return m_doc->m_system.OptimizePositionSizing(); }
void OptimalPSDialog::markOptimized() {
  m_doc->setModifiedFlag(true);
  m_doc->m_system.m_analysis.m_mcValid = 0;
  m_doc->m_bSummaryStale = 1;
}
OptimizeProgressTexts OptimalPSDialog::progressTexts() const {
  // Without a document the fields fall back to zeros and empty texts.
  if (!m_doc) return {};
  const MarketSystem& s = m_doc->m_system;
  // Method and objective come from the document's analysis and not from the window's model, so the
  // number of decimals follows what the document holds. With method 0, for example, parameters are
  // shown without decimals.
  return FormatOptimizeProgress(s.m_optProgress, s.m_analysis.m_sizingMethod, s.m_analysis.m_optObjective,
                                s.m_busy.load() != 0);
}

// ---- Portfolio ----------------------------------------------------------------------------------

PortOptPSDialog::PortOptPSDialog(CPortDoc* document, CPortView* view)
    : OptimizeSizingWindow(OptimizeWindowKind::Portfolio,
                           OptimizeSettingsFrom(document->m_portfolio.m_combined.m_analysis), document->title(), {},
                           view),
      m_doc(document),
      m_portView(view) {
  // Settings, title and trade count come from the portfolio's combined system. The parameter name
  // passed to the base is empty because this window has no parameter fields.
  setObjectName(QStringLiteral("PortOptPSDialog"));
  PortChartFormat& f = document->m_chartFormat;
  const bool autoTitle = f.m_bAutoTitle != 0;
  Create(TitleOf(autoTitle, autoTitle ? std::string() : f.GetTitle(document->m_portfolio.m_combined.m_sequence),
                 true));
}

Document* PortOptPSDialog::document() const { return m_doc; }
Analysis& PortOptPSDialog::analysis() { return m_doc->m_portfolio.m_combined.m_analysis; }
int PortOptPSDialog::tradeCount() const {
  return m_doc ? m_doc->m_portfolio.m_combined.m_sequence.m_tradeCount : 0;
}
void PortOptPSDialog::setBusy(bool busy) { m_doc->m_portfolio.m_combined.m_busy = busy ? 1 : 0; }
bool PortOptPSDialog::busy() const {
  // The same double test as in the market-system window, on the combined systems of the document's
  // and the view's portfolio.
  return (m_doc && m_doc->m_portfolio.m_combined.m_busy.load() != 0) ||
         (m_portView && m_portView->m_pPortfolio && m_portView->m_pPortfolio->m_combined.m_busy.load() != 0);
}
void PortOptPSDialog::requestCancel(bool keepBest) {
  MarketSystem& combined = m_doc->m_portfolio.m_combined;
  // Keep-best goes first here too, before the flag that stops the run.
  if (keepBest) combined.m_cancelKeepBest = 1;
  combined.m_cancel = 1;
}
// The portfolio itself does the optimising, while the busy and cancel flags of the run are those
// of its combined system.
int PortOptPSDialog::runOptimizer() { return m_doc->m_portfolio.OptimizePositionSizing(); }
void PortOptPSDialog::markOptimized() {
  m_doc->setModifiedFlag(true);
  m_doc->m_portfolio.m_combined.m_analysis.m_mcValid = 0;
  m_doc->m_bSummaryStale = 1;
}
OptimizeProgressTexts PortOptPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const Portfolio& p = m_doc->m_portfolio;
  // The progress record belongs to the portfolio, the objective and the busy flag to the combined
  // system. There is no method argument, as no parameter is shown.
  return FormatOptimizeProgress(p.m_optProgress, p.m_combined.m_analysis.m_optObjective,
                                p.m_combined.m_busy.load() != 0);
}

// ---- The views' commands ------------------------------------------------------------------------

void AddOptimizeCommands(CQVX3View& v) {
  v.addCommand(
      cmd::OptimizePositionSizing,
      [&v] {
        CQVX3Doc* doc = v.GetDocument();
        // One window per view: while it is open the command does nothing. The pointer clears
        // itself when the window deletes itself on closing, and the command then works again.
        if (!doc || v.m_pOptimizeDlg) return;
        // The constructor already shows the window. The view is its parent, so a window still open
        // is destroyed along with the view.
        v.m_pOptimizeDlg = new OptimalPSDialog(doc, &v);
      },
      [&v](int id, CommandState& s) {
        // Without a system there is no state to derive from, and the code below dereferences the
        // pointer.
        if (!v.m_pSystem) {
          s.enabled = false;
          return;
        }
        ViewCommandState state = CommandStateOf(*v.m_pSystem);
        // CommandStateOf sees only the system, so the open window is added here before
        // ViewCommandEnabled decides.
        state.optimizeWindowOpen = !v.m_pOptimizeDlg.isNull();
        s.enabled = ViewCommandEnabled(id, state);
      });
}

void AddOptimizeCommands(CPortView& v) {
  // Follows the market-system version, except that the state is built from the portfolio together
  // with its combined system.
  v.addCommand(
      cmd::PortfolioOptimize,
      [&v] {
        CPortDoc* doc = v.GetDocument();
        if (!doc || v.m_pOptimizeDlg) return;
        v.m_pOptimizeDlg = new PortOptPSDialog(doc, &v);
      },
      [&v](int id, CommandState& s) {
        if (!v.m_pPortfolio) {
          s.enabled = false;
          return;
        }
        ViewCommandState state = CommandStateOf(*v.m_pPortfolio, v.m_pPortfolio->m_combined);
        state.optimizeWindowOpen = !v.m_pOptimizeDlg.isNull();
        s.enabled = ViewCommandEnabled(id, state);
      });
}
