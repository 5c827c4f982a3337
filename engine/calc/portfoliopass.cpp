// The portfolio equity pass: every member trade replayed in date order against one shared
// account and one margin budget, each sized by its member's method and rules and then by the
// portfolio's rules and limits.
#include <algorithm>
#include <cmath>

#include "engine/calc/portfolio.h"
#include "engine/calc/sizingmath.h"

namespace {

// Grows an array but never shrinks it, so an array that served a longer range keeps its spare
// tail. Readers must go by pointCount or the order length, not by the array's size.
template <class Array>
void EnsureSize(Array& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// Arrays of curve points hold one entry more than there are trades, since point 0 is the start and
// point p + 1 follows trade p. Arrays of per-trade figures hold one entry per trade. A negative
// length counts as 0.
void EnsureWorkArrays(MarketSystem& ms, int length) {
  const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
  EnsureSize(ms.WritableCurve().equity, n + 1);
  EnsureSize(ms.WritableCurve().firstPassEquity, n + 1);
  EnsureSize(ms.WritableCurve().equityDates, n + 1);
  EnsureSize(ms.WritableCurve().drawdown, n + 1);
  EnsureSize(ms.WritableCurve().drawdownPct, n + 1);
  EnsureSize(ms.WritableCurve().sizes, n);
  EnsureSize(ms.WritableCurve().paramUsed, n);
  EnsureSize(ms.WritableCurve().netProfitLoss, n);
  EnsureSize(ms.WritableCurve().netRisk, n);
  EnsureSize(ms.WritableCurve().streak, n);
  EnsureSize(ms.WritableCurve().positionMargin, n);
  EnsureSize(ms.WritableCurve().marginInUse, n);
}

}  // namespace

// Lays the members' trades end to end and gives each an entry and an exit event with the same
// combined index, the slot where a pass keeps the trade's size and margin between the two. With
// lengths 3 and 2, trade 1 of the second member has index 3 + 1 = 4.
void Portfolio::BuildEventList(std::vector<TradeEvent>& events) const {
  events.clear();
  std::size_t total = 0;
  for (int m = 0; m < static_cast<int>(m_members.size()); ++m) total += 2 * static_cast<std::size_t>(MemberLength(m));
  events.reserve(total);
  int offset = 0;
  for (int m = 0; m < static_cast<int>(m_members.size()); ++m) {
    const Sequence& s = m_members[static_cast<std::size_t>(m)].m_sequence;
    const int length = MemberLength(m);
    for (int q = 0; q < length; ++q) {
      const long long t = static_cast<long long>(s.m_firstTrade) + q;
      double entry = 0, exit = 0;
      // A position outside the stored trades, or a member without dates, keeps 0 for both dates.
      // It still gets its two events, so the list always has two per trade.
      if (s.m_hasDates && t >= 0 && t < s.m_capacity && t < static_cast<long long>(s.m_trades.size())) {
        entry = s.m_trades[static_cast<std::size_t>(t)].m_entryDate.value();
        exit = s.m_trades[static_cast<std::size_t>(t)].m_exitDate.value();
      }
      events.push_back(TradeEvent{q, m, offset + q, entry, kEventEntry});
      events.push_back(TradeEvent{q, m, offset + q, exit, kEventExit});
    }
    offset += length;
  }
  // The sort must be stable: events that the comparison ranks equal stay in the order they were
  // pushed, by member, then by position, entry before exit.
  if (!events.empty()) std::stable_sort(events.begin(), events.end(), CompareTradeEventDates);
}

// Flattens all that BuildEventList reads into one row of numbers and compares it with the row of
// the last build. The result refers to the portfolio's own list, so a later call that rebuilds it
// changes what an earlier caller still holds.
const std::vector<TradeEvent>& Portfolio::SortedEvents() {
  // The events depend on the members' ranges and the dates of their trades, never on the
  // orders: the sorted list is kept across passes (Monte Carlo iterations, optimiser
  // evaluations) until one of those changes. Building the key is linear; the sort it saves is not.
  std::vector<double> key;
  key.reserve(m_eventKey.size());
  // The member count, and each member's length and date flag ahead of its dates, fix the layout of
  // the key, so two different portfolios cannot yield the same row by shifting values from one
  // member to the next.
  key.push_back(static_cast<double>(m_members.size()));
  for (int m = 0; m < static_cast<int>(m_members.size()); ++m) {
    const Sequence& s = m_members[static_cast<std::size_t>(m)].m_sequence;
    const int length = MemberLength(m);
    key.push_back(s.m_firstTrade);
    key.push_back(length);
    key.push_back(s.m_hasDates);
    // Without dates BuildEventList uses 0 throughout, so the range and the flag already say
    // everything about this member.
    if (!s.m_hasDates) continue;
    for (int q = 0; q < length; ++q) {
      const long long t = static_cast<long long>(s.m_firstTrade) + q;
      // The same bounds as in BuildEventList. If one changes, the other must follow, or the key no
      // longer reflects the dates that were sorted.
      const bool held = t >= 0 && t < s.m_capacity && t < static_cast<long long>(s.m_trades.size());
      key.push_back(held ? s.m_trades[static_cast<std::size_t>(t)].m_entryDate.value() : 0.0);
      key.push_back(held ? s.m_trades[static_cast<std::size_t>(t)].m_exitDate.value() : 0.0);
    }
  }
  if (!m_eventsValid || key != m_eventKey) {
    BuildEventList(m_events);
    m_eventKey = std::move(key);
    m_eventsValid = true;
  }
  return m_events;
}

// Sets the opening levels of each fixed ratio member from the parameters of its first regular
// entry, before any trade is sized. With a starting equity of 100000, p1 = 5000 and p3 = 0.5, the
// first level is 105000 and the second 105000 - 2500 = 102500.
void Portfolio::StartFixedRatio(const std::vector<TradeEvent>& events, double startingEquity) {
  // The first step up lies one delta above the starting equity whatever the initial size.
  const int n = static_cast<int>(m_members.size());
  // Counting the members that have trades lets the scan stop as soon as all of them have been met,
  // usually long before the end of the list. A member with no regular trade at all is never met,
  // and then the scan runs through every event.
  int withTrades = 0;
  for (int m = 0; m < n; ++m)
    if (MemberLength(m) > 0) ++withTrades;
  std::vector<char> met(static_cast<std::size_t>(n), 0);
  int metCount = 0;
  for (const TradeEvent& ev : events) {
    if (metCount >= withTrades) break;
    const std::size_t m = static_cast<std::size_t>(ev.m_member);
    // A member starts at its first trade: a cost or an addition before it has no parameters.
    if (met[m] || ev.m_kind != kEventEntry || !IsRegularMemberTrade(ev.m_member, ev.m_position)) continue;
    // Marked before the method is looked at, because members with other methods count towards the
    // early stop as well.
    met[m] = 1;
    ++metCount;
    if (m_memberMethod[m] != kSizingFixedRatio) continue;
    double p1, p2, p3;
    int notSized;
    GetMemberParams(ev.m_member, ev.m_position, p1, p2, p3, notSized);
    MarketSystem& ms = m_members[m];
    const double upLevel = startingEquity + p1;
    ms.SetFixedRatioLevels(upLevel, upLevel - p1 * p3, SaturatingTrunc(p2));
  }
}

// Writes a signed run length: positive for wins, negative for losses, with a result of exactly 0
// counted as a loss. Starting from run 0, the results 5, 3, -2, 0 give 1, 2, -1, -2. The caller
// keeps lastUnitProfitLoss and run between calls, one pair for each curve.
void Portfolio::UpdateStreak(WorkArray<std::int32_t>& streak, int index, bool regular,
                             double unitProfitLoss, double& lastUnitProfitLoss, int& run) {
  const std::size_t i = static_cast<std::size_t>(index);
  // A cost or an addition repeats the entry before it and leaves the run untouched, so a winning
  // streak continues across it.
  if (!regular) {
    streak[i] = index > 0 ? streak[i - 1] : 0;
    return;
  }
  if (unitProfitLoss > 0) {
    run = lastUnitProfitLoss > 0 ? run + 1 : 1;
    streak[i] = run;
  } else {
    run = lastUnitProfitLoss <= 0 ? run + 1 : 1;
    streak[i] = -run;
  }
  lastUnitProfitLoss = unitProfitLoss;
}

// Sizes one entry in the final pass: first the member's method and rules, then the portfolio's
// rules, then its limits. The level flags come in with the question and go back in the answer, and
// the caller has to store them for the next entry. An unknown member or a record that is not a
// regular trade returns early with the levels unchanged.
PortfolioSizingAnswer Portfolio::GetTradeSize(const PortfolioSizingQuestion& q) {
  PortfolioSizingAnswer answer{.levels = q.levels};
  if (q.member < 0 || q.member >= static_cast<int>(m_members.size())) return answer;
  if (!IsRegularMemberTrade(q.member, q.trade.position)) return answer;
  MarketSystem& ms = m_members[static_cast<std::size_t>(q.member)];
  const double s = ms.CalcPositionSize(q.trade, answer.levels.member, answer.code);

  // The portfolio's rules look at the portfolio's curve and streak, both from the same size.
  int skip = q.trade.notSized;
  double curveAdjustment = 0;
  double dependencyAdjustment = 0;
  // Both adjustments are worked out from s and only then added, so neither rule sees the other's
  // change: s = 10 with +2 and -3 passes 9 on to the limits. Either rule may also set skip, which
  // starts from the trade's own notSized.
  if (q.equityCurveRule) m_combined.ApplyEquityCurveRule(q.combinedExit, s, curveAdjustment, skip);
  m_combined.ApplyDependencyRule(q.combinedExit, s, dependencyAdjustment, skip);
  answer.size = ApplyPortfolioLimits(q.member, s + curveAdjustment + dependencyAdjustment, skip, q.trade.equity,
                                     answer.levels.portfolio);
  return answer;
}

// Turns the fractional size into whole units. The order of the steps decides the result: the fixed
// size replaces whatever came before it, even the 0 of a skipped trade, and the minimum size is
// applied last.
int Portfolio::ApplyPortfolioLimits(int member, double size, int skip, double equity,
                                    int& portfolioLevelReached) const {
  const Analysis& own = m_members[static_cast<std::size_t>(member)].m_analysis;
  const double maxSize = own.m_maxSize;
  // A rule that takes away more units than the member's method gives trades nothing, never a
  // size below zero.
  std::int32_t r = maxSize >= size ? SaturatingTrunc(std::max(size, 0.0)) : own.m_maxSize;
  if (skip) r = 0;

  const Analysis& a = m_combined.m_analysis;
  // Integer division rounds down to full lots: with a unit size of 10, 37 becomes 30 and 7 becomes
  // 0.
  if (a.m_tradeInUnits && a.m_unitSize > 0) r = a.m_unitSize * (r / a.m_unitSize);
  // The fixed size holds until an entry finds the equity at or above the level. The flag then
  // stays set for the rest of the pass, so a later fall below the level does not bring the fixed
  // size back.
  if (a.m_fixedUntilOn && !portfolioLevelReached) {
    if (equity < a.m_fixedUntilEquity) {
      r = a.m_fixedUntilSize;
    } else {
      portfolioLevelReached = 1;
    }
  }
  if (a.m_minSizeOn) r = std::max(r, a.m_minSize);
  return r;
}

// Must run before the first event of every pass, because sizes, margins and fixed ratio levels
// left by the pass before would otherwise leak into this one. It resets only levelReached in the
// member states; last exits and streak runs are left to the caller.
void Portfolio::StartPass(const std::vector<TradeEvent>& events, double startingEquity) {
  std::fill(m_passSize.begin(), m_passSize.end(), 0);
  std::fill(m_passMargin.begin(), m_passMargin.end(), 0.0);
  std::fill(m_passUnitProfitLoss.begin(), m_passUnitProfitLoss.end(), 0.0);
  std::fill(m_passFromPrices.begin(), m_passFromPrices.end(), 0);
  StartFixedRatio(events, startingEquity);
  for (MemberPassState& st : m_memberState) st.levelReached = 0;
}

// The part of an entry that the pre-passes and the final pass share. The trade's unit result is
// stored under its combined index now, because the exit that books it may come many events later.
Portfolio::PassEntry Portfolio::EnterPosition(const TradeEvent& ev, double equity, bool& undefinedSeen) {
  const int m = ev.m_member;
  const int p = ev.m_position;
  const std::size_t c = static_cast<std::size_t>(ev.m_combinedIndex);
  PassEntry e;
  e.values = m_members[static_cast<std::size_t>(m)].GetTradeValues(MemberTradeIndex(m, p), equity);
  m_passUnitProfitLoss[c] = e.values.unitProfitLoss;
  m_passFromPrices[c] = e.values.fromPrices;
  // The flag is only ever raised here. The loops test it at the next event, so this entry is still
  // sized before the pass stops.
  if (e.values.plUndefined) undefinedSeen = true;
  GetMemberParams(m, p, e.p1, e.p2, e.p3, e.notSized);
  return e;
}

void Portfolio::RunPrePass(const std::vector<TradeEvent>& events, bool second,
                           bool memberCrossover, double startingEquity) {
  // First pass: each member's own curve, no rules at all. Second pass: the portfolio's curve
  // with the members' rules but without the portfolio's.
  const int memberDependency = m_ignoreMemberDependency == 0 ? 1 : 0;
  // The first pre-pass leaves lastExit and the streak runs alone, so the second still finds them
  // as CalcEquity initialised them.
  StartPass(events, startingEquity);

  double equity = startingEquity;
  double committed = 0;
  bool undefinedSeen = false;
  int j = 0;
  if (second) {
    // Point 0 is the start, and each exit then writes the point after it, in order of exit.
    m_combined.WritableCurve().firstPassEquity[0] = startingEquity;
    m_passExitClosesTrade.assign(m_passSize.size(), 1);
  }
  std::size_t k = 0;
  for (; k < events.size(); ++k) {
    // Tested before every event: an account below zero, or a trade whose result is undefined, ends
    // the replay and leaves the rest to the loops below.
    if (equity < 0 || undefinedSeen) break;
    const TradeEvent& ev = events[k];
    const int m = ev.m_member;
    const int p = ev.m_position;
    const std::size_t c = static_cast<std::size_t>(ev.m_combinedIndex);
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    MemberPassState& st = m_memberState[static_cast<std::size_t>(m)];
    if (ev.m_kind == kEventEntry) {
      const PassEntry e = EnterPosition(ev, equity, undefinedSeen);
      const TradeValues& v = e.values;
      const double p1 = e.p1, p2 = e.p2, p3 = e.p3;
      const int notSized = e.notSized;
      int code = 0;
      const int method = m_memberMethod[static_cast<std::size_t>(m)];
      // The first pass sizes without the members' rules.
      int size = SaturatingTrunc(ms.CalcPositionSize(
          {.position = p,
           .lastExitPosition = second ? st.lastExit : 0,
           .method = method,
           .unitRisk = v.unitRisk,
           .equity = equity,
           .equityCurveRule = second && memberCrossover,
           .dependencyRule = second && memberDependency != 0,
           .notSized = notSized,
           .p1 = p1,
           .p2 = p2,
           .p3 = p3,
           .startingEquity = startingEquity},
          st.levelReached, code));
      // Called before the size is stored, since the margin budget may cut the size. The exit has
      // to book the units that were really held.
      const double margin = ms.MarginForEntry(committed, p, equity, size);
      m_passSize[c] = size;
      m_passMargin[c] = margin;
    } else {
      // An exit books the unit result and size kept at entry, then gives back exactly the margin
      // that entry took.
      const double net = ms.ApplyTradingCosts(p, m_passSize[c], m_passUnitProfitLoss[c], m_passFromPrices[c]);
      equity += net;
      committed -= m_passMargin[c];
      const std::size_t ps = static_cast<std::size_t>(p);
      if (second) {
        st.lastExit = p;
        // Indexed by the count of exits, not by the combined index, because the portfolio's
        // average runs along its curve in exit order.
        m_passExitClosesTrade[static_cast<std::size_t>(j)] = IsRegularMemberTrade(m, p) ? 1 : 0;
        ++j;
        m_combined.WritableCurve().firstPassEquity[static_cast<std::size_t>(j)] = equity;
        UpdateStreak(ms.WritableCurve().streak, p, IsRegularMemberTrade(m, p), m_passUnitProfitLoss[c],
                     st.lastUnitProfitLoss, st.run);
      } else {
        // The member's own curve takes only this member's net results, while the equity used for
        // sizing is the account shared by all members.
        ms.WritableCurve().firstPassEquity[ps + 1] = ms.WritableCurve().firstPassEquity[ps] + net;
      }
    }
  }
  if (second) {
    // Points after the last played exit repeat the final equity, so that an average over the full
    // length finds a value at every point.
    const std::size_t points = m_combined.Curve().firstPassEquity.size();
    const int total = static_cast<int>(m_passSize.size());
    for (int i = j + 1; i <= total && static_cast<std::size_t>(i) < points; ++i)
      m_combined.WritableCurve().firstPassEquity[static_cast<std::size_t>(i)] = equity;
    // The exits a negative equity or an undefined trade leaves unplayed stay flat points, in
    // the final pass's exit order; a cost or flow among them closes no trade there either, as
    // it would not have in a pass that played it.
    for (int exit = j; k < events.size(); ++k) {
      if (events[k].m_kind != kEventExit) continue;
      if (exit < total)
        m_passExitClosesTrade[static_cast<std::size_t>(exit)] =
            IsRegularMemberTrade(events[k].m_member, events[k].m_position) ? 1 : 0;
      ++exit;
    }
  } else {
    // After an early stop each remaining trade copies the point before it, which keeps the
    // member's curve flat to its end.
    for (; k < events.size(); ++k) {
      MarketSystem& ms = m_members[static_cast<std::size_t>(events[k].m_member)];
      const std::size_t ps = static_cast<std::size_t>(events[k].m_position);
      ms.WritableCurve().firstPassEquity[ps + 1] = ms.WritableCurve().firstPassEquity[ps];
    }
  }
}

// Runs up to two pre-passes, then the final pass, then the statistics. The pre-passes build the
// curves whose averages the equity curve rules compare against, so they must be complete before
// any sizing that uses those rules. The return value says how the pass ended, while outCode holds
// the last positive code that sizing reported.
int Portfolio::CalcEquity(int& outCode) {
  outCode = kMissingNothing;
  NormaliseMemberArrays();
  const int total = m_combined.m_sequence.m_orderLength;
  const int n = static_cast<int>(m_members.size());

  // The combined range holds exactly the members' range trades; a portfolio whose ranges
  // disagree (they are always set together) has nothing that could be sized consistently.
  m_memberOffset.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int m = 0; m < n; ++m)
    m_memberOffset[static_cast<std::size_t>(m) + 1] = m_memberOffset[static_cast<std::size_t>(m)] + MemberLength(m);
  // The offsets are running sums of the member lengths: lengths 3 and 2 give 0, 3, 5, and the last
  // one must equal the combined order length. On a mismatch the pass returns before touching
  // curves or results.
  if (total < 1 || m_memberOffset.back() != total) return kPassNoTrades;
  const std::size_t N = static_cast<std::size_t>(total);

