#include "engine/model/sequence.h"

#include "engine/model/perfstats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>

#include "engine/model/utilities.h"
#include "platform/largebuffer.h"

std::uint64_t TradeSlots::NextRevision() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

using platform::ArchiveError;
using platform::DateStatus;
using platform::OleDate;
using platform::OleSpan;

namespace {

// 31 January 9999 00:00:00, where the search for the earliest entry starts.
OleDate latestStart() { return OleDate::fromCivil(9999, 1, 31); }

std::int32_t signOf(long long v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Legacy documents carry a performance-statistics record ahead of the sequence; nothing of
// it is used any more.
void skipLegacyPerfStats(platform::Archive& ar) {
  PerfStats discarded;
  discarded.Serialize(ar);
}

// Bytes of one trade in the legacy forms (Trade::Serialize).
constexpr std::int64_t kTrade20000Bytes = 5 * 8 + 7 * 4;
constexpr std::int64_t kTrade10000Bytes = 2 * 8;
// Order entry, two ignored fields of the old per-position record.
constexpr std::int64_t kLegacyPositionBytes = 4 + 4 + 8 + 8;

void checkCount(std::int32_t v, const char* what) {
  if (v < 0) throw ArchiveError(std::string("negative ") + what + " in sequence record");
  if (v > Sequence::kMaxTradeCount) throw ArchiveError(std::string(what) + " too large in sequence record");
}

// A stored order must lie inside the stored trades: positions no more than slots, a
// non-empty range inside the slots, and every entry inside the range.
void checkOrder(std::int32_t orderLength, std::int32_t first, std::int32_t last, std::int32_t slots,
                const std::vector<std::int32_t>& order) {
  if (orderLength > slots) throw ArchiveError("trade order longer than the trades");
  if (orderLength == 0) return;
  if (first < 0 || last < first || last >= slots) throw ArchiveError("trade range outside the trades");
  for (std::int32_t v : order)
    if (v < first || v > last) throw ArchiveError("trade order entry outside the range");
}

bool sameDate(const OleDate& a, const OleDate& b) {
  if (a.status() != b.status()) return false;
  return a.status() == DateStatus::Null || a.value() == b.value();
}

}  // namespace

bool CompareTradesByExitDate(const Trade& a, const Trade& b) {
  const bool av = a.m_exitDate.isValid(), bv = b.m_exitDate.isValid();
  if (av && bv) return a.m_exitDate.linear() < b.m_exitDate.linear();
  return av && !bv;
}

bool CompareTradeEventDates(const TradeEvent& a, const TradeEvent& b) { return a.m_date < b.m_date; }

Sequence& Sequence::operator=(const Sequence& other) {
  if (this == &other) return *this;
  if (other.m_trades.empty()) {
    m_tradeCount = m_riskCount = m_capacity = m_orderLength = 0;
    m_firstTrade = m_lastTrade = 0;
    m_hasDates = m_dateProblem = m_randomized = 0;
    m_namedSlots = 0;
    m_trades.Edit().clear();
    m_order.clear();
    return *this;
  }
  m_namedSlots = other.m_namedSlots;
  m_tradeCount = other.m_tradeCount;
  m_riskCount = other.m_riskCount;
  m_capacity = other.m_capacity;
  m_orderLength = other.m_orderLength;
  m_firstTrade = other.m_firstTrade;
  m_lastTrade = other.m_lastTrade;
  m_hasDates = other.m_hasDates;
  m_dateProblem = other.m_dateProblem;
  m_randomized = other.m_randomized;
  m_trades = other.m_trades;
  m_order = other.m_order;
  return *this;
}

int Sequence::filledCount() const { return std::clamp(m_tradeCount, 0, m_capacity); }

// ---- accessors ----------------------------------------------------------------------------

Trade Sequence::GetTrade(int i) const { return i >= 0 && i < filledCount() ? m_trades[i] : Trade(); }

OleDate Sequence::GetEntryDate(int i) const {
  return i >= 0 && i < filledCount() ? m_trades[i].m_entryDate : OleDate::now();
}

OleDate Sequence::GetExitDate(int i) const {
  return i >= 0 && i < filledCount() ? m_trades[i].m_exitDate : OleDate::now();
}

double Sequence::GetConvertedEntryPrice(int i) const {
  if (!holds(i) || !m_trades[i].m_hasEntryPrice) return 0;
  return m_trades[i].m_entryPrice * m_trades[i].m_conversionFactor;
}

double Sequence::GetConvertedExitPrice(int i) const {
  if (!holds(i) || !m_trades[i].m_hasExitPrice) return 0;
  return m_trades[i].m_exitPrice * m_trades[i].m_conversionFactor;
}

std::string Sequence::GetSymbol(int i) const { return holds(i) ? m_trades[i].m_symbol : std::string(); }
const char* Sequence::GetTradeTypeName(int i) const {
  return Trade::TypeName(i >= 0 && i < filledCount() ? m_trades[i].m_tradeType : kTradeRegular);
}

// ---- filling and resizing -----------------------------------------------------------------

void Sequence::SetNextTrade(const TradeFields& r) {
  if (m_lastTrade >= m_tradeCount - 1) {
    // The range reaches the last filled trade (always so when empty): the new trade joins it.
    ++m_orderLength;
    m_lastTrade = m_tradeCount;
    m_order.push_back(m_lastTrade);
  }

  // One new revision for the trade and its risk: the readers call this once per trade.
  TradeVector& slots = m_trades.Edit();
  ++m_tradeCount;
  // Slots reserved for reading are made as they are filled (within the reserved memory).
  const int reach = std::min(std::max(m_tradeCount, m_riskCount + 1), m_capacity);
  while (static_cast<int>(slots.size()) < reach) slots.emplace_back();
  if (m_tradeCount <= m_capacity) {
    Trade& t = slots[m_tradeCount - 1];
    t.m_profitLoss = r.profitLoss;
    t.m_hasProfitLoss = r.hasProfitLoss;
    t.m_entryPrice = r.entryPrice;
    t.m_hasEntryPrice = r.hasEntryPrice;
    t.m_exitPrice = r.exitPrice;
    t.m_hasExitPrice = r.hasExitPrice;
    t.m_stopPrice = r.stopPrice;
    t.m_hasStopPrice = r.hasStopPrice;
    t.m_entryDate = r.entryDate;
    t.m_exitDate = r.exitDate;
    // 64-bit so that the most negative size does not overflow.
    t.m_size = static_cast<std::int32_t>(
        std::min<long long>(std::llabs(static_cast<long long>(r.size)), std::numeric_limits<std::int32_t>::max()));
    t.m_symbol.assign(r.symbol);
    t.m_atr = r.atr;
    t.m_hasAtr = std::fabs(r.atr) > 0 ? 1 : 0;
    t.m_conversionFactor = r.conversionFactor;
    t.m_tradeType = r.tradeType;
    long long dir = r.direction;
    if (dir == 0) dir = r.size != 0 ? signOf(r.size) : (r.tradeType == kTradeRegular ? 1 : 0);
    t.m_direction = signOf(dir);
  }

  ++m_riskCount;
  if (m_riskCount <= m_capacity) {
    Trade& t = slots[m_riskCount - 1];
    t.m_risk = r.risk;
    t.m_hasRisk = std::fabs(r.risk) > 0 ? 1 : 0;
  }
}

void Sequence::Resize(int keepTrades, int keepRisk, int n) { resizeSlots(keepTrades, keepRisk, n, true); }

void Sequence::ReserveForReading(int keepTrades, int keepRisk, int n) { resizeSlots(keepTrades, keepRisk, n, false); }

void Sequence::FinishReading() {
  m_capacity = std::max(m_tradeCount, m_riskCount);
  m_trades.Edit().resize(static_cast<std::size_t>(m_capacity));
}

void Sequence::resizeSlots(int keepTrades, int keepRisk, int n, bool makeAll) {
  m_namedSlots = 0;
  if (n <= 0) {
    m_trades.Edit().clear();
    m_order.clear();
    m_tradeCount = m_riskCount = m_capacity = m_orderLength = m_firstTrade = 0;
    m_lastTrade = -1;
    m_randomized = m_hasDates = m_dateProblem = 0;
    return;
  }

  // A slot made here and filled later would be written twice, and its pages touched by the
  // first write: slots for a reader are made as it fills them, after those that keep values.
  const int keptTrades = keepTrades ? std::min(n, filledCount()) : 0;
  const int keptRisk = keepRisk ? std::min({n, m_riskCount, m_capacity}) : 0;
  const int kept = std::max(keptTrades, keptRisk);
  const auto made = static_cast<std::size_t>(makeAll ? n : kept);
  if (keepTrades && n >= m_capacity && m_trades.all().capacity() >= static_cast<std::size_t>(n)) {
    // Room where the trades stand: lines joined to a long list move none of it (a list cut
    // shorter goes to slots of its size below, giving its memory back). The slots kept end as
    // the move below leaves them, each read and written only where it changes.
    TradeVector& own = m_trades.Edit();
    own.resize(static_cast<std::size_t>(kept));
    for (int i = 0; i < kept; ++i) {
      Trade& t = own[i];
      if (i >= keptTrades) {
        Trade riskOnly;
        riskOnly.m_risk = t.m_risk;
        riskOnly.m_hasRisk = t.m_hasRisk;
        t = std::move(riskOnly);
      }
      if (i >= keptRisk && (!IsPlusZero(t.m_risk) || t.m_hasRisk)) {
        t.m_risk = 0;
        t.m_hasRisk = 0;
      } else if (i < keptRisk && !t.m_hasRisk && !IsPlusZero(t.m_risk)) {
        t.m_risk = 0;
      }
    }
    own.resize(made);
    if (!keepRisk) m_riskCount = 0;
    m_capacity = n;
    return;
  }
  // New slots, which the caller is about to fill: a long list's take huge pages from its first
  // byte on, one fault per 2 MiB as they are written rather than one per 4 KiB. A reader's get
  // room for a sixteenth more, which costs no memory until written: lines another program
  // appends to the file later join without moving the trades (above).
  TradeVector trades(platform::SlotAllocator<Trade>(true));
  trades.reserve(static_cast<std::size_t>(n) + (makeAll ? 0 : static_cast<std::size_t>(n) / 16));
  trades.resize(made);
  if (keepTrades) {
    const int keep = keptTrades;
    TradeVector& own = m_trades.Edit();
    for (int i = 0; i < keep; ++i) {
      trades[i] = std::move(own[i]);
      trades[i].m_risk = 0;
      trades[i].m_hasRisk = 0;
    }
    // The order keeps all its entries: an order longer than the new slots would otherwise
    // hold undefined entries.
  } else {
    m_tradeCount = m_firstTrade = m_orderLength = 0;
    m_lastTrade = -1;
    m_randomized = m_hasDates = m_dateProblem = 0;
    m_order.clear();
  }

  if (keepRisk) {
    const int keep = keptRisk;
    for (int i = 0; i < keep; ++i) {
      const Trade& old = m_trades[i];  // risk fields survive the move above
      trades[i].m_risk = old.m_hasRisk ? old.m_risk : 0;
      trades[i].m_hasRisk = old.m_hasRisk;
    }
  } else {
    m_riskCount = 0;
  }

  m_trades = std::move(trades);
  m_capacity = n;
}

Sequence::BeforeAppend::BeforeAppend(const Sequence& s)
    : m_tradeCount(s.m_tradeCount), m_riskCount(s.m_riskCount), m_capacity(s.m_capacity),
      m_orderLength(s.m_orderLength), m_firstTrade(s.m_firstTrade), m_lastTrade(s.m_lastTrade),
      m_hasDates(s.m_hasDates), m_dateProblem(s.m_dateProblem), m_randomized(s.m_randomized),
      m_namedSlots(s.m_namedSlots), m_orderSize(s.m_order.size()) {}

// An append fills slots after the ones held and adds entries after the order's: both are cut off.
void Sequence::BeforeAppend::cutBack(Sequence& s) const {
  if (s.m_trades.size() != static_cast<std::size_t>(m_capacity))
    s.m_trades.Edit().resize(static_cast<std::size_t>(std::max(m_capacity, 0)));
  s.m_order.resize(m_orderSize);
  s.m_tradeCount = m_tradeCount;
  s.m_riskCount = m_riskCount;
  s.m_capacity = m_capacity;
  s.m_orderLength = m_orderLength;
  s.m_firstTrade = m_firstTrade;
  s.m_lastTrade = m_lastTrade;
  s.m_hasDates = m_hasDates;
  s.m_dateProblem = m_dateProblem;
  s.m_randomized = m_randomized;
  s.m_namedSlots = m_namedSlots;
}

void Sequence::BeforeAppend::Keep(const Sequence& now) {
  if (m_whole) return;
  // On slots of their own, as a read's are: their pages come a few at a time, not one by one.
  auto whole = std::make_unique<Sequence>();
  whole->m_trades = TradeVector(platform::SlotAllocator<Trade>(true));
  *whole = now;
  cutBack(*whole);
  m_whole = std::move(whole);
}

void Sequence::BeforeAppend::PutBack(Sequence& s) {
  if (m_whole)
    s = std::move(*m_whole);
  else
    cutBack(s);
  m_whole.reset();
}

void Sequence::Append(const Sequence& other) {
  if (other.m_trades.empty()) return;

  const int own = filledCount();
  const int theirs = other.filledCount();
  const int n = own + theirs;
  TradeVector merged;
  merged.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < own; ++i) merged.push_back(m_trades[i]);
  for (int i = 0; i < theirs; ++i) {
    merged.push_back(other.m_trades[i]);
    merged.back().m_indexInMember = i;
  }

