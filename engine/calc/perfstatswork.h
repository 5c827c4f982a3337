#pragma once
// The steps of the statistics pass that live in their own files (drawdown episodes, calendar
// grouping and the period tables) and the scratch one market system keeps between passes.
// Internal to the engine's statistics code.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/model/perfstats.h"
#include "platform/oledate.h"

namespace statspass {

// Sum of lengths of time: null as soon as a null length joins, else invalid as soon as an
// invalid one joins, else the plain sum (invalid when it leaves the span range). A null or
// invalid sum holds the value 0. Inline: every sized trade adds its length.
inline void AddSpan(platform::OleSpan& sum, const platform::OleSpan& add) {
  using platform::DateStatus;
  if (sum.status() == DateStatus::Null || add.status() == DateStatus::Null) {
    sum = platform::OleSpan(0.0, DateStatus::Null);
  } else if (!sum.isValid() || !add.isValid()) {
    sum = platform::OleSpan(0.0, DateStatus::Invalid);
  } else {
    sum = platform::OleSpan(sum.days() + add.days());
  }
}
// sum / count with the status of the sum.
platform::OleSpan DivideSpan(const platform::OleSpan& sum, int count);

// x when `test` is above 0 (AboveZero), at most 0 (AtMostZero) or not above 0 (NotAboveZero),
// else +0.0, without a
// branch: whether a trade wins is as random as the market, so no predictor guesses a jump on
// it. Adding the +0.0 leaves a sum as it is (none of the sums these feed can be -0.0), and a
// NaN test is neither, as in the comparisons these stand for.
#if defined(__SSE2__)
inline double AboveZero(double test, double x) {
  const __m128d mask = _mm_cmpgt_sd(_mm_set_sd(test), _mm_setzero_pd());
  return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), mask));
}
inline double AtMostZero(double test, double x) {
  const __m128d mask = _mm_cmple_sd(_mm_set_sd(test), _mm_setzero_pd());
  return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), mask));
}
// x unless `test` is above 0: for NaN too.
inline double NotAboveZero(double test, double x) {
  const __m128d mask = _mm_cmpngt_sd(_mm_set_sd(test), _mm_setzero_pd());
  return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), mask));
}
#else
inline double KeepIf(bool keep, double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= -static_cast<std::uint64_t>(keep);
  double kept;
  std::memcpy(&kept, &bits, sizeof kept);
  return kept;
}
inline double AboveZero(double test, double x) { return KeepIf(test > 0, x); }
inline double AtMostZero(double test, double x) { return KeepIf(test <= 0, x); }
inline double NotAboveZero(double test, double x) { return KeepIf(!(test > 0), x); }
#endif

// ---- Drawdowns ------------------------------------------------------------------------------

// Follows closed-trade equity point by point against its last peak and keeps the drawdown
// figures and episodes of one record. The record must be reset when Begin is called.
class DrawdownTracker {
 public:
  void Begin(double startEquity, bool withDates);
  // A flow (addition or withdrawal) moves the equity without being a gain or a loss: it is
  // held out of the comparison with the peak until the peak is reached again.
  void AddFlow(double amount) { m_flowsSincePeak += amount; }
  // One equity point, after position `position`. entryDate/exitDate are those of the position's
  // dated trade (read only with dates). Gives the money and percent drawdown at the point.
  // Inline: every position takes a step, and the record is written only when a drawdown is
  // the deepest so far.
  void Step(PerfStats& s, int position, double equityAfter, bool sized,
            const platform::OleDate& entryDate, const platform::OleDate& exitDate, double& drawdown,
            double& drawdownPct) {
    const double withoutFlows = equityAfter - m_flowsSincePeak;
    if (withoutFlows < m_peak) {
      if (!m_open) Open(entryDate);
      if (sized) ++m_count;
      const double d = m_peak + m_flowsSincePeak - equityAfter;
      const double pct = std::fabs(m_peak) > 0 ? d * 100 / m_peak : 0;
      if (d > m_worst) NewWorst(s, position, d, pct, exitDate);
      if (pct > m_worstPct) NewWorstPct(s, position, d, pct, exitDate);
      // max(a, b) keeps a unless a < b: as "if (d > deepest)", without a jump.
      m_deepest = std::max(m_deepest, d);
      m_deepestPct = std::max(m_deepestPct, pct);
      drawdown = d;
      drawdownPct = pct;
      return;
    }
    m_peak = equityAfter;
    m_flowsSincePeak = 0;
    if (m_open) CloseEpisode(s, exitDate);
    drawdown = 0;
    drawdownPct = 0;
  }
  // Step for a caller that does not want the point's drawdown (a long or short record): the
  // same figures, with the percent worked out only where it can matter. Within an episode the
  // peak stays put, and above a positive peak the percent d * 100 / peak never falls as d
  // grows (rounding keeps the order), so only a depth beyond the episode's deepest can give a
  // deeper percent.
  void StepFigures(PerfStats& s, int position, double equityAfter, bool sized,
                   const platform::OleDate& entryDate, const platform::OleDate& exitDate) {
    if (!(m_peak > 0)) {
      double ignored = 0, ignoredPct = 0;
      Step(s, position, equityAfter, sized, entryDate, exitDate, ignored, ignoredPct);
      return;
    }
    const double withoutFlows = equityAfter - m_flowsSincePeak;
    if (withoutFlows < m_peak) {
      if (!m_open) Open(entryDate);
      if (sized) ++m_count;
      const double d = m_peak + m_flowsSincePeak - equityAfter;
      if (d > m_deepest) {
        const double pct = d * 100 / m_peak;
        if (d > m_worst) NewWorst(s, position, d, pct, exitDate);
        if (pct > m_worstPct) NewWorstPct(s, position, d, pct, exitDate);
        m_deepest = d;
        m_deepestPct = std::max(m_deepestPct, pct);
      }
      return;
    }
    m_peak = equityAfter;
    m_flowsSincePeak = 0;
    if (m_open) CloseEpisode(s, exitDate);
  }
  // Closes an episode still open after the last position, ending it at `end`.
  void Finish(PerfStats& s, const platform::OleDate& end);
  // Episode averages; after Finish.
  void FinalAverages(PerfStats& s) const;

