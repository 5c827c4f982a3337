// Monte Carlo iterations side by side: eight iterations of a worker copy's own pass at once,
// each in one lane of the processor's widest registers, for fixed-fraction sizing from the
// copy's table. The eight share the events (the positions' dates do not move with the order)
// and differ only in which trade each position holds. One iteration's pass is a chain from
// each exit's equity to the next entry's size and back; eight chains side by side keep the
// processor busy where one keeps it waiting.
//
// Every lane takes the same steps as the copy's own pass takes for its iteration, in the same
// order, so that each figure has the same bits: each sum adds the same values in the same order
// (a position without a size adds nothing, where the pass leaves it out), and no product is
// fused with a sum (this file is built with contraction off). A lane that the pass would give
// to the general pass (an equity below zero before the last event, a row the loop does not
// book) is left out of the mask, and the caller runs its iteration on its own.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/calc/equitypass.h"
#include "engine/calc/equitypassrun.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/perfstats.h"
#include "platform/largebuffer.h"
#include "platform/sysinfo.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QVX_MC_LANES 1
// The compiler's own wide intrinsics start from vectors left undefined on purpose, which its
// flow analysis takes for values read before they are set.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

constexpr std::size_t kLanes = kMonteCarloLanes;
constexpr std::size_t kLine = 64;

std::size_t RoundToLine(std::size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

}  // namespace

MonteCarloLaneWork::MonteCarloLaneWork() = default;
MonteCarloLaneWork::~MonteCarloLaneWork() = default;

std::uint64_t MonteCarloLaneWork::BytesFor(std::uint64_t entries, std::uint64_t window, bool keepAll) {
  return kLanes * RoundToLine(entries * sizeof(std::int32_t)) + RoundToLine(entries) +
         (keepAll ? 3 : 2) * RoundToLine(window * kLanes * sizeof(double)) +
         RoundToLine(window * kLanes * sizeof(std::int32_t)) + kLanes * sizeof(PerfStats);
}

void MonteCarloLaneWork::ReserveOrders(std::size_t wantEntries) {
  if (!stats) stats.reset(new PerfStats[kLanes]);
  if (wantEntries <= entries && orderMemory.data() != nullptr) return;
  entries = std::max(entries, wantEntries);
  orderStride = RoundToLine(entries * sizeof(std::int32_t)) / sizeof(std::int32_t);
  orderMemory = platform::LargeBuffer(kLanes * orderStride * sizeof(std::int32_t) + RoundToLine(entries));
  orders = orderMemory.as<std::int32_t>();
  sizedLanes = reinterpret_cast<std::uint8_t*>(orders + kLanes * orderStride);
}

void MonteCarloLaneWork::Reserve(std::size_t wantEntries, std::size_t wantWindow, bool keepAll) {
  ReserveOrders(wantEntries);
  if (wantWindow <= window && (keepsAll || !keepAll) && memory.data() != nullptr) return;
  window = std::max(window, wantWindow);
  keepsAll = keepsAll || keepAll;
  const std::size_t valueBytes = RoundToLine(window * kLanes * sizeof(double));
  const std::size_t sizeBytes = RoundToLine(window * kLanes * sizeof(std::int32_t));
  memory = platform::LargeBuffer((keepsAll ? 3 : 2) * valueBytes + sizeBytes);
  char* at = memory.as<char>();
  inverses = reinterpret_cast<double*>(at);
  results = reinterpret_cast<double*>(at += valueBytes);
  percents = keepsAll ? reinterpret_cast<double*>(at += valueBytes) : nullptr;
  sizes = reinterpret_cast<std::int32_t*>(at += valueBytes);
}

void ShuffleLaneOrders(MonteCarloLaneWork& work, const std::vector<std::int32_t>& masterOrder,
                       platform::RandomSource* rngs) {
  // Each lane starts from the master's order and shuffles it with its own generator, with the
  // draws and swaps of a copy's Randomize.
  const std::size_t entries = masterOrder.size();
  work.ReserveOrders(entries);
  for (std::size_t l = 0; l < kLanes; ++l) {
    std::int32_t* const order = work.orders + l * work.orderStride;
    std::copy(masterOrder.begin(), masterOrder.end(), order);
    Sequence::ShuffleEntries(order, entries, rngs[l]);
  }
}

#if defined(QVX_MC_LANES)

