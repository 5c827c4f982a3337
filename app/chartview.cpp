#include "app/chartview.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPaintEvent>
#include <QStatusBar>

#include "app/analysisdocument.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/recalcdriver.h"
#include "charts/qpainterchartcanvas.h"
#include "platform/uiservices.h"

ChartView::ChartView(Document* document, QWidget* parent) : View(document, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

ChartView::~ChartView() {
  // The readout of a chart that is gone would read as the figures of whatever shows next.
  if (QStatusBar* bar = StatusBarOf(*this); bar && !m_statusShown.isEmpty() && bar->currentMessage() == m_statusShown)
    bar->clearMessage();
}

void ChartView::InvalidateChart() {
  m_dirty = true;
  update();
}

void ChartView::ApplyDisplayOptions() {
  auto* doc = qobject_cast<AnalysisDocument*>(document());
  if (!doc) return;
  const ChartFormatFields& f = doc->PaneFormat();
  ChartBody& c = chart();
  c.m_nScale = f.m_nScale;
  c.m_nPlotBy = f.m_nPlotBy;
  c.m_nCurveMode = f.m_nCurveMode;
  InvalidateChart();
}

charttoolbar::SizePane ChartView::SizePane() { return {chart().m_nSizePaneHeight, chart().m_nSplitWhileHidden}; }

void ChartView::SetSizePane(const charttoolbar::SizePane& pane) {
  chart().m_nSizePaneHeight = pane.height;
  chart().m_nSplitWhileHidden = pane.splitWhileHidden;
}

void ChartView::onUpdate(View*, int) {
  RecalcDriver* d = driver();
  if (!document() || !d) return;
  // While the document's run goes on nothing is read: its end updates every view again.
  if (d->InProgress()) return;
  // A failed Monte Carlo run has put the format back to the plain curve by now. The zoom stays
  // as the user left it.
  applyFormat();
  InvalidateChart();
}

void ChartView::attachToDocument() {
  if (auto* doc = qobject_cast<AnalysisDocument*>(document())) doc->ViewAttached();
  onUpdate(nullptr, 0);
}

CommandChain ChartView::commandChain() {
  ChildFrame* frame = nullptr;
  for (QWidget* w = parentWidget(); w && !frame; w = w->parentWidget()) frame = qobject_cast<ChildFrame*>(w);
  auto* main = qobject_cast<MainWindow*>(window());
  return {this, document(), frame, main};
}

bool ChartView::dispatchCommand(int id) { return RunCommand(commandChain(), id); }

void ChartView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  m_dirty = true;
}

void ChartView::renderCache() {
  const QSize size = this->size();
  if (m_cache.size() != size) m_cache = QPixmap(size);
  m_cache.fill(Qt::white);
  QPainter painter(&m_cache);
  QPainterChartCanvas canvas(painter, logicalDpiX(), logicalDpiY());
  const ChartCorrection c =
      chart().Layout(canvas.measurer(), {size.width(), size.height(), double(logicalDpiX()), double(logicalDpiY())});
  chart().DrawPlot(canvas);
  m_dirty = false;
  ++m_plotRenders;
  if (c.Any()) {
    // Never inside the paint: the requests may update every view and open a message box.
    QMetaObject::invokeMethod(this, [this, c] { runCorrection(c); }, Qt::QueuedConnection);
  }
}

void ChartView::runCorrection(const ChartCorrection& c) {
  RecalcDriver* d = driver();
  if (!d) return;
  if (d->InProgress()) {
    QPointer<ChartView> self(this);
    d->RunWhenIdle([self, c] {
      if (self) self->runCorrection(c);
    });
    return;
  }
  Document* doc = document();
  if (!doc) return;
  if (c.signalViewReady) signalViewReady();
  // The chart has written its fallback into the format.
  if (c.setModified || c.updateViews)
    if (auto* analysis = qobject_cast<AnalysisDocument*>(doc)) analysis->Apply(analysis->state().ChartFellBack());
  if (!c.message.empty())
    platform::ui().showMessage(c.message, platform::MessageButtons::Ok, platform::MessageIcon::Information);
}

void ChartView::paintEvent(QPaintEvent*) {
  ++m_paints;
  RecalcDriver* d = driver();
  // While the document's run goes on the system is not read: the cache shows as it is.
  const bool running = d && d->InProgress();
  if (!running && (m_dirty || m_cache.size() != size())) renderCache();
  QPainter painter(this);
  if (m_cache.isNull())
    painter.fillRect(rect(), Qt::white);
  else
    painter.drawPixmap(0, 0, m_cache);
  if (running) return;
  QPainterChartCanvas overlay(painter, logicalDpiX(), logicalDpiY());
  chart().DrawOverlay(overlay);
  signalViewReady();
}

QStatusBar* StatusBarOf(QWidget& w) {
  auto* main = qobject_cast<QMainWindow*>(w.window());
  return main ? main->statusBar() : nullptr;
}

void SayOnStatusBars(Document& document, const QString& text, const QString& said) {
  for (View* v : document.views()) {
    QStatusBar* bar = StatusBarOf(*v);
    if (!bar) continue;
    if (!text.isEmpty())
      bar->showMessage(text);
    else if (!said.isEmpty() && bar->currentMessage() == said)
      bar->clearMessage();
  }
}

MainWindow* MainFrameOf(Document* document) {
  if (document)
    for (ChildFrame* f : document->frames())
      if (auto* main = qobject_cast<MainWindow*>(f->window())) return main;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<MainWindow*>(w)) return main;
  return nullptr;
}

