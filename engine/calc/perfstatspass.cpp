// The statistics pass that ends every equity pass: one walk over the positions of the range
// fills the all-trades record (and the long and short records when asked), the per-point
// drawdowns and, for dated trades, the period tables; final formulas follow.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/calc/marketsystem.h"
#include "engine/calc/perfstatswork.h"

using platform::OleDate;
using platform::OleSpan;

namespace {

// One trade's length as the summed lengths of a record take it: with the winners' when its
// result is above 0, else with the losers', a trade with a NaN result or an unknown date
// with neither. Worked out once per trade for the all-trades record and its direction's.
struct LengthStep {
  bool taken = false;
#if defined(__SSE2__)
  __m128d side;  // all ones in the lane of its side: losers low, winners high
  __m128d add;   // the length in that lane, +0.0 in the other
  __m128d size;  // |add|
#else
  int win = 0;
  double length = 0;
#endif
  static LengthStep Of(bool known, double pl, double length) {
    LengthStep step;
    step.taken = known && !std::isnan(pl);
#if defined(__SSE2__)
    const __m128d win = _mm_cmpgt_pd(_mm_set1_pd(pl), _mm_setzero_pd());
    step.side = _mm_xor_pd(win, _mm_castsi128_pd(_mm_set_epi64x(0, -1)));
    step.add = _mm_and_pd(step.side, _mm_set1_pd(length));
    step.size = _mm_and_pd(step.add, AbsMask());
#else
    step.win = pl > 0;
    step.length = length;
#endif
    return step;
  }
#if defined(__SSE2__)
  static __m128d AbsMask() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)); }
#endif
};

// The winners' and losers' summed lengths of a record. A sum of spans turns invalid for good
// once a length or the sum leaves the span range: the sums here are plain additions, in the
// same order, with a mark for a side that left the range. Both sides take every step, the
// other one +0.0, which leaves a sum as it is: a sum that starts at +0 (as a reset record's
// does) is never -0.0. Whether a trade won is as random as the market: no jump on it.
struct LengthSums {
#if defined(__SSE2__)
  __m128d sums = _mm_setzero_pd();  // losers low, winners high
  // The largest |length| and |sum| each side has seen: a side left the range when it is
  // beyond it. The lengths and sums are finite (dates that are valid), and a NaN a start held
  // stays (max keeps its second operand when one is NaN), as out of range.
  __m128d extent = _mm_setzero_pd();
  __m128i taken = _mm_setzero_si128();
#else
  double sums[2] = {};
  bool out[2] = {};
  std::int32_t taken[2] = {};
#endif
  OleSpan atBegin[2];  // losers, winners

  void Begin(const OleSpan& losers, const OleSpan& winners) {
    atBegin[0] = losers;
    atBegin[1] = winners;
#if defined(__SSE2__)
    sums = _mm_set_pd(winners.days(), losers.days());
    extent = _mm_and_pd(sums, LengthStep::AbsMask());
    taken = _mm_setzero_si128();
#else
    sums[0] = losers.days();
    sums[1] = winners.days();
    out[0] = out[1] = false;
    taken[0] = taken[1] = 0;
#endif
  }
  void Add(const LengthStep& step) {
#if defined(__SSE2__)
    sums = _mm_add_pd(sums, step.add);
    // The other side's sum is as it was, and its length +0.0.
    extent = _mm_max_pd(_mm_and_pd(sums, LengthStep::AbsMask()), extent);
    extent = _mm_max_pd(step.size, extent);
    taken = _mm_sub_epi64(taken, _mm_castpd_si128(step.side));
#else
    double& sum = sums[step.win];
    sum += step.length;
    out[step.win] = out[step.win] || !(std::fabs(step.length) <= OleSpan::kMaxDays) ||
                    !(std::fabs(sum) <= OleSpan::kMaxDays);
    ++taken[step.win];
#endif
  }
  // Lengths taken by a side: 0 losers, 1 winners.
  std::int32_t Taken(int side) const {
#if defined(__SSE2__)
    alignas(16) std::int64_t t[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), taken);
    return static_cast<std::int32_t>(t[side]);
#else
    return taken[side];
#endif
  }
  // The sum of a side as the spans added one by one give it: a side that took no length keeps
  // what it held, one whose start was null or invalid stays so.
  OleSpan Sum(int side) const {
    const OleSpan& start = atBegin[side];
    if (Taken(side) == 0) return start;
    if (start.status() == platform::DateStatus::Null) return OleSpan(0.0, platform::DateStatus::Null);
#if defined(__SSE2__)
    alignas(16) double v[2], e[2];
    _mm_store_pd(v, sums);
    _mm_store_pd(e, extent);
    const bool sideOut = !(e[side] <= OleSpan::kMaxDays);
#else
    const double* v = sums;
    const bool sideOut = out[side];
#endif
    if (!start.isValid() || sideOut) return OleSpan(0.0, platform::DateStatus::Invalid);
    return OleSpan(v[side]);
  }
};

// Two running sums side by side, each taking its own additions in its own order: the walk
// keeps fewer figures apart, and two percents of one base take one packed division.
struct SumPair {
#if defined(__SSE2__)
  __m128d sums = _mm_setzero_pd();
  void Add(double a, double b) { sums = _mm_add_pd(sums, _mm_set_pd(b, a)); }
  // a * 100 / base and b * 100 / base into the sums; gives the second.
  double AddPercents(double a, double b, double base) {
    const __m128d pcts = _mm_div_pd(_mm_mul_pd(_mm_set_pd(b, a), _mm_set1_pd(100.0)), _mm_set1_pd(base));
    sums = _mm_add_pd(sums, pcts);
    return _mm_cvtsd_f64(_mm_unpackhi_pd(pcts, pcts));
  }
  // AboveZero(test, a) into the first, AtMostZero(test, b) into the second.
  void AddBySign(double test, double a, double b) {
    const __m128d t = _mm_set1_pd(test);
    const __m128d zero = _mm_setzero_pd();
    const __m128d sides = _mm_move_sd(_mm_cmple_pd(t, zero), _mm_cmpgt_pd(t, zero));
    sums = _mm_add_pd(sums, _mm_and_pd(sides, _mm_set_pd(b, a)));
  }
  double First() const { return _mm_cvtsd_f64(sums); }
  double Second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums)); }
