// The chart painted by QPainter into images and a PDF: what a user would see in the pixels,
// the fast drawing paths against plain drawing, and the example trade file rendered to PNGs.
#include <gtest/gtest.h>

// The engine's headers come before Qt's, whose `slots` keyword would clash with their names.
#include <cmath>

#include "charts/chartfixture.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/tradefilereader.h"
#include "support/recordinguiservices.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "charts/qpainterchartcanvas.h"

using charttest::Fill;
using charttest::kFiveEquity;
using charttest::kFiveSizes;

namespace {

QColor Rgb(ChartColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A white w x h image of 96 dpi.
QImage BlankImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  return image;
}

// Lays the chart out for a w x h image of 96 dpi and draws both layers.
QImage Render(ChartBody& chart, int w, int h, bool fast = true, ChartCorrection* correction = nullptr) {
  QImage image = BlankImage(w, h);
  QPainter painter(&image);
  QPainterChartCanvas canvas(painter);
  canvas.setFastPaths(fast);
  const ChartCorrection c = chart.Layout(canvas.measurer(), {w, h, canvas.dpiX(), canvas.dpiY()});
  if (correction) *correction = c;
  chart.Draw(canvas);
  return image;
}

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

struct Chart {
  QVX2ChartFormat format;
  QVX2Chart chart;
  explicit Chart(const MarketSystem& ms, const QVX2ChartFormat& f = {}) : format(f) {
    chart.ApplyFormat(format, ms.m_sequence);
    chart.SetData(ms, format);
  }
};

}  // namespace

TEST(ChartPaint, FrameCornersStayBlackAndNothingLeavesThePlot) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, {5, 5, 5, 5, 5});  // the tallest bars reach the pane's top
  QVX2ChartFormat f;
  f.m_crSizeBars = 0x33CC66;  // no grey of the antialiased texts
  Chart c(ms, f);
  // Zoomed into the middle so that the curve, area and marks run far past the plot.
  c.chart.m_bEquityZoomed = c.chart.m_bSizeZoomed = 1;
  c.chart.m_nZoomFirstTrade = 2;
  c.chart.m_nZoomLastTrade = 3;
  c.chart.m_dZoomEquityMin = 10400;
  c.chart.m_dZoomEquityMax = 10450;
  c.chart.m_nZoomSizeMin = 0;
  c.chart.m_nZoomSizeMax = 5;
  const QImage image = Render(c.chart, 640, 480);
  const DeviceRect plot = c.chart.PlotDeviceRect();
  const QRgb black = 0;
  EXPECT_EQ(Pixel(image, plot.left, plot.bottom), black);
  EXPECT_EQ(Pixel(image, plot.right, plot.bottom), black);
  EXPECT_EQ(Pixel(image, plot.left, plot.top), black);
  EXPECT_EQ(Pixel(image, plot.right, plot.top), black);
  // The equity colour appears inside the plot and nowhere outside it (the legend's "Equity"
  // is inside too).
  const QRgb equity = Rgb(c.chart.m_crEquity).rgb() & 0xFFFFFF;
  const QRgb bars = Rgb(c.chart.m_crSizeBars).rgb() & 0xFFFFFF;
  int inside = 0, outside = 0, barsOutside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool in = x >= plot.left && x < plot.right && y >= plot.top && y < plot.bottom;
      const QRgb p = Pixel(image, x, y);
      if (p == equity) (in ? inside : outside)++;
      if (p == bars && !in) ++barsOutside;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(barsOutside, 0);
}

TEST(ChartPaint, YTitleReadsUpwardInTheLeftMargin) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  QVX2ChartFormat f;
  f.m_bGrid = 0;
  Chart c(ms, f);
  const QImage image = Render(c.chart, 640, 480);
  // Dark pixels left of the value labels (which start about 17 pixels in), in the equity
  // pane's height: the turned title.
  const DeviceRect plot = c.chart.PlotDeviceRect();
  const int sizeTop = plot.bottom - static_cast<int>(c.chart.m_nSizePaneHeight / c.chart.m_dTwipsPerPixelY);
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = plot.top; y < sizeTop; ++y)
    for (int x = 0; x < 14; ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no title in the margin";
  EXPECT_GT(bottom - top, 3 * (right - left));  // taller than wide: the text runs upward
  EXPECT_GE(left, 1);
  // Centred on the equity pane.
  EXPECT_NEAR((top + bottom) / 2.0, (plot.top + sizeTop) / 2.0, 3);
}

