#pragma once
// Several market systems traded against one shared account: the members, the combined system
// that holds every member trade of the active ranges and receives the portfolio's curve, the
// per-member sizing choices, the member file paths, the optimisation record, the correlation
// table and the run state of the portfolio Monte Carlo analysis and optimisation.
//
// Index conventions:
//   member position p: a position in the member's order (0 .. L_m - 1);
//   combined index c: the member's offset (sum of the earlier members' L) plus p; it indexes
//     the work arrays of one pass;
//   exit point j: the j-th exit of the last portfolio pass; it indexes the combined system's
//     per-trade arrays and the order maps m_portOrderMember / m_portOrderIndex.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/optimizationoutcome.h"
#include "engine/calc/portoptimprogress.h"
#include "engine/model/optimdata.h"
#include "engine/model/sequence.h"
#include "engine/model/types.h"
#include "platform/event.h"
#include "platform/random.h"

// Where a member's sizing parameters come from. Stored as int32 in portfolio documents.
namespace ParameterSource {
enum Value : std::int32_t {
  User = 0,                   // the member's user values in its PortPSData ("User Selected")
  MemberFile = 1,             // the member's own settings ("Market System File")
  PortfolioOptimization = 2,  // the portfolio optimiser's values ("Portfolio Optimization")
};
}  // namespace ParameterSource

// One member's parameter values for every sizing method, index = PositionSizingMethod.
struct PortPSData {
  std::array<double, kSizingMethodCount> m_userParam1{};
  std::array<double, kSizingMethodCount> m_userParam2{};
  std::array<double, kSizingMethodCount> m_userParam3{};
  std::array<double, kSizingMethodCount> m_optParam1{};
  std::array<double, kSizingMethodCount> m_optParam2{};
  std::array<double, kSizingMethodCount> m_optParam3{};
  std::array<std::int32_t, kSizingMethodCount> m_optValid{};
};

// Mark of a correlation that cannot be computed.
inline constexpr double kNoCorrelation = -99.0;

// One pair of members in the correlation table.
struct ccData {
  double m_coefficient = kNoCorrelation;
  std::int32_t m_memberA = 0;  // the lower member index
  std::int32_t m_memberB = 0;  // the higher member index
};

// The search box of one member in the portfolio sizing optimisation: five ranges, the widest
// first, by the member's method.
struct MemberSearchRanges {
  std::array<double, 5> lower{};
  std::array<double, 5> upper{};
};

class Portfolio;

// Where the fixed sizes until an equity level stand: whether the member's own level and the
// portfolio's have been reached.
struct FixedSizeLevels {
  int member = 0;
  int portfolio = 0;
};

// A member's trade put to the portfolio's sizing: the member's own question (its formula, and
// its rules as `trade` switches them on), then the portfolio's rules on the combined system at
// exit point `combinedExit` and its limits, with the fixed sizes where `levels` says.
struct PortfolioSizingQuestion {
  int member = 0;
  SizingQuestion trade{};
  int combinedExit = 0;
  bool equityCurveRule = false;  // the portfolio's equity-curve rule takes part
  FixedSizeLevels levels{};
};

// The size (after truncation), the MissingDataCode of the member's formula, and where the fixed
// sizes stand after this trade.
struct PortfolioSizingAnswer {
  int size = 0;
  int code = 0;
  FixedSizeLevels levels{};
};

// Settings of a portfolio sizing optimisation that the user never sees.
struct PortfolioOptimizerOptions {
  // Seed of the random start points; from the operating system when absent.
  std::optional<std::uint64_t> seed;
  // Runs one trial on `portfolio`, whose members already hold the trial parameters, and leaves
  // its figures in the combined system's analysis. Empty: the portfolio equity pass, or the
  // portfolio Monte Carlo analysis when m_optUseMC is set. With corner threads it is called on
  // worker threads, each time with a portfolio copy of its own.
  std::function<void(Portfolio& portfolio)> runTrial;
  // Corners of one pattern-search pass: 0 evaluates them on every logical processor (fewer when
  // memory is short), 1 one after the other on the calling thread, n on at most n threads.
  // Monte Carlo objectives always run one at a time (each analysis uses every processor).
  int cornerThreads = 0;
  // Options of the Monte Carlo runs of a Monte Carlo objective.
  MonteCarloOptions monteCarlo;
};