#else
  double sums[2] = {};
  void Add(double a, double b) {
    sums[0] += a;
    sums[1] += b;
  }
  double AddPercents(double a, double b, double base) {
    const double second = b * 100 / base;
    sums[0] += a * 100 / base;
    sums[1] += second;
    return second;
  }
  void AddBySign(double test, double a, double b) {
    sums[0] += statspass::AboveZero(test, a);
    sums[1] += statspass::AtMostZero(test, b);
  }
  double First() const { return sums[0]; }
  double Second() const { return sums[1]; }
#endif
};

// Running sums of the sized positions of one record (all, long or short). The figures the
// walk updates at every position are held here and written to the record by Store, so that
// the walk keeps them out of memory it also writes through other pointers.
struct RecordPass : statspass::TradeExtremes {
  PerfStats* s = nullptr;
  // Net result and percent return of each sized position, by its count, side by side (one
  // stream of writes rather than two): result k at [2k], its percent at [2k + 1].
  double* results = nullptr;
  // A long or short record keeps no results of its own: its positions are also the all-trades
  // record's, with the same result and percent. Its k-th result is then the one at
  // resultAt[atStep * k] in that record's store (the long and short records share one store of
  // those places, the short one running down from its end).
  std::int32_t* resultAt = nullptr;
  std::ptrdiff_t atStep = 1;
  bool withDates = false;
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  double tradeSum = 0, tradePctSum = 0;
  // The record's own fields while the walk runs.
  std::int32_t maxSize = 0, minSize = 0;
  statspass::ResultTally tally;
  std::int32_t summarized = 0;  // results the tally has taken
  // The lengths of the winners and losers whose entry and exit dates were both known.
  LengthSums lengths;

  void Begin(PerfStats& record, double* resultStore, bool dates, std::int32_t* places = nullptr,
             std::ptrdiff_t placeStep = 1) {
    s = &record;
    results = resultStore;
    resultAt = places;
    atStep = placeStep;
    withDates = dates;
    s->m_minSize = std::numeric_limits<std::int32_t>::max();
    maxSize = s->m_maxSize;
    minSize = s->m_minSize;
    tally.ReadFrom(*s);
    ReadFrom(*s);
    lengths.Begin(s->m_averageLossLength, s->m_averageWinLength);
  }

  // A sized position, during the walk: its size, its result and percent return kept in
  // order, and its length with the winners' or the losers'. What follows from the results
  // alone is summed after each stretch (Summarize), over the kept results: the walk keeps fewer
  // figures, and the summary's fit in registers. `place`: where the all-trades record keeps
  // this result, for a record that keeps none.
  // kPlace: the record keeps places (resultAt), which is known where the walk is written.
  template <bool kPlace>
  void AddSized(std::int32_t size, double pl, double pct, const LengthStep& length, std::int32_t place = 0) {
    maxSize = std::max(maxSize, size);
    minSize = std::min(minSize, size);
    sizeSum += size;
    if constexpr (kPlace) {
      resultAt[atStep * count] = place;
    } else {
      results[2 * static_cast<std::size_t>(count)] = pl;
      results[2 * static_cast<std::size_t>(count) + 1] = pct;
    }
    ++count;
    // A length is taken only from a walk with dates, which every record it feeds has.
    if (length.taken) lengths.Add(length);
  }

  // Runs, winner and loser figures and trade sums over the kept results, in their order.
  // The walk takes the results kept so far after each stretch, while they are in the cache;
  // the first call after the walk takes the rest.
  void Summarize() {
    statspass::ResultTally t = tally;
    double sums[2] = {tradeSum, tradePctSum};
    // Where the results are is the same for the whole record: a loop for each way.
    if (resultAt) {
      const std::int32_t* places = resultAt;
      const std::ptrdiff_t step = atStep;
      t.TakeRange(*this, results, summarized, count, [places, step](std::int32_t k) { return places[step * k]; }, sums);
    } else {
      t.TakeRange(*this, results, summarized, count, [](std::int32_t k) { return k; }, sums);
    }
    summarized = count;
    tally = t;
    tradeSum = sums[0];
    tradePctSum = sums[1];
  }

  // The held figures into the record; before Finish.
  void Store() const {
    s->m_maxSize = maxSize;
    s->m_minSize = minSize;
    tally.WriteTo(*s);
    WriteTo(*s);
    s->m_averageWinLength = lengths.Sum(1);
    s->m_averageLossLength = lengths.Sum(0);
  }

  // The final formulas every record shares, after its drawdown averages.
  void Finish(double startEquity) {
    statspass::FinishRecord(*s, {count, sizeSum, tradeSum, tradePctSum, tally.winSum, tally.winPctSum, tally.lossSum, tally.lossPctSum},
                            startEquity);
    // The mean over the trades whose length is known: a trade without an entry date has none.
    if (withDates && s->m_winCount > 0) s->m_averageWinLength = statspass::DivideSpan(s->m_averageWinLength, lengths.Taken(1));
    if (withDates && s->m_lossCount > 0)
      s->m_averageLossLength = statspass::DivideSpan(s->m_averageLossLength, lengths.Taken(0));
  }

  // The deviations of the results and their percents (after Finish), and the ratio that needs them.
  void FinishDeviations(double stdDev, double stdDevPct) { statspass::FinishDeviations(*s, count, stdDev, stdDevPct); }
};

