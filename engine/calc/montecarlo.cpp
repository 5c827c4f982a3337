#include "engine/calc/montecarlo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "engine/calc/montecarlomerge.h"
#include "engine/model/perfstats.h"
#include "platform/chunks.h"
#include "platform/largebuffer.h"
#include "platform/sysinfo.h"

namespace {

using montecarlomerge::BandScan;
using montecarlomerge::kMergeTile;
using montecarlomerge::ShortColumns;

constexpr int kMaxWorkers = 512;
constexpr std::uint64_t kByteLimit = std::numeric_limits<std::uint64_t>::max();

// Saturating arithmetic for the memory estimate: an absurd request must come out as "too much",
// never wrap round to a small number.
std::uint64_t MulSat(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kByteLimit / a) return kByteLimit;
  return a * b;
}
std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) { return b > kByteLimit - a ? kByteLimit : a + b; }

// Selects the wanted indices within [from, to) of values: the middle wanted index first, then
// the ones below it in what lies before it and the ones above in what lies behind, so each
// selection works on a shrinking range.
template <class Compare>
void SelectWithin(double* values, int from, int to, const int* indices, int indexCount,
                  Compare cmp) {
  while (indexCount > 0) {
    const int middle = indexCount / 2;
    const int idx = indices[middle];
    std::nth_element(values + from, values + idx, values + to, cmp);
    SelectWithin(values, from, idx, indices, middle, cmp);
    // The indices above the middle one, in what lies behind it (repeated indices are done).
    int next = middle + 1;
    while (next < indexCount && indices[next] <= idx) ++next;
    from = idx + 1;
    indices += next;
    indexCount -= next;
  }
}

// Puts the values that a full sort would place at `indices` (ascending, within [0, count)) at
// those indices. Undefined values (NaN) sort last in either direction, as the least favourable.
template <class Compare>
void SelectIndices(double* values, int count, const int* indices, int indexCount, Compare cmp) {
  double* const definedEnd =
      std::partition(values, values + count, [](double v) { return !std::isnan(v); });
  const int defined = static_cast<int>(definedEnd - values);
  int usable = 0;  // the wanted indices among the defined values
  while (usable < indexCount && indices[usable] < defined) ++usable;
  SelectWithin(values, 0, defined, indices, usable, cmp);
}

// Reads the values that a full sort by `cmp` (std::less or std::greater) places at `indices`
// (ascending, within [0, count)) into `out`, leaving `values` as they are. A selection's
// comparisons are unpredictable branches; this reads the values three times without any:
// once for their range, once for a histogram of the 11 highest bits in which they differ
// (ordered like the numbers), and once to gather the few values that share a wanted value's
// bucket, among which a small selection finds it. False, with nothing read, for short arrays
// and for values holding a NaN or a negative zero: only without them do equal values have
// equal bits, so that any selection reads the same bits; SelectIndices decides the others.
// `scratch` has room for `count` values.
template <class Compare>
bool ReadSelectedValues(const double* values, int count, const int* indices, int indexCount,
                        Compare cmp, double* scratch, double* out) {
  constexpr int kMaxIndices = 4;
  constexpr int kDigitBits = 11;
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  if (count < 1024 || indexCount > kMaxIndices) return false;
  // The bits of a double as an unsigned number in the order of the values.
  const auto key = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b & kSignBit ? ~b : b | kSignBit;
  };
  bool awkward = false;
  std::uint64_t lowest = ~std::uint64_t{0};
  std::uint64_t highest = 0;
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    const std::uint64_t k = key(v);
    awkward |= (v != v) | (k == ~kSignBit);  // NaN, or the key of -0.0
    lowest = std::min(lowest, k);
    highest = std::max(highest, k);
  }
  if (awkward) return false;
  const bool descending = cmp(1.0, 0.0);
  if (lowest == highest) {
    for (int j = 0; j < indexCount; ++j) out[j] = values[0];
    return true;
  }

  // Buckets of the highest bits in which the values differ.
  const int shift = std::max(static_cast<int>(std::bit_width(lowest ^ highest)) - kDigitBits, 0);
  const std::uint64_t base = lowest >> shift;
  std::uint32_t histogram[std::size_t{1} << kDigitBits] = {};
  for (int i = 0; i < count; ++i) ++histogram[(key(values[i]) >> shift) - base];

  // Each wanted value's bucket and its rank within it, counted from the smallest value.
  std::uint64_t bucket[kMaxIndices];
  int rank[kMaxIndices];
  for (int j = 0; j < indexCount; ++j) {
    int ascending = descending ? count - 1 - indices[j] : indices[j];
    std::uint64_t b = 0;
    while (ascending >= static_cast<int>(histogram[b])) ascending -= static_cast<int>(histogram[b++]);
    bucket[j] = b;
    rank[j] = ascending;
  }
  // The distinct wanted buckets, each gathered into its own part of the scratch.
  std::uint64_t distinct[kMaxIndices];
  double* part[kMaxIndices];
  int used[kMaxIndices] = {};
  int partOf[kMaxIndices];
  int parts = 0;
  double* spare = scratch;
  for (int j = 0; j < indexCount; ++j) {
    int u = 0;
    while (u < parts && distinct[u] != bucket[j]) ++u;
    if (u == parts) {
      distinct[parts] = bucket[j];
      part[parts] = spare;
      spare += histogram[bucket[j]];
      ++parts;
    }
    partOf[j] = u;
  }
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    const std::uint64_t b = (key(v) >> shift) - base;
    for (int u = 0; u < parts; ++u) {
      if (b == distinct[u]) {
        part[u][used[u]++] = v;
        break;
      }
    }
  }
  for (int j = 0; j < indexCount; ++j) {
    double* first = part[partOf[j]];
    const int size = used[partOf[j]];
    std::nth_element(first, first + rank[j], first + size, std::less<double>());
    out[j] = first[rank[j]];
  }
  return true;
}

