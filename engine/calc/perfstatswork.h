#pragma once
// The steps of the statistics pass that live in their own files (drawdown episodes, calendar
// grouping and the period tables) and the scratch one market system keeps between passes.
// Internal to the engine's statistics code.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// x when `keep`, else +0.0, without a jump.
inline double KeepIf(bool keep, double x) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & -static_cast<std::uint64_t>(keep));
}

// x when `test` is above 0 (AboveZero), at most 0 (AtMostZero) or not above 0 (NotAboveZero),
// else +0.0, without a branch: whether a trade wins is as random as the market, so no
// predictor guesses a jump on it. Adding the +0.0 leaves a sum as it is (none of the sums these feed can be -0.0), and a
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
inline double AboveZero(double test, double x) { return KeepIf(test > 0, x); }
inline double AtMostZero(double test, double x) { return KeepIf(test <= 0, x); }
inline double NotAboveZero(double test, double x) { return KeepIf(!(test > 0), x); }
#endif

// ---- Drawdowns ------------------------------------------------------------------------------

// Follows closed-trade equity point by point against its last peak and keeps the drawdown
// figures and episodes of one record. The record must be reset when Begin is called.
// The largest winner and loser of a record in money and in percent, each with the other figure
// of its trade, while results are taken one by one.
struct TradeExtremes {
  double largestWin = 0, largestWinPctOfEquity = 0, largestWinPct = 0, largestWinPctValue = 0;
  double largestLoss = 0, largestLossPctOfEquity = 0, largestLossPct = 0, largestLossPctValue = 0;

  void ReadFrom(const PerfStats& s) {
    largestWin = s.m_largestWin;
    largestWinPctOfEquity = s.m_largestWinPctOfEquity;
    largestWinPct = s.m_largestWinPct;
    largestWinPctValue = s.m_largestWinPctValue;
    largestLoss = s.m_largestLoss;
    largestLossPctOfEquity = s.m_largestLossPctOfEquity;
    largestLossPct = s.m_largestLossPct;
    largestLossPctValue = s.m_largestLossPctValue;
  }
  void WriteTo(PerfStats& s) const {
    s.m_largestWin = largestWin;
    s.m_largestWinPctOfEquity = largestWinPctOfEquity;
    s.m_largestWinPct = largestWinPct;
    s.m_largestWinPctValue = largestWinPctValue;
    s.m_largestLoss = largestLoss;
    s.m_largestLossPctOfEquity = largestLossPctOfEquity;
    s.m_largestLossPct = largestLossPct;
    s.m_largestLossPctValue = largestLossPctValue;
  }
  // One more result of a side (win: above zero; loss: at most zero; a NaN result is neither).
  // A new extreme is rare.
  void Take(bool win, bool loss, double pl, double pct) {
    if (win & (pl > largestWin)) [[unlikely]] {
      largestWin = pl;
      largestWinPctOfEquity = pct;
    }
    if (win & (pct > largestWinPct)) [[unlikely]] {
      largestWinPct = pct;
      largestWinPctValue = pl;
    }
    if (loss & (pl < largestLoss)) [[unlikely]] {
      largestLoss = pl;
      largestLossPctOfEquity = pct;
    }
    if (loss & (pct < largestLossPct)) [[unlikely]] {
      largestLossPct = pct;
      largestLossPctValue = pl;
    }
  }
};

// What a record's kept results give in their order: the runs of wins and losses, which follow
// the sign of the percent return (a zero return breaks both), and the counts and sums of the
// winners (above zero) and losers (at most zero; a NaN result is neither). Whether a trade wins
// is as random as the market: a step jumps only on a new extreme. A loop holds the tally in a
// local so that its fields stay in registers.
struct ResultTally {
  std::int32_t wins = 0, losses = 0, longestWins = 0, longestLosses = 0;
  std::int32_t winStreak = 0, lossStreak = 0;  // the runs at the last result taken
  double winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0;