// The sample standard deviations of series about means the caller worked out as Mean does,
// each exactly as DeviationAbout gives it (its own sum, in order), the series walked side by
// side: the additions of one sum wait on each other, those of different sums do not. Series shorter than two values give 0.
struct DeviationSeries {
  const double* values = nullptr;  // value i at values[i * stride]
  std::size_t stride = 1;
  int n = 0;
  double mean = 0;
  double deviation = 0;
  // When given, value i is the one at place[placeStep * i] instead.
  const std::int32_t* place = nullptr;
  std::ptrdiff_t placeStep = 1;
  double At(int i) const {
    const std::size_t at = place ? static_cast<std::size_t>(place[placeStep * i]) : static_cast<std::size_t>(i);
    return values[at * stride];
  }
};
template <std::size_t kCount>
void DeviationsAbout(DeviationSeries (&series)[kCount]) {
  double sums[kCount] = {};
  int common = series[0].n;
  for (const DeviationSeries& s : series) common = std::min(common, s.n);
  int i = 0;
  for (; i < common; ++i) {
    for (std::size_t k = 0; k < kCount; ++k) {
      const double d = series[k].At(i) - series[k].mean;
      sums[k] += d * d;
    }
  }
  for (std::size_t k = 0; k < kCount; ++k) {
    const DeviationSeries& s = series[k];
    for (int j = i; j < s.n; ++j) {
      const double d = s.At(j) - s.mean;
      sums[k] += d * d;
    }
    series[k].deviation = s.n >= 2 && s.values ? std::sqrt(sums[k] / (s.n - 1)) : 0;
  }
}

// The deviations of a full pass: the all-trades record's results, percents and R-multiples
// (`own`, value i at result i) and the long and short records' results and percents, which
// are a part of the same results read through places in order (`sides`, a record's results
// then its percents). The kept results are taken in blocks, and the part of each side whose
// places lie in a block right after the block, while it is in the cache, rather than in a
// second sweep that reads every result from memory again on a long list. A result and its
// percent are side by side in SSE2 lanes. Each sum takes the same additions in the same order
// as DeviationsAbout over its series alone.
void DeviationsInBlocks(DeviationSeries (&own)[3], DeviationSeries (&sides)[4]) {
  const int k = own[0].n;
  const bool paired = own[1].n == k && own[2].n == k && own[1].values == own[0].values + 1 &&
                      own[0].stride == 2 && own[1].stride == 2 && own[2].stride == 1 && !own[0].place &&
                      !own[1].place && !own[2].place;
  bool sidesPaired = true;
  for (int d = 0; d < 2; ++d) {
    const DeviationSeries& r = sides[2 * d];
    const DeviationSeries& p = sides[2 * d + 1];
    sidesPaired = sidesPaired && r.place && r.n == p.n && r.place == p.place && r.placeStep == p.placeStep &&
                  r.values == own[0].values && p.values == own[1].values;
  }
#if defined(__SSE2__)
  if (paired && sidesPaired) {
    constexpr int kBlock = 4096;
    const double* results = own[0].values;
    const double* rMultiples = own[2].values;
    const double rMean = own[2].mean;
    const __m128d ownMean = _mm_set_pd(own[1].mean, own[0].mean);
    __m128d ownSums = _mm_setzero_pd();
    double rSums = 0;
    __m128d sideMean[2], sideSums[2];
    int sideNext[2] = {0, 0};
    for (int d = 0; d < 2; ++d) {
      sideMean[d] = _mm_set_pd(sides[2 * d + 1].mean, sides[2 * d].mean);
      sideSums[d] = _mm_setzero_pd();
    }
    for (int start = 0; start < k; start += kBlock) {
      const int end = std::min(k, start + kBlock);
      for (int i = start; i < end; ++i) {
        const __m128d v = _mm_sub_pd(_mm_loadu_pd(results + 2 * static_cast<std::size_t>(i)), ownMean);
        ownSums = _mm_add_pd(ownSums, _mm_mul_pd(v, v));
        const double r = rMultiples[i] - rMean;
        rSums += r * r;
      }
      for (int d = 0; d < 2; ++d) {
        const DeviationSeries& s = sides[2 * d];
        const std::int32_t* place = s.place;
        const std::ptrdiff_t step = s.placeStep;
        const int n = s.n;
        __m128d sums = sideSums[d];
        int j = sideNext[d];
        for (std::int32_t at; j < n && (at = place[step * j]) < end; ++j) {
          const __m128d v = _mm_sub_pd(_mm_loadu_pd(results + 2 * static_cast<std::size_t>(at)), sideMean[d]);
          sums = _mm_add_pd(sums, _mm_mul_pd(v, v));
        }
        sideSums[d] = sums;
        sideNext[d] = j;
      }
    }
    alignas(16) double lanes[2];
    const auto deviation = [](double squares, int n) { return n >= 2 ? std::sqrt(squares / (n - 1)) : 0; };
    _mm_store_pd(lanes, ownSums);
    own[0].deviation = own[0].values ? deviation(lanes[0], k) : 0;
    own[1].deviation = own[1].values ? deviation(lanes[1], k) : 0;
    own[2].deviation = own[2].values ? deviation(rSums, k) : 0;
    for (int d = 0; d < 2; ++d) {
      // Places beyond the results (none in a pass): the series as DeviationsAbout takes it.
      if (sideNext[d] != sides[2 * d].n) {
        DeviationSeries pair[2] = {sides[2 * d], sides[2 * d + 1]};
        DeviationsAbout(pair);
        sides[2 * d].deviation = pair[0].deviation;
        sides[2 * d + 1].deviation = pair[1].deviation;
        continue;
      }
      _mm_store_pd(lanes, sideSums[d]);
      sides[2 * d].deviation = deviation(lanes[0], sides[2 * d].n);
      sides[2 * d + 1].deviation = deviation(lanes[1], sides[2 * d + 1].n);
    }
    return;
  }
#endif
  DeviationsAbout(own);
  DeviationsAbout(sides);
}

// A long or short record: its own sums, equity and drawdowns over its sized positions.
struct DirectionPass {
  RecordPass record;
  statspass::DrawdownTracker drawdowns;
  double equity = 0;
  bool hasTrades = false;

