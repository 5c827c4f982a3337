/*
 * Draws the chart's lines, curves, bars, markers and text on a QPainter after converting twips to
 * whole device pixels. Curves and bars arrive either whole or in pieces between a begin and an end
 * call; in fast mode both ways feed the same per-column reduction, which is painted at the end.
 * The last line and marker are remembered so that an identical repeat can be skipped, and drawing
 * that could cover them has to call forgetLast. The QPainter's pen and brush are kept equal to
 * m_pen and m_brush, so temporary changes are wrapped in save and restore.
 */
#include "charts/qpainterchartcanvas.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The red component is in the lowest byte, then green, then blue: 0x0000FF is pure red.
QColor ToQColor(ChartColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QPainterChartCanvas::QPainterChartCanvas(QPainter& painter, double dpiX, double dpiY)
    : m_painter(painter),
      m_dpiX(dpiX),
      m_dpiY(dpiY),
      m_pixelsPerTwipX(dpiX / 1440.0),
      m_pixelsPerTwipY(dpiY / 1440.0),
      m_measurer(dpiX, dpiY, 1440.0) {
  m_painter.save();  // the caller's pen, brush, hints and clip come back with the destructor
  m_painter.setRenderHint(QPainter::Antialiasing, false);
  m_painter.setBackgroundMode(Qt::TransparentMode);
  fontChanged();
  applyPen();
  setBrush(m_brush);
}

QPainterChartCanvas::QPainterChartCanvas(QPainter& painter)
    : QPainterChartCanvas(painter, painter.device()->logicalDpiX(), painter.device()->logicalDpiY()) {}

QPainterChartCanvas::~QPainterChartCanvas() {
  // The owner may already have ended the painter, and then there is no saved state left to
  // restore.
  if (m_painter.isActive()) m_painter.restore();
}

// Device y grows downwards while twips y grows upwards, so the corners are sorted after
// conversion. At 96 dpi and origin (0, 0) the twips corners (0, 0) and (150, -150) become pixels
// (0, 0) and (10, 10), a 10 x 10 rectangle.
QRect QPainterChartCanvas::deviceRect(const TwipsRect& r) const {
  const QPoint a = toDevice({r.left, r.top}), b = toDevice({r.right, r.bottom});
  const int l = std::min(a.x(), b.x()), rt = std::max(a.x(), b.x());
  const int t = std::min(a.y(), b.y()), bt = std::max(a.y(), b.y());
  return QRect(l, t, rt - l, bt - t);  // right and bottom excluded
}

// Affects only points converted from now on. The remembered line and marker are in device pixels,
// so they stay comparable after the origin moves.
void QPainterChartCanvas::setOrigin(int devX, int devY) {
  m_originX = devX;
  m_originY = devY;
}

void QPainterChartCanvas::setClip(const DeviceRect& rect) {
  m_painter.setClipRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), Qt::ReplaceClip);
  // A mark cut off by the old clip may show under the new one, so an equal mark must be drawn
  // again.
  forgetLast();
}

void QPainterChartCanvas::clearClip() { m_painter.setClipping(false); }

void QPainterChartCanvas::applyPen() {
  // 1 twip (and anything thinner than a pixel) is the device's thinnest line.
  m_penPixels = std::max(1, static_cast<int>(std::lround(m_pen.width * m_dpiX / 1440.0)));
  QPen pen(ToQColor(m_pen.color));
  // The width is taken from twips with the horizontal resolution: 30 twips at 96 dpi give 2
  // pixels, which is the width the fast curve paths look for.
  pen.setWidth(m_penPixels);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  if (m_pen.style == ChartPenStyle::Dot) {
    pen.setStyle(Qt::DotLine);
    // Round caps would lengthen each dot and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
  }
  m_painter.setPen(pen);
}

void QPainterChartCanvas::setPen(const ChartPen& pen) {
  if (pen == m_pen) return;
  m_pen = pen;
  applyPen();
}

void QPainterChartCanvas::setBrush(const ChartBrush& brush) {
  // m_brushSet lets the constructor's call through: there the brush equals m_brush, but the
  // painter has not received it yet.
  if (brush == m_brush && m_brushSet) return;
  m_brushSet = true;
  m_brush = brush;
  m_painter.setBrush(brush.hollow ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.color)));
}

void QPainterChartCanvas::fontChanged() { m_qfont = qtFontFor(font(), m_dpiY, 1440.0); }

