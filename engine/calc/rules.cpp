// Money-management rules that change the size the sizing method gives: the equity-curve
// crossover rule and the trade-dependency rules.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "engine/calc/marketsystem.h"

namespace {

// The equity after each closed trade among the first `count` points of `curve` (1-based,
// [0] the start) and, for each point, the last trade point at or before it. A cost or a flow
// moves the equity the next trade's point shows but is no point of its own: an average of N
// points spans N trades whatever records stand between them.
template <class ClosesTrade>
void GatherTradePoints(const std::vector<double>& curve, int count, ClosesTrade closesTrade,
                       std::vector<double>& points, std::vector<std::int32_t>& at) {
  points.assign(1, curve[0]);
  at.assign(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    if (closesTrade(i)) points.push_back(curve[static_cast<std::size_t>(i) + 1]);
    at[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(points.size()) - 2;
  }
}

}  // namespace

// A pass over another curve, such as a portfolio member's, calls this after filling
// firstPassEquity, and ReleaseFirstPassAverage when done.
void MarketSystem::PrepareFirstPassAverage(int pointCount) {
  PrepareFirstPassAverage(pointCount, [this](int position) { return !IsNonRegularWithinOrder(position); });
}

void MarketSystem::PrepareFirstPassAverage(int pointCount, const std::function<bool(int)>& closesTrade) {
  const int available = static_cast<int>(m_curve.firstPassEquity.size()) - 1;
  const int count = std::min(pointCount, available);
  if (count <= 0) {
    ReleaseFirstPassAverage();
    return;
  }
  GatherTradePoints(m_curve.firstPassEquity, count, closesTrade, m_pass.m_tradePointEquity, m_pass.m_tradePointAt);
  m_pass.m_firstPassAverage =
      ComputeMovingAverageCurve(m_analysis.m_maType, m_pass.m_tradePointEquity.data(),
                                static_cast<int>(m_pass.m_tradePointEquity.size()) - 1, m_analysis.m_maLength);
  m_pass.m_firstPassAverageReady = true;
}

void MarketSystem::ReleaseFirstPassAverage() { m_pass.m_firstPassAverageReady = false; }

void MarketSystem::ApplyEquityCurveRule(int lastExitPosition, double rawSize, double& adjustment,
                                        int& notSized) const {
  const Analysis& a = m_analysis;
  const int i = std::min(lastExitPosition, m_sequence.m_orderLength - 1);
  if (i < 0 || i + 1 >= static_cast<int>(m_curve.firstPassEquity.size())) return;

  double average = 0, equity = 0;
  if (m_pass.m_firstPassAverageReady && i < static_cast<int>(m_pass.m_tradePointAt.size())) {
    const int k = m_pass.m_tradePointAt[static_cast<std::size_t>(i)];
    if (k < 0 || !m_pass.m_firstPassAverage.has[static_cast<std::size_t>(k)]) return;
    average = m_pass.m_firstPassAverage.values[static_cast<std::size_t>(k)];
    equity = m_pass.m_tradePointEquity[static_cast<std::size_t>(k) + 1];
  } else {
    std::vector<double> points;
    std::vector<std::int32_t> at;
    GatherTradePoints(m_curve.firstPassEquity, i + 1,
                      [this](int position) { return !IsNonRegularWithinOrder(position); }, points, at);
    const int k = at[static_cast<std::size_t>(i)];
    if (k < 0 || !MovingAverageAt(a.m_maType, points.data(), k, a.m_maLength, average)) return;
    equity = points[static_cast<std::size_t>(k) + 1];
  }

  const bool above = average < equity;
  const bool below = equity < average;

  if (a.m_eqStopOn) {
    if (a.m_eqStopBelow ? below : above) notSized = 1;
    return;
  }
  if (a.m_eqIncreaseOn && (a.m_eqIncreaseBelow ? below : above))
    adjustment = rawSize * a.m_eqIncreasePct / 100;
  // The decrease side flag counts the other way round: 1 means above.
  if (a.m_eqDecreaseOn && (a.m_eqDecreaseAbove ? above : below))
    adjustment = rawSize * a.m_eqDecreasePct / -100;
}

void MarketSystem::ApplyDependencyRule(int lastExitPosition, double rawSize, double& adjustment,
                                       int& notSized) {
  if (m_analysis.m_winRule == kRuleNone && m_analysis.m_lossRule == kRuleNone) return;
  if (lastExitPosition < 0 || lastExitPosition >= m_sequence.m_orderLength ||
      lastExitPosition >= static_cast<int>(m_curve.streak.size()))
    return;
  const Analysis& a = m_analysis;
  const int last = lastExitPosition;
  const int s = m_curve.streak[static_cast<std::size_t>(last)];
  const int units = a.m_tradeInUnits && a.m_unitSize > 0 ? a.m_unitSize : 1;
  // A loss run of at least `count`: s <= -count, in 64 bits so that any stored count negates.
  const auto lossRunOf = [](int streak, std::int32_t count) {
    return streak <= -static_cast<std::int64_t>(count);
  };

  // Skips the next `trades` trades after a run that `ended(streak)` recognises: each entry
  // looks back over the last `trades` closed trades. A cost or a flow standing among them only
  // repeats the streak of the trade before it and is passed over, so it does not cut the look
  // back short.
  const auto skipAfterRun = [&](int trades, auto ended) {
    for (int q = last, seen = 0; seen < trades && q >= 0; --q) {
      if (IsNonRegularWithinOrder(q)) continue;
      ++seen;
      if (ended(m_curve.streak[static_cast<std::size_t>(q)])) {
        notSized = 1;
        return;
      }
    }
  };
  const auto percentOf = [&](int decrease, double percent) {
    return decrease == 0 ? std::max(percent, -100.0) * rawSize / 100
                         : std::min(percent, 100.0) * rawSize / -100;
  };

  const auto apply = [&](int rule) {
    switch (rule) {
      case kRulePositiveDependency:
        if (s < 0) notSized = 1;
        break;
      case kRuleNegativeDependency:
        if (s > 0) notSized = 1;
        break;
      case kRuleSkipAfterWins: {
        const int n = a.m_skipWinsCount;
        skipAfterRun(a.m_skipWinsTrades, [n](int streak) { return streak >= n; });
        break;
      }
      case kRuleSkipAfterLosses: {
        const std::int32_t n = a.m_skipLossesCount;
        skipAfterRun(a.m_skipLossesTrades, [&](int streak) { return lossRunOf(streak, n); });
        break;
      }
      case kRuleUnitsAfterWins:
        if (s >= a.m_unitsWinsCount) {
          const double k = static_cast<double>(a.m_unitsWinsUnits) * units;
          adjustment = a.m_unitsWinsDecrease == 1 ? -k : k;
        }
        break;
      case kRulePercentAfterWins:
        if (s >= a.m_pctWinsCount) adjustment = percentOf(a.m_pctWinsDecrease, a.m_pctWinsPercent);
        break;
      case kRuleUnitsAfterLosses:
        if (lossRunOf(s, a.m_unitsLossesCount)) {
          const double k = static_cast<double>(a.m_unitsLossesUnits) * units;
          adjustment = a.m_unitsLossesDecrease == 1 ? -k : k;
        }
        break;
      case kRulePercentAfterLosses:
        if (lossRunOf(s, a.m_pctLossesCount))
          adjustment = percentOf(a.m_pctLossesDecrease, a.m_pctLossesPercent);
        break;
      case kRuleAddUnitsAfterLosses: {
        const std::int64_t k = static_cast<std::int64_t>(a.m_addLossesUnits) * units;
        std::int64_t added = m_pass.m_sizing.addedUnits;
        if (lossRunOf(s, a.m_addLossesCount)) {
          added += k;
        } else if (s > 0) {
          added -= k;
        }
        added = std::clamp<std::int64_t>(added, 0, std::numeric_limits<std::int32_t>::max());
        m_pass.m_sizing.addedUnits = static_cast<std::int32_t>(added);
        adjustment = m_pass.m_sizing.addedUnits;
        break;
      }
      default:
        break;
    }
  };

  apply(a.m_winRule);
  // The loss slot offers only the rules about losing runs.
  switch (a.m_lossRule) {
    case kRuleSkipAfterLosses:
    case kRuleUnitsAfterLosses:
    case kRulePercentAfterLosses:
    case kRuleAddUnitsAfterLosses:
      apply(a.m_lossRule);
      break;
    default:
      break;
  }
}
