/*
 * Turns pointer events into changes on the ChartBody and a list of what the caller must redraw.
 * The mode flags decide what an event means, and the order in which they are tested sets the
 * priority: a running read-out comes first, then the split line, then the zoom. Press turns a
 * hovering or waiting state into a drag, Move feeds it positions, and Release applies the last
 * position and clears the state. Drag and cursor points live in the ChartBody as a current and
 * previous pair, so each step can repaint both places. ZoomIn saves the split height that ZoomOut
 * puts back.
 */
#include "charts/chartmouse.h"

#include <algorithm>
#include <climits>

namespace {

// A default rectangle stands for "no label box", and this test keeps it out of the repaint list.
bool Empty(const DeviceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool InsidePlot(const ChartBody& chart, DevicePoint p) {
  const DeviceRect r = chart.PlotDeviceRect();
  return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

DevicePoint ClampToPlot(const ChartBody& chart, DevicePoint p) {
  const DeviceRect r = chart.PlotDeviceRect();
  // If the plot has no extent, the inner max keeps the upper bound from falling below the lower
  // one, which std::clamp does not allow.
  return {std::clamp(p.x, r.left, std::max(r.left, r.right)), std::clamp(p.y, r.top, std::max(r.top, r.bottom))};
}

// Both callers have checked c.system, which is dereferenced here. The texts use the raw position,
// since PointToTradeIndex limits it itself, while the crosshair uses the clamped one.
ChartMouseResult ChartMouse::Readout(DevicePoint p, const ChartMouseContext& c, bool press) {
  ChartBody& chart = *c.chart;
  ChartMouseResult r;
  const DataLabelTexts texts = GetDataLabelTexts(chart, *c.system, p, c.member);
  r.status = StatusReadout(texts, chart.m_nCurveMode == kCurveMonteCarloBands, c.portfolio);
  const DevicePoint at = ClampToPlot(chart, p);
  if (press) {
    chart.m_bCursor = 1;
    // On a press there is no earlier crosshair, so both points start equal.
    chart.m_ptCursor = chart.m_ptPrevCursor = at;
  } else {
    chart.m_ptPrevCursor = chart.m_ptCursor;
    chart.m_ptCursor = at;
  }
  // Labels go in before CalcCursorBox, which measures them.
  SetChartLabels(chart, texts);
  // Cleared before CalcCursorBox copies it to the previous box, so a box left from an earlier
  // read-out is not repainted.
  if (press) chart.m_rcLabelBox = {};
  const auto strips = chart.CalcCursorBox();
  if (!Empty(chart.m_rcLabelBox)) r.repaint.push_back(chart.m_rcLabelBox);
  if (!Empty(chart.m_rcPrevLabelBox)) r.repaint.push_back(chart.m_rcPrevLabelBox);
  r.repaint.insert(r.repaint.end(), strips.begin(), strips.end());
  r.cursor = InsidePlot(chart, p) ? ChartCursor::Blank : ChartCursor::Arrow;
  return r;
}

ChartMouseResult ChartMouse::Press(DevicePoint p, const ChartMouseContext& c) {
  ChartBody& chart = *c.chart;
  // Relies on an earlier Move having found the split line.
  if (m_bOverSplitLine && chart.m_nPlotBy == kPlotByTrade && !c.busy) {
    m_bSplitDrag = true;
    m_bOverSplitLine = false;
    return {};
  }
  // While waiting for the rectangle, a press outside the plot is swallowed: it neither ends the
  // wait nor starts a read-out.
  if (m_bZoomMode) {
    if (InsidePlot(chart, p)) {
      m_bZoomMode = false;
      m_bZoomDrag = true;
      chart.m_bRubberBand = 1;
      // All three points start equal, so the first drag step has a valid previous rectangle.
      chart.m_ptDragStart = chart.m_ptDragCurrent = chart.m_ptDragPrevious = p;
    }
    return {};
  }
  if (!c.holdsTrades || c.busy || !c.system) return {};
  m_bDataCursor = true;
  return Readout(p, c, true);
}

ChartMouseResult ChartMouse::Move(DevicePoint p, const ChartMouseContext& c) {
  ChartBody& chart = *c.chart;
  ChartMouseResult r;
  if (m_bDataCursor) {
    if (!c.system) return r;
    return Readout(p, c, false);
  }
  if (m_bOverSplitLine) {
    if (!chart.IsOnSplitLine(p)) {
      m_bOverSplitLine = false;
      r.cursor = ChartCursor::Normal;
    }
    return r;
  }
  if (m_bSplitDrag) {
    const SplitMove m = chart.MoveSplitLine(p, *c.format);
    r.repaintAll = m.moved;
    r.setModified = m.formatChanged;
    return r;
  }
  if (m_bZoomMode) {
    const bool inside = InsidePlot(chart, p);
    // Leaving the plot cancels the wait only once the pointer has been inside, because Zoom In may
    // be chosen with the pointer elsewhere.
    if (!m_bZoomEnteredPlot && inside) {
      m_bZoomEnteredPlot = true;
    } else if (m_bZoomEnteredPlot && !inside) {
      m_bZoomMode = m_bZoomDrag = false;
      r.cursor = ChartCursor::Normal;
    }
    return r;
  }
  if (m_bZoomDrag) {
    // The old corner is kept before the new one is stored, so CalcDragBox covers both rectangles.
    chart.m_ptDragPrevious = chart.m_ptDragCurrent;
    chart.m_ptDragCurrent = p;
    const auto strips = chart.CalcDragBox();
    r.repaint.assign(strips.begin(), strips.end());
    return r;
  }
  if (chart.m_nPlotBy != kPlotByTrade || c.busy) return r;
  if (chart.IsOnSplitLine(p)) {
    m_bOverSplitLine = true;
    r.cursor = ChartCursor::SizeVertical;
  }
  return r;
}

ChartMouseResult ChartMouse::DoubleClick(DevicePoint p, const ChartMouseContext& c) {
  return m_bDataCursor ? Release(p, c) : ChartMouseResult{};
}

ChartMouseResult ChartMouse::Release(DevicePoint p, const ChartMouseContext& c) {
  ChartBody& chart = *c.chart;
  ChartMouseResult r;
  if (m_bDataCursor) {
    m_bDataCursor = false;
    chart.m_bCursor = 0;
    // The cursor flag is already off, but the strips and boxes are still returned so that the
    // crosshair and label get painted over.
    chart.m_ptPrevCursor = chart.m_ptCursor;
    chart.m_ptCursor = ClampToPlot(chart, p);
    const auto strips = chart.CalcCursorBox();
    if (!Empty(chart.m_rcLabelBox)) r.repaint.push_back(chart.m_rcLabelBox);
    if (!Empty(chart.m_rcPrevLabelBox)) r.repaint.push_back(chart.m_rcPrevLabelBox);
    r.repaint.insert(r.repaint.end(), strips.begin(), strips.end());
    r.cursor = ChartCursor::Normal;
    return r;
  }
  if (m_bSplitDrag) {
    m_bSplitDrag = false;
    // A release outside the plot moves nothing, and the height from the last valid move stays.
    const SplitMove m = chart.MoveSplitLine(p, *c.format);
    r.repaintAll = m.moved;
    r.setModified = m.formatChanged;
    r.cursor = ChartCursor::Normal;
    return r;
  }
  if (m_bZoomDrag) {
    m_bZoomDrag = false;
    chart.m_bRubberBand = 0;
    chart.m_ptDragPrevious = chart.m_ptDragCurrent;
    // Stored before ZoomToDrag, which takes its end corner from this field.
    chart.m_ptDragCurrent = p;
    if (c.system) chart.ZoomToDrag(*c.system);
    r.repaintAll = true;
    r.cursor = ChartCursor::Normal;
  }
  return r;
}

ChartMouseResult ChartMouse::Leave(const ChartMouseContext& c) {
  // Only the states followed with no button held; a held button keeps the pointer grabbed.
  if (!m_bOverSplitLine && !m_bZoomMode) return {};
  // Far left of and above the plot; half of INT_MIN leaves room for subtracting offsets without
  // overflow.
  return Move({INT_MIN / 2, INT_MIN / 2}, c);
}

ChartMouseResult ChartMouse::ZoomIn(const ChartMouseContext& c) {
  ChartBody& chart = *c.chart;
  // A stale hover flag would make the next press start a split drag instead of the rectangle.
  m_bOverSplitLine = false;
  m_bZoomEnteredPlot = false;
  m_bZoomMode = true;
  // Zooming again from a zoomed chart keeps the first saved height, so ZoomOut returns to the
  // state before the first zoom.
  if (!chart.m_bEquityZoomed && !chart.m_bSizeZoomed) {
    if (c.system) chart.InitZoomRange(*c.system);
    // By date or in Monte Carlo mode the split height is kept in m_nSplitWhileHidden, so that one
    // is saved; ZoomOut mirrors this test.
    const bool hidden = chart.m_nPlotBy != kPlotByTrade || chart.m_nCurveMode == kCurveMonteCarloBands;
    chart.m_nSplitBeforeZoom = hidden ? chart.m_nSplitWhileHidden : chart.m_nSizePaneHeight;
  }
  ChartMouseResult r;
  r.cursor = ChartCursor::Zoom;
  return r;
}

ChartMouseResult ChartMouse::ZoomOut(const ChartMouseContext& c) {
  ChartBody& chart = *c.chart;
  ChartMouseResult r;
  if (m_bZoomMode || m_bZoomDrag) r.cursor = ChartCursor::Normal;
  m_bZoomMode = m_bZoomDrag = false;
  chart.m_bEquityZoomed = chart.m_bSizeZoomed = chart.m_bRubberBand = 0;
  if (chart.m_nPlotBy != kPlotByTrade || chart.m_nCurveMode == kCurveMonteCarloBands)
    chart.m_nSplitWhileHidden = chart.m_nSplitBeforeZoom;
  chart.m_nSizePaneHeight = chart.m_nSplitBeforeZoom;
  r.repaintAll = true;
  return r;
}

ChartMouseResult ChartMouse::CancelZoomMode() {
  ChartMouseResult r;
  // Press has cleared the waiting flag once a rectangle is being dragged, so a drag in progress is
  // unaffected.
  if (!m_bZoomMode) return r;
  m_bZoomMode = m_bZoomDrag = false;
  r.cursor = ChartCursor::Normal;
  return r;
}

// Assigning a fresh object resets every flag to its default in the class, so a new flag needs only
// its initialiser there. The saved split heights in the chart are left alone.
void ChartMouse::Reset(ChartBody& chart) {
  *this = ChartMouse{};
  chart.m_bEquityZoomed = chart.m_bSizeZoomed = 0;
  chart.m_bRubberBand = 0;
  chart.m_bCursor = 0;
}
