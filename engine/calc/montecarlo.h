#pragma once
// Monte Carlo analysis: the equity pass repeated N times on randomised trade orders, read at
// percentiles.
//
// The run is generic over the object that is copied and re-run (a market system, a portfolio):
// that object is seen through MonteCarloSubject and its worker copies through MonteCarloCopy.
// MonteCarloRun owns everything a run allocates: it checks the memory the run needs before it
// allocates anything, starts the workers (one per logical processor, at most 512, fewer when
// memory is short or there are fewer iterations), which take contiguous blocks of iterations
// in turn until none is left, and merges their results by selection. Taking blocks in turn
// rather than one fixed share each keeps every processor busy to the end when some workers
// are slowed down (other programs, slower cores).
//
// Every iteration starts from the master's order and draws from its own generator, seeded from
// the run seed and the iteration number, so a run seed gives bit-identical results whatever the
// number of workers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/sequence.h"
#include "platform/event.h"
#include "platform/largebuffer.h"
#include "platform/random.h"

class MarketSystem;
enum class MonteCarloError;
class PerfStats;

// What one pass of a copy leaves for the run to read. The pointers stay valid until the copy
// is randomised again.
struct MonteCarloPassView {
  const double* equity = nullptr;       // [0] start, [p + 1] after the exit of position p
  std::int32_t equityCount = 0;         // points of the last pass that `equity` holds
  const std::int32_t* sizes = nullptr;  // size of each position, sizeStride apart
  std::int32_t sizeCount = 0;
  const PerfStats* stats = nullptr;     // statistics of all trades of the pass
  std::int32_t sizeStride = 1;
};

// Iterations a copy may run side by side, one in each of eight lanes (one AVX-512 register, two
// AVX2 registers, four SSE registers or eight scalars: the vector path the dispatch takes).
inline constexpr int kMonteCarloLanes = 8;

// One worker's private copy of the object under analysis.
class MonteCarloCopy {
 public:
  virtual ~MonteCarloCopy() = default;
  // Puts the master's order back and randomises it with this iteration's generator.
  virtual void Randomize(platform::RandomSource& rng) = 0;
  // One complete equity pass with its statistics on the current order.
  virtual void RunPass() = 0;
  // RunPass, which may write the equity after each position (n values, `stride` apart)
  // straight into `equityAfter` rather than into the copy's own curve: true when it did.
  virtual bool RunPassInto(double* equityAfter, std::size_t stride) {
    (void)equityAfter;
    (void)stride;
    RunPass();
    return false;
  }
  virtual MonteCarloPassView Results() const = 0;
};

struct MonteCarloLaneWork;

// kMonteCarloLanes iterations side by side, for all the workers of a run: made once before they
// start, then only read, by several workers at the same time, each with its own work.
class MonteCarloLanes {
 public:
  virtual ~MonteCarloLanes() = default;
  // Iteration l randomised with rngs[l], as a copy's Randomize would, and its pass run, writing
  // its equity after position p at block[p * kMonteCarloLanes + l]. Gives the mask of the
  // iterations it ran, whose results Results(work, l) gives until the next call with that work;
  // the caller runs the others one at a time on a copy (an equity below zero, say, takes the
  // general pass).
  virtual unsigned Run(MonteCarloLaneWork& work, platform::RandomSource* rngs, double* block) const = 0;
  virtual MonteCarloPassView Results(const MonteCarloLaneWork& work, int lane) const = 0;
  // Bytes of one worker's work: with `light`, a long list's work as MonteCarloLaneWork::light
  // keeps it.
  virtual std::uint64_t WorkBytes(bool light) const = 0;
};

