/*
 * Drawing calls append to one public list in call order, while the setters only change the current
 * state. Each record takes its own copy of that state as it is added, so a later change of pen or
 * clip leaves earlier records as they were. Coordinates are kept as the chart passed them, with
 * neither origin nor resolution applied. The queries search the list afterwards without changing
 * it.
 */
#pragma once
// A chart canvas that records every primitive in twips, with the pen, brush, font, text colour
// and clip in force, for tests of what a chart draws and in which order. Text is measured by
// the fixed-width fake, so positions are predictable.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "charts/chartcanvas.h"
#include "support/fixedtextmeasurer.h"

struct RecordedPrimitive {
  enum Kind { Line, Polyline, Polygon, Rectangle, Ellipse, Text, TextUpward } kind;
  std::vector<TwipsPoint> points;  // line ends, polyline or polygon corners, text origin
  TwipsRect rect;                  // rectangle or ellipse box
  std::string text;
  ChartPen pen;
  ChartBrush brush;
  platform::FontSpec font;
  ChartColor textColor = 0;
  // Empty when no clip was in force; otherwise in device units, unlike the twips of the geometry
  // above.
  std::optional<DeviceRect> clip;
};

class RecordingChartCanvas final : public ChartCanvas {
 public:
  explicit RecordingChartCanvas(double dpiX = 96, double dpiY = 96) : m_dpiX(dpiX), m_dpiY(dpiY) {}

  std::vector<RecordedPrimitive> primitives;
  int originX = 0, originY = 0;

  double dpiX() const override { return m_dpiX; }
  double dpiY() const override { return m_dpiY; }
  const platform::TextMeasurer& measurer() const override { return m_measurer; }
  // Only the latest origin is kept, and no record carries it, so a test that needs the origin of
  // one primitive must read it before the next call here.
  void setOrigin(int x, int y) override { originX = x, originY = y; }
  void setClip(const DeviceRect& r) override { m_clip = r; }
  void clearClip() override { m_clip.reset(); }
  void setPen(const ChartPen& p) override { m_pen = p; }
  void setBrush(const ChartBrush& b) override { m_brush = b; }
  void setTextColor(ChartColor c) override { m_textColor = c; }

  void line(TwipsPoint a, TwipsPoint b) override { add(RecordedPrimitive::Line).points = {a, b}; }
  void polyline(const std::vector<TwipsPoint>& pts) override { add(RecordedPrimitive::Polyline).points = pts; }
  void polygon(const std::vector<TwipsPoint>& pts) override { add(RecordedPrimitive::Polygon).points = pts; }
  void rectangle(const TwipsRect& r) override { add(RecordedPrimitive::Rectangle).rect = r; }
  void ellipse(const TwipsRect& r) override { add(RecordedPrimitive::Ellipse).rect = r; }
  void text(TwipsPoint p, std::string_view s) override {
    auto& r = add(RecordedPrimitive::Text);
    r.points = {p};
    r.text = s;
  }
  void textUpward(TwipsPoint p, std::string_view s) override {
    auto& r = add(RecordedPrimitive::TextUpward);
    r.points = {p};
    r.text = s;
  }

  // ---- Queries ----
  std::vector<const RecordedPrimitive*> of(RecordedPrimitive::Kind kind) const {
    // The pointers lead into `primitives`, so drawing more may reallocate the list and leave them
    // dangling; query once drawing is over.
    std::vector<const RecordedPrimitive*> out;
    for (const auto& p : primitives)
      if (p.kind == kind) out.push_back(&p);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& p : primitives)
      if (p.kind == RecordedPrimitive::Text || p.kind == RecordedPrimitive::TextUpward) out.push_back(p.text);
    return out;
  }
  const RecordedPrimitive* findText(const std::string& s) const {
    for (const auto& p : primitives)
      if ((p.kind == RecordedPrimitive::Text || p.kind == RecordedPrimitive::TextUpward) && p.text == s) return &p;
    return nullptr;
  }
  // Index of the first primitive drawn with this pen colour and kind, or -1.
  int firstIndex(RecordedPrimitive::Kind kind, ChartColor penColor) const {
    // With a Line in pen 5, a Rectangle in pen 7 and a Line in pen 7, asking for Line and 7 gives
    // 2. Rule out -1 before comparing two results for order, as it sorts before every real index.
    for (std::size_t i = 0; i < primitives.size(); ++i)
      if (primitives[i].kind == kind && primitives[i].pen.color == penColor) return static_cast<int>(i);
    return -1;
  }

 private:
  RecordedPrimitive& add(RecordedPrimitive::Kind kind) {
    // The values are matched by position, so they must follow the field order of
    // RecordedPrimitive; the three empty ones are points, rect and text, which the caller fills
    // in.
    RecordedPrimitive r{kind, {}, {}, {}, m_pen, m_brush, font(), m_textColor, m_clip};
    primitives.push_back(std::move(r));
    // Valid only until the next add, which may move the records.
    return primitives.back();
  }
  double m_dpiX, m_dpiY;
  // At font height 20, "abc" measures 30 wide, or 33 in bold.
  FixedTextMeasurer m_measurer;
  ChartPen m_pen;
  ChartBrush m_brush;
  ChartColor m_textColor = 0;
  std::optional<DeviceRect> m_clip;
};
