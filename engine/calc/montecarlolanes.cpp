// Monte Carlo iterations side by side (montecarlolanes-inl.h): the loops without the rules on
// every vector path, the dispatch to them, and each worker's work for them.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/calc/montecarlolanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/calc/montecarlo.h"
#include "engine/calc/montecarlolanes.h"
#include "engine/calc/montecarlolanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace montecarlolanes::HWY_NAMESPACE {

unsigned RunLightLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                          Figures* out) {
  return RunSizedLaneLoop<false, true>(ms, terms, work, block, out);
}
unsigned RunWholeLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                          Figures* out) {
  return RunSizedLaneLoop<false, false>(ms, terms, work, block, out);
}

}  // namespace montecarlolanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace montecarlolanes {

HWY_EXPORT(RunLightLaneLoop);
HWY_EXPORT(RunWholeLaneLoop);

unsigned RunLaneLoop(bool light, MarketSystem& ms, const EquityPassRun::MonteCarloLaneTerms& terms,
                     MonteCarloLaneWork& work, double* block, EquityPassRun::MonteCarloFigures* out) {
  if (terms.ruled) return RunRuledLaneLoop(light, ms, terms, work, block, out);
  return light ? HWY_DYNAMIC_DISPATCH(RunLightLaneLoop)(ms, terms, work, block, out)
               : HWY_DYNAMIC_DISPATCH(RunWholeLaneLoop)(ms, terms, work, block, out);
}

}  // namespace montecarlolanes

