// Monte Carlo iterations side by side: eight iterations of a worker copy's own pass at once,
// each in one lane of eight (one AVX-512 register, two AVX2 registers, four SSE registers or
// eight scalars, on the vector path the dispatch takes: platform/simd.h), for every sizing method
// with plain settings, from the copy's table. The eight share the events (the positions' dates do not move with the order)
// and differ only in which trade each position holds. One iteration's pass is a chain from
// each exit's equity to the next entry's size and back; eight chains side by side keep the
// processor busy where one keeps it waiting.
//
// Every lane takes the same steps as the copy's own pass takes for its iteration, in the same
// order, so that each figure has the same bits: each sum adds the same values in the same order
// (a position without a size adds nothing, where the pass leaves it out), and no product is
// fused with a sum (this file is built with contraction off), on every path. Records that are
// not trades (costs, flows, trades without a result), which the copy's own pass leaves to the
// general pass, each lane books as the general pass does (Records). A lane that the lanes cannot
// follow (an equity below zero before the last event, a size the pass's division declines) is
// left out of the mask, and the caller runs its iteration on its own.
//
// The loop and its steps, included by the files that Highway compiles once per target: the loops
// under the rules in montecarlolanesruled.cpp, the others in montecarlolanes.cpp (each file is a
// long compile of its own; apart, the two build side by side).

// Per-target include guard, as Highway's own -inl.h headers have it.
#if defined(QVX_ENGINE_CALC_MONTECARLOLANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QVX_ENGINE_CALC_MONTECARLOLANES_INL_H_
#undef QVX_ENGINE_CALC_MONTECARLOLANES_INL_H_
#else
#define QVX_ENGINE_CALC_MONTECARLOLANES_INL_H_
#endif

#include "hwy/highway.h"
#include "hwy/cache_control.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/calc/equitypass.h"
#include "engine/calc/equitypassrun.h"
#include "engine/calc/sizingmath.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/perfstats.h"
#include "platform/largebuffer.h"
#include "platform/simd.h"

// Positions whose trades' figures the loop gathers at a time, just ahead of its entries.
#ifndef QVX_MONTECARLO_LANE_STRETCH
#define QVX_MONTECARLO_LANE_STRETCH
inline constexpr std::size_t kLaneStretch = 256;
// Events (or positions of a second walk) between two looks at the cancel flag and the progress:
// a few hundred microseconds of a pass.
inline constexpr std::size_t kLookSteps = 4096;
// What a pass that stops short gives: every lane left undone.
inline constexpr unsigned kAllLanes = (1u << kMonteCarloLanes) - 1;
// A lambda of the lanes' steps taken in line, as a function of HWY_INLINE is: out of line, a call
// passes each lane's registers through memory on the chain from an exit's equity to the next size.
#define QVX_LANE_INLINE __attribute__((always_inline))
#endif

#include "engine/calc/eightlanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace montecarlolanes::HWY_NAMESPACE {

using namespace eightlanes::HWY_NAMESPACE;
using Terms = EquityPassRun::MonteCarloLaneTerms;
using Figures = EquityPassRun::MonteCarloFigures;
using LaneSizing = EquityPassRun::LaneSizing;

namespace {

constexpr std::size_t kLine = 64;

// The drawdown episodes of the lanes as they close: their number, the deepest drawdown and
// percent among them, and the sums of their deepest drawdowns and percents.
struct Episodes {
  Eight worst, worstPct, sumDeepest, sumDeepestPct;
  Eight count;

  Episodes() : worst(Zero()), worstPct(worst), sumDeepest(worst), sumDeepestPct(worst), count(worst) {}

  // The episodes that close in the lanes `closing`, with the deepest drawdown and the peak it
  // fell from: taken as the pass takes them after its loop, in the order they close.
  HWY_INLINE void Close(const EightMask& closing, const Eight& deepest, const Eight& peak) {
    const EightMask peakDefined = (peak > Zero()) & (peak < Splat(std::numeric_limits<double>::infinity()));
    const Eight pct = SelectZero(peakDefined, deepest * Splat(100.0) / peak);
    worst = Select(closing, MaxOf(deepest, worst), worst);
    worstPct = Select(closing, MaxOf(pct, worstPct), worstPct);
    sumDeepest = Select(closing, sumDeepest + deepest, sumDeepest);
    sumDeepestPct = Select(closing, sumDeepestPct + pct, sumDeepestPct);
    count = Select(closing, count + Splat(1.0), count);
  }
};

// The figures of the lanes' results, each lane taking its sized positions' results and their
// percents as the copy's own pass takes its kept results (SumResults), in their order: sums,
// counts, runs and extremes. A lane's position without a size adds nothing to its sums, and its
// zero leaves each extreme as it is. Counts and sizes are whole numbers held exactly as doubles.
struct ResultSums {
  Eight trade, tradePct, win, winPct, loss, lossPct;
  Eight winRun, lossRun, longestWins, longestLosses;
  Eight largestWin, largestWinPct, largestLoss, largestLossPct;
  Eight kept, wins, losses;
  Eight maxSize, minSize, sizeSum;

  ResultSums()
      : trade(Zero()), tradePct(trade), win(trade), winPct(trade), loss(trade), lossPct(trade), winRun(trade),
        lossRun(trade), longestWins(trade), longestLosses(trade), largestWin(trade), largestWinPct(trade),
        largestLoss(trade), largestLossPct(trade), kept(trade), wins(trade), losses(trade),
        maxSize(trade),  // a reset record's largest size
        minSize(Splat(std::numeric_limits<std::int32_t>::max())), sizeSum(trade) {}

  HWY_INLINE void Take(const Eight& size, const Eight& pl, const Eight& pct) {
    const Eight zero = Zero();
    const Eight one = Splat(1.0);
    const EightMask keep = size != zero;
    maxSize = Select(keep, MaxOf(maxSize, size), maxSize);
    minSize = Select(keep, MinOf(minSize, size), minSize);
    sizeSum = sizeSum + size;
    const Eight v = SelectZero(keep, pl);
    const Eight vPct = SelectZero(keep, pct);
    const EightMask isWin = v > zero;
    const EightMask isLoss = keep & (v <= zero);
    kept = Select(keep, kept + one, kept);
    trade = trade + v;
    tradePct = tradePct + vPct;
    win = Select(isWin, win + v, win);
    winPct = Select(isWin, winPct + vPct, winPct);
    loss = Select(isLoss, loss + v, loss);
    lossPct = Select(isLoss, lossPct + vPct, lossPct);
    wins = Select(isWin, wins + one, wins);
    losses = Select(isLoss, losses + one, losses);
    // A run goes on or starts again at 0, where the position has a size.
    winRun = Select(keep, SelectZero(vPct > zero, winRun + one), winRun);
    lossRun = Select(keep, SelectZero(zero > vPct, lossRun + one), lossRun);
    longestWins = MaxOf(longestWins, winRun);
    longestLosses = MaxOf(longestLosses, lossRun);
    largestWin = MaxOf(v, largestWin);
    largestWinPct = MaxOf(vPct, largestWinPct);
    largestLoss = MinOf(v, largestLoss);
    largestLossPct = MinOf(vPct, largestLossPct);
  }
};

// Each lane's sums of the squared deviations of its sized positions' results and percents from
// their means, in their order.
struct Deviations {
  Eight mean, meanPct, squares, squaresPct;

  explicit Deviations(const ResultSums& r)
      : mean(r.trade / r.kept), meanPct(r.tradePct / r.kept), squares(Zero()), squaresPct(squares) {}