  m_portOrderMember.assign(N, 0);
  m_portOrderIndex.assign(N, 0);
  const double E0 = m_combined.m_analysis.m_startingEquity;

  EnsureWorkArrays(m_combined, total);
  // These arrays are indexed by combined index, unlike the combined curve, which is indexed by
  // exit order.
  m_passSize.assign(N, 0);
  m_passUnitProfitLoss.assign(N, 0.0);
  m_passFromPrices.assign(N, 0);
  m_passMargin.assign(N, 0.0);
  m_passMarginInUse.assign(N, 0.0);
  m_passNetRisk.assign(N, 0.0);
  m_passParam.assign(N, 0.0);
  m_memberState.assign(static_cast<std::size_t>(n), MemberPassState{});

  for (int m = 0; m < n; ++m) {
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    const int length = MemberLength(m);
    ms.SetAddedUnits(0);
    EnsureWorkArrays(ms, length);
    if (length > 0) {
      // Cleared in full: a cost record copying the streak of a position not yet closed reads 0.
      std::fill_n(ms.WritableCurve().streak.begin(), length, 0);
      // Filling with the starting equity gives the first pre-pass its point 0, from which each
      // member's curve is built up.
      std::fill_n(ms.WritableCurve().firstPassEquity.begin(), length + 1, E0);
    }
  }