 private:
  void Open(const platform::OleDate& entryDate);
  void NewWorst(PerfStats& s, int position, double d, double pct, const platform::OleDate& exitDate);
  void NewWorstPct(PerfStats& s, int position, double d, double pct,
                   const platform::OleDate& exitDate);
  void CloseEpisode(PerfStats& s, const platform::OleDate& end);

  double m_peak = 0;
  double m_flowsSincePeak = 0;
  // The record's deepest drawdowns so far, in money and percent (as in the record).
  double m_worst = 0;
  double m_worstPct = 0;
  bool m_withDates = false;
  bool m_open = false;
  platform::OleDate m_start;
  double m_deepest = 0;
  double m_deepestPct = 0;
  std::int32_t m_count = 0;
  bool m_holdsWorst = false;
  bool m_holdsWorstPct = false;
  // Sums behind the averages.
  double m_sumDeepest = 0;
  double m_sumDeepestPct = 0;
  std::int64_t m_sumCount = 0;
};

// ---- Calendar -------------------------------------------------------------------------------

// What the grouping needs to know about one date, worked out once. -1 marks a field of a date
// that is not valid.
struct CalendarFields {
  std::int32_t dayOfYear = -1;
  std::int32_t year = -1;
  std::int32_t month = -1;
  std::int32_t quarter = 0;
  std::int32_t jan1Weekday = -1;  // of its year, 1 Sunday ... 7 Saturday
  std::int32_t week = 0;          // Sunday-to-Saturday week of its year, week 1 holding 1 January
  platform::OleDate dayEnd;    // the calendar day at 23:59:59
  platform::OleDate weekEnd;   // Saturday of its Sunday-to-Saturday week at 23:59:59, kept in the Sunday's year
  platform::OleDate monthEnd;  // last day of its month at 23:59:59
};
CalendarFields MakeCalendarFields(const platform::OleDate& date);

struct CalendarState {
  std::int32_t day = 0, week = 0, month = 0, quarter = 0, year = 0;
};
struct Crossings {
  std::int32_t dayChanged = 0, weeksPassed = 0, monthsPassed = 0, quartersPassed = 0,
               yearsPassed = 0;
};
// The boundary arithmetic of MarketSystem::CountPeriods on precomputed fields.
void CountPeriods(const CalendarFields& c, CalendarState& state, Crossings& out);

// Calendar fields of every equity point (0 the start, i + 1 position i), recomputed only for
// points whose date changed since the last pass.
class CalendarCache {
 public:
  void Resize(int points);
  // Inline: every pass asks for every point, and almost always finds it known.
  const CalendarFields& At(int point, const platform::OleDate& date) {
    const std::size_t i = static_cast<std::size_t>(point);
    // Exact comparison: a date that moved by any amount is worked out again.
    if (!m_known[i] || m_keys[i].value() != date.value() || m_keys[i].status() != date.status())
      Refresh(i, date);
    return m_fields[i];
  }
  const CalendarFields& operator[](int point) const {
    return m_fields[static_cast<std::size_t>(point)];
  }
  // Changes whenever a point is worked out again or the cache is resized.
  std::uint64_t Version() const { return m_version; }

 private:
  void Refresh(std::size_t i, const platform::OleDate& date);

  std::uint64_t m_version = 0;
  std::vector<platform::OleDate> m_keys;
  std::vector<std::uint8_t> m_known;
  std::vector<CalendarFields> m_fields;
  // The fields worked out last and their day number (as OleDate::toCivil rounds it), for the
  // next date on the same day; -1e18 while there is none.
  double m_lastDay = -1e18;
  CalendarFields m_lastFields;
};