namespace {

using Terms = EquityPassRun::MonteCarloLaneTerms;
using Figures = EquityPassRun::MonteCarloFigures;

#define QVX_LANES_TARGET gnu::target("avx512f,avx512vl,avx512dq,avx512bw")

// The drawdown episodes of the lanes as they close: their number, the deepest drawdown and
// percent among them, and the sums of their deepest drawdowns and percents.
struct Episodes {
  __m512d worst, worstPct, sumDeepest, sumDeepestPct;
  __m512i count;

  [[QVX_LANES_TARGET]] Episodes()
      : worst(_mm512_setzero_pd()), worstPct(worst), sumDeepest(worst), sumDeepestPct(worst),
        count(_mm512_setzero_si512()) {}
  // The episodes that close in the lanes `closing`, with the deepest drawdown and the peak it
  // fell from: taken as the pass takes them after its loop, in the order they close.
  [[QVX_LANES_TARGET]] void Close(__mmask8 closing, __m512d deepest, __m512d peak) {
    const __m512d zero = _mm512_setzero_pd();
    const __mmask8 peakDefined = _mm512_cmp_pd_mask(peak, zero, _CMP_GT_OQ) &
                                 _mm512_cmp_pd_mask(peak, _mm512_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ);
    const __m512d pct = _mm512_maskz_div_pd(peakDefined, _mm512_mul_pd(deepest, _mm512_set1_pd(100.0)), peak);
    worst = _mm512_mask_max_pd(worst, closing, deepest, worst);
    worstPct = _mm512_mask_max_pd(worstPct, closing, pct, worstPct);
    sumDeepest = _mm512_mask_add_pd(sumDeepest, closing, sumDeepest, deepest);
    sumDeepestPct = _mm512_mask_add_pd(sumDeepestPct, closing, sumDeepestPct, pct);
    count = _mm512_mask_add_epi64(count, closing, count, _mm512_set1_epi64(1));
  }
};

// The figures of the lanes' results, each lane taking its sized positions' results and their
// percents as the copy's own pass takes its kept results (SumResults), in their order: sums,
// counts, runs and extremes. A lane's position without a size adds nothing to its sums, and its
// zero leaves each extreme as it is.
struct ResultSums {
  __m512d trade, tradePct, win, winPct, loss, lossPct;
  __m512d winRun, lossRun, longestWins, longestLosses;
  __m512d largestWin, largestWinPct, largestLoss, largestLossPct;
  __m512i kept, wins, losses;
  __m256i maxSize, minSize;
  __m512i sizeSum;

  [[QVX_LANES_TARGET]] ResultSums()
      : trade(_mm512_setzero_pd()), tradePct(trade), win(trade), winPct(trade), loss(trade), lossPct(trade),
        winRun(trade), lossRun(trade), longestWins(trade), longestLosses(trade), largestWin(trade),
        largestWinPct(trade), largestLoss(trade), largestLossPct(trade), kept(_mm512_setzero_si512()), wins(kept),
        losses(kept), maxSize(_mm256_setzero_si256()),  // a reset record's largest size
        minSize(_mm256_set1_epi32(std::numeric_limits<std::int32_t>::max())), sizeSum(kept) {}

  [[QVX_LANES_TARGET]] void Take(__m256i size, __m512d pl, __m512d pct) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i one64 = _mm512_set1_epi64(1);
    const __mmask8 keep = _mm256_cmpneq_epi32_mask(size, _mm256_setzero_si256());
    maxSize = _mm256_mask_max_epi32(maxSize, keep, maxSize, size);
    minSize = _mm256_mask_min_epi32(minSize, keep, minSize, size);
    sizeSum = _mm512_add_epi64(sizeSum, _mm512_cvtepi32_epi64(size));
    const __m512d v = _mm512_maskz_mov_pd(keep, pl);
    const __m512d vPct = _mm512_maskz_mov_pd(keep, pct);
    const __mmask8 isWin = _mm512_cmp_pd_mask(v, zero, _CMP_GT_OQ);
    const __mmask8 isLoss = keep & _mm512_cmp_pd_mask(v, zero, _CMP_LE_OQ);
    kept = _mm512_mask_add_epi64(kept, keep, kept, one64);
    trade = _mm512_add_pd(trade, v);
    tradePct = _mm512_add_pd(tradePct, vPct);
    win = _mm512_mask_add_pd(win, isWin, win, v);
    winPct = _mm512_mask_add_pd(winPct, isWin, winPct, vPct);
    loss = _mm512_mask_add_pd(loss, isLoss, loss, v);
    lossPct = _mm512_mask_add_pd(lossPct, isLoss, lossPct, vPct);
    wins = _mm512_mask_add_epi64(wins, isWin, wins, one64);
    losses = _mm512_mask_add_epi64(losses, isLoss, losses, one64);
    // A run goes on or starts again at 0, where the position has a size.
    winRun = _mm512_mask_mov_pd(winRun, keep, _mm512_maskz_add_pd(_mm512_cmp_pd_mask(vPct, zero, _CMP_GT_OQ), winRun, one));
    lossRun = _mm512_mask_mov_pd(lossRun, keep, _mm512_maskz_add_pd(_mm512_cmp_pd_mask(zero, vPct, _CMP_GT_OQ), lossRun, one));
    longestWins = _mm512_max_pd(longestWins, winRun);
    longestLosses = _mm512_max_pd(longestLosses, lossRun);
    largestWin = _mm512_max_pd(v, largestWin);
    largestWinPct = _mm512_max_pd(vPct, largestWinPct);
    largestLoss = _mm512_min_pd(v, largestLoss);
    largestLossPct = _mm512_min_pd(vPct, largestLossPct);
  }
};

