// Mouse positions to chart values and chart state: hit-testing, the split line, the rubber
// band's repaint strips, the zoom ranges, the crosshair and its data-label box.
#include <algorithm>
#include <cmath>

#include "charts/chart.h"
#include "engine/calc/marketsystem.h"

namespace {

// Characters of UTF-8 text (the label box is sized by character count).
int CharacterCount(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such as
  // "é" counts once. The byte must be unsigned for the mask test to read its upper bits plainly.
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// Returns the index of the point whose date lies nearest to v, or 0 when there are no points.
// tieToLast settles both kinds of tie. With dates 10, 20, 20, 30 and v = 20 it picks index 2 when
// set and index 1 when not; with v = 15, equally far from 10 and 20, it picks 2 or 0. The dates
// must be in ascending order, or the binary searches give meaningless results.
int ChartBody::NearestDatePoint(const MarketSystem& s, double v, bool tieToLast) {
  const int points = std::min<int>(s.Curve().pointCount, static_cast<int>(s.Curve().equityDates.size()));
  if (points <= 0) return 0;
  // The point dates follow the trades' exit-date order, so a binary search finds the two runs
  // of equal dates around v; the nearer run wins, a tie of distances goes to the first index of
  // the lower run or the last index of the upper one, as a search over all points would.
  const auto* d = s.Curve().equityDates.data();
  // Two comparators are needed because lower_bound passes the element first and upper_bound passes
  // the searched value first.
  const auto less = [](const platform::OleDate& a, double x) { return a.value() < x; };
  const auto greater = [](double x, const platform::OleDate& a) { return x < a.value(); };
  // The first index whose date is not before v, so above - 1 is the last point before v. It can
  // equal points, when v is later than every date, and d[above] must not be read then.
  const int above = static_cast<int>(std::lower_bound(d, d + points, v, less) - d);
  const double kNone = 1e20;
  double below = kNone, upper = kNone;
  if (above > 0) below = std::fabs(v - d[above - 1].value());
  if (above < points) upper = std::fabs(d[above].value() - v);
  if (below >= kNone && upper >= kNone) return 0;
  // On equal distances the flag chooses the side: the lower run for a first index, the upper run
  // for a last one.
  const bool takeBelow = below < upper || (below == upper && !tieToLast);
  if (takeBelow) {
    // above - 1 already is the last index of the lower run; only the first index needs another
    // search.
    const double a = d[above - 1].value();
    if (tieToLast) return above - 1;
    return static_cast<int>(std::lower_bound(d, d + points, a, less) - d);
  }
  const double b = d[above].value();
  if (!tieToLast) return above;
  return static_cast<int>(std::upper_bound(d, d + points, b, greater) - d) - 1;
}

// Turns a pixel into a trade index, a date or axis value and a pane. Positions outside the plot
// still give a usable trade and values, limited to the axes, while hit.inside tells the caller
// that the point was outside. Device y grows downwards, so ly is measured up from the plot's
// bottom edge.
ChartHit ChartBody::PointToTradeIndex(DevicePoint p, const MarketSystem& s) const {
  ChartHit hit;
  const double lx = (p.x - m_nPlotLeftPx) * m_dTwipsPerPixel;
  const double ly = (m_nPlotBottomPx - p.y) * m_dTwipsPerPixelY;

  // Linear from the left edge, with a guard against dividing by a zero width.
  const double h = m_nPlotWidth == 0 ? m_dXMin : m_dXMin + (m_dXMax - m_dXMin) / m_nPlotWidth * lx;
  hit.inside = m_dXMin <= h && h <= m_dXMax;
  if (TradeAxis()) {
    // Unzoomed, the last selectable trade is one below the axis end; zoomed, the axis end itself
    // can be selected. With m_dXMax = 101 the limit is 100 unzoomed and 101 zoomed.
    const int last = TruncToInt(m_dXMax) - ((m_bEquityZoomed || m_bSizeZoomed) ? 0 : 1);
    const int k = TruncToInt(h);
    // Rounds to the nearest trade with halves going up: h = 4.4 gives 4 and h = 4.5 gives 5.
    int t = (k + 1 - h) > (h - k) ? k : k + 1;
    t = std::min(t, last);
    hit.trade = std::max(t, TruncToInt(m_dXMin));
  } else {
    const int last = NearestDatePoint(s, m_dXMax, true);
    const int first = NearestDatePoint(s, m_dXMin, false);
    // At or beyond the right edge ties go to the last point, so the final trade of several on one
    // date can be reached.
    const int c = NearestDatePoint(s, h, h >= m_dXMax);
    hit.trade = std::max(std::min(c, last), first);
    // The date follows the pointer itself, not the trade chosen above. The min and max keep the
    // bounds in order, which std::clamp requires.
    hit.date = platform::OleDate(std::clamp(h, std::min(m_dXMin, m_dXMax), std::max(m_dXMin, m_dXMax)));
  }

  const int equityHeight = m_nPlotHeight - m_nSizePaneHeight;
  // The equity axis starts at the top of the size pane. Below the split line m runs under m_dYMin,
  // which is why hit.equity uses a clamped copy.
  const double m = equityHeight == 0 ? m_dYMin : m_dYMin + (m_dYMax - m_dYMin) / equityHeight * (ly - m_nSizePaneHeight);
  const double clamped = std::clamp(m, std::min(m_dYMin, m_dYMax), std::max(m_dYMin, m_dYMax));
  // A logarithmic axis holds exponents, so an axis value of 4 reads as 10000.
  hit.equity = Log() ? std::pow(10.0, clamped) : clamped;
  // A point exactly on the split line belongs to the equity pane. Each pane limits its value only
  // at its outer edge, since the split line bounds the other side.
  if (ly >= m_nSizePaneHeight) {
    hit.pane = kPaneEquity;
    const double v = std::min(m, m_dYMax);
    hit.paneValue = Log() ? std::pow(10.0, v) : v;
    if (m > m_dYMax) hit.inside = false;
  } else {
    hit.pane = kPaneSize;
    const double u = m_nSizePaneHeight == 0 ? m_dSizeMin : m_dSizeMin + (m_dSizeMax - m_dSizeMin) / m_nSizePaneHeight * ly;
    hit.paneValue = std::max(u, m_dSizeMin);
    if (u < m_dSizeMin) hit.inside = false;
  }
  return hit;
}

// The tolerance is a fraction of an inch converted to logical units, so the grab zone keeps its
// physical size. For instance, 1440 units per inch and a tolerance of 0.05 give 72 units either
// side.
bool ChartBody::IsOnSplitLine(DevicePoint p) const {
  const int tolerance = TruncToInt(m_nUnitsPerInch * m_dSplitTolerance);
  const TwipsPoint l = DeviceToLogical(p);
  return m_nSizePaneHeight - tolerance <= l.y && l.y <= m_nSizePaneHeight + tolerance && 0 <= l.x &&
         l.x <= m_nPlotWidth;
}

// l.y is the height above the plot's bottom and becomes the size pane's height directly. Positions
// on or beyond the plot's edges are ignored, so neither pane can be dragged to zero height. The
// first result value reports a move, the second a change to the saved format.
SplitMove ChartBody::MoveSplitLine(DevicePoint p, ChartFormatFields& format) {
  const TwipsPoint l = DeviceToLogical(p);
  if (l.y <= 0 || l.y >= m_nPlotHeight || l.x <= 0 || l.x >= m_nPlotWidth) return {};
  m_nSizePaneHeight = l.y;
  m_bSplitUserSet = 1;
  if (m_bEquityZoomed || m_bSizeZoomed) {
    // With both flags set the layout keeps this height; a zoomed chart never changes the saved one.
    m_bEquityZoomed = m_bSizeZoomed = 1;
    return {true, false};
  }
  format.m_bSplitUserSet = 1;
  format.m_nSizePaneHeight = l.y;
  return {true, true};
}

// Returns the edges of the previous rectangle in the first four entries and of the current one in
// the last four, so repainting them wipes the old band and shows the new. For a start of (10,20)
// and a corner of (50,60) well inside the plot, the strips are {10,19,50,21}, {10,59,50,61},
// {9,19,11,61} and {49,19,51,61}.
std::array<DeviceRect, 8> ChartBody::CalcDragBox() const {
  const DeviceRect plot = PlotDeviceRect();
  const auto band = [&](DevicePoint start, DevicePoint other, DeviceRect* out) {
    const int left = std::max(plot.left, std::min(start.x, other.x));
    const int right = std::min(plot.right, std::max(start.x, other.x));
    const int oy = std::min(other.y + 1, plot.bottom);
    const int t = std::min(start.y - 1, oy - 2), b = std::max(oy, start.y + 1);
    out[0] = {left, start.y - 1, right, start.y + 1};
    out[1] = {left, oy - 2, right, oy};
    out[2] = {left - 1, t, left + 1, b};
    out[3] = {right - 1, t, right + 1, b};
  };
  std::array<DeviceRect, 8> r;
  band(m_ptDragStart, m_ptDragPrevious, &r[0]);
  band(m_ptDragStart, m_ptDragCurrent, &r[4]);
  return r;
}

// Reads both corners through the axes still on screen, so it must run before the zoomed layout
// changes them. The corners are stored in drag order, not sorted: a "Min" field can hold the
// larger end.
void ChartBody::ZoomToDrag(const MarketSystem& s) {
  const ChartHit a = PointToTradeIndex(m_ptDragStart, s);
  m_nZoomFirstTrade = a.trade;
  m_nDragStartPane = a.pane;
  if (a.pane == kPaneEquity)
    m_dZoomEquityMin = a.paneValue;
  else
    m_nZoomSizeMin = TruncToInt(a.paneValue);
  const ChartHit b = PointToTradeIndex(m_ptDragCurrent, s);
  m_nZoomLastTrade = b.trade;
  m_nDragEndPane = b.pane;
  if (b.pane == kPaneEquity)
    m_dZoomEquityMax = b.paneValue;
  else
    m_nZoomSizeMax = TruncToInt(b.paneValue);

  // Zoom ranges hold equity amounts, not exponents, so the axis minimum is converted back on a
  // logarithmic chart.
  const double equityFloor = Log() ? std::pow(10.0, m_dYMin) : m_dYMin;
  if (a.pane == kPaneEquity && b.pane == kPaneEquity) {
    m_bEquityZoomed = 1;
    m_bSizeZoomed = 0;
  } else if (a.pane == kPaneSize && b.pane == kPaneSize) {
    m_bEquityZoomed = 0;
    m_bSizeZoomed = 1;
  } else {
    m_bEquityZoomed = m_bSizeZoomed = 1;
    // Each pane's range runs from the corner inside it to the edge next to the other pane.
    if (a.pane == kPaneEquity) {
      // A drag from equity 12000 down to size 5 leaves equity running from 12000 to the floor, and
      // size from the top of its axis to 5.
      m_nZoomSizeMin = TruncToInt(m_dSizeMax);
      m_dZoomEquityMax = equityFloor;
    } else {
      m_nZoomSizeMax = TruncToInt(m_dSizeMax);
      m_dZoomEquityMin = equityFloor;
    }
  }
}

// Seeds the zoom fields from the axes now shown, so a pane that the drag does not touch still has
// a valid range.
void ChartBody::InitZoomRange(const MarketSystem& s) {
  m_dZoomEquityMin = Log() ? std::pow(10.0, m_dYMin) : m_dYMin;
  m_dZoomEquityMax = Log() ? std::pow(10.0, m_dYMax) : m_dYMax;
  m_nZoomSizeMin = TruncToInt(m_dSizeMin);
  m_nZoomSizeMax = TruncToInt(m_dSizeMax);
  if (TradeAxis()) {
    m_nZoomFirstTrade = TruncToInt(m_dXMin);
    m_nZoomLastTrade = TruncToInt(m_dXMax);
  } else {
    // Opposite tie rules at the two ends keep every trade that shares an edge date inside the
    // range.
    m_nZoomFirstTrade = NearestDatePoint(s, m_dXMin, false);
    m_nZoomLastTrade = NearestDatePoint(s, m_dXMax, true);
  }
}

// Gives the box's lines from top to bottom. CalcCursorBox sizes the box from this list, so the
// labels must be set first. The account line is added even when empty, and so is the drawdown line
// outside Monte Carlo mode.
std::vector<std::string> ChartBody::LabelLines() const {
  const bool mc = m_nCurveMode == kCurveMonteCarloBands;
  std::vector<std::string> lines;
  const auto add = [&](const std::string& text, bool shown) {
    if (shown) lines.push_back(text);
  };
  add(m_strLabelDate, !m_strLabelDate.empty());
  add(m_strLabelEquity, !m_strLabelEquity.empty());
  const std::string trade = LabelTradeLine();
  add(trade, !trade.empty());
  add(m_strLabelExitDate, !m_strLabelExitDate.empty());
  add(m_strLabelPositionPL, !m_strLabelPositionPL.empty() && !mc);
  add(m_strLabelHighEquity, !m_strLabelHighEquity.empty() && mc);
  add(m_strLabelMidEquity, !m_strLabelMidEquity.empty() && mc);
  add(m_strLabelLowEquity, !m_strLabelLowEquity.empty() && mc);
  add(m_strLabelAccount, true);
  add(m_strLabelMovingAverage, m_bLabelMovingAverage && !mc);
  add(m_strLabelDrawdown, !mc);
  add(m_strLabelPositionSize, !m_strLabelPositionSize.empty() && !mc);
  return lines;
}

// Returns the crosshair's two strips at the current point, then the two at the previous point, and
// updates the label box as a side effect. A line lying on the plot's edge shrinks to a dot around
// the point.
std::array<DeviceRect, 4> ChartBody::CalcCursorBox() {
  const DeviceRect plot = PlotDeviceRect();
  const auto strips = [&](DevicePoint c, DeviceRect* out) {
    const DeviceRect dot{c.x - 1, c.y - 1, c.x + 1, c.y + 1};
    out[0] = (c.y == plot.bottom || c.y == plot.top) ? dot : DeviceRect{plot.left, c.y - 1, plot.right, c.y + 1};
    out[1] = (c.x == plot.left || c.x == plot.right) ? dot : DeviceRect{c.x - 1, plot.top, c.x + 1, plot.bottom};
  };
  std::array<DeviceRect, 4> r;
  strips(m_ptCursor, &r[0]);
  strips(m_ptPrevCursor, &r[2]);

  // Saved before the new box is worked out, so the caller can repaint the area it leaves.
  m_rcPrevLabelBox = m_rcLabelBox;
  const std::vector<std::string> lines = LabelLines();
  int longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, CharacterCount(l));
  const int s = m_nSpacingPx;
  // One gap above each line and one below the last: 8 lines of 12 pixels with spacing 2 need 14 *
  // 8 + 2 = 114.
  m_nLabelBoxHeight = (m_nDataLabelLineHeight + s) * static_cast<int>(lines.size()) + s;
  m_nLabelBoxWidth = m_nDataLabelCharWidth * longest + s;
  // In a plot too small for the box, m_rcLabelBox keeps its former value.
  if (plot.right - plot.left < m_nLabelBoxWidth || plot.bottom - plot.top < m_nLabelBoxHeight) return r;
  const int cx = m_ptCursor.x, cy = m_ptCursor.y;
  DeviceRect box;
  // The box hangs to the right of and below the cursor and flips over where room is short. With
  // the plot ending at 500, the cursor at 400 and a width of 142, it spans 258 to 400.
  if (plot.right - cx >= m_nLabelBoxWidth) {
    box.left = cx;
    box.right = cx + m_nLabelBoxWidth;
  } else {
    box.left = cx - m_nLabelBoxWidth;
    box.right = cx;
  }
  if (plot.bottom - cy >= m_nLabelBoxHeight) {
    box.top = cy;
    box.bottom = cy + m_nLabelBoxHeight;
  } else {
    box.top = cy - m_nLabelBoxHeight;
    box.bottom = cy;
  }
  m_rcLabelBox = box;
  return r;
}

// Gives the average shown at point i, read at position i - 1: point 5 uses index 4. Returns false
// for point 0, for points past the curve and where the average has no value yet. An unknown type
// counts as simple. If the cache cannot be had, the recursive types fall through to the direct
// calculation.
bool ChartBody::MovingAverageAtPoint(const MarketSystem& s, int i, double& value) {
  const int length = s.m_analysis.m_maLength;
  int type = s.m_analysis.m_maType;
  if (type < kMovingAverageSimple || type > kMovingAverageTrix) type = kMovingAverageSimple;
  const int points = std::min<int>(s.Curve().pointCount, static_cast<int>(s.Curve().equity.size()));
  if (i < 1 || i >= points) return false;
  if (type == kMovingAverageExponential || type == kMovingAverageTrix) {
    // The recursive averages take the whole curve up to the point: read the drawn curve.
    if (EnsureMovingAverageCache(s)) {
      const std::size_t at = static_cast<std::size_t>(i) - 1;
      if (at >= m_maCache.curve.has.size() || !m_maCache.curve.has[at]) return false;
      value = m_maCache.curve.values[at];
      return true;
    }
  }
  return MovingAverageAt(type, s.Curve().equity.data(), i - 1, length, value) != 0;
}
