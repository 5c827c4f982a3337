// Drawing of the equity chart: the axes layer and the data of the plot, then the overlay.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "charts/chart.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/localenumber.h"
#include "platform/datetext.h"
#include "platform/localetable.h"

namespace {

constexpr ChartColor kBlack = 0x000000;
constexpr ChartColor kGridColor = 0xA4A0A0;
// Label loops end after this many steps whatever the step, so that a step lost in rounding
// against huge values cannot keep a paint going.
constexpr int kMaxLabels = 10000;

// An index outside the vector reads as 0 rather than failing, so a curve array shorter than the
// point count still draws. On a log axis AxisValue then puts such a 0 far below the plot.
template <class Values>
double At(const Values& v, int i) {
  return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
}

std::string Number(double v, LCID lcid) { return FormatLocaleNumber(v, 0, 0, lcid); }

// The rectangle the drawing clips to before converting to whole twips: the plot and a margin
// wide enough that nothing clipped away could have reached the plot with a thick pen.
struct ClipBox {
  // The boxes are built by position as {left, bottom, right, top}, with y growing upward, which is
  // not the order TwipsRect uses.
  double left, bottom, right, top;
};

// Liang-Barsky: false when the segment misses the box; otherwise its ends are moved onto it.
bool ClipSegment(const ClipBox& b, double& x0, double& y0, double& x1, double& y1) {
  // The part of the segment still inside is t0..t1, as fractions of its length. For sides x = 0
  // and x = 10 and a segment from x = -5 to 15, dx is 20: the left side gives r = -5 / -20 = 0.25,
  // the right 15 / 20 = 0.75, and the ends move to x = 0 and x = 10.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{x0 - b.left, b.right - x0, y0 - b.bottom, b.top - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this side has no crossing to divide for; it is either wholly outside,
    // with q negative, or not limited by this side. A segment of no length takes this way for all
    // four sides.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // Both new ends are measured from the original start, so the start is worked out aside and
  // stored last.
  const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  return true;
}

// A position in twips before truncation. It stays in doubles until clipping has brought it into a
// range an int can hold.
struct DPoint {
  double x, y;
};

// Sutherland-Hodgman against the four sides of the box.
std::vector<DPoint> ClipPolygon(std::vector<DPoint> poly, const ClipBox& b) {
  if (std::all_of(poly.begin(), poly.end(),
                  [&](const DPoint& p) { return p.x >= b.left && p.x <= b.right && p.y >= b.bottom && p.y <= b.top; }))
    return poly;
  // Keeps the part of a polygon on one side of a line. Entering the inside adds the crossing and
  // then the point, leaving adds the crossing alone. The predecessor index wraps around, so the
  // closing edge from the last point to the first is clipped as well.
  const auto clipSide = [](const std::vector<DPoint>& in, auto inside, auto cross) {
    std::vector<DPoint> out;
    out.reserve(in.size() + 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const DPoint& cur = in[i];
      const DPoint& prev = in[(i + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi) out.push_back(cross(prev, cur));
        out.push_back(cur);
      } else if (pi) {
        out.push_back(cross(prev, cur));
      }
    }
    return out;
  };
  // The crossing is asked for only between two points on different sides of x, so for finite
  // points c.x - a.x is not zero. From (0, 0) to (10, 20) with x = 5 the y is 0 + 20 * 5 / 10 =
  // 10.
  const auto atX = [](double x) {
    return [x](DPoint a, DPoint c) { return DPoint{x, a.y + (c.y - a.y) * (x - a.x) / (c.x - a.x)}; };
  };
  const auto atY = [](double y) {
    return [y](DPoint a, DPoint c) { return DPoint{a.x + (c.x - a.x) * (y - a.y) / (c.y - a.y), y}; };
  };
  if (poly.empty()) return poly;
  // Each side cuts the result of the side before it. A shape that leaves the box and comes back
  // remains one polygon, its parts joined along the box edge; the callers put that edge a margin
  // outside the plot, where the join does not show.
  poly = clipSide(poly, [&](DPoint p) { return p.x >= b.left; }, atX(b.left));
  if (poly.empty()) return poly;
  poly = clipSide(poly, [&](DPoint p) { return p.x <= b.right; }, atX(b.right));
  if (poly.empty()) return poly;
  poly = clipSide(poly, [&](DPoint p) { return p.y >= b.bottom; }, atY(b.bottom));
  if (poly.empty()) return poly;
  return clipSide(poly, [&](DPoint p) { return p.y <= b.top; }, atY(b.top));
}

bool Finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// Simple and weighted averages of a whole curve from running sums, re-summed exactly every few
// thousand points so that rounding cannot drift; exponential and TRIX use the one-pass curve.
constexpr int kResumEvery = 4096;

// The series must hold count + 1 elements: position i of the result ends at series[i + 1], and
// series[0], the starting equity, enters no simple or weighted average. With length 3 the first
// value is at position 2 and averages series[1] to series[3].
MovingAverageCurve DrawingAverage(int type, const double* series, int count, int length) {
  if (type == kMovingAverageExponential || type == kMovingAverageTrix)
    return ComputeMovingAverageCurve(type, series, count, length);
  MovingAverageCurve c;
  if (count <= 0) return c;
  c.values.assign(static_cast<std::size_t>(count), 0.0);
  c.has.assign(static_cast<std::size_t>(count), 0);
  // A length that fits no window leaves every `has` at 0, which DrawMovingAverage takes as nothing
  // to draw.
  if (length <= 0 || length > count) return c;
  const bool weighted = type == kMovingAverageWeighted;
  const double weightTotal = static_cast<double>(length) * (length + 1) * 0.5;
  double sum = 0, wsum = 0;
  // Position i averages elements i - length + 2 .. i + 1 of the 1-based series.
  for (int i = length - 1; i < count; ++i) {
    // True on the first pass too, so this branch also sets up the sums that the running branch
    // carries on from.
    if ((i - (length - 1)) % kResumEvery == 0) {
      sum = 0;
      wsum = 0;
      for (int j = 1; j <= length; ++j) {
        const double v = series[i - length + 1 + j];
        sum += v;
        wsum += j * v;
      }
    } else {
      // The weighted sum needs the plain sum of the old window, so it is updated first. For length
      // 3 over 1, 2, 3 the sums are 6 and 14; when 4 comes in, wsum is 14 + 3 * 4 - 6 = 20, which
      // is 1 * 2 + 2 * 3 + 3 * 4, and only then does sum become 9.
      const double in = series[i + 1], out = series[i - length + 1];
      wsum += length * in - sum;  // every older element loses one weight, the new one gets `length`
      sum += in - out;
    }
    c.values[static_cast<std::size_t>(i)] = weighted ? wsum / weightTotal : sum / length;
    c.has[static_cast<std::size_t>(i)] = 1;
  }
  return c;
}

}  // namespace

