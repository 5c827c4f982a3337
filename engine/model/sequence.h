#pragma once
// The trades of one market system (or the merged trades of a portfolio) in exit-date order,
// the active range of trade indexes that the analysis uses, and the order in which the
// trades of that range are taken.
//
// Two kinds of index: a trade index points into m_trades; a position is an index into
// m_order (0 to m_orderLength - 1), and position p is taken by trade m_order[p].
//
// Invariants every operation keeps:
//   m_trades.size() == m_capacity, and slots at or beyond m_tradeCount hold default trades
//   (while a reader fills slots reserved by ReserveForReading, only those up to the counts are
//   made: FinishReading makes the rest);
//   m_order.size() == m_orderLength (never negative);
//   a sequence read from a document without its trades holds no slots (m_capacity 0) but
//   keeps the stored counts, range and order until the trades are read again; accessors give
//   defaults for indexes outside the slots;
//   in normal use m_orderLength == m_lastTrade - m_firstTrade + 1 and m_order holds each index
//   of the range once (after the predicting randomisation some indexes repeat);
//   m_hasDates set means every filled trade has a valid exit date and the trades are in
//   exit-date order (AddTrade relies on this).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/trade.h"
#include "platform/archive.h"
#include "platform/largebuffer.h"
#include "platform/oledate.h"
#include "platform/random.h"

// One entry or exit in the date-sorted event list that drives the sizing pass.
struct TradeEvent {
  std::int32_t m_position = 0;       // position in the order (market system) or within its member (portfolio)
  std::int32_t m_member = 0;         // portfolio member index; 0 for a market system
  std::int32_t m_combinedIndex = 0;  // index in the portfolio's combined sequence; 0 for a market system
  double m_date = 0;                 // OLE value of the entry or exit; 0 without dates
  std::int32_t m_kind = 0;           // 0 entry, 1 exit
};

enum TradeEventKind : std::int32_t { kEventEntry = 0, kEventExit = 1 };

// One record as a reader found it, for Sequence::SetNextTrade. A value a record lacks stays at
// its default.
struct TradeFields {
  double profitLoss = 0;
  bool hasProfitLoss = false;
  double risk = 0;  // 0: the record gives no risk
  int size = 0;     // as written; its sign gives the direction where `direction` is 0
  double entryPrice = 0;
  bool hasEntryPrice = false;
  platform::OleDate entryDate = platform::OleDate::null();
  double exitPrice = 0;
  bool hasExitPrice = false;
  platform::OleDate exitDate = platform::OleDate::null();
  double stopPrice = 0;
  bool hasStopPrice = false;
  int direction = 0;  // 1 long, -1 short, 0 by the size (a regular trade without one is long)
  std::string_view symbol{};
  double atr = 0;  // 0: the record gives no ATR
  double conversionFactor = 1;
  int tradeType = kTradeRegular;
};

// The ordering of trades by exit date: dated trades by their point in time, then the trades
// without a valid exit date. Used with stable sorts, so equal trades keep their order.
bool CompareTradesByExitDate(const Trade& a, const Trade& b);
// Strictly earlier stored date first (stable sorts keep the build order at equal dates).
bool CompareTradeEventDates(const TradeEvent& a, const TradeEvent& b);

// The memory of a list's trade slots: slots sized anew for a long list lie on huge pages from
// their first byte (see platform::SlotAllocator), so that their first writes, which a fresh read
// of a trade file makes for every slot, take a page fault per 2 MiB.
using TradeVector = std::vector<Trade, platform::SlotAllocator<Trade>>;

// The trade slots of a sequence. Anything may read them; a change goes through Edit(), which
// gives the vector and a new revision to the slots, so that what was worked out from them
// (the trade rows an equity pass keeps between passes) knows it is out of date. A copy has a
// revision of its own. A reference Edit() gave must not be kept across an equity pass.
class TradeSlots {
 public:
  using value_type = Trade;
  using const_iterator = TradeVector::const_iterator;

  TradeSlots() = default;
  TradeSlots(const TradeSlots& other) : m_trades(other.m_trades) {}
  TradeSlots(TradeSlots&& other) noexcept : m_trades(std::move(other.m_trades)) {
    other.m_revision = NextRevision();
  }
  TradeSlots& operator=(const TradeSlots& other) {
    if (this != &other) Edit() = other.m_trades;
    return *this;
  }
  TradeSlots& operator=(TradeSlots&& other) noexcept {
    if (this != &other) {
      Edit() = std::move(other.m_trades);
      other.m_revision = NextRevision();
    }
    return *this;
  }
  TradeSlots& operator=(TradeVector trades) {
    Edit() = std::move(trades);
    return *this;
  }
  TradeSlots& operator=(const std::vector<Trade>& trades) {
    Edit().assign(trades.begin(), trades.end());
    return *this;
  }
  TradeSlots& operator=(std::initializer_list<Trade> trades) {
    Edit().assign(trades.begin(), trades.end());
    return *this;
  }

