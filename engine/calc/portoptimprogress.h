#pragma once
// Progress of a running portfolio sizing optimisation, read by its dialog on a timer while the
// optimiser works on the user-interface thread.
#include <cstdint>

#include "platform/oledate.h"

// The optimisation settings an update reads (from the combined system's analysis).
struct PortOptimProgressSettings {
  std::int32_t ddLimitOn = 0;
  double maxDDPct = 100;
  double tolerance = 0.001;
};

struct PortOptimProgress {
  std::int32_t m_iteration = 0;  // random-start attempt or pattern-search pass
  double m_currentValue = 0;     // objective reported last (the pattern search reports its best)
  double m_bestValue = 0;        // best feasible objective reported
  double m_currentDrawdown = 0;  // percent
  double m_bestDrawdown = 0;     // percent
  platform::OleDate m_startTime;
  platform::OleDate m_stepTime;
  platform::OleDate m_lastStepTime;
  platform::OleSpan m_elapsed;
  platform::OleSpan m_remaining;
  double m_change = 0;      // relative change of the 10-value mean at the latest pass
  double m_lastChange = 0;
  std::int32_t m_remainingValid = 0;

  // Starts a run now (platform::OleDate::now, whose clock tests replace).
  void Reset();
  // Records what the optimiser reports. Iterations below 1 never count as new. With `estimate`
  // and a new iteration, the remaining time follows from how fast the relative change of the
  // mean falls towards the tolerance between the last two passes.
  void Update(const PortOptimProgressSettings& s, int iteration, double objective, double drawdown,
              double mean, double previousMean, int estimate);
  // One evaluation of the search for a start point: its figures become the current ones and the
  // elapsed time moves on. Attempts, the best and the estimate stay as they are (a random draw
  // is no candidate for the result), so a long start phase still shows the time going by.
  void RecordEvaluation(double objective, double drawdown);
};