  if (m_tradeCount == 0) {
    m_firstTrade = other.m_firstTrade;
    m_lastTrade = other.m_lastTrade;
    m_hasDates = other.m_hasDates;
    m_dateProblem = other.m_dateProblem;
    m_randomized = other.m_randomized;
  } else {
    // The range follows its first and last trades through the sort, found again by their
    // (member index, index in member) keys.
    using Key = std::pair<std::int32_t, std::int32_t>;
    auto keyOf = [](const Trade& t) { return Key(t.m_memberIndex, t.m_indexInMember); };
    std::vector<Key> firstKeys, lastKeys;
    if (m_orderLength > 0) {
      if (m_firstTrade >= 0 && m_firstTrade < own) firstKeys.push_back(keyOf(m_trades[m_firstTrade]));
      if (m_lastTrade >= 0 && m_lastTrade < own) lastKeys.push_back(keyOf(m_trades[m_lastTrade]));
    }
    if (other.m_orderLength > 0 && theirs > 0) {
      const std::int32_t member = other.m_trades[0].m_memberIndex;
      firstKeys.emplace_back(member, other.m_firstTrade);
      lastKeys.emplace_back(member, other.m_lastTrade);
    }
    const bool bothDated = m_hasDates && other.m_hasDates;
    if (bothDated) std::stable_sort(merged.begin(), merged.end(), CompareTradesByExitDate);

    auto matches = [&](const std::vector<Key>& keys, const Trade& t) {
      return std::find(keys.begin(), keys.end(), keyOf(t)) != keys.end();
    };
    m_firstTrade = 0;
    for (int i = 0; i < n; ++i)
      if (matches(firstKeys, merged[i])) {
        m_firstTrade = i;
        break;
      }
    m_lastTrade = -1;
    for (int i = n - 1; i >= 0; --i)
      if (matches(lastKeys, merged[i])) {
        m_lastTrade = i;
        break;
      }
    m_hasDates = bothDated ? 1 : 0;
    m_dateProblem = 0;
    m_randomized = (m_randomized || other.m_randomized) ? 1 : 0;
  }

