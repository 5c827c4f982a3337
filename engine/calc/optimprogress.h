#pragma once
// Progress of a running position-sizing optimisation, read by the optimisation dialog on a
// timer while the optimiser works on the user-interface thread, and the remaining-time
// estimators it uses (shared with the portfolio optimiser's progress).
#include <cstdint>
#include <optional>

#include "platform/oledate.h"

class Analysis;

// An evaluation the optimiser may keep: a positive objective within the drawdown limit (when
// the limit is on).
bool IsFeasibleEvaluation(double objective, double drawdownPct, int ddLimitOn, double maxDDPct);

namespace optimestimate {

// Time left when `done` of `total` equal units took `elapsedDays`:
// (total - done) * elapsed / done. Empty unless that is positive.
std::optional<double> ByCount(double done, double total, double elapsedDays);

// Time left for a measure that falls at a constant rate, from `fromValue` at `fromTime` to
// `value` at `time`, to reach `target`: max(0, (target - value) / rate). Empty unless the
// measure fell and time went forward.
std::optional<double> ByRate(double fromValue, const platform::OleDate& fromTime, double value,
                             const platform::OleDate& time, double target);

}  // namespace optimestimate

// The optimisation settings an update reads.
struct OptimProgressSettings {
  std::int32_t method = 0;      // PositionSizingMethod
  std::int32_t ddLimitOn = 0;
  double maxDDPct = 100;
  std::int32_t sliding = 0;
  std::int32_t exhaustive = 0;
  std::int32_t windowCount = 0;  // windows of a sliding run
  double tolerance = 0.001;

  static OptimProgressSettings Of(const Analysis& a);
};

struct OptimProgress {
  // Evaluation count, or pass number of the refining grid; in a sliding run the evaluations of
  // all windows so far, which the run counts itself.
  std::int32_t m_iteration = 0;
  std::int32_t m_window = 0;     // 1-based number of the last finished sliding window
  double m_currentParam = 0;
  double m_bestParam = 0;        // whole number for fixed units
  double m_currentValue = 0;
  double m_bestValue = 0;
  double m_currentDrawdown = 0;  // percent
  double m_bestDrawdown = 0;     // percent
  platform::OleDate m_startTime;
  platform::OleDate m_stepTime;  // latest new pass of the refining grid
  platform::OleSpan m_elapsed;
  platform::OleSpan m_remaining;
  double m_width = 0;            // range width at the latest refining pass
  double m_firstWidth = 0;
  platform::OleDate m_firstWidthTime;
  std::int32_t m_remainingValid = 0;
  std::int32_t m_haveFirstWidth = 0;

  // Starts a run now (platform::OleDate::now, whose clock tests replace).
  void Reset();
  // Records one evaluation (iteration > 0, outside sliding runs; 0 leaves the count alone), or with window > 0 the
  // end of a sliding window, and with `estimate` set refreshes the remaining time: by windows
  // for sliding runs, by steps of `total` for exhaustive runs, by the narrowing of [lo, hi]
  // for the refining grid.
  void Update(const OptimProgressSettings& s, int iteration, int window, double param, double lo,
              double hi, double objective, double drawdown, int total, int estimate);
};
