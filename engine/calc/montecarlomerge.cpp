// The merge's vector loops, compiled for each vector path (Highway's targets) from this one
// source: this file is read again once for each. Eight values (a line of the store) stay the
// unit on every path, one register of eight lanes or several narrower ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/calc/montecarlomerge.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/cache_control.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/calc/montecarlomerge.h"
#include "engine/calc/eightlanes-inl.h"

#ifndef QVX_MONTECARLO_MERGE_NETWORKS
#define QVX_MONTECARLO_MERGE_NETWORKS
namespace montecarlomerge {
namespace {

struct WirePair {
  int low, high;
};

// Batcher's odd-even merge sort of a run: 63 exchanges.
constexpr std::array<WirePair, 63> kSortRun = [] {
  constexpr int n = ShortColumns::kRun;
  std::array<WirePair, 63> pairs{};
  int used = 0;
  for (int p = 1; p < n; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < n; j += 2 * k)
        for (int i = 0; i < std::min(k, n - j - k); ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) pairs[used++] = {i + j, i + j + k};
  return pairs;
}();

// Half-cleaners 8, 4, 2 and 1: sort a run that rises and then falls (or falls and rises).
constexpr std::array<WirePair, 32> kCleanRun = [] {
  constexpr int n = ShortColumns::kRun;
  std::array<WirePair, 32> pairs{};
  int used = 0;
  for (int k = n / 2; k >= 1; k /= 2)
    for (int i = 0; i < n; ++i)
      if ((i & k) == 0) pairs[used++] = {i, i + k};
  return pairs;
}();

// The long levels of the merge of two sorted runs of L wires into 2L (`Rows` = 2L / 16): wire
// i against wire 2L-1-i, then half-cleaners L/2 down to 16. Seen as rows of 16 wires, they
// join the wires of columns c and 15-c only, so they run on one such pair of columns at a time;
// a wire of row q is numbered 2q (column c) or 2q+1 (column 15-c).
template <int Rows>
constexpr auto LongLevels() {
  constexpr int levels = std::bit_width(static_cast<unsigned>(Rows)) - 1;  // the reversal and half-cleaners
  std::array<WirePair, static_cast<std::size_t>(levels * Rows)> pairs{};
  int used = 0;
  for (int q = 0; q < Rows / 2; ++q) {
    pairs[used++] = {2 * q, 2 * (Rows - 1 - q) + 1};
    pairs[used++] = {2 * q + 1, 2 * (Rows - 1 - q)};
  }
  for (int d = Rows / 4; d >= 1; d /= 2)
    for (int q = 0; q < Rows; ++q)
      if ((q & d) == 0)
        for (int side = 0; side < 2; ++side) pairs[used++] = {2 * q + side, 2 * (q + d) + side};
  return pairs;
}
template <int Rows>
constexpr auto kLongLevels = LongLevels<Rows>();

}  // namespace
}  // namespace montecarlomerge
#endif

HWY_BEFORE_NAMESPACE();
namespace montecarlomerge::HWY_NAMESPACE {

using namespace eightlanes::HWY_NAMESPACE;

namespace {

#if HWY_TARGET == HWY_AVX2
// Highway 1.0.3 keeps the table of its AVX2 compress of 64-bit lanes inside the function, and
// GCC copies that table (512 bytes) onto the stack at every call: six copies for every line of
// the store with a value inside a band, which made up most of the band scan's time. A table of
// its own, read in place: for each mask of four lanes, the 32-bit halves of the lanes it keeps,
// in their order, then those of the others.
alignas(32) constexpr std::array<std::uint32_t, 16 * 8> kCompressHalves = [] {
  std::array<std::uint32_t, 16 * 8> halves{};
  for (std::uint32_t bits = 0; bits < 16; ++bits) {
    std::uint32_t at = bits * 8;
    for (int keep = 1; keep >= 0; --keep)
      for (std::uint32_t lane = 0; lane < 4; ++lane)
        if (((bits >> lane) & 1u) == static_cast<std::uint32_t>(keep)) {
          halves[at++] = 2 * lane;
          halves[at++] = 2 * lane + 1;
        }
  }
  return halves;
}();
#endif

// The lanes of `x` that `m` holds, in their order, stored from `out` on (a whole register is
// written); how many.
HWY_INLINE int PackInto(V x, M m, double* out) {
#if HWY_TARGET == HWY_AVX2
  const int bits = _mm256_movemask_pd(m.raw);
  const __m256i halves = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompressHalves.data() + 8 * bits));
  _mm256_storeu_pd(out, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(x.raw), halves)));
  return std::popcount(static_cast<unsigned>(bits));