  m_trades = std::move(merged);
  m_capacity = m_riskCount = m_tradeCount = n;
  m_orderLength = std::max(0, m_lastTrade - m_firstTrade + 1);
  m_order.resize(static_cast<std::size_t>(m_orderLength));
  for (int p = 0; p < m_orderLength; ++p) m_order[p] = m_firstTrade + p;
}

void Sequence::AddTrade(const Trade& t) {
  const int oldCount = m_tradeCount;
  // The new trade follows the filled trades; in normal use that is the end of the array.
  const int slot = filledCount();
  const bool spareSlotsFollow = slot < m_capacity;
  ++m_tradeCount;
  ++m_riskCount;

  const bool exitValid = t.m_exitDate.isValid();
  if (m_tradeCount == 1) {
    if (exitValid) m_hasDates = 1;
  } else if (m_hasDates && !exitValid) {
    m_hasDates = 0;
  }

  auto extendRange = [this] {
    ++m_lastTrade;
    m_order.push_back(m_lastTrade);
    ++m_orderLength;
  };
  const bool rangeReachedEnd = m_lastTrade == oldCount - 1;
  auto insertAt = [this, &t](int index) {
    TradeVector& slots = m_trades.Edit();
    slots.insert(slots.begin() + index, t);
    ++m_capacity;
  };

  if (oldCount <= 0) {
    // The first trade of an empty sequence forms the range, whatever range values the empty
    // sequence carried (a new sequence has last index 0, an emptied one -1).
    insertAt(slot);
    m_firstTrade = 0;
    m_lastTrade = 0;
    m_order.assign(1, 0);
    m_orderLength = 1;
    return;
  }

  if (m_hasDates && m_tradeCount >= 2) {
    bool inside = false;
    if (m_firstTrade >= 0 && m_firstTrade < slot && m_lastTrade >= 0 && m_lastTrade < slot) {
      const OleDate& lo = m_trades[m_firstTrade].m_exitDate;
      const OleDate& hi = m_trades[m_lastTrade].m_exitDate;
      const OleDate& x = t.m_exitDate;
      const bool notEarlier = sameDate(x, lo) || (x.isValid() && lo.isValid() && x.linear() > lo.linear());
      const bool notLater = sameDate(x, hi) || (x.isValid() && hi.isValid() && x.linear() < hi.linear());
      inside = notEarlier && notLater;
    }
    if (inside || rangeReachedEnd) extendRange();

    // Same result as appending and stable-sorting all slots by exit date: the filled trades
    // are in exit order (m_hasDates), so the new trade goes behind every trade not later than
    // it, shifting the later ones by one slot. Only when spare slots follow the filled trades
    // is the whole array sorted.
    if (!spareSlotsFollow) {
      auto pos = std::upper_bound(m_trades.begin(), m_trades.begin() + slot, t, CompareTradesByExitDate);
      insertAt(static_cast<int>(pos - m_trades.begin()));
    } else {
      insertAt(slot);
      TradeVector& slots = m_trades.Edit();
      std::stable_sort(slots.begin(), slots.end(), CompareTradesByExitDate);
    }
    return;
  }

  insertAt(slot);
  if (rangeReachedEnd) extendRange();
}