// Turns an equity into the units of the y axis, which are log10 on a log scale; m_dYMin and
// m_dYMax are already in those units. With an axis of 3 to 5 an equity of 0 becomes 3 - 10 * 2 =
// -17: finite, so the curve runs down out of the plot instead of breaking off. NaN takes the same
// branch.
double ChartBody::AxisValue(double v) const {
  if (!Log()) return v;
  // An equity of 0 or below has no logarithm: it lies far below the axis, where the clip cuts it.
  if (!(v > 0)) return m_dYMin - 10 * std::max(1.0, m_dYMax - m_dYMin);
  return std::log10(v);
}

// The points of one path handed to the canvas a piece at a time.
class PathFeed {
 public:
  // Borrows both the canvas and the buffer. The callers pass m_scratch.run, so only one feed may
  // be filling at a time.
  PathFeed(ChartCanvas& canvas, std::vector<TwipsPoint>& piece) : m_canvas(canvas), m_piece(piece) {}
  void begin() {
    m_canvas.beginPath();
    m_piece.clear();
    count = 0;
  }
  // `last` and `count` describe the path as a whole and outlive the buffer, which is emptied
  // whenever it is full.
  void add(TwipsPoint p) {
    m_piece.push_back(p);
    last = p;
    ++count;
    if (m_piece.size() == kPiece) send();
  }
  // The points still in the buffer must go over before the canvas closes the path, or the tail of
  // the curve would be lost.
  void end(ChartCanvas::PathEnd how) {
    send();
    m_canvas.endPath(how);
  }
  std::size_t count = 0;
  // Meaningful only once a point has been added; begin() does not reset it.
  TwipsPoint last;

 private:
  // Limits how many points are held on this side: a path of 10,000 goes over as 4096, 4096 and
  // 1808.
  static constexpr std::size_t kPiece = 4096;
  void send() {
    if (!m_piece.empty()) m_canvas.addToPath(m_piece.data(), m_piece.size());
    m_piece.clear();
  }
  ChartCanvas& m_canvas;
  std::vector<TwipsPoint>& m_piece;
};

// Draws a curve with the pen the caller has set. `walk` calls the function it is given with the
// points in order and is run twice, first to test them and then to draw, so it must produce the
// same points both times.
template <class Walk>
void ChartBody::ClippedPolyline(ChartCanvas& canvas, const Walk& walk) const {
  const double margin = 1440;
  const ClipBox box{-margin, -margin, m_nPlotWidth + margin, m_nPlotHeight + margin};
  PathFeed feed(canvas, m_scratch.run);
  // Usually every point lies well inside: one polyline, nothing to clip.
  bool inside = true;
  std::size_t count = 0;
  walk([&](const DPoint& d) {
    // A NaN fails these comparisons, so such a curve takes the slower way below, and the quick way
    // truncates only values that lie in the box.
    inside = inside && d.x >= box.left && d.x <= box.right && d.y >= box.bottom && d.y <= box.top;
    ++count;
  });
  if (inside) {
    // One point makes no line; DrawMovingAverage passes a lone point twice for this reason.
    if (count < 2) return;
    feed.begin();
    walk([&](const DPoint& d) { feed.add({TruncToInt(d.x), TruncToInt(d.y)}); });
    feed.end(ChartCanvas::PathEnd::Polyline);
    return;
  }
  // From here the curve is drawn as separate runs, one for each stretch that stays in the box.
  // `open` tells whether a path has been begun on the canvas and not yet ended.
  bool open = false, havePrevious = false;
  DPoint previous{0, 0};
  const auto flush = [&] {
    if (open) feed.end(feed.count >= 2 ? ChartCanvas::PathEnd::Polyline : ChartCanvas::PathEnd::Discard);
    open = false;
  };
  walk([&](const DPoint& d) {
    double x0 = previous.x, y0 = previous.y, x1 = d.x, y1 = d.y;
    const bool first = !havePrevious;
    // Keeps the unclipped point: x0 to y1 are copies that ClipSegment moves, and the next segment
    // must start from the true position.
    previous = d;
    havePrevious = true;
    if (first) return;
    // Finiteness is tested first because clipping with infinite ends would yield NaN. A segment
    // that cannot be drawn or misses the box ends the run.
    if (!Finite(x0, y0) || !Finite(x1, y1) || !ClipSegment(box, x0, y0, x1, y1)) {
      flush();
      return;
    }
    const TwipsPoint a{TruncToInt(x0), TruncToInt(y0)}, b{TruncToInt(x1), TruncToInt(y1)};
    // Segments join when the clipped start, in whole twips, is the point the run ended on. If the
    // curve left through one side and returns elsewhere, the two differ and a new run begins, so
    // no line is drawn between exit and entry.
    if (!open || !(feed.last == a)) {
      flush();
      feed.begin();
      open = true;
      feed.add(a);
    }
    feed.add(b);
  });
  flush();
}

// The date of equity point t as MarketSystem::GetTradeDate gives it; a curve without points
// reads the date of the drawing for every point.
struct ChartBody::PointDates {
  // Keeps a pointer into the curve's dates, so it must not outlive them or be used after the curve
  // is rebuilt. The number of points is cut to the dates present.
  explicit PointDates(const MarketSystem& s)
      : dates(s.Curve().equityDates.data()),
        points(std::min<int>(s.Curve().pointCount, static_cast<int>(s.Curve().equityDates.size()))),
        none(points <= 0 ? s.GetTradeDate(0).value() : 0.0) {}
  // Points beyond either end take the nearest date: with 10 points, t = 12 reads the date of point
  // 9.
  double operator()(int t) const {
    return points <= 0 ? none : dates[static_cast<std::size_t>(std::clamp(t, 0, points - 1))].value();
  }
  const platform::OleDate* dates;
  int points;
  double none;
};