  void ReadFrom(const PerfStats& s) {
    wins = s.m_winCount;
    losses = s.m_lossCount;
    longestWins = s.m_maxConsecutiveWins;
    longestLosses = s.m_maxConsecutiveLosses;
  }
  void WriteTo(PerfStats& s) const {
    s.m_winCount = wins;
    s.m_lossCount = losses;
    s.m_maxConsecutiveWins = longestWins;
    s.m_maxConsecutiveLosses = longestLosses;
  }
  void Take(TradeExtremes& extremes, double pl, double pct) {
    winStreak = pct > 0 ? winStreak + 1 : 0;
    lossStreak = pct < 0 ? lossStreak + 1 : 0;
    longestWins = std::max(longestWins, winStreak);
    longestLosses = std::max(longestLosses, lossStreak);
    const bool win = pl > 0;
    const bool loss = pl <= 0;
    wins += win;
    losses += loss;
    winSum += AboveZero(pl, pl);
    winPctSum += AboveZero(pl, pct);
    lossSum += AtMostZero(pl, pl);
    lossPctSum += AtMostZero(pl, pct);
    extremes.Take(win, loss, pl, pct);
  }
  // Take for the kept results k in [from, to), in order: result k at results[2 * at(k)], its
  // percent right after it, each also added to sums[0] and its percent to sums[1]. The same figures as Take
  // one by one, with the result and its percent side by side in SSE2 lanes: each lane's sum
  // takes the same additions in the same order. Only a result beyond an extreme so far (a
  // superset of those Take would keep, and rare) takes the jump to TradeExtremes::Take.
  template <class At>
  [[gnu::always_inline]] inline void TakeRange(TradeExtremes& extremes, const double* results,
                                               std::int32_t from, std::int32_t to, At at, double (&sums)[2]);
};

#if defined(__SSE2__)
// ResultTally's sums, counts and runs with a result and its percent side by side in the two
// lanes of SSE2 registers: each lane takes the same additions in the same order as the fields
// one by one. Low lanes: the results (and the winners' run); high lanes: the percents (the
// losers' run). The runs are whole numbers in doubles, exact far beyond any count of trades.
struct ResultLanes {
  __m128d trade, win, loss, runs, longest;
  __m128i counts;  // winners, losers

  [[gnu::always_inline]] void Take(const __m128d v) {  // (pl, pct)
    const __m128d zero = _mm_setzero_pd();
    const __m128d plBoth = _mm_unpacklo_pd(v, v);
    const __m128d isWin = _mm_cmpgt_pd(plBoth, zero);
    const __m128d isLoss = _mm_cmple_pd(plBoth, zero);
    trade = _mm_add_pd(trade, v);
    win = _mm_add_pd(win, _mm_and_pd(isWin, v));
    loss = _mm_add_pd(loss, _mm_and_pd(isLoss, v));
    counts = _mm_sub_epi64(counts, _mm_castpd_si128(_mm_unpacklo_pd(isWin, isLoss)));
    // (pct > 0, 0 > pct): a run goes on, else it starts again at 0.
    const __m128d goesOn = _mm_cmpgt_pd(_mm_unpackhi_pd(v, zero), _mm_unpackhi_pd(zero, v));
    runs = _mm_and_pd(_mm_add_pd(runs, _mm_set1_pd(1.0)), goesOn);
    longest = _mm_max_pd(longest, runs);
  }
};

template <class At>
inline void ResultTally::TakeRange(TradeExtremes& extremes, const double* results,
                                   std::int32_t from, std::int32_t to, At at, double (&sums)[2]) {
  if (from >= to) return;
  ResultLanes lanes{_mm_loadu_pd(sums),
                    _mm_set_pd(winPctSum, winSum),
                    _mm_set_pd(lossPctSum, lossSum),
                    _mm_set_pd(lossStreak, winStreak),
                    _mm_set_pd(longestLosses, longestWins),
                    _mm_set_epi64x(losses, wins)};
  __m128d high = _mm_set_pd(extremes.largestWinPct, extremes.largestWin);
  __m128d low = _mm_set_pd(extremes.largestLossPct, extremes.largestLoss);
  for (std::int32_t k = from; k < to; ++k) {
    const double* pair = results + 2 * static_cast<std::size_t>(at(k));
    const __m128d v = _mm_loadu_pd(pair);  // (pl, pct)
    lanes.Take(v);
    const __m128d beyond = _mm_or_pd(_mm_cmpgt_pd(v, high), _mm_cmplt_pd(v, low));
    if (_mm_movemask_pd(beyond) != 0) [[unlikely]] {
      const double pl = pair[0];
      const double pct = pair[1];
      extremes.Take(pl > 0, pl <= 0, pl, pct);
      high = _mm_set_pd(extremes.largestWinPct, extremes.largestWin);
      low = _mm_set_pd(extremes.largestLossPct, extremes.largestLoss);
    }
  }
  _mm_storeu_pd(sums, lanes.trade);
  alignas(16) double w[2], l[2], r[2], g[2];
  alignas(16) std::int64_t c[2];
  _mm_store_pd(w, lanes.win);
  _mm_store_pd(l, lanes.loss);
  _mm_store_pd(r, lanes.runs);
  _mm_store_pd(g, lanes.longest);
  _mm_store_si128(reinterpret_cast<__m128i*>(c), lanes.counts);
  winSum = w[0];
  winPctSum = w[1];
  lossSum = l[0];
  lossPctSum = l[1];
  wins = static_cast<std::int32_t>(c[0]);
  losses = static_cast<std::int32_t>(c[1]);
  winStreak = static_cast<std::int32_t>(r[0]);
  lossStreak = static_cast<std::int32_t>(r[1]);
  longestWins = static_cast<std::int32_t>(g[0]);
  longestLosses = static_cast<std::int32_t>(g[1]);
}
#else
template <class At>
inline void ResultTally::TakeRange(TradeExtremes& extremes, const double* results,
                                   std::int32_t from, std::int32_t to, At at, double (&sums)[2]) {
  for (std::int32_t k = from; k < to; ++k) {
    const double* pair = results + 2 * static_cast<std::size_t>(at(k));
    Take(extremes, pair[0], pair[1]);
    sums[0] += pair[0];
    sums[1] += pair[1];
  }
}
#endif

