// The parameter study's plot on screen: laying out and painting a curve of 10,000 points (one
// polyline) with its frame, grid and labels into an image of the plot area. Goal: under 10 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "dialogs/paramstudiesdialog.h"
#include "framework/qttextmeasurer.h"

namespace {

void BM_ParamPlotPaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    xs[static_cast<std::size_t>(i)] = 500.0 * i / (n - 1);
    ys[static_cast<std::size_t>(i)] = 20000 * std::sin(i * 0.01) + 0.5 * i;
  }
  QImage image(740, 400, QImage::Format_RGB32);
  const QtTextMeasurer measurer(image.logicalDpiX(), image.logicalDpiY(), image.logicalDpiY());
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintParamPlot(painter, LayoutParamPlot(xs, ys, n, 0, 500, 0x0409, measurer));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParamPlotPaint)->Arg(50)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // fonts for the labels
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