// ---- Axes -------------------------------------------------------------------------------------

void ChartBody::DrawAxes(ChartCanvas& canvas, const Plotted& p) {
  // Needs a system, which DrawPlot makes sure of, and no clip, because ticks, labels and titles
  // lie outside the plot rectangle at negative coordinates or above its height.
  const MarketSystem& s = *p.system;
  const LCID lcid = s.m_info.displayLcid;
  const bool equityVisible = EquityPaneVisible();
  const bool sizeVisible = SizePaneVisible();
  const auto yAt = [&](double v) { return TruncToInt(MapY(v)); };
  const auto xAt = [&](double x) { return TruncToInt(MapX(x)); };
  // Next label value of the y axis; false when it would not move on.
  const auto advance = [&](double& nValue) {
    // On a log scale nValue is a logarithm but the step is an amount, so the step is added to the
    // amount itself. From an amount of 1 the next label is the step rather than 1 + step: with a
    // step of 1000 the labels run 1, 1000, 2000, not 1, 1001, 2001.
    double next;
    if (Log()) {
      const double pValue = std::pow(10.0, nValue);
      next = std::fabs(pValue - 1) < 0.01 ? std::log10(m_dYStep) : std::log10(pValue + m_dYStep);
    } else {
      next = nValue + m_dYStep;
    }
    // Stops the label loops when the step is zero, negative, not a number or too small to change
    // the value.
    if (!std::isfinite(next) || !(next > nValue)) return false;
    nValue = next;
    return true;
  };

  canvas.setTextColor(kBlack);
  canvas.setBrush({0xFFFFFF, true});
  if (m_bGrid) {
    canvas.setPen({1, kGridColor, ChartPenStyle::Dot});
    if (equityVisible) {
      double nValue = m_dYMin;
      for (int k = 0; nValue < m_dYMax && k < kMaxLabels; ++k) {
        canvas.line({0, yAt(nValue)}, {xAt(m_dXMax), yAt(nValue)});
        if (!advance(nValue)) break;
      }
      // Vertical lines begin one step in, since the frame already stands at the left edge. The
      // test keeps out a step that would not move to the right.
      if (m_dXStep > 0) {
        int k = 0;
        for (double x = m_dXMin + m_dXStep; x < m_dXMax && k < kMaxLabels; x += m_dXStep, ++k)
          canvas.line({xAt(x), yAt(m_dYMin)}, {xAt(x), yAt(m_dYMax)});
      }
    }
    if (sizeVisible) {
      if (m_dSizeStep > 0) {
        int k = 0;
        for (double v = m_dSizeMin; v < m_dSizeMax && k < kMaxLabels; v += m_dSizeStep, ++k)
          canvas.line({0, TruncToInt(MapSize(v))}, {m_nPlotWidth, TruncToInt(MapSize(v))});
      }
      if (m_dXStep > 0) {
        int k = 0;
        for (double x = m_dSizeXMin + m_dXStep; x < m_dSizeXMax && k < kMaxLabels; x += m_dXStep, ++k)
          canvas.line({TruncToInt(MapSizeX(x)), 0}, {TruncToInt(MapSizeX(x)), m_nSizePaneHeight});
      }
    }
  }

  // Drawn after the grid so that the solid frame covers the dotted lines along the edges.
  DrawFrame(canvas);

  {
    canvas.setFont({m_strTitleFace, m_nTitleHeight, false});
    const int hT = canvas.measure(m_strTitle).height;
    // Text is placed by its top, so half its height is added to centre it in the top margin. For a
    // plot 5000 high, a margin of 600 and text of 240, the top is 5420 and the middle 5300.
    canvas.text({m_nSpacingY, hT / 2 + m_nTopMargin / 2 + m_nPlotHeight}, m_strTitle);
  }

  canvas.setFont(LabelFont(false));
  canvas.setPen({1, m_crFrame});
  if (equityVisible) {
    const ChartPoint bottom = DataToPoint(m_dXMin, m_dYMin);
    canvas.line({bottom.x, bottom.y}, {bottom.x - m_nTickLength, bottom.y});
    const std::string first = Number(Log() ? std::pow(10.0, m_dYMin) : m_dYMin, lcid);
    const platform::TextExtent e = canvas.measure(first);
    // The label of the axis minimum stands on its tick instead of being centred on it, so it does
    // not reach down beside the size pane.
    canvas.text({bottom.x - e.width - m_nTickLength - m_nSpacingY, bottom.y + e.height}, first);
    double nValue = m_dYMin;
    for (int k = 0; nValue < m_dYMax && k < kMaxLabels; ++k) {
      // Advances before drawing, as the minimum has its label already.
      if (!advance(nValue)) break;
      // Adding steps in floating point can carry the last value slightly past the maximum. Within
      // 1 of it, measured as an amount and not as a logarithm, the label is still drawn; the loop
      // condition then ends the loop.
      const bool near = Log() ? std::fabs(std::pow(10.0, nValue) - std::pow(10.0, m_dYMax)) < 1
                              : std::fabs(nValue - m_dYMax) < 1;
      if (!(nValue <= m_dYMax || near)) continue;
      const int x = xAt(m_dXMin), y = yAt(nValue);
      canvas.line({x, y}, {x - m_nTickLength, y});
      const std::string label = Number(Log() ? std::pow(10.0, nValue) : nValue, lcid);
      const platform::TextExtent le = canvas.measure(label);
      canvas.text({x - le.width - m_nTickLength - m_nSpacingY, y + le.height / 2}, label);
    }
    if (m_dYMin < 0) {
      const ChartPoint a = DataToPoint(m_dXMin, 0), b = DataToPoint(m_dXMax, 0);
      canvas.line({a.x, a.y}, {b.x, b.y});
    }
  }

  if (sizeVisible && m_dSizeStep > 0) {
    int k = 0;
    for (double v = m_dSizeMin; v <= m_dSizeMax && k < kMaxLabels; v += m_dSizeStep, ++k) {
      const int x = TruncToInt(MapSizeX(m_dSizeXMin)), y = TruncToInt(MapSize(v));
      canvas.line({x, y}, {x - m_nTickLength, y});
      const std::string label = Number(v, lcid);
      const platform::TextExtent e = canvas.measure(label);
      // A label within one text height of the pane's top hangs below its tick, clear of the equity
      // pane's lowest label, which stands above the same line. With a pane of 1500 and text of
      // 200, y = 1500 gives a top of 1500, while y = 1000 is centred at 1100.
      const int top = std::abs(y - m_nSizePaneHeight) > e.height ? y + e.height / 2 : y;
      canvas.text({x - e.width - m_nTickLength - m_nSpacingY, top}, label);
    }
  }

  {
    const bool tradeAxis = TradeAxis();
    const LCID user = platform::LocaleTable::userDefault();
    int previousDay = 0;
    // On a trade axis the first label is one step in; on a date axis the start itself is labelled.
    double x = tradeAxis ? m_dSizeXMin + m_dXStep : m_dSizeXMin;
    for (int k = 0; x <= m_dSizeXMax && k < kMaxLabels; ++k) {
      const int xs = TruncToInt(MapSizeX(x));
      canvas.line({xs, 0}, {xs, -m_nTickLength});
      std::string label;
      if (tradeAxis) {
        if (x <= 999) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.0f", x);
          label = buf;
        } else {
          label = Number(x, lcid);
        }
      } else {
        const platform::OleDate date(x);
        // A step below one day puts several labels on a day: the date is written where the day
        // changes and the time on the others. With a step of 0.25, a day that starts on a label
        // gets its date followed by three times.
        if (m_dXStep < 1) {
          platform::CivilTime civil;
          const int day = date.toCivil(civil) ? civil.dayOfYear : -1;
          label = platform::formatDateText(date, user, day != previousDay ? platform::DateTextPart::DateOnly
                                                                         : platform::DateTextPart::TimeOnly);
          previousDay = day;
        } else {
          label = platform::formatDateText(date, user, platform::DateTextPart::DateOnly);
        }
      }
      const platform::TextExtent e = canvas.measure(label);
      // Centred on the tick but held back at the right edge: with a plot 9000 wide and a label of
      // 600, the tick at 9000 gets its label at 8400 rather than 8700.
      canvas.text({std::min(xs - e.width / 2, m_nPlotWidth - e.width), -m_nTickLength - m_nSpacingY}, label);
      // An empty or lost step labels the start once and stops.
      const double next = x + m_dXStep;
      if (!(next > x)) break;
      x = next;
    }
  }

  canvas.setFont(LabelFont(true));
  if (TradeAxis()) {
    const platform::TextExtent e = canvas.measure(m_strXTitle);
    canvas.text({m_nPlotWidth / 2 - e.width / 2, e.height - m_nBottomMargin + m_nSpacing}, m_strXTitle);
  }
  // Set on every drawing, before it is measured below, because the wording depends on what is
  // being plotted.
  m_strSizeTitle = p.portfolio ? "Size" : (m_bFutures ? "Contracts" : "Shares");
  if (equityVisible) {
    const int w = canvas.measure(m_strYTitle).width;
    // Upward text starts at its lower end, so half its length is taken from the pane's middle.
    // With a size pane of 2000, a plot of 6000 and text 1000 long, it starts at 3500 and runs to
    // 4500, around the middle at 4000.
    canvas.textUpward({m_nSpacing - m_nLeftMargin, m_nSizePaneHeight + (m_nPlotHeight - m_nSizePaneHeight) / 2 - w / 2},
                      m_strYTitle);
  }
  if (sizeVisible) {
    const int w = canvas.measure(m_strSizeTitle).width;
    canvas.textUpward({m_nSpacing - m_nLeftMargin, m_nSizePaneHeight / 2 - w / 2}, m_strSizeTitle);
  }

  {
    canvas.setFont({m_strLabelFace, m_nTwipsPerPoint * m_nNoticePointSize, false});
    canvas.setPen({1, kBlack});
    const platform::TextExtent e = canvas.measure(kChartNotice);
    canvas.text({m_nPlotWidth - e.width - m_nSpacing, m_nSpacing + e.height + m_nPlotHeight}, kChartNotice);
  }

  if (m_nCurveMode == kCurveMonteCarloBands) {
    canvas.setFont(LabelFont(true));
    // The setting is the lower band's percentage and the upper band gets the rest of 100: a value
    // of 5 labels them 95.00% and 5.00%.
    const double c = s.m_analysis.m_mcConfidence;
    char high[64], low[64];
    std::snprintf(high, sizeof high, "%0.2f%% Confidence", 100 - c);
    std::snprintf(low, sizeof low, "%0.2f%% Confidence", c);
    const int sp = m_nSpacing;
    const int h = canvas.measure(high).height;
    // The lines stack from the bottom of the plot, each sp + h above the next. They are part of
    // the axes, so curves drawn later pass over them.
    const struct {
      const char* text;
      ChartColor color;
      int top;
    } lines[] = {{high, m_crMonteCarloHigh, 4 * (sp + h)},
                 {"50.00% Confidence", m_crMonteCarloMid, 3 * (sp + h)},
                 {low, m_crMonteCarloLow, 2 * (sp + h)},
                 {"Current Sequence", m_crEquity, sp + h}};
    for (const auto& line : lines) {
      canvas.setTextColor(line.color);
      const int w = canvas.measure(line.text).width;
      canvas.text({m_nPlotWidth - 3 * sp - w, line.top}, line.text);
    }
    // The text colour is state of the canvas and would carry over into whatever is written next.
    canvas.setTextColor(kBlack);
  }
}

