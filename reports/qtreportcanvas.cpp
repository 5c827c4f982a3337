#include "reports/qtreportcanvas.h"

#include <QFontMetrics>

QtReportCanvas::QtReportCanvas(QPainter& painter, double unitsPerInch, std::optional<int> clipBottom)
    : m_painter(painter),
      m_dpiY(painter.device()->logicalDpiY()),
      m_unitsPerInch(unitsPerInch),
      m_measurer(QtTextMeasurer::forDevice(*painter.device(), unitsPerInch)),
      m_clipBottom(clipBottom) {}

const QtReportCanvas::CachedFont& QtReportCanvas::fontFor(const platform::FontSpec& spec) {
  for (const CachedFont& f : m_fonts)
    if (f.spec == spec) return f;
  QFont font = qtFontFor(spec, m_dpiY, m_unitsPerInch);
  const int ascent = QFontMetrics(font, m_painter.device()).ascent();
  m_fonts.push_back({spec, font, ascent});
  return m_fonts.back();
}

void QtReportCanvas::fillRect(int left, int top, int right, int bottom, ReportColor color) {
  m_painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), QColor(color.r, color.g, color.b));
}

void QtReportCanvas::drawText(int x, int y, const std::string& utf8, const platform::FontSpec& spec,
                              ReportColor color) {
  const CachedFont& f = fontFor(spec);
  m_painter.setFont(f.font);
  m_painter.setPen(QColor(color.r, color.g, color.b));
  m_painter.drawText(QPoint(x, y + f.ascent), QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}