  std::size_t size() const { return m_trades.size(); }
  bool empty() const { return m_trades.empty(); }
  const Trade& operator[](std::size_t i) const { return m_trades[i]; }
  const Trade* data() const { return m_trades.data(); }
  const_iterator begin() const { return m_trades.begin(); }
  const_iterator end() const { return m_trades.end(); }
  const TradeVector& all() const { return m_trades; }

  TradeVector& Edit() {
    m_revision = NextRevision();
    return m_trades;
  }
  // Different for every change and every copy, in any thread.
  std::uint64_t Revision() const { return m_revision; }

 private:
  static std::uint64_t NextRevision();

  TradeVector m_trades;
  std::uint64_t m_revision = NextRevision();
};

class Sequence {
 public:
  // Largest trade count a document may name. Current documents store no trades, so their
  // counts are not bounded by the bytes that follow; they are checked, never allocated.
  static constexpr std::int32_t kMaxTradeCount = 5'000'000;

  std::int32_t m_tradeCount = 0;
  std::int32_t m_riskCount = 0;
  std::int32_t m_capacity = 0;
  TradeSlots m_trades;                  // m_capacity slots
  std::vector<std::int32_t> m_order;    // m_orderLength trade indexes
  std::int32_t m_orderLength = 0;
  std::int32_t m_firstTrade = 0;
  std::int32_t m_lastTrade = 0;
  std::int32_t m_hasDates = 0;
  std::int32_t m_dateProblem = 0;       // 0 none, 1 identical dates, k + 2 trade k lacks an exit date
  std::int32_t m_randomized = 0;
  // Slots a document named for trades it does not hold (they are read again from the data
  // source). Never allocated; stored back so that the saved order stays valid. Cleared when
  // the sequence is sized for trades.
  std::int32_t m_namedSlots = 0;
  // Read only from version-20000 documents; the document copies them into its analysis.
  double m_legacyPointValue = 0;
  std::int32_t m_legacyProfitLossSource = 0;
  std::int32_t m_legacyDefaultSize = 0;
  std::int32_t m_legacyPlRiskInPercent = 0;

  Sequence() = default;
  Sequence(const Sequence& other) { *this = other; }
  // An other sequence without trade slots gives zero counts, range and flags; the legacy
  // values are not copied.
  Sequence& operator=(const Sequence& other);
  Sequence(Sequence&&) noexcept = default;
  Sequence& operator=(Sequence&&) noexcept = default;

  // Accessors by trade index; outside the filled trades they give the stated defaults.
  Trade GetTrade(int i) const;                     // default trade
  platform::OleDate GetEntryDate(int i) const;     // the current local date and time
  platform::OleDate GetExitDate(int i) const;      // the current local date and time
  double GetConvertedEntryPrice(int i) const;      // 0, also when the trade has no entry price
  double GetConvertedExitPrice(int i) const;       // 0, also when the trade has no exit price
  std::string GetSymbol(int i) const;              // ""
  const char* GetTradeTypeName(int i) const;       // "Regular"

  // Fills the next slot (the trade-file readers call it after Resize). A call on a full
  // sequence advances the counts and stores nothing.
  void SetNextTrade(const TradeFields& record);
  // n <= 0 empties the sequence; otherwise n default slots, keeping trades (risk cleared),
  // order and range when keepTrades is set and the risk values when keepRisk is set.
  void Resize(int keepTrades, int keepRisk, int n);
  // Resize for a reader that fills the new slots one by one with SetNextTrade: their memory is
  // reserved, but a slot is made only as it is filled, so each is written once. FinishReading
  // sets the capacity to what was filled and makes any slot still missing.
  void ReserveForReading(int keepTrades, int keepRisk, int n);
  void FinishReading();
  // The sequence as it stood before trades were appended after its last one, for a Cancel to go
  // back to: its counts, range, flags and order length, so that the appended trades are cut off
  // again without a copy of the ones before them. A change that reaches those trades (a sort, a
  // deletion, a risk written into a slot already held) keeps a copy of them first (Keep).
  class BeforeAppend {
   public:
    explicit BeforeAppend(const Sequence& sequence);
    // Keeps `now`, with the trades appended since the mark cut off, as the sequence to go back
    // to; the first copy kept stands.
    void Keep(const Sequence& now);
    void PutBack(Sequence& sequence);

   private:
    void cutBack(Sequence& sequence) const;

    std::int32_t m_tradeCount, m_riskCount, m_capacity, m_orderLength, m_firstTrade, m_lastTrade, m_hasDates,
        m_dateProblem, m_randomized, m_namedSlots;
    std::size_t m_orderSize;
    std::unique_ptr<Sequence> m_whole;
  };
  // Merges another sequence behind this one (portfolio); the range is carried by identity
  // (member index, index in member) across the exit-date sort.
  void Append(const Sequence& other);
  // Files one trade at its exit-date place; the range grows when the trade falls inside it
  // or the range reached the last trade.
  void AddTrade(const Trade& t);
  // The same result as AddTrade for each trade in turn, without shifting the array once per
  // trade: use it to add many trades (periodic withdrawals, imports).
  void AddTrades(const std::vector<Trade>& trades);
  // Where AddTrades into an empty sequence files each of the `count` trades at `trades`: the
  // trade filed at index j is trades[at[j]]. The dated trades before the first one without a
  // valid exit date go in exit-date order (equal dates keep theirs), the rest follow as they come.
  static std::vector<std::int32_t> FilingOrder(const Trade* trades, int count);
  // n is 1-based; out-of-range numbers do nothing.
  void DeleteTrade(int n);
  // The same trades, order and range as DeleteTrade for every marked slot (by trade index) in
  // turn, in one pass; marks beyond the slots are ignored.
  void DeleteTrades(const std::vector<char>& marked);