class Portfolio {
 public:
  Portfolio();
  ~Portfolio();
  // Worker copies are made with CopyFrom, which decides what a copy carries.
  Portfolio(const Portfolio&) = delete;
  Portfolio& operator=(const Portfolio&) = delete;

  // ---- Members ------------------------------------------------------------------------------
  // Makes the member count and every per-member record follow the member array.
  void NormaliseMemberArrays();
  // Sets the member list to `count` empty members. With keep, a member whose path was already
  // a member path keeps that member's sizing records, method and source, and the given paths
  // are stored; without keep everything per member starts afresh (method none, user source)
  // and the paths stay empty.
  void SetMarketSystems(int count, int keep, const std::vector<std::string>& paths);
  // Makes this portfolio an independent deep copy of `source` for a Monte Carlo worker: members,
  // combined system, sizing records, paths, optimisation record and ignore switches. The order
  // maps, correlation table, relocation flag and run state are not copied.
  void CopyFrom(const Portfolio& source);
  // Appends the trades of member i (already loaded) to the combined sequence, tagging each with
  // its member index, and sizes the combined work arrays. Members without trades add nothing.
  void AppendMemberToCombined(int member);
  // Sets the combined range to the 1-based storage positions first..last and every member's range
  // to its trades within that stretch (the empty range 0..-1 when it has none), then rebuilds the
  // combined order.
  // A non-empty range that reaches outside the combined trades changes nothing and gives false.
  bool SetTradeRange(int first, int last);

  // ---- Trade order --------------------------------------------------------------------------
  // resample 0 shuffles every member's order; resample 1 redraws, for each member, its trades
  // from the last `count` exits of the last pass out of its earlier positions. Then the combined
  // order is rebuilt. The first form draws from the calling thread's generator.
  void RandomizeTrades(int resample, int count);
  void RandomizeTrades(int resample, int count, platform::RandomSource& rng);
  // Identity order over every member's and the combined active range.
  void RestoreTradeOrder();
  // Puts into the combined order, at the positions that belong to each member, the combined
  // copies of that member's trades in the member's current order.
  void RebuildTradeOrder();

  // ---- Equity pass --------------------------------------------------------------------------
  // Sizes every member trade in date order against the shared account. Returns an
  // EquityPassResult; outCode receives the last MissingDataCode of the final pass.
  int CalcEquity(int& outCode);
  // Two events per member position, stably sorted by date (members without dates first).
  void BuildEventList(std::vector<TradeEvent>& events) const;
  // Size of a member's trade: the member's own formula, rules and limits, then the portfolio's
  // rules and limits. A member or position without a regular trade gets 0.
  PortfolioSizingAnswer GetTradeSize(const PortfolioSizingQuestion& q);
  // Member m's p1, p2, p3 and not-sized flag for its trade at `position`, by its parameter
  // source. A member-file lookup outside the member's order gives no value (all 0).
  void GetMemberParams(int member, int position, double& p1, double& p2, double& p3,
                       int& notSized);
  // True when the member-rule switches and the members' settings make their crossover rules
  // take part in the pass.
  bool MemberCrossoverActive() const;
  bool PortfolioCrossoverActive() const;

  // ---- Next trade size ----------------------------------------------------------------------
  // Sizes the next trade of every member in index order, each one's margin reducing what the
  // later members can afford. Arrays are indexed by member; missing input entries count as 0.
  // Returns the committed margin after the last member.
  double GetNextTradeSizes(std::vector<int>& sizes, const std::vector<double>& unitRisks,
                           double equity, const std::vector<double>& nextEntryPrices,
                           const std::vector<double>& nextAtrs, std::vector<double>& margins,
                           const std::vector<int>& exclude, double committedMargin);

  // ---- Runs test ----------------------------------------------------------------------------
  // The runs test and dependency analysis of the combined system, reading each exit point's
  // trade through the order maps.
  void RunsTest(int first, int count, int& sign, double& confidence, int& runs, int& winRuns,
                int& lossRuns, double& avgWinRunLength, double& avgLossRunLength);
  void RunDependencyAnalysis();

  // ---- Correlation --------------------------------------------------------------------------
  void CalcCorrelations();
  // Pearson coefficient of two samples; kNoCorrelation when it is undefined.
  static double Correlation(const double* x, const double* y, int count);

  // Combined-sequence trade index of each exit point of the last pass, from the order maps.
  void GetExitOrderTrades(std::vector<std::int32_t>& trades) const;

