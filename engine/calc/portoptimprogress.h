#pragma once
// Progress of a running portfolio sizing optimisation, read by its dialog on a timer while the
// optimiser works on the user-interface thread.
#include <cstdint>

#include "platform/oledate.h"

struct PortOptimProgress {
  std::int32_t m_iteration = 0;  // random-start attempt or pattern-search pass
  double m_currentValue = 0;
  double m_bestValue = 0;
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
};
