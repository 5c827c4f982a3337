#pragma once

#include "engine/calc/equitypassrun.h"
#include "engine/calc/montecarlo.h"

class MarketSystem;

namespace montecarlolanes {

// Eight iterations side by side on the vector path the dispatch takes: the loop in
// montecarlolanes-inl.h, under the rules (`terms.ruled`) from montecarlolanesruled.cpp. Gives the
// lanes left to the general pass.
unsigned RunLaneLoop(bool light, MarketSystem& ms, const EquityPassRun::MonteCarloLaneTerms& terms,
                     MonteCarloLaneWork& work, double* block, EquityPassRun::MonteCarloFigures* out);
unsigned RunRuledLaneLoop(bool light, MarketSystem& ms, const EquityPassRun::MonteCarloLaneTerms& terms,
                          MonteCarloLaneWork& work, double* block, EquityPassRun::MonteCarloFigures* out);

}  // namespace montecarlolanes