  // ---- Saved form and member loading (portfolioserialize.cpp) -------------------------------
  // What a portfolio document keeps of one member's sequence: counts, range, randomised flag
  // and order.
  struct MemberOrder {
    std::int32_t tradeCount = 0;
    std::int32_t orderLength = 0;
    std::int32_t firstTrade = 0;
    std::int32_t lastTrade = -1;
    std::int32_t randomized = 0;
    std::vector<std::int32_t> order;
  };
  // The portfolio's part of a portfolio document in the layout of the archive's version (30000
  // to 35000); storing writes the newest. Loading re-bases member paths that no longer exist on
  // the folder of the file being read, loads every member from its market-system document and
  // puts the stored orders and ranges back. A short or damaged stream throws
  // platform::ArchiveError (also for counts that do not fit the bytes left or the stored
  // trades); a member document that cannot be read is reported and leaves that member empty.
  void Serialize(platform::Archive& ar);
  // Re-bases each member path that names nothing on the folder of `documentPath` (then on the
  // user's folders) and sets m_pathsRelocated when a path changed.
  void CheckMemberPaths(const std::string& documentPath);
  // Loads every member afresh from its document: natural order over all its trades, appended to
  // the (emptied) combined system, missing sizing values filled from its own settings. A
  // member whose document cannot be read stays empty; nothing is reported here.
  void LoadMarketSystems();
  // Loads every member again and puts back its stored order and range (extended by trades the
  // file gained at its end when the stored range reached the last stored trade); a member whose
  // file lost trades keeps its own document's order. When every stored range held all of its
  // member's trades, the combined range takes every trade afterwards. 1 when every member was
  // read, else 0 with the first failing path in `failedPath`. Sizing values are not touched.
  // With UnreadMember::KeepTrades (a timer's reload) no file chooser opens for a member whose
  // trade file cannot be read, and a member whose document or trade file cannot be read, or
  // whose trade file holds no trades for now (a platform starting it anew), keeps the trades
  // it had; m_memberLoads says which.
  enum class UnreadMember { Empty, KeepTrades };
  int ReloadMarketSystems(const std::vector<MemberOrder>& saved, std::string& failedPath,
                          UnreadMember unread = UnreadMember::Empty);
  // Set before the load of a document the user opens: its members are read under one progress
  // window, whose bar goes over the members and whose text names the file read; a member's trade
  // file another program is writing is waited for there until it stands still. Its Cancel stops
  // the whole load (DocumentReadCancelled) before anything beside a member's files is touched.
  bool m_readStoppable = false;
  // The members' current orders, as ReloadMarketSystems takes them.
  std::vector<MemberOrder> SnapshotMemberOrders() const;
  // The document's reload command: snapshot, empty the combined trades, reload. Same result as
  // ReloadMarketSystems.
  int ReloadMembers(std::string& failedPath, UnreadMember unread = UnreadMember::Empty);
  // Member i's method when it is undefined (its own, from the member file), and its user
  // values that are 0 or below, from its own settings; Kelly and optimal f always.
  void SetDefaultMemberParams(int member);
  // 1 when the first `count` paths are, counted with their repeats, among the member paths
  // (so with count equal to the member count: the same paths in any order), else 0.
  int ContainsAllPaths(const std::vector<std::string>& paths, int count) const;

  // ---- Sizing optimisation (portfoliooptimizer.cpp) -----------------------------------------
  // Searches one main sizing parameter per member that together maximise the combined system's
  // m_optObjective. Found: an optimum was stored into m_optData and the members (whose source
  // becomes portfolio optimisation); otherwise every member's source and optimised values are
  // as before. Calls platform::ui().yield() once per evaluation and per random draw.
  OptimizationOutcome OptimizePositionSizing();
  OptimizationOutcome OptimizePositionSizing(const PortfolioOptimizerOptions& options);
  // One evaluation at the parameter vector x (one value per member); the drawdown in percent.
  double EvaluateObjective(const std::vector<double>& x, double& drawdownPct);
  void SetSearchRanges(std::vector<MemberSearchRanges>& ranges) const;
  // Progress reset, ranges, start values by parameter source, switch to portfolio optimisation
  // values, random start. rangeNumber is 1 to 5.
  void InitOptimization(std::vector<double>& start, std::vector<MemberSearchRanges>& ranges,
                        int& rangeNumber);
  // 1 when a random point of one of the ranges (widest first) is feasible: x and rangeNumber
  // then receive it; objective and drawdown are those of the last draw.
  int FindRandomStart(std::vector<double>& x, double& objective, double& drawdown, int& rangeNumber,
                      const std::vector<MemberSearchRanges>& ranges);
  // Pattern search over the corners of a box around `point`; 1 when the best is feasible.
  int PatternSearch(std::vector<double>& point, double& bestObjective, double& bestDrawdown,
                    const std::vector<MemberSearchRanges>& ranges, int rangeNumber);
  // Keeps the last min(pass + 1, 10) values, newest first, and returns their mean.
  static double AverageRecentBest(std::array<double, 10>& buffer, double value, int pass);
  void StoreOptimum(const std::vector<double>& point, double bestObjective, double bestDrawdown);
  void ResetOptimProgress();
  void UpdateOptimProgress(int iteration, double objective, double drawdown, double mean,
                           double previousMean, int estimate);

