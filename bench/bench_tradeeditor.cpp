// "Edit/Add Trades" on a market system of 100,000 trades (the opening also on 1,000,000): opening
// the window (copy of the trades, first screen of the table; beside it the same with the
// trade-data report written ahead, as the window did before it wrote the report when first asked
// for), deleting 50,000 selected rows (every other row), and OK's write-back into the market
// system.
#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/benchtrades.h"
#include "dialogs/editadddialog.h"
#include "dialogs/tradelistmodel.h"
#include "dialogs/tradelisttablemodel.h"

namespace {

void MakeSystem(MarketSystem& ms, int n) {
  std::vector<Trade> trades = OverlappingRiskTrades(n);
  const char* symbols[] = {"ES", "NQ", "CL", "GC", "ZB"};
  for (int i = 0; i < n; ++i) {
    trades[static_cast<std::size_t>(i)].m_symbol = symbols[i % 5];
    trades[static_cast<std::size_t>(i)].m_size = 1 + i % 3;
  }
  LoadDatedTrades(ms, std::move(trades));
  ms.m_info.displayLcid = 0x0409;
}

// range(1): 1 writes the trade-data report before the window opens, as the window did before it
// wrote the report only when Save, Copy or Print first asks for it.
void BM_EditAddOpen(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    EditAddValues values = EditAddValues::From(ms, "ES");
    if (state.range(1)) {
      auto report = std::make_shared<ReportMarkup>();
      values.writeReport(*report);
      values.report = std::move(report);
    }
    EditAddDialog dialog(std::move(values));
    dialog.show();
    benchmark::DoNotOptimize(dialog.grab());
  }
}

void BM_EditAddDeleteHalf(benchmark::State& state) {
  MarketSystem ms;
  const int n = static_cast<int>(state.range(0));
  MakeSystem(ms, n);
  for (auto _ : state) {
    state.PauseTiming();
    auto dialog = std::make_unique<EditAddDialog>(EditAddValues::From(ms, "ES"));
    QTableView* view = dialog->table();
    QItemSelection every2nd;
    for (int r = 0; r < n; r += 2)
      every2nd.select(view->model()->index(r, 0), view->model()->index(r, TradeListTableModel::kColumnCount - 1));
    view->selectionModel()->select(every2nd, QItemSelectionModel::Select);
    state.ResumeTiming();
    dialog->OnDeleteTrade();
    state.PauseTiming();
    if (dialog->list().count() != n - n / 2) state.SkipWithError("wrong number of trades left");
    dialog.reset();
    state.ResumeTiming();
  }
}

void BM_EditAddWriteBack(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  ms.m_sequence.Randomize(0, 0);
  const TradeListModel list(ms);
  for (auto _ : state) {
    list.WriteBack(ms);
    benchmark::DoNotOptimize(ms.m_sequence.m_order.data());
  }
}

}  // namespace

BENCHMARK(BM_EditAddOpen)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAddDeleteHalf)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAddWriteBack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
