// Periodic withdrawals: one record at the end of every week, month, quarter or year between
// the first entry and the last exit, filed among the trades so that the equity pass books
// them in date order.
#include <algorithm>
#include <vector>

#include "engine/calc/marketsystem.h"

namespace {

using platform::OleDate;
using platform::OleSpan;

OleDate EndOfDay(int year, int month, int day) { return OleDate::fromCivil(year, month, day, 23, 59, 59); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// The withdrawal date for the period holding `cur`, and the date from which the next period
// is looked for.
void NextPeriod(int period, OleDate& cur, OleDate& withdrawal) {
  platform::CivilTime c;
  if (!cur.toCivil(c)) {
    cur = OleDate::invalid();
    withdrawal = OleDate::invalid();
    return;
  }
  switch (period) {
    case kWithdrawalWeek: {
      // Weeks end on Saturday; from a Saturday the next one is a week away.
      const int weekday = c.dayOfWeek - 1;  // 0 Sunday ... 6 Saturday
      const int step = weekday == 6 ? 7 : 6 - weekday;
      cur = cur + OleSpan(step);
      platform::CivilTime s;
      if (!cur.isValid() || !cur.toCivil(s)) {
        cur = withdrawal = OleDate::invalid();
        return;
      }
      withdrawal = EndOfDay(s.year, s.month, s.day);
      return;
    }
    case kWithdrawalMonth:
      withdrawal = EndOfDay(c.year, c.month, DaysInMonth(c.year, c.month));
      cur = c.month == 12 ? EndOfDay(c.year + 1, 1, 1) : EndOfDay(c.year, c.month + 1, 1);
      return;
    case kWithdrawalQuarter: {
      const int lastMonth = ((c.month - 1) / 3 + 1) * 3;
      withdrawal = EndOfDay(c.year, lastMonth, DaysInMonth(c.year, lastMonth));
      cur = withdrawal.isValid() ? withdrawal + OleSpan(1) : OleDate::invalid();
      return;
    }
    default:
      withdrawal = EndOfDay(c.year, 12, 31);
      cur = withdrawal.isValid() ? withdrawal + OleSpan(1) : OleDate::invalid();
      return;
  }
}

}  // namespace

int MarketSystem::AddPeriodicWithdrawals() {
  const Analysis& a = m_analysis;
  if (!a.m_withdrawalsOn || !m_sequence.m_hasDates) return 0;

  OleDate cur = m_sequence.GetEarliestEntryDate();
  const OleDate end = m_sequence.m_tradeCount > 0 ? m_sequence.GetExitDate(m_sequence.m_tradeCount - 1)
                                                  : OleDate::now();
  // Collected first and filed in one go; each date is new, so none can equal another.
  std::vector<Trade> records;
  while (cur.isValid() && end.isValid() && cur.linear() <= end.linear()) {
    OleDate w;
    NextPeriod(a.m_withdrawalPeriod, cur, w);
    if (!w.isValid() || w.linear() > end.linear()) continue;

    Trade record;
    record.m_profitLoss = -a.m_withdrawalAmount;
    record.m_hasProfitLoss = 1;
    record.m_symbol = "Period WD";
    record.m_tradeType = a.m_withdrawalFixed ? kTradeAmountAddWithdraw : kTradePercentAddWithdraw;
    record.m_isFixed = 1;
    record.m_entryDate = w;
    record.m_exitDate = w;

    // The trades are in exit-date order (the sequence has dates), so only the trades exiting
    // at w can equal the record. A record written to the trade file earlier is recognised
    // and marked fixed again; the mark is not part of the file.
    TradeVector& trades = m_sequence.m_trades.Edit();
    const int filled = std::min<int>(m_sequence.m_tradeCount, static_cast<int>(trades.size()));
    const auto first = std::lower_bound(
        trades.begin(), trades.begin() + filled, w.linear(), [](const Trade& t, double when) {
          return t.m_exitDate.isValid() && t.m_exitDate.linear() < when;
        });
    bool found = false;
    for (auto it = first; it != trades.begin() + filled; ++it) {
      if (!it->m_exitDate.isValid() || it->m_exitDate.linear() > w.linear()) break;
      if (it->IsEqual(record)) {
        it->m_isFixed = 1;
        found = true;
        break;
      }
    }
    if (!found) records.push_back(record);
  }
  if (records.empty()) return 0;
  m_sequence.AddTrades(records);
  return 1;
}

// Adds the new withdrawal trades, deletes the old ones, resizes the work arrays and puts fixed
// trades back into a randomised order. Marks the data source for rewriting when trades were
// added or removed, so that the file never keeps withdrawals the settings no longer make.
int MarketSystem::RebuildPeriodicWithdrawals() {
  // The old records are renamed first so that AddPeriodicWithdrawals does not take them for
  // the new ones, then removed behind it.
  static constexpr const char* kDeleteMark = "DelWith";
  Sequence& s = m_sequence;
  const int filled = std::min<int>(s.m_tradeCount, static_cast<int>(s.m_trades.size()));
  bool any = false;
  for (int i = 0; i < filled; ++i) {
    if (!s.m_trades[static_cast<std::size_t>(i)].m_isFixed) continue;
    s.m_trades.Edit()[static_cast<std::size_t>(i)].m_symbol = kDeleteMark;
    any = true;
  }
  const int added = AddPeriodicWithdrawals();
  std::vector<char> marked(s.m_trades.size(), 0);
  int removed = 0;
  if (any) {
    for (std::size_t i = 0; i < s.m_trades.size() && static_cast<int>(i) < s.m_tradeCount; ++i) {
      const Trade& t = s.m_trades[i];
      if (t.m_isFixed && t.m_symbol == kDeleteMark) {
        marked[i] = 1;
        ++removed;
      }
    }
    if (removed) s.DeleteTrades(marked);
  }
  if (added || removed) m_source.dirty = 1;
  // The work arrays follow the new trade count; the sequence is already in shape.
  if (s.m_tradeCount > 0) SizeWorkArrays(s.m_tradeCount);
  if (s.m_randomized) s.RestoreFixedTrades();
  return added || removed ? 1 : 0;
}