// A polyline that returns to its start, not a rectangle, so the brush plays no part and nothing
// already drawn inside is covered.
void ChartBody::DrawFrame(ChartCanvas& canvas) {
  canvas.setPen({1, m_crFrame});
  canvas.polyline({{0, 0}, {m_nPlotWidth, 0}, {m_nPlotWidth, m_nPlotHeight}, {0, m_nPlotHeight}, {0, 0}});
}

// ---- Plot layer -------------------------------------------------------------------------------

void ChartBody::DrawPlot(ChartCanvas& canvas) {
  // These colours are set before any return because DrawAxes and DrawEquityPane both read them
  // from the members.
  m_crMonteCarloHigh = 0x000080;
  m_crMonteCarloLow = 0x008000;
  m_crMonteCarloMid = 0x808080;
  m_crMonteCarloFill = 0xABF5A7;
  const Plotted p = Resolve();
  canvas.setOrigin(m_nPlotLeftPx, m_nPlotBottomPx);
  // A clip left from earlier drawing would cut off the axis labels, which lie outside the plot.
  canvas.clearClip();
  if (!p.system) return;
  // While the flag is set the notice takes the place of the whole chart, and neither axes nor
  // curves are worked out from the results.
  const bool busy = p.busySystem && p.busySystem->Control().busy.load();
  if (busy) {
    DrawBusyNotice(canvas, p);
    return;
  }
  if (!m_bPlotValid) return;
  DrawAxes(canvas, p);
  const MarketSystem& s = *p.system;
  const int n = s.m_sequence.m_orderLength;
  // Without trades the axes stand alone. The clip is not set yet, so there is nothing to undo
  // here.
  if (n <= 0) return;

  // Set only after the axes are done. From here to clearClip there must be no early return, or the
  // clip would stay on the canvas.
  canvas.setClip(PlotDeviceRect());
  if (EquityPaneVisible()) DrawEquityPane(canvas, p);
  DrawSizeBars(canvas, s);
  // On a date axis, a period table without rows draws no curve, so the legend and the second frame
  // are left out too.
  const bool noPeriodRows = !TradeAxis() && [&] {
    const PerfStats& st = s.m_analysis.m_statsAll;
    switch (m_nPlotBy) {
      case kPlotByDay: return st.m_dailyCount <= 0;
      case kPlotByWeek: return st.m_weeklyCount <= 0;
      case kPlotByMonth: return st.m_monthlyCount <= 0;
      default: return st.m_annualCount <= 0;
    }
  }();
  if (!noPeriodRows) {
    if (m_bMovingAverage || m_bIdealCurve || m_bEquityZoomed || m_bSizeZoomed) DrawLegend(canvas, p);
    // The curves and bars may have painted over the frame drawn with the axes, so it is drawn
    // again on top.
    DrawFrame(canvas);
  }
  canvas.clearClip();
}