#else
  return static_cast<int>(hn::CompressStore(x, m, D(), out));
#endif
}

// A position's values against the three bands, eight at a time.
int ScanBands(BandScan& scan, const double* values, int count) {
  const Eight low0 = Splat(scan.low[0]), low1 = Splat(scan.low[1]), low2 = Splat(scan.low[2]);
  const Eight high0 = Splat(scan.high[0]), high1 = Splat(scan.high[1]), high2 = Splat(scan.high[2]);
  const Eight one = Splat(1.0);
  // Counts held as doubles, every one exactly.
  Eight below0 = Zero(), below1 = below0, below2 = below0;
  EightMask oddLanes = NoLanes();
  int i = 0;
  // A group with lanes inside any band has them packed onto the end of each band's values, in
  // their order, into all three bands at once: which band they fall in is past predicting, and
  // a branch for each band (or lane) cost more than the packing. Near a band's end of room, one
  // value at a time, so that it fills as before.
  int used0 = scan.used[0], used1 = scan.used[1], used2 = scan.used[2];
  double* const part0 = scan.part[0];
  double* const part1 = scan.part[1];
  double* const part2 = scan.part[2];
  const int room = scan.capacity - static_cast<int>(kLanes);
  // Read in place from the store, the groups lie a block apart, farther than the processor
  // looks ahead by itself.
  constexpr int kAhead = 16 * static_cast<int>(kLanes);
  const bool apart = scan.groupStride != BandScan::kGroup;
  while (i + static_cast<int>(kLanes) <= count) {
    const double* const at = scan.At(values, i);
    if (apart && i + kAhead < count) hwy::Prefetch(scan.At(values, i + kAhead));
    const Eight x = LoadU(at);
    oddLanes = oddLanes | IsNaN(x);
    // Not below a band (nor a NaN) and not above it: inside.
    const EightMask over0 = x >= low0, over1 = x >= low1, over2 = x >= low2;
    const EightMask in0 = over0 & (x <= high0);
    const EightMask in1 = over1 & (x <= high1);
    const EightMask in2 = over2 & (x <= high2);
    // Counted as not at or above: a NaN counts as below, but a NaN fails the read anyway.
    below0 = Select(over0, below0, below0 + one);
    below1 = Select(over1, below1, below1 + one);
    below2 = Select(over2, below2, below2 + one);
    if (used0 > room || used1 > room || used2 > room) [[unlikely]] {
      scan.used[0] = used0;
      scan.used[1] = used1;
      scan.used[2] = used2;
      for (unsigned lanes = Bits(in0 | in1 | in2); lanes != 0; lanes &= lanes - 1)
        scan.Gather(at[std::countr_zero(lanes)]);
      used0 = scan.used[0];
      used1 = scan.used[1];
      used2 = scan.used[2];
      i += static_cast<int>(kLanes);
      if (scan.full) break;
      continue;
    }
    i += static_cast<int>(kLanes);
    if (!Any(in0 | in1 | in2)) continue;
    for (std::size_t j = 0; j < kParts; ++j) {
      used0 += PackInto(x.p[j], in0.p[j], part0 + used0);
      used1 += PackInto(x.p[j], in1.p[j], part1 + used1);
      used2 += PackInto(x.p[j], in2.p[j], part2 + used2);
    }
  }
  scan.used[0] = used0;
  scan.used[1] = used1;
  scan.used[2] = used2;
  scan.odd |= Any(oddLanes);
  alignas(64) double lanes[3][kLanes];
  Store(below0, lanes[0]);
  Store(below1, lanes[1]);
  Store(below2, lanes[2]);
  for (int k = 0; k < BandScan::kBands; ++k)
    for (std::size_t j = 0; j < kLanes; ++j) scan.below[k] += static_cast<std::int64_t>(lanes[k][j]);
  return i;
}

// Short columns, one register's positions at a time (kWidth of the eight): a wire is one
// iteration's values of those positions, kWidth values apart from the next wire.

HWY_INLINE void Exchange(V& low, V& high) {
  const V smaller = hn::Min(low, high);
  high = hn::Max(low, high);
  low = smaller;
}