  // The lanes `keep` are those whose position has a size.
  HWY_INLINE void Take(const EightMask& keep, const Eight& pl, const Eight& pct) {
    const Eight d = pl - mean;
    const Eight dPct = pct - meanPct;
    squares = Select(keep, squares + d * d, squares);
    squaresPct = Select(keep, squaresPct + dPct * dPct, squaresPct);
  }
};

// The row of the table of trade `index`: past the table's trades for any index outside them
// (below the first, the difference wraps to beyond the last).
inline std::uint32_t TableRow(const Terms& terms, std::int32_t index) {
  return std::min(static_cast<std::uint32_t>(index) - terms.firstSlot, terms.slots);
}

// The figures of each lane's trade at positions [from, to), the eight lanes side by side: the
// inverse of its unit risk and the net result of one unit, from the row of the table that the
// copy's own loop reads (the row past the slots for an index outside them), and with margins
// the margin of one unit and its inverse. No step depends on the one before, so the rows' loads
// overlap, where inside the loop each would wait; the loop asks for a stretch at a time, just
// ahead of its entries, so that it finds them in the cache. Plain loads: the processor's gathers
// of eight take longer than eight loads. Under the rules (`Ruled`) also the trade's unit risk
// (the divisor of the exact size) and the sign of its result of one unit (the streaks').
template <bool Margined, bool Ruled = false>
void GatherRows(const Terms& terms, MonteCarloLaneWork& work, std::size_t from, std::size_t to) {
  const double* const tableRows = terms.tableRows;
  const std::int32_t* const orders = work.orders;
  const std::size_t stride = work.orderStride;
  const std::size_t mask = work.windowMask;
  // The rows of the positions a little ahead are asked for before they are read: the loads
  // alone leave few of them in flight at a time.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kRow = Margined ? MonteCarloPassTable::kMarginedStride : MonteCarloPassTable::kStride;
  for (std::size_t p = from; p < std::min(to, from + kAhead); ++p)
    for (std::size_t l = 0; l < kLanes; ++l)
      hwy::Prefetch(tableRows + kRow * TableRow(terms, orders[l * stride + p]));
  for (std::size_t p = from; p < to; ++p) {
    if (p + kAhead < to)
      for (std::size_t l = 0; l < kLanes; ++l)
        hwy::Prefetch(tableRows + kRow * TableRow(terms, orders[l * stride + p + kAhead]));
    double* const inverses = work.inverses + (p & mask) * kLanes;
    double* const unitNets = work.results + (p & mask) * kLanes;
    double* const perUnit = Margined ? work.margins + (p & mask) * kLanes : nullptr;
    double* const perUnitInverse = Margined ? work.marginInverses + (p & mask) * kLanes : nullptr;
    std::uint32_t index[kLanes];
    const double* row[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      index[l] = TableRow(terms, orders[l * stride + p]);
      row[l] = tableRows + kRow * index[l];
    }
    if constexpr (Ruled) {
      double* const risks = work.risks + (p & mask) * kLanes;
      double* const outcomes = work.outcomes + (p & mask) * kLanes;
      const std::int8_t* const signs = terms.rules.outcomes;
      for (std::size_t l = 0; l < kLanes; ++l) {
        risks[l] = terms.tableRisks[index[l]];
        outcomes[l] = signs != nullptr ? signs[index[l]] : 0;
      }
    }
#if HWY_TARGET == HWY_AVX2
    static_assert(MonteCarloPassTable::kStride == 2 && MonteCarloPassTable::kMarginedStride == 4);
    for (std::size_t h = 0; h < kLanes; h += 4) {
      if constexpr (Margined) {
        // Four lanes' rows of four figures in four loads, turned into the figures' lines.
        const __m256d r0 = _mm256_loadu_pd(row[h]), r1 = _mm256_loadu_pd(row[h + 1]);
        const __m256d r2 = _mm256_loadu_pd(row[h + 2]), r3 = _mm256_loadu_pd(row[h + 3]);
        const __m256d low01 = _mm256_unpacklo_pd(r0, r1), high01 = _mm256_unpackhi_pd(r0, r1);
        const __m256d low23 = _mm256_unpacklo_pd(r2, r3), high23 = _mm256_unpackhi_pd(r2, r3);
        _mm256_storeu_pd(unitNets + h, _mm256_permute2f128_pd(low01, low23, 0x20));
        _mm256_storeu_pd(inverses + h, _mm256_permute2f128_pd(high01, high23, 0x20));
        _mm256_storeu_pd(perUnit + h, _mm256_permute2f128_pd(low01, low23, 0x31));
        _mm256_storeu_pd(perUnitInverse + h, _mm256_permute2f128_pd(high01, high23, 0x31));
      } else {
        // Each lane's row in one load of its two figures, four lanes' rows turned into the
        // figures' lines by two unpacks: half the loads, and a quarter of the stores, of the
        // figures one at a time (the stores bound the loop there).
        const __m256d even =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[h])), _mm_loadu_pd(row[h + 2]), 1);
        const __m256d odd =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[h + 1])), _mm_loadu_pd(row[h + 3]), 1);
        _mm256_storeu_pd(unitNets + h, _mm256_unpacklo_pd(even, odd));
        _mm256_storeu_pd(inverses + h, _mm256_unpackhi_pd(even, odd));
      }
    }
#else
    for (std::size_t l = 0; l < kLanes; ++l) {
      unitNets[l] = row[l][0];
      inverses[l] = row[l][1];
      if constexpr (Margined) {
        perUnit[l] = row[l][2];
        perUnitInverse[l] = row[l][3];
      }
    }
#endif
  }
}

// The lanes' sizes at position p's entry on `equity`: from the product with the risk's inverse
// where its whole part is certain, as the copy's own loop takes it, else by its division. Lanes
// the loop would give to the general pass join `failed`, with no size. The whole parts are taken
// as doubles: certain where both bounds truncate to the same number of 0 to 2^31 - 1, as the
// loop's conversion to 32 bits takes them (a negative zero is a zero of 32 bits, as is the size).
HWY_INLINE Eight FractionSizes(MarketSystem& ms, const Terms& terms, const MonteCarloLaneWork& work, std::size_t p,
                               int lastExit, const Eight& equity, const Eight& inverse, EightMask& failed) {
  const Eight zero = Zero();
  const Eight q = Splat(terms.p1Hundredth) * equity * inverse;
  const Eight low = Trunc(q * Splat(1 - 0x1p-50));
  const Eight high = Trunc(q * Splat(1 + 0x1p-50));
  Eight size = MaxOf(MinOf(low, Splat(terms.sizeCap)), zero);
  const EightMask certain = (low == high) & (low >= zero) & (low < Splat(0x1p31));
  if (!All(certain)) [[unlikely]] {
    const unsigned certainBits = Bits(certain);
    alignas(kLine) double laneSize[kLanes];
    alignas(kLine) double laneEquity[kLanes];
    Store(size, laneSize);
    Store(equity, laneEquity);
    unsigned failedBits = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
      if (certainBits >> l & 1u) continue;
      const double risk = terms.tableRisks[TableRow(terms, work.orders[l * work.orderStride + p])];
      std::int32_t divided = 0;
      if (!EquityPassRun::MonteCarloDividedSize(ms, terms.shared, static_cast<int>(p), lastExit, risk,
                                                laneEquity[l], divided)) {
        failedBits |= 1u << l;
        divided = 0;
      }
      laneSize[l] = divided;
    }
    if (failedBits != 0) failed = failed | FromBits(failedBits);
    size = Load(laneSize);
  }
  return size;
}

// Each lane's figure from its trade's row of the table that the loop reads at position p (the
// divisor of a quotient, the risk of a fraction).
HWY_INLINE Eight LaneRisks(const Terms& terms, const MonteCarloLaneWork& work, std::size_t p) {
  alignas(kLine) double risk[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l)
    risk[l] = terms.tableRisks[TableRow(terms, work.orders[l * work.orderStride + p])];
  return Load(risk);
}

// The same under the rules, which GatherRows takes with the rows.
HWY_INLINE Eight RuledRisks(const MonteCarloLaneWork& work, std::size_t p) {
  return Load(work.risks + (p & work.windowMask) * kLanes);
}

// The quotient's division at an entry: the maximum size over a divisor of 0.
HWY_INLINE Eight QuotientSizes(const Terms& terms, const Eight& numerator, const Eight& divisor) {
  return Select(divisor == Zero(), Splat(terms.maxQ), numerator / divisor);
}

// The fixed-ratio levels of each lane, which its entries step forward (SizingState's).
struct RatioLevels {
  Eight up, down, size;

  explicit RatioLevels(const SizingState& start)
      : up(Splat(start.ratioUpLevel)), down(Splat(start.ratioDownLevel)), size(Splat(start.ratioSize)) {}

  // The levels of `before` back in the lanes `kept`, whose entry stepped nothing.
  HWY_INLINE void KeepWhere(const EightMask& kept, const RatioLevels& before) {
    up = Select(kept, before.up, up);
    down = Select(kept, before.down, down);
    size = Select(kept, before.size, size);
  }
};

// The fixed-ratio sizes at an entry on `equity`, before their limits: the levels stepped by the
// pass's own function only in the lanes whose equity reaches one.
HWY_INLINE Eight FixedRatioSizes(const Terms& terms, const Eight& equity, RatioLevels& ratio) {
  Eight s = ratio.size;
  alignas(kLine) double laneEquity[kLanes];
  alignas(kLine) double laneSize[kLanes];
  Store(equity, laneEquity);
  const double p1 = terms.shared.p1, p2 = terms.shared.p2, p3 = terms.shared.p3;
  {
    const EightMask reached = (equity >= ratio.up) | (equity <= ratio.down);
    if (Any(reached)) [[unlikely]] {
      alignas(kLine) double up[kLanes];
      alignas(kLine) double down[kLanes];
      Store(ratio.up, up);
      Store(ratio.down, down);
      Store(ratio.size, laneSize);
      const unsigned bits = Bits(reached);
      for (std::size_t l = 0; l < kLanes; ++l) {
        if (!(bits >> l & 1u)) continue;
        SizingState state;
        state.ratioUpLevel = up[l];
        state.ratioDownLevel = down[l];
        state.ratioSize = static_cast<std::int32_t>(laneSize[l]);
        const double size = FixedRatioStep(state, laneEquity[l], p1, p2, p3, terms.ratioLimit);
        up[l] = state.ratioUpLevel;
        down[l] = state.ratioDownLevel;
        laneSize[l] = state.ratioSize;
        laneEquity[l] = size;  // the lane's size before its limits, in the equity's place
      }
      ratio.up = Load(up);
      ratio.down = Load(down);
      ratio.size = Load(laneSize);
      s = Select(reached, Load(laneEquity), s);
    }
  }
  return s;
}

