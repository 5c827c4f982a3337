#pragma once
// The left-button interaction of a chart view as one state machine: the data read-out
// (crosshair, label box and status line while the button is held), dragging the split line
// between the equity and the size pane, and the zoom rubber band after Zoom In. The view
// forwards its mouse events and the zoom commands and carries out what comes back: repaint
// the rectangles, set the cursor, show the status text, mark the document modified. No Qt.
//
// Capture: a view takes none of its own. While a button is held the toolkit's implicit grab
// delivers every move; where the pointer is followed with no button held (over the split line,
// waiting for the zoom rectangle) the view tracks the mouse and reports leaving it by Leave().
#include <optional>
#include <string>
#include <vector>

#include "charts/chart.h"
#include "charts/chartreadout.h"

class MarketSystem;

// What the view hands in with every event.
struct ChartMouseContext {
  ChartBody* chart = nullptr;
  const MarketSystem* system = nullptr;  // the plotted system
  ChartFormatFields* format = nullptr;   // the document's chart format (split height)
  bool holdsTrades = false;              // the plotted sequence has trades
  bool busy = false;                     // an optimisation runs (portfolio views pass false)
  const ReadoutMember* member = nullptr; // portfolio views: where the member text comes from
  bool portfolio = false;
};

enum class ChartCursor {
  Unchanged,
  Normal,        // the view's own cursor again (the capture ends)
  Blank,         // a single white pixel at the hotspot: only the crosshair marks the point
  Arrow,
  SizeVertical,
  Zoom,
};

struct ChartMouseResult {
  std::vector<DeviceRect> repaint;   // areas to repaint from the cached plot and the overlay
  bool repaintAll = false;           // lay the chart out and draw it again
  ChartCursor cursor = ChartCursor::Unchanged;
  std::optional<std::string> status; // new status-bar text
  bool setModified = false;          // the split height went into the document's format
  bool Any() const { return !repaint.empty() || repaintAll || cursor != ChartCursor::Unchanged || status || setModified; }
};

class ChartMouse {
 public:
  bool m_bDataCursor = false;
  bool m_bOverSplitLine = false;
  bool m_bSplitDrag = false;
  bool m_bZoomMode = false;
  bool m_bZoomEnteredPlot = false;
  bool m_bZoomDrag = false;

  ChartMouseResult Press(DevicePoint p, const ChartMouseContext& c);
  ChartMouseResult Move(DevicePoint p, const ChartMouseContext& c);
  ChartMouseResult Release(DevicePoint p, const ChartMouseContext& c);
  // A double click opens the format sheet, which then takes the button's release: a read-out
  // that the second press started ends here.
  ChartMouseResult DoubleClick(DevicePoint p, const ChartMouseContext& c);
  // The pointer left the view with no button held: a move outside the plot.
  ChartMouseResult Leave(const ChartMouseContext& c);

  // Zoom In: wait for the rectangle, from the current axes when nothing is zoomed yet.
  ChartMouseResult ZoomIn(const ChartMouseContext& c);
  // Zoom Out: back to the whole chart with the split height of before the zoom.
  ChartMouseResult ZoomOut(const ChartMouseContext& c);
  // A right-click while waiting for the rectangle: stop waiting, zoom ranges untouched.
  ChartMouseResult CancelZoomMode();
  // A fresh view: every flag and the chart's cursor and band cleared.
  void Reset(ChartBody& chart);

 private:
  ChartMouseResult Readout(DevicePoint p, const ChartMouseContext& c, bool press);
};

// Point inside the plot (right and bottom edges excluded) and clamped into it (edges included).
bool InsidePlot(const ChartBody& chart, DevicePoint p);
DevicePoint ClampToPlot(const ChartBody& chart, DevicePoint p);