// Each lane's sums of the squared deviations of its sized positions' results and percents from
// their means, in their order.
struct Deviations {
  __m512d mean, meanPct, squares, squaresPct;

  [[QVX_LANES_TARGET]] explicit Deviations(const ResultSums& r)
      : mean(_mm512_div_pd(r.trade, _mm512_cvtepi64_pd(r.kept))),
        meanPct(_mm512_div_pd(r.tradePct, _mm512_cvtepi64_pd(r.kept))), squares(_mm512_setzero_pd()),
        squaresPct(squares) {}

  [[QVX_LANES_TARGET]] void Take(__m256i size, __m512d pl, __m512d pct) {
    Take(_mm256_cmpneq_epi32_mask(size, _mm256_setzero_si256()), pl, pct);
  }
  // The lanes `keep` are those whose position has a size.
  [[QVX_LANES_TARGET]] void Take(__mmask8 keep, __m512d pl, __m512d pct) {
    const __m512d d = _mm512_sub_pd(pl, mean);
    const __m512d dPct = _mm512_sub_pd(pct, meanPct);
    squares = _mm512_mask_add_pd(squares, keep, squares, _mm512_mul_pd(d, d));
    squaresPct = _mm512_mask_add_pd(squaresPct, keep, squaresPct, _mm512_mul_pd(dPct, dPct));
  }
};

// The row of the table of trade `index`: past the table's trades for any index outside them
// (below the first, the difference wraps to beyond the last).
inline std::uint32_t TableRow(const Terms& terms, std::int32_t index) {
  return std::min(static_cast<std::uint32_t>(index) - terms.firstSlot, terms.slots);
}

// Positions whose trades' figures the loop gathers at a time, just ahead of its entries.
constexpr std::size_t kStretch = 256;

// The figures of each lane's trade at positions [from, to), the eight lanes side by side: the
// inverse of its unit risk and the net result of one unit, from the row of the table that the
// copy's own loop reads (the row past the slots for an index outside them). No step depends on
// the one before, so the rows' loads overlap, where inside the loop each would wait; the loop
// asks for a stretch at a time, just ahead of its entries, so that it finds them in the cache.
// Plain loads: the processor's gathers of eight take longer than eight loads.
void GatherRows(const Terms& terms, MonteCarloLaneWork& work, std::size_t from, std::size_t to) {
  const double* const tableRows = terms.tableRows;
  const std::int32_t* const orders = work.orders;
  const std::size_t stride = work.orderStride;
  const std::size_t mask = work.windowMask;
  // The rows of the positions a little ahead are asked for before they are read: the loads
  // alone leave few of them in flight at a time.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kRow = MonteCarloPassTable::kStride;
  for (std::size_t p = from; p < std::min(to, from + kAhead); ++p)
    for (std::size_t l = 0; l < kLanes; ++l)
      _mm_prefetch(reinterpret_cast<const char*>(tableRows + kRow * TableRow(terms, orders[l * stride + p])),
                   _MM_HINT_T0);
  for (std::size_t p = from; p < to; ++p) {
    if (p + kAhead < to)
      for (std::size_t l = 0; l < kLanes; ++l)
        _mm_prefetch(reinterpret_cast<const char*>(tableRows + kRow * TableRow(terms, orders[l * stride + p + kAhead])),
                     _MM_HINT_T0);
    double* const inverses = work.inverses + (p & mask) * kLanes;
    double* const unitNets = work.results + (p & mask) * kLanes;
    for (std::size_t l = 0; l < kLanes; ++l) {
      const double* const row = tableRows + kRow * TableRow(terms, orders[l * stride + p]);
      unitNets[l] = row[0];
      inverses[l] = row[1];
    }
  }
}