// The vertical place comes from the height of busyMeasure, not of the text written, so it does not
// depend on the wording of busyText.
void ChartBody::DrawBusyNotice(ChartCanvas& canvas, const Plotted& p) {
  canvas.setFont({m_strDataLabelFace, m_nDataLabelPointSize * m_nTwipsPerPoint, false});
  canvas.setTextColor(kBlack);
  const int h = canvas.measure(p.busyMeasure).height;
  canvas.text({m_nSpacingY, m_nPlotHeight + m_nTopMargin / 2 + h / 2}, p.busyText);
}

// Paints from back to front: Monte Carlo bands, equity curve, area fill, markers, then average and
// ideal curve. Each step sets the pen and brush it needs or relies on those of the step just
// before, so moving one can change the colours of the next.
void ChartBody::DrawEquityPane(ChartCanvas& canvas, const Plotted& p) {
  const MarketSystem& s = *p.system;
  const int n = s.m_sequence.m_orderLength;
  const bool monteCarlo = m_nCurveMode == kCurveMonteCarloBands;
  const PerfStats& st = s.m_analysis.m_statsAll;

  // Point list: period rows on a date axis, else one point per equity point. The points are
  // worked out where they are drawn, from the curve or the period table as they stand.
  const std::vector<platform::OleDate>* periodDates = nullptr;
  const std::vector<double>* periodEquity = nullptr;
  // Point 0 is the equity before the first trade, so n trades make n + 1 points.
  int count = n + 1;
  if (!TradeAxis()) {
    int rows = 0;
    switch (m_nPlotBy) {
      case kPlotByDay: periodDates = &st.m_dailyDates, periodEquity = &st.m_dailyEndEquity, rows = st.m_dailyCount; break;
      case kPlotByWeek: periodDates = &st.m_weeklyDates, periodEquity = &st.m_weeklyEndEquity, rows = st.m_weeklyCount; break;
      case kPlotByMonth: periodDates = &st.m_monthlyDates, periodEquity = &st.m_monthlyEndEquity, rows = st.m_monthlyCount; break;
      default: periodDates = &st.m_annualDates, periodEquity = &st.m_annualEndEquity, rows = st.m_annualCount; break;
    }
    // Cut to the shorter of the two vectors, since the lambdas below index them without a check.
    rows = std::min({rows, static_cast<int>(periodDates->size()), static_cast<int>(periodEquity->size())});
    // A period table without rows: the axes alone.
    if (rows <= 0) return;
    count = rows;
  }
  const EquityCurve& curve = s.Curve();
  const auto xAt = [&](int i) -> double {
    return periodDates ? (*periodDates)[static_cast<std::size_t>(i)].value() : static_cast<double>(i);
  };
  const auto valueAt = [&](int i) -> double {
    return periodEquity ? (*periodEquity)[static_cast<std::size_t>(i)] : i < curve.pointCount ? At(curve.equity, i) : 0.0;
  };
  // MapX and MapY with their factors worked out once: the same operations in the same order,
  // for the several walks over the points.
  const bool xFlat = m_dXMax == m_dXMin, yFlat = m_dYMax == m_dYMin;
  // A flat axis would divide by zero, so its points all map to 0. Otherwise, with a plot 9000 wide
  // and an axis from 0 to 100, the factor is 90 and x = 50 lands at 4500.
  const double xFactor = xFlat ? 0 : m_nPlotWidth / (m_dXMax - m_dXMin);
  const double yFactor = yFlat ? 0 : (m_nPlotHeight - m_nSizePaneHeight) / (m_dYMax - m_dYMin);
  const double yBase = m_nSizePaneHeight;
  const auto mapX = [&](double x) { return xFlat ? 0 : xFactor * (x - m_dXMin); };
  const auto mapY = [&](double v) { return yFlat ? 0 : yBase + yFactor * (v - m_dYMin); };
  const auto pointAt = [&](int i) { return DPoint{mapX(xAt(i)), mapY(AxisValue(valueAt(i)))}; };
  const auto equityWalk = [&](auto&& f) {
    for (int i = 0; i < count; ++i) f(pointAt(i));
  };

  if (monteCarlo) {
    const bool predict = s.m_analysis.m_mcMode != 0;
    const int nPredict = s.m_analysis.m_mcPredictTrades;
    // Fewer predicted trades than trades keeps the first band index above zero. With n = 100 and
    // 20 predicted, count is 101: the outline runs along the high curve from 80 to 100 and back
    // along the low one from 100 to 80, 42 points in all.
    if (predict && nPredict > 0 && nPredict < n) {
      std::vector<DPoint> band;
      for (int i = count - nPredict - 1; i <= count - 1; ++i)
        band.push_back({MapX(i), MapY(AxisValue(At(s.Curve().mcHighEquity, i)))});
      for (int i = count - 1; i >= count - nPredict - 1; --i)
        band.push_back({MapX(i), MapY(AxisValue(At(s.Curve().mcLowEquity, i)))});
      canvas.setBrush({m_crMonteCarloFill});
      // The outline has the fill's colour, so the band shows no edge of its own.
      canvas.setPen({m_nEquityWidth, m_crMonteCarloFill});
      const double margin = 1440;
      const std::vector<DPoint> clipped =
          ClipPolygon(band, {-margin, -margin, m_nPlotWidth + margin, m_nPlotHeight + margin});
      std::vector<TwipsPoint> poly;
      for (const DPoint& d : clipped)
        if (Finite(d.x, d.y)) poly.push_back({TruncToInt(d.x), TruncToInt(d.y)});
      if (poly.size() >= 3) canvas.polygon(poly);
    }
    const std::pair<const std::vector<double>*, ChartColor> curves[] = {
        {&s.Curve().mcHighEquity, m_crMonteCarloHigh}, {&s.Curve().mcLowEquity, m_crMonteCarloLow}, {&s.Curve().mcMedianEquity, m_crMonteCarloMid}};
    for (const auto& [band, color] : curves) {
      canvas.setPen({m_nEquityWidth, color});
      ClippedPolyline(canvas, [&](auto&& f) {
        for (int i = 0; i < count; ++i) f(DPoint{mapX(xAt(i)), mapY(AxisValue(At(*band, i)))});
      });
    }
  }

  canvas.setBrush({m_crEquity});
  canvas.setPen({m_nEquityWidth, m_crEquity});
  ClippedPolyline(canvas, equityWalk);

  // The fill reaches down to zero or, if the axis begins above zero, to its bottom: an axis from
  // -500 gives 0, one from 800 gives 800.
  const double baseAxis = std::max(m_dYMin, 0.0);  // log10(1) on a log scale
  const int base = TruncToInt(MapY(baseAxis));
  if (m_bAreaFill && !monteCarlo) {
    const double margin = 1440;
    const ClipBox box{-margin, -margin, m_nPlotWidth + margin, m_nPlotHeight + margin};
    // Decides between three ways: a curve wholly in the box is streamed, a finite one that leaves
    // it is gathered and clipped, and one with a point that is not finite gets no fill.
    bool finite = true, inside = true;
    equityWalk([&](const DPoint& d) {
      finite = finite && Finite(d.x, d.y);
      inside = inside && d.x >= box.left && d.x <= box.right && d.y >= box.bottom && d.y <= box.top;
    });
    if (finite && inside) {
      PathFeed feed(canvas, m_scratch.run);
      feed.begin();
      equityWalk([&](const DPoint& d) { feed.add({TruncToInt(d.x), TruncToInt(d.y)}); });
      const DPoint first = pointAt(0);
      // Closes the area by dropping from the last point to the base and going back along it to
      // below the first; the polygon's closing edge leads up to the start.
      feed.add({feed.last.x, base});
      feed.add({TruncToInt(first.x), base});
      feed.end(feed.count >= 3 ? ChartCanvas::PathEnd::Polygon : ChartCanvas::PathEnd::Discard);
    } else if (finite) {
      // Clipping a polygon needs all its points at once, so this way holds the curve whole. It has
      // to be clipped before truncation, as the far points may not fit an int.
      std::vector<DPoint> area;
      area.reserve(static_cast<std::size_t>(count) + 2);
      equityWalk([&](const DPoint& d) { area.push_back(d); });
      area.push_back({area.back().x, static_cast<double>(base)});
      area.push_back({area.front().x, static_cast<double>(base)});
      std::vector<TwipsPoint> poly;
      for (const DPoint& d : ClipPolygon(std::move(area), box)) poly.push_back({TruncToInt(d.x), TruncToInt(d.y)});
      if (poly.size() >= 3) canvas.polygon(poly);
    }
  }

  // Markers and new highs. Points far outside the plot cannot show and are left out.
  if (m_bMarkers || m_bNewHighs) {
    canvas.setPen({m_nEquityWidth, m_crEquity});
    const int side = m_nMarkerSize;
    const double reach = 1440 + side;
    // Point 0 sets the level to beat and gets no marker itself, as the loop starts at 1.
    double runningMax = count > 0 ? valueAt(0) : 0;
    bool previousHigh = false;
    for (int i = 1; i < count; ++i) {
      const double v = valueAt(i);
      if (v > runningMax) runningMax = v;
      // Equalling the maximum counts as a new high: 100, 110, 110, 105 marks the second and third
      // points. The maximum is kept up for points off the plot as well, otherwise a zoomed view
      // would mark false highs.
      const bool high = v >= runningMax;
      const DPoint d = pointAt(i);
      const double dx = d.x, dy = d.y;
      const bool visible = Finite(dx, dy) && dx > -reach && dx < m_nPlotWidth + reach && dy > -reach &&
                           dy < m_nPlotHeight + reach;
      // A point far off the plot is clamped to the int range; its box is never drawn and is not
      // worked out, since the corners would overflow.
      const int x = visible ? TruncToInt(dx) : 0, y = visible ? TruncToInt(dy) : 0;
      // The far side is the near side plus the full size, so an odd size is not cut short by the
      // halving: size 5 around x = 100 gives 98 to 103.
      const TwipsRect box{x - side / 2, y - side / 2, x - side / 2 + side, y - side / 2 + side};
      if (m_bNewHighs && high) {
        canvas.setPen({m_nEquityWidth, m_crNewHigh});
        canvas.setBrush({m_crNewHigh});
        if (visible && m_bAreaFill && !monteCarlo) canvas.line({x, y}, {x, base});
        if (visible) canvas.ellipse(box);
      } else if (m_bNewHighs && previousHigh) {
        canvas.setPen({m_nEquityWidth, m_crEquity});
        canvas.setBrush({m_crEquity});
      }
      if (m_bMarkers && !(m_bNewHighs && high) && visible) canvas.ellipse(box);
      previousHigh = m_bNewHighs && high;
    }
  }

  if ((m_bMovingAverage || m_bIdealCurve) && !monteCarlo) {
    const PointDates dates(s);
    if (m_bMovingAverage) DrawMovingAverage(canvas, s, dates);
    if (m_bIdealCurve) DrawIdealCurve(canvas, p, dates);
  }
}

