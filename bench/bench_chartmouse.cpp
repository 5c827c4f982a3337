// Chart mouse interaction in a shown offscreen chart window over 100,000 trades on a date axis:
// one read-out step (texts, nearest-date search, crosshair and label-box repaint) and one
// rubber-band step (the band's strips repainted), each a mouse move delivered to the window
// and painted. Neither lays the chart out nor draws a curve: the counter "layouts" stays 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "engine/calc/marketsystem.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QWindow>

#include "tests/support/chartviewstandin.h"

namespace {

// Writes straight into the system the results the chart reads, so no engine pass runs. The curve
// has n + 1 points, point 0 being the starting equity, while sizes and order have n entries: point
// i belongs to trade i - 1.
void FillDated(MarketSystem& ms, int n) {
  Sequence& q = ms.m_sequence;
  q.m_orderLength = n;
  q.m_hasDates = 1;
  q.m_trades.Edit().resize(static_cast<std::size_t>(n));
  q.m_capacity = q.m_tradeCount = n;
  q.m_lastTrade = n - 1;
  q.m_order.resize(static_cast<std::size_t>(n));
  ms.WritableCurve().pointCount = n + 1;
  ms.WritableCurve().equity.resize(static_cast<std::size_t>(n) + 1);
  ms.WritableCurve().drawdown.assign(static_cast<std::size_t>(n) + 1, 0.0);
  ms.WritableCurve().drawdownPct.assign(static_cast<std::size_t>(n) + 1, 0.0);
  ms.WritableCurve().sizes.resize(static_cast<std::size_t>(n));
  ms.WritableCurve().netProfitLoss.assign(static_cast<std::size_t>(n), 25.0);
  ms.WritableCurve().equityDates.resize(static_cast<std::size_t>(n) + 1);
  PerfStats& s = ms.m_analysis.m_statsAll;
  double e = 100000;
  for (int i = 0; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (i > 0) {
      e += std::sin(i * 0.37) * 900 + 60;
      ms.WritableCurve().sizes[k - 1] = 1 + i % 9;
      q.m_order[k - 1] = i - 1;
    }
    ms.WritableCurve().equity[k] = e;
    // The division is between integers: points 0, 1 and 2 all get 40000.5, and point 3 gets
    // 40001.5.
    ms.WritableCurve().equityDates[k] = platform::OleDate(40000.5 + i / 3);  // three trades a day: ties
    // With n = 100,000 this takes points 0, 3, ... 99,999, which makes 33,334 daily entries.
    if (i % 3 == 0) {
      s.m_dailyDates.push_back(ms.Curve().equityDates[k]);
      s.m_dailyEndEquity.push_back(e);
    }
  }
  s.m_dailyCount = static_cast<int>(s.m_dailyDates.size());
  s.m_lowestEquity = *std::min_element(ms.Curve().equity.begin(), ms.Curve().equity.end());
  s.m_highestEquity = *std::max_element(ms.Curve().equity.begin(), ms.Curve().equity.end());
  s.m_finalEquity = e;
  ms.m_analysis.m_startingEquity = 100000;
  ms.m_analysis.m_maLength = 50;
  ms.m_analysis.m_maType = kMovingAverageExponential;
  ms.m_info.displayLcid = 0x0409;
}

// The system is declared before the window, so it is destroyed after the window and the view built
// on it. The window owns the view once it is the central widget, hence the plain pointer.
struct Setup {
  MarketSystem ms;
  QMainWindow main;
  ChartViewStandIn* view;
  Setup() {
    FillDated(ms, 100000);
    QVX2ChartFormat f;
    f.m_nPlotBy = kPlotByDay;
    f.m_bMovingAverage = 1;
    view = new ChartViewStandIn(ms, f, main.statusBar());
    main.setCentralWidget(view);
    main.resize(1280, 800);
    main.show();
    // Waits for the window to be exposed, but for 20 rounds at most, so a platform that never
    // exposes it cannot hang the run.
    for (int i = 0; i < 20 && !main.windowHandle()->isExposed(); ++i) QApplication::processEvents();
    // Paints at once, which keeps the first full drawing out of the timed loop.
    view->repaint();
  }
  // Delivers the event synchronously, so it may live on the stack. `button` is the one that
  // changed and `held` those down: a drag's move passes no button with the left one held.
  void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
};

void Steps(benchmark::State& state, bool zoom) {
  Setup s;
  const DeviceRect plot = s.view->chart().PlotDeviceRect();
  const QPoint start(plot.left + 20, plot.top + 20);
  if (zoom) s.view->apply(s.view->mouse().ZoomIn(s.view->context()));
  s.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  QApplication::processEvents();
  int step = 0;
  const int width = plot.right - plot.left;
  for (auto _ : state) {
    // Each step moves 7 pixels right and 3 down, wrapping at the plot's width and after 100 steps
    // down: step 1 is at top + 43, step 100 back at top + 40.
    const QPoint p(plot.left + (step * 7) % width, plot.top + 40 + (step * 3) % 300);
    ++step;
    s.send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();  // the partial repaint
  }
  state.counters["layouts"] = s.view->layouts();
  s.send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
}

void BM_ChartReadoutStep(benchmark::State& state) { Steps(state, false); }
void BM_ChartRubberBandStep(benchmark::State& state) { Steps(state, true); }

}  // namespace

// The fixed count matters because each run of the function builds its own 100,000-trade window;
// without it the library would rerun it to find a count.
BENCHMARK(BM_ChartReadoutStep)->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRubberBandStep)->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform then; the 0 keeps a value
  // already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