// ---- Period tables --------------------------------------------------------------------------

// The columns of a record's period tables, held between passes: the next pass writes every
// row over them instead of clearing the columns and filling them with zeros first.
struct KeptColumns {
#define QVX_KEPT_COLUMN(p, col) std::vector<double> p##col;
#define QVX_KEPT_TABLE(p)                               \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_KEPT_COLUMN, p)       \
  std::vector<platform::OleDate> p##Dates;
  QVX_PERFSTATS_TABLES(QVX_KEPT_TABLE)
#undef QVX_KEPT_TABLE
#undef QVX_KEPT_COLUMN
  std::vector<double> annualSharpe;
};
// Moves the columns of `s` into `kept`, leaving them empty in `s` (before its Reset).
void TakeColumns(PerfStats& s, KeptColumns& kept);

// Groups the qualifying positions by day, week, month and year into the tables of the
// all-trades record, with the annual Sharpe ratios and m_sharpe.
class PeriodTableBuilder {
 public:
  // Counting pass: Start with the start point, then Count every qualifying position in order,
  // then Allocate. Point p of the cache must hold the fields of equity point p.
  void Start(const CalendarCache& calendar, int positions);
  void Count(int position);
  // True when the last counting pass ran over the same qualifying positions (1 in
  // `qualifying`, one entry per position) on a calendar of the same version: its crossings
  // and row counts stand, and Start and Count are not needed.
  bool SameCount(const std::vector<std::uint8_t>& qualifying, std::uint64_t calendarVersion) const;
  // After a counting pass: what SameCount compares the next one with.
  void KeepCount(const std::vector<std::uint8_t>& qualifying, std::uint64_t calendarVersion);
  // Sizes the tables of `s` (empty, as a reset leaves them) from the columns in `kept`, whose
  // rows the steps then overwrite one by one.
  void Allocate(PerfStats& s, KeptColumns& kept, double startEquity, double riskFreeRate);
  // Period step of a qualifying position.
  void Step(int position, double equityBefore, double equityAfter, double profitLoss, bool sized,
            bool flow);
  // Last rows and m_sharpe. `end` is the exit of the range's last trade.
  void Finish(PerfStats& s, double finalEquity, const platform::OleDate& end, double startEquity,
              std::vector<double>& monthlyReturns);

 private:
  struct Period {
    double startEquity = 0;
    double peak = 0;
    double flowsSincePeak = 0;
    double flows = 0;
    std::int32_t trades = 0;
    std::int32_t wins = 0;
    double grossProfit = 0;
    double grossLoss = 0;
    double deepestPct = 0;
    std::int32_t refPoint = 0;  // equity point whose date opened the period
    std::int32_t row = 0;
  };
  enum Table { kDaily = 0, kWeekly = 1, kMonthly = 2, kAnnual = 3 };
  // The columns of one table of the record being filled.
  struct Columns {
    double* endEquity = nullptr;
    double* drawdownPct = nullptr;
    double* trades = nullptr;
    double* winPct = nullptr;
    double* profitFactor = nullptr;
    double* addWithdraw = nullptr;
    platform::OleDate* dates = nullptr;
    std::int32_t count = 0;
  };

  // Inlined into Step, which adds every qualifying position to all four periods.
  [[gnu::always_inline]] inline void Add(Period& p, double equityAfter, double profitLoss,
                                         bool sized, bool flow);
  void Close(Table table, double endEquity, const platform::OleDate& endDate);
  void StoreMonthReturn(double endEquity);
  double AnnualSharpe() const;

  const CalendarCache* m_calendar = nullptr;
  CalendarState m_state;
  std::vector<Crossings> m_crossings;  // per position, from the counting pass
  std::vector<std::uint8_t> m_countedQualifying;  // the positions the counting pass counted
  std::uint64_t m_countedVersion = 0;
  bool m_counted = false;
  std::int32_t m_qualifying = 0;
  std::int32_t m_rows[4] = {1, 1, 1, 1};
  Period m_periods[4];
  Columns m_columns[4];
  double* m_annualSharpe = nullptr;
  double m_monthSlots[12] = {};
  double m_riskFreeRate = 0;
};

}  // namespace statspass

// Scratch of MarketSystem::CalcPerfStats, kept between passes so that repeated passes (Monte
// Carlo, optimiser) neither allocate per pass nor work the calendar out again.
struct PerfStatsWork {
  // Net result and percent return of each sized position, side by side.
  std::vector<double> results;
  std::vector<double> longResults, shortResults;
  std::vector<double> rMultiples;
  std::vector<std::uint8_t> qualifying;  // per position: 1 when it takes part in the period tables
  std::vector<double> monthlyReturns;
  statspass::CalendarCache calendar;
  statspass::PeriodTableBuilder periods;
  statspass::KeptColumns keptColumns;
};
