#pragma once
// What the two chart views share: the chart's plot layer cached in a pixmap that is drawn
// again only after a whole-area change (recalculation, display options, zoom, split, size,
// busy flag), the overlay drawn over it on every paint, the layout's deferred requests run
// after the paint. The view only paints what its document holds: the document runs the engine.
#include <QPixmap>
#include <QString>

#include <memory>

#include "app/panedocument.h"
#include "app/viewprinting.h"
#include "charts/chart.h"
#include "framework/commandtarget.h"
#include "framework/view.h"

class QStatusBar;
class RecalcDriver;

class ChartView : public View, public PaneChart {
  Q_OBJECT
 public:
  explicit ChartView(Document* document, QWidget* parent = nullptr);
  ~ChartView() override;

  virtual ChartBody& chart() = 0;
  // The document's driver; null once the document is gone.
  virtual RecalcDriver* driver() const = 0;
  // A copy of the chart to lay out for a printer page, so that the screen geometry the mouse
  // reads stays the screen's.
  virtual std::unique_ptr<ChartBody> cloneChart() const = 0;

  // The page rectangle of the page being printed, in printer pixels.
  PrintRect m_rcPrint;

  // The whole chart is drawn again at the next paint.
  void InvalidateChart();
  // The chart takes the document's scale, x-axis and curve choices over and redraws, without
  // the engine.
  void ApplyDisplayOptions();
  charttoolbar::SizePane SizePane() override;
  void SetSizePane(const charttoolbar::SizePane& pane) override;
  bool cacheDirty() const { return m_dirty; }
  // Times the plot layer was drawn into the cache.
  int plotRenders() const { return m_plotRenders; }
  int paints() const { return m_paints; }
  // The status-bar text the mouse over this chart last showed (its readout), which goes with
  // the chart.
  void setStatusShown(const QString& text) { m_statusShown = text; }

  void onUpdate(View* sender, int hint) override;

  // The chain a command of this view travels along: view, document, document window, main
  // window.
  CommandChain commandChain();
  // Runs `id` along that chain; nothing happens when it is disabled or nobody handles it.
  bool dispatchCommand(int id);

 protected:
  // Copies the document's chart settings into the chart and points it at the document's data.
  virtual void applyFormat() = 0;
  // The view's first update: the document computes its results if it never did, then the view
  // shows them.
  void attachToDocument();
  virtual void signalViewReady() {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderCache();
  void runCorrection(const ChartCorrection& c);

  QPixmap m_cache;
  bool m_dirty = true;
  int m_plotRenders = 0;
  int m_paints = 0;
  QString m_statusShown;
};

// The main window that shows the document (any main window when it has no frame yet).
class MainWindow;
MainWindow* MainFrameOf(Document* document);
// The status bar of the main window `w` sits in; null in a window without one.
QStatusBar* StatusBarOf(QWidget& w);
// Says `text` on the status bar of each window that shows `document`; an empty text takes away
// `said` where it still stands (something else said meanwhile stays).
void SayOnStatusBars(Document& document, const QString& text, const QString& said);
