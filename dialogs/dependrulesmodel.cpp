/*
 * Translates between an analysis's two rule codes and the dialog's three choices, and copies the
 * numbers that go with them. From() reads the numbers of all rule kinds, so each row opens filled;
 * To() writes the codes first and then just the numbers those codes use. The chosen-functions take
 * and return choices by value and keep a basic rule from standing beside a run rule.
 */
#include "dialogs/dependrulesmodel.h"

namespace {

// Codes that are no loss rule, win rules included, give 0.
int LossChoiceOfCode(int code) {
  switch (code) {
    case kRuleSkipAfterLosses: return 1;
    case kRuleUnitsAfterLosses: return 2;
    case kRulePercentAfterLosses: return 3;
    case kRuleAddUnitsAfterLosses: return 4;
    default: return 0;
  }
}

int LossCodeOfChoice(int choice) {
  static constexpr int kCodes[] = {kRuleNone, kRuleSkipAfterLosses, kRuleUnitsAfterLosses, kRulePercentAfterLosses,
                                   kRuleAddUnitsAfterLosses};
  return choice >= 0 && choice <= 4 ? kCodes[choice] : kRuleNone;
}

}  // namespace

// The first code decides. A basic rule ignores the second code; a win rule takes its loss row from
// the second.
DependChoices ChoicesFromRules(int first, int second) {
  switch (first) {
    case kRulePositiveDependency: return {1, 0, 0};
    case kRuleNegativeDependency: return {2, 0, 0};
    case kRuleSkipAfterWins: return {0, 1, LossChoiceOfCode(second)};
    case kRuleUnitsAfterWins: return {0, 2, LossChoiceOfCode(second)};
    case kRulePercentAfterWins: return {0, 3, LossChoiceOfCode(second)};
    // A loss rule standing alone sits in the first code, so the second is not looked at here: skip
    // after losses as first code gives {0, 0, 1}.
    default: return {0, 0, LossChoiceOfCode(first)};
  }
}

// The inverse packing: {0, 2, 4} becomes units after wins, then add units after losses, while {0,
// 0, 4} puts the add rule first and leaves 0 second.
DependRules RulesFromChoices(const DependChoices& c) {
  // The choice's number itself serves as the rule code, and any run rows are disregarded.
  if (c.basic == 1 || c.basic == 2) return {c.basic, 0};
  static constexpr int kWinCodes[] = {kRuleNone, kRuleSkipAfterWins, kRuleUnitsAfterWins, kRulePercentAfterWins};
  if (c.win >= 1 && c.win <= 3) return {kWinCodes[c.win], LossCodeOfChoice(c.loss)};
  return {LossCodeOfChoice(c.loss), 0};
}

DependFields DependFields::From(const Analysis& a) {
  DependFields f;
  f.choices = ChoicesFromRules(a.m_winRule, a.m_lossRule);
  f.winSkipN = a.m_skipWinsCount;
  f.winSkipM = a.m_skipWinsTrades;
  f.winUnitsN = a.m_unitsWinsCount;
  // The direction fields carry the analysis's decrease flags unchanged.
  f.winUnitsDirection = a.m_unitsWinsDecrease;
  f.winUnitsK = a.m_unitsWinsUnits;
  f.winPctN = a.m_pctWinsCount;
  f.winPctDirection = a.m_pctWinsDecrease;
  f.winPctX = a.m_pctWinsPercent;
  f.lossSkipN = a.m_skipLossesCount;
  f.lossSkipM = a.m_skipLossesTrades;
  f.lossUnitsN = a.m_unitsLossesCount;
  f.lossUnitsDirection = a.m_unitsLossesDecrease;
  f.lossUnitsK = a.m_unitsLossesUnits;
  f.lossPctN = a.m_pctLossesCount;
  f.lossPctDirection = a.m_pctLossesDecrease;
  f.lossPctX = a.m_pctLossesPercent;
  f.lossAddN = a.m_addLossesCount;
  f.lossAddK = a.m_addLossesUnits;
  return f;
}

DependValues DependValues::From(const Analysis& a, int ignoreMemberRules) {
  DependValues v;
  v.fields = DependFields::From(a);
  // Any nonzero switch becomes 1. DependFields::From() leaves this field 0, as the analysis does
  // not supply it.
  v.fields.deactivate = ignoreMemberRules ? 1 : 0;
  v.unitsWord = DependUnitsWord(a);
  return v;
}

// Numbers typed into rows not chosen are dropped, and the analysis keeps its earlier ones. The
// deactivate switch is not written here; the caller has to take it from the fields.
void DependFields::To(Analysis& a) const {
  const DependRules rules = RulesFromChoices(choices);
  a.m_winRule = rules.first;
  a.m_lossRule = rules.second;
  // Both codes go through one switch because a loss rule may stand in either place.
  for (int code : {rules.first, rules.second}) {
    switch (code) {
      case kRuleSkipAfterWins:
        a.m_skipWinsCount = winSkipN;
        a.m_skipWinsTrades = winSkipM;
        break;
      case kRuleUnitsAfterWins:
        a.m_unitsWinsCount = winUnitsN;
        a.m_unitsWinsDecrease = winUnitsDirection;
        a.m_unitsWinsUnits = winUnitsK;
        break;
      case kRulePercentAfterWins:
        a.m_pctWinsCount = winPctN;
        a.m_pctWinsDecrease = winPctDirection;
        a.m_pctWinsPercent = winPctX;
        break;
      case kRuleSkipAfterLosses:
        a.m_skipLossesCount = lossSkipN;
        a.m_skipLossesTrades = lossSkipM;
        break;
      case kRuleUnitsAfterLosses:
        a.m_unitsLossesCount = lossUnitsN;
        a.m_unitsLossesDecrease = lossUnitsDirection;
        a.m_unitsLossesUnits = lossUnitsK;
        break;
      case kRulePercentAfterLosses:
        a.m_pctLossesCount = lossPctN;
        a.m_pctLossesDecrease = lossPctDirection;
        a.m_pctLossesPercent = lossPctX;
        break;
      case kRuleAddUnitsAfterLosses:
        a.m_addLossesCount = lossAddN;
        a.m_addLossesUnits = lossAddK;
        break;
      default:
        break;
    }
  }
}

// Choosing 0 leaves the run rows alone; 1 turns {0, 2, 4} into {1, 0, 0}.
DependChoices BasicChosen(DependChoices c, int basic) {
  c.basic = basic;
  if (basic != 0) c.win = c.loss = 0;
  return c;
}

// The loss row is kept, so rules after wins and after losses can be combined.
DependChoices WinRowChosen(DependChoices c, int row) {
  c.basic = 0;
  c.win = row;
  return c;
}

DependChoices LossRowChosen(DependChoices c, int row) {
  c.basic = 0;
  c.loss = row;
  return c;
}

// Sizing in units is tested first, so the vehicle matters only without it.
const char* DependUnitsWord(const Analysis& a) {
  if (a.m_tradeInUnits) return "units";
  return a.m_vehicle == 1 ? "shares" : "contracts";
}