// base^p for bases of 1 to 2^1000 (others give a figure of no use), within (|p| + 1) 2^-24 of it
// in relative terms wherever |t| (p log2(base), also returned) is at most 1000, on a chain far
// shorter than a full-precision logarithm and exponential: the sizes need only tell the power
// from the nearest odd whole number, and the rare lanes next to one take libm's.
//
// The logarithm: base = 2^k y with y in [sqrt(1/2), sqrt(2)) (exact, from the bits), and
// log y = 2 atanh(z) with z = (y - 1)/(y + 1), |z| <= 0.17158, by the series
// 2z (1 + z^2/3 + z^4/5 + z^6/7): the terms left out sum to at most 2|z|^9/9/(1 - z^2) < 2^-25,
// 2^-24.47 in log2 y. The quotient's and the polynomial's roundings (z within 2^-52 in relative
// terms, the series near 1) and k p (k at most 1024) add under 2^-40 to t.
// The exponential: t = n + f with n whole and |f| <= 1/2 (exact), 2^f = e^r with r = f log 2,
// |r| <= 0.3466, by e^r's Taylor polynomial of degree 7, whose remainder is at most
// |r|^8/8! e^|r| < 2^-26.5 relative to e^r, with roundings under 2^-48, then 2^n from its bits
// (|n| <= 1000, a normal number). In all the power lies within
// e^(|p| 2^-25 + 2^-26.5 + 2^-40) - 1 < (|p| + 1) 2^-24 of base^p, for |p| up to 256; the lanes'
// base (3 units in the last place off the pass's, moving the power by |p| 2^-51.4) and libm's
// power (within one unit) stay inside that bound too.
HWY_INLINE V ShortPower(const V base, double p, V& t) {
  namespace hn = hwy::HWY_NAMESPACE;
  const D d;
  const hn::RebindToUnsigned<D> du;
  const V one = hn::Set(d, 1.0);
  // k and y from the bits: the offset by sqrt(1/2)'s bits leaves k in the exponent's field.
  const auto bits = hn::BitCast(du, base);
  const auto offset = hn::Sub(bits, hn::Set(du, 0x3FE6A09E667F3BCDull));
  const auto k = hn::ShiftRight<52>(offset);
  const V y = hn::BitCast(d, hn::Sub(bits, hn::And(offset, hn::Set(du, 0xFFF0000000000000ull))));
  // k (0 to 1024) as a double: the low bits of 2^52 + k.
  const V kd = hn::Sub(hn::BitCast(d, hn::Or(k, hn::Set(du, 0x4330000000000000ull))), hn::Set(d, 0x1p52));
  const V z = hn::Div(hn::Sub(y, one), hn::Add(y, one));
  const V w = hn::Mul(z, z);
  const V w2 = hn::Mul(w, w);
  const V series = hn::MulAdd(hn::MulAdd(w, hn::Set(d, 1.0 / 7), hn::Set(d, 1.0 / 5)), w2,
                              hn::MulAdd(w, hn::Set(d, 1.0 / 3), one));
  // 2/log 2 and p times it.
  t = hn::MulAdd(hn::Mul(z, hn::Set(d, p * 2.8853900817779268)), series, hn::Mul(kd, hn::Set(d, p)));
  // n = t rounded to a whole number, in the low bits of its sum with 1.5 * 2^52.
  const V shift = hn::Set(d, 0x1.8p52);
  const V shifted = hn::Add(t, shift);
  const V f = hn::Sub(t, hn::Sub(shifted, shift));
  // (log 2)^j/j!, the polynomial's terms in f.
  const V f2 = hn::Mul(f, f);
  const V f4 = hn::Mul(f2, f2);
  const V c01 = hn::MulAdd(f, hn::Set(d, 0.6931471805599453), one);
  const V c23 = hn::MulAdd(f, hn::Set(d, 0.05550410866482158), hn::Set(d, 0.24022650695910072));
  const V c45 = hn::MulAdd(f, hn::Set(d, 0.0013333558146428443), hn::Set(d, 0.009618129107628477));
  const V c67 = hn::MulAdd(f, hn::Set(d, 1.5252733804059841e-05), hn::Set(d, 0.0001540353039338161));
  const V exp2F = hn::MulAdd(hn::MulAdd(c67, f2, c45), f4, hn::MulAdd(c23, f2, c01));
  // 2^n: the low bits of the shifted sum hold n; n + 1023 moved into the exponent's field.
  const V scale = hn::BitCast(d, hn::ShiftLeft<52>(hn::Add(hn::BitCast(du, shifted), hn::Set(du, 1023))));
  return hn::Mul(exp2F, scale);
}

// The generalized ratio's sizes at an entry on `equity`, after `finish` (the limits and the steps
// after the method's size, which keep the order of sizes). libm's pow, eight calls an entry, was
// most of the pass, and a full-precision vector power still lies on the chain from an exit's
// equity to the next size. The lanes take a power within a known bound of libm's instead: the
// square root at the exponent 0.5 (the usual one), 1 at 0, the base itself, its square or its
// product with its square root at 1, 2 and 1.5 (each within a few units in the last place), else
// ShortPower. Where the sizes of the power moved by twice that bound below and above are the same
// after `finish`, libm's power gives that size too. Elsewhere (sizes that lie next to a whole
// number, powers out of range, a base that is not a number) the lane takes libm's pow through the
// pass's own function, so that every size keeps the pass's bits.
template <class Finish>
HWY_INLINE Eight GeneralizedRatioSizes(const Terms& terms, const Eight& equity, const Finish& finish) {
  namespace hn = hwy::HWY_NAMESPACE;
  const double p1 = terms.shared.p1, p2 = terms.shared.p2;
  const Eight one = Splat(1.0), half = Splat(0.5);
  const Eight profit = equity - Splat(terms.start);
  // GeneralizedRatioSize's base with the product by the delta's inverse in place of the division
  // (within 3 units in the last place of it).
  const Eight base = one + Splat(8.0) * profit * Splat(1 / (p1 < 0.01 ? 0.01 : p1));
  Eight power;
  EightMask inRange;
  double band = 0x1p-32;
  if (p2 == 0 || p2 == 0.5 || p2 == 1 || p2 == 1.5 || p2 == 2) {
    // Bases up to 2^500 keep every such power finite.
    if (p2 == 0)
      power = one;
    else if (p2 == 0.5)
      power = Each([&](std::size_t j) { return hn::Sqrt(base.p[j]); });
    else if (p2 == 1)
      power = base;
    else if (p2 == 2)
      power = base * base;
    else
      power = base * Each([&](std::size_t j) { return hn::Sqrt(base.p[j]); });
    inRange = (base >= one) & (base <= Splat(0x1p500));
  } else if (std::fabs(p2) <= 256) {
    band = (std::fabs(p2) + 1) * 0x1p-23;
    Eight t;
    power = Each([&](std::size_t j) { return ShortPower(base.p[j], p2, t.p[j]); });
    inRange = (base >= one) & (base <= Splat(0x1p1000)) & (Abs(t) <= Splat(1000.0));
  } else {
    power = base;
    inRange = NoLanes();
  }
  const EightMask below = profit < Zero();  // one unit below the starting equity
  const Eight low = finish(Select(below, one, (power * Splat(1 - band) + one) * half));
  const Eight high = finish(Select(below, one, (power * Splat(1 + band) + one) * half));
  const EightMask certain = below | ((low == high) & inRange);
  if (All(certain)) [[likely]]
    return low;
  alignas(kLine) double laneEquity[kLanes];
  alignas(kLine) double laneSize[kLanes];
  Store(equity, laneEquity);
  const unsigned certainBits = Bits(certain);
  for (std::size_t l = 0; l < kLanes; ++l)
    laneSize[l] = certainBits >> l & 1u ? 1.0 : GeneralizedRatioSize(laneEquity[l], terms.start, p1, p2);
  return Select(certain, low, finish(Load(laneSize)));
}