void QPainterChartCanvas::line(TwipsPoint from, TwipsPoint to) {
  if (!goOn()) return;
  const QLine l(toDevice(from), toDevice(to));
  if (m_fast && m_lastLineValid && l == m_lastLine && m_pen == m_lastLinePen) return;
  if (m_fast && m_pen.style == ChartPenStyle::Solid && m_penPixels > 1 && l.x1() == l.x2()) {
    // A thick vertical line (a new high's drop line) is a filled strip, without the stroker:
    // the pen's width centred on the line, its round caps taken as square ones.
    const int half = m_penPixels / 2;
    // `bottom` is exclusive. With a 2-pixel pen and y from 10 to 20, half is 1, top is 9 and
    // bottom is 21, so rows 9 to 20 are filled.
    const int top = std::min(l.y1(), l.y2()) - half, bottom = std::max(l.y1(), l.y2()) - half + m_penPixels;
    m_painter.fillRect(QRect(l.x1() - half, top, m_penPixels, bottom - top), ToQColor(m_pen.color));
  } else {
    m_painter.drawLine(l);
  }
  // The new line may cross the last marker, so even an equal marker has to be stamped again on top
  // of it.
  m_lastEllipse = QRect();
  m_lastLine = l;
  m_lastLinePen = m_pen;
  m_lastLineValid = true;
}

void QPainterChartCanvas::startColumns() {
  m_deviceScratch.clear();
  m_run = ColumnRun{};
}

// Writes the finished column as its first point, its two extremes in the order they occurred, and
// its last point. The indices keep a point with several roles from being written twice. For y
// values 10, 4, 7, 18, 12 the output is 10, 4, 18, 12: the 7 lies inside the vertical stroke and
// changes no pixel.
void QPainterChartCanvas::closeColumn() {
  QVector<QPoint>& out = m_deviceScratch;
  const ColumnRun& r = m_run;
  out.push_back(r.first);
  const auto add = [&](const QPoint& p) {
    if (out.back() != p) out.push_back(p);
  };
  if (r.lowAt <= r.highAt) {
    if (r.lowAt != r.firstAt) add(r.low);
    if (r.highAt != r.firstAt) add(r.high);
  } else {
    if (r.highAt != r.firstAt) add(r.high);
    if (r.lowAt != r.firstAt) add(r.low);
  }
  if (r.lastAt != r.firstAt) add(r.last);
}

void QPainterChartCanvas::addColumnPoint(const QPoint& d) {
  ColumnRun& r = m_run;
  // Only consecutive points share a run. A curve that returns to an earlier column opens a new run
  // there, which keeps the drawing order intact.
  if (r.open && d.x() == r.first.x()) {
    if (d.y() < r.low.y()) r.low = d, r.lowAt = r.next;
    if (d.y() > r.high.y()) r.high = d, r.highAt = r.next;
    r.last = d;
    r.lastAt = r.next;
  } else {
    if (r.open) closeColumn();
    r.first = r.low = r.high = r.last = d;
    r.firstAt = r.lowAt = r.highAt = r.lastAt = r.next;
    r.open = true;
  }
  ++r.next;
}

// The result is m_deviceScratch itself, valid until the next curve is started; callers must draw
// from it at once.
QVector<QPoint>& QPainterChartCanvas::devicePoints(const std::vector<TwipsPoint>& points) {
  QVector<QPoint>& out = m_deviceScratch;
  out.clear();
  if (!m_fast) {
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const TwipsPoint& p : points) out.push_back(toDevice(p));
    return out;
  }
  startColumns();
  // At most four points remain per run of a column, so a long curve usually needs far less room
  // than its point count.
  out.reserve(static_cast<qsizetype>(std::min<std::size_t>(points.size(), 4096)));
  for (const TwipsPoint& p : points) addColumnPoint(toDevice(p));
  if (m_run.open) closeColumn();
  return out;
}

void QPainterChartCanvas::beginPath() {
  // The mode is fixed here for the whole path, so that addToPath and endPath treat every piece
  // alike even if the fast paths are switched in between.
  m_pathGathered = !m_fast;
  if (m_pathGathered) {
    ChartCanvas::beginPath();
    return;
  }
  startColumns();
}

