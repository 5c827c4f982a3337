#pragma once
// The sizing optimiser of one market system: the search of the current method's main parameter
// that maximises the chosen objective, over all trades or over every sliding window of the
// active range, and the record of its optimum.
#include <vector>

#include "engine/calc/optimizationoutcome.h"
#include "engine/calc/optimizer.h"

class MarketSystem;

class SizingOptimizer {
 public:
  explicit SizingOptimizer(MarketSystem& system) : m_system(system) {}

  // Searches the current method's main parameter that maximises m_optObjective, over all trades
  // or over every sliding window, stores the optimum in the method's OptimData and switches the
  // analysis to it; the outcome says whether it did, and if not, why. The user's own parameter
  // value is kept. Calls platform::ui().yield() once per evaluation; the busy flag is set while
  // it runs.
  OptimizationOutcome Run();
  OptimizationOutcome Run(const SizingOptimizerOptions& options);
  // One evaluation of the objective at parameter x (leaves x set in the analysis).
  double EvaluateObjective(double x, double& drawdownPct);
  // The refining (or, with m_optExhaustive, the exhaustive) search; 1 when a feasible value was found.
  int SearchOptimum(double& bestParam, double& bestObjective, double& bestDrawdown);
  // Narrows the method's range to the feasible part; 1 when a feasible value was met.
  int FindFeasibleRange(double& lo, double& hi);
  int ExhaustiveSearch(double& bestParam, double& bestObjective, double& bestDrawdown);
  // Writes the optimum of the run (and, for sliding windows, the windows' values, one per
  // window) into the method's record.
  void StoreOptimum(double bestParam, const std::vector<double>& windowParams, double bestObjective,
                    const std::vector<double>& windowObjectives, double bestDrawdown,
                    const std::vector<double>& windowDrawdowns);
  // The progress record the optimisation dialog reads (the system's Control().optProgress).
  void ResetProgress();
  void UpdateProgress(int iteration, int window, double param, double lo, double hi, double objective,
                      double drawdown, int total, int estimate);

 private:
  MarketSystem& m_system;
};
