#pragma once
// The vector loops of the Monte Carlo merge, compiled for each vector path from one source
// (montecarlomerge.cpp) and run on the one the dispatch takes (platform/simd.h): the scan of a
// position's values against the bands where its percentiles should lie, and the short columns
// read eight positions at a time. Every path reads the same values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "engine/calc/montecarlo.h"

namespace montecarlomerge {

// Positions a merge thread takes at a time.
inline constexpr int kMergeTile = 16;

// One pass over a position's values against three bands: the values below each band are
// counted, those inside it gathered (up to `capacity` each), and NaNs noted.
struct BandScan {
  static constexpr int kBands = 3;
  static constexpr std::size_t kGroup = kMonteCarloLanes;
  const double* low;
  const double* high;
  double* part[kBands];
  int capacity;
  // Values lie in groups of kGroup, `groupStride` values from one group's start to the next's
  // (kGroup for a plain array; a block of the store for a position's values read in place).
  std::size_t groupStride = kGroup;
  std::int64_t below[kBands] = {};
  int used[kBands] = {};
  bool odd = false;
  bool full = false;

  void Gather(double v) {
    for (int k = 0; k < kBands; ++k) {
      if (v >= low[k] && v <= high[k]) {
        full |= used[k] == capacity;
        if (used[k] < capacity) part[k][used[k]++] = v;
      }
    }
  }
  const double* At(const double* values, int i) const {
    const std::size_t k = static_cast<std::size_t>(i);
    return values + k / kGroup * groupStride + k % kGroup;
  }
  // From `from` to the end, two values at a time without a jump but for the few inside a band.
  void ScanNarrow(const double* values, int from, int count);
  // From the start, eight values at a time on the vector path the dispatch takes: the values
  // it scanned (a multiple of eight, or fewer when a band filled up).
  int ScanWide(const double* values, int count);
};

// Short columns, eight positions at a time: each lane of eight holds one position's values,
// and min/max exchanges whose order does not depend on the values sort all eight at once. A
// selection's branches mispredict on about every other comparison of such short columns; an
// exchange of two vectors held in registers costs about a cycle.
//
// A column of `count` iterations (wires) is cut into runs of 16 wires, each sorted in registers
// as it is read; sorted runs are merged in pairs until two parts remain, the first `half` wires
// and the rest, and each wanted rank is read from those two without merging them. Wires past
// the count hold +inf and stay where they are: every exchange leaves the smaller value on its
// lower wire, so that one with a wire past the count moves nothing.
struct ShortColumns {
  static constexpr int kRun = 16;
  static constexpr int kRanks = BandScan::kBands;
  // The longest column read so: runs merged up to 128 wires, the two parts of 256.
  static constexpr int kMostWires = 256;

  struct AlignedDelete {
    void operator()(double* d) const { ::operator delete[](d, std::align_val_t{64}); }
  };
  using Wires = std::unique_ptr<double[], AlignedDelete>;

  int count = 0;
  int wires = kRun;  // the count rounded up to a power of two, at least a run
  int half = 0;      // wires in the first of the two sorted parts
  int ranks[kRanks] = {};  // the ascending ranks wanted

  ShortColumns(int count, const int* ascendingRanks) : count(count) {
    while (wires < count) wires *= 2;
    half = wires / 2;
    for (int k = 0; k < kRanks; ++k) ranks[k] = ascendingRanks[k];
  }

  // Room for the wires of `threads` threads one after another, aligned to a line, all +inf.
  Wires MakeWires(int threads) const {
    const std::size_t values = static_cast<std::size_t>(threads) * Stride();
    Wires w(static_cast<double*>(::operator new[](values * sizeof(double), std::align_val_t{64})));
    std::fill_n(w.get(), values, std::numeric_limits<double>::infinity());
    return w;
  }
  std::size_t Stride() const { return static_cast<std::size_t>(wires) * kMonteCarloLanes; }
};

// Reads the wanted ranks of the eight positions p..p+7 (p a multiple of eight) into
// out[k][lane]. Each block's lines of those positions are one matrix of 8 x 8 values, a
// position's eight iterations a row; transposed, each of its columns is one iteration's value
// of the eight positions, a wire. `work` (aligned to a line) has room for plan.Stride() values,
// those past the runs the count fills holding +inf. False where a value is a NaN or a zero of
// either sign: only without them do equal values have equal bits, so that the wires read the
// same bits as the selection position by position would.
bool ReadEightShortColumns(const double* store, std::size_t positions, std::size_t p, const ShortColumns& plan,
                           double* work, double (*out)[kMonteCarloLanes]);

}  // namespace montecarlomerge
