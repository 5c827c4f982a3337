/*
 * Measures and draws report text with Qt fonts that both classes get from reportQtFont, so that
 * column positions worked out by the measurer fit the text the canvas paints. Each class fills its
 * own font cache on first use and searches it in order, which suits the two fonts a report uses.
 * The measurer turns device pixels into logical units, while the canvas draws at the device
 * positions it is given.
 */
#include "reports/qtreportcanvas.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>

#include <cmath>

QFont reportQtFont(const platform::FontSpec& spec, double dpiY, double unitsPerInch) {
  QFont font = qtFontFor(spec, dpiY, unitsPerInch);
  font.setKerning(false);
  return font;
}

struct QtReportMeasurer::Metrics {
  platform::FontSpec spec;
  QFont font;
  // Kept unrounded and in pixels, so that measure() converts and rounds once per text instead of
  // once per character.
  std::array<double, 128> advances{};  // printable ASCII, in device pixels
  int height = 0;                      // logical units
  std::unordered_map<std::string, int> widths;  // other texts, logical units
};

QtReportMeasurer::QtReportMeasurer(double dpiX, double dpiY, double unitsPerInch)
    : m_dpiX(dpiX), m_dpiY(dpiY), m_unitsPerInch(unitsPerInch) {}

// Copies the resolutions alone: the cache holds unique_ptrs, which cannot be copied, and the new
// object fills its own as it measures.
QtReportMeasurer::QtReportMeasurer(const QtReportMeasurer& other)
    : m_dpiX(other.m_dpiX), m_dpiY(other.m_dpiY), m_unitsPerInch(other.m_unitsPerInch) {}

// Defined here because destroying the cache needs the complete Metrics type, which the header only
// declares.
QtReportMeasurer::~QtReportMeasurer() = default;

QtReportMeasurer QtReportMeasurer::forDevice(const QPaintDevice& device, double unitsPerInch) {
  return QtReportMeasurer(device.logicalDpiX(), device.logicalDpiY(), unitsPerInch);
}

QtReportMeasurer::Metrics& QtReportMeasurer::metricsFor(const platform::FontSpec& spec) const {
  for (const auto& m : m_metrics)
    if (m->spec == spec) return *m;
  auto m = std::make_unique<Metrics>();
  m->spec = spec;
  m->font = reportQtFont(spec, m_dpiY, m_unitsPerInch);
  const QFontMetricsF metricsF(m->font);
  for (int c = 0x20; c < 0x7F; ++c) m->advances[c] = metricsF.horizontalAdvance(QChar(c));
  m->height = static_cast<int>(std::lround(QFontMetrics(m->font).height() * m_unitsPerInch / m_dpiY));
  m_metrics.push_back(std::move(m));
  // The reference outlives later growth of the vector, since each Metrics has its own heap
  // allocation and only the pointers move.
  return *m_metrics.back();
}

platform::TextExtent QtReportMeasurer::measure(const platform::FontSpec& font, std::string_view utf8) const {
  Metrics& m = metricsFor(font);
  double advance = 0;
  bool plain = true;
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    // One control or non-ASCII byte discards the sum so far, and the whole text is measured by Qt
    // instead.
    if (c < 0x20 || c >= 0x7F) {
      plain = false;
      break;
    }
    advance += m.advances[c];
  }
  // With units equal to pixels, ten characters of 6.4 pixels give 64, where rounding each one
  // would give 60. An empty text also ends here, with width 0 and the full font height.
  if (plain) return {static_cast<int>(std::lround(advance * m_unitsPerInch / m_dpiX)), m.height};
  auto it = m.widths.find(std::string(utf8));
  if (it == m.widths.end()) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const double whole = QFontMetricsF(m.font).horizontalAdvance(text);
    it = m.widths.emplace(std::string(utf8), static_cast<int>(std::lround(whole * m_unitsPerInch / m_dpiX))).first;
  }
  return {it->second, m.height};
}

QtReportCanvas::QtReportCanvas(QPainter& painter, double unitsPerInch, std::optional<int> clipBottom)
    : m_painter(painter),
      m_dpiY(painter.device()->logicalDpiY()),
      m_unitsPerInch(unitsPerInch),
      m_measurer(QtReportMeasurer::forDevice(*painter.device(), unitsPerInch)),
      m_clipBottom(clipBottom) {}

// The returned reference points into the vector itself, so it holds only until a call that adds
// another font.
const QtReportCanvas::CachedFont& QtReportCanvas::fontFor(const platform::FontSpec& spec) {
  for (const CachedFont& f : m_fonts)
    if (f.spec == spec) return f;
  QFont font = reportQtFont(spec, m_dpiY, m_unitsPerInch);
  const int ascent = QFontMetrics(font, m_painter.device()).ascent();
  m_fonts.push_back({spec, font, ascent});
  return m_fonts.back();
}

void QtReportCanvas::fillRect(int left, int top, int right, int bottom, ReportColor color) {
  // Right and bottom are exclusive, but a QRect built from two points includes both corners: 0 to
  // 10 fills pixels 0 to 9.
  m_painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), QColor(color.r, color.g, color.b));
}

void QtReportCanvas::drawText(int x, int y, std::string_view utf8, const platform::FontSpec& spec,
                              ReportColor color) {
  const CachedFont& f = fontFor(spec);
  m_painter.setFont(f.font);
  m_painter.setPen(QColor(color.r, color.g, color.b));
  // Qt places text by its baseline, while y is the top of the line, hence the added ascent.
  m_painter.drawText(QPoint(x, y + f.ascent), QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}