  // ---- Fields -------------------------------------------------------------------------------
  std::int32_t m_memberCount = 0;
  MarketSystem m_combined;
  std::vector<MarketSystem> m_members;
  PortOptData m_optData;
  std::vector<PortPSData> m_memberSizing;
  std::vector<std::int32_t> m_memberMethod;       // PositionSizingMethod per member
  std::vector<std::int32_t> m_memberParamSource;  // ParameterSource per member
  std::vector<std::string> m_memberPaths;
  // The bytes each member's document was last read from (their fingerprint; unknown where the
  // document could not be read): what a reload took, as against what lies on disk after it.
  std::vector<platform::FileFingerprint> m_memberDocumentsRead;
  // How each member's last reload went: read, its document not opened or not read, or its trade
  // file not read or holding no trades, or changing each time it was read (only a reload that
  // keeps such members tells the last two).
  enum class MemberLoad { Read, NotOpened, NotRead, TradesNotRead, TradesBeingWritten };
  std::vector<MemberLoad> m_memberLoads;
  std::vector<std::int32_t> m_portOrderMember;    // per exit point: the member
  std::vector<std::int32_t> m_portOrderIndex;     // per exit point: the member position
  std::int32_t m_ignoreMemberCrossover = 0;
  std::int32_t m_ignoreMemberDependency = 0;
  std::int32_t m_pathsRelocated = 0;
  std::vector<ccData> m_correlations;
  platform::Event m_mcDoneEvent;  // automatic reset, initially not signalled
  MonteCarloError m_mcError = MonteCarloError::None;
  PortOptimProgress m_optProgress;

 private:
  struct MemberPassState {
    int lastExit = 0;
    int levelReached = 0;
    double lastUnitProfitLoss = 0;
    int run = 0;
  };

  // Active-range length of member m, 0 for an index outside the member list.
  int MemberLength(int member) const;
  // Trade index at member position p, clamped into the order (0 when it is empty).
  int MemberTradeIndex(int member, int position) const;
  // The member trade at position p, or nullptr when there is none.
  const Trade* MemberTrade(int member, int position) const;
  bool IsRegularMemberTrade(int member, int position) const;
  // The event list of the current ranges and dates, rebuilt only when they change.
  const std::vector<TradeEvent>& SortedEvents();
  // Starts every fixed-ratio member's state at its first event.
  void StartFixedRatio(const std::vector<TradeEvent>& events, double startingEquity);
  // What every pass starts from: its arrays cleared, the fixed-ratio state started, no member
  // at a fixed-size level.
  void StartPass(const std::vector<TradeEvent>& events, double startingEquity);
  // An entry as every pass opens it: the trade's values at `equity` (its unit P/L and whether
  // it comes from prices kept for the exit) and the member's sizing parameters. An undefined
  // P/L sets undefinedSeen, which stops the pass after this entry.
  struct PassEntry {
    TradeValues values;
    double p1 = 0, p2 = 0, p3 = 0;
    int notSized = 0;
  };
  PassEntry EnterPosition(const TradeEvent& ev, double equity, bool& undefinedSeen);
  // Walks the events once without the portfolio rules (first or second pass).
  void RunPrePass(const std::vector<TradeEvent>& events, bool second, bool memberCrossover,
                  double startingEquity);
  // The member's maximum size (truncating), the skip flag, then the portfolio's trading units,
  // fixed size until a level and minimum size.
  int ApplyPortfolioLimits(int member, double size, int skip, double equity,
                           int& portfolioLevelReached) const;
  static void UpdateStreak(WorkArray<std::int32_t>& streak, int index, bool regular,
                           double unitProfitLoss, double& lastUnitProfitLoss, int& run);
  // Runs f with the combined order put into exit order (the trade of each exit point, from the
  // order maps), for the operations that read a point's trade by its order position; the stored
  // order is put back afterwards, also when f throws.
  template <class F>
  void WithExitOrder(F&& f) {
    GetExitOrderTrades(m_exitOrder);
    struct Restore {
      Sequence& s;
      std::vector<std::int32_t>& other;
      ~Restore() { s.m_order.swap(other); }
    };
    m_combined.m_sequence.m_order.swap(m_exitOrder);
    Restore restore{m_combined.m_sequence, m_exitOrder};
    f();
  }

