// Draws the program's own pictures (splash, welcome banner and strip, program icon) into
// resources/. The output is committed; run the update_pictures target after changing a drawing.
// Everything is drawn from fixed numbers so that a rerun gives the same files.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdint>
#include <vector>

namespace {

// Paints each picture into an in-memory QImage and writes it as a PNG below the folder named on
// the command line. main creates the folders, passes each drawing function's result to Save and
// folds the outcomes into the exit code. The splash and banner scale a generated number series to
// a chart box and paint it as a filled curve; the strip turns such a series into bars, and the
// icon uses fixed coordinates. Pen and brush persist in a QPainter between steps, so the order of
// calls inside a drawing function matters.
const QColor kNavy(0x0e, 0x1f, 0x3d);
const QColor kDeepBlue(0x1b, 0x3f, 0x7a);
const QColor kGreen(0x3c, 0xc0, 0x6a);
const QColor kGold(0xf2, 0xb6, 0x3c);

// A fixed random walk with an upward drift: the equity curve that the pictures show.
std::vector<double> EquityCurve(int points, std::uint32_t seed) {
  std::vector<double> curve;
  curve.reserve(static_cast<size_t>(points));
  double value = 0.0;
  std::uint32_t state = seed;
  for (int i = 0; i < points; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on every platform
    // for a given seed.
    state = state * 1664525u + 1013904223u;
    // The low 8 bits are dropped because they are the least random in this kind of generator. The
    // remaining 24 bits give a fraction in [0, 1), so a step lies in [-0.42, 0.58) and averages
    // about +0.08, roughly 13 upward over 160 points.
    const double step = (static_cast<double>(state >> 8) / double(1u << 24)) - 0.42;
    value += step;
    curve.push_back(value);
  }
  return curve;
}

// Maps the series onto the box so that it touches all four sides. It needs at least two points,
// since front() reads the first and the x step divides by size() - 1.
QPainterPath CurvePath(const std::vector<double>& curve, const QRectF& box) {
  double lo = curve.front(), hi = curve.front();
  for (double v : curve) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A flat series would divide by zero; with a span of 1 it runs along the bottom edge instead.
  const double span = hi > lo ? hi - lo : 1.0;
  QPainterPath path;
  for (size_t i = 0; i < curve.size(); ++i) {
    const double x = box.left() + box.width() * double(i) / double(curve.size() - 1);
    // Painter y grows downward, so the height is subtracted from the bottom: in the splash box
    // (top 150, height 120) the lowest value lands on 270 and the highest on 150.
    const double y = box.bottom() - box.height() * (curve[i] - lo) / span;
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  return path;
}

void DrawCurveWithArea(QPainter& p, const std::vector<double>& curve, const QRectF& box,
                       const QColor& line, qreal width) {
  const QPainterPath path = CurvePath(curve, box);
  // The area is a copy because the outline must stay open; stroking the closed shape would also
  // draw the sides and bottom of the box.
  QPainterPath area = path;
  area.lineTo(box.right(), box.bottom());
  area.lineTo(box.left(), box.bottom());
  area.closeSubpath();
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  QColor top = line;
  top.setAlpha(110);
  QColor bottom = line;
  bottom.setAlpha(0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  // The fill goes first so that the line lies on top of it. drawPath also fills with the painter's
  // current brush, so callers must come here with no brush set.
  p.fillPath(area, fill);
  p.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

void DrawGrid(QPainter& p, const QRectF& box, int columns, int rows, const QColor& colour) {
  p.setPen(QPen(colour, 1));
  // The inclusive bound draws the closing edge too: 12 columns take 13 lines.
  for (int c = 0; c <= columns; ++c) {
    const qreal x = box.left() + box.width() * c / columns;
    p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
  }
  for (int r = 0; r <= rows; ++r) {
    const qreal y = box.top() + box.height() * r / rows;
    p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  }
}

QFont Font(const char* family, int pixelSize, int weight, bool italic = false) {
  QFont font(QString::fromLatin1(family));
  // A size in pixels keeps the text the same height whatever the screen resolution; a point size
  // would depend on it.
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  font.setItalic(italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QImage Splash() {
  QImage image(498, 341, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, image.height());
  back.setColorAt(0, kDeepBlue);
  back.setColorAt(1, kNavy);
  // A new QImage holds undefined pixels, so the background has to cover all of it before anything
  // else is drawn.
  p.fillRect(image.rect(), back);

  const QRectF chart(28, 150, 442, 120);
  DrawGrid(p, chart, 12, 4, QColor(255, 255, 255, 28));
  DrawCurveWithArea(p, EquityCurve(160, 7u), chart, kGreen, 2.2);

  p.setPen(Qt::white);
  p.setFont(Font("DejaVu Sans", 46, QFont::Bold));
  p.drawText(QRectF(28, 26, 442, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Qvexian"));
  p.setPen(kGold);
  p.setFont(Font("DejaVu Sans", 15, QFont::Normal));
  p.drawText(QRectF(30, 86, 442, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Position sizing and trading system analysis"));
  p.setPen(QColor(255, 255, 255, 200));
  p.setFont(Font("DejaVu Sans", 12, QFont::Normal));
  p.drawText(QRectF(30, 112, 442, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version 3.5.0  \u00b7  Linux 64-bit Edition"));

  // The footer band starts at 295 and is 46 high, ending exactly at the image height of 341. Both
  // footer texts use one rectangle, aligned to opposite sides.
  p.fillRect(QRectF(0, 295, image.width(), 46), QColor(0, 0, 0, 70));
  p.setPen(QColor(255, 255, 255, 220));
  p.setFont(Font("DejaVu Sans", 13, QFont::Bold));
  p.drawText(QRectF(28, 295, 442, 46), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Veltrosin Software"));
  p.setFont(Font("DejaVu Sans", 11, QFont::Normal));
  p.drawText(QRectF(28, 295, 442, 46), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Loading\u2026"));
  return image;
}

QImage WelcomeBanner() {
  QImage image(496, 74, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, image.width(), 0);
  back.setColorAt(0, kNavy);
  back.setColorAt(0.65, kDeepBlue);
  back.setColorAt(1, QColor(0x3a, 0x6e, 0xb8));
  p.fillRect(image.rect(), back);
  DrawCurveWithArea(p, EquityCurve(90, 11u), QRectF(300, 10, 186, 56), kGreen, 1.8);

  p.setPen(Qt::white);
  p.setFont(Font("DejaVu Sans", 26, QFont::Bold));
  p.drawText(QRectF(18, 6, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Welcome"));
  p.setPen(kGold);
  p.setFont(Font("DejaVu Sans", 13, QFont::Normal));
  p.drawText(QRectF(20, 44, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Getting started with Qvexian"));
  return image;
}

QImage WelcomeStrip() {
  QImage image(57, 246, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, image.height());
  back.setColorAt(0, kDeepBlue);
  back.setColorAt(1, QColor(0xdc, 0xe6, 0xf4));
  p.fillRect(image.rect(), back);
  // A column of rising bars, as on a histogram of trade results.
  const std::vector<double> curve = EquityCurve(9, 23u);
  double lo = curve.front(), hi = curve.front();
  for (double v : curve) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  for (size_t i = 0; i < curve.size(); ++i) {
    const qreal y = 20 + 24.0 * qreal(i);
    // Bars run from 12 to 42 pixels long, so the longest ends at x = 50 of 57. The division needs
    // hi > lo, which holds because no step of the walk is exactly zero.
    const qreal length = 12 + 30 * (curve[i] - lo) / (hi - lo);
    QColor bar = (i % 3 == 2) ? kGold : kGreen;
    bar.setAlpha(210);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(8, y, length, 14), 3, 3);
  }
  return image;
}

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // Clearing to transparent leaves the corners outside the rounded square see-through.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // All later coordinates are on a 64 by 64 grid, pen widths included: the 5 unit line becomes
  // 1.25 pixels at size 16 and 20 at size 256.
  p.scale(size / 64.0, size / 64.0);
  QLinearGradient back(0, 0, 0, 64);
  back.setColorAt(0, QColor(0x2a, 0x5a, 0xa8));
  back.setColorAt(1, kNavy);
  p.setPen(QPen(QColor(0x0a, 0x16, 0x2c), 1.5));
  p.setBrush(back);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // Three bars and a rising line with an arrow head: results growing under a sizing rule.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawRect(QRectF(12, 38, 9, 16));
  p.drawRect(QRectF(27, 30, 9, 24));
  p.drawRect(QRectF(42, 20, 9, 34));

  QPainterPath line;
  line.moveTo(9, 46);
  line.lineTo(22, 34);
  line.lineTo(31, 39);
  line.lineTo(49, 17);
  p.setPen(QPen(kGreen, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The translucent brush from the bars is still set and would fill the area under the bent line.
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  QPainterPath head;
  // The line's end at (49, 17) and its round cap fall inside this triangle, so the joint does not
  // show.
  head.moveTo(55, 9);
  head.lineTo(54, 25);
  head.lineTo(41, 14);
  head.closeSubpath();
  p.setPen(QPen(kGreen, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kGreen);
  p.drawPath(head);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any text is drawn, as Qt's fonts depend on it. It also removes Qt's own
  // options from argc and argv, so the count is checked afterwards.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: makepictures <resources folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath also succeeds when the folder already exists, so reruns pass.
  if (!out.mkpath(QStringLiteral("pictures")) || !out.mkpath(QStringLiteral("icons"))) {
    std::fprintf(stderr, "cannot make the picture folders under %s\n", argv[1]);
    return 1;
  }
  bool ok = Save(Splash(), out.filePath(QStringLiteral("pictures/splash.png")));
  // Save stands left of && so that it runs even after an earlier failure; one unwritable file
  // makes the exit code 1 but does not stop the rest.
  ok = Save(WelcomeBanner(), out.filePath(QStringLiteral("pictures/welcome_banner.png"))) && ok;
  ok = Save(WelcomeStrip(), out.filePath(QStringLiteral("pictures/welcome_strip.png"))) && ok;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    ok = Save(Icon(size), out.filePath(QStringLiteral("icons/qvx-%1.png").arg(size))) && ok;
  return ok ? 0 : 1;
}
