// Member rows and rule lines shared by the portfolio report sections.
#include "reports/portreportparts.h"

#include <algorithm>

#include "engine/calc/portfolio.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace portreport {

// Falls back from the member's description to its path, then to an empty cell. Both texts are
// escaped because they come from outside the report and could contain characters that read as
// markup. The member index must be valid: only the list of paths is checked for length.
std::string MemberDescriptionCell(const Portfolio& portfolio, int member) {
  const std::size_t i = static_cast<std::size_t>(member);
  const std::string description = portfolio.m_members[i].GetDescription();
  if (!description.empty()) return EscapeMarkup(description);
  if (i < portfolio.m_memberPaths.size()) return EscapeMarkup(portfolio.m_memberPaths[i]);
  return {};
}

// Finds the three parameters to show for a member under the given method, from the place its
// parameter source names. A missing source entry counts as User. For the two stored sources, an
// unknown method or absent sizing data gives zeros, and so does an unrecognised source.
std::array<double, 3> MemberRowParams(const Portfolio& portfolio, int member, int method) {
  const std::size_t i = static_cast<std::size_t>(member);
  const int source = i < portfolio.m_memberParamSource.size() ? portfolio.m_memberParamSource[i]
                                                             : ParameterSource::User;
  const bool known = method >= 0 && method < kSizingMethodCount;
  const PortPSData* data = i < portfolio.m_memberSizing.size() ? &portfolio.m_memberSizing[i] : nullptr;
  // For a negative method this conversion gives a huge index; it is harmless because k is used
  // only after the check of known.
  const std::size_t k = static_cast<std::size_t>(method);
  switch (source) {
    case ParameterSource::User:
      if (!known || !data) return {0, 0, 0};
      return {data->m_userParam1[k], data->m_userParam2[k], data->m_userParam3[k]};
    case ParameterSource::PortfolioOptimization:
      if (!known || !data) return {0, 0, 0};
      return {data->m_optParam1[k], data->m_optParam2[k], data->m_optParam3[k]};
    case ParameterSource::MemberFile: {
      // What the member's own file would use for its next trade, after its last position: a
      // sliding window's value is that of the last trade, a cost or withdrawal standing last
      // does not hide the values of its trades, and a member without trades answers from its
      // base settings.
      const MarketSystem& ms = portfolio.m_members[i];
      // Puts the requested method in force on the member while its parameters are computed; the
      // previous one returns when this block is left.
      MemberMethodSwitch use(ms, method);
      std::array<double, 3> p{};
      int notSized = 0;
      // Positions run from 0 to m_orderLength - 1, so the length itself is the place after the
      // last one: with 12 positions, 12 is passed. The max keeps a negative length from being
      // used. The call demands notSized, but its result is not needed here.
      ms.GetSizingParams(std::max(0, ms.m_sequence.m_orderLength), method, p[0], p[1], p[2], notSized);
      return p;
    }
    default:
      return {0, 0, 0};
  }
}

// The name comes from the method currently set on the member, so the switch has to be in place
// before GetMethodName is called. The returned texts are built before the switch is undone.
// Numbers follow the combined system's locale, so that all rows of a table look alike.
MemberSizingText DescribeMemberSizing(const Portfolio& portfolio, int member, int method,
                                      const std::array<double, 3>& params) {
  const MarketSystem& ms = portfolio.m_members[static_cast<std::size_t>(member)];
  MemberMethodSwitch use(ms, method);
  return {ms.m_analysis.GetMethodName(),
          ms.m_analysis.FormatMethodParams(method, params[0], params[1], params[2],
                                           portfolio.m_combined.m_info.displayLcid)};
}

// Sets another sizing method on a member for the lifetime of this object. The old method is saved
// in the initialiser list, before the body overwrites it. Only a reference to the analysis is
// held, so the member must outlive the switch.
MemberMethodSwitch::MemberMethodSwitch(const MarketSystem& member, int method)
    : m_analysis(const_cast<MarketSystem&>(member).m_analysis), m_previous(member.m_analysis.m_sizingMethod) {
  m_analysis.m_sizingMethod = method;
}

// Restoring in the destructor covers early returns and exceptions as well. Nested switches on one
// member unwind in reverse order and end at the original method.
MemberMethodSwitch::~MemberMethodSwitch() { m_analysis.m_sizingMethod = m_previous; }

// Appends the rule sentences to the report without clearing it. The caller supplies the plural and
// singular unit words, since its sections word them differently.
void AppendPortfolioRuleLines(ReportMarkup& lines, const MarketSystem& combined,
                              const PortfolioRules& rules, const char* unitsWord,
                              const char* unitWord) {
  const EquityCurveRuleSettings& curve = rules.curve;
  // The notices alone bring no spacer: they say what the members do, not what this run did.
  if (rules.fixedUntilOn || rules.minSizeOn || curve.m_eqStopOn || curve.m_eqIncreaseOn ||
      curve.m_eqDecreaseOn || rules.dependency.m_winRule != kRuleNone)
    lines.emplace_back("\\s");
  if (rules.fixedUntilOn)
    lines.push_back("Trade " + std::to_string(rules.fixedUntilSize) + " " + unitsWord +
                    " until equity reaches " + ReportValueText(combined.m_info.displayLcid).Money(rules.fixedUntilEquity));
  if (rules.minSizeOn)
    lines.push_back(std::string("No skipped trades. Trade at least one ") + unitWord + " per trade");
  // The describing functions write to a separate buffer, which is then appended, so the lines
  // already in the report are untouched by them.
  ReportMarkup sentences;
  DescribeEquityCurveRule(sentences, combined, curve);
  lines.insert(lines.end(), sentences.begin(), sentences.end());
  if (rules.ignoreMemberCrossover)
    lines.emplace_back("All crossover rules in individual market system files deactivated");
  // The buffer still holds the equity curve sentences, which must not be appended a second time
  // with the dependency rules.
  sentences.clear();
  DescribeDependencyRules(sentences, combined, rules.dependency, 0);
  lines.insert(lines.end(), sentences.begin(), sentences.end());
  if (rules.ignoreMemberDependency)
    lines.emplace_back("All dependency rules in individual market system files deactivated");
}

}  // namespace portreport