void QPainterChartCanvas::addToPath(const TwipsPoint* points, std::size_t count) {
  if (!goOn(count)) return;
  if (m_pathGathered) {
    ChartCanvas::addToPath(points, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) addColumnPoint(toDevice(points[i]));
}

void QPainterChartCanvas::endPath(PathEnd end) {
  if (m_pathGathered) {
    ChartCanvas::endPath(end);
    return;
  }
  // No later point arrives to close the last column, so without this the end of the curve would be
  // missing.
  if (m_run.open) closeColumn();
  m_run = ColumnRun{};
  // A discarded path paints nothing, so the remembered line and marker still hold.
  if (end == PathEnd::Discard) return;
  forgetLast();
  if (end == PathEnd::Polyline)
    drawPolylineOf(m_deviceScratch);
  else
    drawPolygonOf(m_deviceScratch);
}

void QPainterChartCanvas::polyline(const std::vector<TwipsPoint>& points) {
  if (!goOn(points.size())) return;
  forgetLast();
  drawPolylineOf(devicePoints(points));
}

void QPainterChartCanvas::drawPolylineOf(const QVector<QPoint>& d) {
  // A curve that falls on a single pixel has no segment to stroke, so it is drawn as a point.
  if (d.size() == 1) {
    m_painter.drawPoint(d[0]);
    return;
  }
  if (m_fast && m_penPixels == 2 && m_pen.style == ChartPenStyle::Solid && d.size() > 16) {
    strokeTwoPixels(d);
    return;
  }
  m_painter.drawPolyline(d.data(), static_cast<int>(d.size()));
}

void QPainterChartCanvas::strokeTwoPixels(const QVector<QPoint>& d) {
  // A long 2-pixel curve as two one-pixel lines per segment, the second one pixel across the
  // segment's minor axis: the same band of pixels as the wide pen, without its stroker.
  QVector<QLine>& lines = m_lineScratch;
  lines.clear();
  lines.reserve(2 * d.size());
  for (qsizetype i = 1; i < d.size(); ++i) {
    const QPoint a = d[i - 1], b = d[i];
    lines.push_back(QLine(a, b));
    // A mostly horizontal segment is doubled one pixel up, a mostly vertical one a pixel to the
    // left. From (0, 10) to (8, 12) the second line runs from (0, 9) to (8, 11).
    const QPoint shift = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y()) ? QPoint(0, -1) : QPoint(-1, 0);
    lines.push_back(QLine(a + shift, b + shift));
  }
  m_painter.save();
  QPen thin = m_painter.pen();
  thin.setWidth(1);
  // Square caps include the end pixel of each line, which flat caps would leave out.
  thin.setCapStyle(Qt::SquareCap);
  m_painter.setPen(thin);
  m_painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  m_painter.restore();
}

void QPainterChartCanvas::polygon(const std::vector<TwipsPoint>& points) {
  forgetLast();
  drawPolygonOf(devicePoints(points));
}

void QPainterChartCanvas::drawPolygonOf(QVector<QPoint>& d) {
  if (m_fast && m_penPixels == 2 && m_pen.style == ChartPenStyle::Solid && d.size() > 16) {
    // The fill alone, then the outline as for a long curve.
    m_painter.save();
    m_painter.setPen(Qt::NoPen);
    m_painter.drawPolygon(d.data(), static_cast<int>(d.size()));
    // The pen has to be back before strokeTwoPixels, which derives its thin pen from the painter's
    // current one.
    m_painter.restore();
    // Repeating the first point closes the outline, since strokeTwoPixels only joins neighbouring
    // points.
    d.push_back(d.front());
    strokeTwoPixels(d);
    return;
  }
  m_painter.drawPolygon(d.data(), static_cast<int>(d.size()));
}

void QPainterChartCanvas::rectangle(const TwipsRect& rect) {
  if (!goOn()) return;
  forgetLast();
  const QRect r = deviceRect(rect);
  if (r.width() <= 0 || r.height() <= 0) return;
  if (!m_brush.hollow) m_painter.fillRect(r, ToQColor(m_brush.color));
  m_painter.save();
  m_painter.setBrush(Qt::NoBrush);
  if (m_penPixels <= 1) {
    m_painter.drawRect(r.adjusted(0, 0, -1, -1));  // a 1-px outline on the rectangle's own pixels
  } else {
    // A stroke is centred on its path, so moving the path in by half the pen keeps the outline
    // within the rectangle.
    const double inset = m_penPixels / 2.0;
    m_painter.drawRect(QRectF(r).adjusted(inset, inset, -inset, -inset));
  }
  m_painter.restore();
}