namespace {

constexpr std::size_t kLanes = kMonteCarloLanes;
constexpr std::size_t kLine = 64;

std::size_t RoundToLine(std::size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

}  // namespace

MonteCarloLaneWork::MonteCarloLaneWork() = default;
MonteCarloLaneWork::~MonteCarloLaneWork() = default;

std::uint64_t MonteCarloLaneWork::BytesFor(std::uint64_t entries, std::uint64_t window, bool keepAll,
                                           bool margined, bool ruled) {
  return kLanes * RoundToLine(entries * sizeof(std::int32_t)) + RoundToLine(entries) +
         ((keepAll ? 3 : 2) + (margined ? 2 : 0) + (ruled ? 2 : 0)) * RoundToLine(window * kLanes * sizeof(double)) +
         RoundToLine(window * kLanes * sizeof(std::int32_t)) + kLanes * sizeof(PerfStats);
}

void MonteCarloLaneWork::ReserveOrders(std::size_t wantEntries) {
  if (!stats) stats.reset(new PerfStats[kLanes]);
  if (wantEntries <= entries && orderMemory.data() != nullptr) return;
  entries = std::max(entries, wantEntries);
  orderStride = RoundToLine(entries * sizeof(std::int32_t)) / sizeof(std::int32_t);
  orderMemory = platform::LargeBuffer(kLanes * orderStride * sizeof(std::int32_t) + RoundToLine(entries));
  orders = orderMemory.as<std::int32_t>();
  sizedLanes = reinterpret_cast<std::uint8_t*>(orders + kLanes * orderStride);
}

void MonteCarloLaneWork::Reserve(std::size_t wantEntries, std::size_t wantWindow, bool keepAll, bool margined,
                                 bool ruled) {
  ReserveOrders(wantEntries);
  if (wantWindow <= window && (keepsAll || !keepAll) && (keepsMargins || !margined) &&
      (keepsRuleRows || !ruled) && memory.data() != nullptr)
    return;
  window = std::max(window, wantWindow);
  keepsAll = keepsAll || keepAll;
  keepsMargins = keepsMargins || margined;
  keepsRuleRows = keepsRuleRows || ruled;
  const std::size_t valueBytes = RoundToLine(window * kLanes * sizeof(double));
  const std::size_t sizeBytes = RoundToLine(window * kLanes * sizeof(std::int32_t));
  memory = platform::LargeBuffer(((keepsAll ? 3 : 2) + (keepsMargins ? 2 : 0) + (keepsRuleRows ? 2 : 0)) * valueBytes +
                                 sizeBytes);
  char* at = memory.as<char>();
  inverses = reinterpret_cast<double*>(at);
  results = reinterpret_cast<double*>(at += valueBytes);
  percents = keepsAll ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  margins = keepsMargins ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  marginInverses = keepsMargins ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  risks = keepsRuleRows ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  outcomes = keepsRuleRows ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  sizes = reinterpret_cast<std::int32_t*>(at += valueBytes);
}

void ShuffleLaneOrders(MonteCarloLaneWork& work, const std::vector<std::int32_t>& masterOrder,
                       platform::RandomSource* rngs) {
  // Each lane starts from the master's order and shuffles it with its own generator, with the
  // draws and swaps of a copy's Randomize.
  const std::size_t entries = masterOrder.size();
  work.ReserveOrders(entries);
  for (std::size_t l = 0; l < kLanes; ++l) {
    std::int32_t* const order = work.orders + l * work.orderStride;
    std::copy(masterOrder.begin(), masterOrder.end(), order);
    Sequence::ShuffleEntries(order, entries, rngs[l]);
  }
}

void ReorderLaneOrders(MonteCarloLaneWork& work, const std::vector<std::int32_t>& masterOrder,
                       const MonteCarloReorder& reorder, platform::RandomSource* rngs, bool drawn) {
  const std::size_t entries = masterOrder.size();
  if (!drawn) {
    if (reorder.mode == 0) {
      ShuffleLaneOrders(work, masterOrder, rngs);
    } else {
      work.ReserveOrders(entries);
      for (std::size_t l = 0; l < kLanes; ++l) {
        std::int32_t* const order = work.orders + l * work.orderStride;
        std::copy(masterOrder.begin(), masterOrder.end(), order);
        Sequence::RedrawLastEntries(order, reorder.tradePositions, reorder.predictCount, rngs[l]);
      }
    }
  }
  if (reorder.fixed.count > 0)
    for (std::size_t l = 0; l < kLanes; ++l)
      Sequence::RestoreFixedEntries(work.orders + l * work.orderStride, static_cast<int>(entries), reorder.fixed);
}

MonteCarloReorder MonteCarloReorderOf(const MarketSystem& master) {
  MonteCarloReorder reorder;
  const Sequence& seq = master.m_sequence;
  reorder.mode = master.m_analysis.m_mcMode;
  reorder.predictCount = master.m_analysis.m_mcPredictTrades;
  if (reorder.mode != 0) reorder.tradePositions = seq.TradePositionsInOrder();
  reorder.fixed = seq.FixedTradesOfRange();
  return reorder;
}

namespace {

using Terms = EquityPassRun::MonteCarloLaneTerms;
using Figures = EquityPassRun::MonteCarloFigures;

// The dispatch is held where QVX_SIMD says before the first iterations run.
[[maybe_unused]] const platform::SimdPath kPathAtStart = platform::simdPath();

// The iterations side by side of a market system: its events and table, read by every worker
// at once, and a market system of its settings alone, which only the rare divided sizes read.
class MarketSystemLanes final : public MonteCarloLanes {
 public:
  MarketSystemLanes(std::unique_ptr<MarketSystem> settings, std::vector<std::uint32_t> codes,
                    std::unique_ptr<MonteCarloPassTable> table, const std::vector<std::int32_t>& masterOrder,
                    MonteCarloReorder reorder, const Terms& terms)
      : m_system(std::move(settings)), m_codes(std::move(codes)), m_table(std::move(table)),
        m_masterOrder(masterOrder), m_reorder(std::move(reorder)), m_terms(terms) {
    // The window a light work keeps: the most positions from the oldest one still open to the
    // newest entered (entries need not come in the order of their positions, exits do), and the
    // stretch gathered ahead of it.
    std::int32_t last = -1, newest = -1;
    std::size_t span = 0;
    for (std::size_t k = 0; k < m_terms.eventCount; ++k) {
      const std::uint32_t event = m_terms.codes[k];
      const std::int32_t p = EventPosition(event);
      if (IsEntryEvent(event)) {
        newest = std::max(newest, p);
        span = std::max(span, static_cast<std::size_t>(newest - last - 1));
      } else {
        last = p;
      }
    }
    m_window = std::bit_ceil(span + 2 * kLaneStretch);
  }

