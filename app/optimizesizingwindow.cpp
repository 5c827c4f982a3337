/*
 * Connects the form's widgets to OptimizeWindowModel and does for the model what a run needs from
 * the window, such as the timer, refreshes and recalculation. Create must run before anything uses
 * m_c, since the handlers dereference its pointers. The objective, the drawdown check box and the
 * choice of sliding windows reach the model as soon as they are toggled; the remaining fields are
 * read when Optimize is clicked. In the other direction showFields copies the model's texts to the
 * widgets and applyControls its enable flags. Timer and cancel handlers can be entered while
 * OnOptimize is still on the stack.
 */
#include "app/optimizesizingwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "app/analysisdocument.h"
#include "app/chartview.h"
#include "engine/calc/optimizer.h"
#include "platform/commandids.h"
#include "framework/dataexchange.h"
#include "framework/document.h"
#include "framework/screenroom.h"

namespace {

constexpr int kProgressIntervalMs = 5000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Writes only a text that differs, because QLineEdit::setText drops the selection and moves the
// cursor; a refresh would otherwise disturb a user who is selecting an unchanged value to copy.
void SetText(QLineEdit* e, const std::string& text) {
  const QString q = Q(text);
  if (e->text() != q) e->setText(q);
}

}  // namespace

OptimizeSizingWindow::OptimizeSizingWindow(OptimizeWindowKind kind, const OptimizeWindowValues& values,
                                           ChartView* view)
    : QDialog(view), m_model(kind, values), m_caption(Q(values.caption)), m_view(view) {
  // Both ways out delete the window: QWidget::close honours this attribute, and so does the done()
  // that QDialog::reject calls.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  m_timer.setInterval(kProgressIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, &OptimizeSizingWindow::OnTimer);
}

OptimizeSizingWindow::~OptimizeSizingWindow() = default;

void OptimizeSizingWindow::Create(const OptimizeWindowControls& controls) {
  m_c = controls;
  // The form set its template's title; the window goes by the chart's.
  setWindowTitle(m_caption);
  // The handlers are connected before the values are loaded, so loadControls has to block the
  // signals of the controls it sets, or loading would write back to the model.
  connectControls();
  loadControls();
  showFields();
  // The layout holds the window at its size hint, so it resizes itself when applyControls shows or
  // hides the window fields.
  if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Shown before it is placed, because rect() is used for the centring and has its final size only
  // once the layout has run.
  show();
  if (QWidget* p = parentWidget()) {
    QRect placed = rect();
    placed.moveCenter(p->mapToGlobal(p->rect().center()));
    // Over the view, but whole on its screen.
    if (const QScreen* screen = p->screen()) placed = KeptWithin(placed, screen->availableGeometry());
    move(placed.topLeft());
  }
  raise();
  activateWindow();
}

void OptimizeSizingWindow::connectControls() {
  for (int i = 0; i < static_cast<int>(m_c.objective.size()); ++i)
    connect(m_c.objective[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
      // A change of objective also makes the button that was on emit toggled(false); only the
      // button switched on carries the new index.
      if (!on) return;
      m_model.setObjective(i);
      showFields();
    });
  connect(m_c.limitDrawdown, &QCheckBox::toggled, this, [this](bool on) {
    OptimizeSettings s = m_model.settings();
    s.limitDrawdown = on ? 1 : 0;
    m_model.setSettings(s);
    showFields();
  });
  if (m_c.sliding) {
    // Reads the sliding button instead of the signal's argument, because the lambda serves both
    // buttons and "on" means the opposite for each.
    auto overChanged = [this](bool) {
      OptimizeSettings s = m_model.settings();
      s.overWindows = m_c.sliding->isChecked() ? 1 : 0;
      m_model.setSettings(s);
      showFields();
    };
    connect(m_c.allTrades, &QRadioButton::toggled, this, overChanged);
    connect(m_c.sliding, &QRadioButton::toggled, this, overChanged);
    // textEdited fires for the user's typing but not for setText, so loading a length does not
    // switch the window to sliding windows.
    connect(m_c.windowLength, &QLineEdit::textEdited, this, [this] {
      m_model.windowLengthTyped();
      m_c.sliding->setChecked(true);
      showFields();
    });
  }
  connect(m_c.optimize, &QPushButton::clicked, this, &OptimizeSizingWindow::OnOptimize);
  connect(m_c.cancel, &QPushButton::clicked, this, &OptimizeSizingWindow::OnCancelOptimization);
  connect(m_c.cancelSave, &QPushButton::clicked, this, &OptimizeSizingWindow::OnCancelSave);
  connect(m_c.viewResults, &QPushButton::clicked, this, &OptimizeSizingWindow::OnViewFullResults);
  connect(m_c.close, &QPushButton::clicked, this, &OptimizeSizingWindow::reject);
}