// The object under analysis, as the run sees it.
class MonteCarloSubject {
 public:
  virtual ~MonteCarloSubject() = default;
  // Positions of the master's order (n): the per-position equity arrays and the curves.
  virtual int PositionCount() const = 0;
  // Bytes one copy holds while it runs, for the memory check made before anything is allocated.
  virtual std::uint64_t CopyBytes() const = 0;
  // A private copy for one worker. Called on the workers' threads, several at the same time,
  // while the master is left unchanged: a copy only reads the master, and the workers' passes
  // already run side by side on their copies.
  virtual std::unique_ptr<MonteCarloCopy> MakeCopy() const = 0;
  // The subject's iterations side by side, or null where its settings or the processor need more
  // than they cover; a worker then makes a copy only for the iterations they leave to it.
  virtual std::unique_ptr<MonteCarloLanes> MakeLanes() const { return nullptr; }
  // Bytes MakeLanes holds while the run lasts (a worker's own work is in CopyBytes).
  virtual std::uint64_t LanesBytes() const { return 0; }
  // Where the settings let the iterations run side by side, the lanes' orders of the iterations
  // that `rngs` seed, shuffled into `work` as MonteCarloLanes::Run shuffles them (with
  // work.shuffledAhead set): done by a worker while the lanes are being made. False, with nothing
  // done, elsewhere. Called on the workers' threads, several at the same time.
  virtual bool ShuffleLanesAhead(MonteCarloLaneWork& work, platform::RandomSource* rngs) const {
    (void)work;
    (void)rngs;
    return false;
  }
  // Bytes ShuffleLanesAhead takes in a work.
  virtual std::uint64_t LanesAheadBytes() const { return 0; }
};

// The settings of one run, taken from the master's analysis when the run starts.
struct MonteCarloSettings {
  std::int32_t iterations = 500;  // N; values below 1 run one iteration
  double confidence = 95;         // c, percent
  std::int32_t fallTestOn = 0;
  double fallPercent = 0;
  std::int32_t fallTrades = 0;
  std::int32_t riseTestOn = 0;
  double risePercent = 0;
  std::int32_t riseTrades = 0;
  double startingEquity = 0;      // base of the fall and rise tests
  double firstEquity = 0;         // element 0 of the percentile curves
};

// Settings a user never sees: tests, benchmarks and hidden settings give them.
struct MonteCarloOptions {
  std::optional<std::uint64_t> seed;          // run seed; from the operating system when absent
  int workers = 0;                            // 0: one per logical processor
  std::optional<std::uint64_t> memoryBudget;  // bytes; the memory available when absent
  bool sideBySide = true;                     // false: every iteration on its own copy (no MakeLanes)
  std::optional<bool> lightWork;              // side by side, a light work (or not); by its size when absent
  // Raised by the iterations as the workers write their results (not reset by the run).
  std::atomic<std::int64_t>* iterationsDone = nullptr;
  // The share of the groups of iterations side by side still under way, in kMonteCarloParts of an
  // iteration: raised as their passes go and taken back as iterationsDone counts them, so that
  // iterationsDone + partsDone / kMonteCarloParts moves while a long group runs.
  std::atomic<std::int64_t>* partsDone = nullptr;
  // Called where the passes of the iterations side by side look at the cancel flag, just before
  // they look: tests raise a Cancel in the middle of a group through it.
  std::function<void()> atLaneLook;
};

// Parts of an iteration that MonteCarloOptions::partsDone counts.
inline constexpr std::int64_t kMonteCarloParts = 1024;

// The 29 per-iteration statistics, in the order of the results of Analysis.
enum MonteCarloStatistic : int {
  kMcNetProfit,
  kMcFinalEquity,
  kMcReturnPct,
  kMcProfitFactor,
  kMcLargestWin,
  kMcLargestWinPct,
  kMcAverageWin,
  kMcAverageWinPct,
  kMcLargestLoss,
  kMcLargestLossPct,
  kMcAverageLoss,
  kMcAverageLossPct,
  kMcWinLossRatio,
  kMcWinLossRatioPct,
  kMcAverageTrade,
  kMcAverageTradePct,
  kMcTradeStdDev,
  kMcTradeStdDevPct,
  kMcMaxSize,
  kMcMinSize,
  kMcAverageSize,
  kMcMaxDrawdown,
  kMcMaxDrawdownPct,
  kMcAverageDrawdown,
  kMcAverageDrawdownPct,
  kMcReturnDrawdownRatio,
  kMcModifiedSharpe,
  kMcMaxConsecutiveWins,
  kMcMaxConsecutiveLosses,
  kMcStatisticCount
};