// The sums over a record's sized positions that its final formulas read.
struct RecordTotals {
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  double tradeSum = 0, tradePctSum = 0;
  double winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0;
};
// gain / |loss|; 100 for a gain without loss, 0 without gain.
double Ratio(double gain, double loss);
// The final formulas every record shares, after its counts, extremes, gross profit and loss and
// drawdown averages are in: the averages, net profit, the ratios and the return.
void FinishRecord(PerfStats& r, const RecordTotals& t, double startEquity);
// The deviations of the results and their percents (after FinishRecord), and the ratio that
// needs them; count is the record's number of sized positions.
void FinishDeviations(PerfStats& r, std::int32_t count, double stdDev, double stdDevPct);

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
  [[gnu::always_inline]] void Step(PerfStats& s, int position, double equityAfter, bool sized,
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
  // same figures. Within an episode the peak stays put, and above a positive peak the percent
  // d * 100 / peak never falls as d grows (rounding keeps the order), so only a depth beyond
  // the episode's deepest can give a deeper percent, or a new worst one. Whether a point goes
  // deeper is as random as the market: the deepest figures are kept without a jump, and only
  // a new worst drawdown, which is rare, takes one.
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
      const double pct = d * 100 / m_peak;
      if ((d > m_worst) | (pct > m_worstPct)) [[unlikely]] {
        if (d > m_worst) NewWorst(s, position, d, pct, exitDate);
        if (pct > m_worstPct) NewWorstPct(s, position, d, pct, exitDate);
      }
      m_deepest = std::max(m_deepest, d);
      m_deepestPct = std::max(m_deepestPct, pct);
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

// The fields of a run of dates, worked out again only when a date leaves the calendar day of
// the one before (trades closing on the same day are common).
class CalendarMemo {
 public:
  const CalendarFields& Of(const platform::OleDate& date);

 private:
  // The day number (as OleDate::toCivil rounds it) of the fields held; -1e18 while there are
  // none, NaN after a date too close to the edge of its day to share them.
  double m_day = -1e18;
  CalendarFields m_fields;
  // The civil date of m_day, while the fields held came from it.
  platform::CivilTime m_civil;
  bool m_civilKnown = false;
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

// Groups the qualifying positions (the sized ones and every one that is not a regular trade)
// by day, week, month and year into the tables of the all-trades record, with the annual
// Sharpe ratios and m_sharpe.
//
// A counting pass works out once which period boundaries each qualifying position crosses and
// the closing date of every row; later passes over the same positions reuse it. The walk of a
// pass checks, position by position, that it steps over exactly the positions counted with the
// same exit dates (a pass whose qualifying positions or dates moved is found out: Held() is
// false after its steps, and its tables are counted again); Finish then fills the tables from
// the pass's equity and results in one loop of its own.
class PeriodTableBuilder {
 public:
  // True when the last count may stand for a range of `positions` positions whose equity
  // starts at `start`; the steps check the rest.
  bool Reuse(int positions, const platform::OleDate& start) const {
    return m_counted && positions == m_positions && DateKey(start) == m_startKey;
  }
  // Counting pass: StartCount, then Count every qualifying position in order. `datesStamp`,
  // when not 0, names the exit dates counted: a pass that gives the same stamp steps over
  // the very same dates, bit for bit, and its steps need not compare them.
  void StartCount(int positions, const platform::OleDate& start, std::uint64_t datesStamp);
  void Count(int position, const platform::OleDate& exit);
  // Sizes the tables of `s` (empty, as a reset leaves them) from the columns in `kept`, whose
  // rows Finish then overwrites.
  // `datesStamp` names the exit dates of the pass's steps, as StartCount's does (0: none).
  void Allocate(PerfStats& s, KeptColumns& kept, double startEquity, double riskFreeRate,
                std::uint64_t datesStamp);
  // Gives the columns Allocate sized back to `kept`, leaving the tables of `s` empty.
  void Discard(PerfStats& s, KeptColumns& kept);
  // The walk's step over a qualifying position, in order of the positions: `flow` when it is
  // an addition or withdrawal, `exit` its exit date. Inline: it runs for nearly every position.
  void Step(int position, bool flow, const platform::OleDate& exit) {
    // Checked, never assumed: a position the count did not take, or whose date moved, stops
    // the steps.
    if (static_cast<std::uint32_t>(position) >= m_stepLimit) [[unlikely]] {
      Stop();
      return;
    }
    const std::size_t i = static_cast<std::size_t>(position);
    if (!(m_marks[i] & kQualifies) || (!m_datesHold && m_keys[i] != DateKey(exit))) [[unlikely]] {
      Stop();
      return;
    }
    ++m_steps;
    if (flow) [[unlikely]] m_flows.push_back(position);
  }
  // After the steps: true when they went over exactly the positions and dates counted.
  bool Held() const { return m_live && m_steps == m_qualifying; }
  // Fills the tables for the positions below `end`, from where the last fill stopped, while
  // the steps so far match the count: the walk fills behind its steps, a stretch at a time,
  // and Finish fills the rest. Every position below `end` must have been stepped. A fill from
  // a count the steps then find out of date is written over when the tables are counted again.
  void FillThrough(int end, const double* equity, const double* profitLoss,
                   const std::int32_t* sizes);
  // Fills the tables from the pass's arrays (`equity` with a point before every position and
  // one after the last, the net result and the size of each position), then the Sharpe ratios.
  // `end` is the exit of the range's last trade, where the last row of each table closes while
  // it lies in that row's period. After steps that Held().
  void Finish(PerfStats& s, const double* equity, const double* profitLoss,
              const std::int32_t* sizes, const platform::OleDate& end, double startEquity,
              std::vector<double>& monthlyReturns);

  // A date as the count compares it: the bits of a valid date's value, one key for every date
  // that is not valid (they all have the same calendar fields).
  static std::uint64_t DateKey(const platform::OleDate& date) {
    return date.isValid() ? std::bit_cast<std::uint64_t>(date.value()) : kNotValidKey;
  }

 private:
  static constexpr std::uint64_t kNotValidKey = 0x7ff4000000000001ull;
  static constexpr double kNoLow = std::numeric_limits<double>::infinity();
  enum Table { kDaily = 0, kWeekly = 1, kMonthly = 2, kAnnual = 3 };
  // Per position, from the count: it qualifies, the rows its step closes first, and whether
  // it is the only position of its day's row (a row it opens and the next qualifying position
  // closes, or the last one).
  enum Mark : std::uint8_t {
    kQualifies = 1,
    kNewDay = 2,
    kNewWeek = 4,
    kNewMonth = 8,
    kNewYear = 16,
    kAloneInDay = 32,
  };
  // The columns of one table of the record being filled.
  struct Columns {
    double* endEquity = nullptr;
    double* drawdownPct = nullptr;
    double* trades = nullptr;
    double* winPct = nullptr;
    double* profitFactor = nullptr;
    double* addWithdraw = nullptr;
    platform::OleDate* dates = nullptr;
    const platform::OleDate* rowDates = nullptr;  // the count's closing date of each row
    std::int32_t count = 0;
  };
  // The open period of each table, one entry per table. The daily entry is unused while the
  // day's row holds one position: that row is written at its step.
  //
  // The deepest drawdown of a period is the largest percent below its peak. While the peak
  // (and the flows since it) stay the same that percent only grows as the equity falls, so a
  // period keeps the lowest equity since its peak was set and works the percent out when the
  // peak moves, a flow comes or the row closes (`low` is +infinity when there is none). The
  // result is the same value the largest of the step-by-step percents would be; a peak that
  // is not above zero, where the percent does not fall with the equity, works it out at each
  // step.
  struct Lanes {
    double peak[4];
    double flowsSincePeak[4];
    double low[4];
    double deepestPct[4];
    double grossProfit[4];
    double grossLoss[4];
    double flows[4];
    double startEquity[4];
    std::int32_t tradesAtOpen[4];
    std::int32_t winsAtOpen[4];
    std::int32_t row[4];
  };
  // A step found positions or dates other than those counted: no further step is taken.
  void Stop() {
    m_live = false;
    m_stepLimit = 0;
  }
  // Finish's loop over the positions. The fast loop keeps the weekly, monthly and annual
  // figures in locals and takes every position but a flow, and none while one of those
  // periods has a peak that is not above zero (kFlows: one of them has flows since its
  // peak); StepAt takes any position.
  template <bool kFlows>
  int RunFast(int from, int to, const double* equity, const double* profitLoss,
              const std::int32_t* sizes);
  [[gnu::always_inline]] inline void CloseFast(int k, double& gain, double& loss,
                                               double endEquity, std::int32_t trades,
                                               std::int32_t wins);
  bool FastAllowed() const {
    return m_lanes.peak[kWeekly] > 0 && m_lanes.peak[kMonthly] > 0 && m_lanes.peak[kAnnual] > 0;
  }
  void StepAt(double equityBefore, double equityAfter, double profitLoss, bool sized, bool flow,
              std::uint8_t mark);
  void Track(int k, double equityAfter);
  void Fold(int k);
  void AddGross(int k, double profitLoss);
  void ResetLane(int k, double startEquity);
  void CloseLane(int k, double endEquity);
  // Row r of a table: the figures of the period that closes there.
  [[gnu::always_inline]] static inline void WriteRow(const Columns& c, std::size_t r, double endEquity,
                                                     double deepestPct, std::int32_t trades,
                                                     std::int32_t wins, double grossProfit,
                                                     double grossLoss, double flows);
  void CloseWeekMonthYear(std::uint8_t mark, double endEquity);
  void WriteAloneDay(double equityBefore, double equityAfter, double profitLoss, bool sized,
                     bool flow);
  void StoreMonthReturn(double endEquity);
  double AnnualSharpe() const;
  // The closing date of each table's last row for a range ending at `end`.
  const platform::OleDate* LastRowDates(const platform::OleDate& end);

  // The count.
  bool m_counted = false;
  std::int32_t m_positions = -1;
  std::uint64_t m_startKey = 0;
  std::int32_t m_qualifying = 0;
  std::vector<std::uint8_t> m_marks;   // per position
  std::vector<std::uint64_t> m_keys;   // per position: DateKey of the exit counted
  std::uint64_t m_countStamp = 0;      // the stamp of the dates counted, 0 when none
  // Closing dates of the rows, per table: those the steps close, then a place for the last
  // row's (the end of the range) once the count is complete.
  std::vector<platform::OleDate> m_rowDates[4];
  bool m_countOpen = false;
  std::vector<std::int8_t> m_rowMonths;  // month of each monthly row, -1 when not known
  // While counting.
  CalendarMemo m_memo;
  CalendarState m_state;
  platform::OleDate m_openDayEnd, m_openWeekEnd, m_openMonthEnd;
  std::int32_t m_lastCounted = -1;
  platform::OleDate m_lastExit;  // of the last position counted
  // The last rows' closing dates (see LastRowDates), for the range end of m_lastRowsEndKey.
  platform::OleDate m_lastRowDates[4];
  std::uint64_t m_lastRowsEndKey = 0;
  bool m_lastRowsKnown = false;

  // The pass.
  bool m_live = false;   // the steps so far matched the count
  bool m_datesHold = false;  // the pass's exit dates are the ones counted (by their stamp)
  std::uint32_t m_stepLimit = 0;  // positions a step may take: the count's, 0 once not live
  std::int32_t m_steps = 0;
  std::vector<std::int32_t> m_flows;  // the flow positions the steps met, in order
  std::int32_t m_fillAt = 0;          // the first position not yet filled
  std::size_t m_nextFlow = 0;         // the first of m_flows not yet filled
  bool m_sized = false;     // Allocate sized the tables
  bool m_dayAlone = false;  // the open daily row holds one position, already written
  std::int32_t m_trades = 0;  // sized positions and winners so far
  std::int32_t m_wins = 0;
  Lanes m_lanes = {};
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
  // Where in `results` each result of the long record is, from the start, and of the short
  // record, from the end.
  std::vector<std::int32_t> directionPlaces;
  std::vector<double> rMultiples;
  std::vector<double> monthlyReturns;
  // The points' drawdowns of a walk whose curve has no room for them.
  std::vector<double> unkeptPoints;
  statspass::PeriodTableBuilder periods;
  statspass::KeptColumns keptColumns;
};