void QPainterChartCanvas::rectangles(const std::vector<TwipsRect>& rects) {
  // Bars can be merged only if their outline is invisible against the fill: a solid brush and a
  // one-pixel pen of the same colour. Otherwise each bar keeps its own border.
  if (!m_fast || m_brush.hollow || m_brush.color != m_pen.color || m_penPixels > 1 || rects.empty()) {
    ChartCanvas::rectangles(rects);
    return;
  }
  beginRectangles();
  addRectangles(rects.data(), rects.size());
  endRectangles();
}

// Bars of one colour fill the same pixels as one span per device column from the highest top
// to the lowest bottom of the bars in it: the bars are taken a column span at a time as they
// come, so that a million of them need no list.
void QPainterChartCanvas::beginRectangles() {
  m_rectsGathered = !m_fast || m_brush.hollow || m_brush.color != m_pen.color || m_penPixels > 1;
  if (m_rectsGathered) {
    ChartCanvas::beginRectangles();
    return;
  }
  m_topScratch.clear();
  m_bottomScratch.clear();
  m_columnLeft = 0;
  m_rectsGiven = false;
  // The clip is read once here, and endRectangles takes the brush colour at the end, so neither
  // should change while bars are being added.
  m_columnsClipped = m_painter.hasClipping();
  if (m_columnsClipped) m_columnClip = m_painter.clipBoundingRect().toAlignedRect();
}

void QPainterChartCanvas::addBarColumns(const QRect& d) {
  // The columns of the bar that can show; the painter's clip cuts the rest of its height.
  int from = d.left(), to = d.left() + d.width();
  if (m_columnsClipped) {
    from = std::max(from, m_columnClip.left());
    to = std::min(to, m_columnClip.left() + m_columnClip.width());
  }
  if (from >= to) return;
  std::vector<int>& top = m_topScratch;
  std::vector<int>& bottom = m_bottomScratch;
  if (top.empty()) {
    m_columnLeft = from;
  } else if (from < m_columnLeft) {
    // A bar further left than those so far puts empty columns in front. With m_columnLeft 10 and a
    // bar starting at 7, three are inserted and m_columnLeft becomes 7. INT_MAX as top and INT_MIN
    // as bottom mark a column without a bar, and the first bar there replaces both.
    const auto more = static_cast<std::size_t>(m_columnLeft - from);
    top.insert(top.begin(), more, INT_MAX);
    bottom.insert(bottom.begin(), more, INT_MIN);
    m_columnLeft = from;
  }
  const auto needed = static_cast<std::size_t>(to - m_columnLeft);
  if (top.size() < needed) {
    top.resize(needed, INT_MAX);
    bottom.resize(needed, INT_MIN);
  }
  for (int x = from; x < to; ++x) {
    const auto k = static_cast<std::size_t>(x - m_columnLeft);
    top[k] = std::min(top[k], d.top());
    bottom[k] = std::max(bottom[k], d.top() + d.height());
  }
}

void QPainterChartCanvas::addRectangles(const TwipsRect* rects, std::size_t count) {
  if (!goOn(count)) return;
  if (m_rectsGathered) {
    ChartCanvas::addRectangles(rects, count);
    return;
  }
  m_rectsGiven = m_rectsGiven || count > 0;
  for (std::size_t i = 0; i < count; ++i) {
    const QRect d = deviceRect(rects[i]);
    if (d.width() > 0 && d.height() > 0) addBarColumns(d);
  }
}

void QPainterChartCanvas::endRectangles() {
  if (m_rectsGathered) {
    ChartCanvas::endRectangles();
    return;
  }
  if (m_rectsGiven) forgetLast();
  if (!m_topScratch.empty()) fillBarColumns(m_columnLeft, static_cast<int>(m_topScratch.size()));
}

