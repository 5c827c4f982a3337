#pragma once
// What the portfolio report sections share: a member's description cell and sizing row, the
// switch of a member's sizing method while its row is written, and the rule block of the
// optimisation and Monte Carlo sections.
#include <array>
#include <cstdint>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/rulesettings.h"
#include "engine/model/reportmarkup.h"

class Portfolio;

namespace portreport {

// A member's description for a member table, escaped for the markup: the description, or the
// member's path when it has none.
std::string MemberDescriptionCell(const Portfolio& portfolio, int member);

// The three parameter values a member's sizing row shows for `method`, by the member's
// parameter source: its user values, the values its own file gives its last trade, the
// portfolio optimiser's values, or zeros for a source this program does not know.
std::array<double, 3> MemberRowParams(const Portfolio& portfolio, int member, int method);

// The sizing method name and parameter text of a member for `method` and the values, in the
// member's own words (units, shares or contracts) and in the portfolio's display locale, as
// every figure of the portfolio's reports reads.
struct MemberSizingText {
  std::string methodName;
  std::string paramText;
};
MemberSizingText DescribeMemberSizing(const Portfolio& portfolio, int member, int method,
                                      const std::array<double, 3>& params);

// Puts a member's current sizing method to `method` for its lifetime and the previous one back
// on every exit. The member's own vocabulary and parameter lookup read the method from its
// settings; the writers take the document read-only and leave it as they found it.
class MemberMethodSwitch {
 public:
  MemberMethodSwitch(const MarketSystem& member, int method);
  ~MemberMethodSwitch();
  MemberMethodSwitch(const MemberMethodSwitch&) = delete;
  MemberMethodSwitch& operator=(const MemberMethodSwitch&) = delete;

 private:
  Analysis& m_analysis;
  std::int32_t m_previous;
};

// The rules a portfolio run was made under, from the optimisation record or the combined
// system's current settings.
struct PortfolioRules {
  int fixedUntilOn = 0;
  int fixedUntilSize = 0;
  double fixedUntilEquity = 0;
  int minSizeOn = 0;
  EquityCurveRuleSettings curve;
  DependencyRuleSettings dependency;
  int ignoreMemberCrossover = 0;
  int ignoreMemberDependency = 0;

  template <class Record>
  static PortfolioRules Of(const Record& r, int ignoreMemberCrossover, int ignoreMemberDependency) {
    return {r.m_fixedUntilOn, r.m_fixedUntilSize, r.m_fixedUntilEquity, r.m_minSizeOn,
            EquityCurveRuleSettings::Of(r), DependencyRuleSettings::Of(r), ignoreMemberCrossover,
            ignoreMemberDependency};
  }
};

// Appends the rule block: a spacer when a rule is in force, the fixed-size and no-skip lines
// with the unit words given, the crossover and dependency sentences of the combined system,
// each followed by its notice when the members' own rules of that kind are switched off.
void AppendPortfolioRuleLines(ReportMarkup& lines, const MarketSystem& combined,
                              const PortfolioRules& rules, const char* unitsWord,
                              const char* unitWord);

}  // namespace portreport