// The confidence levels of the level table.
inline constexpr std::array<std::int32_t, 16> kMonteCarloLevels = {50, 60, 70, 80, 85, 90, 91, 92,
                                                                   93, 94, 95, 96, 97, 98, 99, 100};

// Index read for confidence x of N sorted values: trunc(x * N / 100) - 1, within [0, N - 1].
int MonteCarloPercentileIndex(double x, int n);

struct MonteCarloOutcome {
  enum Status { kDone, kCancelled, kFailed };
  Status status = kFailed;
  std::string error;  // why a failed run failed (for the developer; the user sees a fixed text)

  // Valid when status is kDone.
  std::array<double, kMcStatisticCount> results{};
  std::array<double, 16> levelReturnPct{}, levelMaxDDPct{}, levelReturnDD{}, levelModSharpe{};
  std::optional<double> fallProbability;  // percent of iterations, when the test is on
  std::optional<double> riseProbability;
  // n + 1 values each when there are positions, else empty.
  std::vector<double> highEquity, lowEquity, medianEquity;

  // How the run went.
  std::uint64_t runSeed = 0;
  int workers = 0;
  int passWorkers = 0;  // the workers that ran iterations (the others only mapped in the store)
  std::int64_t laneIterations = 0;  // the iterations run side by side (the others each on a worker's copy)
  std::uint64_t bytesNeeded = 0;
};

class MonteCarloRun {
 public:
  // The subject and the cancel flag must outlive the run; the subject must not change while it
  // runs. Workers poll `cancel` once per iteration.
  MonteCarloRun(const MonteCarloSubject& subject, const MonteCarloSettings& settings,
                const std::atomic<std::int32_t>& cancel, const MonteCarloOptions& options = {});
  ~MonteCarloRun();
  MonteCarloRun(const MonteCarloRun&) = delete;
  MonteCarloRun& operator=(const MonteCarloRun&) = delete;

  // Runs the whole analysis on the calling thread and the workers it starts; never throws.
  MonteCarloOutcome Execute();

  // Bytes a run with this many workers needs: the per-position and per-iteration arrays, the
  // curves, each worker's copy and each merging thread's scratch.
  std::uint64_t BytesNeeded(int workers) const;
  // The workers a run will start: by processors (or the option), by iterations and by memory;
  // 0 when even one worker does not fit.
  int PlanWorkers() const;
  int Iterations() const { return m_iterations; }

 private:
  struct Worker;
  // As few of `workers` (at least one) as take the blocks in as many rounds as `workers` do.
  int WorkersForRounds(int workers) const;
  // Seeds the lanes' generators for the group of `taken` iterations from `first`.
  void SeedLanes(platform::RandomSource* rngs, std::int64_t first, int taken) const;
  // Takes a block and shuffles the lanes' orders of its first group, where the subject can.
  void ShuffleAhead(Worker& worker);
  void RunBlocks(Worker& worker);
  // Maps in worker `worker`'s share (of `workers`) of the equity store before its pass writes it.
  void PopulateShare(int worker, int workers);
  void Merge(MonteCarloOutcome& outcome, int workers);
  int BlockRows() const;
  // Bytes of the equity store (saturating).
  std::uint64_t StoreBytes() const;

  const MonteCarloSubject& m_subject;
  MonteCarloSettings m_settings;
  const std::atomic<std::int32_t>& m_cancel;
  MonteCarloOptions m_options;
  int m_iterations;
  int m_positions;
  std::uint64_t m_runSeed = 0;
  std::atomic<bool> m_stop{false};  // a worker failed: the others stop too

