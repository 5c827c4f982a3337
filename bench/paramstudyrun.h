#pragma once
// "PLOT CURVE" of Parameter Studies as the command runs it: on a copy of the document's system,
// point by point.
#include <vector>

#include "dialogs/paramstudies.h"
#include "engine/calc/marketsystem.h"

// The study's Y values over the points of `settings`.
inline std::vector<double> PlotCurveOnACopy(const MarketSystem& ms, const ParamStudySettings& settings) {
  MarketSystem copy(ms);  // the command copies the document's system for every study
  ParamStudyRunner runner(copy);
  runner.Begin(settings);
  while (!runner.Finished()) runner.Step();
  runner.End();
  return runner.ys();
}