// The lanes' sizes at an entry on `equity` by the method's formula (RegularPositionSizeOf with
// plain settings), from each lane's trade's figure: the least of the size and the maximum size,
// not below 0, its whole part (a NaN gives 0, as the truncation of the pass gives it). The sum
// with the rules' adjustments (none here) that the pass takes first only turns a -0 into a 0.
// Lanes whose trade the loop does not book (no figure) join `failed`. The fixed-ratio levels are
// stepped lane by lane with the pass's own function, only where an equity reaches one; the
// generalized ratio takes a vector power where the size it gives is certain
// (GeneralizedRatioSizes).
//
// The quotient's figure is its divisor's inverse: the product with it lies within 3 units in the
// last place of the quotient, and where the product moved 8 units either way keeps its whole
// part, the quotient has that whole part too, as for fixed fraction (FractionSizes). The
// division, which would lengthen the chain from an exit's equity to the next size, is left for
// the rare products next to a whole number (and for those that are not numbers).
template <LaneSizing Kind>
HWY_INLINE Eight MethodSizes(const Terms& terms, const MonteCarloLaneWork& work, std::size_t p, const Eight& equity,
                             const Eight& figure, EightMask& failed, RatioLevels& ratio) {
  failed = failed | IsNaN(figure);
  const auto limits = [&terms](const Eight& size) { return MaxOf(Trunc(MinOf(Splat(terms.maxQ), size)), Zero()); };
  if constexpr (Kind == LaneSizing::kGeneralizedRatio) {
    return GeneralizedRatioSizes(terms, equity, limits);
  } else {
    Eight s;
    if constexpr (Kind == LaneSizing::kPerRow) {
      s = figure;
    } else if constexpr (Kind == LaneSizing::kQuotient) {
      const Eight numerator = ((equity - Splat(terms.sub)) * Splat(terms.m1) + Splat(terms.add)) * Splat(terms.m2);
      const Eight q = numerator * figure;
      const Eight low = Trunc(q * Splat(1 - 0x1p-50));
      if (!All(low == Trunc(q * Splat(1 + 0x1p-50)))) [[unlikely]] {
        s = QuotientSizes(terms, numerator, LaneRisks(terms, work, p));
      } else {
        // The whole part is certain: the least of it and the maximum size is the whole part of
        // the least of the quotient and the maximum size, a whole number.
        s = low;
      }
    } else if constexpr (Kind == LaneSizing::kLessFigure) {
      const Eight numerator = equity - figure;
      const Eight q = numerator * Splat(terms.inverse);
      const Eight low = Trunc(q * Splat(1 - 0x1p-50));
      s = All(low == Trunc(q * Splat(1 + 0x1p-50))) ? low : numerator / Splat(terms.divisor);
    } else {
      s = FixedRatioSizes(terms, equity, ratio);
    }
    return limits(s);
  }
}

// x in whole units of trading: Trunc(x / unit) * unit. In units of 1 the quotient and the product
// are x itself, and its whole part needs no division, which would lie on the chain from an exit's
// equity to the next size.
HWY_INLINE Eight WholeUnits(const Terms& terms, const Eight& x) {
  if (terms.unit == 1) return Trunc(x);
  const Eight unit = Splat(terms.unit);
  return Trunc(x / unit) * unit;
}

// The steps RegularPositionSizeOf takes after the method's size `s` (a number) and the booking's
// after them: the least of it and the maximum size, not below 0, in whole units of trading; the
// size fixed until an equity in the lanes `hold`; the minimum size; the whole part; then, for a
// position with a size, the maximum size again and the whole units (with margins, BookMargins
// then takes the margin's limit). Each step keeps the order of sizes (a larger s never gives a
// smaller size), which the certain sizes below rest on.
HWY_INLINE Eight StepsAfter(const Terms& terms, const Eight& s, const EightMask& hold) {
  const Eight zero = Zero();
  const Eight maxQ = Splat(terms.maxQ);
  Eight x = MaxOf(MinOf(maxQ, s), zero);
  x = WholeUnits(terms, x);
  x = Select(hold, Splat(terms.fixedUntilSize), x);
  const Eight least = Splat(terms.minSize);
  x = Trunc(Select(x <= least, least, x));
  // The booking's integer division by the unit: a quotient of two whole numbers below 2^31 lies
  // farther from the next whole number than its rounding moves it.
  x = Select((x != zero) & (x > maxQ), maxQ, x);
  return WholeUnits(terms, x);
}

// The lanes' sizes at an entry on `equity` where the settings add steps after the method's size
// (units of trading, a size fixed until an equity, a minimum size): the method's size as
// MethodSizes takes it, before its limits, then StepsAfter. A product with an inverse lies within
// 3 units in the last place of the quotient; where the product moved 8 units either way gives
// the same size after every step, so does the quotient, else the lane takes the division. The
// lanes whose equity reached the level leave the fixed size (`reached`, one flag a lane). A NaN
// size gives 0 unless the fixed size takes its place, as the pass's truncation gives it; lanes
// whose equity is not finite join `failed`, with their trade's where the loop does not book it.
template <LaneSizing Kind>
HWY_INLINE Eight SteppedSizes(const Terms& terms, const MonteCarloLaneWork& work, std::size_t p,
                              const Eight& equity, const Eight& figure, EightMask& failed, RatioLevels& ratio,
                              EightMask& reached) {
  const Eight zero = Zero();
  const Eight infinity = Splat(std::numeric_limits<double>::infinity());
  failed = failed | IsNaN(figure) | Not(Abs(equity) < infinity);
  reached = reached | Not(equity < Splat(terms.fixedUntilEquity));
  const EightMask hold = Not(reached);
  const Eight scale = Splat(terms.scale);
  // A NaN size gives 0 where no fixed size takes its place.
  const auto steps = [&](const Eight& size) {
    const Eight scaled = size * scale;
    return SelectZero(Not(AndNot(IsNaN(scaled), hold)), StepsAfter(terms, scaled, hold));
  };
  if constexpr (Kind == LaneSizing::kGeneralizedRatio) {
    return GeneralizedRatioSizes(terms, equity, steps);
  } else {
    Eight s;
    if constexpr (Kind == LaneSizing::kFraction || Kind == LaneSizing::kQuotient || Kind == LaneSizing::kLessFigure) {
      Eight numerator;
      if constexpr (Kind == LaneSizing::kFraction)
        numerator = Splat(terms.p1Hundredth) * equity;
      else if constexpr (Kind == LaneSizing::kQuotient)
        numerator = ((equity - Splat(terms.sub)) * Splat(terms.m1) + Splat(terms.add)) * Splat(terms.m2);
      else
        numerator = equity - figure;
      const Eight q = numerator * (Kind == LaneSizing::kLessFigure ? Splat(terms.inverse) : figure);
      const Eight low = StepsAfter(terms, q * Splat(1 - 0x1p-50) * scale, hold);
      const Eight high = StepsAfter(terms, q * Splat(1 + 0x1p-50) * scale, hold);
      const EightMask certain = (low == high) & (Abs(q * Splat(1 + 0x1p-50) * scale) < infinity);
      if (All(certain)) [[likely]]
        return low;
      // The pass's division: fixed fraction sizes nothing without a risk, a quotient gives the
      // maximum size over a divisor of 0.
      if constexpr (Kind == LaneSizing::kLessFigure) {
        s = numerator / Splat(terms.divisor);
      } else {
        const Eight risk = LaneRisks(terms, work, p);
        s = Kind == LaneSizing::kFraction ? Select(risk == zero, zero, numerator / risk)
                                          : QuotientSizes(terms, numerator, risk);
      }
    } else if constexpr (Kind == LaneSizing::kPerRow) {
      s = figure;
    } else {
      s = FixedRatioSizes(terms, equity, ratio);
    }
    return steps(s);
  }
}

// The margin limit at an entry (MarginTerms::Book, which the pass takes for a position with a
// size): each lane's size within the whole part of the equity left over the margin committed,
// in units of the margin of one unit (not below 0, the maximum size where it is above it, or
// where the row has no margin), then the position's margin committed, and kept in the work for
// its exit. The quotient is the product with the margin's inverse where both bounds give the
// same limit, as the sizes take it, else the division. With steps after the method's size, the
// size capped is taken in whole units of trading again, before its margin: StepsAfter has
// already capped it at the maximum size and taken its whole units, and the whole units of the
// least of those and the margin's limit are the whole units of the least of the size, the
// maximum size and that limit, as the booking takes them.
// The margin is kept in `marginOut` (the work's margins at `at` unless said otherwise).
template <bool Stepped>
HWY_INLINE Eight BookMargins(const Terms& terms, MonteCarloLaneWork& work, std::size_t at, const Eight& equity,
                             Eight& committed, const Eight& size, double* marginOut = nullptr) {
  const Eight zero = Zero();
  const Eight maxSize = Splat(terms.sizeCap);
  const Eight perUnit = Load(work.margins + at);
  const EightMask margined = perUnit > zero;
  const Eight free = equity - committed;
  const Eight q = free * Load(work.marginInverses + at);
  // A NaN's whole part is a NaN, whose least with the maximum size is the maximum size.
  const auto limit = [&](const Eight& x) { return MaxOf(MinOf(Trunc(x), maxSize), zero); };
  Eight cap = limit(q * Splat(1 - 0x1p-50));
  if (!All((cap == limit(q * Splat(1 + 0x1p-50))) | (perUnit <= zero))) [[unlikely]]
    cap = limit(free / perUnit);
  Eight capped = MinOf(Select(margined, cap, maxSize), size);
  if constexpr (Stepped) capped = Trunc(capped / Splat(terms.unit)) * Splat(terms.unit);
  const EightMask booked = size != zero;
  const Eight margin = SelectZero(booked, capped * perUnit);
  committed = Select(booked, committed + margin, committed);
  Store(margin, marginOut != nullptr ? marginOut : work.margins + at);
  return capped;
}