// Where each wanted value of a curve lay in the last position read, to guess where it lies in
// the next: a curve moves little from one position to the next, so most positions find each
// value inside a narrow band around the guess, and one pass over their values finds all three.
struct CurveGuess {
  static constexpr int kValues = 3;
  double value[kValues] = {};  // the last position's values
  double step[kValues] = {};   // how far each moved from the position before
  double half[kValues] = {};   // half the width of the band to look in
  int point = -2;              // the last position read

  // Values a band should hold: a guess misses the wanted rank by about the square root of the
  // values (the sampling error of a percentile), so the bands are that wide in values.
  const int fewest;
  const int most;

  explicit CurveGuess(int count)
      : fewest(std::max(4, static_cast<int>(0.32 * std::sqrt(static_cast<double>(count))))), most(4 * fewest) {}

  // Takes the values read at `at` (inBand: how many values each band held, -1 where the band
  // missed its value, `capacity` where it overflowed, 0 when the bands were not read) and sets
  // the bands of the next position: around where each value would be if it moved as far again,
  // as wide as keeps the values each band should hold.
  void Follow(int at, const double* read, const int* inBand, int capacity) {
    constexpr double kFirstHalf = 0.01;  // of the spread of the three values
    const bool next = point == at - 1;
    const double spread = std::max({read[0], read[1], read[2]}) - std::min({read[0], read[1], read[2]});
    for (int k = 0; k < kValues; ++k) {
      step[k] = next ? read[k] - value[k] : 0;
      if (!next || !(half[k] > 0))
        half[k] = spread * kFirstHalf;
      else if (inBand[k] < 0)
        half[k] *= 3;
      else if (inBand[k] > most || inBand[k] >= capacity)
        half[k] *= 0.7;
      else if (inBand[k] < fewest)
        half[k] *= 1.5;
      half[k] = std::max(half[k], std::fabs(read[k]) * 0x1p-40);
      value[k] = read[k];
    }
    point = at;
  }
};


// Copies position p's value of every iteration from the store (blocks of kMonteCarloLanes
// iterations, a position's values of a block in one line; see MonteCarloRun::m_equityStore)
// into `column`. The lines lie a block apart, farther than the processor looks ahead by itself.
void GatherColumn(const double* store, std::size_t positions, std::size_t iterations, std::size_t p,
                  double* column) {
  constexpr std::size_t kLanes = kMonteCarloLanes;
  constexpr std::size_t kAhead = 16;  // blocks
  const std::size_t blocks = (iterations + kLanes - 1) / kLanes;
  const std::size_t blockValues = positions * kLanes;
  const double* line = store + p * kLanes;
  for (std::size_t b = 0; b < blocks; ++b, line += blockValues) {
    if (b + kAhead < blocks) __builtin_prefetch(line + kAhead * blockValues);
    const std::size_t first = b * kLanes;
    if (iterations - first >= kLanes)
      std::memcpy(column + first, line, kLanes * sizeof(double));
    else
      std::memcpy(column + first, line, (iterations - first) * sizeof(double));
  }
}

// Reads the values of ascending ranks `ranks` (three) when each lies within its band [low[k],
// high[k]]: one pass counts the values below each band and gathers those inside it into
// `scratch` (room for three times `capacity` values), and a selection among the few gathered
// finds each. `inBand` receives how many values each band held (-1 where the band missed its
// value, `capacity` where it overflowed). False when a rank lies outside its band, a band holds
// `capacity` values or more, the values hold a NaN, or a value read is a zero of either sign:
// equal values other than zeros have equal bits, so that any selection reads the same bits, and
// ReadSelectedValues or SelectIndices decide the others.
bool ReadWithinBands(const double* values, std::size_t groupStride, int count, const int* ranks, const double* low,
                     const double* high, double* scratch, int capacity, double* out, int* inBand) {
  constexpr int kBands = BandScan::kBands;
  BandScan scan{low, high, {scratch, scratch + capacity, scratch + 2 * static_cast<std::size_t>(capacity)}, capacity,
                groupStride};
  const int from = scan.ScanWide(values, count);
  scan.ScanNarrow(values, from, count);
  if (scan.odd) return false;
  bool all = true;
  for (int k = 0; k < kBands; ++k) {
    const std::int64_t r = ranks[k] - scan.below[k];
    const bool hit = r >= 0 && r < scan.used[k] && scan.used[k] < capacity;
    inBand[k] = hit ? scan.used[k] : scan.used[k] >= capacity ? capacity : -1;
    all &= hit;
  }
  if (!all) return false;
  for (int k = 0; k < kBands; ++k) {
    double* const part = scan.part[k];
    const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(ranks[k] - scan.below[k]);
    std::nth_element(part, part + r, part + scan.used[k], std::less<double>());
    out[k] = part[r];
    if (out[k] == 0) return false;
  }
  return true;
}

// Sort direction of each statistic: true for descending (read high for favourable values).
constexpr std::array<bool, kMcStatisticCount> kDescending = {
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  false, false, true,  true,
    true,  false, false, false, false, true,  true,  true,  false};

void ReadStatistics(const PerfStats& s, double* out, std::size_t stride) {
  const double values[kMcStatisticCount] = {
      s.m_netProfit,          s.m_finalEquity,        s.m_returnPct,
      s.m_profitFactor,       s.m_largestWin,         s.m_largestWinPct,
      s.m_averageWin,         s.m_averageWinPct,      s.m_largestLoss,
      s.m_largestLossPct,     s.m_averageLoss,        s.m_averageLossPct,
      s.m_winLossRatio,       s.m_winLossRatioPct,    s.m_averageTrade,
      s.m_averageTradePct,    s.m_tradeStdDev,        s.m_tradeStdDevPct,
      double(s.m_maxSize),    double(s.m_minSize),    double(s.m_averageSize),
      s.m_maxDrawdown,        s.m_maxDrawdownPct,     s.m_averageDrawdown,
      s.m_averageDrawdownPct, s.m_returnDrawdownRatio, s.m_modifiedSharpe,
      double(s.m_maxConsecutiveWins), double(s.m_maxConsecutiveLosses)};
  for (int k = 0; k < kMcStatisticCount; ++k) out[static_cast<std::size_t>(k) * stride] = values[k];
}

