// The size of every member's next trade, the members sharing the equity and the margin budget
// in member order.
#include <algorithm>

#include "engine/calc/portfolio.h"
#include "engine/calc/sizingmath.h"

double Portfolio::GetNextTradeSizes(std::vector<int>& sizes, const std::vector<double>& unitRisks,
                                    double equity, const std::vector<double>& nextEntryPrices,
                                    const std::vector<double>& nextAtrs,
                                    std::vector<double>& margins, const std::vector<int>& exclude,
                                    double committedMargin) {
  NormaliseMemberArrays();
  const int n = static_cast<int>(m_members.size());
  sizes.assign(static_cast<std::size_t>(n), 0);
  margins.assign(static_cast<std::size_t>(n), 0.0);
  const auto at = [](const auto& values, int i) {
    using T = typename std::decay_t<decltype(values)>::value_type;
    return i >= 0 && i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : T{};
  };

  const int total = m_combined.m_sequence.m_orderLength;
  const double E0 = m_combined.m_analysis.m_startingEquity;
  const bool memberCrossover = MemberCrossoverActive();
  const bool portfolioCrossover = PortfolioCrossoverActive();
  const bool memberDependency = m_ignoreMemberDependency == 0;
  double committed = committedMargin;

  // Sizing steps the members' fixed-ratio states and added units forward; the question must
  // leave them as the last pass left them.
  std::vector<SizingState> saved;
  saved.reserve(static_cast<std::size_t>(n));
  for (const MarketSystem& ms : m_members) saved.push_back(ms.SaveSizingState());
  const SizingState combinedState = m_combined.SaveSizingState();

  // A fixed-ratio member that has traded nothing in the range (none has, before the portfolio's
  // first trade) starts as the portfolio pass starts it at its first entry: the last pass never
  // met it, so its state is not one that pass left.
  for (int j = 0; j < n; ++j) {
    if (m_memberMethod[static_cast<std::size_t>(j)] != kSizingFixedRatio) continue;
    if (total >= 1 && MemberLength(j) > 0) continue;
    double p1, p2, p3;
    int notSized;
    GetMemberParams(j, 0, p1, p2, p3, notSized);
    MarketSystem& ms = m_members[static_cast<std::size_t>(j)];
    const double upLevel = E0 + p1;
    ms.SetFixedRatioLevels(upLevel, upLevel - p1 * p3, SaturatingTrunc(p2));
  }

  for (int j = 0; j < n; ++j) {
    if (at(exclude, j)) continue;
    MarketSystem& ms = m_members[static_cast<std::size_t>(j)];
    const int method = m_memberMethod[static_cast<std::size_t>(j)];
    const int length = MemberLength(j);
    const double unitRisk = at(unitRisks, j);
    const double entryPrice = at(nextEntryPrices, j);
    const double atr = at(nextAtrs, j);
    // After the combined list's last trade the member is asked after its own last position, as its
    // own next trade is: a sliding window's value clamps to the last trade all the same, but a
    // withdrawal or a cost standing last does not make the next trade one that is not sized.
    const int position = total >= 1 ? length : 0;
    double p1, p2, p3;
    int notSized;
    GetMemberParams(j, position, p1, p2, p3, notSized);
    const SizingQuestion question{.position = position,
                                  .lastExitPosition = total >= 1 ? length - 1 : 0,
                                  .method = method,
                                  .unitRisk = unitRisk,
                                  .equity = equity,
                                  .notSized = notSized,
                                  .p1 = p1,
                                  .p2 = p2,
                                  .p3 = p3,
                                  .startingEquity = E0,
                                  .nextEntryPrice = entryPrice,
                                  .nextAtr = atr};
    int size = 0;
    if (total >= 1) {
      SizingQuestion trade = question;
      trade.equityCurveRule = memberCrossover;
      trade.dependencyRule = memberDependency;
      // After the last trade the fixed sizes until a level stand where the last pass left them.
      size = GetTradeSize({.member = j,
                           .trade = trade,
                           .combinedExit = total - 1,
                           .equityCurveRule = portfolioCrossover,
                           .levels = {saved[static_cast<std::size_t>(j)].levelReached, combinedState.levelReached}})
                 .size;
    } else {
      int code = 0;
      int memberLevelReached = 0;
      int portfolioLevelReached = 0;
      const double s = ms.CalcPositionSize(question, memberLevelReached, code);
      size = ApplyPortfolioLimits(j, s, notSized, equity, portfolioLevelReached);
    }
    const double margin = ms.MarginForEntry(committed, total >= 1 ? length : 0, equity, size, entryPrice);
    sizes[static_cast<std::size_t>(j)] = size;
    margins[static_cast<std::size_t>(j)] = margin;
  }
  for (int j = 0; j < n; ++j)
    m_members[static_cast<std::size_t>(j)].RestoreSizingState(saved[static_cast<std::size_t>(j)]);
  m_combined.SetAddedUnits(combinedState.addedUnits);
  return committed;
}
