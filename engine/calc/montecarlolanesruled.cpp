// Monte Carlo iterations side by side under the rules (montecarlolanes-inl.h), on every vector
// path.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further vector target, so it must name this
// very file.
#define HWY_TARGET_INCLUDE "engine/calc/montecarlolanesruled.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/calc/montecarlolanes.h"
#include "engine/calc/montecarlolanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace montecarlolanes::HWY_NAMESPACE {

// A named function with the template arguments fixed (rules on, light on), since the export below
// takes a plain name for its table of one pointer per target.
unsigned RunRuledLightLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                               Figures* out) {
  return RunSizedLaneLoop<true, true>(ms, terms, work, block, out);
}
unsigned RunRuledWholeLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                               Figures* out) {
  return RunSizedLaneLoop<true, false>(ms, terms, work, block, out);
}

}  // namespace montecarlolanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace montecarlolanes {

// Under HWY_ONCE, so that the tables are defined a single time, after the functions of every
// target they point to.
HWY_EXPORT(RunRuledLightLaneLoop);
HWY_EXPORT(RunRuledWholeLaneLoop);

unsigned RunRuledLaneLoop(bool light, MarketSystem& ms, const EquityPassRun::MonteCarloLaneTerms& terms,
                          MonteCarloLaneWork& work, double* block, EquityPassRun::MonteCarloFigures* out) {
  // `light` picks the table and the processor the entry: true with AVX2 chosen runs that target's
  // RunSizedLaneLoop<true, true>.
  return light ? HWY_DYNAMIC_DISPATCH(RunRuledLightLaneLoop)(ms, terms, work, block, out)
               : HWY_DYNAMIC_DISPATCH(RunRuledWholeLaneLoop)(ms, terms, work, block, out);
}

}  // namespace montecarlolanes

#endif  // HWY_ONCE