TEST(ChartPaint, FastPathsMatchPlainDrawing) {
  // 3,000 trades on 640 pixels: every column holds several points, markers overlap and bars
  // merge, 2-pixel curves are drawn as pairs of 1-pixel lines. The reduced drawing may differ
  // from the plain one only along the thick strokes' joins and ends, where round caps and
  // joins fall on other pixels: at most 0.5 % of the plot's pixels (about 150 pixels of
  // 247,000 when this was written).
  MarketSystem ms;
  std::vector<double> equity(3001);
  std::vector<int> sizes(3000);
  equity[0] = 100000;
  for (int i = 1; i <= 3000; ++i) {
    equity[static_cast<std::size_t>(i)] = equity[static_cast<std::size_t>(i - 1)] + std::sin(i * 0.37) * 900 + 60;
    sizes[static_cast<std::size_t>(i - 1)] = 1 + (i * 7) % 11;
  }
  Fill(ms, equity, sizes);
  ms.m_analysis.m_maLength = 40;
  QVX2ChartFormat f;
  f.m_bMovingAverage = 1;
  f.m_bNewHighs = 1;
  Chart c(ms, f);
  const QImage fast = Render(c.chart, 640, 480, true);
  const QImage plain = Render(c.chart, 640, 480, false);
  const DeviceRect plot = c.chart.PlotDeviceRect();
  int differ = 0;
  for (int y = 0; y < fast.height(); ++y)
    for (int x = 0; x < fast.width(); ++x) differ += fast.pixel(x, y) != plain.pixel(x, y);
  const int plotPixels = (plot.right - plot.left) * (plot.bottom - plot.top);
  EXPECT_LE(differ, plotPixels / 200) << differ << " of " << plotPixels;
}

TEST(ChartPaint, CurvesAndBarsGivenInPiecesDrawWhatTheWholeListDraws) {
  // A long curve goes to the canvas a piece at a time; pieces that end inside a device column
  // must leave the same pixels as one call, and bars merged per column as they come (some
  // reaching left of those already given) the same pixels as each bar drawn on its own.
  std::vector<TwipsPoint> curve;
  for (int i = 0; i < 900; ++i) curve.push_back({i * 7, 2000 + static_cast<int>(1500 * std::sin(i * 0.21)) + (i % 5) * 40});
  std::vector<TwipsRect> bars;
  for (int i = 0; i < 300; ++i) {
    const int x = i % 3 == 2 ? 6000 - i * 19 : 1500 + i * 15;  // every third bar runs back to the left
    bars.push_back({x - 30, 0, x + 30, 200 + (i * 37) % 900});
  }
  const auto draw = [&](int kind, std::size_t piece, bool clip, bool fast = true) {
    QImage image = BlankImage(480, 320);
    QPainter painter(&image);
    QPainterChartCanvas canvas(painter);
    canvas.setFastPaths(fast);
    canvas.setOrigin(10, 300);
    if (clip) canvas.setClip({40, 20, 300, 290});
    canvas.setPen({kind == 0 ? 30 : 15, 0x336699});
    canvas.setBrush({0x336699});
    if (piece == 0) {
      if (kind == 0) canvas.polyline(curve);
      if (kind == 1) canvas.polygon(curve);
      if (kind == 2) canvas.rectangles(bars);
    } else if (kind < 2) {
      canvas.beginPath();
      for (std::size_t i = 0; i < curve.size(); i += piece)
        canvas.addToPath(curve.data() + i, std::min(piece, curve.size() - i));
      canvas.endPath(kind == 0 ? ChartCanvas::PathEnd::Polyline : ChartCanvas::PathEnd::Polygon);
    } else {
      canvas.beginRectangles();
      for (std::size_t i = 0; i < bars.size(); i += piece)
        canvas.addRectangles(bars.data() + i, std::min(piece, bars.size() - i));
      canvas.endRectangles();
    }
    painter.end();
    return image;
  };
  for (int kind = 0; kind < 3; ++kind)
    for (const bool clip : {false, true}) {
      const QImage whole = draw(kind, 0, clip, kind < 2);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{5000}})
        EXPECT_TRUE(draw(kind, piece, clip) == whole) << "kind " << kind << ", pieces of " << piece << ", clip " << clip;
    }
}

