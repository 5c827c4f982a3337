#pragma once
// Report drawing on a QPainter: a widget, an image or a printer. Positions are device units
// of the painter's device; font heights are logical units of which `unitsPerInch` make an inch
// (the device resolution on screen, so that units are pixels; 1440 on a twips printer).
#include <QFont>
#include <QPainter>

#include <optional>
#include <vector>

#include "framework/qttextmeasurer.h"
#include "reports/reportcanvas.h"

class QtReportCanvas : public ReportCanvas {
 public:
  QtReportCanvas(QPainter& painter, double unitsPerInch, std::optional<int> clipBottom = std::nullopt);

  const platform::TextMeasurer& measurer() const override { return m_measurer; }
  std::optional<int> clipBottom() const override { return m_clipBottom; }
  void fillRect(int left, int top, int right, int bottom, ReportColor color) override;
  void drawText(int x, int y, const std::string& utf8, const platform::FontSpec& font, ReportColor color) override;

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
  QtTextMeasurer m_measurer;
  std::optional<int> m_clipBottom;
  std::vector<CachedFont> m_fonts;
};