  // The held figures into the record; before its Finish. The gross profit and loss of a
  // direction are the sums of its winners and its losers.
  void Store() {
    PerfStats& r = *record.s;
    record.Summarize();
    record.Store();
    if (hasTrades) r.m_hasTrades = 1;
    r.m_grossProfit = record.tally.winSum;
    r.m_grossLoss = record.tally.lossSum;
  }
};

// What the walk over the positions reads and writes, and the sums it leaves.
struct StatsWalk {
  int n = 0;
  const std::int32_t* sizes = nullptr;
  const double* netProfitLoss = nullptr;
  const double* netRisk = nullptr;
  const double* marginInUse = nullptr;
  const double* equity = nullptr;
  double* drawdownPoints = nullptr;  // from point 1 on, or nullptr
  double* drawdownPctPoints = nullptr;
  double* rMultiples = nullptr;
  statspass::PeriodTableBuilder* periods = nullptr;  // nullptr without period tables
  PerfStats* all = nullptr;
  RecordPass* total = nullptr;
  statspass::DrawdownTracker* drawdowns = nullptr;
  DirectionPass* longPass = nullptr;
  DirectionPass* shortPass = nullptr;
  bool withDates = false;
  int pointCount = 0;  // points of the last pass: risk and margin read no equity beyond them
  double pointValueFactor = 1;
  // An equity pass running its sizing loop behind the walk: called before each stretch of
  // positions, with the end of the stretch, to have them closed.
  void (*closeThrough)(void* context, int positions) = nullptr;
  void* closeContext = nullptr;

  double highest = 0, lowest = 0;
  double riskSum = 0, riskPctSum = 0;
  double rSum = 0, rWinSum = 0, rLossSum = 0;
  double marginSum = 0, marginPctSum = 0, leverageSum = 0;
  std::int32_t totalTrades = 0, longTrades = 0, shortTrades = 0;
  double additions = 0, withdrawals = 0, grossProfit = 0, grossLoss = 0;
};

// Where the walk reads the type, direction and converted entry price of each position and
// the dates of its dated trade: the arrays of an equity pass, or the records.
template <class RowType>
struct ArraySource {
  const RowType* rows = nullptr;
  const PassDate* entryDates = nullptr;
  const OleDate* exitDates = nullptr;
  const RowType& Row(int i) const { return rows[i]; }
  OleDate EntryDate(int i) const { return entryDates[i].Date(); }
  const OleDate& ExitDate(int i) const { return exitDates[i]; }
};
template <class RowOf, class EntryOf, class ExitOf>
struct RecordSource {
  RowOf rowOf;
  EntryOf entryOf;
  ExitOf exitOf;
  auto Row(int i) const { return rowOf(i); }
  OleDate EntryDate(int i) const { return entryOf(i); }
  OleDate ExitDate(int i) const { return exitOf(i); }
};
template <class RowOf, class EntryOf, class ExitOf>
RecordSource<RowOf, EntryOf, ExitOf> MakeRecordSource(RowOf rowOf, EntryOf entryOf, ExitOf exitOf) {
  return {rowOf, entryOf, exitOf};
}

