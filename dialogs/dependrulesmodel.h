#pragma once
// The rules of the dependency-rule dialogs without their widgets: the analysis's two rule codes
// as the dialog's three choices and back, the numbers of every rule kind, and the events that
// keep the basic rule and the run rules apart.
#include <cstdint>
#include <string>

#include "engine/model/analysis.h"
#include "platform/fieldrange.h"

struct DependChoices {
  std::int32_t basic = 0;  // 0 none, 1 positive, 2 negative
  std::int32_t win = 0;    // 0 none, 1 skip, 2 units, 3 percent
  std::int32_t loss = 0;   // 0 none, 1 skip, 2 units, 3 percent, 4 add
  bool operator==(const DependChoices&) const = default;
};

DependChoices ChoicesFromRules(int first, int second);
// {first, second}
struct DependRules {
  std::int32_t first = 0, second = 0;
  bool operator==(const DependRules&) const = default;
};
DependRules RulesFromChoices(const DependChoices& c);

// Every field of the dialogs.
struct DependFields {
  DependChoices choices;
  std::int32_t winSkipN = 0, winSkipM = 0;
  std::int32_t winUnitsN = 0, winUnitsDirection = 0, winUnitsK = 0;
  std::int32_t winPctN = 0, winPctDirection = 0;
  double winPctX = 0;
  std::int32_t lossSkipN = 0, lossSkipM = 0;
  std::int32_t lossUnitsN = 0, lossUnitsDirection = 0, lossUnitsK = 0;
  std::int32_t lossPctN = 0, lossPctDirection = 0;
  double lossPctX = 0;
  std::int32_t lossAddN = 0, lossAddK = 0;
  std::int32_t deactivate = 0;  // the portfolio dialog only

  // Every run length and trade count of the rules (the N and M of skip, units, percent and add).
  static constexpr platform::IntRange kCountRange{0, 100000};

  static DependFields From(const Analysis& a);
  // The rule codes, and the numbers of the rules in use only; results are not touched.
  void To(Analysis& a) const;
};

// What "Dependency Rules" opens with: the fields (for a portfolio, with its switch of the
// members' own rules) and the units word its rows show.
struct DependValues {
  DependFields fields;
  std::string unitsWord;
  static DependValues From(const Analysis& a, int ignoreMemberRules = 0);
};

// User events: a basic radio clicked (1 or 2; 0 has no rule), a run row's radio clicked or one
// of its numbers typed (row 1 to 3 for wins, 1 to 4 for losses).
DependChoices BasicChosen(DependChoices c, int basic);
DependChoices WinRowChosen(DependChoices c, int row);
DependChoices LossRowChosen(DependChoices c, int row);

// "units" when the analysis sizes in units, else "shares" or "contracts".
const char* DependUnitsWord(const Analysis& a);