  const std::vector<TradeEvent>& events = SortedEvents();
  const bool memberCrossover = MemberCrossoverActive();
  const bool portfolioCrossover = PortfolioCrossoverActive();
  const int memberDependency = m_ignoreMemberDependency == 0 ? 1 : 0;

  for (MarketSystem& ms : m_members) ms.ReleaseFirstPassAverage();
  m_combined.ReleaseFirstPassAverage();
  // This comes before the portfolio's pre-pass because that one already sizes with the members'
  // rules and needs their averages. Without an active member rule the whole replay is skipped.
  if (memberCrossover) {
    RunPrePass(events, false, memberCrossover, E0);
    for (int m = 0; m < n; ++m) {
      MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
      const Analysis& a = ms.m_analysis;
      if (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn) ms.PrepareFirstPassAverage(MemberLength(m));
    }
  }
  if (portfolioCrossover) {
    RunPrePass(events, true, memberCrossover, E0);
    // The callback tells which exits close a regular trade, so costs and flows can be told apart
    // from trades along the portfolio's curve.
    m_combined.PrepareFirstPassAverage(
        total, [this](int exit) { return m_passExitClosesTrade[static_cast<std::size_t>(exit)] != 0; });
  }

  for (int m = 0; m < n; ++m) {
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    MemberPassState& st = m_memberState[static_cast<std::size_t>(m)];
    // The second pre-pass leaves last exits and streak runs behind, so the final pass starts from
    // a fresh state. The streaks and added units are cleared again for the same reason.
    st = MemberPassState{};
    const int length = MemberLength(m);
    // The arrays may be longer than this range, and pointCount marks how much of them belongs to
    // it.
    ms.WritableCurve().pointCount = length + 1;
    if (length <= 0) continue;
    std::fill_n(ms.WritableCurve().streak.begin(), length, 0);
    ms.SetAddedUnits(0);
    ms.WritableCurve().equity[0] = E0;
    // One buffer serves all members and then the combined system. Copying stops at the shorter of
    // the two lengths, so neither array is overrun.
    ms.m_sequence.GetEquityDates(m_passDates);
    std::copy_n(m_passDates.begin(), std::min(m_passDates.size(), ms.Curve().equityDates.size()),
                ms.WritableCurve().equityDates.begin());
  }

