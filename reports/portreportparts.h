#pragma once
// What the portfolio report sections share: the value forms in a display locale, fixed-point
// text that ignores the process locale, the title of the title lines and a member's sizing row.
#include <array>
#include <cstdint>
#include <string>

#include "platform/localetable.h"

class Analysis;
class MarketSystem;
class Portfolio;
class PortChartFormat;

namespace portreport {

// Money in the locale's currency form with its own decimals.
std::string Money(double value, LCID lcid);
// The locale's plain number form with its own decimals and grouping.
std::string Amount(double value, LCID lcid);
// The locale's plain number form without decimals.
std::string Whole(double value, LCID lcid);
// `digits` significant digits in the locale's form.
std::string Significant(double value, int digits, LCID lcid);
// printf's "%.Nf" with a point whatever the process locale ("nan" for a value that is no number).
std::string Fixed(double value, int decimals);

// The title of a section's title line, ready for the markup: the document title while the
// chart's automatic title is on (the automatic text would name the curve, not the portfolio),
// else the chart title as the user stored it.
std::string SectionTitle(const std::string& documentTitle, const PortChartFormat& chartFormat);

// A member's description for a member table: the description, or the member's path when it
// has none; escaped for the markup.
std::string MemberDescriptionCell(const Portfolio& portfolio, int member);

// The three parameter values a member's sizing row shows for `method`, by the member's
// parameter source: its user values, the values its own file gives its last trade, the
// portfolio optimiser's values, or zeros for a source this program does not know.
std::array<double, 3> MemberRowParams(const Portfolio& portfolio, int member, int method);

// The sizing method name and parameter text of member `member` for `method` and the values,
// in the member's own words (units, shares or contracts) and its own display locale.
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

}  // namespace portreport