// The lanes' sizes at position p's entry on `equity`: from the product with the risk's inverse
// where its whole part is certain, as the copy's own loop takes it, else by its division. Lanes
// the loop would give to the general pass join `failed`, with no size.
[[QVX_LANES_TARGET, gnu::always_inline]] inline __m256i LaneSizes(MarketSystem& ms, const Terms& terms,
                                                                  const MonteCarloLaneWork& work, std::size_t p,
                                                                  int lastExit, __m512d equity, __m512d inverse,
                                                                  __mmask8& failed) {
  const __m256i zero32 = _mm256_setzero_si256();
  const __m512d q = _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(terms.p1Hundredth), equity), inverse);
  const __m256i low = _mm512_cvttpd_epi32(_mm512_mul_pd(q, _mm512_set1_pd(1 - 0x1p-50)));
  const __m256i high = _mm512_cvttpd_epi32(_mm512_mul_pd(q, _mm512_set1_pd(1 + 0x1p-50)));
  __m256i size = _mm256_min_epi32(low, _mm256_set1_epi32(terms.sizeCap));
  const __mmask8 certain = _mm256_cmpeq_epi32_mask(low, high) & _mm256_cmpge_epi32_mask(low, zero32);
  if (certain != 0xff) [[unlikely]] {
    alignas(32) std::int32_t laneSize[kLanes];
    alignas(kLine) double laneEquity[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(laneSize), size);
    _mm512_store_pd(laneEquity, equity);
    for (std::size_t l = 0; l < kLanes; ++l) {
      if (certain >> l & 1u) continue;
      const double risk = terms.tableRisks[TableRow(terms, work.orders[l * work.orderStride + p])];
      if (!EquityPassRun::MonteCarloDividedSize(ms, terms.shared, static_cast<int>(p), lastExit, risk,
                                                laneEquity[l], laneSize[l])) {
        failed |= static_cast<__mmask8>(1u << l);
        laneSize[l] = 0;
      }
    }
    size = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneSize));
  }
  return size;
}

