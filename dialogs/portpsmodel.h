#pragma once
// The rules of a portfolio's "Position Sizing" sheet without its widgets: the member page's
// working method, source and values per member with their row texts, the "Position Sizing
// Method" dialog of one member, the "Set All Position Sizing" dialog, and the write-back into
// the live portfolio at the sheet's OK. The crossover page is the market system's
// (possizemodel.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/possizemodel.h"
#include "engine/calc/portfolio.h"

// "User Selected", "Market System File", "Portfolio Optimization"; "unknown" for other values.
const char* ParameterSourceName(int source);

// The three values member `member` gets for `method` from `source`: its user values, its own
// file's parameters at the last position of its order, or the portfolio optimiser's values;
// zeros for other sources. The member's method is set to `method` for the lookup and put back.
std::array<double, 3> MemberSourceValues(Portfolio& portfolio, int member, int method, int source);

// "Position Sizing Methods": one working entry per member, made when the page opens.
class PortPSMembersModel {
 public:
  // A member is named by its description, or else by its file's name: the rows of members kept
  // in one folder would all read alike by their paths. `path` is the whole path. The values
  // read in the portfolio's display locale, as every figure of the portfolio does.
  struct Row {
    std::string number, name, path, method, source, values;
  };

  // The page opened on the live portfolio, which must outlive the model.
  void Open(Portfolio& portfolio);
  int count() const { return static_cast<int>(method.size()); }
  Row RowText(int member) const;
  // The method dialog's OK for one member: method and source, and the values only for the
  // user's own source.
  void SetMember(int member, int newMethod, int newSource, const std::array<double, 3>& newValues);
  // The sheet's OK: every member's method and source, and the user values of its method for
  // members on their own values. Nothing when the page was never opened.
  void WriteBack(Portfolio& portfolio) const;

  bool opened = false;
  std::vector<std::int32_t> method;
  std::vector<std::int32_t> source;
  std::vector<std::array<double, 3>> values;
  Portfolio* portfolio() const { return m_portfolio; }

 private:
  Portfolio* m_portfolio = nullptr;
};

// "Position Sizing Method" of one member.
class PortPSMethModel {
 public:
  PortPSMethModel(Portfolio& portfolio, int member, int method, int source, const std::array<double, 3>& working);

  // The list selection (-1 for none) or the source changed: the method of the entry with the
  // values of the source; the user's table is never changed by typing.
  void Show();
  void SelectPosition(int listPosition) {
    position = listPosition;
    Show();
  }
  void SelectSource(int parameterSource) {
    source = parameterSource;
    Show();
  }
  bool Visible(int value) const;
  bool ReadOnly(int value) const;
  const Analysis::MethodListItem& item() const { return m_item; }
  int member() const { return m_member; }
  const Portfolio& portfolio() const { return m_portfolio; }

  std::int32_t position = -1;
  std::int32_t method = kSizingUndefined;
  std::int32_t source = 0;
  std::array<double, 3> values{};

 private:
  Portfolio& m_portfolio;
  int m_member;
  std::array<std::array<double, 3>, kSizingMethodCount + 1> m_user{};
  Analysis::MethodListItem m_item;
};

// "Set All Position Sizing".
class PSSetAllModel {
 public:
  // The first member's choices, with each check set when all members agree.
  explicit PSSetAllModel(const PortPSMembersModel& page);

  // The rows and the source controls for the chosen method.
  void Show();
  void MethodChosen(int listPosition);
  void ValueTyped() { methodOn = 1; }
  void SourceChosen(int index);
  void MethodCheckClicked(bool on);
  // OK into the page's working entries.
  void Apply(PortPSMembersModel& page) const;

  bool Visible(int value) const;
  const Analysis::MethodListItem& item() const { return m_item; }
  int methodCode() const { return m_item.code; }

  std::int32_t methodOn = 0;
  std::int32_t position = -1;
  std::array<double, 3> values{};
  std::int32_t sourceOn = 0;
  std::int32_t source = 0;
  bool sourceEnabled = true;

 private:
  Analysis::MethodListItem m_item;
};

// What a portfolio's "Position Sizing" opens with and hands back at OK: the page (at OK, the
// page active then; -1 when none was), the member page's working entries (made only when the
// page opens), the combined system's crossover settings and the switch of the members' own
// crossover rules. The member page looks values up in the live portfolio, which must outlive
// the values.
struct PortPSValues {
  int page = 0;
  Portfolio* portfolio = nullptr;
  PortPSMembersModel members;
  CrossoverSettings crossover;
  std::int32_t deactivateMembers = 0;
  static PortPSValues From(Portfolio& portfolio, int showMovingAverage, int page);
};