// Every exchange of `Pairs` on vectors held in registers (the wires named at compile time).
template <const auto& Pairs, std::size_t... I>
HWY_INLINE void ExchangeAll(V* v, std::index_sequence<I...>) {
  (Exchange(v[Pairs[I].low], v[Pairs[I].high]), ...);
}
template <const auto& Pairs>
HWY_INLINE void ExchangeAll(V* v) {
  ExchangeAll<Pairs>(v, std::make_index_sequence<Pairs.size()>{});
}

HWY_INLINE V WireAt(const double* part, int i) { return hn::Load(D(), part + static_cast<std::size_t>(i) * kWidth); }

// The merge of the sorted runs [0, L) and [L, 2L) of `block` into one, 2L = 16 * Rows: the long
// levels sixteen wires at a time, then each row's own.
template <int Rows>
void MergeRuns(double* block) {
  constexpr int kRun = ShortColumns::kRun;
  constexpr int kColumns = 8 / Rows;  // pairs of columns at a time
  const auto wire = [block](int q, int c) { return block + static_cast<std::size_t>(q * kRun + c) * kWidth; };
  for (int c0 = 0; c0 < kRun / 2; c0 += kColumns) {
    V v[kColumns][2 * Rows];
    for (int c = 0; c < kColumns; ++c)
      for (int q = 0; q < Rows; ++q) {
        v[c][2 * q] = hn::Load(D(), wire(q, c0 + c));
        v[c][2 * q + 1] = hn::Load(D(), wire(q, kRun - 1 - c0 - c));
      }
    for (int c = 0; c < kColumns; ++c) ExchangeAll<kLongLevels<Rows>>(v[c]);
    for (int c = 0; c < kColumns; ++c)
      for (int q = 0; q < Rows; ++q) {
        hn::Store(v[c][2 * q], D(), wire(q, c0 + c));
        hn::Store(v[c][2 * q + 1], D(), wire(q, kRun - 1 - c0 - c));
      }
  }
  for (int q = 0; q < Rows; ++q) {
    V v[kRun];
    for (int i = 0; i < kRun; ++i) v[i] = hn::Load(D(), wire(q, i));
    ExchangeAll<kCleanRun>(v);
    for (int i = 0; i < kRun; ++i) hn::Store(v[i], D(), wire(q, i));
  }
}

// The value of ascending rank `rank` among the sorted parts A = [0, half) and B = [half, count)
// of `work`, without merging them. Of the rank+1 smallest values, some i are A's smallest and
// the rest B's; for any split into i and rank+1-i, the larger of A's i-th and B's
// (rank+1-i)-th is at least the wanted value, and for the true split it is the wanted value:
// the wanted value is the least of those. Mirrored from the top where the rank lies in the
// upper half, so that there are never more splits than about half the count.
V RankOfTwoParts(const double* work, int count, int half, int rank) {
  const double* const a = work;
  const double* const b = work + static_cast<std::size_t>(half) * kWidth;
  const int inB = count - half;
  if (rank <= count - 1 - rank) {
    const int last = std::min(rank + 1, half);
    int i = std::max(0, rank + 1 - inB);
    V least = hn::Set(D(), std::numeric_limits<double>::infinity());
    if (i == 0) {  // none from A
      least = WireAt(b, rank);
      ++i;
    }
    for (const int both = std::min(last, rank); i <= both; ++i)
      least = hn::Min(least, hn::Max(WireAt(a, i - 1), WireAt(b, rank - i)));
    if (last == rank + 1) least = hn::Min(least, WireAt(a, rank));  // none from B
    return least;
  }
  // The rank counted from the top, j of the values above it the top of A and the rest of B.
  const int top = count - 1 - rank;
  const int last = std::min(top + 1, half);
  int j = std::max(0, top + 1 - inB);
  V most = hn::Set(D(), -std::numeric_limits<double>::infinity());
  if (j == 0) {
    most = WireAt(b, inB - 1 - top);
    ++j;
  }
  for (const int both = std::min(last, top); j <= both; ++j)
    most = hn::Max(most, hn::Min(WireAt(a, half - j), WireAt(b, inB - 1 - top + j)));
  if (last == top + 1) most = hn::Max(most, WireAt(a, half - 1 - top));
  return most;
}