// The loop of the copy's own pass (RunMonteCarloLoop for fixed-fraction sizing from the table,
// then SumResults and the episodes' figures) in eight lanes. Gives the lanes that the pass would
// have given to the general pass; the figures of the others go to out[lane]. A light work
// (`Light`) takes the results' figures at each exit, and their deviations from a second walk
// over the positions: the first leaves each position's result in `block` and which lanes sized
// it in the work, and the second adds the results up into the equity that takes their place.
template <bool Light>
[[QVX_LANES_TARGET]] unsigned RunLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                                          Figures* out) {
  const std::uint32_t* const codes = terms.codes;
  const std::size_t count = terms.eventCount;
  const std::size_t n = terms.positions;
  const std::size_t mask = work.windowMask;
  const double* const inverses = work.inverses;
  std::int32_t* const sizes = work.sizes;
  double* const results = work.results;
  double* const percents = work.percents;

  const __m512d zero = _mm512_setzero_pd();
  const __m512d hundred = _mm512_set1_pd(100.0);
  const __m256i zero32 = _mm256_setzero_si256();

  __m512d equity = _mm512_set1_pd(terms.start);
  __m512d peak = equity, deepest = zero;
  __mmask8 open = 0;
  __mmask8 failed = 0;
  Episodes closed;
  ResultSums r;
  // Light: the first positions' sizes, until every lane that goes on has as many sized as wanted.
  work.firstSizes.clear();
  bool keepFirst = Light && work.sizedWanted > 0;
  const __m256i wanted = _mm256_set1_epi32(work.sizedWanted);
  __m256i sized = zero32;
  // The merge reads the store long after: its lines go past the caches, without being read first.
  const bool streamed = (reinterpret_cast<std::uintptr_t>(block) & (kLine - 1)) == 0;
  int lastExit = 0;
  std::size_t gathered = 0;  // positions whose trades' figures are in place

  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t event = codes[k];
    const std::size_t p = static_cast<std::size_t>(EventPosition(event));
    const std::size_t at = (p & mask) * kLanes;
    if (IsEntryEvent(event)) {
      if (p >= gathered) {
        const std::size_t to = std::min(n, p + kStretch);
        GatherRows(terms, work, gathered, to);
        gathered = to;
      }
      const __m512d unitNet = _mm512_load_pd(results + at);
      const __m256i size = LaneSizes(ms, terms, work, p, lastExit, equity, _mm512_load_pd(inverses + at), failed);
      _mm256_store_si256(reinterpret_cast<__m256i*>(sizes + at), size);
      _mm512_store_pd(results + at, _mm512_mul_pd(_mm512_cvtepi32_pd(size), unitNet));
      continue;
    }

    // An exit: exits come in the order of their positions.
    lastExit = static_cast<int>(p);
    const __m512d pl = _mm512_load_pd(results + at);
    const __m512d before = equity;
    equity = _mm512_add_pd(equity, pl);
    // Light: the result, from which the second walk adds up the equity again, in its place.
    const __m512d kept = Light ? pl : equity;
    if (streamed)
      _mm512_stream_pd(block + p * kLanes, kept);
    else
      _mm512_storeu_pd(block + p * kLanes, kept);
    if (k + 1 < count) failed |= _mm512_cmp_pd_mask(equity, zero, _CMP_LT_OQ);

    // The result's percent of the equity before it, for the results' figures.
    const __mmask8 defined = _mm512_cmp_pd_mask(_mm512_abs_pd(before), zero, _CMP_GT_OQ);
    const __m512d pct = _mm512_maskz_div_pd(defined, _mm512_mul_pd(pl, hundred), before);
    if constexpr (Light) {
      const __m256i size = _mm256_load_si256(reinterpret_cast<const __m256i*>(sizes + at));
      work.sizedLanes[p] = _mm256_cmpneq_epi32_mask(size, zero32);
      r.Take(size, pl, pct);
      if (keepFirst) [[unlikely]] {
        const std::size_t kept = work.firstSizes.size();
        work.firstSizes.resize(kept + kLanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(work.firstSizes.data() + kept), size);
        sized = _mm256_mask_add_epi32(sized, _mm256_cmpneq_epi32_mask(size, zero32), sized, _mm256_set1_epi32(1));
        keepFirst = (_mm256_cmpge_epi32_mask(sized, wanted) | failed) != 0xff;
      }
    } else {
      _mm512_store_pd(percents + at, pct);
    }

    // The drawdown step: at or above the peak the open episode closes.
    const __mmask8 below = _mm512_cmp_pd_mask(equity, peak, _CMP_LT_OQ);
    const __m512d d = _mm512_sub_pd(peak, equity);
    const __mmask8 closing = open & static_cast<__mmask8>(~below);
    if (closing != 0) closed.Close(closing, deepest, peak);
    deepest = _mm512_maskz_max_pd(below, d, deepest);
    peak = _mm512_mask_mov_pd(equity, below, peak);
    open = below;
  }
  // The episode still open closes at the end of the range.
  if (open != 0) closed.Close(open, deepest, peak);

  // The results' figures, then their deviations from each lane's mean, over the sized positions
  // in their order: loops of their own, out of the way of the chain from equity to size.
  if constexpr (!Light)
    for (std::size_t p = 0; p < n; ++p)
      r.Take(_mm256_load_si256(reinterpret_cast<const __m256i*>(sizes + p * kLanes)),
             _mm512_load_pd(results + p * kLanes), _mm512_load_pd(percents + p * kLanes));
  Deviations squared(r);
  if constexpr (Light) {
    // The first walk left each position's result in the store: added up again in the same
    // order, they give each equity with the same bits, which takes their place. No trade's
    // figures are read again.
    _mm_sfence();
    __m512d again = _mm512_set1_pd(terms.start);
    for (std::size_t p = 0; p < n; ++p) {
      double* const line = block + p * kLanes;
      const __m512d pl = streamed ? _mm512_load_pd(line) : _mm512_loadu_pd(line);
      const __m512d before = again;
      again = _mm512_add_pd(again, pl);
      if (streamed)
        _mm512_stream_pd(line, again);
      else
        _mm512_storeu_pd(line, again);
      const __mmask8 defined = _mm512_cmp_pd_mask(_mm512_abs_pd(before), zero, _CMP_GT_OQ);
      squared.Take(static_cast<__mmask8>(work.sizedLanes[p]), pl,
                   _mm512_maskz_div_pd(defined, _mm512_mul_pd(pl, hundred), before));
    }
  } else {
    for (std::size_t p = 0; p < n; ++p)
      squared.Take(_mm256_load_si256(reinterpret_cast<const __m256i*>(sizes + p * kLanes)),
                 _mm512_load_pd(results + p * kLanes), _mm512_load_pd(percents + p * kLanes));
  }

  // Each lane's figures, from the registers of all lanes: the values in the order of kValues,
  // the counts in the order of kCounts.
  static constexpr double Figures::*kValues[] = {
      &Figures::tradeSum,      &Figures::tradePctSum,    &Figures::winSum,        &Figures::winPctSum,
      &Figures::lossSum,       &Figures::lossPctSum,     &Figures::largestWin,    &Figures::largestWinPct,
      &Figures::largestLoss,   &Figures::largestLossPct, &Figures::worst,         &Figures::worstPct,
      &Figures::sumDeepest,    &Figures::sumDeepestPct,  &Figures::finalEquity};
  static constexpr std::int32_t Figures::*kCounts[] = {&Figures::count, &Figures::wins, &Figures::losses,
                                                       &Figures::episodes};
  const __m512d values[] = {r.trade,         r.tradePct,          r.win,          r.winPct,
                            r.loss,          r.lossPct,           r.largestWin,   r.largestWinPct,
                            r.largestLoss,   r.largestLossPct,    closed.worst,   closed.worstPct,
                            closed.sumDeepest, closed.sumDeepestPct, equity,      r.longestWins,
                            r.longestLosses, squared.squares,     squared.squaresPct};
  const __m512i counts[] = {r.kept, r.wins, r.losses, closed.count, r.sizeSum};
  alignas(kLine) double laneValues[std::size(values)][kLanes];
  alignas(kLine) std::int64_t laneCounts[std::size(counts)][kLanes];
  alignas(32) std::int32_t laneSizes[2][kLanes];
  for (std::size_t i = 0; i < std::size(values); ++i) _mm512_store_pd(laneValues[i], values[i]);
  for (std::size_t i = 0; i < std::size(counts); ++i) _mm512_store_si512(laneCounts[i], counts[i]);
  _mm256_store_si256(reinterpret_cast<__m256i*>(laneSizes[0]), r.maxSize);
  _mm256_store_si256(reinterpret_cast<__m256i*>(laneSizes[1]), r.minSize);
  constexpr std::size_t kRuns = std::size(kValues), kSquares = kRuns + 2;
  for (std::size_t l = 0; l < kLanes; ++l) {
    Figures& f = out[l];
    for (std::size_t i = 0; i < std::size(kValues); ++i) f.*kValues[i] = laneValues[i][l];
    for (std::size_t i = 0; i < std::size(kCounts); ++i) f.*kCounts[i] = static_cast<std::int32_t>(laneCounts[i][l]);
    f.sizeSum = laneCounts[std::size(kCounts)][l];
    f.maxSize = laneSizes[0][l];
    f.minSize = laneSizes[1][l];
    f.longestWins = static_cast<std::int32_t>(laneValues[kRuns][l]);
    f.longestLosses = static_cast<std::int32_t>(laneValues[kRuns + 1][l]);
    if (f.count >= 2) {
      f.deviation = std::sqrt(laneValues[kSquares][l] / (f.count - 1));
      f.deviationPct = std::sqrt(laneValues[kSquares + 1][l] / (f.count - 1));
    }
  }
  return failed;
}