// Equity after the K-th position with a non-zero size, or nothing when fewer are sized.
// `after` holds the equity after each position (afterCount values, afterStride apart).
bool EquityAfterSizedTrade(const MonteCarloPassView& view, const double* after, std::size_t afterStride, int afterCount,
                           int k, double& value) {
  if (k <= 0 || view.sizes == nullptr) return false;
  int seen = 0;
  const std::size_t stride = static_cast<std::size_t>(std::max(1, view.sizeStride));
  for (int j = 0; j < view.sizeCount; ++j) {
    if (view.sizes[static_cast<std::size_t>(j) * stride] == 0) continue;
    if (++seen < k) continue;
    value = (after != nullptr && j < afterCount) ? after[static_cast<std::size_t>(j) * afterStride] : 0.0;
    return true;
  }
  return false;
}

}  // namespace

int MonteCarloPercentileIndex(double x, int n) {
  if (n <= 0) return 0;
  const double raw = std::trunc(x * n / 100.0) - 1.0;
  if (!(raw >= 0)) return 0;  // also NaN
  if (raw >= n - 1) return n - 1;
  return static_cast<int>(raw);
}

struct MonteCarloRun::Worker {
  int index = 0;
  std::unique_ptr<MonteCarloCopy> copy;  // made only for the iterations the lanes leave to it
  std::unique_ptr<MonteCarloLaneWork> laneWork;
  std::int64_t claimed = -1;  // the first iteration of a block taken while the lanes were made
  std::int64_t fallCount = 0;
  std::int64_t riseCount = 0;
  std::int64_t done = 0;  // iterations whose results it wrote
  std::int64_t doneSideBySide = 0;  // of them, those the lanes ran
  bool failed = false;
  std::string error;
  std::thread thread;
};

MonteCarloRun::MonteCarloRun(const MonteCarloSubject& subject, const MonteCarloSettings& settings,
                             const std::atomic<std::int32_t>& cancel,
                             const MonteCarloOptions& options)
    : m_subject(subject),
      m_settings(settings),
      m_cancel(cancel),
      m_options(options),
      m_iterations(std::max<std::int32_t>(1, settings.iterations)),
      m_positions(std::max(0, subject.PositionCount())) {}

MonteCarloRun::~MonteCarloRun() {
  for (auto& w : m_workers)
    if (w->thread.joinable()) w->thread.join();
}

std::uint64_t MonteCarloRun::StoreBytes() const {
  const std::uint64_t lanes = kMonteCarloLanes;
  const std::uint64_t blocks = (static_cast<std::uint64_t>(m_iterations) + lanes - 1) / lanes;
  return MulSat(MulSat(blocks, static_cast<std::uint64_t>(m_positions)), lanes * sizeof(double));
}

int MonteCarloRun::BlockRows() const {
  // Iterations a worker takes at a time: enough that their places in the store fill whole
  // pages of their own (a quarter of a mebibyte or more), few enough that every worker stays
  // busy to the end; whole blocks of the store, so that the iterations run side by side.
  constexpr std::uint64_t kBlockBytes = 256 * 1024;
  constexpr std::uint64_t kLanes = kMonteCarloLanes;
  if (m_positions == 0) return 64;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(m_positions) * sizeof(double);
  const std::uint64_t rows = std::clamp<std::uint64_t>((kBlockBytes + rowBytes - 1) / rowBytes, 8, 64);
  return static_cast<int>((rows + kLanes - 1) / kLanes * kLanes);
}

int MonteCarloRun::WorkersForRounds(int workers) const {
  const int blocks = (m_iterations + BlockRows() - 1) / BlockRows();
  const int rounds = (blocks + workers - 1) / workers;
  return std::max(1, (blocks + rounds - 1) / rounds);
}

std::uint64_t MonteCarloRun::BytesNeeded(int workers) const {
  const std::uint64_t n = static_cast<std::uint64_t>(m_positions);
  const std::uint64_t iterations = static_cast<std::uint64_t>(m_iterations);
  const std::uint64_t storeBytes = StoreBytes();
  std::uint64_t bytes = storeBytes >= SIZE_MAX ? kByteLimit : platform::LargeBuffer::MappedBytes(storeBytes);
  bytes = AddSat(bytes, MulSat(MulSat(kMcStatisticCount, iterations), sizeof(double)));
  bytes = AddSat(bytes, MulSat(3 * (n + 1), sizeof(double)));
  if (m_options.sideBySide) bytes = AddSat(bytes, m_subject.LanesBytes());
  // A worker's copy and, in the merge, a position's values and one column of scratch.
  const std::uint64_t perWorker =
      AddSat(AddSat(m_subject.CopyBytes(), sizeof(Worker)), MulSat(MulSat(iterations, 2), sizeof(double)));
  return AddSat(bytes, MulSat(static_cast<std::uint64_t>(std::max(0, workers)), perWorker));
}