// The net results of the lanes' positions of `size` units of a trade whose result of one unit
// is `unitNet` (NetOfCostsWith): with stock costs, those of a size of at least 1 taken from it.
HWY_INLINE Eight NetResults(const Terms& terms, const Eight& size, const Eight& unitNet) {
  const Eight gross = size * unitNet;
  if (terms.costs == EquityPassRun::LaneCosts::kNone) return gross;
  const Eight twice = Splat(2.0) * size;
  const Eight commission =
      terms.commissionPerTrade ? Splat(2 * terms.stockCommission) : twice * Splat(terms.stockCommission);
  Eight costs = commission;
  if (terms.costs == EquityPassRun::LaneCosts::kCommissionAndSlippage)
    costs = commission + (terms.slippagePerTrade ? Splat(2 * terms.stockSlippage) : twice * Splat(terms.stockSlippage));
  return Select(size >= Splat(1.0), gross - costs, gross);
}

// Whether each lane's figure is the NaN of a record of `kind` (EquityPassRun::LaneRecord).
HWY_INLINE EightMask IsRecord(const Eight& figure, std::uint64_t kind) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::RebindToUnsigned<D> du;
  return EachMask([&](std::size_t j) {
    return hn::RebindMask(D(), hn::Eq(hn::BitCast(du, figure.p[j]), hn::Set(du, kind)));
  });
}

// What the lanes carry for the records they do not size (costs, flows, trades without a result),
// each booked as the general pass books it: no size, no margin, and its result as it stands at
// the exit. The statistics pass holds each lane's flows since its peak out of the drawdowns, and
// its gross profit and loss take every result but a flow's by its sign; a record without a
// result stops the lane, every event after its entry booked flat.
struct Records {
  Eight flows, grossProfit, grossLoss;
  EightMask stopped;

  Records() : flows(Zero()), grossProfit(flows), grossLoss(flows), stopped(NoLanes()) {}

  // The sizes at an entry whose lanes' figures are `figure`, by `sizeOf` (the method's sizing,
  // which may step the fixed-ratio levels, leave the fixed size or fail a lane): a lane whose
  // row is a record, or that has stopped, takes no size and keeps its state as it was, as the
  // general pass asks no size of a record.
  template <class SizeOf>
  HWY_INLINE Eight Sizes(const Eight& figure, RatioLevels& ratio, EightMask& reached, EightMask& failed,
                         const SizeOf& sizeOf) {
    const EightMask record = IsNaN(figure);
    const EightMask skip = record | stopped;
    const RatioLevels ratioBefore = ratio;
    const EightMask reachedBefore = reached, failedBefore = failed;
    const Eight size = sizeOf(SelectZero(Not(record), figure));
    ratio.KeepWhere(skip, ratioBefore);
    reached = AndNot(reached, skip) | (reachedBefore & skip);
    failed = AndNot(failed, skip) | (failedBefore & skip);
    stopped = stopped | IsRecord(figure, EquityPassRun::kLaneNoResult);
    return SelectZero(Not(skip), size);
  }

  // The net results at an entry on `equity`: a record's amount, a percent flow's of the equity.
  HWY_INLINE static Eight Net(const Eight& figure, const Eight& amount, const Eight& equity, const Eight& net) {
    return Select(IsNaN(figure), Select(IsRecord(figure, EquityPassRun::kLanePercentFlow), amount * equity, amount),
                  net);
  }

  // The lanes' results at an exit (none, and no size, where a lane has stopped), taken into the
  // flows or the gross sums.
  HWY_INLINE Eight Exit(const Eight& figure, const Eight& result, std::int32_t* sizes) {
    if (Any(stopped)) StoreInts(SelectZero(Not(stopped), LoadInts(sizes)), sizes);
    const Eight zero = Zero();
    const Eight pl = SelectZero(Not(stopped), result);
    const EightMask flow = IsRecord(figure, EquityPassRun::kLaneFlow) | IsRecord(figure, EquityPassRun::kLanePercentFlow);
    flows = Select(flow, flows + pl, flows);
    grossProfit = Select(AndNot(pl > zero, flow), grossProfit + pl, grossProfit);
    grossLoss = Select(AndNot(pl <= zero, flow), grossLoss + pl, grossLoss);
    return pl;
  }

  // The drawdown step's comparison with the peak and depth, with the flows since the peak held
  // out, in the statistics pass's order of operations.
  HWY_INLINE EightMask Below(const Eight& equity, const Eight& peak) const { return (equity - flows) < peak; }
  HWY_INLINE Eight Depth(const Eight& equity, const Eight& peak) const { return (peak + flows) - equity; }
};


// ---- The rules ---------------------------------------------------------------------------
// With the rules, each lane takes its method's size exactly as the formula gives it (the
// division, never the product with an inverse): a rule adds a percent of that size, and a
// sum's whole part has no bounds that the product's would give. Then the rules' adjustments
// and every step after them, as RegularPositionSizeOf and the booking take them.

using Rules = EquityPassRun::MonteCarloLaneRules;

// The method's size at an entry on `equity`, before its limits, as its formula gives it.
template <LaneSizing Kind>
HWY_INLINE Eight ExactSizes(const Terms& terms, const MonteCarloLaneWork& work, std::size_t p, const Eight& equity,
                            const Eight& figure, RatioLevels& ratio) {
  const Eight zero = Zero();
  Eight s;
  if constexpr (Kind == LaneSizing::kFraction) {
    const Eight risk = RuledRisks(work, p);
    s = Select(risk == zero, zero, Splat(terms.p1Hundredth) * equity / risk);
  } else if constexpr (Kind == LaneSizing::kQuotient) {
    const Eight numerator = ((equity - Splat(terms.sub)) * Splat(terms.m1) + Splat(terms.add)) * Splat(terms.m2);
    s = QuotientSizes(terms, numerator, RuledRisks(work, p));
  } else if constexpr (Kind == LaneSizing::kLessFigure) {
    s = (equity - figure) / Splat(terms.divisor);
  } else if constexpr (Kind == LaneSizing::kPerRow) {
    s = figure;
  } else if constexpr (Kind == LaneSizing::kFixedRatio) {
    s = FixedRatioSizes(terms, equity, ratio);
  } else {
    alignas(kLine) double lane[kLanes];
    Store(equity, lane);
    for (std::size_t l = 0; l < kLanes; ++l)
      lane[l] = GeneralizedRatioSize(lane[l], terms.start, terms.shared.p1, terms.shared.p2);
    s = Load(lane);
  }
  // x <= 0 ? 0 : x, a NaN kept.
  if (terms.rules.nonNegative) s = Select(s <= zero, zero, s);
  return s * Splat(terms.scale);
}

// The size after the rules' sum `s` (the lanes `notSized` skipped): the least of it and the
// maximum size, not below 0, then the steps after the method's size (StepsAfter). A NaN gives 0
// unless the size fixed until an equity takes its place; `reached` as SteppedSizes keeps it.
HWY_INLINE Eight StepsAfterRules(const Terms& terms, const Eight& s, const EightMask& notSized, const Eight& equity,
                                 EightMask& reached) {
  const Eight zero = Zero();
  reached = reached | Not(equity < Splat(terms.fixedUntilEquity));
  const EightMask hold = Not(reached);
  // std::max(std::min(s, maxQ), 0.0), a NaN kept.
  const Eight limited = MaxOf(zero, MinOf(Splat(terms.maxQ), s));
  const Eight x = SelectZero(Not(notSized), limited);
  return SelectZero(Not(AndNot(IsNaN(x), hold)), StepsAfter(terms, x, hold));
}

// What each lane's rules keep of its own pass: its streak of wins or losses at the last exit,
// the units the rule after losses has added, how many exits ago a run that the skip rules look
// for ended; and for the equity-curve rule, a first pass without the rules (its equity, margin,
// fixed-ratio levels and level reached, and the results and margins of its open positions) with
// the average of its curve and whether that curve lay above or below it at the last exit.
// Records among the trades (costs, flows) are no trades to the rules: they leave the streaks as
// they were, ask no rule at their entry, and add no point to the curve, whose next point shows
// the equity they moved. Each lane meets them at its own positions.
struct LaneRuleState {
  const Rules& r;
  const bool records;
  Eight streak, run, previous, added, sinceWins, sinceLosses;
  bool exited = false;
  // The lanes whose position 0 holds a trade: before the first exit the skip rules look back at
  // it alone, with a streak of 0, and pass over a record there.
  EightMask firstTrade;
  // The first pass.
  Eight equity, committed, e1, e2, e3;
  Eight points;  // of the curve, in each lane
  RatioLevels ratio;
  EightMask reached, stopped, above, below;
  double* results = nullptr;  // [(p & windowMask) * kLanes + lane], as the work's
  double* margins = nullptr;
  // The last maLength points: without records point i at [(i % maLength) * kLanes]; with them
  // each lane's, oldest first, from [0].
  double* ring = nullptr;
  std::size_t exits = 0;   // without records: the points so far
  std::size_t newest = 0;  // without records: the ring's slot of the next point
  double alpha = 0, weights = 0;