// A square of kWidth rows of kWidth values transposed in place: row r's value c becomes row c's
// value r. Interleaved pairs, then pairs of 128-bit blocks, then halves, as wide as the
// register is.
template <class VT>
HWY_INLINE void Transpose(VT* r) {
  constexpr std::size_t w = kWidth;
  if constexpr (w == 2) {
    const VT t0 = InterleaveLower(D(), r[0], r[1]);
    r[1] = InterleaveUpper(D(), r[0], r[1]);
    r[0] = t0;
  } else if constexpr (w == 4) {
    const VT t0 = InterleaveLower(D(), r[0], r[1]), t1 = InterleaveUpper(D(), r[0], r[1]);
    const VT t2 = InterleaveLower(D(), r[2], r[3]), t3 = InterleaveUpper(D(), r[2], r[3]);
    r[0] = ConcatLowerLower(D(), t2, t0);
    r[1] = ConcatLowerLower(D(), t3, t1);
    r[2] = ConcatUpperUpper(D(), t2, t0);
    r[3] = ConcatUpperUpper(D(), t3, t1);
  } else if constexpr (w == 8) {
    VT t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
      t[i] = InterleaveLower(D(), r[i], r[i + 1]);
      t[i + 1] = InterleaveUpper(D(), r[i], r[i + 1]);
    }
    // Blocks of two: u[i] holds values i and i + 4 of rows 4k..4k+3 (k = i / 4).
    for (int g = 0; g < 8; g += 4)
      for (int e = 0; e < 2; ++e) {
        u[g + e] = OddEvenBlocks(SwapAdjacentBlocks(t[g + 2 + e]), t[g + e]);
        u[g + 2 + e] = OddEvenBlocks(t[g + 2 + e], SwapAdjacentBlocks(t[g + e]));
      }
    for (int c = 0; c < 4; ++c) {
      r[c] = ConcatLowerLower(D(), u[4 + c], u[c]);
      r[c + 4] = ConcatUpperUpper(D(), u[4 + c], u[c]);
    }
  }
}

// ReadEightShortColumns for the kWidth positions from q (whose values go to out[k][lane + ...]),
// q among the eight positions from p.
bool ReadShortColumnsPart(const double* store, std::size_t positions, std::size_t p, std::size_t q,
                          const ShortColumns& plan, double* work, double (*out)[kLanes]) {
  constexpr int kRun = ShortColumns::kRun;
  constexpr int kGroup = static_cast<int>(kLanes);
  // The blocks lie far apart, farther than the processor looks ahead by itself: each block's
  // matrix of the positions a tile on is fetched while these are read (with the first part).
  constexpr int kAhead = kMergeTile / kGroup;  // matrices
  const int count = plan.count;
  const std::size_t blockValues = positions * kLanes;
  const bool fetch = q == p && p + static_cast<std::size_t>(kGroup * (kAhead + 1)) <= positions;
  const V inf = hn::Set(D(), std::numeric_limits<double>::infinity());
  const V zero = hn::Zero(D());
  for (int run = 0; run * kRun < count; ++run) {
    V v[kRun];
    bool odd = false;
    for (int h = 0; h < kRun; h += kGroup) {
      const int first = run * kRun + h;
      if (first >= count) {
        for (int i = 0; i < kGroup; ++i) v[h + i] = inf;
        continue;
      }
      const double* const matrix = store + static_cast<std::size_t>(first / kGroup) * blockValues + p * kLanes;
      if (fetch)
        for (int i = 0; i < kGroup; ++i) hwy::Prefetch(matrix + static_cast<std::size_t>(kAhead * kGroup + i) * kLanes);
      // Lanes past the count in the last block hold no iteration.
      const int held = std::min(kGroup, count - first);
      const double* const rows = matrix + (q - p) * kLanes;
      for (int c = 0; c < kGroup; c += static_cast<int>(kWidth)) {
        V square[kWidth];
        const auto lanesHeld = hn::FirstN(D(), static_cast<std::size_t>(std::max(0, held - c)));
        for (std::size_t r = 0; r < kWidth; ++r) {
          square[r] = hn::Load(D(), rows + r * kLanes + static_cast<std::size_t>(c));
          // Equal to zero or unordered: a zero of either sign, or a NaN.
          odd |= !hn::AllFalse(D(), hn::And(lanesHeld, hn::Or(hn::Eq(square[r], zero), hn::IsNaN(square[r]))));
        }
        Transpose(square);
        for (std::size_t i = 0; i < kWidth; ++i) v[h + c + static_cast<int>(i)] = square[i];
      }
      for (int i = held; i < kGroup; ++i) v[h + i] = inf;
    }
    if (odd) return false;
    ExchangeAll<kSortRun>(v);
    for (int i = 0; i < kRun; ++i) hn::Store(v[i], D(), work + static_cast<std::size_t>(run * kRun + i) * kWidth);
  }
  const std::size_t lane = q - p;
  if (plan.wires == kRun) {
    for (int k = 0; k < ShortColumns::kRanks; ++k)
      hn::StoreU(WireAt(work, plan.ranks[k]), D(), out[k] + lane);
    return true;
  }
  // Runs of 16, 32 and 64 merged, up to the two parts of at most 128 wires.
  for (int length = kRun; 2 * length <= plan.half; length *= 2) {
    // A merge whose second run lies past the count would move nothing.
    for (int start = 0; start + length < count; start += 2 * length) {
      double* const block = work + static_cast<std::size_t>(start) * kWidth;
      if (length == kRun)
        MergeRuns<2>(block);
      else if (length == 2 * kRun)
        MergeRuns<4>(block);
      else
        MergeRuns<8>(block);
    }
  }
  for (int k = 0; k < ShortColumns::kRanks; ++k)
    hn::StoreU(RankOfTwoParts(work, count, plan.half, plan.ranks[k]), D(), out[k] + lane);
  return true;
}

}  // namespace

