/*
 * Holds the rules behind the portfolio's sizing dialogs: which numbers a member uses for a method
 * and source, and which of them the user may change. Open() copies the portfolio's entries into
 * the page model, the two dialog models start from that copy, SetMember() or Apply() brings their
 * results back, and WriteBack() stores them. User numbers are kept per method; those from a
 * member's file are worked out on demand by briefly switching the live member to the method in
 * question.
 */
#include "dialogs/portpsmodel.h"

#include <algorithm>

#include "dialogs/possizemodel.h"
#include "engine/model/localenumber.h"
#include "engine/model/movedfile.h"
#include "engine/model/sizingmethods.h"

namespace {

// Methods whose values the user does not choose: those without a parameter and those whose
// parameter comes from the trades.
bool HasNoValues(int method) {
  const SizingMethod& m = SizingMethodOf(method);
  return m.noParameter || m.paramFromTrades;
}

bool ParamFromTrades(int method) { return SizingMethodOf(method).paramFromTrades; }

// The count and the vectors are separate, so each must cover the index: with a count of 5 but 3
// loaded systems, member 3 is refused.
bool ValidMember(const Portfolio& p, int member) {
  return member >= 0 && member < p.m_memberCount && member < static_cast<int>(p.m_members.size()) &&
         member < static_cast<int>(p.m_memberSizing.size());
}

// Runs f with the member's analysis on `method`, then puts its own back.
template <class F>
auto WithMethod(MarketSystem& ms, int method, F&& f) {
  // The destructor puts the method back after a return and after an exception alike. The result is
  // made before that, and auto returns it by value. Until then the live member itself carries the
  // other method.
  struct Restore {
    Analysis& a;
    std::int32_t m;
    ~Restore() { a.m_sizingMethod = m; }
  } restore{ms.m_analysis, ms.m_analysis.m_sizingMethod};
  ms.m_analysis.m_sizingMethod = method;
  return f();
}

// Each method has its own three numbers, so editing one method leaves those of the others alone. A
// code out of range gives zeros.
std::array<double, 3> UserValues(const PortPSData& d, int method) {
  if (method < 0 || method >= kSizingMethodCount) return {};
  const auto m = static_cast<std::size_t>(method);
  return {d.m_userParam1[m], d.m_userParam2[m], d.m_userParam3[m]};
}

}  // namespace

const char* ParameterSourceName(int source) {
  switch (source) {
    case ParameterSource::User: return "User Selected";
    case ParameterSource::MemberFile: return "Market System File";
    case ParameterSource::PortfolioOptimization: return "Portfolio Optimization";
    default: return "unknown";
  }
}

// Not const, because the member file case sets the member's method for a moment. An invalid
// member, method or source gives zeros. The user case reads what the portfolio has stored, not the
// page's pending edits.
std::array<double, 3> MemberSourceValues(Portfolio& portfolio, int member, int method, int source) {
  if (!ValidMember(portfolio, member) || method < 0 || method >= kSizingMethodCount) return {};
  const PortPSData& d = portfolio.m_memberSizing[static_cast<std::size_t>(member)];
  const auto m = static_cast<std::size_t>(method);
  switch (source) {
    case ParameterSource::User: return UserValues(d, method);
    case ParameterSource::MemberFile: {
      MarketSystem& ms = portfolio.m_members[static_cast<std::size_t>(member)];
      return WithMethod(ms, method, [&] {
        std::array<double, 3> v{};
        int notSized = 0;
        // Asked after the last position, as the member's next trade: a sliding window's value
        // clamps to the last trade all the same, and a cost or withdrawal standing last does
        // not hide the values of its trades.
        ms.GetSizingParams(std::max(0, ms.m_sequence.m_orderLength), method, v[0], v[1], v[2], notSized);
        return v;
      });
    }
    case ParameterSource::PortfolioOptimization: return {d.m_optParam1[m], d.m_optParam2[m], d.m_optParam3[m]};
    default: return {};
  }
}

// ---- Member page ------------------------------------------------------------------------------

