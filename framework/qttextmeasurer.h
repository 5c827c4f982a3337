#pragma once
// Fonts and text measurement on Qt for logical units that are not device pixels.
#include <QFont>
#include <QPaintDevice>

#include "platform/textmeasurer.h"

// The Qt font for `spec`, whose height is in logical units of which `unitsPerInch` make one
// inch, on a device of `dpiY` dots per inch. "Arial" resolves to Liberation Sans (same
// metrics), any other face falls back to DejaVu Sans when it is not installed.
QFont qtFontFor(const platform::FontSpec& spec, double dpiY, double unitsPerInch);

// Measures with QFontMetrics at the device resolution and returns logical units.
// For a report on screen pass unitsPerInch == dpi (logical units are pixels); for twips 1440.
class QtTextMeasurer final : public platform::TextMeasurer {
 public:
  QtTextMeasurer(double dpiX, double dpiY, double unitsPerInch = 1440.0)
      : m_dpiX(dpiX), m_dpiY(dpiY), m_unitsPerInch(unitsPerInch) {}
  // The resolution of a widget, image or printer.
  static QtTextMeasurer forDevice(const QPaintDevice& device, double unitsPerInch);

  platform::TextExtent measure(const platform::FontSpec& font, std::string_view utf8) const override;

 private:
  double m_dpiX;
  double m_dpiY;
  double m_unitsPerInch;
};