namespace {

// Counts of present items over positions 0..n-1, with the position of the k-th present item.
class PresenceTree {
 public:
  explicit PresenceTree(int n) : m_tree(static_cast<std::size_t>(n) + 1, 0) {
    m_top = 1;
    while (m_top * 2 <= n) m_top *= 2;
  }
  void add(int pos) {
    for (int i = pos + 1; i < static_cast<int>(m_tree.size()); i += i & -i) ++m_tree[i];
  }
  // Position of the present item with rank `k` (0-based); the items must number more than k.
  int find(int k) const {
    int pos = 0;
    for (int step = m_top; step > 0; step /= 2) {
      const int next = pos + step;
      if (next < static_cast<int>(m_tree.size()) && m_tree[next] <= k) {
        pos = next;
        k -= m_tree[next];
      }
    }
    return pos;
  }

 private:
  std::vector<int> m_tree;
  int m_top;
};

}  // namespace

void Sequence::AddTrades(const std::vector<Trade>& trades) {
  const std::size_t total = trades.size();
  std::size_t i = 0;
  // Unusual shapes (spare slots, the first trade of an empty sequence) go one at a time.
  while (i < total && (m_tradeCount <= 0 || m_tradeCount != m_capacity)) AddTrade(trades[i++]);
  if (i == total) return;

  // While the sequence has dates and the trades bring valid exit dates, every trade goes to
  // its exit-date place. The array after each step is then the stable sort of the trades
  // present, so each trade's final place is known in advance, and the trades at the range
  // ends at any step are found by rank among the trades present at that step.
  std::size_t sortedEnd = i;
  if (m_hasDates)
    while (sortedEnd < total && trades[sortedEnd].m_exitDate.isValid()) ++sortedEnd;
  if (sortedEnd > i) {
    const int n = m_tradeCount;
    const int added = static_cast<int>(sortedEnd - i);
    const int all = n + added;
    // Item id: 0..n-1 the present trades, n + s the s-th added trade.
    auto tradeOf = [&](int id) -> const Trade& {
      return id < n ? m_trades[static_cast<std::size_t>(id)] : trades[i + static_cast<std::size_t>(id - n)];
    };
    auto byExit = [&](int a, int b) { return CompareTradesByExitDate(tradeOf(a), tradeOf(b)); };
    std::vector<int> present(static_cast<std::size_t>(n)), incoming(static_cast<std::size_t>(added));
    for (int k = 0; k < n; ++k) present[k] = k;
    for (int k = 0; k < added; ++k) incoming[k] = n + k;
    std::stable_sort(incoming.begin(), incoming.end(), byExit);
    std::vector<int> idAt(static_cast<std::size_t>(all));
    // Merging takes the present trades first among equal exits, as the stable sort would.
    std::merge(present.begin(), present.end(), incoming.begin(), incoming.end(), idAt.begin(), byExit);
    std::vector<int> posOf(static_cast<std::size_t>(all));
    for (int p = 0; p < all; ++p) posOf[idAt[p]] = p;

    PresenceTree tree(all);
    for (int k = 0; k < n; ++k) tree.add(posOf[k]);
    auto exitAtIndex = [&](int index) -> const OleDate& { return tradeOf(idAt[tree.find(index)]).m_exitDate; };

    for (int s = 0; s < added; ++s) {
      const int oldCount = n + s;
      const OleDate& x = tradeOf(n + s).m_exitDate;
      bool inside = false;
      if (m_firstTrade >= 0 && m_firstTrade < oldCount && m_lastTrade >= 0 && m_lastTrade < oldCount) {
        const OleDate& lo = exitAtIndex(m_firstTrade);
        const OleDate& hi = exitAtIndex(m_lastTrade);
        const bool notEarlier = sameDate(x, lo) || (lo.isValid() && x.linear() > lo.linear());
        const bool notLater = sameDate(x, hi) || (hi.isValid() && x.linear() < hi.linear());
        inside = notEarlier && notLater;
      }
      if (inside || m_lastTrade == oldCount - 1) {
        ++m_lastTrade;
        m_order.push_back(m_lastTrade);
        ++m_orderLength;
      }
      tree.add(posOf[n + s]);
    }

    TradeVector merged(static_cast<std::size_t>(all));
    TradeVector& own = m_trades.Edit();
    for (int p = 0; p < all; ++p) {
      const int id = idAt[p];
      if (id < n)
        merged[p] = std::move(own[static_cast<std::size_t>(id)]);
      else
        merged[p] = tradeOf(id);
    }
    m_trades = std::move(merged);
    m_capacity = m_tradeCount = all;
    m_riskCount += added;
  }

  // The rest is appended in turn (a trade without a valid exit clears the dates first).
  for (std::size_t k = sortedEnd; k < total; ++k) AddTrade(trades[k]);
}

std::vector<std::int32_t> Sequence::FilingOrder(const Trade* trades, int count) {
  const std::size_t n = static_cast<std::size_t>(std::max(0, count));
  std::vector<std::int32_t> at(n);
  for (std::size_t j = 0; j < n; ++j) at[j] = static_cast<std::int32_t>(j);
  std::size_t dated = 0;
  while (dated < n && trades[dated].m_exitDate.isValid()) ++dated;
  // A list that was filed before and then edited is mostly in order already; the sort reads
  // each date once, from a compact array, rather than a 112-byte trade at every comparison.
  bool inOrder = true;
  for (std::size_t j = 1; j < dated && inOrder; ++j)
    inOrder = !(trades[j].m_exitDate.linear() < trades[j - 1].m_exitDate.linear());
  if (inOrder) return at;
  std::vector<std::pair<double, std::int32_t>> keyed(dated);
  for (std::size_t j = 0; j < dated; ++j) keyed[j] = {trades[j].m_exitDate.linear(), static_cast<std::int32_t>(j)};
  // By date, then by place in the list: the stable sort by date that AddTrades makes.
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t j = 0; j < dated; ++j) at[j] = keyed[j].second;
  return at;
}