int ScanWide(BandScan& scan, const double* values, int count) { return ScanBands(scan, values, count); }

bool ReadEightShortColumns(const double* store, std::size_t positions, std::size_t p, const ShortColumns& plan,
                           double* work, double (*out)[kLanes]) {
  for (std::size_t q = p; q < p + kLanes; q += kWidth)
    if (!ReadShortColumnsPart(store, positions, p, q, plan, work, out)) return false;
  return true;
}

}  // namespace montecarlomerge::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/simd.h"

namespace montecarlomerge {

HWY_EXPORT(ScanWide);
HWY_EXPORT(ReadEightShortColumns);

namespace {

// The dispatch is held where QVX_SIMD says before the first merge.
[[maybe_unused]] const platform::SimdPath kPathAtStart = platform::simdPath();

}  // namespace

void BandScan::ScanNarrow(const double* values, int from, int count) {
  int i = from;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  const __m128d low0 = _mm_set1_pd(low[0]), low1 = _mm_set1_pd(low[1]), low2 = _mm_set1_pd(low[2]);
  const __m128d high0 = _mm_set1_pd(high[0]), high1 = _mm_set1_pd(high[1]), high2 = _mm_set1_pd(high[2]);
  __m128i below0 = _mm_setzero_si128(), below1 = below0, below2 = below0;
  __m128d oddLanes = zero;
  for (; i + 2 <= count && !full; i += 2) {
    const double* const at = At(values, i);
    const __m128d x = _mm_loadu_pd(at);
    oddLanes = _mm_or_pd(oddLanes, _mm_cmpunord_pd(x, x));
    const __m128d under0 = _mm_cmplt_pd(x, low0);
    const __m128d under1 = _mm_cmplt_pd(x, low1);
    const __m128d under2 = _mm_cmplt_pd(x, low2);
    below0 = _mm_sub_epi64(below0, _mm_castpd_si128(under0));
    below1 = _mm_sub_epi64(below1, _mm_castpd_si128(under1));
    below2 = _mm_sub_epi64(below2, _mm_castpd_si128(under2));
    const __m128d inside = _mm_or_pd(_mm_andnot_pd(under0, _mm_cmple_pd(x, high0)),
                                     _mm_or_pd(_mm_andnot_pd(under1, _mm_cmple_pd(x, high1)),
                                               _mm_andnot_pd(under2, _mm_cmple_pd(x, high2))));
    if (_mm_movemask_pd(inside) != 0) {
      Gather(at[0]);
      Gather(at[1]);
    }
  }
  odd |= _mm_movemask_pd(oddLanes) != 0;
  std::int64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), below0);
  below[0] += lanes[0] + lanes[1];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), below1);
  below[1] += lanes[0] + lanes[1];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), below2);
  below[2] += lanes[0] + lanes[1];
#endif
  for (; i < count && !full; ++i) {
    const double v = *At(values, i);
    odd |= v != v;
    for (int k = 0; k < kBands; ++k) below[k] += v < low[k];
    Gather(v);
  }
}

int BandScan::ScanWide(const double* values, int count) {
  return HWY_DYNAMIC_DISPATCH(ScanWide)(*this, values, count);
}

bool ReadEightShortColumns(const double* store, std::size_t positions, std::size_t p, const ShortColumns& plan,
                           double* work, double (*out)[kMonteCarloLanes]) {
  return HWY_DYNAMIC_DISPATCH(ReadEightShortColumns)(store, positions, p, plan, work, out);
}

}  // namespace montecarlomerge

#endif  // HWY_ONCE
