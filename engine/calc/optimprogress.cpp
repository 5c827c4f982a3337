/*
 * Keeps the live figures of a sizing optimisation: the latest evaluation, the best feasible one,
 * and the elapsed and remaining time. Reset stamps the start time, and each Update measures
 * elapsed time from that stamp, so Reset has to come first. Update takes its settings as a small
 * struct copied from the analysis and passes counts or range widths to the estimators. When an
 * estimator returns nothing, the previous remaining time stays in place.
 */
#include "engine/calc/optimprogress.h"

#include <algorithm>
#include <cmath>

#include "engine/model/analysis.h"
#include "engine/model/sizingmethods.h"
#include "engine/model/types.h"

bool IsFeasibleEvaluation(double objective, double drawdownPct, int ddLimitOn, double maxDDPct) {
  return objective > 0 && (!ddLimitOn || drawdownPct <= maxDDPct);
}

namespace optimestimate {

std::optional<double> ByCount(double done, double total, double elapsedDays) {
  // Written as a negation so that a NaN is refused along with zero and negatives. With 2 of 10
  // units done in 1 day, 8 * 1 / 2 gives 4 days.
  if (!(done > 0)) return std::nullopt;
  const double remaining = (total - done) * elapsedDays / done;
  if (!(remaining > 0)) return std::nullopt;
  return remaining;
}

std::optional<double> ByRate(double fromValue, const platform::OleDate& fromTime, double value,
                             const platform::OleDate& time, double target) {
  const platform::OleSpan dt = time - fromTime;
  if (!(value < fromValue) || !dt.isValid() || !(dt.days() > 0)) return std::nullopt;
  // The rate is negative here, since the value fell. A width going from 100 to 60 in 2 days gives
  // -20 a day, so a target of 1 is (1 - 60) / -20 = 2.95 days away.
  const double rate = (value - fromValue) / dt.days();
  return std::max(0.0, (target - value) / rate);
}

}  // namespace optimestimate

OptimProgressSettings OptimProgressSettings::Of(const Analysis& a) {
  OptimProgressSettings s;
  s.method = a.m_sizingMethod;
  s.ddLimitOn = a.m_optDDLimitOn;
  s.maxDDPct = a.m_optMaxDDPct;
  s.sliding = a.m_optSliding;
  s.exhaustive = a.m_optExhaustive;
  s.windowCount = a.m_optWindowCount;
  s.tolerance = a.m_optTolerance;
  return s;
}

void OptimProgress::Reset() {
  m_iteration = 0;
  m_window = 0;
  m_currentParam = m_bestParam = 0;
  m_currentValue = m_bestValue = 0;
  m_currentDrawdown = m_bestDrawdown = 0;
  const platform::OleDate now = platform::OleDate::now();
  m_startTime = m_stepTime = m_firstWidthTime = now;
  m_elapsed = platform::OleSpan();
  m_remaining = platform::OleSpan();
  m_width = m_firstWidth = 0;
  m_remainingValid = 0;
  m_haveFirstWidth = 0;
}

void OptimProgress::Update(const OptimProgressSettings& s, int iteration, int window, double param,
                           double lo, double hi, double objective, double drawdown, int total,
                           int estimate) {
  bool newIteration = false;
  // A sliding run counts its evaluations over all windows itself (each window's search counts
  // from one again, and windows searched on other threads report none).
  if (iteration > 0 && !s.sliding) {
    // Compared before the count is overwritten, or a new pass would never be noticed below.
    newIteration = iteration != m_iteration;
    m_iteration = iteration;
  }
  if (window > 0) {
    // Each window keeps its own best.
    if (window != m_window) m_bestValue = 0;
    m_window = window;
  }
  m_currentParam = param;
  m_currentValue = objective;
  m_currentDrawdown = drawdown;
  // The strict comparison keeps the earlier of two equal results.
  if (objective > m_bestValue && IsFeasibleEvaluation(objective, drawdown, s.ddLimitOn, s.maxDDPct)) {
    m_bestValue = objective;
    m_bestParam = TradedParameter(s.method, param);
    m_bestDrawdown = drawdown;
  }
  const platform::OleDate now = platform::OleDate::now();
  m_elapsed = now - m_startTime;
  if (!estimate) return;

  if (s.sliding || s.exhaustive) {
    std::optional<double> remaining;
    if (s.sliding && s.windowCount > 0 && window > 0)
      remaining = optimestimate::ByCount(window, s.windowCount, m_elapsed.days());
    else if (!s.sliding && total > 0 && iteration > 0)
      remaining = optimestimate::ByCount(iteration, total, m_elapsed.days());
    if (remaining && m_elapsed.isValid()) {
      m_remaining = platform::OleSpan(*remaining);
      m_remainingValid = 1;
    }
    return;
  }

  // Only the first evaluation of a pass measures the width.
  if (!newIteration) return;
  m_stepTime = now;
  double w = std::fabs(lo - hi);
  // Relative to the lower bound: 2 to 3 gives 0.5. A lower bound of zero or less leaves the width
  // absolute.
  if (s.method != kSizingFixedUnits && lo > 0) w /= lo;
  m_width = w;
  if (!m_haveFirstWidth) {
    // The first pass is the fixed reference of the rate; later passes are never averaged in.
    m_firstWidth = w;
    m_firstWidthTime = now;
    m_haveFirstWidth = 1;
    return;
  }
  // The target is in the same measure as the width: whole units for fixed units, otherwise a
  // fraction of the lower bound.
  const double target = s.method == kSizingFixedUnits ? 1.0 : s.tolerance;
  if (const auto remaining = optimestimate::ByRate(m_firstWidth, m_firstWidthTime, w, m_stepTime, target)) {
    m_remaining = platform::OleSpan(*remaining);
    m_remainingValid = 1;
  }
}
