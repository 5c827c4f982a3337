// Period return tables: the positions grouped by calendar day, Sunday-to-Saturday week, month
// and year, each period with its end equity, deepest drawdown, trades, percent profitable,
// profit factor and flows, the Sharpe ratio of every year's twelve monthly returns, and the
// Sharpe ratio of all monthly returns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/calc/marketsystem.h"
#include "engine/calc/perfstatswork.h"
#include "engine/calc/samplestats.h"

namespace statspass {

using platform::CivilTime;
using platform::DateStatus;
using platform::OleDate;
using platform::OleSpan;

namespace {

// The years the date type can form; fields of any other year read -1, as those of a date
// that cannot be formed.
bool FormableYear(int y) { return y >= 100 && y <= 9999; }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Weekday of 1 January (1 Sunday ... 7 Saturday), by Gauss's rule.
int Jan1Weekday(int y) {
  if (!FormableYear(y)) return -1;
  const int p = y - 1;
  return (1 + 5 * (p % 4) + 4 * (p % 100) + 6 * (p % 400)) % 7 + 1;
}

int Dec31DayOfYear(int y) {
  if (!FormableYear(y)) return -1;
  return IsLeap(y) ? 366 : 365;
}

int FloorDiv7(int v) { return v >= 0 ? v / 7 : -((-v + 6) / 7); }

// Week number: weeks begin on Sunday, week 1 holds 1 January.
int WeekNumber(int dayOfYear, int jan1) { return 1 + FloorDiv7(dayOfYear + jan1 - 2); }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

OleDate EndOfDay(const OleDate& d) {
  CivilTime c;
  if (!d.toCivil(c)) return OleDate::invalid();
  return OleDate::fromCivil(c.year, c.month, c.day, 23, 59, 59);
}

// Saturday of the week whose Sunday is on or before `d`; a week running into a new year ends
// on 31 December.
OleDate EndOfWeek(const OleDate& d) {
  const int weekday = d.dayOfWeek();
  if (weekday < 1) return OleDate::invalid();
  const OleDate sunday = d - OleSpan(weekday - 1);
  const int sundayYear = sunday.year();
  if (sundayYear < 0) return OleDate::invalid();
  OleDate saturday = sunday + OleSpan(7 - sunday.dayOfWeek());
  for (int step = 0; step < 7 && saturday.year() != sundayYear; ++step)
    saturday = saturday - OleSpan(1);
  return EndOfDay(saturday);
}

OleDate EndOfMonth(const CivilTime& c) {
  return OleDate::fromCivil(c.year, c.month, DaysInMonth(c.year, c.month), 23, 59, 59);
}

}  // namespace

CalendarFields MakeCalendarFields(const OleDate& date) {
  CalendarFields f;
  CivilTime c;
  if (date.toCivil(c)) {
    f.dayOfYear = c.dayOfYear;
    f.year = c.year;
    f.month = c.month;
    f.dayEnd = OleDate::fromCivil(c.year, c.month, c.day, 23, 59, 59);
    f.weekEnd = EndOfWeek(date);
    f.monthEnd = EndOfMonth(c);
  } else {
    f.dayEnd = f.weekEnd = f.monthEnd = OleDate::invalid();
  }
  f.quarter = 1 + (f.month - 1) / 3;
  f.jan1Weekday = Jan1Weekday(f.year);
  f.week = WeekNumber(f.dayOfYear, f.jan1Weekday);
  return f;
}

void CountPeriods(const CalendarFields& c, CalendarState& s, Crossings& out) {
  out = Crossings();
  const int y = c.year;
  const int doy = c.dayOfYear;
  out.dayChanged = (doy != s.day || y != s.year) ? 1 : 0;

  const int jan1 = c.jan1Weekday;
  const int week = c.week;
  // Week number of 31 December of the year before `y`, or of the state's year when that is
  // not earlier; only a change of year needs it.
  const auto lastWeekOfYear = [&] {
    const int lastYear = s.year < y ? y - 1 : s.year;
    return WeekNumber(Dec31DayOfYear(lastYear), Jan1Weekday(lastYear));
  };

  // The last week of the old year and week 1 of the new one are the same week unless
  // 1 January is a Sunday.
  const bool sameWeekAcrossNewYear =
      y == s.year + 1 && week == 1 && jan1 >= 2 && s.week == lastWeekOfYear();
  const bool weekCrossed =
      (week != s.week && !sameWeekAcrossNewYear) || (week == s.week && y != s.year);
  if (weekCrossed) {
    if (week < s.week) {
      if (y - s.year < 2) {
        out.weeksPassed = lastWeekOfYear() - s.week;
      } else {
        out.weeksPassed = (y - s.year) * 52 +
                          FloorDiv7(Dec31DayOfYear(s.year) + Jan1Weekday(s.year) - 2) - s.week - 51;
      }
      out.weeksPassed += jan1 < 2 ? week : week - 1;
    } else {
      out.weeksPassed = (y - s.year) * 52 - s.week + week;
    }
  }
  if (c.month != s.month || y != s.year) out.monthsPassed = (y - s.year) * 12 - s.month + c.month;
  if (c.quarter != s.quarter || y != s.year)
    out.quartersPassed = (y - s.year) * 4 - s.quarter + c.quarter;
  if (y != s.year) out.yearsPassed = y - s.year;

  s.day = doy;
  s.week = week;
  s.month = c.month;
  s.quarter = c.quarter;
  s.year = y;
}

namespace {

// The day number of a valid date as OleDate::toCivil rounds it (to the nearest second), when
// the date lies clear of the rounding edges of its day (or exactly at its midnight), so that
// whole days subtracted from it keep that day number; NaN otherwise.
double ClearDayNumber(const OleDate& date) {
  if (!date.isValid()) return std::nan("");
  const double seconds = date.linear() * 86400.0;
  const double day = std::floor(std::floor(seconds + 0.5) / 86400.0);
  const double into = seconds - day * 86400.0;
  if (into == 0 || (into >= 2.0 && into <= 86397.0)) return day;
  return std::nan("");
}

// 23:59:59 of calendar day `day` (a whole day number), as OleDate::fromCivil gives it.
OleDate EndOfDayNumber(double day) {
  const double frac = (23 * 3600.0 + 59 * 60.0 + 59) / 86400.0;
  return OleDate(day >= 0 ? day + frac : day - frac);
}

// The fields of a date lying clear of the edges of calendar day `day` (see ClearDayNumber),
// whose civil date `c` is known: the same values as MakeCalendarFields, which takes several
// more conversions for the end of the week. False for days near the ends of the years the
// date type can form, which are left to MakeCalendarFields.
bool FieldsOfCivilDay(double day, const CivilTime& c, CalendarFields& f) {
  if (c.year < 101 || c.year > 9998) return false;
  f.dayOfYear = c.dayOfYear;
  f.year = c.year;
  f.month = c.month;
  f.quarter = 1 + (c.month - 1) / 3;
  f.jan1Weekday = Jan1Weekday(c.year);
  f.week = WeekNumber(c.dayOfYear, f.jan1Weekday);
  f.dayEnd = EndOfDayNumber(day);
  f.monthEnd = EndOfDayNumber(day + (DaysInMonth(c.year, c.month) - c.day));
  // The week ends on its Saturday, or on 31 December of its Sunday's year when that comes
  // first.
  const int back = c.dayOfWeek - 1;
  int sundayYear = c.year;
  int sundayDayOfYear = c.dayOfYear - back;
  if (sundayDayOfYear < 1) {
    --sundayYear;
    sundayDayOfYear += Dec31DayOfYear(sundayYear);
  }
  const int toSaturday = std::min(6, Dec31DayOfYear(sundayYear) - sundayDayOfYear);
  f.weekEnd = EndOfDayNumber(day - back + toSaturday);
  return true;
}

// The civil date `days` (1 to 28) days after `c`: within four weeks a date crosses at most
// one month's end, since no month is shorter.
void StepCivilDays(CivilTime& c, int days) {
  c.dayOfWeek = (c.dayOfWeek - 1 + days) % 7 + 1;
  c.day += days;
  c.dayOfYear += days;
  const int monthDays = DaysInMonth(c.year, c.month);
  if (c.day > monthDays) {
    c.day -= monthDays;
    if (++c.month > 12) {
      c.month = 1;
      ++c.year;
      c.dayOfYear = c.day;
    }
  }
}

}  // namespace

const CalendarFields& CalendarMemo::Of(const OleDate& date) {
  // Every field depends on the calendar day alone: a date on the day of the fields held
  // takes them, and a date a few days later steps the civil date held rather than working
  // it out again (dates mostly come in order, a day or a few apart).
  const double day = ClearDayNumber(date);
  if (day != m_day) {
    const double ahead = day - m_day;
    bool known = false;
    if (m_civilKnown && ahead >= 1 && ahead <= 28) {
      StepCivilDays(m_civil, static_cast<int>(ahead));
      known = FieldsOfCivilDay(day, m_civil, m_fields);
    } else if (!std::isnan(day) && OleDate(day).toCivil(m_civil)) {
      known = FieldsOfCivilDay(day, m_civil, m_fields);
    }
    if (!known) m_fields = MakeCalendarFields(date);
    m_civilKnown = known;
    m_day = day;
  }
  return m_fields;
}

// ---- Period tables --------------------------------------------------------------------------

void PeriodTableBuilder::StartCount(int positions, const OleDate& start, std::uint64_t datesStamp) {
  m_counted = true;
  m_countStamp = datesStamp;
  m_positions = positions;
  m_startKey = DateKey(start);
  m_qualifying = 0;
  m_lastCounted = -1;
  m_lastRowsKnown = false;
  m_marks.assign(static_cast<std::size_t>(std::max(positions, 0)), 0);
  m_keys.resize(m_marks.size());
  const CalendarFields& f = m_memo.Of(start);
  m_state = CalendarState();
  Crossings ignored;
  CountPeriods(f, m_state, ignored);
  m_openDayEnd = f.dayEnd;
  m_openWeekEnd = f.weekEnd;
  m_openMonthEnd = f.monthEnd;
  for (std::vector<OleDate>& dates : m_rowDates) dates.clear();
  m_countOpen = true;
  m_rowMonths.assign(1, static_cast<std::int8_t>(f.month));
}

void PeriodTableBuilder::Count(int position, const OleDate& exit) {
  const std::size_t i = static_cast<std::size_t>(position);
  const CalendarFields& f = m_memo.Of(exit);
  Crossings c;
  CountPeriods(f, m_state, c);
  // A row closes with the end of the period of the date that opened it.
  std::uint8_t mark = kQualifies;
  if (c.dayChanged) {
    mark |= kNewDay | kAloneInDay;
    m_rowDates[kDaily].push_back(m_openDayEnd);
    m_openDayEnd = f.dayEnd;
  }
  if (c.weeksPassed != 0) {
    mark |= kNewWeek;
    m_rowDates[kWeekly].push_back(m_openWeekEnd);
    m_openWeekEnd = f.weekEnd;
  }
  if (c.monthsPassed != 0) {
    mark |= kNewMonth;
    m_rowDates[kMonthly].push_back(m_openMonthEnd);
    m_openMonthEnd = f.monthEnd;
    m_rowMonths.push_back(static_cast<std::int8_t>(f.month));
  }
  if (c.yearsPassed != 0) {
    mark |= kNewYear;
    m_rowDates[kAnnual].push_back(OleDate::fromCivil(f.year - c.yearsPassed, 12, 31, 23, 59, 59));
  }
  // The position before is alone in its day's row only when this one opens the next row.
  if (m_lastCounted >= 0 && !(mark & kNewDay))
    m_marks[static_cast<std::size_t>(m_lastCounted)] &= static_cast<std::uint8_t>(~kAloneInDay);
  m_marks[i] = mark;
  m_keys[i] = DateKey(exit);
  m_lastCounted = position;
  m_lastExit = exit;
  ++m_qualifying;
}

namespace {

// A row's closing date from the count, moved whole (value, status and the padding behind them
// in one 16-byte move) rather than member by member: one a day in a daily table.
inline void CopyRowDate(platform::OleDate* to, const platform::OleDate* from) {
  std::memcpy(static_cast<void*>(to), from, sizeof(platform::OleDate));
}

// The kept column as the record's, with `rows` rows. Rows it held keep their old values and
// new ones are zero until the steps write them: the counting pass gives each table exactly one
// row per period the steps close, so every row is written.
template <class T>
void SizeColumn(std::vector<T>& column, std::vector<T>& kept, int rows) {
  column = std::move(kept);
  kept.clear();
  column.resize(static_cast<std::size_t>(rows));
}

template <class T>
void TakeColumn(std::vector<T>& column, std::vector<T>& kept) {
  kept = std::move(column);
  column.clear();
}

}  // namespace

void TakeColumns(PerfStats& s, KeptColumns& kept) {
#define QVX_TAKE_COLUMN(p, col) TakeColumn(s.m_##p##col, kept.p##col);
#define QVX_TAKE_TABLE(p)                           \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_TAKE_COLUMN, p)   \
  TakeColumn(s.m_##p##Dates, kept.p##Dates);
  QVX_PERFSTATS_TABLES(QVX_TAKE_TABLE)
#undef QVX_TAKE_TABLE
#undef QVX_TAKE_COLUMN
  TakeColumn(s.m_annualSharpe, kept.annualSharpe);
}

void PeriodTableBuilder::Allocate(PerfStats& s, KeptColumns& kept, double startEquity,
                                  double riskFreeRate, std::uint64_t datesStamp) {
  m_riskFreeRate = riskFreeRate;
  m_live = m_counted;
  m_datesHold = m_counted && datesStamp != 0 && datesStamp == m_countStamp;
  m_stepLimit = m_counted ? static_cast<std::uint32_t>(m_marks.size()) : 0;
  m_steps = 0;
  m_flows.clear();
  m_fillAt = 0;
  m_nextFlow = 0;
  m_trades = 0;
  m_wins = 0;
  m_dayAlone = false;
  for (Columns& c : m_columns) c = Columns();
  m_annualSharpe = nullptr;
  // No qualifying position: the tables keep no rows at all.
  m_sized = m_counted && m_qualifying > 0;
  if (!m_sized) return;
  // A place for the date of each table's last row, which closes with the range.
  if (m_countOpen) {
    for (std::vector<OleDate>& dates : m_rowDates) dates.emplace_back();
    m_countOpen = false;
  }
#define QVX_SIZE_COLUMN(p, col) SizeColumn(s.m_##p##col, kept.p##col, rows);
#define QVX_SIZE_TABLE(p, index)                                                \
  {                                                                             \
    const std::vector<OleDate>& rowDates = m_rowDates[index];                   \
    const int rows = static_cast<int>(rowDates.size());                         \
    s.m_##p##Count = rows;                                                      \
    QVX_PERFSTATS_TABLE_COLUMNS(QVX_SIZE_COLUMN, p)                             \
    SizeColumn(s.m_##p##Dates, kept.p##Dates, rows);                            \
    Columns& c = m_columns[index];                                              \
    c.endEquity = s.m_##p##EndEquity.data();                                    \
    c.drawdownPct = s.m_##p##DrawdownPct.data();                                \
    c.trades = s.m_##p##Trades.data();                                          \
    c.winPct = s.m_##p##WinPct.data();                                          \
    c.profitFactor = s.m_##p##ProfitFactor.data();                              \
    c.addWithdraw = s.m_##p##AddWithdraw.data();                                \
    c.dates = s.m_##p##Dates.data();                                            \
    c.rowDates = rowDates.data();                                               \
    c.count = rows;                                                             \
  }
  QVX_SIZE_TABLE(daily, kDaily)
  QVX_SIZE_TABLE(weekly, kWeekly)
  QVX_SIZE_TABLE(monthly, kMonthly)
  QVX_SIZE_TABLE(annual, kAnnual)
#undef QVX_SIZE_TABLE
#undef QVX_SIZE_COLUMN
  SizeColumn(s.m_annualSharpe, kept.annualSharpe, m_columns[kAnnual].count);
  m_annualSharpe = s.m_annualSharpe.data();

  for (int k = 0; k < 4; ++k) {
    ResetLane(k, startEquity);
    m_lanes.row[k] = 0;
  }
  std::fill(std::begin(m_monthSlots), std::end(m_monthSlots), 0.0);
}

void PeriodTableBuilder::Discard(PerfStats& s, KeptColumns& kept) {
  if (m_sized) TakeColumns(s, kept);
  m_sized = false;
  s.m_dailyCount = s.m_weeklyCount = s.m_monthlyCount = s.m_annualCount = 0;
  for (Columns& c : m_columns) c = Columns();
  m_annualSharpe = nullptr;
}

void PeriodTableBuilder::ResetLane(int k, double startEquity) {
  Lanes& l = m_lanes;
  l.peak[k] = startEquity;
  l.flowsSincePeak[k] = 0;
  l.low[k] = kNoLow;
  l.deepestPct[k] = 0;
  l.grossProfit[k] = 0;
  l.grossLoss[k] = 0;
  l.flows[k] = 0;
  l.startEquity[k] = startEquity;
  l.tradesAtOpen[k] = m_trades;
  l.winsAtOpen[k] = m_wins;
}

void PeriodTableBuilder::Fold(int k) {
  Lanes& l = m_lanes;
  // Only a peak above zero keeps a low.
  const double pct = (l.peak[k] + l.flowsSincePeak[k] - l.low[k]) * 100 / l.peak[k];
  if (pct > l.deepestPct[k]) l.deepestPct[k] = pct;
  l.low[k] = kNoLow;
}

void PeriodTableBuilder::Track(int k, double equityAfter) {
  Lanes& l = m_lanes;
  const double peak = l.peak[k];
  if (equityAfter - l.flowsSincePeak[k] < peak) {
    if (peak > 0) {
      l.low[k] = std::min(l.low[k], equityAfter);
    } else {
      const double pct =
          peak != 0 ? (peak + l.flowsSincePeak[k] - equityAfter) * 100 / peak : 0;
      if (pct > l.deepestPct[k]) l.deepestPct[k] = pct;
    }
  } else {
    if (l.low[k] != kNoLow) Fold(k);
    l.peak[k] = equityAfter;
    l.flowsSincePeak[k] = 0;
  }
}

void PeriodTableBuilder::AddGross(int k, double profitLoss) {
  if (profitLoss > 0)
    m_lanes.grossProfit[k] += profitLoss;
  else if (profitLoss <= 0)
    m_lanes.grossLoss[k] += profitLoss;
}

void PeriodTableBuilder::WriteAloneDay(double equityBefore, double equityAfter,
                                       double profitLoss, bool sized, bool flow) {
  // The row opened at this step with the equity before it as its peak and holds nothing else.
  const Columns& c = m_columns[kDaily];
  const std::size_t r = static_cast<std::size_t>(m_lanes.row[kDaily]);
  const double flows = flow ? 0.0 + profitLoss : 0.0;
  double deepest = 0;
  if (equityAfter - flows < equityBefore) {
    const double pct =
        equityBefore != 0 ? (equityBefore + flows - equityAfter) * 100 / equityBefore : 0;
    if (pct > 0) deepest = pct;
  }
  c.drawdownPct[r] = deepest;
  c.trades[r] = sized ? 1 : 0;
  c.winPct[r] = sized && profitLoss > 0 ? 100 : 0;
  c.profitFactor[r] = !flow && profitLoss > 0 ? 100 : 0;
  c.addWithdraw[r] = flows;
}

void PeriodTableBuilder::StoreMonthReturn(double endEquity) {
  const double start = m_lanes.startEquity[kMonthly];
  if (!(start > 0)) return;
  const std::size_t row = static_cast<std::size_t>(m_lanes.row[kMonthly]);
  const int month = row < m_rowMonths.size() ? m_rowMonths[row] : -1;
  if (month < 1 || month > 12) return;
  m_monthSlots[month - 1] = (endEquity - m_lanes.flows[kMonthly] - start) * 100 / start;
}

namespace {

// Mean over standard deviation; a flat series gives +-100 or 0 by the sign of its mean.
double SharpeRatio(double mean, double deviation, double riskFreeRate) {
  if (deviation > 0) return (mean - riskFreeRate) / deviation;
  if (mean > 0) return 100;
  if (mean < 0) return -100;
  return 0;
}

}  // namespace

double PeriodTableBuilder::AnnualSharpe() const {
  double sum = 0;
  for (double v : m_monthSlots) sum += v;
  const double mean = sum / 12;
  double squares = 0;
  for (double v : m_monthSlots) squares += (v - mean) * (v - mean);
  return SharpeRatio(mean, std::sqrt(squares / 11), m_riskFreeRate);
}

inline void PeriodTableBuilder::WriteRow(const Columns& c, std::size_t r, double endEquity,
                                         double deepestPct, std::int32_t trades, std::int32_t wins,
                                         double grossProfit, double grossLoss, double flows) {
  c.endEquity[r] = endEquity;
  CopyRowDate(&c.dates[r], &c.rowDates[r]);
  c.drawdownPct[r] = deepestPct;
  c.trades[r] = trades;
  c.winPct[r] = trades > 0 ? wins * 100.0 / trades : 0;
  if (grossProfit > 0 && grossLoss != 0)
    c.profitFactor[r] = grossProfit / std::fabs(grossLoss);
  else
    c.profitFactor[r] = grossProfit > 0 ? 100 : 0;
  c.addWithdraw[r] = flows;
}

void PeriodTableBuilder::CloseLane(int k, double endEquity) {
  Lanes& l = m_lanes;
  if (l.low[k] != kNoLow) Fold(k);
  const Columns& c = m_columns[k];
  const std::int32_t row = l.row[k];
  // The count gave every table a row for each period the steps close; the check only keeps a
  // broken invariant from writing past the table.
  if (row < c.count) {
    const std::size_t r = static_cast<std::size_t>(row);
    const std::int32_t trades = m_trades - l.tradesAtOpen[k];
    const std::int32_t wins = m_wins - l.winsAtOpen[k];
    const double grossProfit = l.grossProfit[k];
    const double grossLoss = l.grossLoss[k];
    WriteRow(c, r, endEquity, l.deepestPct[k], trades, wins, grossProfit, grossLoss, l.flows[k]);
    if (k == kAnnual) m_annualSharpe[r] = AnnualSharpe();
  }
  if (k == kAnnual) std::fill(std::begin(m_monthSlots), std::end(m_monthSlots), 0.0);
  l.row[k] = row + 1;
  ResetLane(k, endEquity);
}

void PeriodTableBuilder::CloseWeekMonthYear(std::uint8_t mark, double endEquity) {
  if (mark & kNewWeek) CloseLane(kWeekly, endEquity);
  if (mark & kNewMonth) {
    StoreMonthReturn(endEquity);
    CloseLane(kMonthly, endEquity);
  }
  // After the month: the year's Sharpe ratio reads the return of its last month.
  if (mark & kNewYear) CloseLane(kAnnual, endEquity);
}

void PeriodTableBuilder::StepAt(double equityBefore, double equityAfter, double profitLoss,
                                bool sized, bool flow, std::uint8_t mark) {
  // Rows close before the position joins the periods.
  if (mark & kNewDay) {
    const Columns& c = m_columns[kDaily];
    const std::int32_t r = m_lanes.row[kDaily];
    const bool alone = (mark & kAloneInDay) != 0;
    if (!m_dayAlone) {
      CloseLane(kDaily, equityBefore);
    } else if (r < c.count) {
      c.endEquity[r] = equityBefore;
      c.dates[r] = c.rowDates[r];
      m_lanes.row[kDaily] = r + 1;
      if (!alone) ResetLane(kDaily, equityBefore);
    }
    m_dayAlone = alone && m_lanes.row[kDaily] < c.count;
  }
  if (mark & (kNewWeek | kNewMonth | kNewYear)) CloseWeekMonthYear(mark, equityBefore);

  m_trades += sized ? 1 : 0;
  m_wins += sized && profitLoss > 0 ? 1 : 0;
  if (m_dayAlone) WriteAloneDay(equityBefore, equityAfter, profitLoss, sized, flow);
  Lanes& l = m_lanes;
  for (int k = m_dayAlone ? kWeekly : kDaily; k < 4; ++k) {
    if (flow) {
      // The flows since the peak change: the drawdown so far is worked out first.
      if (l.low[k] != kNoLow) Fold(k);
      l.flows[k] += profitLoss;
      l.flowsSincePeak[k] += profitLoss;
    } else {
      AddGross(k, profitLoss);
    }
    Track(k, equityAfter);
  }
}

namespace {

// The drawdown figures of two periods side by side (the week and the month, or the year in
// both places), stepped as Track steps a period whose peak is above zero, but without a jump on
// whether the equity lies below the peak: that is as random as the trades, and the wrong
// guesses cost more than working the percent below the peak out at every step and keeping the
// largest. Within an episode the peak and the flows since it stay put and the percent only
// grows as the low falls (rounding keeps the order), so the largest of the step-by-step
// percents is the one a fold of the episode's lowest point gives, bit for bit. A period without
// a low (+infinity) gives -infinity, which max leaves out, as it leaves out NaN. Without flows
// since the peak (`kFlows` false: they are 0, never -0) the equity is compared as it is.
class PeakPair {
 public:
  // The figures of periods k0 and k1 from the lanes of the builder, and back.
  template <class Lanes>
  void Load(const Lanes& l, int k0, int k1) {
    m_peak = Make(l.peak[k0], l.peak[k1]);
    m_low = Make(l.low[k0], l.low[k1]);
    m_flowsSincePeak = Make(l.flowsSincePeak[k0], l.flowsSincePeak[k1]);
    m_deepestPct = Make(l.deepestPct[k0], l.deepestPct[k1]);
  }
  template <class Lanes>
  void Store(Lanes& l, int k0, int k1) const {
    const int k[2] = {k0, k1};
    for (int j = 0; j < 2; ++j) {
      l.peak[k[j]] = Get(m_peak, j);
      l.low[k[j]] = Get(m_low, j);
      l.flowsSincePeak[k[j]] = Get(m_flowsSincePeak, j);
      l.deepestPct[k[j]] = Get(m_deepestPct, j);
    }
  }
  // Counts the episodes open at the Load with their lows so far: a step counts only the low
  // it gives.
  void CountOpenEpisodes() { KeepDeepest<true>(); }
  bool PeaksAboveZero() const { return Get(m_peak, 0) > 0 && Get(m_peak, 1) > 0; }

  template <bool kFlows>
  [[gnu::always_inline]] void Step(double after) {
#if defined(__SSE2__)
    const __m128d a = _mm_set1_pd(after);
    const __m128d below = _mm_cmplt_pd(kFlows ? _mm_sub_pd(a, m_flowsSincePeak) : a, m_peak);
    // Below the peak the low is min(low, after); a new peak has none.
    m_low = _mm_or_pd(_mm_and_pd(below, _mm_min_pd(a, m_low)), _mm_andnot_pd(below, NoLow()));
    if constexpr (kFlows) {
      m_peak = _mm_or_pd(_mm_and_pd(below, m_peak), _mm_andnot_pd(below, a));
      m_flowsSincePeak = _mm_and_pd(below, m_flowsSincePeak);
    } else {
      // peak > after ? peak : after: "after < peak" keeps the peak.
      m_peak = _mm_max_pd(m_peak, a);
    }
#else
    for (int j = 0; j < 2; ++j) {
      const bool below = (kFlows ? after - m_flowsSincePeak.x[j] : after) < m_peak.x[j];
      m_low.x[j] = below ? std::min(m_low.x[j], after) : NoLow().x[j];
      if (!below) {
        m_peak.x[j] = after;
        m_flowsSincePeak.x[j] = 0;
      }
    }
#endif
    KeepDeepest<kFlows>();
  }

 private:
#if defined(__SSE2__)
  using Two = __m128d;
  static Two Make(double a, double b) { return _mm_set_pd(b, a); }
  static double Get(Two v, int j) { return _mm_cvtsd_f64(j == 0 ? v : _mm_unpackhi_pd(v, v)); }
#else
  struct Two {
    double x[2];
  };
  static Two Make(double a, double b) { return Two{{a, b}}; }
  static double Get(const Two& v, int j) { return v.x[j]; }
#endif
  static Two NoLow() {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    return Make(kInfinity, kInfinity);
  }

  template <bool kFlows>
  [[gnu::always_inline]] void KeepDeepest() {
#if defined(__SSE2__)
    const __m128d top = kFlows ? _mm_add_pd(m_peak, m_flowsSincePeak) : m_peak;
    const __m128d pct =
        _mm_div_pd(_mm_mul_pd(_mm_sub_pd(top, m_low), _mm_set1_pd(100.0)), m_peak);
    // pct > deepest ? pct : deepest, as "if (pct > deepestPct)".
    m_deepestPct = _mm_max_pd(pct, m_deepestPct);
#else
    for (int j = 0; j < 2; ++j) {
      const double top = kFlows ? m_peak.x[j] + m_flowsSincePeak.x[j] : m_peak.x[j];
      const double pct = (top - m_low.x[j]) * 100 / m_peak.x[j];
      if (pct > m_deepestPct.x[j]) m_deepestPct.x[j] = pct;
    }
#endif
  }

  Two m_peak, m_low, m_flowsSincePeak, m_deepestPct;
};

// The gross profit and loss of a period side by side. A result joins the profit when it is
// above zero and the loss when it is below; the other takes +0.0, which leaves it as it is
// (neither sum is ever -0.0, and a loss sum of +0 stays +0 whether a zero result adds +0.0 or
// -0.0), so no jump waits on the sign of a result.
class GainLoss {
 public:
  void Set(double gain, double loss) {
#if defined(__SSE2__)
    m_sums = _mm_set_pd(loss, gain);
#else
    m_sums[0] = gain;
    m_sums[1] = loss;
#endif
  }
  double Gain() const {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(m_sums);
#else
    return m_sums[0];
#endif
  }
  double Loss() const {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_unpackhi_pd(m_sums, m_sums));
#else
    return m_sums[1];
#endif
  }
#if defined(__SSE2__)
  using Step = __m128d;
  // What a result adds: (pl, +0.0) above zero, (+0.0, pl) below, (+0.0, +0.0) else.
  static Step Of(double pl) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set_sd(pl);                // (pl, 0)
    const __m128d both = _mm_unpacklo_pd(one, one);    // (pl, pl)
    const __m128d side = _mm_cmplt_pd(_mm_unpacklo_pd(zero, one), one);  // (0 < pl, pl < 0)
    return _mm_and_pd(side, both);
  }
  void Add(Step step) { m_sums = _mm_add_pd(m_sums, step); }
#else
  struct Step {
    double gain, loss;
  };
  static Step Of(double pl) { return {pl > 0 ? pl : 0.0, pl < 0 ? pl : 0.0}; }
  void Add(Step step) {
    m_sums[0] += step.gain;
    m_sums[1] += step.loss;
  }
#endif

 private:
#if defined(__SSE2__)
  __m128d m_sums = _mm_setzero_pd();
#else
  double m_sums[2] = {};
#endif
};

}  // namespace

void PeriodTableBuilder::CloseFast(int k, double& gain, double& loss, double endEquity,
                                   std::int32_t trades, std::int32_t wins) {
  // As CloseLane, with the running gains and losses in the fast loop's locals. The deepest
  // percent in the lane already counts the open episode: the loop's pairs keep it at every step.
  Lanes& l = m_lanes;
  const Columns& c = m_columns[k];
  const std::int32_t row = l.row[k];
  if (row < c.count) {
    const std::size_t r = static_cast<std::size_t>(row);
    const std::int32_t rowTrades = trades - l.tradesAtOpen[k];
    const std::int32_t rowWins = wins - l.winsAtOpen[k];
    WriteRow(c, r, endEquity, l.deepestPct[k], rowTrades, rowWins, gain, loss, l.flows[k]);
  }
  l.row[k] = row + 1;
  l.peak[k] = endEquity;
  l.low[k] = kNoLow;
  gain = 0;
  loss = 0;
  l.flowsSincePeak[k] = 0;
  l.deepestPct[k] = 0;
  l.flows[k] = 0;
  l.startEquity[k] = endEquity;
  l.tradesAtOpen[k] = trades;
  l.winsAtOpen[k] = wins;
}

template <bool kFlows>
int PeriodTableBuilder::RunFast(int from, int to, const double* equity, const double* profitLoss,
                                const std::int32_t* sizes) {
  // The loop of the common case: no flow (every position up to `to` is none) and weekly,
  // monthly and annual peaks above zero. It takes the same steps as StepAt, with the figures
  // of those three periods in locals, given back to the lanes while a period closes.
  const std::uint8_t* marks = m_marks.data();
  const Columns day = m_columns[kDaily];
  Lanes& l = m_lanes;
  PeakPair weekMonth, years;
  GainLoss week, month, year;
  std::int32_t dayRow = l.row[kDaily];
  bool dayAlone = m_dayAlone;
  std::int32_t trades = m_trades;
  std::int32_t wins = m_wins;
  const auto fromLanes = [&] {
    weekMonth.Load(l, kWeekly, kMonthly);
    years.Load(l, kAnnual, kAnnual);
    week.Set(l.grossProfit[kWeekly], l.grossLoss[kWeekly]);
    month.Set(l.grossProfit[kMonthly], l.grossLoss[kMonthly]);
    year.Set(l.grossProfit[kAnnual], l.grossLoss[kAnnual]);
  };
  const auto toLanes = [&] {
    weekMonth.Store(l, kWeekly, kMonthly);
    years.Store(l, kAnnual, kAnnual);
    l.grossProfit[kWeekly] = week.Gain();
    l.grossProfit[kMonthly] = month.Gain();
    l.grossProfit[kAnnual] = year.Gain();
    l.grossLoss[kWeekly] = week.Loss();
    l.grossLoss[kMonthly] = month.Loss();
    l.grossLoss[kAnnual] = year.Loss();
    l.row[kDaily] = dayRow;
    m_dayAlone = dayAlone;
    m_trades = trades;
    m_wins = wins;
  };
  fromLanes();
  weekMonth.CountOpenEpisodes();
  years.CountOpenEpisodes();

  int i = from;
  for (; i < to; ++i) {
    const std::uint8_t mark = marks[i];
    if (!(mark & kQualifies)) continue;
    const double before = equity[i];
    const double after = equity[i + 1];
    const double pl = profitLoss[i];
    const bool sized = sizes[i] != 0;
    if (mark == (kQualifies | kNewDay | kAloneInDay) && dayAlone) {
      // One position a day: the day before holds one position too.
      day.endEquity[dayRow] = before;
      CopyRowDate(&day.dates[dayRow], &day.rowDates[dayRow]);
      ++dayRow;
    } else if (mark & (kNewDay | kNewWeek | kNewMonth | kNewYear)) {
      // A new period whose peak is not above zero is the general loop's.
      if ((mark & (kNewWeek | kNewMonth | kNewYear)) && !(before > 0)) break;
      if (mark & kNewDay) {
        const bool alone = (mark & kAloneInDay) != 0;
        if (dayAlone && alone) {
          day.endEquity[dayRow] = before;
          CopyRowDate(&day.dates[dayRow], &day.rowDates[dayRow]);
          ++dayRow;
        } else {
          m_trades = trades;
          m_wins = wins;
          if (dayAlone) {
            day.endEquity[dayRow] = before;
            CopyRowDate(&day.dates[dayRow], &day.rowDates[dayRow]);
            ++dayRow;
            l.row[kDaily] = dayRow;
            ResetLane(kDaily, before);
          } else {
            CloseLane(kDaily, before);
            dayRow = l.row[kDaily];
          }
        }
        dayAlone = alone;
      }
      if (mark & (kNewWeek | kNewMonth)) {
        weekMonth.Store(l, kWeekly, kMonthly);
        // The period's sums as CloseFast takes them, and back (it clears them).
        const auto closeFast = [&](int k, GainLoss& sums) {
          double gain = sums.Gain(), loss = sums.Loss();
          CloseFast(k, gain, loss, before, trades, wins);
          sums.Set(gain, loss);
        };
        if (mark & kNewWeek) closeFast(kWeekly, week);
        if (mark & kNewMonth) {
          StoreMonthReturn(before);
          closeFast(kMonthly, month);
        }
        weekMonth.Load(l, kWeekly, kMonthly);
      }
      // The year's row also takes its Sharpe ratio: CloseLane's.
      if (mark & kNewYear) {
        toLanes();
        CloseLane(kAnnual, before);
        fromLanes();
      }
    }

    const bool positive = pl > 0;
    const bool win = sized && positive;
    trades += sized ? 1 : 0;
    wins += win ? 1 : 0;
    if (dayAlone) {
      // As WriteAloneDay without a flow.
      static constexpr double kOne[2] = {0, 1};
      static constexpr double kHundred[2] = {0, 100};
      // The day's fall, kept without a jump on whether the day lost. The percent is worked
      // out every day; a day that did not fall, or one that started at 0, keeps 0.
      const double fall = (before + 0.0 - after) * 100 / before;
      const double deepest = KeepIf((after < before) & (before != 0) & (fall > 0), fall);
      const std::size_t r = static_cast<std::size_t>(dayRow);
      day.drawdownPct[r] = deepest;
      day.trades[r] = kOne[sized];
      day.winPct[r] = kHundred[win];
      day.profitFactor[r] = kHundred[positive];
      day.addWithdraw[r] = 0;
    } else {
      AddGross(kDaily, pl);
      Track(kDaily, after);
    }
    const GainLoss::Step gainLoss = GainLoss::Of(pl);
    week.Add(gainLoss);
    month.Add(gainLoss);
    year.Add(gainLoss);
    weekMonth.Step<kFlows>(after);
    years.Step<kFlows>(after);
    // A new peak is this equity: one that is not above zero ends the fast loop.
    if (!(after > 0) && !(weekMonth.PeaksAboveZero() && years.PeaksAboveZero())) [[unlikely]] {
      ++i;
      break;
    }
  }
  toLanes();
  return i;
}

void PeriodTableBuilder::FillThrough(int end, const double* equity, const double* profitLoss,
                                     const std::int32_t* sizes) {
  // Once the steps part from the count, the tables are counted and filled again after the walk.
  if (!m_sized || !m_live) return;
  const int n = static_cast<int>(m_marks.size());
  end = std::min(end, n);
  int i = m_fillAt;
  while (i < end) {
    const int flowAt = m_nextFlow < m_flows.size() ? m_flows[m_nextFlow] : n;
    if (FastAllowed() && i < flowAt) {
      const Lanes& l = m_lanes;
      const bool flowsSincePeak = l.flowsSincePeak[kWeekly] != 0 ||
                                  l.flowsSincePeak[kMonthly] != 0 ||
                                  l.flowsSincePeak[kAnnual] != 0;
      const int to = std::min(flowAt, end);
      i = flowsSincePeak ? RunFast<true>(i, to, equity, profitLoss, sizes)
                         : RunFast<false>(i, to, equity, profitLoss, sizes);
      if (i >= end) break;
    }
    const std::uint8_t mark = m_marks[static_cast<std::size_t>(i)];
    const bool flow = i == flowAt;
    if (flow) ++m_nextFlow;
    if (mark & kQualifies)
      StepAt(equity[i], equity[i + 1], profitLoss[i], sizes[i] != 0, flow, mark);
    ++i;
  }
  m_fillAt = i;
}

const OleDate* PeriodTableBuilder::LastRowDates(const OleDate& end) {
  // The last row of a table closes with the range when the range ends in that row's period.
  // Positions after the last qualifying one (trades not taken) move no calendar and hold no
  // row: when the range ends in a later period, the row closes at the date of its own last
  // position, so that it is not labelled with a period none of its trades fell in.
  const std::uint64_t endKey = DateKey(end);
  if (m_lastRowsKnown && endKey == m_lastRowsEndKey) return m_lastRowDates;
  Crossings c;
  if (m_lastCounted >= 0 && endKey != m_keys[static_cast<std::size_t>(m_lastCounted)]) {
    CalendarState state = m_state;
    CountPeriods(MakeCalendarFields(end), state, c);
  }
  const bool later[4] = {c.dayChanged != 0, c.weeksPassed != 0, c.monthsPassed != 0,
                         c.yearsPassed != 0};
  for (int k = 0; k < 4; ++k) m_lastRowDates[k] = later[k] ? m_lastExit : end;
  m_lastRowsEndKey = endKey;
  m_lastRowsKnown = true;
  return m_lastRowDates;
}

void PeriodTableBuilder::Finish(PerfStats& s, const double* equity, const double* profitLoss,
                                const std::int32_t* sizes, const OleDate& end,
                                double startEquity, std::vector<double>& monthlyReturns) {
  // Without a qualifying position the tables were never sized and m_sharpe stays 0.
  if (!m_sized) return;

  const int n = static_cast<int>(m_marks.size());
  FillThrough(n, equity, profitLoss, sizes);

  // The month's return is taken before its row closes (closing clears its flows).
  const double finalEquity = equity[n];
  StoreMonthReturn(finalEquity);
  const Columns& day = m_columns[kDaily];
  if (!m_dayAlone)
    CloseLane(kDaily, finalEquity);
  else if (m_lanes.row[kDaily] < day.count)
    day.endEquity[m_lanes.row[kDaily]] = finalEquity;
  CloseLane(kWeekly, finalEquity);
  CloseLane(kMonthly, finalEquity);
  CloseLane(kAnnual, finalEquity);
  const OleDate* lastRowDates = LastRowDates(end);
  for (int k = 0; k < 4; ++k) {
    const Columns& c = m_columns[k];
    if (c.count > 0) c.dates[c.count - 1] = lastRowDates[k];
  }

  const int rows = s.m_monthlyCount;
  monthlyReturns.resize(static_cast<std::size_t>(std::max(rows, 0)));
  double previous = startEquity;
  for (int j = 0; j < rows; ++j) {
    const std::size_t r = static_cast<std::size_t>(j);
    const double endEquity = s.m_monthlyEndEquity[r];
    monthlyReturns[r] =
        previous > 0 ? (endEquity - s.m_monthlyAddWithdraw[r] - previous) * 100 / previous : 0;
    previous = endEquity;
  }
  const double mean = Mean(monthlyReturns.data(), rows);
  const double deviation = StandardDeviation(monthlyReturns.data(), rows);
  s.m_sharpe = SharpeRatio(mean, deviation, m_riskFreeRate);
}

}  // namespace statspass

void MarketSystem::CountPeriods(const platform::OleDate& date, int& dayState, int& weekState,
                                int& monthState, int& quarterState, int& yearState,
                                int& dayChanged, int& weeksPassed, int& monthsPassed,
                                int& quartersPassed, int& yearsPassed) const {
  if (!m_sequence.m_hasDates) return;
  statspass::CalendarState state{dayState, weekState, monthState, quarterState, yearState};
  statspass::Crossings out;
  statspass::CountPeriods(statspass::MakeCalendarFields(date), state, out);
  dayState = state.day;
  weekState = state.week;
  monthState = state.month;
  quarterState = state.quarter;
  yearState = state.year;
  dayChanged = out.dayChanged;
  weeksPassed = out.weeksPassed;
  monthsPassed = out.monthsPassed;
  quartersPassed = out.quartersPassed;
  yearsPassed = out.yearsPassed;
}
