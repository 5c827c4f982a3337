// Size of the next trade of a market system: the trade is placed after the last position and
// sized as the equity pass would size it, with the rules and the fixed-ratio state the last
// pass left. The question leaves that state unchanged, so asking again gives the same answer.
#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingmath.h"

int MarketSystem::CalcNextTradeSize(double unitRisk, double equity, double nextEntryPrice,
                                    double nextAtr, double& margin) {
  const Analysis& a = m_analysis;
  const int n = m_sequence.m_orderLength;
  const int method = a.m_sizingMethod;
  const double start = a.m_startingEquity;

  double p1 = 0, p2 = 0, p3 = 0;
  int notSized = 0;
  int code = 0;
  int levelReached = 0;
  double raw = 0;
  const SizingState saved = SaveSizingState();
  if (n >= 1) {
    const int curveRule = a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn ? 1 : 0;
    GetSizingParams(n, method, p1, p2, p3, notSized);
    raw = CalcPositionSize({.position = n,
                            .lastExitPosition = n - 1,
                            .method = method,
                            .unitRisk = unitRisk,
                            .equity = equity,
                            .equityCurveRule = curveRule != 0,
                            .dependencyRule = true,
                            .notSized = notSized,
                            .p1 = p1,
                            .p2 = p2,
                            .p3 = p3,
                            .startingEquity = start,
                            .nextEntryPrice = nextEntryPrice,
                            .nextAtr = nextAtr},
                           levelReached, code);
  } else {
    GetSizingParams(0, method, p1, p2, p3, notSized);
    if (method == kSizingFixedRatio) InitFixedRatio(start, p1, p2, p3);
    raw = CalcPositionSize({.position = 0,
                            .lastExitPosition = 0,
                            .method = method,
                            .unitRisk = unitRisk,
                            .equity = equity,
                            .notSized = notSized,
                            .p1 = p1,
                            .p2 = p2,
                            .p3 = p3,
                            .startingEquity = start,
                            .nextEntryPrice = nextEntryPrice,
                            .nextAtr = nextAtr},
                           levelReached, code);
  }

  RestoreSizingState(saved);
  int size = SaturatingTrunc(raw);
  margin = 0;
  if (size == 0) return 0;
  double committed = 0;
  margin = MarginForEntry(committed, n >= 1 ? n : 0, equity, size, nextEntryPrice);
  return size;
}
