/*
 * Turns the optimiser's reports into current and best figures, elapsed time and a remaining-time
 * estimate. Reset must run first, since elapsed time counts from its start time. Update then
 * handles full reports, while RecordEvaluation refreshes only the current figures and the clock.
 */
#include "engine/calc/portoptimprogress.h"

#include <cmath>

#include "engine/calc/optimprogress.h"

void PortOptimProgress::Reset() {
  m_iteration = 0;
  m_currentValue = m_bestValue = 0;
  m_currentDrawdown = m_bestDrawdown = 0;
  m_change = m_lastChange = 0;
  m_remainingValid = 0;
  const platform::OleDate now = platform::OleDate::now();
  m_startTime = m_stepTime = m_lastStepTime = now;
  m_elapsed = platform::OleSpan();
  m_remaining = platform::OleSpan();
}

void PortOptimProgress::RecordEvaluation(double objective, double drawdown) {
  m_currentValue = objective;
  m_currentDrawdown = drawdown;
  m_elapsed = platform::OleDate::now() - m_startTime;
}

void PortOptimProgress::Update(const PortOptimProgressSettings& s, int iteration, double objective,
                               double drawdown, double mean, double previousMean, int estimate) {
  bool newIteration = false;
  if (iteration >= 1) {
    newIteration = iteration != m_iteration;
    m_iteration = iteration;
  }
  m_currentValue = objective;
  m_currentDrawdown = drawdown;
  // The best starts at 0 after Reset, so an objective of 0 or less is never taken.
  if (objective > m_bestValue && IsFeasibleEvaluation(objective, drawdown, s.ddLimitOn, s.maxDDPct)) {
    m_bestValue = objective;
    m_bestDrawdown = drawdown;
  }
  const platform::OleDate now = platform::OleDate::now();
  m_elapsed = now - m_startTime;
  // Repeated reports within one iteration stop here, so they don't shift the step pair below.
  if (!estimate || !newIteration) return;

  m_lastStepTime = m_stepTime;
  m_stepTime = now;
  m_lastChange = m_change;
  const double difference = std::fabs(mean - previousMean);
  // A mean going from 50 to 51 gives 0.02; a zero previous mean leaves the absolute difference.
  m_change = previousMean == 0 ? difference : difference / std::fabs(previousMean);
  // Without a result, the earlier estimate and its valid flag stand.
  if (const auto remaining =
          optimestimate::ByRate(m_lastChange, m_lastStepTime, m_change, m_stepTime, s.tolerance)) {
    m_remaining = platform::OleSpan(*remaining);
    m_remainingValid = 1;
  }
}