  // Per iteration, the equity after each position, in blocks of kMonteCarloLanes iterations:
  // iteration i's value at position p lies at (i / 8 * n + p) * 8 + i % 8, so that the eight
  // iterations of a block that run side by side write each position as one cache line, and the
  // merge reads a few positions of every iteration as whole lines next to each other. A
  // worker's pass writes its curve straight into its place (or the worker copies it there).
  // The workers map the store in, each an equal share of whole pages (huge pages where the
  // system offers them), before their passes write it. Every place of an iteration is written
  // before the merge reads it.
  platform::LargeBuffer m_equityStore;
  // Per statistic, its value in every iteration (statistic s from s * N).
  std::unique_ptr<double[]> m_results;
  std::atomic<std::int64_t> m_nextIteration{0};  // first iteration of the next block to take
  // Blocks taken ahead by workers that then ran no passes, for the others to take first: made
  // before any worker takes a block, then only read.
  std::vector<std::int64_t> m_givenBack;
  std::atomic<std::size_t> m_givenBackNext{0};
  std::unique_ptr<MonteCarloLanes> m_lanes;      // null: every iteration on a worker's copy
  std::vector<std::unique_ptr<Worker>> m_workers;
};

// Runs `body` on a new driver thread and signals `done` once it has returned (body must not
// throw, and must have released what it holds: a waiter may destroy everything as soon as it
// wakes). When no thread can be started, `failed` runs on the calling thread and `done` is
// signalled at once. Market-system and portfolio starts share it.
void StartMonteCarloDriver(platform::Event& done, std::function<void()> body,
                           std::function<void()> failed);

// ---- Market system ----------------------------------------------------------------------------

// Starts the analysis of `system` and returns at once. The caller waits for the system's
// Control().mcDone (which is always signalled, also when the run fails), sets it again, and
// treats a set cancel flag as a run that stored nothing: mcError then says whether it failed or
// was cancelled. A cancel set after the run has stored its results leaves mcError None. While it
// runs, Control().mcIterationsDone counts the iterations done. A cancelled run leaves the results
// as they were before it; a failed one leaves none. The system must not change until the event
// is signalled.
void StartMonteCarlo(MarketSystem& system, const MonteCarloOptions& options = {});

// The same run on the calling thread; the done event is left alone. Returns what the run gave.
MonteCarloOutcome RunMonteCarlo(MarketSystem& system, const MonteCarloOptions& options = {});

// The settings of a run of `system`, from its analysis and equity curve.
MonteCarloSettings MonteCarloSettingsOf(const MarketSystem& system);

// Writes a completed run's results into the system (the combined system of a portfolio): the
// 29 results, the level table, the probabilities of the tests that are on, the three curves and
// the valid flag. A failed or cancelled run leaves the previous results but not the valid flag,
// since its curves are gone; failure also sets the cancel flag and the error.
void StoreMonteCarloOutcome(const MonteCarloOutcome& outcome, MarketSystem& target, MonteCarloError* error);

// Drops the curves and the valid flag before a run (the results stay valid only with curves).
void ClearMonteCarloCurves(MarketSystem& target);

// The curves and valid flag of the results a run replaces, taken out of the system as the run
// starts (as ClearMonteCarloCurves drops them) and put back when the run is cancelled.
struct PreviousMonteCarloCurves {
  std::vector<double> high, low, median;
  std::int32_t valid = 0;
};
PreviousMonteCarloCurves TakeMonteCarloCurves(MarketSystem& target);
void RestoreMonteCarloCurves(MarketSystem& target, PreviousMonteCarloCurves&& previous);
// What a run leaves in `target`: a completed run's results (StoreMonteCarloOutcome); for a run
// cancelled before it stored them, also one whose Cancel came while it merged, the results as they
// were before it, with `error` Cancelled.
void KeepMonteCarloOutcome(MonteCarloOutcome& outcome, MarketSystem& target, MonteCarloError* error,
                           PreviousMonteCarloCurves&& previous);

// The adapter of a market system, for runs of one market system and for callers that run a
// market system's analysis themselves.
std::unique_ptr<MonteCarloSubject> MakeMarketSystemSubject(const MarketSystem& master);

// One iteration's pass of a market system's worker copy (results only, trades held): sizing,
// equity, drawdowns and the statistics of the run in one loop, the same figures bit for bit as
// CalcEquity gives. False when the copy's settings or trades need the general pass, or no
// general pass has yet sorted its events: the caller then runs CalcEquity.
bool RunMonteCarloPass(MarketSystem& copy);