  // Mode 0 shuffles the whole order one to five times; any other mode replaces the last
  // `count` trades by draws (with replacement) from the earlier trades, while costs, additions
  // and withdrawals stay where they stand, once each. Fixed trades then return to their
  // natural positions and m_randomized is set. Every draw comes from `rng`.
  void Randomize(int mode, int count, platform::RandomSource& rng);
  // The positions of the order that hold a trade (an index outside the slots counts as one).
  std::vector<std::int32_t> TradePositionsInOrder() const;
  // The predicting draw of Randomize over the trade positions `trades` of the order: the last
  // `count` of them each take the entry of a trade drawn from the earlier ones; nothing
  // happens unless 0 < count < trades.size().
  void RedrawLastTrades(const std::vector<std::int32_t>& trades, int count, platform::RandomSource& rng);
  // The same, drawing from the calling thread's generator.
  void Randomize(int mode, int count);
  // One uniform shuffle (Fisher-Yates) of the whole order; the portfolio shuffles members with it.
  void ShuffleOrder(platform::RandomSource& rng);
  // ShuffleOrder's shuffle, with the same draws and swaps, of `count` order entries held
  // elsewhere (orders of several iterations at once).
  static void ShuffleEntries(std::int32_t* entries, std::size_t count, platform::RandomSource& rng);
  // Puts every fixed trade of the range back at its natural position m_firstTrade + p.
  void RestoreFixedTrades();
  // The fixed trades of the order's range, found once (reading every record) for
  // RestoreFixedEntries: by natural position, the index of its trade among the fixed ones, or -1.
  struct FixedTrades {
    long long first = 0;
    int count = 0;
    std::vector<std::int32_t> indexOf;  // empty where the range holds none
  };
  FixedTrades FixedTradesOfRange() const;
  // RestoreFixedTrades's moves, the same ones, over `length` order entries held elsewhere (the
  // orders of several iterations at once).
  static void RestoreFixedEntries(std::int32_t* entries, int length, const FixedTrades& fixed);
  // RedrawLastTrades's draws, the same ones, into order entries held elsewhere.
  static void RedrawLastEntries(std::int32_t* entries, const std::vector<std::int32_t>& trades, int count,
                                platform::RandomSource& rng);

  // Takes `length` order entries from `values` and the given range (no checks).
  void SetOrder(int length, const std::int32_t* values, int first, int last);
  // Changes the range; trades that stay in it keep their relative (possibly randomised) order.
  // An empty range (last < first) is allowed; a range that reaches outside the trades
  // changes nothing and gives false.
  bool SetRange(int first, int last);

  // Stable sort of all slots by CompareTradesByExitDate; the order is left unchanged.
  void SortByExitDate();
  // Two events per position, entry then exit, dated from the trade at the natural position
  // (m_firstTrade + p), stable-sorted by date. The result depends on the range and the trades'
  // dates only, not on the order, so callers may keep it across reorderings.
  void BuildEvents(std::vector<TradeEvent>& events) const;
  // m_orderLength + 1 points: the start of the curve, then the exit of each position's natural trade.
  // With entryDates, also the entry date of each position's natural trade (null beyond the
  // slots), gathered in the same walk over the records.
  void GetEquityDates(std::vector<platform::OleDate>& points,
                      std::vector<platform::OleDate>* entryDates = nullptr) const;
  // The search for the earliest entry of GetEquityDates starts from LatestEquityStart(); its
  // first point is EquityStartDate of the earliest valid entry date found. Callers that walk
  // the records for other reasons gather the points in the same walk.
  static platform::OleDate LatestEquityStart();
  platform::OleDate EquityStartDate(platform::OleDate earliest) const;
  platform::OleDate GetEarliestEntryDate() const;
  // One more than the last position whose trade carries a non-zero risk; 0 when none does.
  int GetRiskTradeCount() const;

  // The saved form: writes the current form; reads every version. Forms that store no trades
  // leave the sequence without slots (see above). A damaged record raises
  // platform::ArchiveError and leaves the sequence unchanged.
  void Serialize(platform::Archive& ar);

 private:
  // Trades actually held: m_tradeCount limited to the slots.
  int filledCount() const;
  bool holds(int i) const { return i >= 0 && i < m_capacity; }
  void resizeSlots(int keepTrades, int keepRisk, int n, bool makeAll);
  void loadCurrent(platform::Archive& ar, int version);
  void loadLegacy(platform::Archive& ar, int version);
};
