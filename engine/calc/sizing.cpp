// How many units each trade gets: the parameters of the sizing method, the method's formula
// with its limits, the fixed-ratio state machine and the margin limit.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/calc/marketsystem.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/sizingmath.h"

namespace {

void UserParams(const Analysis& a, double& p1, double& p2, double& p3) {
  const std::array<double, 3> t = a.GetMethodParams(a.m_sizingMethod);
  p1 = t[0];
  p2 = t[1];
  p3 = t[2];
}

// The per-trade parameter of a sliding-window record; kNoWindowParam outside the array.
double WindowParam(const std::vector<double>& values, int index) {
  if (index < 0 || index >= static_cast<int>(values.size())) return kNoWindowParam;
  return values[static_cast<std::size_t>(index)];
}

}  // namespace

void MarketSystem::SizingParamsInRecords(int position, int method, double& p1, double& p2,
                                         double& p3, int& notSized) const {
  if (IsNonRegularWithinOrder(position)) {
    notSized = 1;
    p1 = p2 = p3 = 0;
    return;
  }
  RegularSizingParams(position, method, p1, p2, p3, notSized);
}

bool MarketSystem::RegularSizingParams(int position, int method, double& p1, double& p2,
                                       double& p3, int& notSized) const {
  notSized = 0;
  const Analysis& a = m_analysis;
  UserParams(a, p1, p2, p3);
  if (method < 0 || method >= kSizingMethodCount) return false;

  const OptimData& window = a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + method)];
  if (a.m_useSlidingWindow && window.m_valid) {
    p2 = window.m_optimalParam2;
    p3 = window.m_optimalParam3;
    const std::vector<double>& perTrade =
        a.m_inSample ? window.m_inSampleParam : window.m_outOfSampleParam;
    if (perTrade.empty()) return true;
    // The arrays belong to the trades of the range (entry 0 is its first trade), so a trade
    // keeps the parameter its window gave it whatever position a reordering puts it at.
    const int index = WindowIndex(position);
    const double value = WindowParam(perTrade, index);
    if (value != kNoWindowParam) {
      p1 = value;
      return true;
    }
    notSized = 1;
    const double inSample = WindowParam(window.m_inSampleParam, index);
    if (inSample != kNoWindowParam) p1 = inSample;
    return true;
  }
  const OptimData& best = a.m_optimData[static_cast<std::size_t>(method)];
  if (a.m_useOptimalParams && best.m_valid) {
    p1 = best.m_optimalParam1;
    p2 = best.m_optimalParam2;
    p3 = best.m_optimalParam3;
  }
  return false;
}

int MarketSystem::WindowIndex(int position) const {
  const int t = Order().SizingTradeIndex(position);
  return t < 0 ? -1 : t - m_sequence.m_firstTrade;
}

double MarketSystem::EntryValueInRecords(int position, double nextEntryPrice) const {
  if (position > m_sequence.m_orderLength - 1) return nextEntryPrice;
  return m_sequence.GetConvertedEntryPrice(Order().TradeIndexAt(position));
}

void MarketSystem::InitFixedRatio(double startingEquity, double p1, double p2, double p3) {
  FixedRatioStart(m_pass.m_sizing, startingEquity, p1, p2, p3);
}

void FixedRatioStart(SizingState& state, double startingEquity, double p1, double p2, double p3) {
  state.ratioUpLevel = startingEquity + p1 * p2;
  state.ratioSize = SaturatingTrunc(p2);
  state.ratioDownLevel = state.ratioUpLevel - p1 * p2 * p3;
}

double MarketSystem::FixedRatioSize(double equity, double p1, double p2, double p3) {
  const Analysis& a = m_analysis;
  const bool unitsApply = a.m_tradeInUnits && a.m_unitSize > 0;
  return FixedRatioStep(m_pass.m_sizing, equity, p1, p2, p3, unitsApply ? a.m_maxSize / a.m_unitSize : a.m_maxSize);
}

double FixedRatioStep(SizingState& state, double equity, double p1, double p2, double p3, std::int32_t limit) {
  const double d = p1 < 0.01 ? 0.01 : p1;
  const double f = p3 == 0 ? 1.0 : p3;

  double s = state.ratioSize;
  int direction = 0;
  bool done = false;
  // One direction per trade: the size climbs while equity is at or above the next level, or
  // falls while it is at or below the level of a step back, never below the initial size.
  while ((equity >= state.ratioUpLevel || equity <= state.ratioDownLevel) && !done && s >= p2 &&
         state.ratioSize <= limit) {
    if (equity >= state.ratioUpLevel) {
      if (direction == -1) {
        done = true;
        state.ratioSize = SaturatingTrunc(s);
      } else {
        direction = 1;
        s = static_cast<double>(state.ratioSize) + 1;
        state.ratioSize = SaturatingTrunc(s);
        state.ratioUpLevel += s * d;
        state.ratioDownLevel = state.ratioUpLevel - s * d * f;
      }
    } else {
      if (direction == 1) {
        done = true;
        state.ratioSize = SaturatingTrunc(s);
      } else {
        direction = -1;
        const double lower = std::max(static_cast<double>(state.ratioSize) - 1, p2);
        if (state.ratioSize > lower) {
          state.ratioUpLevel -= state.ratioSize * d;
          state.ratioSize = SaturatingTrunc(lower);
          state.ratioDownLevel = state.ratioUpLevel - lower * d * f;
          s = lower;
        } else {
          done = true;
          state.ratioSize = SaturatingTrunc(lower);
          s = lower;
        }
      }
    }
    // A size at the int32 ceiling cannot grow further; stop rather than wrap.
    if (state.ratioSize == std::numeric_limits<std::int32_t>::max()) break;
  }
  return s;
}

double MarketSystem::CalcPositionSize(const SizingQuestion& q, int& levelReached, int& code) {
  return WithSizingMethod(q.method, [&](auto m) {
    return PositionSizeOf<decltype(m)::value>(q, levelReached, code);
  });
}

double MarketSystem::ApplyMarginLimit(double& committedMargin, int position, double equity,
                                      int& size, double nextEntryPrice,
                                      double& marginPerUnit) const {
  return MarginTerms(m_analysis).Book(EntryValue(position, nextEntryPrice), equity,
                                      committedMargin, size, marginPerUnit);
}
