#pragma once
// Settings of a sizing optimisation that the user never sees: where the figures of one trial
// come from, and how many threads the sliding windows may use.
#include <functional>

class Analysis;
class MarketSystem;

struct SizingOptimizerOptions {
  // Runs one trial on `system`, whose analysis already holds the trial parameter, and leaves
  // its figures in the analysis: m_statsAll for equity-pass objectives, the Monte Carlo
  // results when m_optUseMC is set (a failed Monte Carlo run sets the cancel flag). Empty: the equity
  // pass, or the Monte Carlo analysis. Called from worker threads for sliding windows, each
  // time on a system of its own.
  std::function<void(MarketSystem& system)> runTrial;
  // Sliding windows: 0 uses every logical processor, 1 runs them one after the other on the
  // calling thread, n uses at most n threads. Monte Carlo objectives always run one window at a
  // time, since every analysis already uses every processor.
  int windowThreads = 0;
};

// True while a sizing optimisation of any market system runs; a second one is refused.
bool SizingOptimizationRunning();

// Claims the one sizing optimisation that may run at a time (market system or portfolio);
// false when one is already running. EndSizingOptimization gives it back.
bool BeginSizingOptimization();
void EndSizingOptimization();

// The objective figure an optimisation maximises, by m_optObjective, from the all-trades
// statistics or, with m_optUseMC, from the Monte Carlo results.
double SizingObjectiveFigure(const Analysis& analysis);
