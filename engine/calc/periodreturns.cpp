// Period return tables: the positions grouped by calendar day, Sunday-to-Saturday week, month
// and year, each period with its end equity, deepest drawdown, trades, percent profitable,
// profit factor and flows, the Sharpe ratio of every year's twelve monthly returns, and the
// Sharpe ratio of all monthly returns.
#include <algorithm>
#include <cmath>

#include "engine/calc/marketsystem.h"
#include "engine/calc/perfstatswork.h"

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

void CalendarCache::Resize(int points) {
  const std::size_t n = static_cast<std::size_t>(std::max(points, 0));
  if (m_fields.size() == n) return;
  ++m_version;
  m_keys.resize(n);
  m_known.resize(n, 0);
  m_fields.resize(n);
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

}  // namespace

void CalendarCache::Refresh(std::size_t i, const OleDate& date) {
  // Every field depends on the calendar day alone: a date on the day worked out last takes
  // its fields (trades closing on the same day are common).
  const double day = ClearDayNumber(date);
  if (day == m_lastDay) {
    m_fields[i] = m_lastFields;
  } else {
    m_fields[i] = MakeCalendarFields(date);
    m_lastFields = m_fields[i];
    m_lastDay = day;
  }
  m_keys[i] = date;
  m_known[i] = 1;
  ++m_version;
}

// ---- Period tables --------------------------------------------------------------------------

void PeriodTableBuilder::Start(const CalendarCache& calendar, int positions) {
  m_calendar = &calendar;
  m_state = CalendarState();
  Crossings ignored;
  CountPeriods(calendar[0], m_state, ignored);
  m_crossings.resize(static_cast<std::size_t>(positions));
  m_qualifying = 0;
  std::fill(std::begin(m_rows), std::end(m_rows), 1);
}

bool PeriodTableBuilder::SameCount(const std::vector<std::uint8_t>& qualifying,
                                   std::uint64_t calendarVersion) const {
  return m_counted && calendarVersion == m_countedVersion && qualifying == m_countedQualifying &&
         m_crossings.size() == qualifying.size();
}

void PeriodTableBuilder::KeepCount(const std::vector<std::uint8_t>& qualifying,
                                   std::uint64_t calendarVersion) {
  m_countedQualifying = qualifying;
  m_countedVersion = calendarVersion;
  m_counted = true;
}

void PeriodTableBuilder::Count(int position) {
  Crossings& c = m_crossings[static_cast<std::size_t>(position)];
  CountPeriods((*m_calendar)[position + 1], m_state, c);
  ++m_qualifying;
  if (c.dayChanged) ++m_rows[kDaily];
  if (c.weeksPassed != 0) ++m_rows[kWeekly];
  if (c.monthsPassed != 0) ++m_rows[kMonthly];
  if (c.yearsPassed != 0) ++m_rows[kAnnual];
}

