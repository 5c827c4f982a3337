// The walk of BM_MonteCarloBaselineLanes, eight iterations side by side, compiled for each
// vector path as the engine's own lanes are (this file is read again once for each), so that the
// yardstick has the width of the path the dispatch takes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bench/baselinelanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstddef>
#include <cstdint>

#include "bench/baselinelanes.h"
#include "engine/calc/eightlanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace baselinelanes::HWY_NAMESPACE {

using namespace eightlanes::HWY_NAMESPACE;

double Walk(const BaselineStep* steps, const std::int32_t* orders, std::size_t stride, std::size_t n, double start) {
  Eight equity = Splat(start), peak = equity, drawdown = Zero(), drawdownPct = Zero();
  alignas(64) double profitLoss[kLanes];
  alignas(64) double unitsPerEquity[kLanes];
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      const BaselineStep& s = steps[orders[l * stride + p]];
      profitLoss[l] = s.profitLoss;
      unitsPerEquity[l] = s.unitsPerEquity;
    }
    equity = equity + Trunc(equity * Load(unitsPerEquity)) * Load(profitLoss);
    peak = MaxOf(peak, equity);
    drawdown = MaxOf(drawdown, peak - equity);
    drawdownPct = MaxOf(drawdownPct, (peak - equity) / peak);
  }
  alignas(64) double sum[kLanes];
  Store(equity + drawdown + drawdownPct, sum);
  double checksum = 0;
  for (const double v : sum) checksum += v;
  return checksum;
}

}  // namespace baselinelanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace baselinelanes {

HWY_EXPORT(Walk);

double WalkLanes(const BaselineStep* steps, const std::int32_t* orders, std::size_t stride, std::size_t n,
                 double start) {
  return HWY_DYNAMIC_DISPATCH(Walk)(steps, orders, stride, n, start);
}

}  // namespace baselinelanes
#endif
