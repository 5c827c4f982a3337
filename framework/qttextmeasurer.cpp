/*
 * Turns a font request into a Qt font sized in whole device pixels, measures text with it, and
 * scales the results back to logical units.
 */
#include "framework/qttextmeasurer.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cmath>

namespace {

QString resolvedFamily(const std::string& face) {
  const QString requested = QString::fromStdString(face);
  // Tested before the installed fonts, so Arial is replaced even where it is installed.
  if (requested.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Sans");
  if (QFontDatabase::hasFamily(requested)) return requested;
  return QStringLiteral("DejaVu Sans");
}

}  // namespace

QFont qtFontFor(const platform::FontSpec& spec, double dpiY, double unitsPerInch) {
  QFont font(resolvedFamily(spec.face));
  // A height of 200 at 96 dpi and 1440 units per inch gives 13.33, so 13 pixels.
  const int pixels = static_cast<int>(std::lround(spec.height * dpiY / unitsPerInch));
  // Qt rejects a pixel size of zero or less, so tiny heights become 1.
  font.setPixelSize(pixels > 0 ? pixels : 1);
  font.setWeight(spec.bold ? QFont::Bold : QFont::Normal);
  return font;
}

QtTextMeasurer QtTextMeasurer::forDevice(const QPaintDevice& device, double unitsPerInch) {
  return QtTextMeasurer(device.logicalDpiX(), device.logicalDpiY(), unitsPerInch);
}

platform::TextExtent QtTextMeasurer::measure(const platform::FontSpec& font, std::string_view utf8) const {
  const QFontMetrics metrics(qtFontFor(font, m_dpiY, m_unitsPerInch));
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  platform::TextExtent extent;
  extent.width = static_cast<int>(std::lround(metrics.horizontalAdvance(text) * m_unitsPerInch / m_dpiX));
  // Ascent plus descent of the font, whatever the text: an empty string has zero width but still
  // this height.
  extent.height = static_cast<int>(std::lround(metrics.height() * m_unitsPerInch / m_dpiY));
  return extent;
}