void OptimizeSizingWindow::loadControls() {
  const OptimizeSettings& s = m_model.settings();
  for (std::size_t i = 0; i < m_c.objective.size(); ++i) {
    const QSignalBlocker block(m_c.objective[i]);
    m_c.objective[i]->setChecked(static_cast<int>(i) == s.objective);
  }
  {
    const QSignalBlocker block(m_c.limitDrawdown);
    m_c.limitDrawdown->setChecked(s.limitDrawdown != 0);
  }
  m_c.maxDrawdown->setText(DataExchange::formatNumber(s.maxDrawdown));
  if (m_c.sliding) {
    const QSignalBlocker a(m_c.allTrades), b(m_c.sliding), c(m_c.windowLength);
    m_c.allTrades->setChecked(s.overWindows == 0);
    m_c.sliding->setChecked(s.overWindows != 0);
    m_c.windowLength->setText(QString::number(s.windowLength));
  }
  m_c.currentSequence->setChecked(s.useMonteCarlo == 0);
  m_c.monteCarlo->setChecked(s.useMonteCarlo != 0);
  // One pair of buttons stands for a different setting in each window kind: exhaustive for a
  // market system, startPoint for a portfolio. exchange makes the same choice, and the two must
  // stay in step.
  const int lastChoice = m_model.kind() == OptimizeWindowKind::MarketSystem ? s.exhaustive : s.startPoint;
  m_c.lastFirst->setChecked(lastChoice == 0);
  m_c.lastSecond->setChecked(lastChoice != 0);
}

// One list of fields serves both readControls, which saves and may fail, and values, which only
// peeks. It fills the caller's copy of the settings, so a field that does not read cannot leave
// the model half updated. It starts from the model's settings, so fields this window kind does not
// have keep their values.
void OptimizeSizingWindow::exchange(DataExchange& dx, OptimizeSettings& s) const {
  const auto& o = m_c.objective;
  dx.radio({o[0], o[1], o[2], o[3], o[4], o[5], o[6]}, s.objective);
  dx.check(m_c.limitDrawdown, s.limitDrawdown);
  dx.number(m_c.maxDrawdown, s.maxDrawdown, OptimizeSettings::kMaxDrawdownRange);
  if (m_c.sliding) {
    dx.radio({m_c.allTrades, m_c.sliding}, s.overWindows);
    dx.integer(m_c.windowLength, s.windowLength);
  }
  dx.radio({m_c.currentSequence, m_c.monteCarlo}, s.useMonteCarlo);
  dx.radio({m_c.lastFirst, m_c.lastSecond},
           m_model.kind() == OptimizeWindowKind::MarketSystem ? s.exhaustive : s.startPoint);
}

bool OptimizeSizingWindow::readControls() {
  OptimizeSettings s = m_model.settings();
  DataExchange dx(DataExchange::Direction::Save);
  exchange(dx, s);
  if (dx.failed()) return false;
  m_model.setSettings(s);
  return true;
}

OptimizeSettings OptimizeSizingWindow::values() const {
  OptimizeSettings s = m_model.settings();
  DataExchange dx(DataExchange::Direction::Peek);
  exchange(dx, s);
  return s;
}