  LaneRuleState(const Terms& terms, MonteCarloLaneWork& work)
      : r(terms.rules), records(terms.records), streak(Zero()), run(streak), previous(Splat(-1.0)), added(streak),
        sinceWins(Splat(std::numeric_limits<double>::infinity())), sinceLosses(sinceWins), firstTrade(Not(NoLanes())),
        equity(Splat(terms.start)), committed(streak), e1(streak), e2(streak), e3(streak), points(streak),
        ratio(terms.ratioStart), reached(NoLanes()), stopped(reached), above(reached), below(reached) {
    if (records && terms.positions > 0) {
      // A record's figure is a NaN, a trade's never.
      const std::size_t stride = terms.margined ? MonteCarloPassTable::kMarginedStride : MonteCarloPassTable::kStride;
      alignas(kLine) double figure[kLanes];
      for (std::size_t l = 0; l < kLanes; ++l)
        figure[l] = terms.tableRows[stride * TableRow(terms, work.orders[l * work.orderStride]) + 1];
      firstTrade = Not(IsNaN(Load(figure)));
    }
    if (!r.curve) return;
    const std::size_t slots = (work.windowMask == ~std::size_t{0} ? work.length : work.windowMask + 1) * kLanes;
    const bool kept = r.maType != kMovingAverageExponential && r.maType != kMovingAverageTrix;
    const std::size_t ringSlots = kept ? static_cast<std::size_t>(r.maLength) * kLanes : 0;
    if (work.ruleMemory.size() < 2 * slots + ringSlots + kLanes) work.ruleMemory.resize(2 * slots + ringSlots + kLanes);
    // Aligned to a line for the loads of eight.
    double* at = work.ruleMemory.data();
    at += (kLine - reinterpret_cast<std::uintptr_t>(at) % kLine) % kLine / sizeof(double);
    results = at;
    margins = at + slots;
    ring = at + 2 * slots;
    alpha = 2.0 / (r.maLength + 1.0);
    weights = static_cast<double>(r.maLength) * (r.maLength + 1) * 0.5;
  }

  // Whether each lane's streak `s` ends a run that `rule` looks for (its count n).
  static EightMask Ended(int rule, const Eight& s, std::int32_t n) {
    return rule == kRuleSkipAfterWins ? s >= Splat(n) : s <= Splat(-static_cast<double>(n));
  }

  // The first pass's entry: its size without the rules, booked, its result kept for its exit. A
  // record (a NaN `figure`) takes no size and steps nothing, and books its amount, a percent
  // flow's of this pass's own equity.
  template <LaneSizing Kind, bool Margined>
  HWY_INLINE void FirstEntry(const Terms& terms, MonteCarloLaneWork& work, std::size_t p, std::size_t at,
                             const Eight& figure, const Eight& unitNet, EightMask& failed) {
    const Eight infinity = Splat(std::numeric_limits<double>::infinity());
    failed = failed | Not(Abs(equity) < infinity);
    const EightMask record = records ? IsNaN(figure) : NoLanes();
    const RatioLevels ratioBefore = ratio;
    const EightMask reachedBefore = reached;
    Eight size = StepsAfterRules(
        terms, ExactSizes<Kind>(terms, work, p, equity, SelectZero(Not(record), figure), ratio) + Zero(), NoLanes(),
        equity, reached);
    if (records) {
      ratio.KeepWhere(record, ratioBefore);
      reached = AndNot(reached, record) | (reachedBefore & record);
      size = SelectZero(Not(record), size);
    }
    if constexpr (Margined) size = BookMargins<true>(terms, work, at, equity, committed, size, margins + at);
    const Eight net = NetResults(terms, size, unitNet);
    Store(records ? Records::Net(figure, unitNet, equity, net) : net, results + at);
  }

  // The first pass's exit at position p: its equity (kept where it fell below 0, where that
  // pass stops); and in the lanes `point`, whose position holds a trade, a point of its curve,
  // the average over the points and where the curve lies against it (elsewhere as it was).
  HWY_INLINE void FirstExit(std::size_t at, const EightMask& point) {
    const Eight zero = Zero();
    equity = Select(stopped, equity, equity + Load(results + at));
    committed = committed - Load(margins + at);
    stopped = stopped | (equity < zero);
    const EightMask firstPoint = point & (points == zero);
    points = Select(point, points + Splat(1.0), points);
    Eight average = zero;
    EightMask has = point;
    if (r.maType == kMovingAverageExponential || r.maType == kMovingAverageTrix) {
      const Eight a = Splat(alpha);
      e1 = Select(firstPoint, equity, Select(point, e1 + (equity - e1) * a, e1));
      if (r.maType == kMovingAverageTrix) {
        e2 = Select(firstPoint, equity, Select(point, e2 + (e1 - e2) * a, e2));
        e3 = Select(firstPoint, equity, Select(point, e3 + (e2 - e3) * a, e3));
      }
      average = r.maType == kMovingAverageTrix ? e3 : e1;
    } else {
      const std::size_t n = static_cast<std::size_t>(r.maLength);
      const bool weighted = r.maType == kMovingAverageWeighted;
      // The points from slot `oldest` on around the ring, oldest first, as the average of one
      // point sums them.
      const auto sumFrom = [&](std::size_t oldest) {
        Eight sum = zero;
        for (std::size_t j = 0, k = oldest; j < n; ++j) {
          const Eight value = Load(ring + k * kLanes);
          sum = sum + (weighted ? Splat(static_cast<double>(j + 1)) * value : value);
          if (++k == n) k = 0;
        }
        return sum / Splat(weighted ? weights : static_cast<double>(n));
      };
      if (!records) {
        // The ring's slots stepped, not taken modulo its length: a division at each point of the
        // sum took longer than the sum's own steps.
        Store(equity, ring + newest * kLanes);
        if (++newest == n) newest = 0;
        if (++exits >= n)
          average = sumFrom(newest);
        else
          has = NoLanes();
      } else {
        // Each lane's points move along where it closes a trade.
        for (std::size_t j = 0; j + 1 < n; ++j)
          Store(Select(point, Load(ring + (j + 1) * kLanes), Load(ring + j * kLanes)), ring + j * kLanes);
        Store(Select(point, equity, Load(ring + (n - 1) * kLanes)), ring + (n - 1) * kLanes);
        has = point & (points >= Splat(static_cast<double>(n)));
        if (Any(has)) average = sumFrom(0);
      }
    }
    above = (has & (average < equity)) | AndNot(above, point);
    below = (has & (equity < average)) | AndNot(below, point);
  }

  // The main pass's exit: in the lanes `trade`, whose position holds a trade, the streak of its
  // trade (BookStreak, from the sign of its result of one unit) and the runs the skip rules look
  // for; a record keeps them as they were.
  HWY_INLINE void Exit(const MonteCarloLaneWork& work, std::size_t p, const EightMask& trade) {
    if (r.winRule == kRuleNone && r.lossRule == kRuleNone) return;
    const Eight zero = Zero();
    const Eight x = Load(work.outcomes + (p & work.windowMask) * kLanes);
    const EightMask loss = x < zero;
    const EightMask extends = AndNot(loss, previous > zero) | AndNot(Not(loss), previous < zero);
    run = Select(trade, Select(extends, run + Splat(1.0), Splat(1.0)), run);
    streak = Select(trade, Select(loss, zero - run, run), streak);
    previous = Select(trade, x, previous);
    exited = true;
    const auto since = [&](int rule, Eight& count, std::int32_t n) QVX_LANE_INLINE {
      if (r.winRule == rule || r.lossRule == rule)
        count = Select(trade, SelectZero(Not(Ended(rule, streak, n)), count + Splat(1.0)), count);
    };
    since(kRuleSkipAfterWins, sinceWins, r.dependency.m_skipWinsCount);
    since(kRuleSkipAfterLosses, sinceLosses, r.dependency.m_skipLossesCount);
  }