// What a worker copy's passes keep from one iteration to the next: the rows of its held table
// in the form its own loop reads them, made at the first pass that can use them. Settings that
// the rows do not cover leave it unused. The copy drops it (Drop) whenever the general pass
// runs, which may make the table again.
struct MonteCarloPassTable {
  // Per row of the held table: the net result of one unit, which a size multiplies, and the
  // unit risk's inverse (kStride values a row; in the table of the iterations side by side, the
  // figure of the trade that their sizing reads); and the unit risk without its sign (the sign
  // set: a trade the loop does not book).
  static constexpr std::size_t kStride = 2;
  // With margins, the table of the iterations side by side also holds the margin of one unit
  // and its inverse (a row within half a cache line).
  static constexpr std::size_t kMarginedStride = 4;
  std::vector<double> rows;
  std::vector<double> risks;
  // With the streak rules, in the table of the iterations side by side: each row's outcome
  // (MonteCarloLaneRules::outcomes).
  std::vector<std::int8_t> outcomes;
  bool made = false;
  bool usable = false;
  void Drop() { made = usable = false; }
};
// RunMonteCarloPass with the copy's table, writing the equity after each position into
// `equityAfter` (n values, `afterStride` apart) when given, else into the copy's curve.
bool RunMonteCarloPass(MarketSystem& copy, MonteCarloPassTable& table, double* equityAfter, std::size_t afterStride);

// What a worker keeps for the iterations it runs side by side (MonteCarloLanes): each lane's
// order, then, the eight lanes of a position next to each other, their trades' figures, sizes,
// results and percent returns, and each lane's record.
//
// A light work keeps, beside the orders, only a window of positions: those between the oldest
// position still open and a stretch ahead of the newest entry. The results' figures are taken at
// each exit, and their deviations from a second walk that works each position's size, result
// and percent out again from the orders and the equity already in the store. A long list's work
// then takes about an eighth of the memory, so that every worker can run its own iterations
// within what one worker's whole work took.
struct MonteCarloLaneWork {
  MonteCarloLaneWork();
  ~MonteCarloLaneWork();
  MonteCarloLaneWork(const MonteCarloLaneWork&) = delete;
  MonteCarloLaneWork& operator=(const MonteCarloLaneWork&) = delete;
  // Room for `entries` order entries and `window` positions (no less than before); `keepAll`
  // adds the percents that the work keeps for every position. The orders keep what they hold.
  // `margined` adds the margins of the positions and of one unit with its inverse, `ruled` the
  // unit risks and outcomes the rules read.
  void Reserve(std::size_t entries, std::size_t window, bool keepAll, bool margined = false, bool ruled = false);
  // Room for the orders alone, which can be shuffled before the window is known.
  void ReserveOrders(std::size_t entries);
  // Bytes Reserve takes for them, for memory estimates made beforehand.
  static std::uint64_t BytesFor(std::uint64_t entries, std::uint64_t window, bool keepAll = true,
                                bool margined = false, bool ruled = false);

  bool light = false;            // set before the first run: keep a window where the lanes allow it
  std::int32_t sizedWanted = 0;  // light: sizes kept until every lane has this many sized positions