// The iterations side by side of a market system: its events and table, read by every worker
// at once, and a market system of its settings alone, which only the rare divided sizes read.
class MarketSystemLanes final : public MonteCarloLanes {
 public:
  MarketSystemLanes(std::unique_ptr<MarketSystem> settings, std::vector<std::uint32_t> codes,
                    std::unique_ptr<MonteCarloPassTable> table, const std::vector<std::int32_t>& masterOrder,
                    const Terms& terms)
      : m_system(std::move(settings)), m_codes(std::move(codes)), m_table(std::move(table)),
        m_masterOrder(masterOrder), m_terms(terms) {
    // The window a light work keeps: the most positions from the oldest one still open to the
    // newest entered (entries need not come in the order of their positions, exits do), and the
    // stretch gathered ahead of it.
    std::int32_t last = -1, newest = -1;
    std::size_t span = 0;
    for (std::size_t k = 0; k < m_terms.eventCount; ++k) {
      const std::uint32_t event = m_terms.codes[k];
      const std::int32_t p = EventPosition(event);
      if (IsEntryEvent(event)) {
        newest = std::max(newest, p);
        span = std::max(span, static_cast<std::size_t>(newest - last - 1));
      } else {
        last = p;
      }
    }
    m_window = std::bit_ceil(span + 2 * kStretch);
  }