  // The rules at an entry on the method's size `raw`: the lanes they skip join `notSized`, and
  // the size they give is returned (raw + (curve's adjustment + streak's adjustment)).
  HWY_INLINE Eight Apply(const Eight& raw, EightMask& notSized) {
    const Eight zero = Zero();
    Eight curve = zero, dependent = zero;
    if (r.curve) {
      if (r.stop) {
        notSized = notSized | (r.stopBelow ? below : above);
      } else {
        if (r.increase) curve = Select(r.increaseBelow ? below : above, raw * Splat(r.increasePct) / Splat(100.0), curve);
        if (r.decrease) curve = Select(r.decreaseAbove ? above : below, raw * Splat(r.decreasePct) / Splat(-100.0), curve);
      }
    }
    const DependencyRuleSettings& d = r.dependency;
    const Eight s = streak;
    const auto lossRun = [&](std::int32_t n) { return s <= Splat(-static_cast<double>(n)); };
    const auto percentOf = [&](int decrease, double percent) {
      return decrease == 0 ? Splat(std::max(percent, -100.0)) * raw / Splat(100.0)
                           : Splat(std::min(percent, 100.0)) * raw / Splat(-100.0);
    };
    const auto units = [&](std::int32_t count, int decrease) {
      const double k = static_cast<double>(count) * r.units;
      return Splat(decrease == 1 ? -k : k);
    };
    // The skip rules look back over the last `trades` exits; before the first, over a streak of 0.
    const auto skipAfter = [&](int rule, const Eight& since, std::int32_t n, std::int32_t trades) QVX_LANE_INLINE {
      if (trades <= 0) return;
      if (!exited) {
        if (Any(Ended(rule, zero, n))) notSized = notSized | firstTrade;
        return;
      }
      notSized = notSized | (since < Splat(trades));
    };
    const auto apply = [&](int rule) QVX_LANE_INLINE {
      switch (rule) {
        case kRulePositiveDependency:
          notSized = notSized | (s < zero);
          break;
        case kRuleNegativeDependency:
          notSized = notSized | (s > zero);
          break;
        case kRuleSkipAfterWins:
          skipAfter(rule, sinceWins, d.m_skipWinsCount, d.m_skipWinsTrades);
          break;
        case kRuleSkipAfterLosses:
          skipAfter(rule, sinceLosses, d.m_skipLossesCount, d.m_skipLossesTrades);
          break;
        case kRuleUnitsAfterWins:
          dependent = Select(s >= Splat(d.m_unitsWinsCount), units(d.m_unitsWinsUnits, d.m_unitsWinsDecrease), dependent);
          break;
        case kRulePercentAfterWins:
          dependent = Select(s >= Splat(d.m_pctWinsCount), percentOf(d.m_pctWinsDecrease, d.m_pctWinsPercent), dependent);
          break;
        case kRuleUnitsAfterLosses:
          dependent = Select(lossRun(d.m_unitsLossesCount), units(d.m_unitsLossesUnits, d.m_unitsLossesDecrease),
                             dependent);
          break;
        case kRulePercentAfterLosses:
          dependent = Select(lossRun(d.m_pctLossesCount), percentOf(d.m_pctLossesDecrease, d.m_pctLossesPercent),
                             dependent);
          break;
        case kRuleAddUnitsAfterLosses: {
          // In 64 bits in the pass, then within 0 and the largest int32: the clamp gives the same
          // whole number from a double's sum.
          const Eight k = Splat(static_cast<double>(static_cast<std::int64_t>(d.m_addLossesUnits) *
                                                    static_cast<std::int64_t>(r.units)));
          added = Select(lossRun(d.m_addLossesCount), added + k, Select(s > zero, added - k, added));
          added = MinOf(Splat(static_cast<double>(std::numeric_limits<std::int32_t>::max())), MaxOf(zero, added));
          dependent = added;
          break;
        }
        default:
          break;
      }
    };
    apply(r.winRule);
    apply(r.lossRule);
    return raw + (curve + dependent);
  }
};

// The lanes' sizes at a main pass's entry with the rules: the method's exact size, the rules,
// then the limits and the steps after them.
template <LaneSizing Kind>
HWY_INLINE Eight RuledSizes(const Terms& terms, const MonteCarloLaneWork& work, std::size_t p, const Eight& equity,
                            const Eight& figure, EightMask& failed, RatioLevels& ratio, EightMask& reached,
                            LaneRuleState& rules) {
  const Eight infinity = Splat(std::numeric_limits<double>::infinity());
  failed = failed | IsNaN(figure) | Not(Abs(equity) < infinity);
  EightMask notSized = NoLanes();
  const Eight s = rules.Apply(ExactSizes<Kind>(terms, work, p, equity, figure, ratio), notSized);
  return StepsAfterRules(terms, s, notSized, equity, reached);
}

