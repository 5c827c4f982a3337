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

// A count and its noun, which agrees with it: "1 win", "3 wins".
struct Noun {
  const char* one;
  const char* many;
};
constexpr Noun kWins{"win", "wins"};
constexpr Noun kLosses{"loss", "losses"};
constexpr Noun kTrades{"trade", "trades"};

std::string counted(int count, Noun noun) {
  std::string s;
  AppendInt(s, count);
  s += ' ';
  s += count == 1 ? noun.one : noun.many;
  return s;
}

// "After %d <wins|losses> in a row, " as every resize and skip sentence begins.
std::string afterRun(int count, Noun what) { return "After " + counted(count, what) + " in a row, "; }

// The sentence of one dependency rule code; empty for codes without one.
std::string dependencySentence(int code, const DependencyRuleSettings& r, Noun unit, LCID lcid) {
  std::string s;
  switch (code) {
    case kRulePositiveDependency:
      return "Positive dependency. Skip trades after a loss until a win.";
    case kRuleNegativeDependency:
      return "Negative dependency. Skip next trade after win; take next trade after loss.";
    case kRuleSkipAfterWins:
    case kRuleSkipAfterLosses: {
      const bool wins = code == kRuleSkipAfterWins;
      const int skipped = wins ? r.m_skipWinsTrades : r.m_skipLossesTrades;
      s = afterRun(wins ? r.m_skipWinsCount : r.m_skipLossesCount, wins ? kWins : kLosses);
      // One trade reads as the negative dependency's "skip next trade".
      s += skipped == 1 ? "skip next trade." : "skip next " + counted(skipped, kTrades) + ".";
      return s;
    }
    case kRuleUnitsAfterWins:
    case kRuleUnitsAfterLosses: {
      const bool wins = code == kRuleUnitsAfterWins;
      s = afterRun(wins ? r.m_unitsWinsCount : r.m_unitsLossesCount, wins ? kWins : kLosses);
      s += sizeWord(wins ? r.m_unitsWinsDecrease : r.m_unitsLossesDecrease);
      s += " position size ";
      s += counted(wins ? r.m_unitsWinsUnits : r.m_unitsLossesUnits, unit);
      s += " on next trade.";
      return s;
    }
    case kRulePercentAfterWins:
    case kRulePercentAfterLosses: {
      const bool wins = code == kRulePercentAfterWins;
      s = afterRun(wins ? r.m_pctWinsCount : r.m_pctLossesCount, wins ? kWins : kLosses);
      s += sizeWord(wins ? r.m_pctWinsDecrease : r.m_pctLossesDecrease);
      s += " position size ";
      s += localePercent(wins ? r.m_pctWinsPercent : r.m_pctLossesPercent, lcid);
      s += " on next trade.";
      return s;
    }
    case kRuleAddUnitsAfterLosses:
      s = afterRun(r.m_addLossesCount, kLosses);
      s += "add ";
      s += counted(r.m_addLossesUnits, unit);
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
    lines.push_back("Length of moving average of equity curve: " + counted(r.m_maLength, kTrades));
}

void DescribeDependencyRules(ReportMarkup& lines, const MarketSystem& ms,
                             const DependencyRuleSettings& r, int tradeInUnits) {
  const Noun unit = ms.m_info.isCombined           ? Noun{"shr/cntr", "shrs/cntrs"}
                    : tradeInUnits            ? Noun{"unit", "units"}
                    : ms.m_analysis.m_vehicle ? Noun{"share", "shares"}
                                              : Noun{"contract", "contracts"};
  std::string first = dependencySentence(r.m_winRule, r, unit, ms.m_info.displayLcid);
  if (!first.empty()) lines.push_back(std::move(first));
  const int second = r.m_lossRule;
  if (second == kRuleSkipAfterLosses || second == kRuleUnitsAfterLosses ||
      second == kRulePercentAfterLosses || second == kRuleAddUnitsAfterLosses)
    lines.push_back(dependencySentence(second, r, unit, ms.m_info.displayLcid));
}

