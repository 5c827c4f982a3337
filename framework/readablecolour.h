#pragma once
// Colours taken from the palette of the visual style and made to read on their background,
// for windows that draw their own text and lines (the help pages, plots).
#include <QColor>

// The contrast ratio of two colours as WCAG 2 defines it, 1 to 21.
double Contrast(const QColor& a, const QColor& b);
// `a` moved towards `b` by `weightOfB` (0 keeps `a`, 1 gives `b`).
QColor Blend(const QColor& a, const QColor& b, double weightOfB);
// `colour`, pushed towards black or white (whichever stands out more on the background) until
// it has at least the 4.5:1 contrast that WCAG 2 asks of body text.
QColor Readable(const QColor& colour, const QColor& background);
