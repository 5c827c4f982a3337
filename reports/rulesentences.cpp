// The sentences of the equity-curve and dependency rules of a market system (for a portfolio,
// of its combined system), as report markup lines.
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "engine/model/localenumber.h"
#include "reports/marketsystemreports.h"

namespace {

// A percentage in the locale's number form with its own decimals.
std::string localePercent(double value, LCID lcid) {
  return FormatLocaleNumber(value, 0, 1, lcid) + "%";
}

const char* sizeWord(int decrease) { return decrease == 0 ? "increase" : "decrease"; }

// "After %d <wins|losses> in a row, " as every resize and skip sentence begins.
std::string afterRun(int count, const char* what) {
  std::string s = "After ";
  AppendInt(s, count);
  s += ' ';
  s += what;
  s += " in a row, ";
  return s;
}

// The sentence of one dependency rule code; empty for codes without one.
std::string dependencySentence(int code, const DependencyRuleSettings& r, const char* unit,
                               LCID lcid) {
  std::string s;
  switch (code) {
    case kRulePositiveDependency:
      return "Positive dependency. Skip trades after a loss until a win.";
    case kRuleNegativeDependency:
      return "Negative dependency. Skip next trade after win; take next trade after loss.";
    case kRuleSkipAfterWins:
    case kRuleSkipAfterLosses: {
      const bool wins = code == kRuleSkipAfterWins;
      s = afterRun(wins ? r.m_skipWinsCount : r.m_skipLossesCount, wins ? "wins" : "losses");
      s += "skip next ";
      AppendInt(s, wins ? r.m_skipWinsTrades : r.m_skipLossesTrades);
      s += " trades.";
      return s;
    }
    case kRuleUnitsAfterWins:
    case kRuleUnitsAfterLosses: {
      const bool wins = code == kRuleUnitsAfterWins;
      s = afterRun(wins ? r.m_unitsWinsCount : r.m_unitsLossesCount, wins ? "wins" : "losses");
      s += sizeWord(wins ? r.m_unitsWinsDecrease : r.m_unitsLossesDecrease);
      s += " position size ";
      AppendInt(s, wins ? r.m_unitsWinsUnits : r.m_unitsLossesUnits);
      s += ' ';
      s += unit;
      s += " on next trade.";
      return s;
    }
    case kRulePercentAfterWins:
    case kRulePercentAfterLosses: {
      const bool wins = code == kRulePercentAfterWins;
      s = afterRun(wins ? r.m_pctWinsCount : r.m_pctLossesCount, wins ? "wins" : "losses");
      s += sizeWord(wins ? r.m_pctWinsDecrease : r.m_pctLossesDecrease);
      s += " position size ";
      s += localePercent(wins ? r.m_pctWinsPercent : r.m_pctLossesPercent, lcid);
      s += " on next trade.";
      return s;
    }
    case kRuleAddUnitsAfterLosses:
      s = afterRun(r.m_addLossesCount, "losses");
      s += "add ";
      AppendInt(s, r.m_addLossesUnits);
      s += ' ';
      s += unit;
      s += " after each loss until a win.";
      return s;
    default:
      return s;
  }
}

}  // namespace

void DescribeEquityCurveRule(ReportMarkup& lines, const MarketSystem& ms,
                             const EquityCurveRuleSettings& r) {
  const std::size_t before = lines.size();
  if (r.m_eqStopOn)
    lines.push_back(std::string("Stop trading when equity crosses ") +
                    (r.m_eqStopBelow == 0 ? "above" : "below") +
                    " moving average; resume on cross back.");
  if (r.m_eqIncreaseOn)
    lines.push_back("Increase position size " + localePercent(r.m_eqIncreasePct, ms.m_info.displayLcid) +
                    " when equity crosses " + (r.m_eqIncreaseBelow == 0 ? "above" : "below") +
                    " moving average.");
  // The decrease direction flag reads the other way round: 0 is a cross below.
  if (r.m_eqDecreaseOn)
    lines.push_back("Decrease position size " + localePercent(r.m_eqDecreasePct, ms.m_info.displayLcid) +
                    " when equity crosses " + (r.m_eqDecreaseAbove == 0 ? "below" : "above") +
                    " moving average.");
  if (lines.size() > before)
    lines.push_back("Length of moving average of equity curve: " + FormatInt(r.m_maLength) +
                    " trades");
}

void DescribeDependencyRules(ReportMarkup& lines, const MarketSystem& ms,
                             const DependencyRuleSettings& r, int tradeInUnits) {
  const char* unit = ms.m_info.isCombined           ? "shrs/cntrs"
                     : tradeInUnits            ? "units"
                     : ms.m_analysis.m_vehicle ? "shares"
                                               : "contracts";
  std::string first = dependencySentence(r.m_winRule, r, unit, ms.m_info.displayLcid);
  if (!first.empty()) lines.push_back(std::move(first));
  const int second = r.m_lossRule;
  if (second == kRuleSkipAfterLosses || second == kRuleUnitsAfterLosses ||
      second == kRulePercentAfterLosses || second == kRuleAddUnitsAfterLosses)
    lines.push_back(dependencySentence(second, r, unit, ms.m_info.displayLcid));
}