void OptimizeSizingWindow::applyControls() {
  const OptimizeControls c = m_model.controls();
  // Groups a form does not have are null and are skipped. The drawdown edit is left out of the
  // list because it needs the limit box checked as well as an idle window.
  for (QWidget* w : {static_cast<QWidget*>(m_c.maximizeGroup), static_cast<QWidget*>(m_c.limitDrawdown),
                     static_cast<QWidget*>(m_c.percent), static_cast<QWidget*>(m_c.overGroup),
                     static_cast<QWidget*>(m_c.usingGroup), static_cast<QWidget*>(m_c.lastGroup)})
    if (w) w->setEnabled(c.settings);
  m_c.maxDrawdown->setEnabled(c.drawdownEdit);
  for (std::size_t k = 0; k < 2; ++k) {
    if (m_c.windowCaption[k]) m_c.windowCaption[k]->setVisible(c.windowFields);
    if (m_c.window[k]) m_c.window[k]->setVisible(c.windowFields);
  }
  m_c.optimize->setEnabled(c.optimize);
  m_c.close->setEnabled(c.close);
  m_c.cancel->setEnabled(c.cancel);
  m_c.cancelSave->setEnabled(c.cancelSave);
  m_c.viewResults->setEnabled(c.viewResults);
}

// Brings every text and enable flag in line with the model, so handlers call it after each change.
// The window and parameter fields are tested for null because SharedOptimizeControls leaves them
// unset; they exist only if the subclass adds them. In the loop k is 0 for the current result and
// 1 for the best.
void OptimizeSizingWindow::showFields() {
  const OptimizeProgressTexts& p = m_model.progress();
  SetText(m_c.status, m_model.status());
  SetText(m_c.title, m_model.documentTitle());
  SetText(m_c.elapsed, p.elapsed);
  SetText(m_c.remaining, p.remaining);
  SetText(m_c.iteration, std::to_string(p.iteration));
  for (std::size_t k = 0; k < 2; ++k) {
    // The best result is kept per sliding window: both show the current window.
    if (m_c.window[k]) SetText(m_c.window[k], std::to_string(p.window));
    if (m_c.paramCaption[k]) m_c.paramCaption[k]->setText(Q(m_model.paramCaption()));
    if (m_c.param[k]) SetText(m_c.param[k], k ? p.bestParam : p.param);
    m_c.objectiveCaption[k]->setText(Q(m_model.objectiveCaption()));
    SetText(m_c.objectiveValue[k], k ? p.bestObjective : p.objective);
    SetText(m_c.drawdown[k], k ? p.bestDrawdown : p.drawdown);
  }
  applyControls();
}

void OptimizeSizingWindow::OnTimer() {
  // UpdateProgress calls back into this window's progressTexts, so the figures are those of this
  // tick; showFields alone would repeat the stored ones.
  m_model.UpdateProgress(*this);
  showFields();
}

void OptimizeSizingWindow::OnOptimize() {
  // A run of this or of another document's window is under way (its event processing brought
  // the click here): it must finish first.
  if (m_model.running() || SizingOptimizationRunning()) return;
  // readControls has to come before the run, because Optimize passes the model's settings on to
  // the document. A field that does not read stops the run here.
  if (!document() || !readControls()) return;
  m_model.Optimize(*this);
}

void OptimizeSizingWindow::OnCancelOptimization() { m_model.AskCancel(*this, false); }
void OptimizeSizingWindow::OnCancelSave() { m_model.AskCancel(*this, true); }

void OptimizeSizingWindow::OnViewFullResults() {
  if (m_view) m_view->dispatchCommand(cmd::OptimizationResults);
}

// The Close button and Escape arrive here, the close box in closeEvent, so both ask the model.
void OptimizeSizingWindow::reject() {
  if (!m_model.mayClose(*this)) return;
  QDialog::reject();
}

void OptimizeSizingWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open. When closing is allowed, QDialog::closeEvent calls
  // reject in its turn, which asks again.
  if (!m_model.mayClose(*this)) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void OptimizeSizingWindow::postRefresh() {
  // qobject_cast gives null for a null document as well as for one of another class; in both cases
  // this call and recalculate do nothing.
  if (auto* d = qobject_cast<AnalysisDocument*>(document())) Q_EMIT d->changed();
}
void OptimizeSizingWindow::startProgressTimer() { m_timer.start(); }
void OptimizeSizingWindow::stopProgressTimer() { m_timer.stop(); }
void OptimizeSizingWindow::recalculate() {
  if (auto* d = qobject_cast<AnalysisDocument*>(document())) d->Recalculate();
}