  unsigned Run(MonteCarloLaneWork& work, platform::RandomSource* rngs, double* block) const override {
    const std::size_t entries = m_masterOrder.size();
    if (block == nullptr) return 0;
    const bool light = Light(work.light);
    work.stopped = false;
    work.Reserve(entries, light ? m_window : m_terms.positions, !light, m_terms.margined, m_terms.ruled);
    work.length = m_terms.positions;
    work.windowMask = light ? m_window - 1 : ~std::size_t{0};

    // Orders shuffled ahead are those of these generators.
    ReorderLaneOrders(work, m_masterOrder, m_reorder, rngs, std::exchange(work.shuffledAhead, false));

    Figures figures[kLanes];
    const unsigned failed = montecarlolanes::RunLaneLoop(light, *m_system, m_terms, work, block, figures);
    const int length = static_cast<int>(m_terms.positions);
    for (std::size_t l = 0; l < kLanes; ++l) {
      if (failed >> l & 1u) continue;
      PerfStats& all = work.stats[l];
      all.Reset();
      EquityPassRun::FinishMonteCarloRecord(all, figures[l], length, m_terms.start);
    }
    // The store's lines were written past the caches; they are whole before the merge reads them.
    hwy::FlushStream();
    return ~failed & ((1u << kLanes) - 1);
  }

  MonteCarloPassView Results(const MonteCarloLaneWork& work, int lane) const override {
    MonteCarloPassView view;
    if (work.windowMask == ~std::size_t{0}) {
      view.sizes = work.sizes + lane;
      view.sizeCount = static_cast<std::int32_t>(work.length);
    } else if (!work.firstSizes.empty()) {
      view.sizes = work.firstSizes.data() + lane;
      view.sizeCount = static_cast<std::int32_t>(work.firstSizes.size() / kLanes);
    }
    view.sizeStride = kMonteCarloLanes;
    view.stats = &work.stats[static_cast<std::size_t>(lane)];
    return view;
  }

  std::uint64_t WorkBytes(bool light) const override {
    return (Light(light) ? MonteCarloLaneWork::BytesFor(m_masterOrder.size(), m_window, false, m_terms.margined,
                                                        m_terms.ruled)
                         : MonteCarloLaneWork::BytesFor(m_masterOrder.size(), m_terms.positions, true,
                                                        m_terms.margined, m_terms.ruled)) +
           RuleBytes(Light(light) ? m_window : m_terms.positions);
  }

 private:
  // What LaneRuleState keeps in a work of `window` positions: the first pass's results and
  // margins, and the last points of a simple or weighted average.
  std::uint64_t RuleBytes(std::uint64_t window) const {
    const EquityPassRun::MonteCarloLaneRules& r = m_terms.rules;
    if (!r.curve) return 0;
    const bool kept = r.maType != kMovingAverageExponential && r.maType != kMovingAverageTrix;
    return (2 * window + (kept ? static_cast<std::uint64_t>(r.maLength) : 0) + 1) * kLanes * sizeof(double);
  }
  // Whether a work that asks to be light keeps only a window: not where the window is the list.
  bool Light(bool asked) const { return asked && m_window < m_terms.positions; }

  std::unique_ptr<MarketSystem> m_system;
  std::vector<std::uint32_t> m_codes;  // m_terms.codes
  std::unique_ptr<MonteCarloPassTable> m_table;
  const std::vector<std::int32_t>& m_masterOrder;  // the master's, unchanged while the run lasts
  MonteCarloReorder m_reorder;
  Terms m_terms;
  std::size_t m_window = 0;
};

}  // namespace

std::unique_ptr<MonteCarloLanes> MakeMarketSystemLanes(const MarketSystem& master,
                                                       const std::vector<std::int32_t>& masterOrder,
                                                       std::future<MonteCarloReorder> reorder) {
  std::vector<std::uint32_t> codes;
  auto table = std::make_unique<MonteCarloPassTable>();
  Terms terms;
  if (!EquityPassRun::PrepareMonteCarloLanes(master, codes, *table, terms)) return nullptr;
  if (masterOrder.size() < terms.positions) return nullptr;  // the order reaches every position
  auto settings = std::make_unique<MarketSystem>();
  settings->m_analysis.settings() = master.m_analysis.settings();
  return std::make_unique<MarketSystemLanes>(std::move(settings), std::move(codes), std::move(table), masterOrder,
                                             reorder.get(), terms);
}

#endif  // HWY_ONCE
