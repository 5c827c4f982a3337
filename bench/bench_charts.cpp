// Equity chart painting: layout and both layers into a 1280 x 800 image with every element on
// (curve, area, markers, new highs, moving average, ideal curve, size bars, legend, grid), the
// Monte Carlo bands, and one overlay frame (the cached plot copied, the rubber band drawn on
// top), at 1,000, 10,000 and 100,000 trades.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "charts/chart.h"
#include "engine/calc/marketsystem.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "charts/qpainterchartcanvas.h"

namespace {

// A market system whose last pass left a wavy, rising curve with sizes of 1 to 12 and Monte
// Carlo bands around it.
void FillSystem(MarketSystem& ms, int n) {
  ms.m_sequence.m_orderLength = n;
  ms.m_sequence.m_hasDates = 1;
  ms.WritableCurve().pointCount = n + 1;
  ms.WritableCurve().equity.resize(static_cast<std::size_t>(n) + 1);
  ms.WritableCurve().sizes.resize(static_cast<std::size_t>(n));
  ms.WritableCurve().mcHighEquity.resize(static_cast<std::size_t>(n) + 1);
  ms.WritableCurve().mcLowEquity.resize(static_cast<std::size_t>(n) + 1);
  ms.WritableCurve().mcMedianEquity.resize(static_cast<std::size_t>(n) + 1);
  ms.WritableCurve().equityDates.resize(static_cast<std::size_t>(n) + 1);
  double e = 100000;
  for (int i = 0; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (i > 0) {
      e += std::sin(i * 0.37) * 900 + std::cos(i * 0.011) * 400 + 50;
      ms.WritableCurve().sizes[k - 1] = 1 + (i * 7) % 12;
    }
    ms.WritableCurve().equity[k] = e;
    const double spread = 30.0 * std::sqrt(static_cast<double>(i));
    ms.WritableCurve().mcHighEquity[k] = 100000 + 50.0 * i + spread;
    ms.WritableCurve().mcLowEquity[k] = 100000 + 50.0 * i - spread;
    ms.WritableCurve().mcMedianEquity[k] = 100000 + 50.0 * i;
    ms.WritableCurve().equityDates[k] = platform::OleDate(44927.5 + i * 0.5);
  }
  Analysis& a = ms.m_analysis;
  a.m_startingEquity = 100000;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_maLength = 50;
  a.m_maType = kMovingAverageWeighted;
  a.m_mcValid = 1;
  a.m_mcMode = 1;
  a.m_mcPredictTrades = n / 5;
  PerfStats& s = a.m_statsAll;
  s.m_lowestEquity = *std::min_element(ms.Curve().equity.begin(), ms.Curve().equity.end());
  s.m_highestEquity = *std::max_element(ms.Curve().equity.begin(), ms.Curve().equity.end());
  s.m_finalEquity = ms.Curve().equity.back();
  s.m_maxSize = 12;
  s.m_minSize = 1;
  ms.m_info.displayLcid = 0x0409;
}

QImage NewImage() {
  QImage image(1280, 800, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  return image;
}

void PaintChart(benchmark::State& state, int curveMode, bool fast = true) {
  MarketSystem ms;
  FillSystem(ms, static_cast<int>(state.range(0)));
  QVX2ChartFormat format;
  format.m_bMovingAverage = 1;
  format.m_bNewHighs = 1;
  format.m_nCurveMode = curveMode;
  QVX2Chart chart;
  chart.ApplyFormat(format, ms.m_sequence);
  chart.SetData(ms, format);
  QImage image = NewImage();
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterChartCanvas canvas(painter);
    canvas.setFastPaths(fast);
    chart.Layout(canvas.measurer(), {image.width(), image.height(), canvas.dpiX(), canvas.dpiY()});
    chart.Draw(canvas);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ChartPaint(benchmark::State& state) { PaintChart(state, kCurveCurrentSequence); }
void BM_ChartPaintMonteCarlo(benchmark::State& state) { PaintChart(state, kCurveMonteCarloBands); }
// The same drawing with every primitive drawn as it comes, for comparison.
void BM_ChartPaintPlain(benchmark::State& state) { PaintChart(state, kCurveCurrentSequence, false); }

// What a view does on a mouse move while the rubber band is dragged: the cached plot layer is
// copied to the window and the overlay drawn over it.
void BM_ChartOverlayFrame(benchmark::State& state) {
  MarketSystem ms;
  FillSystem(ms, static_cast<int>(state.range(0)));
  QVX2ChartFormat format;
  format.m_bMovingAverage = 1;
  QVX2Chart chart;
  chart.ApplyFormat(format, ms.m_sequence);
  chart.SetData(ms, format);
  QImage plot = NewImage();
  plot.fill(Qt::white);
  {
    QPainter painter(&plot);
    QPainterChartCanvas canvas(painter);
    chart.Layout(canvas.measurer(), {plot.width(), plot.height(), canvas.dpiX(), canvas.dpiY()});
    chart.DrawPlot(canvas);
  }
  chart.m_bRubberBand = 1;
  chart.m_ptDragStart = {300, 200};
  QImage window = NewImage();
  int step = 0;
  for (auto _ : state) {
    chart.m_ptDragCurrent = {600 + step % 200, 500 - step % 100};
    ++step;
    QPainter painter(&window);
    painter.drawImage(0, 0, plot);
    QPainterChartCanvas canvas(painter);
    chart.DrawOverlay(canvas);
    benchmark::DoNotOptimize(window.constBits());
  }
}

}  // namespace

BENCHMARK(BM_ChartPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartPaintMonteCarlo)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartPaintPlain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartOverlayFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Fonts need a GUI application; no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