// Makes m_maCache match the present equity and settings. False means the curve holds fewer than n
// + 1 points and the cache must not be drawn from. An unknown type is treated as a simple average.
bool ChartBody::EnsureMovingAverageCache(const MarketSystem& s) {
  const int n = s.m_sequence.m_orderLength;
  const int length = s.m_analysis.m_maLength;
  int type = s.m_analysis.m_maType;
  if (type < kMovingAverageSimple || type > kMovingAverageTrix) type = kMovingAverageSimple;
  if (n <= 0 || s.Curve().pointCount < n + 1 || static_cast<int>(s.Curve().equity.size()) < n + 1) return false;
  const double* series = s.Curve().equity.data();
  // The cached copy of the equity is compared value by value, so no one has to announce a change.
  // The size test comes first because std::equal reads as many elements as the copy has.
  const bool same = m_maCache.type == type && m_maCache.length == length &&
                    m_maCache.equity.size() == static_cast<std::size_t>(n) + 1 &&
                    std::equal(m_maCache.equity.begin(), m_maCache.equity.end(), series);
  if (!same) {
    m_maCache.type = type;
    m_maCache.length = length;
    m_maCache.equity.assign(series, series + n + 1);
    m_maCache.curve = DrawingAverage(type, series, n, length);
  }
  return true;
}