void PortPSMembersModel::Open(Portfolio& p) {
  m_portfolio = &p;
  const int n = std::max(0, p.m_memberCount);
  // Rows get defaults first, since the portfolio's vectors can be shorter than its member count:
  // with 4 members and 3 stored methods, row 3 stays kSizingUndefined.
  method.assign(static_cast<std::size_t>(n), kSizingUndefined);
  source.assign(static_cast<std::size_t>(n), ParameterSource::User);
  values.assign(static_cast<std::size_t>(n), {});
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (k < p.m_memberMethod.size()) method[k] = p.m_memberMethod[k];
    if (k < p.m_memberParamSource.size()) source[k] = p.m_memberParamSource[k];
    if (k < p.m_memberSizing.size()) values[k] = UserValues(p.m_memberSizing[k], method[k]);
  }
  opened = true;
}

PortPSMembersModel::Row PortPSMembersModel::RowText(int i) const {
  Row row;
  Portfolio& p = *m_portfolio;
  const auto k = static_cast<std::size_t>(i);
  const std::uint32_t lcid = p.m_combined.m_info.displayLcid;
  row.number = FormatLocaleNumber(i + 1, 0, 0, lcid);
  if (!ValidMember(p, i)) return row;
  MarketSystem& ms = p.m_members[k];
  if (k < p.m_memberPaths.size()) row.path = p.m_memberPaths[k];
  row.name = ms.GetDescription();
  if (row.name.empty()) row.name = StoredPathFileName(row.path);
  const int m = method[k];
  // Asks under the page's method, which may differ from the one set in the member's own analysis.
  row.method = WithMethod(ms, m, [&] { return ms.m_analysis.GetMethodName(); });
  row.source = ParameterSourceName(source[k]);
  // The user's numbers come from the page, because MemberSourceValues() would give the stored ones
  // and hide an edit not yet written back.
  const std::array<double, 3> v = source[k] == ParameterSource::User ? values[k] : MemberSourceValues(p, i, m, source[k]);
  row.values = ms.m_analysis.FormatMethodParams(m, v[0], v[1], v[2], lcid);
  return row;
}

void PortPSMembersModel::SetMember(int i, int newMethod, int newSource, const std::array<double, 3>& newValues) {
  if (i < 0 || i >= count()) return;
  const auto k = static_cast<std::size_t>(i);
  method[k] = newMethod;
  source[k] = newSource;
  // Numbers that came from the file or the optimization are not taken over as the user's own.
  if (newSource == ParameterSource::User) values[k] = newValues;
}

void PortPSMembersModel::WriteBack(Portfolio& p) const {
  if (!opened) return;
  const int n = std::min({count(), p.m_memberCount, static_cast<int>(p.m_memberMethod.size()),
                          static_cast<int>(p.m_memberParamSource.size()), static_cast<int>(p.m_memberSizing.size())});
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    p.m_memberMethod[k] = method[k];
    p.m_memberParamSource[k] = source[k];
    // Method and source are already written at this point. The numbers follow only for the user's
    // source, and only into the slot of the chosen method, so those stored for other methods
    // survive.
    if (source[k] != ParameterSource::User || method[k] < 0 || method[k] >= kSizingMethodCount) continue;
    PortPSData& d = p.m_memberSizing[k];
    const auto m = static_cast<std::size_t>(method[k]);
    d.m_userParam1[m] = values[k][0];
    d.m_userParam2[m] = values[k][1];
    d.m_userParam3[m] = values[k][2];
  }
}

// ---- One member's method ----------------------------------------------------------------------

PortPSMethModel::PortPSMethModel(Portfolio& p, int member, int m, int s, const std::array<double, 3>& working)
    : position(MethodListPosition(m)), method(m), source(s), values(working), m_portfolio(p), m_member(member) {
  if (ValidMember(p, member)) {
    const PortPSData& d = p.m_memberSizing[static_cast<std::size_t>(member)];
    for (int code = 0; code < kSizingUndefined; ++code) m_user[static_cast<std::size_t>(code)] = UserValues(d, code);
  }
  // The page's pending numbers replace the stored ones for the current method, since the portfolio
  // does not have them yet.
  if (m >= 0 && m < kSizingMethodCount && !HasNoValues(m)) m_user[static_cast<std::size_t>(m)] = working;
}

void PortPSMethModel::Show() {
  const bool valid = ValidMember(m_portfolio, m_member);
  const Analysis probe;
  const Analysis& a = valid ? m_portfolio.m_members[static_cast<std::size_t>(m_member)].m_analysis : probe;
  m_item = a.DescribeMethodListItem(position, 0);
  method = m_item.code;
  if (method < 0 || method >= kSizingMethodCount || !valid) {
    values = {};
    return;
  }
  values = source == ParameterSource::User ? m_user[static_cast<std::size_t>(method)]
                                           : MemberSourceValues(m_portfolio, m_member, method, source);
}