namespace {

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
                                  double riskFreeRate) {
  m_riskFreeRate = riskFreeRate;
  // No qualifying position: the tables keep no rows at all.
  if (m_qualifying == 0) return;
#define QVX_SIZE_COLUMN(p, col) SizeColumn(s.m_##p##col, kept.p##col, rows);
#define QVX_SIZE_TABLE(p, index)                          \
  {                                                       \
    const int rows = m_rows[index];                       \
    s.m_##p##Count = rows;                                \
    QVX_PERFSTATS_TABLE_COLUMNS(QVX_SIZE_COLUMN, p)       \
    SizeColumn(s.m_##p##Dates, kept.p##Dates, rows);      \
    Columns& c = m_columns[index];                        \
    c.endEquity = s.m_##p##EndEquity.data();              \
    c.drawdownPct = s.m_##p##DrawdownPct.data();          \
    c.trades = s.m_##p##Trades.data();                    \
    c.winPct = s.m_##p##WinPct.data();                    \
    c.profitFactor = s.m_##p##ProfitFactor.data();        \
    c.addWithdraw = s.m_##p##AddWithdraw.data();          \
    c.dates = s.m_##p##Dates.data();                      \
    c.count = rows;                                       \
  }
  QVX_SIZE_TABLE(daily, kDaily)
  QVX_SIZE_TABLE(weekly, kWeekly)
  QVX_SIZE_TABLE(monthly, kMonthly)
  QVX_SIZE_TABLE(annual, kAnnual)
#undef QVX_SIZE_TABLE
#undef QVX_SIZE_COLUMN
  SizeColumn(s.m_annualSharpe, kept.annualSharpe, m_rows[kAnnual]);
  m_annualSharpe = s.m_annualSharpe.data();

  for (Period& p : m_periods) {
    p = Period();
    p.startEquity = startEquity;
    p.peak = startEquity;
  }
  std::fill(std::begin(m_monthSlots), std::end(m_monthSlots), 0.0);
}

inline void PeriodTableBuilder::Add(Period& p, double equityAfter, double profitLoss, bool sized,
                             bool flow) {
  if (flow) {
    p.flows += profitLoss;
    p.flowsSincePeak += profitLoss;
  }
  if (sized) {
    ++p.trades;
    if (profitLoss > 0) ++p.wins;
  }
  if (!flow) {
    if (profitLoss > 0)
      p.grossProfit += profitLoss;
    else if (profitLoss <= 0)
      p.grossLoss += profitLoss;
  }
  if (equityAfter - p.flowsSincePeak < p.peak) {
    const double pct =
        p.peak != 0 ? (p.peak + p.flowsSincePeak - equityAfter) * 100 / p.peak : 0;
    if (pct > p.deepestPct) p.deepestPct = pct;
  } else {
    p.peak = equityAfter;
    p.flowsSincePeak = 0;
  }
}

void PeriodTableBuilder::StoreMonthReturn(double endEquity) {
  const Period& m = m_periods[kMonthly];
  if (!(m.startEquity > 0)) return;
  const int month = (*m_calendar)[m.refPoint].month;
  if (month < 1 || month > 12) return;
  m_monthSlots[month - 1] = (endEquity - m.flows - m.startEquity) * 100 / m.startEquity;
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

void PeriodTableBuilder::Close(Table table, double endEquity, const OleDate& endDate) {
  Period& p = m_periods[table];
  const Columns& c = m_columns[table];
  // The counting pass ran the same calendar over the same positions, so a row is always there;
  // the check only keeps a broken invariant from writing past the table.
  if (p.row < c.count) {
    const std::size_t r = static_cast<std::size_t>(p.row);
    c.endEquity[r] = endEquity;
    c.drawdownPct[r] = p.deepestPct;
    c.trades[r] = p.trades;
    c.winPct[r] = p.trades > 0 ? p.wins * 100.0 / p.trades : 0;
    if (p.grossProfit > 0 && p.grossLoss != 0)
      c.profitFactor[r] = p.grossProfit / std::fabs(p.grossLoss);
    else
      c.profitFactor[r] = p.grossProfit > 0 ? 100 : 0;
    c.addWithdraw[r] = p.flows;
    c.dates[r] = endDate;
    if (table == kAnnual) m_annualSharpe[r] = AnnualSharpe();
  }
  if (table == kAnnual) std::fill(std::begin(m_monthSlots), std::end(m_monthSlots), 0.0);

  const std::int32_t row = p.row + 1;
  const std::int32_t refPoint = p.refPoint;
  p = Period();
  p.startEquity = endEquity;
  p.peak = endEquity;
  p.row = row;
  p.refPoint = refPoint;
}

// Flattened: with one trade a day the daily row closes at almost every step, and the table
// each close writes is then known where it is called.
[[gnu::flatten]] void PeriodTableBuilder::Step(int position, double equityBefore,
                                               double equityAfter, double profitLoss, bool sized,
                                               bool flow) {
  const Crossings& c = m_crossings[static_cast<std::size_t>(position)];
  const CalendarCache& cal = *m_calendar;
  const int point = position + 1;

  if (c.dayChanged) {
    Close(kDaily, equityBefore, cal[m_periods[kDaily].refPoint].dayEnd);
    m_periods[kDaily].refPoint = point;
  }
  Add(m_periods[kDaily], equityAfter, profitLoss, sized, flow);

  if (c.weeksPassed != 0) {
    Close(kWeekly, equityBefore, cal[m_periods[kWeekly].refPoint].weekEnd);
    m_periods[kWeekly].refPoint = point;
  }
  Add(m_periods[kWeekly], equityAfter, profitLoss, sized, flow);

  if (c.monthsPassed != 0) {
    StoreMonthReturn(equityBefore);
    Close(kMonthly, equityBefore, cal[m_periods[kMonthly].refPoint].monthEnd);
    m_periods[kMonthly].refPoint = point;
  }
  Add(m_periods[kMonthly], equityAfter, profitLoss, sized, flow);

  if (c.yearsPassed != 0) {
    const OleDate yearEnd = OleDate::fromCivil(cal[point].year - c.yearsPassed, 12, 31, 23, 59, 59);
    Close(kAnnual, equityBefore, yearEnd);
    m_periods[kAnnual].refPoint = point;
  }
  Add(m_periods[kAnnual], equityAfter, profitLoss, sized, flow);
}

void PeriodTableBuilder::Finish(PerfStats& s, double finalEquity, const OleDate& end,
                                double startEquity, std::vector<double>& monthlyReturns) {
  // Without a qualifying position the tables were never sized and m_sharpe stays 0.
  if (m_qualifying == 0) return;

  // The month's return is taken before its row closes (closing clears its flows).
  StoreMonthReturn(finalEquity);
  Close(kDaily, finalEquity, end);
  Close(kWeekly, finalEquity, end);
  Close(kMonthly, finalEquity, end);
  Close(kAnnual, finalEquity, end);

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
  const double mean = MarketSystem::Mean(monthlyReturns.data(), rows);
  const double deviation = MarketSystem::StandardDeviation(monthlyReturns.data(), rows);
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