void ChartBody::DrawMovingAverage(ChartCanvas& canvas, const MarketSystem& s, const PointDates& dates) {
  const int n = s.m_sequence.m_orderLength;
  if (!EnsureMovingAverageCache(s)) return;
  const MovingAverageCurve& c = m_maCache.curve;
  // Skips the positions before the first full window: a simple average of 20 begins at position
  // 19.
  int first = 0;
  while (first < n && !c.has[static_cast<std::size_t>(first)]) ++first;
  if (first >= n) return;
  canvas.setBrush({m_crMovingAverage});
  canvas.setPen({m_nMovingAverageWidth, m_crMovingAverage});
  ClippedPolyline(canvas, [&](auto&& f) {
    for (int i = first; i < n; ++i) {
      // Position i of the average belongs to equity point i + 1, both in trade number and in date.
      const int t = i + 1;
      f(DPoint{MapX(TradeAxis() ? t : dates(t)), MapY(AxisValue(c.values[static_cast<std::size_t>(i)]))});
    }
    // A single point is a line of no length.
    if (n - first == 1) {
      const int t = first + 1;
      f(DPoint{MapX(TradeAxis() ? t : dates(t)), MapY(AxisValue(c.values[static_cast<std::size_t>(first)]))});
    }
  });
}

void ChartBody::DrawIdealCurve(ChartCanvas& canvas, const Plotted& p, const PointDates& dates) {
  const MarketSystem& s = *p.system;
  const int n = s.m_sequence.m_orderLength;
  const bool byTrade = TradeAxis();
  const double x0 = byTrade ? 0 : dates(0);
  const double x1 = byTrade ? n : dates(n);
  const double y0 = s.Curve().pointCount > 0 ? At(s.Curve().equity, 0) : 0.0;
  const bool linear = p.linearIdeal;
  const double start = p.idealStart;
  const double finalEquity = s.m_analysis.m_statsAll.m_finalEquity;
  canvas.setBrush({m_crIdeal});
  canvas.setPen({m_nIdealWidth, m_crIdeal});
  ClippedPolyline(canvas, [&](auto&& f) {
    f(DPoint{MapX(x0), MapY(AxisValue(y0))});
    // A linear ideal on a linear axis and a compound one on a log axis are both straight lines, so
    // the two ends are enough. The mixed cases bend and need a point for each trade.
    if (linear != Log()) {
      f(DPoint{MapX(x1), MapY(AxisValue(n < s.Curve().pointCount ? At(s.Curve().equity, n) : 0.0))});
      return;
    }
    const double d = finalEquity - start;
    const double g = start > 0 ? d / start : 0;
    // A final equity below zero has no rate of growth: such a curve is drawn in linear form.
    const bool compound = !linear && 1 + g > 0;
    // The rate per trade that turns the start into the final equity in n trades: from 10,000 to
    // 12,100 in 2 trades, g is 0.21 and r is 1.21^(1/2) - 1 = 0.1.
    const double r = compound ? std::pow(1 + g, 1.0 / n) - 1 : 0;
    double v = y0;
    double growth = 1;  // (1 + r)^i, taken exactly every few thousand steps and multiplied between
    for (int i = 1; i <= n; ++i) {
      // On a date axis the steps are spread evenly between the first and last date, whatever the
      // dates of the trades between them.
      const double xi = byTrade ? i : x0 + (x1 - x0) * i / n;
      if (compound) growth = i % kResumEvery == 0 ? std::pow(1 + r, i) : growth * (1 + r);
      v = compound ? y0 * growth : v + d / n;
      f(DPoint{MapX(xi), MapY(AxisValue(v))});
    }
  });
}

