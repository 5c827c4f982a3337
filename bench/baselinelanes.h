#pragma once
// The eight-iterations-wide walk of the Monte Carlo yardstick (bench_montecarlo.cpp).
#include <cstddef>
#include <cstdint>

struct BaselineStep {
  double profitLoss;
  double unitsPerEquity;
};

namespace baselinelanes {

// Eight compounding walks side by side, lane l over the trades in the order at orders[l * stride]
// (n of them), on the vector path the dispatch takes: the sum of their final equities and
// largest drawdowns in money and in percent.
double WalkLanes(const BaselineStep* steps, const std::int32_t* orders, std::size_t stride, std::size_t n,
                 double start);

}  // namespace baselinelanes
