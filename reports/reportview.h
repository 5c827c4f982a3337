#pragma once
// The scrolling area that shows one report, shared by every report window. The report's scroll
// records drive the bars: a bar's range is its first to its last reachable position, each bar
// action is one scroll code, the wheel scrolls by lines, and the bars are shown only when the
// content does not fit (decided on layout, resize and scroll, never while painting).
#include <QAbstractScrollArea>

#include <functional>

#include "reports/qtreportcanvas.h"
#include "reports/report.h"

class ReportView : public QAbstractScrollArea, public ReportScrollHost {
  Q_OBJECT
 public:
  explicit ReportView(QWidget* parent = nullptr);

  // The report shown (not owned by the view).
  void setReport(Report* report);
  Report* report() const { return m_report; }
  // Lays the report out with `lines` for the current client area on this screen, then shows the
  // bars it needs.
  void layoutReport(const ReportMarkup& lines);
  int clientHeight() const;
  int clientWidth() const;
  // Text measurement on this screen, in pixels.
  QtReportMeasurer screenMeasurer() const;
  // Called on a right click (or the menu key) with the point in global coordinates.
  void setContextMenuHandler(std::function<void(const QPoint&)> handler) { m_contextMenu = std::move(handler); }

  void setScrollInfo(ReportScrollBar bar, const ReportScrollInfo& info) override;
  void showScrollBar(ReportScrollBar bar, bool show) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void onBarAction(Qt::Orientation orientation, int action);
  void scrollBy(Qt::Orientation orientation, ReportScrollCode code, int thumb = 0);
  void applyBars();

  Report* m_report = nullptr;
  std::function<void(const QPoint&)> m_contextMenu;
  int m_applyDepth = 0;
  int m_wheelRemainder = 0;
};