  platform::LargeBuffer orderMemory;  // the orders and sizedLanes
  platform::LargeBuffer memory;       // the window
  std::size_t entries = 0, window = 0;  // room for
  // Whether the orders hold the shuffles of the generators the next run is given (shuffled ahead,
  // while the lanes were made): that run then leaves them as they are.
  bool shuffledAhead = false;
  bool keepsAll = false;
  bool keepsMargins = false;
  bool keepsRuleRows = false;
  std::size_t length = 0;          // positions of the last iterations run
  std::size_t windowMask = 0;      // of the last iterations run: all ones where every position is kept
  std::int32_t* orders = nullptr;  // lane l's order from [l * orderStride]
  std::size_t orderStride = 0;
  // Light: per position, the mask of the lanes whose position has a size.
  std::uint8_t* sizedLanes = nullptr;
  // [(position & windowMask) * kMonteCarloLanes + lane]:
  double* inverses = nullptr;   // the inverse of the unit risk of the lane's trade
  double* results = nullptr;    // the net result of one unit, then of the position (from its entry)
  double* percents = nullptr;   // the result's percent of the equity before it (every position kept)
  double* margins = nullptr;    // margined: the margin of one unit, then of the position (from its entry)
  double* marginInverses = nullptr;  // margined: the inverse of the margin of one unit (0 without one)
  double* risks = nullptr;     // ruled: the unit risk of the lane's trade (the divisor of its exact size)
  double* outcomes = nullptr;  // ruled: the sign of the trade's result of one unit (-1, 0, 1)
  std::int32_t* sizes = nullptr;
  // With the equity-curve rule, the first pass's results and margins of the window's positions
  // and its last equities over the average's length.
  std::vector<double> ruleMemory;
  // Light: the sizes of the first positions, as many as sizedWanted asks for.
  std::vector<std::int32_t> firstSizes;
  std::unique_ptr<PerfStats[]> stats;  // each lane's record

  // Looked at by a run every few thousand events (Look), so that a Cancel and the progress need
  // not wait for the end of a group, which on a long list takes a second or more. Set by the
  // caller; a pass that finds the run stopped ends at once, with `stopped` set and its block
  // unfinished: nothing of it may be kept.
  const std::atomic<std::int32_t>* cancel = nullptr;
  const std::atomic<bool>* stop = nullptr;
  std::atomic<std::int64_t>* partsDone = nullptr;
  const std::function<void()>* atLook = nullptr;
  std::int32_t taken = kMonteCarloLanes;  // the iterations of the group the progress counts
  std::int64_t partsGiven = 0;            // parts of the group under way added to partsDone
  bool stopped = false;
  // `done` of `total` steps of the pass made: false where the run was stopped.
  bool Look(std::size_t done, std::size_t total);
};
// How a copy's Randomize reorders the master's order for each iteration: one shuffle of the
// whole order (mode 0), or prediction's draws with replacement into its last trade positions;
// then the fixed trades back in their places.
struct MonteCarloReorder {
  std::int32_t mode = 0;
  std::int32_t predictCount = 0;
  std::vector<std::int32_t> tradePositions;  // prediction: the positions of the order that hold a trade
  Sequence::FixedTrades fixed;
};
// The master's reorder, read from every record of its range.
MonteCarloReorder MonteCarloReorderOf(const MarketSystem& master);
// Each lane's order: `masterOrder` shuffled with rngs[lane], as a copy's Randomize shuffles it
// in mode 0 before it puts the fixed trades back.
void ShuffleLaneOrders(MonteCarloLaneWork& work, const std::vector<std::int32_t>& masterOrder,
                       platform::RandomSource* rngs);
// Each lane's order as a copy's Randomize leaves it with rngs[lane]; `drawn` where the orders
// already hold the shuffles of those generators (ShuffleLaneOrders), whose fixed trades are
// then put back.
void ReorderLaneOrders(MonteCarloLaneWork& work, const std::vector<std::int32_t>& masterOrder,
                       const MonteCarloReorder& reorder, platform::RandomSource* rngs, bool drawn);
// The iterations of a market system side by side, made from the master itself (its events and
// table, and its settings for the rare sizes that need a division), starting every iteration
// from `masterOrder`. They read the master and its order while they last, which must then stay
// as they are, as they do while a run lasts. Null where a worker copy's own pass would not run
// a loop of plain settings that the lanes size, from its table.
// Each iteration reorders the order as `reorder` says, found meanwhile.
std::unique_ptr<MonteCarloLanes> MakeMarketSystemLanes(const MarketSystem& master,
                                                       const std::vector<std::int32_t>& masterOrder,
                                                       std::future<MonteCarloReorder> reorder);
// What the master's settings alone decide of MakeMarketSystemLanes, without reading its trades:
// false where it gives null whatever they are.
bool MonteCarloLanesMayRun(const MarketSystem& master);