  unsigned Run(MonteCarloLaneWork& work, platform::RandomSource* rngs, double* block) const override {
    const std::size_t entries = m_masterOrder.size();
    if (block == nullptr) return 0;
    const bool light = Light(work.light);
    work.Reserve(entries, light ? m_window : m_terms.positions, !light);
    work.length = m_terms.positions;
    work.windowMask = light ? m_window - 1 : ~std::size_t{0};

    // Orders shuffled ahead are those of these generators.
    if (!std::exchange(work.shuffledAhead, false)) ShuffleLaneOrders(work, m_masterOrder, rngs);

    Figures figures[kLanes];
    const unsigned failed = light ? RunLaneLoop<true>(*m_system, m_terms, work, block, figures)
                                  : RunLaneLoop<false>(*m_system, m_terms, work, block, figures);
    const int length = static_cast<int>(m_terms.positions);
    for (std::size_t l = 0; l < kLanes; ++l) {
      if (failed >> l & 1u) continue;
      PerfStats& all = work.stats[l];
      all.Reset();
      EquityPassRun::FinishMonteCarloRecord(all, figures[l], length, m_terms.start);
    }
    // The store's lines were written past the caches; they are whole before the merge reads them.
    _mm_sfence();
    return ~failed & ((1u << kLanes) - 1);
  }

  MonteCarloPassView Results(const MonteCarloLaneWork& work, int lane) const override {
    MonteCarloPassView view;
    if (work.windowMask == ~std::size_t{0}) {
      view.sizes = work.sizes + lane;
      view.sizeCount = static_cast<std::int32_t>(work.length);
    } else if (!work.firstSizes.empty()) {
      view.sizes = work.firstSizes.data() + lane;
      view.sizeCount = static_cast<std::int32_t>(work.firstSizes.size() / kLanes);
    }
    view.sizeStride = kMonteCarloLanes;
    view.stats = &work.stats[static_cast<std::size_t>(lane)];
    return view;
  }

  std::uint64_t WorkBytes(bool light) const override {
    return Light(light) ? MonteCarloLaneWork::BytesFor(m_masterOrder.size(), m_window, false)
                        : MonteCarloLaneWork::BytesFor(m_masterOrder.size(), m_terms.positions);
  }

 private:
  // Whether a work that asks to be light keeps only a window: not where the window is the list.
  bool Light(bool asked) const { return asked && m_window < m_terms.positions; }

  std::unique_ptr<MarketSystem> m_system;
  std::vector<std::uint32_t> m_codes;  // m_terms.codes
  std::unique_ptr<MonteCarloPassTable> m_table;
  const std::vector<std::int32_t>& m_masterOrder;  // the master's, unchanged while the run lasts
  Terms m_terms;
  std::size_t m_window = 0;
};

}  // namespace

bool MonteCarloLanesAvailable() { return platform::hasWideVectors(); }

std::unique_ptr<MonteCarloLanes> MakeMarketSystemLanes(const MarketSystem& master,
                                                       const std::vector<std::int32_t>& masterOrder) {
  if (!platform::hasWideVectors()) return nullptr;
  std::vector<std::uint32_t> codes;
  auto table = std::make_unique<MonteCarloPassTable>();
  Terms terms;
  if (!EquityPassRun::PrepareMonteCarloLanes(master, codes, *table, terms)) return nullptr;
  if (masterOrder.size() < terms.positions) return nullptr;  // the order reaches every position
  auto settings = std::make_unique<MarketSystem>();
  settings->m_analysis.settings() = master.m_analysis.settings();
  return std::make_unique<MarketSystemLanes>(std::move(settings), std::move(codes), std::move(table), masterOrder,
                                             terms);
}

#else

bool MonteCarloLanesAvailable() { return false; }

std::unique_ptr<MonteCarloLanes> MakeMarketSystemLanes(const MarketSystem&, const std::vector<std::int32_t>&) {
  return nullptr;
}

#endif
