#pragma once
// Golden optimisation-record streams, written field by field in the stored order.
#include <cstdint>
#include <vector>

#include "support/streambuilder.h"

struct OptimStreamValues {
  double tag = 0;  // m_startingEquity; other values are derived from it
  std::int32_t objective = 0;
  std::int32_t valid = 0;
  std::int32_t sliding = 0;
  std::vector<double> windowParam, windowObjective, windowMaxDD;
  std::vector<double> inSample, outOfSample;
};

// The form of version 20000 and 30000 on (and the short form of the other versions).
inline void addOptimStream(StreamBuilder& b, int version, const OptimStreamValues& o) {
  const bool full = version == 20000 || version >= 30000;
  b.f64(o.tag);
  if (!full) b.f64(o.tag + 0.5);  // futures slippage
  b.i32(1).i32(1).i32(7).f64(o.tag + 1);                       // min size on, fixed-until on, size, equity
  b.i32(o.objective).i32(1).f64(40);                           // objective, drawdown limit on, limit
  b.i32(o.valid).i32(1).i32(o.sliding).i32(250);               // valid, used MC, sliding, samples
  b.f64(90).f64(o.tag + 2).f64(o.tag + 3);                     // confidence, p1, p2
  b.i32(20).i32(static_cast<std::int32_t>(o.windowParam.size()))
      .i32(static_cast<std::int32_t>(o.inSample.size()));      // window length, counts
  b.f64(o.tag + 4).f64(o.tag + 5);                             // best objective, best drawdown
  if (full) {
    for (int k = 0; k < 6; ++k) b.f64(o.tag + 10 + k);         // costs
    for (int k = 0; k < 10; ++k) b.i32(100 + k);               // cost units .. eqIncreaseOn
    b.f64(o.tag + 20).i32(110).i32(111).f64(o.tag + 21).i32(112);
    for (int k = 0; k < 11; ++k) b.i32(120 + k);               // rules
    b.f64(o.tag + 22);
    for (int k = 0; k < 5; ++k) b.i32(140 + k);
    b.f64(o.tag + 23).i32(150).i32(151);
  }
  if (o.valid && o.sliding) {
    for (std::size_t i = 0; i < o.windowParam.size(); ++i)
      b.f64(o.windowParam[i]).f64(o.windowObjective[i]).f64(o.windowMaxDD[i]);
    for (std::size_t i = 0; i < o.inSample.size(); ++i) b.f64(o.inSample[i]).f64(o.outOfSample[i]);
  }
  if (version >= 31101) b.f64(o.tag + 30).i32(3);  // p3, moving-average type
}