int MonteCarloRun::PlanWorkers() const {
  int workers = m_options.workers > 0 ? m_options.workers : platform::processorCount();
  workers = std::clamp(workers, 1, kMaxWorkers);
  workers = std::min(workers, m_iterations);
  const std::uint64_t budget = m_options.memoryBudget ? *m_options.memoryBudget
                                                      : platform::availableMemory();
  if (budget == 0 && !m_options.memoryBudget) return workers;  // the system does not say
  const std::uint64_t shared = BytesNeeded(0);
  if (shared >= budget) return 0;
  const std::uint64_t perWorker = BytesNeeded(1) - shared;
  const std::uint64_t fitting = perWorker == 0 ? workers : (budget - shared) / perWorker;
  return static_cast<int>(std::min<std::uint64_t>(workers, fitting));
}

MonteCarloOutcome MonteCarloRun::Execute() {
  MonteCarloOutcome outcome;
  m_runSeed = m_options.seed ? *m_options.seed : platform::osSeed();
  outcome.runSeed = m_runSeed;
  const auto fail = [&outcome](std::string why) {
    outcome.status = MonteCarloOutcome::kFailed;
    outcome.error = std::move(why);
  };

  m_stop.store(false);
  try {
    const int workers = PlanWorkers();
    outcome.workers = workers;
    outcome.bytesNeeded = BytesNeeded(std::max(workers, 1));
    if (workers == 0) {
      fail("not enough memory for " + std::to_string(outcome.bytesNeeded) + " bytes");
      return outcome;
    }

    const std::size_t iterations = static_cast<std::size_t>(m_iterations);
    const std::uint64_t storeBytes = StoreBytes();
    if (storeBytes >= kByteLimit || storeBytes >= SIZE_MAX) throw std::bad_alloc();
    m_equityStore = platform::LargeBuffer(static_cast<std::size_t>(storeBytes));
    m_results.reset(new double[kMcStatisticCount * iterations]);
    m_nextIteration.store(0);
    m_givenBack.clear();
    m_givenBack.reserve(static_cast<std::size_t>(workers));  // at most a block a worker
    m_givenBackNext.store(0);
    m_workers.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
      m_workers.push_back(std::make_unique<Worker>());
      m_workers.back()->index = w;
    }

    // Each worker first maps in its share of the store, in whole huge pages, in one call. On a
    // virtual machine, memory released moments before (by the last run, or another program) is
    // still backed by the host, which takes it back a few seconds later; the pass, taking the
    // store's pages one at a time over the whole run, lost that race and paid the host's price
    // for most of them, where taking them at once does not. The workers make their copies once
    // every share is mapped in: making a copy maps memory, which waits while other workers map
    // in their pages, and so kept workers waiting for a tenth of a run or more.
    //
    // The iterations side by side are made once for all workers, which then make no copy of
    // their own unless an iteration needs one.
    std::atomic<bool> started{false};
    std::atomic<int> populated{0};
    // The workers that run passes (the others only map in their share): where the iterations
    // run side by side, each worker's own work takes memory per position for eight iterations.
    // Whole, that was about four times a worker's share of the store with few iterations on many
    // positions (a hundred on a million), so a long list's work is kept light: its orders and a
    // window of positions, about an eighth of it, which lets every worker run. The work of all
    // of them together stays within half the store, so that the run adds at most about one and
    // a half times the store.
    int passWorkers = workers;
    bool lightWork = false;
    // The workers that shuffle the orders of their first iterations while the lanes are made,
    // each taking a block ahead: as few as take the blocks in as many rounds, and no more than
    // whose orders fit in half the store. Not where the work is asked to be whole: most of
    // those workers would give their blocks back.
    int aheadWorkers = 0;
    if (m_options.sideBySide && m_positions > 0 && m_options.lightWork.value_or(true)) {
      if (const std::uint64_t ahead = m_subject.LanesAheadBytes(); ahead > 0) {
        aheadWorkers = static_cast<int>(std::min<std::uint64_t>(WorkersForRounds(workers), StoreBytes() / 2 / ahead));
      }
    }
    const auto arrivePopulated = [&populated, workers](int count) {
      if (populated.fetch_add(count) + count >= workers) populated.notify_all();
      for (int c = populated.load(); c < workers; c = populated.load()) populated.wait(c);
    };
    std::atomic<bool> lanesMade{false};
    std::atomic<int> aheadDone{0};
    const auto body = [this, workers, aheadWorkers, &started, &lanesMade, &aheadDone, &passWorkers, &lightWork,
                       &arrivePopulated](Worker& worker) {
      started.wait(false);
      const auto fault = [&worker](std::string why) {
        worker.failed = true;
        worker.error = std::move(why);
      };
      const auto guarded = [&fault](auto step) {
        try {
          step();
        } catch (const std::exception& e) {
          fault(e.what());
        } catch (...) {
          fault("unknown exception");
        }
      };
      const auto going = [this, &worker] { return !worker.failed && !m_stop.load() && m_cancel.load() == 0; };
      if (going()) guarded([&] { PopulateShare(worker.index, workers); });
      arrivePopulated(1);
      // The shuffles of a long list take a worker about as long as the rest of its iterations'
      // work: the first ones are done while the lanes are made, when the workers would wait.
      if (worker.index < aheadWorkers && going()) guarded([&] { ShuffleAhead(worker); });
      aheadDone.fetch_add(1);
      aheadDone.notify_all();
      lanesMade.wait(false);
      // Every worker makes its own copy (or work for the lanes) at once: made one after another,
      // they kept the last worker waiting for about an eighth of a run on eight processors. A
      // worker that took a block ahead and runs passes runs it, on the lanes or on its copy.
      if (worker.index < passWorkers && going()) guarded([&] {
        if (m_lanes) {
          if (!worker.laneWork) worker.laneWork = std::make_unique<MonteCarloLaneWork>();
          worker.laneWork->light = lightWork;
          // The fall and rise tests read the equity after the K-th sized position.
          worker.laneWork->sizedWanted = std::max(m_settings.fallTestOn ? m_settings.fallTrades : 0,
                                                  m_settings.riseTestOn ? m_settings.riseTrades : 0);
        } else {
          worker.laneWork.reset();  // orders shuffled ahead: the copy shuffles its own
          worker.copy = m_subject.MakeCopy();
        }
      });
      if ((worker.copy || worker.laneWork) && going()) guarded([&] { RunBlocks(worker); });
      if (worker.failed) m_stop.store(true);
      // The copy is large and no longer needed; release it before the merge allocates.
      worker.copy.reset();
      worker.laneWork.reset();
    };

    struct Joiner {
      std::vector<std::unique_ptr<Worker>>& workers;
      std::atomic<bool>& started;
      std::atomic<bool>& lanesMade;
      ~Joiner() {
        Release(started);
        Release(lanesMade);
        for (auto& w : workers)
          if (w->thread.joinable()) w->thread.join();
      }
      static void Release(std::atomic<bool>& flag) {
        flag.store(true);
        flag.notify_all();
      }
    };
    const auto makeLanes = [&] {
      if (!m_options.sideBySide || m_positions == 0 || m_stop.load() || m_cancel.load() != 0) return;
      try {
        m_lanes = m_subject.MakeLanes();
      } catch (const std::exception&) {
        m_lanes.reset();  // the workers' copies run every iteration
      }
      if (!m_lanes) return;
      // Small work costs little to write whatever the iterations: only large work is weighed, and
      // kept light (a window of positions beside the orders), so that every worker fits.
      constexpr std::uint64_t kSmallWork = std::uint64_t{16} << 20;
      lightWork = m_options.lightWork.value_or(m_lanes->WorkBytes(false) > kSmallWork);
      const std::uint64_t work = m_lanes->WorkBytes(lightWork);
      if (work > kSmallWork) {
        passWorkers = static_cast<int>(std::clamp<std::uint64_t>(StoreBytes() / 2 / work, 1, static_cast<std::uint64_t>(workers)));
        // Each worker more than take the blocks in as many rounds only writes its work.
        passWorkers = WorkersForRounds(passWorkers);
      }
    };
    // The lanes are made while the workers map in the store: both are mostly first writes of
    // fresh memory, and the lanes are small beside the store. The workers wait for them before
    // they take any iteration.
    {
      Joiner joiner{m_workers, started, lanesMade};
      int running = 0;
      try {
        for (auto& worker : m_workers) {
          Worker* raw = worker.get();
          worker->thread = std::thread([&body, raw] { body(*raw); });
          ++running;
        }
      } catch (const std::exception& e) {
        // A thread that could not be started fails the run; the ones already running stop
        // at their next iteration and are joined before anything is released, and no longer
        // wait for the shares of those that did not start.
        m_stop.store(true);
        if (populated.fetch_add(workers - running) + (workers - running) >= workers) populated.notify_all();
        fail(std::string("cannot start a worker: ") + e.what());
      }
      Joiner::Release(started);
      makeLanes();
      // A block taken ahead by a worker that runs no passes (where the lanes' work leaves room
      // for fewer) goes to those that do, which take the blocks given back before any other.
      for (int done = aheadDone.load(); done < running; done = aheadDone.load()) aheadDone.wait(done);
      for (auto& worker : m_workers) {
        if (worker->index < passWorkers || worker->claimed < 0) continue;
        m_givenBack.push_back(std::exchange(worker->claimed, -1));
        worker->laneWork.reset();
      }
      Joiner::Release(lanesMade);
    }
    outcome.passWorkers = passWorkers;
    for (const auto& w : m_workers)
      if (w->failed && outcome.error.empty()) fail(w->error);
    // Only a run whose every iteration wrote its results is merged: a worker that saw a Cancel
    // stops where it is, also where the Cancel is taken back before the run ends.
    std::int64_t done = 0;
    for (const auto& w : m_workers) {
      done += w->done;
      outcome.laneIterations += w->doneSideBySide;
    }
    if (outcome.error.empty()) {
      if (m_cancel.load() != 0 || done != m_iterations) {
        outcome.status = MonteCarloOutcome::kCancelled;
      } else {
        Merge(outcome, workers);
        outcome.status = MonteCarloOutcome::kDone;
      }
    }
  } catch (const std::bad_alloc&) {
    m_stop.store(true);
    fail("out of memory");
  } catch (const std::exception& e) {
    m_stop.store(true);
    fail(e.what());
  }

  for (auto& w : m_workers)
    if (w->thread.joinable()) w->thread.join();
  m_workers.clear();
  m_lanes.reset();
  m_equityStore = platform::LargeBuffer();
  m_results.reset();
  if (outcome.status != MonteCarloOutcome::kDone) {
    outcome.highEquity.clear();
    outcome.lowEquity.clear();
    outcome.medianEquity.clear();
  }
  return outcome;
}