// One walk over the positions, made for the records and figures a pass asks for: the long and
// short records (kDirections), the trades' dates and lengths (kDates) and the risk, margin and
// R-multiple figures (kFull). exitDateInRecords(i) gives the exit date of position i's dated
// trade when the walk has no dates of its own (a deepest margin without dates still names one).
template <bool kDirections, bool kDates, bool kFull, class Source, class ExitDateInRecords>
void WalkPositions(StatsWalk& w, const Source& source, ExitDateInRecords&& exitDateInRecords) {
  const std::int32_t* sizes = w.sizes;
  const double* netProfitLoss = w.netProfitLoss;
  const double* netRisk = w.netRisk;
  const double* marginInUse = w.marginInUse;
  const double* equity = w.equity;
  double* drawdownPoints = w.drawdownPoints;
  double* drawdownPctPoints = w.drawdownPctPoints;
  double* rMultiples = w.rMultiples;
  statspass::PeriodTableBuilder* periods = w.periods;
  PerfStats& all = *w.all;
  RecordPass total = *w.total;
  statspass::DrawdownTracker drawdowns = *w.drawdowns;
  DirectionPass longs, shorts;
  if constexpr (kDirections) {
    longs = *w.longPass;
    shorts = *w.shortPass;
  }
  const int n = w.n;
  const int pointCount = w.pointCount;
  const double pointValueFactor = w.pointValueFactor;
  double highest = w.highest, lowest = w.lowest;
  SumPair riskMargin, riskMarginPct;  // the risks and margins, in money and in percent
  SumPair rSides;                     // the winners' R-multiples and the losers' |R|
  double rSum = 0, leverageSum = 0;
  double maxMarginPct = all.m_maxMarginPct;
  std::int32_t totalTrades = 0, longTrades = 0, shortTrades = 0;
  double additions = 0, withdrawals = 0;
  SumPair gross;  // profit and loss
  const OleDate noDate = OleDate::null();

  // A stretch is small enough that what the sizing loop wrote for it is still in the first
  // cache levels when the walk reads it.
  // The period tables are filled behind the steps in the same stretches, from the equity and
  // results the walk has just read.
  constexpr int kStretch = 1024;
  for (int stretchStart = 0, stretchEnd = 0; stretchStart < n; stretchStart = stretchEnd) {
    if (periods && stretchStart > 0) periods->FillThrough(stretchStart, equity, netProfitLoss, sizes);
    stretchEnd = std::min(n, stretchStart + kStretch);
    if (w.closeThrough) w.closeThrough(w.closeContext, stretchEnd);
    for (int i = stretchStart; i < stretchEnd; ++i) {
      const std::size_t ui = static_cast<std::size_t>(i);
      decltype(auto) row = source.Row(i);
      const int type = row.type;
      const std::int32_t size = sizes[ui];
      const bool sized = size != 0;
      const bool regular = type == kTradeRegular;
      const bool flow = type == kTradeAmountAddWithdraw || type == kTradePercentAddWithdraw;
      const double pl = netProfitLoss[ui];
      const double before = equity[i];
      const double after = equity[i + 1];
      const double pct = std::fabs(before) > 0 ? pl * 100 / before : 0;
      const OleDate& entryDate = kDates ? source.EntryDate(i) : noDate;
      const OleDate& exitDate = kDates ? source.ExitDate(i) : noDate;

      if constexpr (kFull) {
        if (sized) {
          const double base = i < pointCount ? before : 0;
          const double risk = std::fabs(netRisk[ui]);
          const double margin = marginInUse[ui];
          riskMargin.Add(risk, margin);
          // A trade without a risk has no R-multiple: 0 in the list, nothing in the sums.
          double r = 0;
          if (risk > 0) {
            r = pl / risk;
            rSum += r;
            rSides.AddBySign(pl, r, std::fabs(r));
          }
          rMultiples[total.count] = r;
          if (base > 0) {
            const double marginPct = riskMarginPct.AddPercents(risk, margin, base);
            if (marginPct > maxMarginPct) {
              maxMarginPct = marginPct;
              all.m_maxMarginPct = marginPct;
              all.m_maxMarginValue = margin;
              all.m_maxMarginDate = w.withDates ? exitDate : exitDateInRecords(i);
            }
            const double price = std::fabs(row.entryPrice);
            leverageSum += price * size * pointValueFactor / base;
          }
        }
      }

      if (regular) {
        ++totalTrades;
        if constexpr (kDirections) {
          if (row.direction > 0)
            ++longTrades;
          else if (row.direction < 0)
            ++shortTrades;
        }
      }
      if (flow) {
        if (pl > 0)
          additions += pl;
        else if (pl < 0)
          withdrawals += pl;
        drawdowns.AddFlow(pl);
      } else {
        gross.AddBySign(pl, pl, pl);
      }
      // The trade's length, worked out once for the all-trades record and its direction's.
      const bool lengthKnown = kDates && entryDate.isValid() && exitDate.isValid();
      const LengthStep length =
          LengthStep::Of(lengthKnown, pl, lengthKnown ? exitDate.linear() - entryDate.linear() : 0.0);
      if (sized) total.AddSized<false>(size, pl, pct, length);

      highest = std::max(highest, after);
      lowest = std::min(lowest, after);

      double dd = 0, ddPct = 0;
      drawdowns.Step(all, i, after, sized, entryDate, exitDate, dd, ddPct);
      // Every walk but a results-only one writes them (CalcPerfStats gives it the room).
      if constexpr (kFull) {
        drawdownPoints[ui] = dd;
        drawdownPctPoints[ui] = ddPct;
      }

      if (periods && (sized || !regular)) periods->Step(i, flow, exitDate);

      if constexpr (kDirections) {
        const int direction = row.direction;
        if (sized && direction != 0) {
          DirectionPass& d = direction > 0 ? longs : shorts;
          d.hasTrades = true;
          d.equity += pl;
          d.record.AddSized<true>(size, pl, pct, length, total.count - 1);
          d.drawdowns.StepFigures(*d.record.s, i, d.equity, true, entryDate, exitDate);
        }
      }
    }
    total.Summarize();
    if constexpr (kDirections) {
      longs.record.Summarize();
      shorts.record.Summarize();
    }
  }

  *w.total = total;
  *w.drawdowns = drawdowns;
  if constexpr (kDirections) {
    *w.longPass = longs;
    *w.shortPass = shorts;
  }
  w.highest = highest;
  w.lowest = lowest;
  w.riskSum = riskMargin.First();
  w.riskPctSum = riskMarginPct.First();
  w.rSum = rSum;
  w.rWinSum = rSides.First();
  w.rLossSum = rSides.Second();
  w.marginSum = riskMargin.Second();
  w.marginPctSum = riskMarginPct.Second();
  w.leverageSum = leverageSum;
  w.totalTrades = totalTrades;
  w.longTrades = longTrades;
  w.shortTrades = shortTrades;
  w.additions = additions;
  w.withdrawals = withdrawals;
  w.grossProfit = gross.First();
  w.grossLoss = gross.Second();
}

}  // namespace