void Sequence::DeleteTrades(const std::vector<char>& marked) {
  const int slots = std::min<int>(m_capacity, static_cast<int>(marked.size()));
  // newIndex[i]: the index trade i has after the deletions (-1 for a deleted trade).
  std::vector<std::int32_t> newIndex(static_cast<std::size_t>(m_capacity));
  int deleted = 0;
  for (int i = 0; i < m_capacity; ++i) {
    const bool gone = i < slots && marked[static_cast<std::size_t>(i)];
    newIndex[static_cast<std::size_t>(i)] = gone ? -1 : i - deleted;
    if (gone) ++deleted;
  }
  if (deleted == 0) return;

  // One pass gives the one-by-one result when the order holds each trade of the range once.
  // Anything else (a resampled order, entries outside the range) takes the slow road, whose
  // fallbacks depend on the deletion order.
  bool plain = m_firstTrade >= 0 && m_lastTrade < m_capacity &&
               m_orderLength == m_lastTrade - m_firstTrade + 1 &&
               static_cast<int>(m_order.size()) == m_orderLength;
  if (plain) {
    std::vector<char> seen(static_cast<std::size_t>(std::max(0, m_orderLength)), 0);
    for (std::int32_t v : m_order) {
      if (v < m_firstTrade || v > m_lastTrade || seen[static_cast<std::size_t>(v - m_firstTrade)]) {
        plain = false;
        break;
      }
      seen[static_cast<std::size_t>(v - m_firstTrade)] = 1;
    }
  }
  if (!plain) {
    int removed = 0;
    for (int i = 0; i < slots; ++i)
      if (marked[static_cast<std::size_t>(i)]) DeleteTrade(i - removed++ + 1);
    return;
  }

  int belowFirst = 0, upToLast = 0, belowCount = 0;
  for (int i = 0; i < slots; ++i) {
    if (!marked[static_cast<std::size_t>(i)]) continue;
    if (i < m_firstTrade) ++belowFirst;
    if (i <= m_lastTrade) ++upToLast;
    if (i < m_tradeCount) ++belowCount;
  }
  std::size_t out = 0;
  for (std::int32_t v : m_order) {
    const std::int32_t n = newIndex[static_cast<std::size_t>(v)];
    if (n >= 0) m_order[out++] = n;
  }
  m_order.resize(out);
  // Trades before the first deletion stay where they are: a move onto itself would leave a
  // moved-from trade (an empty symbol) behind.
  TradeVector& kept = m_trades.Edit();
  for (int i = 0; i < m_capacity; ++i) {
    const std::int32_t to = newIndex[static_cast<std::size_t>(i)];
    if (to >= 0 && to != i) kept[static_cast<std::size_t>(to)] = std::move(kept[static_cast<std::size_t>(i)]);
  }
  kept.resize(static_cast<std::size_t>(m_capacity - deleted));

  m_firstTrade -= belowFirst;
  m_lastTrade -= upToLast;
  m_orderLength = std::max(0, m_lastTrade - m_firstTrade + 1);
  if (static_cast<int>(m_order.size()) > m_orderLength) m_order.resize(static_cast<std::size_t>(m_orderLength));
  while (static_cast<int>(m_order.size()) < m_orderLength)
    m_order.push_back(m_firstTrade + static_cast<std::int32_t>(m_order.size()));
  m_capacity -= deleted;
  m_tradeCount -= belowCount;
  m_riskCount = 0;
  for (int i = m_capacity - 1; i >= 0; --i) {
    if (m_trades[static_cast<std::size_t>(i)].m_hasRisk && m_trades[static_cast<std::size_t>(i)].m_risk != 0) {
      m_riskCount = i + 1;
      break;
    }
  }
}

void Sequence::DeleteTrade(int n) {
  if (n < 1 || n > m_capacity) return;
  const int t = n - 1;
  TradeVector& slots = m_trades.Edit();
  slots.erase(slots.begin() + t);

  if (t <= m_lastTrade) {
    --m_lastTrade;
    if (t < m_firstTrade) {
      m_firstTrade = std::max(0, m_firstTrade - 1);
      for (auto& v : m_order) --v;
    } else {
      auto it = std::find(m_order.begin(), m_order.end(), t);
      // A trade that resampling dropped from the order has no entry to remove; the order
      // then loses its last position, as the range does.
      if (it != m_order.end()) {
        m_order.erase(it);
      } else if (!m_order.empty()) {
        m_order.pop_back();
      }
      for (auto& v : m_order)
        if (v > t) --v;
    }
    m_orderLength = std::max(0, m_lastTrade - m_firstTrade + 1);
    // Keep the entries in step with the positions.
    if (static_cast<int>(m_order.size()) > m_orderLength) m_order.resize(static_cast<std::size_t>(m_orderLength));
    while (static_cast<int>(m_order.size()) < m_orderLength)
      m_order.push_back(m_firstTrade + static_cast<std::int32_t>(m_order.size()));
  }

  --m_capacity;
  if (m_tradeCount >= n) --m_tradeCount;

  m_riskCount = 0;
  for (int i = m_capacity - 1; i >= 0; --i) {
    if (m_trades[i].m_hasRisk && m_trades[i].m_risk != 0) {
      m_riskCount = i + 1;
      break;
    }
  }
}

// ---- order --------------------------------------------------------------------------------