void MonteCarloRun::PopulateShare(int worker, int workers) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = m_equityStore.size();
  if (bytes == 0 || workers < 1) return;
  const std::size_t pages = (bytes + kHugePage - 1) / kHugePage;
  const std::size_t share = (pages + static_cast<std::size_t>(workers) - 1) / static_cast<std::size_t>(workers);
  const std::size_t first = std::min(bytes, share * static_cast<std::size_t>(worker) * kHugePage);
  const std::size_t last = std::min(bytes, share * static_cast<std::size_t>(worker + 1) * kHugePage);
  if (last <= first) return;
  // On huge pages, by a write into each: the lanes, made meanwhile, start threads and map
  // memory, which a call that maps in the pages all at once keeps waiting until it ends.
  if (m_equityStore.hugePages())
    platform::TouchHugePages(m_equityStore.as<char>() + first, last - first);
  else
    platform::PopulatePages(m_equityStore.as<char>() + first, last - first);
}

void MonteCarloRun::SeedLanes(platform::RandomSource* rngs, std::int64_t first, int taken) const {
  // The spare lanes of a group cut short draw what its first iteration draws.
  for (int l = 0; l < kMonteCarloLanes; ++l)
    rngs[l].seed(platform::deriveSeed(m_runSeed, static_cast<std::uint64_t>(l < taken ? first + l : first)));
}