// The loop of the copy's own pass (RunMonteCarloLoop for fixed-fraction sizing from the table,
// then SumResults and the episodes' figures) in eight lanes. Gives the lanes that the pass would
// have given to the general pass; the figures of the others go to out[lane]. A light work
// (`Light`) takes the results' figures at each exit, and their deviations from a second walk
// over the positions: the first leaves each position's result in `block` and which lanes sized
// it in the work, and the second adds the results up into the equity that takes their place.
template <bool Light, LaneSizing Kind, bool Stepped, bool Margined, bool Ruled = false>
unsigned RunLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block, Figures* out) {
  const std::uint32_t* const codes = terms.codes;
  const std::size_t count = terms.eventCount;
  const std::size_t n = terms.positions;
  const std::size_t mask = work.windowMask;
  const double* const inverses = work.inverses;
  std::int32_t* const sizes = work.sizes;
  double* const results = work.results;
  double* const percents = work.percents;

  const Eight zero = Zero();
  const Eight hundred = Splat(100.0);

  Eight equity = Splat(terms.start);
  Eight committed = zero;  // the margin of the positions open
  Eight peak = equity, deepest = zero;
  RatioLevels ratio(terms.ratioStart);
  EightMask reached = NoLanes();  // the size fixed until an equity has given way to the method's
  EightMask open = NoLanes();
  EightMask failed = NoLanes();
  Episodes closed;
  ResultSums r;
  Records records;
  // Light: the first positions' sizes, until every lane that goes on has as many sized as wanted.
  work.firstSizes.clear();
  bool keepFirst = Light && work.sizedWanted > 0;
  const Eight wanted = Splat(work.sizedWanted);
  Eight sized = zero;
  // The merge reads the store long after: its lines go past the caches, without being read first.
  const bool streamed = (reinterpret_cast<std::uintptr_t>(block) & (kLine - 1)) == 0;
  int lastExit = 0;
  std::size_t gathered = 0;  // positions whose trades' figures are in place
  LaneRuleState rules(terms, work);

  // The cancel flag and the progress are looked at between stretches of events, outside the
  // loop over them; a stopped run's pass ends there, its block unfinished.
  const std::size_t steps = Light ? count + n : count;
  for (std::size_t from = 0; from < count; from += kLookSteps) {
    if (from > 0 && !work.Look(from, steps)) return kAllLanes;
    const std::size_t until = std::min(count, from + kLookSteps);
    for (std::size_t k = from; k < until; ++k) {
      const std::uint32_t event = codes[k];
      const std::size_t p = static_cast<std::size_t>(EventPosition(event));
      const std::size_t at = (p & mask) * kLanes;
      if (IsEntryEvent(event)) {
        if (p >= gathered) {
          const std::size_t to = std::min(n, p + kLaneStretch);
          GatherRows<Margined, Ruled>(terms, work, gathered, to);
          gathered = to;
        }
        const Eight unitNet = Load(results + at);
        const Eight figure = Load(inverses + at);
        const auto sizeOf = [&](const Eight& f) {
          if constexpr (Ruled) {
            if (terms.rules.curve) rules.FirstEntry<Kind, Margined>(terms, work, p, at, figure, unitNet, failed);
            return RuledSizes<Kind>(terms, work, p, equity, f, failed, ratio, reached, rules);
          } else if constexpr (Stepped) {
            return SteppedSizes<Kind>(terms, work, p, equity, f, failed, ratio, reached);
          } else if constexpr (Kind == LaneSizing::kFraction) {
            return FractionSizes(ms, terms, work, p, lastExit, equity, f, failed);
          } else {
            return MethodSizes<Kind>(terms, work, p, equity, f, failed, ratio);
          }
        };
        [[maybe_unused]] const Eight addedBefore = rules.added;
        Eight size;
        if (terms.records) {
          size = records.Sizes(figure, ratio, reached, failed, sizeOf);
        } else if constexpr (Ruled) {
          // The rules' steps in the loop itself: through the lambda, which two calls leave out of
          // line, each lane's state would pass through memory.
          if (terms.rules.curve) rules.FirstEntry<Kind, Margined>(terms, work, p, at, figure, unitNet, failed);
          size = RuledSizes<Kind>(terms, work, p, equity, figure, failed, ratio, reached, rules);
        } else {
          size = sizeOf(figure);
        }
        if constexpr (Ruled) {
          if (terms.records) {
            // A record asks no rule: the units added after losses stay as they were.
            rules.added = Select(IsNaN(figure), addedBefore, rules.added);
            // A record without a result stops the first pass, and the general pass then books
            // the whole of its own pass flat: a lane whose first pass meets one runs on its own.
            if (terms.rules.curve)
              failed = failed | AndNot(IsRecord(figure, EquityPassRun::kLaneNoResult), rules.stopped);
          }
        }
        if constexpr (Margined) size = BookMargins<Stepped>(terms, work, at, equity, committed, size);
        StoreInts(size, sizes + at);
        const Eight net = NetResults(terms, size, unitNet);
        Store(terms.records ? Records::Net(figure, unitNet, equity, net) : net, results + at);
        continue;
      }

      // An exit: exits come in the order of their positions.
      lastExit = static_cast<int>(p);
      Eight pl = Load(results + at);
      if (terms.records) pl = records.Exit(Load(inverses + at), pl, sizes + at);
      const Eight before = equity;
      equity = equity + pl;
      if constexpr (Margined) committed = committed - Load(work.margins + at);
      if constexpr (Ruled) {
        const EightMask trade = terms.records ? Not(IsNaN(Load(inverses + at))) : Not(NoLanes());
        rules.Exit(work, p, trade);
        if (terms.rules.curve) rules.FirstExit(at, trade);
      }
      // Light: the result, from which the second walk adds up the equity again, in its place.
      const Eight& kept = Light ? pl : equity;
      if (streamed)
        Stream(kept, block + p * kLanes);
      else
        StoreU(kept, block + p * kLanes);
      if (k + 1 < count) failed = failed | (equity < zero);

      // The result's percent of the equity before it, for the results' figures.
      const EightMask defined = Abs(before) > zero;
      const Eight pct = SelectZero(defined, pl * hundred / before);
      if constexpr (Light) {
        const Eight size = LoadInts(sizes + at);
        const EightMask isSized = size != zero;
        work.sizedLanes[p] = static_cast<std::uint8_t>(Bits(isSized));
        r.Take(size, pl, pct);
        if (keepFirst) [[unlikely]] {
          work.firstSizes.insert(work.firstSizes.end(), sizes + at, sizes + at + kLanes);
          sized = Select(isSized, sized + Splat(1.0), sized);
          keepFirst = (Bits(sized >= wanted) | Bits(failed)) != 0xff;
        }
      } else {
        Store(pct, percents + at);
      }

      // The drawdown step: at or above the peak the open episode closes.
      const EightMask below = terms.records ? records.Below(equity, peak) : equity < peak;
      const Eight d = terms.records ? records.Depth(equity, peak) : peak - equity;
      const EightMask closing = AndNot(open, below);
      if (Any(closing)) closed.Close(closing, deepest, peak);
      deepest = SelectZero(below, MaxOf(d, deepest));
      peak = Select(below, peak, equity);
      if (terms.records) records.flows = SelectZero(below, records.flows);
      open = below;
    }
  }
  // The episode still open closes at the end of the range.
  if (Any(open)) closed.Close(open, deepest, peak);

  // The results' figures, then their deviations from each lane's mean, over the sized positions
  // in their order: loops of their own, out of the way of the chain from equity to size.
  if constexpr (!Light)
    for (std::size_t p = 0; p < n; ++p)
      r.Take(LoadInts(sizes + p * kLanes), Load(results + p * kLanes), Load(percents + p * kLanes));
  Deviations squared(r);
  if constexpr (Light) {
    // The first walk left each position's result in the store: added up again in the same
    // order, they give each equity with the same bits, which takes their place. No trade's
    // figures are read again.
    hwy::FlushStream();
    Eight again = Splat(terms.start);
    for (std::size_t p = 0; p < n; ++p) {
      if (p % kLookSteps == 0 && !work.Look(count + p, steps)) return kAllLanes;
      double* const line = block + p * kLanes;
      const Eight pl = streamed ? Load(line) : LoadU(line);
      const Eight before = again;
      again = again + pl;
      if (streamed)
        Stream(again, line);
      else
        StoreU(again, line);
      const EightMask defined = Abs(before) > zero;
      squared.Take(FromBits(work.sizedLanes[p]), pl, SelectZero(defined, pl * hundred / before));
    }
  } else {
    for (std::size_t p = 0; p < n; ++p)
      squared.Take(LoadInts(sizes + p * kLanes) != zero, Load(results + p * kLanes), Load(percents + p * kLanes));
  }

  // Each lane's figures, from the registers of all lanes: the values in the order of kValues,
  // the counts in the order of kCounts.
  static constexpr double Figures::*kValues[] = {
      &Figures::tradeSum,      &Figures::tradePctSum,    &Figures::winSum,        &Figures::winPctSum,
      &Figures::lossSum,       &Figures::lossPctSum,     &Figures::largestWin,    &Figures::largestWinPct,
      &Figures::largestLoss,   &Figures::largestLossPct, &Figures::worst,         &Figures::worstPct,
      &Figures::sumDeepest,    &Figures::sumDeepestPct,  &Figures::finalEquity,   &Figures::grossProfit,
      &Figures::grossLoss};
  static constexpr std::int32_t Figures::*kCounts[] = {&Figures::count, &Figures::wins, &Figures::losses,
                                                       &Figures::episodes};
  const Eight values[] = {r.trade,         r.tradePct,          r.win,          r.winPct,
                          r.loss,          r.lossPct,           r.largestWin,   r.largestWinPct,
                          r.largestLoss,   r.largestLossPct,    closed.worst,   closed.worstPct,
                          closed.sumDeepest, closed.sumDeepestPct, equity,
                          terms.records ? records.grossProfit : r.win,
                          terms.records ? records.grossLoss : r.loss,    r.longestWins,
                          r.longestLosses, squared.squares,     squared.squaresPct};
  const Eight counts[] = {r.kept, r.wins, r.losses, closed.count, r.sizeSum, r.maxSize, r.minSize};
  alignas(kLine) double laneValues[std::size(values)][kLanes];
  alignas(kLine) double laneCounts[std::size(counts)][kLanes];
  for (std::size_t i = 0; i < std::size(values); ++i) Store(values[i], laneValues[i]);
  for (std::size_t i = 0; i < std::size(counts); ++i) Store(counts[i], laneCounts[i]);
  constexpr std::size_t kRuns = std::size(kValues), kSquares = kRuns + 2;
  constexpr std::size_t kSizes = std::size(kCounts);
  const unsigned failedBits = Bits(failed);
  for (std::size_t l = 0; l < kLanes; ++l) {
    Figures& f = out[l];
    for (std::size_t i = 0; i < std::size(kValues); ++i) f.*kValues[i] = laneValues[i][l];
    for (std::size_t i = 0; i < std::size(kCounts); ++i) f.*kCounts[i] = static_cast<std::int32_t>(laneCounts[i][l]);
    f.sizeSum = static_cast<std::int64_t>(laneCounts[kSizes][l]);
    f.maxSize = static_cast<std::int32_t>(laneCounts[kSizes + 1][l]);
    f.minSize = static_cast<std::int32_t>(laneCounts[kSizes + 2][l]);
    f.longestWins = static_cast<std::int32_t>(laneValues[kRuns][l]);
    f.longestLosses = static_cast<std::int32_t>(laneValues[kRuns + 1][l]);
    if (f.count >= 2) {
      f.deviation = std::sqrt(laneValues[kSquares][l] / (f.count - 1));
      f.deviationPct = std::sqrt(laneValues[kSquares + 1][l] / (f.count - 1));
    }
  }
  return failedBits;
}

}  // namespace

// The loops of either file: under the rules (`Ruled`) or not, every sizing kind, with margins or
// without.
template <bool Ruled, bool Light, LaneSizing Kind, bool Margined>
unsigned RunSteppedLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                            Figures* out) {
  if constexpr (Ruled) {
    return RunLaneLoop<Light, Kind, true, Margined, true>(ms, terms, work, block, out);
  } else {
    return terms.steps ? RunLaneLoop<Light, Kind, true, Margined>(ms, terms, work, block, out)
                       : RunLaneLoop<Light, Kind, false, Margined>(ms, terms, work, block, out);
  }
}

template <bool Ruled, bool Light, bool Margined>
unsigned RunSizedLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                          Figures* out) {
  switch (terms.sizing) {
    case LaneSizing::kFraction:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kFraction, Margined>(ms, terms, work, block, out);
    case LaneSizing::kPerRow:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kPerRow, Margined>(ms, terms, work, block, out);
    case LaneSizing::kQuotient:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kQuotient, Margined>(ms, terms, work, block, out);
    case LaneSizing::kFixedRatio:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kFixedRatio, Margined>(ms, terms, work, block, out);
    case LaneSizing::kGeneralizedRatio:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kGeneralizedRatio, Margined>(ms, terms, work, block, out);
    case LaneSizing::kLessFigure:
      return RunSteppedLaneLoop<Ruled, Light, LaneSizing::kLessFigure, Margined>(ms, terms, work, block, out);
  }
  return kAllLanes;
}

template <bool Ruled, bool Light>
unsigned RunSizedLaneLoop(MarketSystem& ms, const Terms& terms, MonteCarloLaneWork& work, double* block,
                          Figures* out) {
  return terms.margined ? RunSizedLaneLoop<Ruled, Light, true>(ms, terms, work, block, out)
                        : RunSizedLaneLoop<Ruled, Light, false>(ms, terms, work, block, out);
}

}  // namespace montecarlolanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // QVX_ENGINE_CALC_MONTECARLOLANES_INL_H_
