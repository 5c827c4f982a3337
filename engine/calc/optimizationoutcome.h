#pragma once
// How a sizing optimisation (market system or portfolio) ended. The optimisers say nothing to
// the user themselves: the window that ran one tells the user from this.

enum class OptimizationEnd {
  Found,     // an optimum was stored, also the best so far kept by Cancel Save
  Stopped,   // the user cancelled (or a failed Monte Carlo trial stopped the run)
  Refused,   // another sizing optimisation was running; nothing was done
  NotFound,  // no feasible value was met, also when Cancel Save came before one
};

struct OptimizationOutcome {
  OptimizationEnd end = OptimizationEnd::NotFound;
  bool slidingWindows = false;   // the market system's search ran over sliding windows
  bool drawdownLimited = false;  // the search ran under a drawdown limit
  int failedWindow = 0;          // sliding windows: the first window (from 1) with nothing feasible
  bool found() const { return end == OptimizationEnd::Found; }
};