void MonteCarloRun::ShuffleAhead(Worker& worker) {
  const std::int64_t first = m_nextIteration.fetch_add(BlockRows());
  if (first >= m_iterations) return;
  worker.claimed = first;
  std::vector<platform::RandomSource> rngs(kMonteCarloLanes, platform::RandomSource(0));
  SeedLanes(rngs.data(), first, static_cast<int>(std::min<std::int64_t>(kMonteCarloLanes, m_iterations - first)));
  auto work = std::make_unique<MonteCarloLaneWork>();
  if (m_subject.ShuffleLanesAhead(*work, rngs.data())) worker.laneWork = std::move(work);
}

bool MonteCarloLaneWork::Look(std::size_t done, std::size_t total) {
  if (atLook != nullptr && *atLook) (*atLook)();
  if ((cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0) ||
      (stop != nullptr && stop->load(std::memory_order_relaxed))) {
    stopped = true;
    return false;
  }
  if (partsDone != nullptr && total > 0) {
    const std::int64_t parts = static_cast<std::int64_t>(static_cast<std::uint64_t>(taken) * kMonteCarloParts *
                                                         std::min(done, total) / total);
    if (parts > partsGiven) {
      partsDone->fetch_add(parts - partsGiven, std::memory_order_relaxed);
      partsGiven = parts;
    }
  }
  return true;
}

void MonteCarloRun::RunBlocks(Worker& worker) {
  const std::size_t n = static_cast<std::size_t>(m_positions);
  const std::size_t iterations = static_cast<std::size_t>(m_iterations);
  constexpr int kLanes = kMonteCarloLanes;
  double* const store = m_equityStore.as<double>();
  const int blockSize = BlockRows();
  const double e0 = m_settings.startingEquity;
  platform::RandomSource rng(0);
  std::vector<platform::RandomSource> laneRngs(m_lanes ? kMonteCarloLanes : 0, platform::RandomSource(0));
  // Lanes that run none of their iterations twice running (every lane falling below zero, say)
  // leave the rest of the worker's iterations to its copy.
  int refused = m_lanes && worker.laneWork ? 0 : 2;
  if (worker.laneWork) {
    worker.laneWork->cancel = &m_cancel;
    worker.laneWork->stop = &m_stop;
    worker.laneWork->partsDone = m_options.partsDone;
    worker.laneWork->atLook = &m_options.atLaneLook;
  }

  // Iteration i's place in the store: its values from there, kLanes apart.
  const auto slotOf = [&](int i) {
    return n > 0 ? store + static_cast<std::size_t>(i / kLanes) * n * kLanes + static_cast<std::size_t>(i % kLanes)
                 : nullptr;
  };
  // What the run keeps of iteration i's pass, whose curve is in its slot when `written`.
  const auto take = [&](int i, const MonteCarloPassView& view, double* slot, bool written) {
    const double* const after = written ? slot : view.equity == nullptr ? nullptr : view.equity + 1;
    const std::size_t afterStride = written ? kLanes : 1;
    const int afterCount = written ? static_cast<int>(n) : std::max(0, view.equityCount - 1);

    double v = 0;
    if (m_settings.fallTestOn && n > 0 &&
        EquityAfterSizedTrade(view, after, afterStride, afterCount, m_settings.fallTrades, v)) {
      const double drop = e0 > 0 ? (e0 - v) * 100 / e0 : 0;
      if (drop >= m_settings.fallPercent) ++worker.fallCount;
    }
    if (m_settings.riseTestOn && n > 0 &&
        EquityAfterSizedTrade(view, after, afterStride, afterCount, m_settings.riseTrades, v)) {
      const double rise = e0 > 0 ? (v - e0) * 100 / e0 : 0;
      if (rise >= m_settings.risePercent) ++worker.riseCount;
    }

    double* stats = m_results.get() + i;
    if (view.stats != nullptr)
      ReadStatistics(*view.stats, stats, iterations);
    else
      for (int k = 0; k < kMcStatisticCount; ++k) stats[static_cast<std::size_t>(k) * iterations] = 0;

    if (n > 0 && !written) {
      const std::size_t have =
          view.equity == nullptr ? 0 : std::min<std::size_t>(n, std::max(0, view.equityCount - 1));
      for (std::size_t p = 0; p < n; ++p) slot[p * kLanes] = p < have ? view.equity[1 + p] : 0.0;
    }
  };
  const auto runOne = [&](int i) {
    if (!worker.copy) worker.copy = m_subject.MakeCopy();
    MonteCarloCopy& copy = *worker.copy;
    rng.seed(platform::deriveSeed(m_runSeed, static_cast<std::uint64_t>(i)));
    copy.Randomize(rng);
    // The copy may write its curve straight into the iteration's slot.
    double* const slot = slotOf(i);
    bool written = false;
    if (slot != nullptr)
      written = copy.RunPassInto(slot, kLanes);
    else
      copy.RunPass();
    take(i, copy.Results(), slot, written);
  };

  const auto takeBlock = [&] {
    const std::size_t k = m_givenBackNext.fetch_add(1);
    return k < m_givenBack.size() ? m_givenBack[k] : m_nextIteration.fetch_add(blockSize);
  };
  // The block taken ahead first: the first run of the lanes finds its orders shuffled.
  for (std::int64_t first = std::exchange(worker.claimed, -1);; first = -1) {
    if (first < 0) first = takeBlock();
    if (first >= m_iterations) return;
    const int begin = static_cast<int>(first);
    const int end = static_cast<int>(std::min<std::int64_t>(first + blockSize, m_iterations));
    for (int i = begin; i < end;) {
      if (m_cancel.load(std::memory_order_relaxed) != 0 || m_stop.load(std::memory_order_relaxed))
        return;  // nothing is merged after a stop
      if (refused < 2) {
        // The blocks start on whole blocks of the store, so that the lanes fill one. The last
        // iterations of a run take lanes too, the spare ones writing places of the last block
        // that no iteration owns: that costs less than a copy made for them.
        const int taken = std::min(kLanes, end - i);
        SeedLanes(laneRngs.data(), i, taken);
        worker.laneWork->taken = taken;
        const unsigned ran = m_lanes->Run(*worker.laneWork, laneRngs.data(), slotOf(i));
        if (worker.laneWork->stopped) return;  // its group unfinished: nothing is merged after a stop
        refused = (ran & ((1u << taken) - 1)) != 0 ? 0 : refused + 1;
        // The iterations the lanes left run on the copy, the group taken whole either way: the
        // next group starts a block of its own.
        for (int l = 0; l < taken; ++l) {
          if (ran >> l & 1u) {
            take(i + l, m_lanes->Results(*worker.laneWork, l), slotOf(i + l), true);
            ++worker.doneSideBySide;
          } else {
            runOne(i + l);
          }
        }
        i += taken;
        worker.done += taken;
        if (m_options.iterationsDone) m_options.iterationsDone->fetch_add(taken, std::memory_order_relaxed);
        // The group's share, counted while it ran, is now in the iterations.
        if (m_options.partsDone)
          m_options.partsDone->fetch_sub(std::exchange(worker.laneWork->partsGiven, 0), std::memory_order_relaxed);
        continue;
      }
      runOne(i);
      ++i;
      ++worker.done;
      if (m_options.iterationsDone) m_options.iterationsDone->fetch_add(1, std::memory_order_relaxed);
    }
  }
}

