// Size of the next trade of a market system: the trade is placed after the last position and
// sized as the equity pass would size it, with the rules, the fixed-ratio state and the fixed
// size's level the last pass left. The question leaves that state unchanged, so asking again
// gives the same answer.
#include <cmath>

#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingmath.h"

LastTradeInputs MarketSystem::LastTradeInputsOf() const {
  LastTradeInputs in;
  const int index = Order().SizingTradeIndex(m_sequence.m_orderLength);
  if (index < 0 || Order().TradeAtIndex(index) == nullptr) return in;
  // The risk of one share or contract, not of the trade's whole stated size: the engine sizes
  // the next trade from the risk per share or contract.
  in.unitRisk = std::fabs(GetTradeValues(index, 0.0).unitRisk);
  in.entryPrice = m_sequence.GetConvertedEntryPrice(index);
  const Trade& t = *Order().TradeAtIndex(index);
  in.atr = std::fabs(t.m_atr * t.m_conversionFactor);
  return in;
}

int MarketSystem::CalcNextTradeSize(double unitRisk, double equity, double nextEntryPrice,
                                    double nextAtr, double& margin) {
  const Analysis& a = m_analysis;
  const int n = m_sequence.m_orderLength;
  const int method = a.m_sizingMethod;
  const double start = a.m_startingEquity;

  double p1 = 0, p2 = 0, p3 = 0;
  int notSized = 0;
  int code = 0;
  const SizingState saved = SaveSizingState();
  // After the last position, with the rules; without positions, as the first trade of a pass,
  // whose fixed-ratio state starts afresh.
  const bool afterLast = n >= 1;
  // A level reached at an earlier entry keeps the method's size even when the equity has
  // fallen back below it since.
  int levelReached = afterLast ? saved.levelReached : 0;
  const int position = afterLast ? n : 0;
  const bool curveRule = afterLast && (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn);
  GetSizingParams(position, method, p1, p2, p3, notSized);
  if (!afterLast && method == kSizingFixedRatio) InitFixedRatio(start, p1, p2, p3);
  const double raw = CalcPositionSize({.position = position,
                                       .lastExitPosition = afterLast ? n - 1 : 0,
                                       .method = method,
                                       .unitRisk = unitRisk,
                                       .equity = equity,
                                       .equityCurveRule = curveRule,
                                       .dependencyRule = afterLast,
                                       .notSized = notSized,
                                       .p1 = p1,
                                       .p2 = p2,
                                       .p3 = p3,
                                       .startingEquity = start,
                                       .nextEntryPrice = nextEntryPrice,
                                       .nextAtr = nextAtr},
                                      levelReached, code);

  RestoreSizingState(saved);
  int size = SaturatingTrunc(raw);
  margin = 0;
  if (size == 0) return 0;
  double committed = 0;
  margin = MarginForEntry(committed, n >= 1 ? n : 0, equity, size, nextEntryPrice);
  return size;
}
