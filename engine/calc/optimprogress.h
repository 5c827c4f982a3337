#pragma once
// Progress of a running position-sizing optimisation, read by the optimisation dialog on a
// timer while the optimiser works on the user-interface thread.
#include <cstdint>

#include "platform/oledate.h"

struct OptimProgress {
  std::int32_t m_iteration = 0;  // evaluation count, or pass number of the refining grid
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
};