  m_combined.m_sequence.GetEquityDates(m_passDates);
  std::copy_n(m_passDates.begin(), std::min(m_passDates.size(), m_combined.Curve().equityDates.size()),
              m_combined.WritableCurve().equityDates.begin());
  m_combined.WritableCurve().pointCount = total + 1;
  m_combined.WritableCurve().equity[0] = E0;
  std::fill_n(m_combined.WritableCurve().streak.begin(), N, 0);
  m_combined.SetAddedUnits(0);

  // Final pass.
  StartPass(events, E0);
  double equity = E0;
  double committed = 0;
  int j = 0;
  int lastExitPoint = 0;
  int portfolioLevelReached = 0;
  double combinedLastUnit = 0;
  int combinedRun = 0;
  bool undefinedSeen = false;

  // Records one closed trade twice: at j in the combined arrays, which run in exit order, and at p
  // in the member's, which run in position order. It neither writes the combined equity nor
  // advances j; the caller does both afterwards.
  const auto writePoint = [&](int m, int p, std::size_t c, double net) {
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    const std::size_t jj = static_cast<std::size_t>(j);
    const std::size_t ps = static_cast<std::size_t>(p);
    m_combined.WritableCurve().positionMargin[jj] = ms.WritableCurve().positionMargin[ps] = m_passMargin[c];
    m_combined.WritableCurve().marginInUse[jj] = ms.WritableCurve().marginInUse[ps] = m_passMarginInUse[c];
    m_combined.WritableCurve().sizes[jj] = ms.WritableCurve().sizes[ps] = m_passSize[c];
    m_combined.WritableCurve().netRisk[jj] = ms.WritableCurve().netRisk[ps] = m_passNetRisk[c];
    m_combined.WritableCurve().paramUsed[jj] = ms.WritableCurve().paramUsed[ps] = m_passParam[c];
    m_combined.WritableCurve().netProfitLoss[jj] = ms.WritableCurve().netProfitLoss[ps] = net;
    // The order maps lead from an exit back to its trade. If trade 4 of member 1 closes first,
    // entry 0 holds member 1 and index 4.
    m_portOrderMember[jj] = m;
    m_portOrderIndex[jj] = p;
    ms.WritableCurve().equity[ps + 1] = ms.WritableCurve().equity[ps] + net;
  };