void MarketSystem::CalcPerfStats(int withDirections) {
  Analysis& a = m_analysis;
  PerfStats& all = a.m_statsAll;
  if (!m_pass.m_statsWork) m_pass.m_statsWork = std::make_shared<PerfStatsWork>();
  PerfStatsWork& work = *m_pass.m_statsWork;
  // The table columns of the last pass are written over by this one, not cleared and refilled.
  statspass::TakeColumns(all, work.keptColumns);
  a.m_statsAll.Reset();
  a.m_statsLong.Reset();
  a.m_statsShort.Reset();

  const Sequence& seq = m_sequence;
  // The work arrays are sized by the equity pass; a range they cannot hold is cut to them
  // rather than read past.
  int n = seq.m_orderLength;
  n = std::min(n, static_cast<int>(seq.m_order.size()));
  n = std::min(n, static_cast<int>(m_curve.sizes.size()));
  n = std::min(n, static_cast<int>(m_curve.netProfitLoss.size()));
  n = std::min(n, static_cast<int>(m_curve.netRisk.size()));
  n = std::min(n, static_cast<int>(m_curve.marginInUse.size()));
  n = std::min(n, static_cast<int>(m_curve.equity.size()) - 1);
  if (n < 1) return;

  const std::size_t un = static_cast<std::size_t>(n);

  const bool core = m_pass.m_statsLeftOut != StatsLeftOut::kNothing;
  const bool resultsOnly = m_pass.m_statsLeftOut == StatsLeftOut::kAllButMonteCarloResults;
  const bool directions = withDirections != 0 && !core;
  const bool withDates = seq.m_hasDates != 0;
  const bool positionDates = withDates && !resultsOnly;
  const bool periods = withDates && !core;
  const double* equity = m_curve.equity.data();
  const double startEquity = equity[0];
  const bool pointArrays =
      !resultsOnly && m_curve.drawdown.size() >= un + 1 && m_curve.drawdownPct.size() >= un + 1;

  // The trade taking position i (its type, direction and price), and the trade at the i-th
  // slot of the range (its dates: dates stay with the stored order when positions are shuffled).
  const auto positionTrade = [&](int i) -> const Trade* {
    const int t = seq.m_order[static_cast<std::size_t>(i)];
    if (t < 0 || t >= seq.m_capacity || t >= static_cast<int>(seq.m_trades.size())) return nullptr;
    return &seq.m_trades[static_cast<std::size_t>(t)];
  };
  const auto datedTrade = [&](int i) -> const Trade* {
    const long long t = static_cast<long long>(seq.m_firstTrade) + i;
    if (t < 0 || t >= seq.m_capacity || t >= static_cast<long long>(seq.m_trades.size()))
      return nullptr;
    return &seq.m_trades[static_cast<std::size_t>(t)];
  };
  // During an equity pass whose range lies within the slots, the dates gathered by the pass:
  // the same values, without a visit to every trade record for each of them.
  const bool passDates =
      m_pass.m_datesReady && withDates && seq.m_firstTrade >= 0 &&
      static_cast<long long>(seq.m_firstTrade) + n <=
          std::min<long long>(seq.m_capacity, static_cast<long long>(seq.m_trades.size())) &&
      PassDateCount() >= un + 1 && m_pass.m_entryDates.size() >= un;
  // Plain pointers for the walks below: read once, not through the vectors at every step.
  const PassDate* passEntryDates = passDates ? m_pass.m_entryDates.data() : nullptr;
  const OleDate* passExitDates = passDates ? PassDates() + 1 : nullptr;
  const auto entryDateOf = [&](int i) {
    if (passEntryDates) return passEntryDates[i].Date();
    const Trade* t = datedTrade(i);
    return t ? t->m_entryDate : OleDate::now();
  };
  const auto exitDateOf = [&](int i) {
    if (passExitDates) return passExitDates[i];
    const Trade* t = datedTrade(i);
    return t ? t->m_exitDate : OleDate::now();
  };
  // Type, direction and converted entry price of position i; during an equity pass from its row.
  struct PositionTrade {
    int type = kTradeRegular;
    int direction = 0;
    double entryPrice = 0;
  };
  // The pass row of every position of the walks, when the pass's rows cover them all.
  const TradeRow* passRows =
      m_pass.m_rowsReady && m_pass.m_rows.size() >= un ? m_pass.m_rows.data() : nullptr;
  const auto positionFacts = [&](int i) {
    PositionTrade f;
    if (passRows) {
      const TradeRow* row = passRows + i;
      f.type = row->type;
      f.direction = row->direction;
      f.entryPrice = row->entryPrice;
    } else if (const TradeRow* row = m_pass.Row(i)) {
      f.type = row->type;
      f.direction = row->direction;
      f.entryPrice = row->entryPrice;
    } else if (const Trade* t = positionTrade(i)) {
      f.type = t->m_tradeType;
      f.direction = t->m_direction;
      f.entryPrice = t->m_hasEntryPrice ? t->m_entryPrice * t->m_conversionFactor : 0;
    }
    return f;
  };

  const std::int32_t* sizes = m_curve.sizes.data();
  const double* netProfitLoss = m_curve.netProfitLoss.data();
  const double* netRisk = m_curve.netRisk.data();
  const double* marginInUse = m_curve.marginInUse.data();
  double* drawdownPoints = m_curve.drawdown.data();
  double* drawdownPctPoints = m_curve.drawdownPct.data();
  double* rMultiples = nullptr;

  work.results.resize(2 * un);
  if (!resultsOnly) {
    work.rMultiples.resize(un);
    rMultiples = work.rMultiples.data();
  }
  // A sized position is long or short, never both: the places of the long results fill the
  // store from its start and those of the short ones from its end, each in its own order.
  if (directions) work.directionPlaces.resize(un);

  // Trading period and the counting pass of the period tables.
  OleDate rangeEnd;
  OleDate periodsStart;
  // Sized positions and every non-regular one take part in the period tables.
  const auto takesPart = [&](int i) {
    return sizes[static_cast<std::size_t>(i)] != 0 || positionFacts(i).type != kTradeRegular;
  };
  // The exit dates of a pass on the rows and dates of a gather are those of that gather, named
  // by its serial: the period count made from them holds for every pass on the same gather.
  const std::uint64_t datesStamp = passExitDates && m_pass.m_rowsGathered ? m_pass.m_gatherSerial : 0;
  const auto countPeriods = [&] {
    work.periods.StartCount(n, periodsStart, datesStamp);
    for (int i = 0; i < n; ++i)
      if (takesPart(i)) work.periods.Count(i, exitDateOf(i));
    work.periods.Allocate(all, work.keptColumns, startEquity, a.m_riskFreeRate, datesStamp);
  };
  // When the walk's steps found positions or dates other than those counted: count them and
  // step over them again.
  const auto redoPeriods = [&] {
    work.periods.Discard(all, work.keptColumns);
    countPeriods();
    for (int i = 0; i < n; ++i) {
      if (!takesPart(i)) continue;
      const int type = positionFacts(i).type;
      work.periods.Step(i, type == kTradeAmountAddWithdraw || type == kTradePercentAddWithdraw,
                        exitDateOf(i));
    }
  };
  if (withDates) {
    rangeEnd = seq.GetExitDate(seq.m_lastTrade);
    const OleDate start = m_curve.equityDates.empty() ? OleDate::null() : m_curve.equityDates[0];
    const OleSpan period = rangeEnd - start;
    all.m_tradingPeriod = period;
    const double half = (period.days() < 0 ? -0.5 : 0.5) / 86400;
    const double wholeHours = std::trunc((period.days() + half) * 24);
    all.m_days = wholeHours / 24;
    all.m_weeks = all.m_days / 7 + 1;
    all.m_years = all.m_days / 365.25;
    all.m_months = all.m_years * 12;

    if (periods) {
      // The count of the last pass is taken as it stands; the walk's steps check it position by
      // position.
      periodsStart = start;
      if (work.periods.Reuse(n, start))
        work.periods.Allocate(all, work.keptColumns, startEquity, a.m_riskFreeRate, datesStamp);
      else
        countPeriods();
    }
  }

  if (pointArrays) {
    drawdownPoints[0] = 0;
    drawdownPctPoints[0] = 0;
  }

  RecordPass total;
  total.Begin(all, work.results.data(), positionDates);
  statspass::DrawdownTracker drawdowns;
  drawdowns.Begin(startEquity, positionDates);
  DirectionPass longs, shorts;
  if (directions) {
    longs.record.Begin(a.m_statsLong, work.results.data(), withDates, work.directionPlaces.data());
    shorts.record.Begin(a.m_statsShort, work.results.data(), withDates, work.directionPlaces.data() + un - 1, -1);
    longs.drawdowns.Begin(startEquity, withDates);
    shorts.drawdowns.Begin(startEquity, withDates);
    longs.equity = startEquity;
    shorts.equity = startEquity;
  }

  StatsWalk walk;
  walk.n = n;
  walk.sizes = sizes;
  walk.netProfitLoss = netProfitLoss;
  walk.netRisk = netRisk;
  walk.marginInUse = marginInUse;
  walk.equity = equity;
  walk.drawdownPoints = pointArrays ? drawdownPoints + 1 : nullptr;
  walk.drawdownPctPoints = pointArrays ? drawdownPctPoints + 1 : nullptr;
  if (!resultsOnly && !pointArrays) {
    // A curve without room for the points' drawdowns (statistics asked for outside a pass):
    // the walk writes them where no one reads them.
    work.unkeptPoints.resize(2 * un);
    walk.drawdownPoints = work.unkeptPoints.data();
    walk.drawdownPctPoints = work.unkeptPoints.data() + un;
  }
  walk.rMultiples = rMultiples;
  walk.periods = periods ? &work.periods : nullptr;
  walk.all = &all;
  walk.total = &total;
  walk.drawdowns = &drawdowns;
  walk.longPass = &longs;
  walk.shortPass = &shorts;
  walk.withDates = withDates;
  walk.pointCount = m_curve.pointCount;
  walk.pointValueFactor = a.m_vehicle == 0 ? a.m_pointValue : 1.0;
  walk.highest = startEquity;
  walk.lowest = startEquity;
  if (m_pass.m_stretches) {
    walk.closeContext = m_pass.m_stretches;
    walk.closeThrough = [](void* context, int positions) {
      static_cast<PassStretches*>(context)->CloseThrough(positions);
    };
  }
  const auto exitDateInRecords = [&](int i) { return exitDateOf(i); };
  // The records and figures asked for are chosen once, here: the walk is made for them, and
  // for where it reads each position's facts.
  const auto walkFrom = [&](const auto& source) {
    if (directions) {
      // Only full statistics have the long and short records.
      if (positionDates)
        WalkPositions<true, true, true>(walk, source, exitDateInRecords);
      else
        WalkPositions<true, false, true>(walk, source, exitDateInRecords);
    } else if (positionDates) {
      WalkPositions<false, true, true>(walk, source, exitDateInRecords);
    } else if (!resultsOnly) {
      WalkPositions<false, false, true>(walk, source, exitDateInRecords);
    } else {
      WalkPositions<false, false, false>(walk, source, exitDateInRecords);
    }
  };
  if (passRows && (passEntryDates || !positionDates)) {
    walkFrom(ArraySource<TradeRow>{passRows, passEntryDates, passExitDates});
  } else {
    walkFrom(MakeRecordSource(positionFacts, entryDateOf, exitDateOf));
  }
  total.Summarize();
  total.Store();
  all.m_totalTrades = walk.totalTrades;
  all.m_additions = walk.additions;
  all.m_withdrawals = walk.withdrawals;
  all.m_grossProfit = walk.grossProfit;
  all.m_grossLoss = walk.grossLoss;
  const double highest = walk.highest, lowest = walk.lowest;
  const double riskSum = walk.riskSum, riskPctSum = walk.riskPctSum;
  const double rSum = walk.rSum, rWinSum = walk.rWinSum, rLossSum = walk.rLossSum;
  const double marginSum = walk.marginSum, marginPctSum = walk.marginPctSum;
  const double leverageSum = walk.leverageSum;
  if (directions) {
    a.m_statsLong.m_totalTrades = walk.longTrades;
    a.m_statsShort.m_totalTrades = walk.shortTrades;
    longs.Store();
    shorts.Store();
  }

  // Episodes still open close at the end of the range.
  drawdowns.Finish(all, rangeEnd);
  if (directions) {
    longs.drawdowns.Finish(a.m_statsLong, rangeEnd);
    shorts.drawdowns.Finish(a.m_statsShort, rangeEnd);
  }
  if (periods) {
    if (!work.periods.Held()) redoPeriods();
    work.periods.Finish(all, equity, netProfitLoss, sizes, rangeEnd, startEquity,
                        work.monthlyReturns);
  }

  // Final formulas of the all-trades record.
  const int k = total.count;
  if (k > 0) {
    all.m_averageRisk = riskSum / k;
    all.m_averageRiskPct = riskPctSum / k;
    all.m_averageMargin = marginSum / k;
    all.m_averageMarginPct = marginPctSum / k;
    all.m_averageLeverage = leverageSum / k;
    all.m_averageRMultiple = rSum / k;
  }
  if (all.m_winCount > 0) all.m_averageRMultipleWins = rWinSum / all.m_winCount;
  if (all.m_lossCount > 0) all.m_averageRMultipleLosses = rLossSum / all.m_lossCount;
  drawdowns.FinalAverages(all);
  all.m_highestEquity = highest;
  all.m_lowestEquity = lowest;
  all.m_finalEquity = equity[n];
  total.Finish(startEquity);
  // The deviations: the sums of every series were carried along in their order and give the
  // means; rSum is the sum of the R-multiples in order (the zeros of the trades without a
  // risk between them add nothing to it).
  DeviationSeries sideSeries[4];  // the long and short records': results and percents each
  {
    const DeviationSeries results{total.results, 2, k, k > 0 ? total.tradeSum / k : 0, 0};
    const DeviationSeries percents{total.results + 1, 2, k, k > 0 ? total.tradePctSum / k : 0, 0};
    if (resultsOnly) {
      DeviationSeries series[2] = {results, percents};
      DeviationsAbout(series);
      total.FinishDeviations(series[0].deviation, series[1].deviation);
    } else {
      DeviationSeries series[3] = {results, percents,
                                   {work.rMultiples.data(), 1, k, k > 0 ? rSum / k : 0, 0}};
      if (directions) {
        // The long and short records' results are a part of these, through their places in
        // order: taken block by block with them.
        const auto seriesOf = [](const RecordPass& r, bool percents) {
          const int c = r.count;
          return DeviationSeries{percents ? r.results + 1 : r.results, 2, c,
                                 c > 0 ? (percents ? r.tradePctSum : r.tradeSum) / c : 0, 0, r.resultAt, r.atStep};
        };
        sideSeries[0] = seriesOf(longs.record, false);
        sideSeries[1] = seriesOf(longs.record, true);
        sideSeries[2] = seriesOf(shorts.record, false);
        sideSeries[3] = seriesOf(shorts.record, true);
        DeviationsInBlocks(series, sideSeries);
      } else {
        DeviationsAbout(series);
      }
      total.FinishDeviations(series[0].deviation, series[1].deviation);
      if (k >= 2) all.m_rMultipleStdDev = series[2].deviation;
    }
  }
  if (!resultsOnly) all.m_riskOfRuin = PassRiskOfRuin();

  if (withDates) {
    const double net = all.m_netProfit;
    if (all.m_years > 0) all.m_averageAnnualProfit = net / all.m_years;
    if (all.m_months > 0) all.m_averageMonthlyProfit = net / all.m_months;
    if (all.m_weeks > 0) all.m_averageWeeklyProfit = net / all.m_weeks;
    if (all.m_days > 0) all.m_averageDailyProfit = net / all.m_days;
    if (net > 0 && startEquity > 0) {
      const double growth = (net + startEquity) / startEquity;
      const auto compound = [growth](double periodsCount) {
        return (std::pow(growth, 1 / periodsCount) - 1) * 100;
      };
      if (all.m_years > 0) all.m_annualCompoundReturn = compound(all.m_years);
      if (all.m_months > 0) all.m_monthlyCompoundReturn = compound(all.m_months);
      if (all.m_weeks > 0) all.m_weeklyCompoundReturn = compound(all.m_weeks);
      if (all.m_days > 0) all.m_dailyCompoundReturn = compound(all.m_days);
    }
  }

  if (directions) {
    for (DirectionPass* d : {&longs, &shorts}) {
      d->drawdowns.FinalAverages(*d->record.s);
      d->record.Finish(startEquity);
    }
    longs.record.FinishDeviations(sideSeries[0].deviation, sideSeries[1].deviation);
    shorts.record.FinishDeviations(sideSeries[2].deviation, sideSeries[3].deviation);
  }
}

