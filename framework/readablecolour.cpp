/*
 * Measures how far two colours stand apart and shifts a colour until it reads on its background.
 * Contrast compares the luminance of both; Readable uses it to choose black or white and to know
 * when to stop, while Blend makes the steps between.
 */
#include "framework/readablecolour.h"

#include <algorithm>
#include <cmath>

namespace {

double Channel(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

}  // namespace

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Blend(const QColor& a, const QColor& b, double weightOfB) {
  const auto mix = [weightOfB](int x, int y) { return int(std::lround(x + (y - x) * weightOfB)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QColor Readable(const QColor& colour, const QColor& background) {
  constexpr double kMinimum = 4.5;
  const QColor extreme = Contrast(Qt::black, background) > Contrast(Qt::white, background) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
  QColor c = colour;
  // Each step blends from the original colour, so step 3 is 30% of the way and step 10 is exactly
  // black or white.
  for (int step = 1; Contrast(c, background) < kMinimum && step <= 10; ++step) c = Blend(colour, extreme, step / 10.0);
  return c;
}