  std::size_t k = 0;
  for (; k < events.size(); ++k) {
    if (equity < 0 || undefinedSeen) break;
    const TradeEvent& ev = events[k];
    const int m = ev.m_member;
    const int p = ev.m_position;
    const std::size_t c = static_cast<std::size_t>(ev.m_combinedIndex);
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    MemberPassState& st = m_memberState[static_cast<std::size_t>(m)];
    if (ev.m_kind == kEventEntry) {
      const PassEntry e = EnterPosition(ev, equity, undefinedSeen);
      const TradeValues& v = e.values;
      double p1 = e.p1, p2 = e.p2, p3 = e.p3;
      int notSized = e.notSized;
      const PortfolioSizingAnswer answer =
          GetTradeSize({.member = m,
                        .trade = {.position = p,
                                  .lastExitPosition = st.lastExit,
                                  .method = m_memberMethod[static_cast<std::size_t>(m)],
                                  .unitRisk = v.unitRisk,
                                  .equity = equity,
                                  .equityCurveRule = memberCrossover,
                                  .dependencyRule = memberDependency != 0,
                                  .notSized = notSized,
                                  .p1 = p1,
                                  .p2 = p2,
                                  .p3 = p3,
                                  .startingEquity = E0},
                        .combinedExit = lastExitPoint,
                        .equityCurveRule = portfolioCrossover,
                        .levels = {st.levelReached, portfolioLevelReached}});
      int size = answer.size;
      // Both levels are carried to the next entry, the member's in its own state and the
      // portfolio's in one variable shared by all members.
      st.levelReached = answer.levels.member;
      portfolioLevelReached = answer.levels.portfolio;
      // Only a positive code is taken over, so a later entry without one does not wipe out an
      // earlier report.
      if (answer.code > 0) outCode = answer.code;
      m_passParam[c] = p1;
      // The loss if the stop is hit, at the size before the margin cap.
      m_passNetRisk[c] = v.riskMissing ? 0.0
                                       : ms.ApplyTradingCosts(p, size, v.unitRisk > 0 ? -v.unitRisk : v.unitRisk,
                                                              v.fromPrices);
      // May reduce size to fit the budget, so the size is stored after it. The risk above is
      // deliberately taken from the size before it.
      const double margin = ms.MarginForEntry(committed, p, equity, size);
      m_passSize[c] = size;
      m_passMargin[c] = margin;
      // Read after MarginForEntry, so the figure includes the margin this entry has just taken.
      m_passMarginInUse[c] = committed;
    } else {
      st.lastExit = p;
      // Set before j moves on, so that the next entry's portfolio rules refer to the point of this
      // exit. It is 0 until something has closed.
      lastExitPoint = j;
      const double net = ms.ApplyTradingCosts(p, m_passSize[c], m_passUnitProfitLoss[c], m_passFromPrices[c]);
      writePoint(m, p, c, net);
      equity += net;
      committed -= m_passMargin[c];
      const bool regular = IsRegularMemberTrade(m, p);
      UpdateStreak(ms.WritableCurve().streak, p, regular, m_passUnitProfitLoss[c], st.lastUnitProfitLoss, st.run);
      // The same result feeds two streaks: the member's, by position, and the portfolio's, by
      // exit. Each has its own run and last result.
      UpdateStreak(m_combined.WritableCurve().streak, j, regular, m_passUnitProfitLoss[c], combinedLastUnit, combinedRun);
      m_combined.WritableCurve().equity[static_cast<std::size_t>(j) + 1] = equity;
      ++j;
    }
  }