void ChartBody::DrawSizeBars(ChartCanvas& canvas, const MarketSystem& s) {
  canvas.setBrush({m_crSizeBars});
  canvas.setPen({1, m_crSizeBars});
  const int n = s.m_sequence.m_orderLength;
  // Bars exist only for the current sequence plotted by trade, and zooming the equity pane hides
  // them unless the size pane is zoomed too.
  if (!(m_nPlotBy == kPlotByTrade && m_nCurveMode == kCurveCurrentSequence && (m_bSizeZoomed || !m_bEquityZoomed) && n > 0))
    return;
  const int base = TruncToInt(MapSize(m_dSizeMin));
  const int w = m_nBarWidth;
  const double reach = 1440 + w;
  // The bars go to the canvas a piece at a time.
  std::vector<TwipsRect>& bars = m_scratch.bars;
  // Clearing keeps the vector's memory, so later pieces and later drawings can reuse it.
  bars.clear();
  constexpr std::size_t kPiece = 4096;
  canvas.beginRectangles();
  for (int i = 1; i <= n; ++i) {
    if (bars.size() == kPiece) {
      canvas.addRectangles(bars.data(), bars.size());
      bars.clear();
    }
    const double dx = MapSizeX(i);
    // Bars well outside the plot are skipped before truncation, so x fits an int; the negated test
    // drops NaN too.
    if (!(dx > -reach && dx < m_nPlotWidth + reach)) continue;
    const int x = TruncToInt(dx);
    // Trades count from 1 on the axis and sizes from 0 in the vector. A trade without a size is
    // drawn as 0.
    const double size = i - 1 < static_cast<int>(s.Curve().sizes.size()) ? s.Curve().sizes[static_cast<std::size_t>(i - 1)] : 0;
    const int top = m_dSizeMax == m_dSizeMin ? 0 : TruncToInt(std::clamp(MapSize(size), -1e9, 1e9));
    const int other = std::abs(top - base) < m_nMinBarHeight ? base + m_nMinBarHeight : base;
    bars.push_back({x - w / 2, other, x + w / 2, top});
  }
  // Sends the last piece, which the test at the top of the loop has not sent.
  canvas.addRectangles(bars.data(), bars.size());
  bars.clear();
  canvas.endRectangles();
}

void ChartBody::DrawLegend(ChartCanvas& canvas, const Plotted& p) {
  const bool monteCarlo = m_nCurveMode == kCurveMonteCarloBands;
  canvas.setFont(LabelFont(true));
  const int h = canvas.measure(p.equityLegend).height;
  const int x = 5 * m_nSpacing;
  // One line above the usual start, for when only the size pane is zoomed and the curve names are
  // left out. With a plot of 5000, h = 200 and spacing 50, "Zoom on" then lands at 5200 - 250 =
  // 4950, just where the first name would stand.
  int y = m_nPlotHeight + h;
  const auto write = [&](const std::string& text, ChartColor color) {
    canvas.setTextColor(color);
    canvas.text({x, y}, text);
  };
  if (m_bEquityZoomed || !m_bSizeZoomed) {
    y = m_nPlotHeight - m_nSpacing;
    write(p.equityLegend, m_crEquity);
    if (m_bMovingAverage && !monteCarlo) {
      y -= h + m_nSpacing;
      write("Mov Ave", m_crMovingAverage);
    }
    if (m_bIdealCurve && !monteCarlo) {
      y -= h + m_nSpacing;
      write("Ideal", m_crIdeal);
    }
  }
  if (m_bEquityZoomed || m_bSizeZoomed) {
    y -= h + m_nSpacing;
    write("Zoom on", kBlack);
  }
  canvas.setTextColor(kBlack);
}

// ---- Overlay ----------------------------------------------------------------------------------

void ChartBody::DrawOverlay(ChartCanvas& canvas) {
  // The overlay is drawn apart from the plot layer, so it sets up origin and clip for itself and
  // removes the clip at the end.
  if (!m_bPlotValid || (!m_bRubberBand && !m_bCursor)) return;
  canvas.setOrigin(m_nPlotLeftPx, m_nPlotBottomPx);
  canvas.setClip(PlotDeviceRect());
  if (m_bCursor) DrawCursor(canvas);
  if (m_bRubberBand) {
    const TwipsPoint a = DeviceToLogical(m_ptDragStart), b = DeviceToLogical(m_ptDragCurrent);
    canvas.setPen({1, kBlack});
    // Hollow, so the chart stays visible inside the band.
    canvas.setBrush({0xFFFFFF, true});
    // The drag may go in any direction, so the corners are sorted; y grows upward, which makes the
    // top the larger y.
    canvas.rectangle({std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)});
  }
  canvas.clearClip();
}

// Draws the cross-hair through the whole plot and, when there is one, the label box over it.
// m_ptCursor and m_rcLabelBox are in device pixels and are converted with DeviceToLogical before
// use.
void ChartBody::DrawCursor(ChartCanvas& canvas) {
  const TwipsPoint c = DeviceToLogical(m_ptCursor);
  canvas.setPen({1, kBlack});
  canvas.setBrush({0xFFFFFF, true});
  canvas.line({0, c.y}, {m_nPlotWidth, c.y});
  canvas.line({c.x, 0}, {c.x, m_nPlotHeight});
  const DeviceRect& box = m_rcLabelBox;
  // An empty box means no label, only the cross-hair.
  if (box.right <= box.left || box.bottom <= box.top) return;
  const TwipsPoint topLeft = DeviceToLogical({box.left, box.top});
  const TwipsPoint bottomRight = DeviceToLogical({box.right, box.bottom});
  // Filled this time, so that the curves and the cross-hair do not show through behind the text.
  canvas.setBrush({0xFFFFFF, false});
  canvas.rectangle({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
  canvas.setFont({m_strDataLabelFace, m_nDataLabelPointSize * m_nTwipsPerPoint, false});
  canvas.setTextColor(kBlack);
  const int h = canvas.measure(m_strLabelAccount).height;
  const int x = topLeft.x + 3 * m_nSpacing;
  // Starts one text height above the box because the loop steps down before it writes: with the
  // top at 4000, h = 200 and spacing 50, the lines go to 3950, 3700 and so on.
  int y = topLeft.y + h;
  for (const std::string& line : LabelLines()) {
    y -= h + m_nSpacing;
    canvas.text({x, y}, line);
  }
}