void MonteCarloRun::Merge(MonteCarloOutcome& outcome, int workers) {
  const int count = m_iterations;
  const std::size_t iterations = static_cast<std::size_t>(count);
  const double c = m_settings.confidence;

  std::int64_t falls = 0, rises = 0;
  for (const auto& w : m_workers) {
    falls += w->fallCount;
    rises += w->riseCount;
  }
  if (m_settings.fallTestOn) outcome.fallProbability = static_cast<double>(falls) * 100 / count;
  if (m_settings.riseTestOn) outcome.riseProbability = static_cast<double>(rises) * 100 / count;

  const int lowIdx = MonteCarloPercentileIndex(c, count);
  const int highIdx = MonteCarloPercentileIndex(100 - c, count);
  const int medianIdx = MonteCarloPercentileIndex(50, count);
  int wanted[3] = {lowIdx, highIdx, medianIdx};
  std::sort(wanted, wanted + 3);
  const std::size_t points = static_cast<std::size_t>(m_positions) + 1;
  if (m_positions > 0) {
    // A million points' curves on huge pages, a few page faults where there were thousands, each
    // taken by one of the merge's threads: on a virtual machine their first write costs more
    // than filling them.
    std::vector<double>* const curves[] = {&outcome.highEquity, &outcome.lowEquity, &outcome.medianEquity};
    for (std::vector<double>* curve : curves) platform::ReserveOnHugePages(*curve, points);
    constexpr std::size_t kPageValues = (std::size_t{2} << 20) / sizeof(double);
    const std::size_t pages = (points + kPageValues - 1) / kPageValues;
    platform::InChunks(3 * pages, workers, [&](std::size_t first, std::size_t last) {
      for (std::size_t page = first; page < last; ++page) {
        const std::size_t from = page % pages * kPageValues;
        platform::TouchHugePages(curves[page / pages]->data() + from,
                                 std::min(kPageValues, points - from) * sizeof(double));
      }
    });
    for (std::vector<double>* curve : curves) curve->resize(points);
    outcome.highEquity[0] = outcome.lowEquity[0] = outcome.medianEquity[0] = m_settings.firstEquity;
  }

  // Result arrays: the confidence index everywhere, the level indices for four of them.
  int levelIdx[16];
  for (int k = 0; k < 16; ++k) levelIdx[k] = MonteCarloPercentileIndex(kMonteCarloLevels[k], count);
  const int confIdx = MonteCarloPercentileIndex(c, count);
  const auto isLevelArray = [](int s) {
    return s == kMcReturnPct || s == kMcMaxDrawdownPct || s == kMcReturnDrawdownRatio ||
           s == kMcModifiedSharpe;
  };
  const auto selectStatistic = [&](int s) {
    double* a = m_results.get() + static_cast<std::size_t>(s) * iterations;
    int indices[17];
    int indexCount = 0;
    indices[indexCount++] = confIdx;
    if (isLevelArray(s))
      for (int k = 0; k < 16; ++k) indices[indexCount++] = levelIdx[k];
    std::sort(indices, indices + indexCount);
    if (kDescending[s])
      SelectIndices(a, count, indices, indexCount, std::greater<double>());
    else
      SelectIndices(a, count, indices, indexCount, std::less<double>());
    outcome.results[s] = a[confIdx];
    for (int k = 0; k < 16; ++k) {
      const double v = a[levelIdx[k]];
      if (s == kMcReturnPct) outcome.levelReturnPct[k] = v;
      if (s == kMcMaxDrawdownPct) outcome.levelMaxDDPct[k] = v;
      if (s == kMcReturnDrawdownRatio) outcome.levelReturnDD[k] = v;
      if (s == kMcModifiedSharpe) outcome.levelModSharpe[k] = v;
    }
  };

  // Positions and statistics are independent: the merge runs on as many threads as the workers
  // had, each taking runs of tiles of positions in turn with its own scratch (a position's
  // values, where it reads them other than in place, and room for the bands, or the wires of
  // eight short columns), then statistics.
  const int tiles = (m_positions + kMergeTile - 1) / kMergeTile;
  const int threads = std::max(1, std::min(workers, tiles + kMcStatisticCount));
  const double* const store = m_equityStore.as<double>();
  const std::size_t positions = static_cast<std::size_t>(m_positions);
  std::vector<std::unique_ptr<double[]>> scratch(static_cast<std::size_t>(threads));
  if (tiles > 0)
    for (auto& buffer : scratch) buffer.reset(new double[2 * iterations]);
  // Each thread takes runs of tiles one after another, so that the guess made at one tile's
  // last position holds for the next tile's first: taken a tile at a time, the first position
  // of every tile read its values without bands. The runs shrink with the tiles left (half of
  // them shared among the threads), so that the threads still finish together.
  std::atomic<int> nextTile{0};
  std::atomic<int> nextStatistic{0};
  // Ascending ranks of the wanted values, for the reads within bands; the bands need a long
  // enough column to pay, and room in the scratch column for three of them.
  constexpr int kBandedMin = 256;
  const int ascending[3] = {count - 1 - wanted[0], count - 1 - wanted[1], count - 1 - wanted[2]};
  const int bandRoom = count / 3;
  // Columns too short for the bands go eight positions at a time through sorted runs; each
  // thread has its wires.
  static_assert(kBandedMin <= ShortColumns::kMostWires);
  static_assert(CurveGuess::kValues == BandScan::kBands);
  std::optional<ShortColumns> shortColumns;
  ShortColumns::Wires wires;
  if (count < kBandedMin && tiles > 0) {
    shortColumns.emplace(count, ascending);
    wires = shortColumns->MakeWires(threads);
  }
  const auto mergeTiles = [&](double* buffer, double* ownWires) {
    CurveGuess guess(count);
    double* const spare = buffer + iterations;
    const auto writePoint = [&](int point, const double* read) {
      const auto at = [&](int idx) { return read[std::find(wanted, wanted + 3, idx) - wanted]; };
      const std::size_t curvePoint = static_cast<std::size_t>(point) + 1;
      outcome.lowEquity[curvePoint] = at(lowIdx);
      outcome.highEquity[curvePoint] = at(highIdx);
      outcome.medianEquity[curvePoint] = at(medianIdx);
    };
    // One position by itself: within bands where the guess holds, else a selection of its
    // values gathered.
    const auto mergePoint = [&](int point) {
      double* const a = buffer;
      double read[3];
      int inBand[3] = {};
      bool banded = false;
      if (guess.point == point - 1 && count >= kBandedMin) {
        double low[3], high[3];
        for (int k = 0; k < 3; ++k) {
          const double centre = guess.value[k] + guess.step[k];
          low[k] = centre - guess.half[k];
          high[k] = centre + guess.half[k];
        }
        // Read in place, where the values lie, a line of eight iterations a block apart.
        banded = ReadWithinBands(store + static_cast<std::size_t>(point) * kMonteCarloLanes,
                                 positions * kMonteCarloLanes, count, ascending, low, high, spare, bandRoom, read,
                                 inBand);
      }
      if (!banded) GatherColumn(store, positions, iterations, static_cast<std::size_t>(point), a);
      if (!banded && !ReadSelectedValues(a, count, wanted, 3, std::greater<double>(), spare, read)) {
        SelectIndices(a, count, wanted, 3, std::greater<double>());
        for (int k = 0; k < 3; ++k) read[k] = a[wanted[k]];
      }
      guess.Follow(point, read, inBand, bandRoom);
      writePoint(point, read);
    };
    for (int tile = 0, last = 0;; ++tile) {
      if (tile >= last) {
        int first = nextTile.load();
        int run = 0;
        do {
          if (first >= tiles) break;
          run = std::max(1, (tiles - first) / (2 * threads));
        } while (!nextTile.compare_exchange_weak(first, first + run));
        if (run == 0) break;
        tile = first;
        last = first + run;
      }
      const int p0 = tile * kMergeTile;
      const int width = std::min(kMergeTile, m_positions - p0);
      int j = 0;
      if (shortColumns) {
        // Eight positions at a time; eight of which one holds a NaN or a zero, one by one.
        constexpr int kLanes = kMonteCarloLanes;
        double eight[ShortColumns::kRanks][kLanes];
        for (; j + kLanes <= width; j += kLanes) {
          if (!montecarlomerge::ReadEightShortColumns(store, positions, static_cast<std::size_t>(p0 + j), *shortColumns, ownWires,
                                     eight)) {
            for (int l = 0; l < kLanes; ++l) mergePoint(p0 + j + l);
            continue;
          }
          for (int l = 0; l < kLanes; ++l) {
            const double read[3] = {eight[0][l], eight[1][l], eight[2][l]};
            writePoint(p0 + j + l, read);
          }
        }
      }
      for (; j < width; ++j) mergePoint(p0 + j);
    }
    for (;;) {
      const int s = nextStatistic.fetch_add(1);
      if (s >= kMcStatisticCount) return;
      selectStatistic(s);
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < threads; ++t)
      helpers.emplace_back(mergeTiles, scratch[static_cast<std::size_t>(t)].get(),
                           shortColumns ? wires.get() + static_cast<std::size_t>(t) * shortColumns->Stride() : nullptr);
  } catch (...) {
    // Without more threads, the work is shared among those that did start.
  }
  mergeTiles(scratch[0].get(), wires.get());
  for (auto& h : helpers) h.join();
}

void StartMonteCarloDriver(platform::Event& done, std::function<void()> body,
                           std::function<void()> failed) {
  try {
    std::thread([&done, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // whatever the body captured goes before the waiter wakes
      done.set();
    }).detach();
  } catch (const std::exception&) {
    failed();
    done.set();
  }
}