  // After a stop the remaining exits close with nothing traded, the curve flat.
  for (; k < events.size(); ++k) {
    const TradeEvent& ev = events[k];
    // Only exits make curve points, so entries that were never played are passed over and their
    // exits write the empty record.
    if (ev.m_kind != kEventExit) continue;
    const std::size_t c = static_cast<std::size_t>(ev.m_combinedIndex);
    double p1, p2, p3;
    int notSized;
    GetMemberParams(ev.m_member, ev.m_position, p1, p2, p3, notSized);
    // This also applies to positions already open when the pass stopped: their stored size and
    // margin are replaced by 0 and no result is booked.
    m_passSize[c] = 0;
    m_passMargin[c] = 0;
    m_passMarginInUse[c] = 0;
    m_passNetRisk[c] = 0;
    m_passParam[c] = p1;
    writePoint(ev.m_member, ev.m_position, c, 0.0);
    m_combined.WritableCurve().equity[static_cast<std::size_t>(j) + 1] = equity;
    ++j;
  }

  // Where the fixed sizes until a level stand after the last entry, for the next trade.
  for (std::size_t m = 0; m < m_members.size() && m < m_memberState.size(); ++m)
    m_members[m].SetLevelReached(m_memberState[m].levelReached);
  m_combined.SetLevelReached(portfolioLevelReached);

  for (MarketSystem& ms : m_members) ms.ReleaseFirstPassAverage();
  m_combined.ReleaseFirstPassAverage();

  if (!m_combined.Control().busy) {
    for (MarketSystem& ms : m_members) ms.CalcPerfStats(0);
  }
  // The combined arrays run in exit order; the statistics read each point's trade (its type and
  // direction) through the order maps, not through the combined order.
  WithExitOrder([this] { m_combined.CalcPerfStats(1); });

  // An undefined result takes precedence over a negative equity when both are true.
  if (undefinedSeen) return kPassProfitLossUndefined;
  return equity < 0 ? kPassEquityBelowZero : kPassDone;
}