TEST(ChartPaint, PrinterPageAt600DpiHoldsTheChart) {
  MarketSystem ms;
  Fill(ms, kFiveEquity, kFiveSizes);
  Chart c(ms);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("chart.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(600);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  {
    QPainter painter(&printer);
    QPainterChartCanvas canvas(painter);
    EXPECT_EQ(canvas.dpiX(), 600);
    const ChartCorrection correction =
        c.chart.Layout(canvas.measurer(), {page.width(), page.height(), canvas.dpiX(), canvas.dpiY()});
    EXPECT_FALSE(correction.Any());
    c.chart.Draw(canvas);
  }
  const DeviceRect plot = c.chart.PlotDeviceRect();
  EXPECT_GT(plot.left, 0);
  EXPECT_GT(plot.top, 0);
  EXPECT_LE(plot.right, page.width());
  EXPECT_LT(plot.bottom, page.height());
  // Sizes held in pixels are pixels of the printer: a 6-pixel marker is 14 twips here.
  EXPECT_EQ(c.chart.m_nMarkerSize, 14);
  EXPECT_GT(QFileInfo(path).size(), 1000);

  // The same page drawn into an image of that size: the frame's corners are where the plot is.
  QImage image(page.width() / 4, page.height() / 4, QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(std::lround(150 / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(75 / 0.0254)));
  image.fill(Qt::white);
  {
    QPainter ip(&image);
    QPainterChartCanvas ic(ip);
    c.chart.Layout(ic.measurer(), {image.width(), image.height(), ic.dpiX(), ic.dpiY()});
    c.chart.Draw(ic);
  }
  const DeviceRect p2 = c.chart.PlotDeviceRect();
  ASSERT_LT(p2.bottom, image.height());
  EXPECT_EQ(Pixel(image, p2.left, p2.bottom), 0u);
  EXPECT_EQ(Pixel(image, p2.right, p2.top), 0u);
}

// The example trade file, charted four ways into PNGs beside the test program for a look.
TEST(ChartPaint, ExampleTradeFileRendersToImages) {
  RecordingUiServices ui;
  MarketSystem ms;
  TradeFileFormat csv;
  csv.SetDefault();
  ASSERT_EQ(ReadTradesFile(ms, QVX_SOURCE_DIR "/examples/es-futures-default.csv", csv,
                           TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 0;
  a.m_startingEquity = 200000;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_maLength = 20;
  int missing = 0;
  ASSERT_EQ(ms.CalcEquity(missing), kPassDone);
  ms.CalcPerfStats(0);
  const int n = ms.m_sequence.m_orderLength;
  ASSERT_GT(n, 300);

  const QString folder = QDir::current().filePath(QStringLiteral("chart-images"));
  QDir().mkpath(folder);
  const auto save = [&](const QVX2ChartFormat& f, const char* name) {
    Chart c(ms, f);
    ChartCorrection correction;
    const QImage image = Render(c.chart, 1280, 800, true, &correction);
    EXPECT_FALSE(correction.Any()) << name << ": " << correction.message;
    EXPECT_TRUE(image.save(folder + QStringLiteral("/") + QString::fromLatin1(name))) << name;
    return c.chart.PlotDeviceRect();
  };

  QVX2ChartFormat byTrade;
  byTrade.m_bMovingAverage = 1;
  byTrade.m_bNewHighs = 1;
  save(byTrade, "es-by-trade.png");

  QVX2ChartFormat log;
  log.m_nScale = kScaleLogarithmic;
  save(log, "es-log.png");

  QVX2ChartFormat byMonth;
  byMonth.m_nPlotBy = kPlotByMonth;
  byMonth.m_bMovingAverage = 1;
  ASSERT_GT(a.m_statsAll.m_monthlyCount, 0);
  save(byMonth, "es-by-month.png");

  MonteCarloOptions options;
  options.seed = 7;
  a.m_mcSamples = 200;
  a.m_mcMode = 1;
  a.m_mcPredictTrades = 60;
  const MonteCarloOutcome outcome = RunMonteCarlo(ms, options);
  ASSERT_EQ(outcome.status, MonteCarloOutcome::kDone) << outcome.error;
  StoreMonteCarloOutcome(outcome, ms, nullptr);
  ASSERT_EQ(a.m_mcValid, 1);
  QVX2ChartFormat bands;
  bands.m_nCurveMode = kCurveMonteCarloBands;
  save(bands, "es-bands.png");
}

TEST(ChartPaint, CanvasShapesCoverExactlyTheirPixels) {
  // At 96 dpi 15 twips make a pixel. Each shape is 10 x 6 pixels from device (20, 30); the
  // right and bottom edges are not its own, as with the clip.
  const struct {
    const char* name;
    bool fast;
    int kind;  // 0 rectangle, 1 ellipse, 2 clip over a larger rectangle
  } cases[] = {{"rectangle", true, 0}, {"ellipse", true, 1}, {"ellipse plain", false, 1}, {"clip", true, 2}};
  for (const auto& k : cases) {
    QImage image = BlankImage(64, 64);
    {
      QPainter painter(&image);
      QPainterChartCanvas canvas(painter);
      canvas.setFastPaths(k.fast);
      canvas.setOrigin(20, 36);  // twips y 0 is device row 36, so y 90 twips is row 30
      canvas.setPen({30, 0x0000FF});
      canvas.setBrush({0x0000FF});
      const TwipsRect box{0, 90, 150, 0};
      if (k.kind == 0) canvas.rectangle(box);
      if (k.kind == 1) canvas.ellipse(box);
      if (k.kind == 2) {
        canvas.setClip({20, 30, 30, 36});
        canvas.rectangle({-300, 600, 600, -300});
      }
    }
    int left = 64, right = -1, top = 64, bottom = -1, count = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          ++count;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, 20) << k.name;
    EXPECT_EQ(right, 29) << k.name;
    EXPECT_EQ(top, 30) << k.name;
    EXPECT_EQ(bottom, 35) << k.name;
    if (k.kind != 1) {
      EXPECT_EQ(count, 60) << k.name;
    }
  }
}