void QPainterChartCanvas::fillBarColumns(int left, int width) {
  const std::vector<int>& top = m_topScratch;
  const std::vector<int>& bottom = m_bottomScratch;
  const QColor color = ToQColor(m_brush.color);
  int x = 0;
  while (x < width) {
    const auto k = static_cast<std::size_t>(x);
    // Columns no bar has touched still have top above bottom in value and are passed over.
    if (top[k] >= bottom[k]) {
      ++x;
      continue;
    }
    // Neighbouring columns with equal spans go out as one rectangle. Tops 5, 5, 3 with bottoms of
    // 20 give one fill two pixels wide and one a single pixel wide.
    int end = x + 1;
    while (end < width && top[static_cast<std::size_t>(end)] == top[k] && bottom[static_cast<std::size_t>(end)] == bottom[k]) ++end;
    m_painter.fillRect(QRect(left + x, top[k], end - x, bottom[k] - top[k]), color);
    x = end;
  }
}

void QPainterChartCanvas::drawEllipseDirect(const QRect& r) {
  const double p = m_penPixels;
  // The pen would leave no interior here, so the whole ellipse is filled in the pen's colour
  // instead of being stroked.
  if (r.width() <= p || r.height() <= p) {
    m_painter.save();
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(ToQColor(m_pen.color));
    m_painter.drawEllipse(r);
    m_painter.restore();
    return;
  }
  m_painter.drawEllipse(QRectF(r).adjusted(p / 2, p / 2, -p / 2, -p / 2));
}

void QPainterChartCanvas::ellipse(const TwipsRect& box) {
  if (!goOn()) return;
  const QRect r = deviceRect(box);
  if (r.width() <= 0 || r.height() <= 0) return;
  if (!m_fast) {
    drawEllipseDirect(r);
    return;
  }
  const StampKey key{r.width(), r.height(), m_penPixels, m_pen, m_brush};
  // After a line and its marker, an equal pair is skipped whole: line() returns before clearing
  // m_lastEllipse, so this test still matches.
  if (r == m_lastEllipse && key == m_lastStampKey) return;  // the same marker again changes nothing
  auto it = std::find_if(m_stamps.begin(), m_stamps.end(), [&](const Stamp& s) { return s.key == key; });
  if (it == m_stamps.end()) {
    QImage stamp(r.size(), QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    QPainter sp(&stamp);
    sp.setRenderHint(QPainter::Antialiasing, false);
    sp.setPen(m_painter.pen());
    sp.setBrush(m_painter.brush());
    const double p = m_penPixels;
    const QRect local(0, 0, r.width(), r.height());
    if (local.width() <= p || local.height() <= p) {
      sp.setPen(Qt::NoPen);
      sp.setBrush(ToQColor(m_pen.color));
      sp.drawEllipse(local);
    } else {
      sp.drawEllipse(QRectF(local).adjusted(p / 2, p / 2, -p / 2, -p / 2));
    }
    sp.end();
    m_stamps.push_back({key, stamp});
    // push_back may move the list's storage, so the iterator is taken anew.
    it = m_stamps.end() - 1;
  }
  m_painter.drawImage(r.topLeft(), it->image);
  // A second, different marker after a line may cover it: the line must be drawn again then.
  if (!m_lastEllipse.isNull()) m_lastLineValid = false;
  m_lastEllipse = r;
  m_lastStampKey = key;
}

void QPainterChartCanvas::text(TwipsPoint topLeft, std::string_view utf8) {
  forgetLast();
  const QString s = ToQString(utf8);
  const QFontMetrics fm(m_qfont);
  const QPoint d = toDevice(topLeft);
  m_painter.save();
  m_painter.setFont(m_qfont);
  m_painter.fillRect(QRect(d.x(), d.y(), fm.horizontalAdvance(s), fm.height()), Qt::white);
  m_painter.setPen(ToQColor(m_textColor));
  // drawText expects the baseline, so the ascent is added to get from the top edge to it.
  m_painter.drawText(d.x(), d.y() + fm.ascent(), s);
  m_painter.restore();
}

void QPainterChartCanvas::textUpward(TwipsPoint origin, std::string_view utf8) {
  forgetLast();
  const QString s = ToQString(utf8);
  const QFontMetrics fm(m_qfont);
  const QPoint d = toDevice(origin);
  m_painter.save();
  m_painter.translate(d.x(), d.y());
  // After the turn, local x runs up the page and local y to the right, so `origin` is the bottom
  // left corner of the turned text box.
  m_painter.rotate(-90);
  m_painter.setFont(m_qfont);
  m_painter.fillRect(QRect(0, 0, fm.horizontalAdvance(s), fm.height()), Qt::white);
  m_painter.setPen(ToQColor(m_textColor));
  m_painter.drawText(0, fm.ascent(), s);
  m_painter.restore();
}
