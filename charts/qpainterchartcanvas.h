#pragma once
// The chart canvas on a QPainter: a window's cached pixmap, an image or a printer page. It
// converts twips to device pixels itself (x = originX + round(x * dpiX / 1440), y = originY -
// round(y * dpiY / 1440)) and draws without a world transform and without antialiasing, so a
// w x h rectangle, ellipse or clip covers exactly w x h pixels.
//
// Fast paths for long curves (on unless switched off for comparison): polylines and polygons
// keep the first, lowest, highest and last point of each device column and, with a 2-pixel
// pen, are stroked as pairs of 1-pixel lines; markers are stamped from a pre-drawn image and
// one equal to the marker just drawn is skipped (so is a new high's drop line equal to the one
// just drawn); thick vertical lines are filled strips; and rectangles with a pen of the
// brush's colour are filled merged per column.
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <functional>
#include <vector>

#include "charts/chartcanvas.h"
#include "framework/qttextmeasurer.h"

class QPainterChartCanvas final : public ChartCanvas {
 public:
  // dpi of the device painted on: a widget's logicalDpiX/Y (not its cache pixmap's), 96 for an
  // image, the printer's resolution.
  QPainterChartCanvas(QPainter& painter, double dpiX, double dpiY);
  // The resolution of the painter's device.
  explicit QPainterChartCanvas(QPainter& painter);
  ~QPainterChartCanvas() override;
  QPainterChartCanvas(const QPainterChartCanvas&) = delete;
  QPainterChartCanvas& operator=(const QPainterChartCanvas&) = delete;

  void setFastPaths(bool on) { m_fast = on; }
  // Drawing that takes long (a printed chart of a million trades) looks at the user every few
  // thousand marks: `look` hears how many were asked for so far and answers false to stop, after
  // which nothing more is drawn.
  void setLook(std::function<bool(std::size_t marks)> look) { m_look = std::move(look); }
  bool stopped() const { return m_stopped; }

  double dpiX() const override { return m_dpiX; }
  double dpiY() const override { return m_dpiY; }
  const platform::TextMeasurer& measurer() const override { return m_measurer; }

  void setOrigin(int devX, int devY) override;
  void setClip(const DeviceRect& rect) override;
  void clearClip() override;
  void setPen(const ChartPen& pen) override;
  void setBrush(const ChartBrush& brush) override;
  void setTextColor(ChartColor color) override { m_textColor = color; }

  void line(TwipsPoint from, TwipsPoint to) override;
  void polyline(const std::vector<TwipsPoint>& points) override;
  void polygon(const std::vector<TwipsPoint>& points) override;
  void rectangle(const TwipsRect& rect) override;
  void ellipse(const TwipsRect& box) override;
  void rectangles(const std::vector<TwipsRect>& rects) override;
  void beginPath() override;
  void addToPath(const TwipsPoint* points, std::size_t count) override;
  void endPath(PathEnd end) override;
  void beginRectangles() override;
  void addRectangles(const TwipsRect* rects, std::size_t count) override;
  void endRectangles() override;
  void text(TwipsPoint topLeft, std::string_view utf8) override;
  void textUpward(TwipsPoint origin, std::string_view utf8) override;

  QPoint toDevice(TwipsPoint p) const {
    return QPoint(m_originX + RoundToInt(p.x * m_pixelsPerTwipX), m_originY - RoundToInt(p.y * m_pixelsPerTwipY));
  }

 protected:
  void fontChanged() override;

 private:
  // Counts `marks` more for the look; false once drawing has stopped.
  bool goOn(std::size_t marks = 1) {
    if (!m_look) return true;
    if (m_stopped) return false;
    constexpr std::size_t kMarksALook = 4096;
    const std::size_t before = m_marks;
    m_marks += marks;
    if (m_marks / kMarksALook != before / kMarksALook && !m_look(m_marks)) m_stopped = true;
    return !m_stopped;
  }
  std::function<bool(std::size_t)> m_look;
  std::size_t m_marks = 0;
  bool m_stopped = false;
  // Halves away from zero, as lround, without its cost in loops over every point.
  static int RoundToInt(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
  QRect deviceRect(const TwipsRect& r) const;
  // Device points with each column reduced to its first, lowest, highest and last point.
  QVector<QPoint>& devicePoints(const std::vector<TwipsPoint>& points);
  // The same reduction a point at a time, into m_deviceScratch: the run of points in the
  // device column being read, closed when a point leaves the column or the points end.
  struct ColumnRun {
    QPoint first, low, high, last;
    std::size_t firstAt = 0, lowAt = 0, highAt = 0, lastAt = 0;
    std::size_t next = 0;  // index of the next point
    bool open = false;
  };
  void startColumns();
  void addColumnPoint(const QPoint& d);
  void closeColumn();
  void drawPolylineOf(const QVector<QPoint>& d);
  void drawPolygonOf(QVector<QPoint>& d);
  // Whether the curve or bars being given in pieces are gathered whole (plain drawing, or
  // bars that do not merge) rather than reduced as they come.
  bool m_pathGathered = false;
  bool m_rectsGathered = false;
  bool m_rectsGiven = false;
  ColumnRun m_run;
  // Bars given in pieces: the span of each device column from m_columnLeft on, as far as the
  // clip lets them show.
  int m_columnLeft = 0;
  bool m_columnsClipped = false;
  QRect m_columnClip;
  void addBarColumns(const QRect& d);
  void fillBarColumns(int left, int width);
  void drawEllipseDirect(const QRect& r);
  void applyPen();

  QPainter& m_painter;
  double m_dpiX;
  double m_dpiY;
  double m_pixelsPerTwipX;
  double m_pixelsPerTwipY;
  QtTextMeasurer m_measurer;
  bool m_fast = true;
  int m_originX = 0;
  int m_originY = 0;
  ChartPen m_pen;
  ChartBrush m_brush;
  bool m_brushSet = false;
  ChartColor m_textColor = 0;
  QFont m_qfont;
  int m_penPixels = 1;
  QVector<QPoint> m_deviceScratch;
  QVector<QLine> m_lineScratch;
  void strokeTwoPixels(const QVector<QPoint>& d);
  std::vector<int> m_topScratch, m_bottomScratch;
  // What a marker stamp looks like: its size, pen and brush.
  struct StampKey {
    int width = 0, height = 0, penPixels = 0;
    ChartPen pen;
    ChartBrush brush;
    bool operator==(const StampKey&) const = default;
  };
  struct Stamp {
    StampKey key;
    QImage image;
  };
  std::vector<Stamp> m_stamps;  // few: one per marker look of the chart
  QRect m_lastEllipse;
  StampKey m_lastStampKey;
  // The last line drawn, while nothing but markers equal to the last one came after it: a
  // new-high mark (drop line and marker) equal to the one just drawn changes no pixel.
  QLine m_lastLine;
  ChartPen m_lastLinePen;
  bool m_lastLineValid = false;
  void forgetLast() {
    m_lastEllipse = QRect();
    m_lastLineValid = false;
  }
};
