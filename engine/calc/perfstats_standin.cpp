// Stand-in for the statistics pass until it is built: the equity pass ends by calling it, and
// the records must at least be cleared so that no stale figures survive a recalculation.
#include "engine/calc/marketsystem.h"

void MarketSystem::CalcPerfStats(int /*withDirections*/) {
  m_analysis.m_statsAll.Reset();
  m_analysis.m_statsLong.Reset();
  m_analysis.m_statsShort.Reset();
}