namespace statspass {

double Ratio(double gain, double loss) {
  if (gain > 0 && std::fabs(loss) > 0) return gain / std::fabs(loss);
  return gain > 0 ? 100 : 0;
}

void FinishRecord(PerfStats& r, const RecordTotals& t, double startEquity) {
  const int w = r.m_winCount;
  const int l = r.m_lossCount;
  if (t.count > 0) {
    r.m_averageSize = static_cast<std::int32_t>(t.sizeSum / t.count);
    r.m_averageTrade = t.tradeSum / t.count;
    r.m_averageTradePct = t.tradePctSum / t.count;
  }
  if (w > 0) {
    r.m_averageWin = t.winSum / w;
    r.m_averageWinPct = t.winPctSum / w;
  }
  if (l > 0) {
    r.m_averageLoss = t.lossSum / l;
    r.m_averageLossPct = t.lossPctSum / l;
  }
  r.m_netProfit = r.m_grossProfit + r.m_grossLoss;
  r.m_profitFactor = Ratio(r.m_grossProfit, r.m_grossLoss);
  if (l < 1 || r.m_averageLoss == 0) {
    r.m_pessimisticReturnRatio = 100;
  } else {
    r.m_pessimisticReturnRatio = ((w - std::sqrt(static_cast<double>(w))) * r.m_averageWin) /
                                 ((l + std::sqrt(static_cast<double>(l))) * std::fabs(r.m_averageLoss));
  }
  r.m_percentProfitable = w + l < 1 ? 0 : w * 100.0 / (w + l);
  if (r.m_maxSize == 0 || t.count < 1) r.m_minSize = 0;
  r.m_winLossRatio = Ratio(r.m_averageWin, r.m_averageLoss);
  r.m_winLossRatioPct = Ratio(r.m_averageWinPct, r.m_averageLossPct);
  r.m_returnPct = startEquity > 0 ? r.m_netProfit * 100 / startEquity : 0;
  if (r.m_returnPct > 0 && r.m_maxDrawdownPct > 0)
    r.m_returnDrawdownRatio = r.m_returnPct / r.m_maxDrawdownPct;
  else
    r.m_returnDrawdownRatio = r.m_returnPct > 0 ? 100 : 0;
}

void FinishDeviations(PerfStats& r, std::int32_t count, double stdDev, double stdDevPct) {
  if (count >= 2) {
    r.m_tradeStdDev = stdDev;
    r.m_tradeStdDevPct = stdDevPct;
  }
  if (r.m_tradeStdDevPct > 0)
    r.m_modifiedSharpe = r.m_averageTradePct / r.m_tradeStdDevPct;
  else
    r.m_modifiedSharpe = r.m_averageTradePct > 0 ? 100 : r.m_averageTradePct < 0 ? -100 : 0;
}

}  // namespace statspass