  // Member loading: reads member i's document into the member (see portfolioserialize.cpp);
  // with `keepUnread`, a member whose trade file gives no trades is left as it was. Within an
  // opening the user may stop (`opening`), the member is read under its progress window.
  struct MembersOpening;
  MemberLoad LoadMemberFile(int member, bool keepUnread = false, MembersOpening* opening = nullptr);
  int ReloadMembersFrom(const std::vector<MemberOrder>& saved, std::string& failedPath, UnreadMember unread,
                        MembersOpening* opening);
  // The load of a document the user opens (m_readStoppable): ReloadMarketSystems under one
  // progress window named for the document `documentName`, then the looks beside the members'
  // trade files, once no Cancel can come.
  int OpenMembers(const std::vector<MemberOrder>& saved, std::string& failedPath, const std::string& documentName);
  void ReadMemberBlocks(platform::Archive& ar, std::vector<MemberOrder>& saved);
  void WriteMemberBlocks(platform::Archive& ar) const;

  // Settings of the optimiser run in progress (portfoliooptimizer.cpp).
  const PortfolioOptimizerOptions* m_optOptions = nullptr;
  std::unique_ptr<platform::RandomSource> m_optRandom;

  // Scratch of one pass, indexed by combined index; kept between passes to avoid reallocation.
  std::vector<std::int32_t> m_passSize;
  std::vector<double> m_passUnitProfitLoss;
  std::vector<std::int32_t> m_passFromPrices;
  std::vector<double> m_passMargin;
  std::vector<double> m_passMarginInUse;
  std::vector<double> m_passNetRisk;
  std::vector<double> m_passParam;
  // Indexed by exit in date order: whether the exit closes a trade (the portfolio's crossover
  // rule averages the equity after trades only).
  std::vector<std::uint8_t> m_passExitClosesTrade;
  std::vector<MemberPassState> m_memberState;
  std::vector<std::int32_t> m_memberOffset;
  std::vector<platform::OleDate> m_passDates;
  std::vector<std::int32_t> m_exitOrder;
  // Event-list cache: the events and the key (ranges and dates) they were built from.
  std::vector<TradeEvent> m_events;
  std::vector<double> m_eventKey;
  bool m_eventsValid = false;
};

// ---- Portfolio Monte Carlo (portfoliomc.cpp) --------------------------------------------------
// The same analysis as a market system's, over copies of the whole portfolio: every iteration
// reorders the members' trades (shuffle, or prediction of the last m_mcPredictTrades exits) and
// runs the portfolio pass; the results go into the combined system.

// Starts the analysis of `portfolio` and returns at once. The caller waits for the portfolio's
// m_mcDoneEvent (always signalled, also when the run fails), sets it again, and treats a set
// cancel flag of the combined system as a run that stored nothing (the portfolio's m_mcError then
// says whether it failed or was cancelled), as StartMonteCarlo does for a market system; the
// combined system's Control().mcIterationsDone counts the iterations done. The portfolio must
// not change until the event is signalled.
void StartPortMonteCarlo(Portfolio& portfolio, const MonteCarloOptions& options = {});
// The same run on the calling thread; the done event is left alone.
MonteCarloOutcome RunPortMonteCarlo(Portfolio& portfolio, const MonteCarloOptions& options = {});
// The adapter that lets the generic run copy and re-run a portfolio.
std::unique_ptr<MonteCarloSubject> MakePortfolioSubject(const Portfolio& master);
