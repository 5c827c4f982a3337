#pragma once
// The surface an equity chart draws on. Coordinates are twips (1/1440 inch) with y growing
// upward and the origin at the device pixel set by setOrigin (the plot's bottom-left corner);
// each canvas converts points itself with its own horizontal and vertical resolution. The same
// chart code draws on a window's pixmap, an image and a printed page through it, and tests
// record what it is asked to draw.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/chartformat.h"
#include "platform/textmeasurer.h"

struct TwipsPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TwipsPoint&) const = default;
};

// Corners as GDI takes them: the rectangle covers left..right and top..bottom whichever way
// round they are given, right and bottom edges excluded once converted to pixels.
struct TwipsRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TwipsRect&) const = default;
};

// A rectangle in device pixels, right and bottom excluded.
struct DeviceRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const DeviceRect&) const = default;
};

enum class ChartPenStyle : std::uint8_t { Solid, Dot };

// Width in twips; 1 is the thinnest line the device draws.
struct ChartPen {
  int width = 1;
  ChartColor color = 0;
  ChartPenStyle style = ChartPenStyle::Solid;
  bool operator==(const ChartPen&) const = default;
};

struct ChartBrush {
  ChartColor color = 0xFFFFFF;
  bool hollow = false;
  bool operator==(const ChartBrush&) const = default;
};

class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;

  virtual double dpiX() const = 0;
  virtual double dpiY() const = 0;
  // Measures in twips, with the canvas's resolution.
  virtual const platform::TextMeasurer& measurer() const = 0;

  // The device pixel that twips (0, 0) stand on.
  virtual void setOrigin(int devX, int devY) = 0;
  virtual void setClip(const DeviceRect& rect) = 0;
  virtual void clearClip() = 0;

  virtual void setPen(const ChartPen& pen) = 0;
  virtual void setBrush(const ChartBrush& brush) = 0;
  void setFont(const platform::FontSpec& font) {
    m_font = font;
    fontChanged();
  }
  const platform::FontSpec& font() const { return m_font; }
  virtual void setTextColor(ChartColor color) = 0;

  virtual void line(TwipsPoint from, TwipsPoint to) = 0;
  // Connected segments through the points, with the pen.
  virtual void polyline(const std::vector<TwipsPoint>& points) = 0;
  // Filled with the brush and outlined with the pen.
  virtual void polygon(const std::vector<TwipsPoint>& points) = 0;
  virtual void rectangle(const TwipsRect& rect) = 0;
  virtual void ellipse(const TwipsRect& box) = 0;
  // Many rectangles with the current pen and brush (size bars).
  virtual void rectangles(const std::vector<TwipsRect>& rects) {
    for (const TwipsRect& r : rects) rectangle(r);
  }
  // A curve too long to hold whole, given in pieces: the points of one polyline or polygon in
  // order, between beginPath and endPath, draw what polyline or polygon of all of them draws.
  // A canvas that cannot take them piece by piece gathers them and draws them at the end.
  enum class PathEnd : std::uint8_t { Discard, Polyline, Polygon };
  virtual void beginPath() { m_path.clear(); }
  virtual void addToPath(const TwipsPoint* points, std::size_t count) { m_path.insert(m_path.end(), points, points + count); }
  virtual void endPath(PathEnd end) {
    if (end == PathEnd::Polyline) polyline(m_path);
    if (end == PathEnd::Polygon) polygon(m_path);
    std::vector<TwipsPoint>().swap(m_path);
  }
  // The same for rectangles(): the bars of one call, in pieces.
  virtual void beginRectangles() { m_rects.clear(); }
  virtual void addRectangles(const TwipsRect* rects, std::size_t count) { m_rects.insert(m_rects.end(), rects, rects + count); }
  virtual void endRectangles() {
    rectangles(m_rects);
    std::vector<TwipsRect>().swap(m_rects);
  }
  // The text's cell has its top-left corner at `topLeft`, on an opaque white background.
  virtual void text(TwipsPoint topLeft, std::string_view utf8) = 0;
  // Text reading upward: the unturned cell's top-left corner is at `origin`, the text runs
  // up from there and its cell lies to the right of x.
  virtual void textUpward(TwipsPoint origin, std::string_view utf8) = 0;

  // The extent of a text in the current font, in twips.
  platform::TextExtent measure(std::string_view utf8) const { return measurer().measure(m_font, utf8); }

 protected:
  virtual void fontChanged() {}

 private:
  platform::FontSpec m_font;
  std::vector<TwipsPoint> m_path;
  std::vector<TwipsRect> m_rects;
};