bool PortPSMethModel::Visible(int value) const {
  if (value == 0) return m_item.hasParam1 != 0;
  if (value == 1) return m_item.hasParam2 != 0;
  return m_item.hasParam3 != 0;
}

bool PortPSMethModel::ReadOnly(int value) const {
  if (source == ParameterSource::MemberFile || source == ParameterSource::PortfolioOptimization) return true;
  return value == 0 && ParamFromTrades(method);
}

// ---- Set all ----------------------------------------------------------------------------------

PSSetAllModel::PSSetAllModel(const PortPSMembersModel& page) {
  const int n = page.count();
  if (n > 0) {
    position = MethodListPosition(page.method[0]);
    source = page.source[0];
    values = page.values[0];
    // A box starts ticked when the members agree. Methods 3, 3 and 5 show the first member's
    // method with the box off, so OK leaves the methods alone unless it gets ticked.
    methodOn = std::all_of(page.method.begin(), page.method.end(), [&](int m) { return m == page.method[0]; }) ? 1 : 0;
    sourceOn = std::all_of(page.source.begin(), page.source.end(), [&](int s) { return s == page.source[0]; }) ? 1 : 0;
  }
  // The box offers the three sources only.
  if (source < 0 || source > 2) source = 0;
  Show();
}

void PSSetAllModel::Show() {
  const Analysis probe;
  m_item = probe.DescribeMethodListItem(position, 1);
  const int m = m_item.code;
  if (ParamFromTrades(m)) {
    m_item.caption1.clear();
    m_item.unit1.clear();
  }
  // Reset on each call, so that a lock from an earlier method does not linger. The locks apply
  // only while the method box is ticked: a parameter from the trades forces the member file as
  // source, and a method without parameters turns the source off.
  sourceEnabled = true;
  if (methodOn && ParamFromTrades(m)) {
    source = ParameterSource::MemberFile;
    sourceOn = 1;
    sourceEnabled = false;
  } else if (methodOn && SizingMethodOf(m).noParameter) {
    sourceOn = 0;
    sourceEnabled = false;
  }
}

void PSSetAllModel::MethodChosen(int listPosition) {
  position = listPosition;
  methodOn = 1;
  Show();
}

void PSSetAllModel::SourceChosen(int index) {
  source = index;
  // Choosing an entry also ticks its box. Show() comes last, as it may override both for a method
  // that fixes the source.
  sourceOn = 1;
  Show();
}

void PSSetAllModel::MethodCheckClicked(bool on) {
  methodOn = on ? 1 : 0;
  Show();
}

bool PSSetAllModel::Visible(int value) const {
  const int m = m_item.code;
  // Unlike in the dialog for one member, a first parameter taken from the trades is hidden here,
  // not shown read-only.
  if (value == 0) return m_item.hasParam1 != 0 && !ParamFromTrades(m);
  if (value == 1) return m_item.hasParam2 != 0;
  return m_item.hasParam3 != 0;
}

void PSSetAllModel::Apply(PortPSMembersModel& page) const {
  const int m = m_item.code;
  // Only entries of the lists come back: no chosen entry changes nothing.
  const bool setMethod = methodOn && position >= 0 && m >= 0 && m < kSizingUndefined;
  const bool setSource = sourceOn && source >= 0 && source <= 2;
  for (int i = 0; i < page.count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (setMethod) {
      page.method[k] = m;
      // Methods without user numbers leave the row's values as they were, so the dialog's numbers
      // do not replace them.
      if (!HasNoValues(m)) page.values[k] = values;
    }
    if (setSource) page.source[k] = source;
  }
}

PortPSValues PortPSValues::From(Portfolio& portfolio, int showMovingAverage, int page) {
  PortPSValues v;
  v.page = page;
  // Just a pointer, so the portfolio must outlive the result. The member entries are not filled
  // here; the page reads them when it opens.
  v.portfolio = &portfolio;
  v.crossover = CrossoverSettings::From(portfolio.m_combined.m_analysis, showMovingAverage);
  v.deactivateMembers = portfolio.m_ignoreMemberCrossover;
  return v;
}