namespace {

// Uniform over [0, bound) for 0 < bound < 2^32 (Lemire, "Fast Random Integer Generation in an
// Interval", 2019): a multiply and, rarely, a rejection instead of two divisions per draw.
std::uint32_t drawBelow(platform::RandomSource& rng, std::uint32_t bound) {
  std::uint64_t m = (rng.next() >> 32) * static_cast<std::uint64_t>(bound);
  auto low = static_cast<std::uint32_t>(m);
  if (low < bound) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    while (low < threshold) {
      m = (rng.next() >> 32) * static_cast<std::uint64_t>(bound);
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

}  // namespace

void Sequence::ShuffleEntries(std::int32_t* entries, std::size_t count, platform::RandomSource& rng) {
  // The draws do not depend on the entries: a few are drawn ahead and the entries they swap
  // asked for, so that in a long order, whose swaps miss the caches, the misses overlap.
  // Where the generator has the numbers at hand and none of them takes the rejection test (about
  // one draw in 400,000 at 10,000 entries), the draws are made together in vectors.
  constexpr std::size_t kAhead = 16;
  std::uint64_t drawn[kAhead];
  std::size_t i = count;
  while (i > kAhead) {
    const std::uint64_t* const words = rng.ahead(static_cast<int>(kAhead));
    if (words != nullptr && platform::DrawsBelowDescending(words, static_cast<std::uint32_t>(i), kAhead, drawn))
      rng.skip(static_cast<int>(kAhead));
    else
      for (std::size_t k = 0; k < kAhead; ++k) drawn[k] = drawBelow(rng, static_cast<std::uint32_t>(i - k));
    for (std::size_t k = 0; k < kAhead; ++k) __builtin_prefetch(entries + drawn[k], 1);
    for (std::size_t k = 0; k < kAhead; ++k, --i) std::swap(entries[i - 1], entries[drawn[k]]);
  }
  for (; i > 1; --i) {
    const std::size_t j = drawBelow(rng, static_cast<std::uint32_t>(i));
    std::swap(entries[i - 1], entries[j]);
  }
}

void Sequence::ShuffleOrder(platform::RandomSource& rng) { ShuffleEntries(m_order.data(), m_order.size(), rng); }

void Sequence::Randomize(int mode, int count, platform::RandomSource& rng) {
  if (mode == 0) {
    const int times = RandomInt(rng, 1, 5);
    for (int k = 0; k < times && !m_order.empty(); ++k) ShuffleOrder(rng);
  } else {
    RedrawLastTrades(TradePositionsInOrder(), count, rng);
  }
  RestoreFixedTrades();
  m_randomized = 1;
}

std::vector<std::int32_t> Sequence::TradePositionsInOrder() const {
  std::vector<std::int32_t> positions;
  const int length = std::min(m_orderLength, static_cast<int>(m_order.size()));
  for (int p = 0; p < length; ++p) {
    const std::int32_t t = m_order[static_cast<std::size_t>(p)];
    if (!holds(t) || t >= static_cast<std::int32_t>(m_trades.size()) ||
        m_trades[static_cast<std::size_t>(t)].m_tradeType == kTradeRegular)
      positions.push_back(p);
  }
  return positions;
}

void Sequence::RedrawLastTrades(const std::vector<std::int32_t>& trades, int count,
                                platform::RandomSource& rng) {
  RedrawLastEntries(m_order.data(), trades, count, rng);
}

void Sequence::RedrawLastEntries(std::int32_t* entries, const std::vector<std::int32_t>& trades, int count,
                                 platform::RandomSource& rng) {
  const int total = static_cast<int>(trades.size());
  if (count <= 0 || count >= total) return;
  const int kept = total - count;
  for (int k = kept; k < total; ++k)
    entries[static_cast<std::size_t>(trades[static_cast<std::size_t>(k)])] =
        entries[static_cast<std::size_t>(trades[static_cast<std::size_t>(RandomInt(rng, 0, kept - 1))])];
}

void Sequence::Randomize(int mode, int count) { Randomize(mode, count, platform::threadRandom()); }

void Sequence::RestoreFixedTrades() {
  RestoreFixedEntries(m_order.data(), static_cast<int>(m_order.size()), FixedTradesOfRange());
}

Sequence::FixedTrades Sequence::FixedTradesOfRange() const {
  FixedTrades fixed;
  fixed.first = m_firstTrade;
  const int length = static_cast<int>(m_order.size());
  for (int p = 0; p < length; ++p) {
    const long long t = fixed.first + p;
    if (t < 0 || t >= m_capacity || t >= static_cast<long long>(m_trades.size()) ||
        !m_trades[static_cast<std::size_t>(t)].m_isFixed)
      continue;
    if (fixed.indexOf.empty()) fixed.indexOf.assign(static_cast<std::size_t>(length), -1);
    fixed.indexOf[static_cast<std::size_t>(p)] = fixed.count++;
  }
  return fixed;
}

void Sequence::RestoreFixedEntries(std::int32_t* entries, int length, const FixedTrades& fixed) {
  // Each fixed trade t = first + p, in increasing p, swaps with the first position holding t
  // at that moment. Instead of searching from position 0 every time, every fixed trade keeps a
  // heap of the positions where it was seen; a position is pushed whenever the trade lands on
  // it, and stale tops (no longer holding the trade) are dropped when read.
  if (fixed.count == 0) return;
  length = std::min(length, static_cast<int>(fixed.indexOf.size()));
  const long long first = fixed.first;
  using MinHeap = std::priority_queue<int, std::vector<int>, std::greater<int>>;
  std::vector<MinHeap> heaps(static_cast<std::size_t>(fixed.count));
  auto trackedHeap = [&](std::int32_t value) -> MinHeap* {
    const long long p = value - first;
    if (p < 0 || p >= length || fixed.indexOf[static_cast<std::size_t>(p)] < 0) return nullptr;
    return &heaps[static_cast<std::size_t>(fixed.indexOf[static_cast<std::size_t>(p)])];
  };
  for (int pos = 0; pos < length; ++pos)
    if (MinHeap* h = trackedHeap(entries[pos])) h->push(pos);

  for (int p = 0; p < length; ++p) {
    const std::int32_t index = fixed.indexOf[static_cast<std::size_t>(p)];
    if (index < 0) continue;
    const auto t = static_cast<std::int32_t>(first + p);
    MinHeap& h = heaps[static_cast<std::size_t>(index)];
    while (!h.empty() && entries[h.top()] != t) h.pop();
    if (h.empty()) {
      // Resampling replaced every copy of the trade; it still takes its own position.
      entries[p] = t;
      continue;
    }
    const int j = h.top();
    const std::int32_t moved = entries[p];
    entries[j] = moved;
    entries[p] = t;
    if (j != p)
      if (MinHeap* hm = trackedHeap(moved)) hm->push(j);
  }
}

void Sequence::SetOrder(int length, const std::int32_t* values, int first, int last) {
  m_orderLength = std::max(0, length);
  m_firstTrade = first;
  m_lastTrade = last;
  if (values) {
    m_order.assign(values, values + m_orderLength);
  } else {
    m_order.resize(static_cast<std::size_t>(m_orderLength));
    for (int p = 0; p < m_orderLength; ++p) m_order[p] = first + p;
  }
}

bool Sequence::SetRange(int first, int last) {
  const long long length = static_cast<long long>(last) - first + 1;
  if (length > 0 && (first < 0 || last >= m_tradeCount)) return false;
  std::vector<std::int32_t> order;
  if (length > 0) {
    order.reserve(static_cast<std::size_t>(length));
    const int oldFirst = m_firstTrade, oldLast = m_lastTrade;
    if (first < oldFirst)
      for (long long v = first; v <= std::min<long long>(oldFirst - 1LL, last); ++v)
        order.push_back(static_cast<std::int32_t>(v));
    if (last >= oldFirst && oldLast >= first) {
      const int lo = std::max(first, oldFirst), hi = std::min(last, oldLast);
      for (std::int32_t v : m_order)
        if (v >= lo && v <= hi) order.push_back(v);
    }
    if (oldLast < last)
      for (long long v = std::max<long long>(oldLast + 1LL, first); v <= last; ++v)
        order.push_back(static_cast<std::int32_t>(v));

    // After a predicting randomisation the kept part may repeat some trades and lack others:
    // the order then keeps exactly its positions, filling gaps with the missing trades in
    // natural order.
    if (order.size() > static_cast<std::size_t>(length)) order.resize(static_cast<std::size_t>(length));
    if (order.size() < static_cast<std::size_t>(length)) {
      std::vector<char> present(static_cast<std::size_t>(length), 0);
      for (std::int32_t v : order) present[static_cast<std::size_t>(v - static_cast<long long>(first))] = 1;
      for (long long i = 0; i < length && order.size() < static_cast<std::size_t>(length); ++i)
        if (!present[static_cast<std::size_t>(i)]) order.push_back(static_cast<std::int32_t>(first + i));
    }
  }
  m_firstTrade = first;
  m_lastTrade = last;
  m_orderLength = static_cast<std::int32_t>(std::max<long long>(0, length));
  m_order = std::move(order);
  return true;
}

void Sequence::SortByExitDate() {
  TradeVector& slots = m_trades.Edit();
  std::stable_sort(slots.begin(), slots.end(), CompareTradesByExitDate);
}

// ---- dates and events ---------------------------------------------------------------------

void Sequence::BuildEvents(std::vector<TradeEvent>& events) const {
  const int length = m_orderLength;
  events.assign(2 * static_cast<std::size_t>(length), TradeEvent());
  for (int p = 0; p < length; ++p) {
    const long long t = static_cast<long long>(m_firstTrade) + p;
    double entry = 0, exit = 0;
    if (m_hasDates && t >= 0 && t < m_capacity) {
      entry = m_trades[static_cast<std::size_t>(t)].m_entryDate.value();
      exit = m_trades[static_cast<std::size_t>(t)].m_exitDate.value();
    }
    events[2 * p] = TradeEvent{p, 0, 0, entry, kEventEntry};
    events[2 * p + 1] = TradeEvent{p, 0, 0, exit, kEventExit};
  }
  std::stable_sort(events.begin(), events.end(), CompareTradeEventDates);
}

void Sequence::GetEquityDates(std::vector<OleDate>& points, std::vector<OleDate>* entryDates) const {
  const int length = m_orderLength;
  if (!m_hasDates) {
    points.assign(static_cast<std::size_t>(length) + 1, OleDate::null());
    if (entryDates) entryDates->assign(static_cast<std::size_t>(std::max(length, 0)), OleDate::null());
    return;
  }
  // Every point is written below, null where no trade stands: no clearing first.
  points.resize(static_cast<std::size_t>(length) + 1);
  if (entryDates) entryDates->resize(static_cast<std::size_t>(std::max(length, 0)));

  auto tradeAt = [this](long long t) -> const Trade* {
    return t >= 0 && t < m_capacity ? &m_trades[static_cast<std::size_t>(t)] : nullptr;
  };
  OleDate earliest = latestStart();
  for (int p = 0; p < length; ++p) {
    const Trade* tr = tradeAt(static_cast<long long>(m_firstTrade) + p);
    if (!tr) {
      points[static_cast<std::size_t>(p) + 1] = OleDate::null();
      if (entryDates) (*entryDates)[static_cast<std::size_t>(p)] = OleDate::null();
      continue;
    }
    points[static_cast<std::size_t>(p) + 1] = tr->m_exitDate;
    if (entryDates) (*entryDates)[static_cast<std::size_t>(p)] = tr->m_entryDate;
    if (tr->m_entryDate.isValid() && tr->m_entryDate.linear() < earliest.linear()) earliest = tr->m_entryDate;
  }
  points[0] = EquityStartDate(earliest);
}

OleDate Sequence::LatestEquityStart() { return latestStart(); }

OleDate Sequence::EquityStartDate(OleDate earliest) const {
  const long long last = static_cast<long long>(m_firstTrade) + m_orderLength - 1;
  if (m_orderLength > 0 && last >= 0 && last < m_capacity) {
    // A range that starts and ends within one second gets an hour before it, so the curve has width.
    const OleSpan d = m_trades[static_cast<std::size_t>(last)].m_exitDate - earliest;
    if (d.isValid() && d.days() < 1.0 / 86400.0) earliest = earliest - OleSpan(1.0 / 24.0);
  }
  return earliest;
}

OleDate Sequence::GetEarliestEntryDate() const {
  if (!m_hasDates) return OleDate::invalid();
  OleDate earliest = latestStart();
  for (int i = 0; i < filledCount(); ++i) {
    const OleDate& d = m_trades[i].m_entryDate;
    if (d.isValid() && d.linear() < earliest.linear()) earliest = d;
  }
  return earliest;
}

int Sequence::GetRiskTradeCount() const {
  for (int p = static_cast<int>(m_order.size()) - 1; p >= 0; --p) {
    const std::int32_t t = m_order[p];
    if (holds(t) && m_trades[t].m_hasRisk && m_trades[t].m_risk != 0) return p + 1;
  }
  return 0;
}

// ---- saved form ---------------------------------------------------------------------------

void Sequence::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keepVersion(ar);
  const int version = ar.version();
  if (ar.isStoring()) {
    ar.writeInt32(m_tradeCount);
    ar.writeInt32(m_riskCount);
    ar.writeInt32(std::max(m_capacity, m_namedSlots));
    ar.writeInt32(m_orderLength);
    ar.writeInt32(m_firstTrade);
    ar.writeInt32(m_lastTrade);
    ar.writeInt32(m_randomized);
    ar.writeInt32(m_hasDates);
    ar.writeInt32(m_dateProblem);
    const std::size_t held = std::min(static_cast<std::size_t>(std::max(0, m_orderLength)), m_order.size());
    ar.writeInt32s(m_order.data(), held);
    for (int p = static_cast<int>(held); p < m_orderLength; ++p) ar.writeInt32(0);
    return;
  }
  if (version >= 30000)
    loadCurrent(ar, version);
  else
    loadLegacy(ar, version);
}

void Sequence::loadCurrent(platform::Archive& ar, int version) {
  const std::int32_t tradeCount = ar.readInt32();
  const std::int32_t riskCount = ar.readInt32();
  std::int32_t capacity = ar.readInt32();
  const std::int32_t orderLength = ar.readInt32();
  const std::int32_t first = ar.readInt32();
  const std::int32_t last = ar.readInt32();
  const std::int32_t randomized = ar.readInt32();
  const std::int32_t hasDates = ar.readInt32();
  const std::int32_t dateProblem = version >= 30301 ? ar.readInt32() : 0;

  checkCount(tradeCount, "trade count");
  checkCount(riskCount, "risk count");
  checkCount(capacity, "trade slots");
  checkCount(orderLength, "order length");
  capacity = std::max({tradeCount, riskCount, capacity});
  if (version < 30301) capacity = std::max(capacity, orderLength);
  ar.requireAvailable(orderLength, 4);

  std::vector<std::int32_t> order(static_cast<std::size_t>(orderLength));
  for (auto& v : order) v = ar.readInt32();
  checkOrder(orderLength, first, last, capacity, order);

  m_tradeCount = tradeCount;
  m_riskCount = riskCount;
  // The stored counts are the trades the data-source file held; until it is read again the
  // sequence holds none, so no slot is made for a count the document does not back.
  m_capacity = 0;
  m_namedSlots = capacity;
  m_orderLength = orderLength;
  m_firstTrade = first;
  m_lastTrade = last;
  m_randomized = randomized;
  m_hasDates = hasDates;
  m_dateProblem = dateProblem;
  m_trades.Edit().clear();
  m_order = std::move(order);
}

void Sequence::loadLegacy(platform::Archive& ar, int version) {
  const bool withPerfStatsAndTrades = version == 10000 || version == 20000;
  if (withPerfStatsAndTrades) skipLegacyPerfStats(ar);

  const std::int32_t tradeCount = ar.readInt32();
  const std::int32_t riskCount = ar.readInt32();
  const std::int32_t capacity = ar.readInt32();
  const std::int32_t orderLength = ar.readInt32();
  const std::int32_t blockCount = ar.readInt32();  // ignored in the 20000 form
  const std::int32_t first = ar.readInt32();
  const std::int32_t last = ar.readInt32();
  const std::int32_t randomized = ar.readInt32();
  ar.readString();  // no longer used

  double pointValue = m_legacyPointValue;
  std::int32_t plSource = m_legacyProfitLossSource, defaultSize = m_legacyDefaultSize,
               plRiskInPercent = m_legacyPlRiskInPercent;
  if (version == 20000) {
    pointValue = ar.readDouble();
    plSource = ar.readInt32();
    defaultSize = ar.readInt32();
    plRiskInPercent = ar.readInt32();
  }

  checkCount(tradeCount, "trade count");
  checkCount(riskCount, "risk count");
  checkCount(capacity, "trade slots");
  checkCount(orderLength, "order length");
  if (tradeCount > capacity || riskCount > capacity) throw ArchiveError("trade count larger than the trade slots");
  if (orderLength > capacity) throw ArchiveError("trade order longer than the trades");

  // Everything that follows, checked against the bytes left before anything is allocated.
  std::int64_t need = orderLength * kLegacyPositionBytes;
  if (version != 20000) {
    if (blockCount < 0) throw ArchiveError("negative count in sequence record");
    need += static_cast<std::int64_t>(blockCount) * 8 + (static_cast<std::int64_t>(tradeCount) + 1) * 4;
  }
  if (version == 20000) need += capacity * kTrade20000Bytes;
  if (version == 10000) need += capacity * kTrade10000Bytes;
  ar.requireAvailable(need, 1);

  std::vector<std::int32_t> order(static_cast<std::size_t>(orderLength));
  for (auto& v : order) {
    v = ar.readInt32();
    ar.readInt32();
    ar.readDouble();
    ar.readDouble();
  }
  checkOrder(orderLength, first, last, capacity, order);
  if (version != 20000) {
    for (std::int32_t i = 0; i < blockCount; ++i) ar.readDouble();
    for (std::int32_t i = 0; i <= tradeCount; ++i) ar.readInt32();
  }

  // Only the forms that store their trades have slots; the others back no count with bytes.
  TradeVector trades(withPerfStatsAndTrades ? static_cast<std::size_t>(capacity) : 0);
  for (auto& t : trades) t.Serialize(ar);

  m_tradeCount = tradeCount;
  m_riskCount = riskCount;
  m_capacity = static_cast<std::int32_t>(trades.size());
  m_namedSlots = capacity;
  m_orderLength = orderLength;
  m_firstTrade = first;
  m_lastTrade = last;
  m_randomized = randomized;
  m_hasDates = 0;
  m_dateProblem = 0;
  m_legacyPointValue = pointValue;
  m_legacyProfitLossSource = plSource;
  m_legacyDefaultSize = defaultSize;
  m_legacyPlRiskInPercent = plRiskInPercent;
  m_trades = std::move(trades);
  m_order = std::move(order);
}
