#pragma once
// Report drawing on a QPainter: a widget, an image or a printer. Positions are device units
// of the painter's device; font heights are logical units of which `unitsPerInch` make an inch
// (the device resolution on screen, so that units are pixels; 1440 on a twips printer).
#include <QFont>
#include <QPainter>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/qttextmeasurer.h"
#include "reports/reportcanvas.h"

// The Qt font of a report font: as qtFontFor, drawn without kerning, so that a text is as wide
// as its characters' advances together.
QFont reportQtFont(const platform::FontSpec& spec, double dpiY, double unitsPerInch);

// Report text measurement on Qt, quick enough for tables of 100,000 rows: a plain ASCII text is
// the sum of its characters' advances from a table per font; any other text is measured whole,
// once per font. Results are in logical units, as QtTextMeasurer gives them.
class QtReportMeasurer final : public platform::TextMeasurer {
 public:
  QtReportMeasurer(double dpiX, double dpiY, double unitsPerInch);
  static QtReportMeasurer forDevice(const QPaintDevice& device, double unitsPerInch);
  QtReportMeasurer(const QtReportMeasurer& other);
  ~QtReportMeasurer() override;

  platform::TextExtent measure(const platform::FontSpec& font, std::string_view utf8) const override;

 private:
  struct Metrics;
  Metrics& metricsFor(const platform::FontSpec& spec) const;

  double m_dpiX;
  double m_dpiY;
  double m_unitsPerInch;
  mutable std::vector<std::unique_ptr<Metrics>> m_metrics;
};

class QtReportCanvas : public ReportCanvas {
 public:
  QtReportCanvas(QPainter& painter, double unitsPerInch, std::optional<int> clipBottom = std::nullopt);

  const platform::TextMeasurer& measurer() const override { return m_measurer; }
  std::optional<int> clipBottom() const override { return m_clipBottom; }
  void fillRect(int left, int top, int right, int bottom, ReportColor color) override;
  void drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font, ReportColor color) override;

 protected:
  QPainter& painter() { return m_painter; }

 private:
  struct CachedFont {
    platform::FontSpec spec;
    QFont font;
    int ascent;
  };
  const CachedFont& fontFor(const platform::FontSpec& spec);

  QPainter& m_painter;
  double m_dpiY;
  double m_unitsPerInch;
  QtReportMeasurer m_measurer;
  std::optional<int> m_clipBottom;
  std::vector<CachedFont> m_fonts;
};
