// The equity pass: the trades of the active range replayed in time, each sized at its entry
// with the equity closed so far and the margin of the positions still open, and booked at its
// exit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/calc/equitypassrun.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/positionsize.h"
#include "engine/calc/sizingmath.h"
#include "engine/model/sizingmethods.h"
#include "platform/chunks.h"
#include "platform/largebuffer.h"

namespace {

template <class Array>
void EnsureSize(Array& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// The events of n positions in the order of a stable sort by date (CompareTradeEventDates), from
// their dates in build order (dates(c) for the entry of position p at c = 2p, its exit at
// 2p + 1, which is also each event's code). Entries and exits are each sorted on their own
// (exits usually are already, entries nearly) and then merged with equal dates in build order,
// which is exactly what the stable sort of the whole list gives, without moving 32-byte
// records. False when a date cannot be ordered (NaN): the general sort then decides.
// With `sideBySide`, the exits are sorted on a thread of their own beside the entries.
template <class Dates>
bool MergeEventsByDate(std::size_t n, const Dates& dates, std::vector<std::uint32_t>& codes, bool sideBySide = false) {
  for (std::uint32_t c = 0; c < 2 * n; ++c)
    if (std::isnan(dates(c))) return false;
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) { return dates(a) < dates(b); };
  std::vector<std::uint32_t> kinds[2];
  platform::InChunks(2, sideBySide ? 2 : 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      std::vector<std::uint32_t>& v = kinds[k];
      platform::ResizeOnHugePages(v, n);
      for (std::size_t p = 0; p < n; ++p) v[p] = static_cast<std::uint32_t>(2 * p + k);
      if (!std::is_sorted(v.begin(), v.end(), earlier)) std::stable_sort(v.begin(), v.end(), earlier);
    }
  });
  platform::ResizeOnHugePages(codes, 2 * n);
  std::merge(kinds[0].begin(), kinds[0].end(), kinds[1].begin(), kinds[1].end(), codes.begin(),
             [&](std::uint32_t a, std::uint32_t b) { return dates(a) < dates(b) || (dates(a) == dates(b) && a < b); });
  return true;
}

// True when the events hold exactly one entry for each of the n positions and that entry comes
// before any exit of its position; exitsInOrder then tells whether the exits come in the order
// of their positions, one for each.
bool EntriesBeforeExits(const std::vector<std::uint32_t>& codes, std::size_t n, bool& exitsInOrder) {
  exitsInOrder = false;
  std::vector<std::uint8_t> opened(n, 0);
  std::size_t entries = 0;
  std::size_t nextExit = 0;
  bool inOrder = true;
  for (const std::uint32_t code : codes) {
    const std::size_t p = code >> 1;
    if (p >= n) return false;
    if ((code & 1u) == 0) {
      if (opened[p]) return false;
      opened[p] = 1;
      ++entries;
    } else if (!opened[p]) {
      return false;
    } else {
      inOrder = inOrder && p == nextExit;
      ++nextExit;
    }
  }
  exitsInOrder = inOrder && nextExit == n;
  return entries == n;
}

// The key dates of the events in build order, from dateOf(position, exit), and the events merged
// by them: false, as MergeEventsByDate gives it, where a date cannot be ordered. On up to
// `threads` threads at once: a million records lie far apart in memory.
template <class DateOf>
bool MergeByKeyDates(int length, const DateOf& dateOf, std::vector<double>& keys, std::vector<std::uint32_t>& codes,
                     int threads = 1) {
  const std::size_t n = static_cast<std::size_t>(std::max(0, length));
  platform::ResizeOnHugePages(keys, 2 * n);
  platform::InChunks(n, threads, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      keys[2 * p] = dateOf(static_cast<int>(p), false);
      keys[2 * p + 1] = dateOf(static_cast<int>(p), true);
    }
  });
  const double* const at = keys.data();
  return MergeEventsByDate(n, [at](std::uint32_t c) { return at[c]; }, codes, threads > 1);
}

// The events of the whole sort, where the merge declines.
void BuildEventCodes(const Sequence& seq, std::vector<std::uint32_t>& codes) {
  std::vector<TradeEvent> events;
  seq.BuildEvents(events);
  // The pass needs only the position and the kind of each event: 4 bytes instead of 32.
  codes.resize(events.size());
  for (std::size_t k = 0; k < events.size(); ++k) codes[k] = EventCode(events[k].m_position, events[k].m_kind);
}

// A range's date of position p's entry or exit, as Sequence::BuildEvents dates it: 0 for a
// range without dates and for a position beyond the slots.
double RecordDate(const Sequence& seq, int p, bool exit) {
  const long long t = static_cast<long long>(seq.m_firstTrade) + p;
  if (!seq.m_hasDates || t < 0 || t >= seq.m_capacity) return 0.0;
  const Trade& trade = seq.m_trades[static_cast<std::size_t>(t)];
  return exit ? trade.m_exitDate.value() : trade.m_entryDate.value();
}

}  // namespace

bool EquityPassRun::EventCodesByDate(const MarketSystem& ms, std::vector<std::uint32_t>& codes,
                                     bool& exitsInOrder, int threads) {
  const Sequence& seq = ms.m_sequence;
  const int length = std::max(0, seq.m_orderLength);
  std::vector<double> keys;
  if (!MergeByKeyDates(length, [&seq](int p, bool exit) { return RecordDate(seq, p, exit); }, keys, codes, threads))
    BuildEventCodes(seq, codes);
  return EntriesBeforeExits(codes, static_cast<std::size_t>(length), exitsInOrder);
}

const std::vector<std::uint32_t>& EquityPassRun::SortedEvents(MarketSystem& ms,
                                                             const bool* keyDatesHold) {
  // The events depend on the range and the dates of its trades only, never on the order, so
  // the sorted list is kept until one of those changes. Checking the dates is linear; the sort
  // it saves is not. The dates come from the pass's exit and entry dates, which the pass
  // has just gathered from the records (a null date and a trade beyond the slots both read 0, as
  // they did at the build).
  const Sequence& seq = ms.m_sequence;
  const int length = seq.m_orderLength;
  const std::size_t keyCount = 2 * static_cast<std::size_t>(length);
  const std::size_t dateCount = ms.PassDateCount();
  const std::size_t gathered = std::min(ms.m_pass.m_entryDates.size(), dateCount == 0 ? 0 : dateCount - 1);
  const platform::OleDate* const passExits = ms.PassDates() + 1;
  const bool keysInDates = ms.m_pass.m_keysInDates && gathered == static_cast<std::size_t>(length) &&
                           ms.m_pass.m_entryDates.size() == static_cast<std::size_t>(length);
  bool valid = ms.m_pass.m_eventFirstTrade == seq.m_firstTrade && ms.m_pass.m_eventOrderLength == length &&
               ms.m_pass.m_eventHasDates == seq.m_hasDates &&
               (keysInDates || ms.m_pass.m_eventKeyDates.size() == keyCount) &&
               ms.m_pass.m_eventCodes.size() == keyCount;
  const auto dateOf = [&](int p, bool exit) {
    const std::size_t ps = static_cast<std::size_t>(p);
    if (ps < gathered) return exit ? passExits[ps].value() : ms.m_pass.m_entryDates[ps].value();
    return RecordDate(seq, p, exit);
  };
  // Held trades keep their dates: the range alone decides.
  if (keyDatesHold) valid = valid && (ms.m_pass.m_tradesHeld || *keyDatesHold);
  // Key dates that are the gathered dates are checked by the gather alone: a pass without one
  // has written over them (and cleared the flag) before coming here.
  for (int p = 0; valid && !ms.m_pass.m_tradesHeld && !keyDatesHold && !keysInDates && p < length; ++p) {
    valid = ms.m_pass.m_eventKeyDates[2 * static_cast<std::size_t>(p)] == dateOf(p, false) &&
            ms.m_pass.m_eventKeyDates[2 * static_cast<std::size_t>(p) + 1] == dateOf(p, true);
  }
  if (!valid) {
    // The key dates are the events' dates in build order, as Sequence::BuildEvents dates them.
    // After a gather they are the gathered dates, which stay as they are until the next pass
    // writes them: they are not copied.
    const bool fromGather = keyDatesHold && gathered >= static_cast<std::size_t>(length);
    ms.m_pass.m_keysInDates = fromGather;
    bool merged = false;
    if (fromGather) {
      std::vector<double>().swap(ms.m_pass.m_eventKeyDates);
      const PassDate* entries = ms.m_pass.m_entryDates.data();
      const platform::OleDate* exits = passExits;
      merged = MergeEventsByDate(
          static_cast<std::size_t>(length),
          [&](std::uint32_t c) { return c & 1u ? exits[c >> 1].value() : entries[c >> 1].value(); },
          ms.m_pass.m_eventCodes);
    } else {
      merged = MergeByKeyDates(length, dateOf, ms.m_pass.m_eventKeyDates, ms.m_pass.m_eventCodes);
    }
    if (!merged) BuildEventCodes(seq, ms.m_pass.m_eventCodes);
    bool exitsInOrder = false;
    ms.m_pass.m_eventEntriesFirst =
        EntriesBeforeExits(ms.m_pass.m_eventCodes, static_cast<std::size_t>(length), exitsInOrder);
    ms.m_pass.m_eventExitsInOrder = ms.m_pass.m_eventEntriesFirst && exitsInOrder;
    // Each position opens after the one before it has closed (one position at a time): event
    // k is then the entry (k even) or the exit of position k / 2, and the loop needs no codes.
    bool paired = ms.m_pass.m_eventExitsInOrder;
    const std::vector<std::uint32_t>& codes = ms.m_pass.m_eventCodes;
    for (std::size_t k = 0; paired && k < codes.size(); ++k) paired = codes[k] == k;
    ms.m_pass.m_eventsPaired = paired;
    ms.m_pass.m_eventFirstTrade = seq.m_firstTrade;
    ms.m_pass.m_eventOrderLength = length;
    ms.m_pass.m_eventHasDates = seq.m_hasDates;
  }
  return ms.m_pass.m_eventCodes;
}

void EquityPassRun::PreparePassRows(MarketSystem& ms, int length) {
  ms.m_pass.m_rowsReady = ms.m_pass.m_atrsReady = ms.m_pass.m_divisorsReady = false;
  if (ms.m_pass.m_plainPass) return;
  const std::size_t n = static_cast<std::size_t>(std::max(0, length));
  const bool atrs = SizingMethodOf(ms.m_analysis.m_sizingMethod).Needs(kNeedsAtr);
  // Only the full statistics read the risk of ruin.
  const bool divisors = ms.m_pass.m_statsLeftOut != StatsLeftOut::kAllButMonteCarloResults;
  ms.m_pass.m_rows.resize(n);
  ms.m_pass.m_atrs.resize(atrs ? n : 0);
  ms.m_pass.m_unitDivisors.resize(divisors ? n : 0);
  // TradeIndexAt for every position: the order, its last entry standing in for positions
  // beyond it, trade 0 without an order.
  const std::vector<std::int32_t>& order = ms.m_sequence.m_order;
  const std::size_t within = std::min(n, order.size());
  const auto tradeIndexAt = [&](std::size_t p) {
    return p < within ? order[p] : within > 0 ? order[within - 1] : 0;
  };
  if (ms.m_pass.m_tradesHeld) {
    const TradeTableKey key = ms.CurrentTradeTableKey();
    const std::size_t rows = static_cast<std::size_t>(key.slots) + 1;
    if (!(key == ms.m_pass.m_tradeTableKey) || ms.m_pass.m_tradeRows.size() != rows) {
      ms.m_pass.m_tradeRows.resize(rows);
      ms.m_pass.m_tradeAtrs.resize(rows);
      ms.m_pass.m_tradeUnitDivisors.resize(rows);
      for (int i = 0; i < key.slots; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        ms.m_pass.m_tradeRows[r] = ms.MakeTradeRow(i, &ms.m_pass.m_tradeUnitDivisors[r]);
        ms.m_pass.m_tradeAtrs[r] = ms.ConvertedAtr(i);
      }
      // Any index outside the slots.
      ms.m_pass.m_tradeRows.back() = ms.MakeTradeRow(-1, &ms.m_pass.m_tradeUnitDivisors.back());
      ms.m_pass.m_tradeAtrs.back() = ms.ConvertedAtr(-1);
      ms.m_pass.m_tradeTableKey = key;
    }
    const auto rowOf = [&](std::size_t p) {
      const int t = tradeIndexAt(p);
      return static_cast<std::size_t>(t >= 0 && t < key.slots ? t : key.slots);
    };
    for (std::size_t p = 0; p < n; ++p) ms.m_pass.m_rows[p] = ms.m_pass.m_tradeRows[rowOf(p)];
    if (atrs)
      for (std::size_t p = 0; p < n; ++p) ms.m_pass.m_atrs[p] = ms.m_pass.m_tradeAtrs[rowOf(p)];
    if (divisors)
      for (std::size_t p = 0; p < n; ++p) ms.m_pass.m_unitDivisors[p] = ms.m_pass.m_tradeUnitDivisors[rowOf(p)];
  } else {
    // Straight from the records: one visit to each position's trade instead of one for
    // every value the pass reads.
    for (std::size_t p = 0; p < n; ++p) {
      const int t = tradeIndexAt(p);
      ms.m_pass.m_rows[p] = ms.MakeTradeRow(t, divisors ? &ms.m_pass.m_unitDivisors[p] : nullptr);
      if (atrs) ms.m_pass.m_atrs[p] = ms.ConvertedAtr(t);
    }
  }
  ms.m_pass.m_rowsReady = true;
  ms.m_pass.m_atrsReady = atrs;
  ms.m_pass.m_divisorsReady = divisors;
}

// The settings a trade row depends on, read once for a walk over the records.
struct EquityPassRun::RowTerms {
  explicit RowTerms(const MarketSystem& ms)
      : fromPricesWanted(ms.m_analysis.m_profitLossSource == kProfitLossFromPrices),
        inPercent(ms.m_analysis.m_plRiskInPercent != 0),
        stocks(ms.m_analysis.m_vehicle == 1),
        riskCount(ms.m_sequence.m_riskCount),
        startingEquity(ms.m_analysis.m_startingEquity),
        pointValue(ms.m_analysis.m_pointValue) {}
  bool fromPricesWanted, inPercent, stocks;
  std::int32_t riskCount;
  double startingEquity, pointValue;
};

inline bool EquityPassRun::MakeCommonTradeRow(const RowTerms& a, const Trade& t, int tradeIndex,
                                             TradeRow& row, std::int32_t& unitDivisor) {
  const bool fromPricesWanted = a.fromPricesWanted;
  const bool hasEntryExit = t.m_hasEntryPrice && t.m_hasExitPrice;
  if (t.m_tradeType != kTradeRegular || !t.m_hasProfitLoss || t.m_size < 1 ||
      (fromPricesWanted && hasEntryExit))
    return false;
  // What TradeValuesOf gives for a regular trade whose result and size are stated.
  const int size = t.m_size;
  const double profitLoss =
      a.inPercent ? t.m_profitLoss * 0.01 * a.startingEquity : t.m_profitLoss;
  const double entry = t.m_hasEntryPrice ? t.m_entryPrice * t.m_conversionFactor : 0.0;
  const bool hasEntryStop = t.m_hasEntryPrice && t.m_hasStopPrice;
  const bool stocks = a.stocks;
  double unitRisk = 0;
  std::uint8_t flags = 0;
  if (t.m_hasRisk && !(fromPricesWanted && hasEntryStop)) {
    const double stated = tradeIndex >= 0 && tradeIndex < a.riskCount ? t.m_risk : 0.0;
    const double risk = a.inPercent ? stated * 0.01 * a.startingEquity : stated;
    unitRisk = risk / size;
  } else if (hasEntryStop && (fromPricesWanted || !t.m_hasRisk) && (stocks || a.pointValue > 0)) {
    const double stop = t.m_stopPrice * t.m_conversionFactor;
    unitRisk = stocks ? std::fabs(stop - entry) : std::fabs(stop - entry) * a.pointValue;
  } else {
    flags = kRowRiskMissing;
  }
  unitDivisor = size;
  row.unitProfitLoss = profitLoss / size;
  row.unitRisk = unitRisk;
  row.entryPrice = entry;
  row.size = size;
  row.type = kTradeRegular;
  row.direction = static_cast<std::int8_t>(t.m_direction > 0 ? 1 : t.m_direction < 0 ? -1 : 0);
  row.flags = flags;
  return true;
}

bool EquityPassRun::GatherPassRecords(MarketSystem& ms, int length, bool& keyDatesHold) {
  const bool kept = ms.m_pass.m_gatherValid;
  ms.m_pass.m_gatherValid = false;  // until CalcEquity has sorted the events by what this pass gathers
  const Sequence& seq = ms.m_sequence;
  const long long slots =
      std::min<long long>(seq.m_capacity, static_cast<long long>(seq.m_trades.size()));
  const bool hasDates = seq.m_hasDates != 0;
  const bool rangeInSlots =
      seq.m_firstTrade >= 0 && static_cast<long long>(seq.m_firstTrade) + length <= slots;
  if (ms.m_pass.m_tradesHeld || ms.m_pass.m_plainPass || length < 1 || (hasDates && !rangeInSlots)) return false;
  ms.m_pass.m_rowsReady = ms.m_pass.m_atrsReady = ms.m_pass.m_divisorsReady = false;
  const std::size_t n = static_cast<std::size_t>(length);
  const bool atrs = SizingMethodOf(ms.m_analysis.m_sizingMethod).Needs(kNeedsAtr);
  // Only the full statistics read the risk of ruin.
  const bool divisors = ms.m_pass.m_statsLeftOut != StatsLeftOut::kAllButMonteCarloResults;
  const std::size_t within = std::min(n, seq.m_order.size());

  const GatherKey key{.slotsRevision = seq.m_trades.Revision(),
                      .tradeCount = seq.m_tradeCount,
                      .capacity = seq.m_capacity,
                      .firstTrade = seq.m_firstTrade,
                      .length = length,
                      .hasDates = seq.m_hasDates,
                      .atrs = atrs,
                      .divisors = divisors,
                      .settings = ms.CurrentTradeTableKey()};
  if (kept && key == ms.m_pass.m_gatherKey && ms.PassDateCount() == n + 1 &&
      ms.m_pass.m_entryDates.size() == n && ms.m_pass.m_rows.size() == n &&
      ms.m_pass.m_atrs.size() == (atrs ? n : 0) && ms.m_pass.m_unitDivisors.size() == (divisors ? n : 0) &&
      ms.m_pass.m_gatherOrder.size() == within &&
      std::equal(ms.m_pass.m_gatherOrder.begin(), ms.m_pass.m_gatherOrder.end(), seq.m_order.begin())) {
    // The last pass sorted its events by these very dates (or found them sorted by them).
    keyDatesHold = ms.m_pass.m_keysInDates || ms.m_pass.m_eventKeyDates.size() == 2 * n;
    ms.m_pass.m_rowsReady = true;
    ms.m_pass.m_atrsReady = atrs;
    ms.m_pass.m_divisorsReady = divisors;
    return true;
  }
  ++ms.m_pass.m_gatherSerial;
  // The events' key dates, when they are the dates the last gather left here, are compared with
  // the new ones as those are written over them.
  const bool keysInDates =
      ms.m_pass.m_keysInDates && ms.PassDateCount() == n + 1 && ms.m_pass.m_entryDates.size() == n;
  // A pass that writes the curve's equity dates gathers its dates there rather than into an
  // array of its own that would be copied to them (16 bytes a position held twice).
  const bool intoCurve = ms.m_pass.m_statsLeftOut != StatsLeftOut::kAllButMonteCarloResults;
  const platform::OleDate* const oldExits = keysInDates ? ms.PassDates() + 1 : nullptr;
  platform::OleDate* dates = nullptr;
  if (intoCurve) {
    EnsureSize(ms.m_curve.equityDates, n + 1);
    dates = ms.m_curve.equityDates.data();
  } else {
    ms.m_pass.m_dates.resize(n + 1);
    dates = ms.m_pass.m_dates.data();
  }
  ms.m_pass.m_entryDates.resize(n);
  ms.m_pass.m_rows.resize(n);
  ms.m_pass.m_atrs.resize(atrs ? n : 0);
  ms.m_pass.m_unitDivisors.resize(divisors ? n : 0);

  // The dates come from the trade at each slot of the range, the rows from the trade the
  // order puts at each position (TradeIndexAt: the order's last entry standing in for
  // positions beyond it, trade 0 without an order). Without dates every date is null.
  static const Trade kUndated;
  const Trade* dated = hasDates ? seq.m_trades.data() + seq.m_firstTrade : nullptr;
  platform::OleDate* exitDates = dates + 1;
  PassDate* entryDates = ms.m_pass.m_entryDates.data();
  bool entriesPacked = true;
  const double* keys = ms.m_pass.m_eventKeyDates.size() == 2 * n ? ms.m_pass.m_eventKeyDates.data() : nullptr;
  bool keysHold = keys != nullptr || keysInDates;
  platform::OleDate earliest = Sequence::LatestEquityStart();
  const std::int32_t* order = seq.m_order.data();
  TradeRow* rows = ms.m_pass.m_rows.data();
  std::int32_t* unitDivisors = divisors ? ms.m_pass.m_unitDivisors.data() : nullptr;
  double* passAtrs = atrs ? ms.m_pass.m_atrs.data() : nullptr;
  const long long tradeSlots = slots;
  const Trade* const trades = seq.m_trades.data();
  const RowTerms terms(ms);
  for (std::size_t p = 0; p < n; ++p) {
    const Trade& d = dated ? dated[p] : kUndated;
    const platform::OleDate entry = d.m_entryDate;
    const platform::OleDate exit = d.m_exitDate;
    if (keysInDates)
      keysHold &= (entryDates[p].value() == entry.value()) & (oldExits[p].value() == exit.value());
    // Whole objects: one move each rather than value and status apart (the bytes behind a
    // trade's date status are the next member's; they land in the copy's padding).
    entriesPacked &= entryDates[p].Pack(entry);
    std::memcpy(&exitDates[p], &d.m_exitDate, sizeof(platform::OleDate));
    if (entry.isValid() && entry.linear() < earliest.linear()) earliest = entry;
    if (keys) keysHold &= (keys[2 * p] == entry.value()) & (keys[2 * p + 1] == exit.value());

    const int t = p < within ? order[p] : within > 0 ? order[within - 1] : 0;
    std::int32_t divisor = 1;
    if (!(t >= 0 && t < tradeSlots &&
          MakeCommonTradeRow(terms, trades[static_cast<std::size_t>(t)], t, rows[p], divisor)))
      rows[p] = ms.MakeTradeRow(t, &divisor);
    if (unitDivisors) unitDivisors[p] = divisor;
    if (passAtrs) passAtrs[p] = ms.ConvertedAtr(t);
  }
  dates[0] = hasDates ? seq.EquityStartDate(earliest) : platform::OleDate::null();
  if (!entriesPacked) std::vector<PassDate>().swap(ms.m_pass.m_entryDates);
  if (intoCurve) {
    std::vector<platform::OleDate>().swap(ms.m_pass.m_dates);
    ms.m_pass.m_datesInCurve = true;
    ms.m_pass.m_curveDates = n + 1;
  } else {
    ms.ForgetPassDatesInCurve();
  }
  ms.m_pass.m_datesFirstTrade = seq.m_firstTrade;
  ms.m_pass.m_datesOrderLength = length;
  ms.m_pass.m_datesHasDates = seq.m_hasDates;
  keyDatesHold = keysHold;
  ms.m_pass.m_rowsReady = true;
  ms.m_pass.m_atrsReady = atrs;
  ms.m_pass.m_divisorsReady = divisors;
  ms.m_pass.m_gatherKey = key;
  ms.m_pass.m_gatherOrder.assign(seq.m_order.begin(), seq.m_order.begin() + static_cast<std::ptrdiff_t>(within));
  return true;
}

void EquityPassRun::RunFirstPass(MarketSystem& ms, const std::vector<std::uint32_t>& events, int method,
                                bool& plUndefinedSeen) {
  const double start = ms.m_analysis.m_startingEquity;
  ms.m_curve.firstPassEquity[0] = start;
  double equity = start;
  double committed = 0;
  int lastExit = 0;
  int levelReached = 0;
  std::size_t k = 0;
  for (; k < events.size(); ++k) {
    if (equity < 0 || plUndefinedSeen) break;
    const int p = EventPosition(events[k]);
    const std::size_t ps = static_cast<std::size_t>(p);
    if (IsEntryEvent(events[k])) {
      const EntryValues v = OpenPosition(ms, p, equity, plUndefinedSeen);
      double p1, p2, p3;
      int notSized;
      ms.GetSizingParams(p, method, p1, p2, p3, notSized);
      int code = 0;
      int size = SaturatingTrunc(ms.CalcPositionSize({.position = p,
                                                   .lastExitPosition = lastExit,
                                                   .method = method,
                                                   .unitRisk = v.unitRisk,
                                                   .equity = equity,
                                                   .notSized = notSized,
                                                   .p1 = p1,
                                                   .p2 = p2,
                                                   .p3 = p3,
                                                   .startingEquity = start},
                                                  levelReached, code));
      const double margin = ms.MarginForEntry(committed, p, equity, size);
      ms.m_curve.sizes[ps] = size;
      ms.m_curve.positionMargin[ps] = margin;
    } else {
      equity += ms.ApplyTradingCosts(p, ms.m_curve.sizes[ps], ms.m_pass.m_unitProfitLoss[ps], ms.m_pass.m_fromPrices[ps]);
      committed -= ms.m_curve.positionMargin[ps];
      ms.m_curve.firstPassEquity[ps + 1] = equity;
      lastExit = p;
    }
  }
  for (; k < events.size(); ++k)
    ms.m_curve.firstPassEquity[static_cast<std::size_t>(EventPosition(events[k])) + 1] = equity;
}

// What the sizing loop of a pass carries from one event to the next.
struct EquityPassRun::PassLoop {
  double start = 0;
  bool curveRule = false;
  bool resultsOnly = false;
  double equity = 0;
  double committed = 0;
  int run = 0;              // length of the current run of wins or losses
  double previousUnit = 0;  // one-unit P/L of the last regular trade closed
  int levelReached = 0;
  int lastExit = 0;
  bool plUndefined = false;
  int missingData = kMissingNothing;
  // Every exit comes after its position's entry in this pass (m_eventEntriesFirst).
  bool entriesFirst = false;
  // The events are entry 0, exit 0, entry 1, exit 1, ... (m_eventsPaired).
  bool eventsPaired = false;
  // The event the next call of the row loop starts at: a pass may run its loop in stretches.
  std::size_t next = 0;
  // The row loop's one size for every regular trade (fixed units without rules), worked out
  // at the first event and kept for the stretches after it.
  bool sizeChosen = false;
  bool sameSize = false;
  int regularSize = 0;

  // What a loop carried in its own variables, kept for the rest of the pass.
  void Keep(double equityNow, double committedNow, int runNow, double previousUnitNow,
            int levelReachedNow, int lastExitNow, bool plUndefinedNow) {
    equity = equityNow;
    committed = committedNow;
    run = runNow;
    previousUnit = previousUnitNow;
    levelReached = levelReachedNow;
    lastExit = lastExitNow;
    plUndefined = plUndefinedNow;
  }
};

namespace {

// The streak of the position closing at ps from its one-unit result: a non-regular trade
// keeps the streak before it; a break-even trade counts as a loss; a skipped trade still
// extends its run.
inline void BookStreak(bool regular, double unitResult, std::size_t ps, std::int32_t* streak,
                       int& run, double& previousUnit) {
  if (!regular) {
    streak[ps] = ps > 0 ? streak[ps - 1] : 0;
    return;
  }
  // Whether a trade wins is as random as the market: the run and its sign come out of
  // arithmetic on the two outcomes, without a jump. A loss (or break-even) extends a run that
  // did not end on a win; a win (or NaN) extends one that did not end on a loss.
  const int loss = unitResult <= 0;
  const int previousWin = previousUnit > 0;
  const int previousLoss = previousUnit <= 0;
  const int extends = (loss & (previousWin ^ 1)) | ((loss ^ 1) & (previousLoss ^ 1));
  run = 1 + (run & -extends);
  streak[ps] = (run ^ -loss) + loss;  // -run after a loss
  previousUnit = unitResult;
}

}  // namespace

template <int Method>
std::size_t EquityPassRun::RunPassLoop(MarketSystem& ms, const std::vector<std::uint32_t>& events, PassLoop& loop) {
  const bool curveRule = loop.curveRule;
  const bool resultsOnly = loop.resultsOnly;
  const double start = loop.start;
  double equity = loop.equity;
  double committed = loop.committed;
  int run = loop.run;
  double previousUnit = loop.previousUnit;
  int levelReached = loop.levelReached;
  int lastExit = loop.lastExit;
  bool plUndefined = loop.plUndefined;
  std::size_t k = 0;
  for (; k < events.size(); ++k) {
    if (equity < 0 || plUndefined) break;
    const int p = EventPosition(events[k]);
    const std::size_t ps = static_cast<std::size_t>(p);
    if (IsEntryEvent(events[k])) {
      const EntryValues v = OpenPosition(ms, p, equity, plUndefined);
      double p1, p2, p3;
      int notSized;
      ms.GetSizingParams(p, Method, p1, p2, p3, notSized);
      int code = 0;
      int size = SaturatingTrunc(ms.PositionSizeOf<Method>({.position = p,
                                                         .lastExitPosition = lastExit,
                                                         .unitRisk = v.unitRisk,
                                                         .equity = equity,
                                                         .equityCurveRule = curveRule,
                                                         .dependencyRule = true,
                                                         .notSized = notSized,
                                                         .p1 = p1,
                                                         .p2 = p2,
                                                         .p3 = p3,
                                                         .startingEquity = start},
                                                        levelReached, code));
      if (code > 0) loop.missingData = code;
      // The parameter, the loss if the stop is hit (at the size before the margin limit) and
      // the margin in use are read only by what a results-only pass leaves out.
      if (!resultsOnly) {
        ms.m_curve.paramUsed[ps] = p1;
        if (!v.riskMissing)
          ms.m_curve.netRisk[ps] = ms.NetOfCosts(p, size, -std::fabs(v.unitRisk), v.fromPrices);
      }
      const double margin = ms.MarginForEntry(committed, p, equity, size);
      ms.m_curve.positionMargin[ps] = margin;
      if (!resultsOnly) ms.m_curve.marginInUse[ps] = committed;
      ms.m_curve.sizes[ps] = size;
    } else {
      lastExit = p;
      const double pl =
          ms.NetOfCosts(p, ms.m_curve.sizes[ps], ms.m_pass.m_unitProfitLoss[ps], ms.m_pass.m_fromPrices[ps]);
      equity += pl;
      ms.m_curve.netProfitLoss[ps] = pl;
      ms.m_curve.equity[ps + 1] = equity;
      committed -= ms.m_curve.positionMargin[ps];

      BookStreak(!ms.IsNonRegularWithinOrder(p), ms.m_pass.m_unitProfitLoss[ps], ps, ms.m_curve.streak.data(), run,
                 previousUnit);
    }
  }
  loop.Keep(equity, committed, run, previousUnit, levelReached, lastExit, plUndefined);
  return k;
}

template <int Method, bool First, bool Same>
std::size_t EquityPassRun::RunRowPassLoop(MarketSystem& ms, const std::vector<std::uint32_t>& events,
                                         PassLoop& loop, std::size_t stopAfterExitOf) {
  // The first pass of the equity-curve rule sizes without the rules and books only the curve.
  const bool curveRule = !First && loop.curveRule;
  const int applyDependencyRule = First ? 0 : 1;
  const bool resultsOnly = loop.resultsOnly;
  const double start = loop.start;
  double equity = loop.equity;
  double committed = loop.committed;
  int run = loop.run;
  double previousUnit = loop.previousUnit;
  int levelReached = loop.levelReached;
  int lastExit = loop.lastExit;
  bool plUndefined = loop.plUndefined;
  // Everything the loop reads or writes, taken once: its stores then cannot make it read a
  // pointer or a setting again.
  const TradeRow* const rows = ms.m_pass.m_rows.data();
  double* const unitProfitLoss = ms.m_pass.m_unitProfitLoss.data();
  std::int32_t* const fromPrices = ms.m_pass.m_fromPrices.data();
  std::int32_t* const sizes = ms.m_curve.sizes.data();
  double* const paramUsed = ms.m_curve.paramUsed.data();
  double* const netRisk = ms.m_curve.netRisk.data();
  double* const positionMargin = ms.m_curve.positionMargin.data();
  double* const marginInUse = ms.m_curve.marginInUse.data();
  double* const netProfitLoss = ms.m_curve.netProfitLoss.data();
  double* const equityPoints = First ? ms.m_curve.firstPassEquity.data() : ms.m_curve.equity.data();
  std::int32_t* const streak = ms.m_curve.streak.data();
  const PassSettings settings(ms.m_analysis);
  const MarginTerms margins(ms.m_analysis);
  const PassCosts costs(settings);
  // GetSizingParams: regular trades share the parameters worked out for the pass.
  const bool sharedParams = Same || (ms.m_pass.m_paramsReady && ms.m_pass.m_params.method == Method);
  const PassSizingParams shared = ms.m_pass.m_params;
  // When every exit follows its entry, an exit reads its position's one-unit P/L and source
  // from the row: only a P/L that follows the equity at the entry is kept for it.
  const bool entriesFirst = Same || loop.entriesFirst;
  // Fixed units without a rule that reads the equity curve, the streaks or the equity give
  // every regular trade the same size: worked out once.
  if (!loop.sizeChosen) {
    loop.sizeChosen = true;
    if constexpr (Method == kSizingFixedUnits) {
      loop.sameSize = sharedParams && !curveRule && !settings.m_fixedUntilOn &&
                      (!applyDependencyRule ||
                       (settings.m_winRule == kRuleNone && settings.m_lossRule == kRuleNone));
      if (loop.sameSize) {
        int code = 0;
        int level = levelReached;
        loop.regularSize = SaturatingTrunc(ms.RegularPositionSizeOf<Method>(
            settings,
            {.position = 0,
             .lastExitPosition = lastExit,
             .unitRisk = 0.0,
             .equity = equity,
             .dependencyRule = applyDependencyRule != 0,
             .notSized = shared.notSized,
             .p1 = shared.p1,
             .p2 = shared.p2,
             .p3 = shared.p3,
             .startingEquity = start},
            level, code));
      }
    }
  }
  // One size and the pass's parameters for every regular trade, every exit after its entry:
  // the loop made for that, with none of the checks those answer at each event.
  if constexpr (Method == kSizingFixedUnits && !Same) {
    if (loop.sameSize && sharedParams && entriesFirst)
      return RunRowPassLoop<Method, First, true>(ms, events, loop, stopAfterExitOf);
  }
  const bool sameSize = Same || loop.sameSize;
  const int regularSize = loop.regularSize;
  // Without a margin per unit, booking the one size gives the same size and margin at every
  // entry: worked out once.
  const bool unmargined = Same && !margins.futuresMargined && !(margins.stocks && margins.stockMarginPct > 0);
  int bookedSize = regularSize;
  double bookedMargin = 0;
  if (unmargined && regularSize != 0) {
    double perUnit = 0, none = 0;
    bookedMargin = margins.Book(0.0, 0.0, none, bookedSize, perUnit);
  }
  const std::uint32_t* const codes = events.data();
  const bool paired = loop.eventsPaired;
  std::size_t k = loop.next;
  // The equity moves only at an exit and a P/L turns undefined only at an entry: each is
  // checked there, and the loop stops before the next event, as a check at every event would.
  const std::size_t count = equity < 0 || plUndefined ? k : events.size();
  // One event; true when the loop stops after it.
  const auto step = [&](const std::uint32_t event) __attribute__((always_inline)) -> bool {
    const int p = EventPosition(event);
    const std::size_t ps = static_cast<std::size_t>(p);
    const TradeRow& row = rows[ps];
    // Every position lies within the rows: non-regular is what IsNonRegularWithinOrder says.
    const bool regular = row.type == kTradeRegular;
    if (IsEntryEvent(event)) {
      // OpenPosition from the row.
      const double unitRisk = row.unitRisk;
      const int fromRow = row.flags & kRowFromPrices ? 1 : 0;
      const bool percentFlow = (row.flags & kRowPercentFlow) != 0;
      if (percentFlow || !entriesFirst)
        unitProfitLoss[ps] = percentFlow ? row.unitProfitLoss * 0.01 * equity : row.unitProfitLoss;
      if (!entriesFirst) fromPrices[ps] = fromRow;
      if (row.flags & kRowPlUndefined) plUndefined = true;
      // GetSizingParams (kept out of memory: the records are asked through copies), then
      // the size, 0 for a trade that is not regular.
      double p1 = shared.p1, p2 = shared.p2, p3 = shared.p3;
      int notSized = shared.notSized;
      if (!(sharedParams && regular)) {
        double q1, q2, q3;
        int n;
        ms.SizingParamsInRecords(p, Method, q1, q2, q3, n);
        p1 = q1;
        p2 = q2;
        p3 = q3;
        notSized = n;
      }
      int size = 0;
      int code = 0;
      if (regular)
        size = sameSize ? regularSize
                        : SaturatingTrunc(ms.RegularPositionSizeOf<Method>(
                              settings,
                              {.position = p,
                               .lastExitPosition = lastExit,
                               .unitRisk = unitRisk,
                               .equity = equity,
                               .equityCurveRule = curveRule,
                               .dependencyRule = applyDependencyRule != 0,
                               .notSized = notSized,
                               .p1 = p1,
                               .p2 = p2,
                               .p3 = p3,
                               .startingEquity = start},
                              levelReached, code));
      if constexpr (!First) {
        if (code > 0) loop.missingData = code;
        // The parameter, the loss if the stop is hit (at the size before the margin limit) and
        // the margin in use are read only by what a results-only pass leaves out; a
        // results-only pass leaves the loss at 0, as it does a position without a risk.
        if (!resultsOnly) paramUsed[ps] = p1;
        double risk = 0;
        if (!resultsOnly && !(row.flags & kRowRiskMissing))
          risk = regular ? costs.Net(settings, size, -std::fabs(unitRisk), fromRow)
                         : -std::fabs(unitRisk);
        netRisk[ps] = risk;
      }
      // MarginForEntry with the entry value of the row.
      double margin = 0;
      if (size != 0) {
        if (unmargined) {
          size = bookedSize;
          margin = bookedMargin;
          committed += bookedMargin;
        } else {
          double perUnit = 0;
          margin = margins.Book(row.entryPrice, equity, committed, size, perUnit);
        }
      }
      positionMargin[ps] = margin;
      if (!First && !resultsOnly) marginInUse[ps] = committed;
      sizes[ps] = size;
      if (plUndefined) return true;
    } else {
      lastExit = p;
      const bool fromRow = entriesFirst && !(row.flags & kRowPercentFlow);
      const double x = fromRow ? row.unitProfitLoss : unitProfitLoss[ps];
      const int from = entriesFirst ? (row.flags & kRowFromPrices ? 1 : 0) : fromPrices[ps];
      const double pl = regular ? costs.Net(settings, sizes[ps], x, from) : x;
      equity += pl;
      equityPoints[ps + 1] = equity;
      committed -= positionMargin[ps];
      if constexpr (First) {
        return equity < 0;
      }
      netProfitLoss[ps] = pl;

      BookStreak(regular, x, ps, streak, run, previousUnit);
      if ((ps == stopAfterExitOf) | (equity < 0)) return true;
    }
    return false;
  };
  bool stopped = false;
  if (paired) {
    // Entry p, then exit p, one position after another: the code of event k is k.
    while (k + 1 < count && (k & 1) == 0) {
      const std::uint32_t entry = static_cast<std::uint32_t>(k);
      if (step(entry)) {
        ++k;
        stopped = true;
        break;
      }
      if (step(entry | 1u)) {
        k += 2;
        stopped = true;
        break;
      }
      k += 2;
    }
  }
  if (!stopped) {
    for (; k < count; ++k) {
      if (step(codes[k])) {
        ++k;
        break;
      }
    }
  }
  loop.Keep(equity, committed, run, previousUnit, levelReached, lastExit, plUndefined);
  loop.next = k;
  return k;
}

int MarketSystem::CalcEquity(int& missingData) {
  missingData = kMissingNothing;
  const int length = m_sequence.m_orderLength;
  if (length < 1) {
    CalcPerfStats(0);
    return kPassNoTrades;
  }
  m_curve.pointCount = length + 1;

  // Reset sizes the arrays for every slot; an order longer than the slots (a sequence changed
  // behind the reset) must not write past them.
  const std::size_t n = static_cast<std::size_t>(length);
  EnsureSize(m_curve.equity, n + 1);
  EnsureSize(m_curve.equityDates, n + 1);
  EnsureSize(m_curve.drawdown, n + 1);
  EnsureSize(m_curve.drawdownPct, n + 1);
  EnsureSize(m_curve.sizes, n);
  EnsureSize(m_curve.paramUsed, n);
  EnsureSize(m_curve.netProfitLoss, n);
  EnsureSize(m_curve.netRisk, n);
  EnsureSize(m_curve.streak, n);
  EnsureSize(m_curve.positionMargin, n);
  EnsureSize(m_curve.marginInUse, n);

  const bool resultsOnly = m_pass.m_statsLeftOut == StatsLeftOut::kAllButMonteCarloResults;
  // The rows and parameters stand for this pass only: nothing outside it may read them.
  struct PassGuard {
    MarketSystem& system;
    ~PassGuard() {
      system.m_pass.m_rowsReady = system.m_pass.m_atrsReady = system.m_pass.m_paramsReady = false;
      system.m_pass.m_datesReady = system.m_pass.m_divisorsReady = system.m_pass.m_rowsGathered = false;
    }
  } passGuard{*this};
  bool keyDatesHold = false;
  const bool gathered = EquityPassRun::GatherPassRecords(*this, length, keyDatesHold);
  m_pass.m_rowsGathered = gathered;
  // The dates follow the range and the trades' dates, never the order.
  const Sequence& seq = m_sequence;
  if (!gathered &&
      (!m_pass.m_tradesHeld || m_pass.m_datesFirstTrade != seq.m_firstTrade || m_pass.m_datesOrderLength != length ||
       m_pass.m_datesHasDates != seq.m_hasDates || PassDateCount() != n + 1)) {
    seq.GetEquityDates(m_pass.m_dates);
    // The entry date of each position's natural trade, null beyond the slots or without dates.
    const std::size_t un = static_cast<std::size_t>(std::max(seq.m_orderLength, 0));
    m_pass.m_entryDates.resize(un);
    bool entriesPacked = true;
    for (std::size_t p = 0; p < un; ++p) {
      const long long t = static_cast<long long>(seq.m_firstTrade) + static_cast<long long>(p);
      entriesPacked &= m_pass.m_entryDates[p].Pack(seq.m_hasDates && t >= 0 && t < seq.m_capacity
                                                      ? seq.m_trades[static_cast<std::size_t>(t)].m_entryDate
                                                      : platform::OleDate::null());
    }
    if (!entriesPacked) std::vector<PassDate>().swap(m_pass.m_entryDates);
    ForgetPassDatesInCurve();
    m_pass.m_keysInDates = false;
    m_pass.m_datesFirstTrade = seq.m_firstTrade;
    m_pass.m_datesOrderLength = length;
    m_pass.m_datesHasDates = seq.m_hasDates;
  }
  const std::vector<std::uint32_t>& events = EquityPassRun::SortedEvents(*this, gathered ? &keyDatesHold : nullptr);
  // The events now follow the gathered dates: the next pass may take both as they stand.
  if (gathered) m_pass.m_gatherValid = true;
  const Analysis& a = m_analysis;
  const int method = a.m_sizingMethod;
  if (!gathered) EquityPassRun::PreparePassRows(*this, length);
  // The row loops read the rows of every position of the order.
  const bool rowLoop = m_pass.m_rowsReady && m_pass.m_rows.size() == n;
  // What an entry keeps for its exit: a row loop whose entries all come first reads the row at
  // the exit instead, but for a P/L that follows the equity at the entry. Only what is read is
  // made (8 and 4 bytes a position).
  const bool exitsReadScratch = !rowLoop || !m_pass.m_eventEntriesFirst;
  bool percentFlows = false;
  if (!exitsReadScratch) {
    // A property of the rows alone: a pass on the rows of the last gather takes what the pass
    // before found in them rather than sweep them again (32 bytes a position, from memory on
    // a long list).
    EquityPass& pass = m_pass;
    if (pass.m_rowsGathered && pass.m_percentFlowsKept && pass.m_percentFlowsSerial == pass.m_gatherSerial) {
      percentFlows = pass.m_percentFlows;
    } else {
      const TradeRow* rows = pass.m_rows.data();
      for (std::size_t p = 0; p < n; ++p) percentFlows |= (rows[p].flags & kRowPercentFlow) != 0;
      pass.m_percentFlowsKept = pass.m_rowsGathered;
      pass.m_percentFlowsSerial = pass.m_gatherSerial;
      pass.m_percentFlows = percentFlows;
    }
  }
  if (exitsReadScratch || percentFlows) m_pass.m_unitProfitLoss.resize(n);
  if (exitsReadScratch) m_pass.m_fromPrices.resize(n);
  // Scratch of the pass, read at exits: cleared so that an exit dated before its own entry
  // books nothing rather than whatever an earlier pass left. When every entry comes first,
  // each exit reads what its entry wrote in this pass, and the sizes and margins of positions
  // the pass does not reach are set by its tail: no clearing.
  const bool clearScratch = !m_pass.m_eventEntriesFirst;
  const auto clearPassScratch = [&] {
    if (!clearScratch) return;
    std::fill_n(m_curve.sizes.begin(), n, 0);
    std::fill_n(m_curve.positionMargin.begin(), n, 0.0);
    std::fill(m_pass.m_unitProfitLoss.begin(), m_pass.m_unitProfitLoss.end(), 0.0);
    std::fill(m_pass.m_fromPrices.begin(), m_pass.m_fromPrices.end(), 0);
  };
  clearPassScratch();
  {
    PassSizingParams& f = m_pass.m_params;
    f.method = method;
    m_pass.m_paramsReady =
        !m_pass.m_plainPass && !RegularSizingParams(0, method, f.p1, f.p2, f.p3, f.notSized);
  }
  const double start = a.m_startingEquity;
  const bool curveRule = a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn;
  // Only the equity-curve rule reads the first pass's curve: it has no array until then.
  if (curveRule) EnsureSize(m_curve.firstPassEquity, n + 1);

  // Fixed ratio starts from the parameters of the first trade the pass enters: a cost or an
  // addition standing first has none, and starting from it would leave every trade flat. With
  // one set of parameters for all trades no record needs looking at; otherwise the events are
  // walked once, up to the first trade.
  double ratioP1 = 0, ratioP2 = 0, ratioP3 = 0;
  if (method == kSizingFixedRatio) {
    int notSized = 0;
    if (m_pass.m_paramsReady) {
      ratioP1 = m_pass.m_params.p1;
      ratioP2 = m_pass.m_params.p2;
      ratioP3 = m_pass.m_params.p3;
    } else {
      const auto firstTrade = std::find_if(events.begin(), events.end(), [&](std::uint32_t e) {
        return IsEntryEvent(e) && !IsNonRegularWithinOrder(EventPosition(e));
      });
      const std::uint32_t from = firstTrade != events.end() ? *firstTrade : events.front();
      GetSizingParams(EventPosition(from), method, ratioP1, ratioP2, ratioP3, notSized);
    }
  }
  const auto startFixedRatio = [&] {
    if (method == kSizingFixedRatio) InitFixedRatio(start, ratioP1, ratioP2, ratioP3);
  };

  startFixedRatio();
  bool plUndefined = false;
  ReleaseFirstPassAverage();
  if (curveRule) {
    if (rowLoop) {
      EquityPassRun::PassLoop first;
      first.start = start;
      first.resultsOnly = resultsOnly;
      first.equity = start;
      first.entriesFirst = m_pass.m_eventEntriesFirst;
      m_curve.firstPassEquity[0] = start;
      std::size_t k = WithSizingMethod(method, [&](auto m) {
        return EquityPassRun::RunRowPassLoop<decltype(m)::value, true>(*this, events, first);
      });
      for (; k < events.size(); ++k)
        m_curve.firstPassEquity[static_cast<std::size_t>(EventPosition(events[k])) + 1] = first.equity;
      plUndefined = first.plUndefined;
    } else {
      EquityPassRun::RunFirstPass(*this, events, method, plUndefined);
    }
    PrepareFirstPassAverage(length);
    clearPassScratch();
  }

  m_curve.equity[0] = start;
  if (!resultsOnly && !m_pass.m_datesInCurve)
    std::copy(m_pass.m_dates.begin(), m_pass.m_dates.end(), m_curve.equityDates.begin());
  m_pass.m_datesReady = true;

  startFixedRatio();
  // The row loop writes the loss at the stop of every position it opens, and the tail below
  // writes that of every other: only the plain loop needs the array cleared. Beyond the
  // positions it is cleared all the same.
  std::fill(m_curve.netRisk.begin() + (rowLoop ? static_cast<std::ptrdiff_t>(n) : 0), m_curve.netRisk.end(),
            0.0);
  m_pass.m_sizing.addedUnits = 0;
  // Only [0] matters before the first exit; the rest is cleared so that a cost record
  // copying the streak of a position not yet closed reads 0, not a value of an earlier pass.
  // When the exits come in the order of their positions no other position is read before it
  // closes (the dependency rules look back from the last one closed), and the tail writes
  // the streak of every position the loop does not close.
  if (rowLoop && m_pass.m_eventExitsInOrder)
    m_curve.streak[0] = 0;
  else
    std::fill_n(m_curve.streak.begin(), n, 0);

  EquityPassRun::PassLoop loop;
  loop.start = start;
  loop.curveRule = curveRule;
  loop.resultsOnly = resultsOnly;
  loop.equity = start;
  loop.plUndefined = plUndefined;
  loop.entriesFirst = m_pass.m_eventEntriesFirst;
  loop.eventsPaired = m_pass.m_eventsPaired && events.size() == 2 * n;
  // The method is chosen here, once: the loop is made for it.
  const auto runLoop = [&](std::size_t stopAfterExitOf) {
    return WithSizingMethod(method, [&](auto m) {
      return rowLoop ? EquityPassRun::RunRowPassLoop<decltype(m)::value>(*this, events, loop, stopAfterExitOf)
                     : EquityPassRun::RunPassLoop<decltype(m)::value>(*this, events, loop);
    });
  };
  // Positions the loop did not reach (the equity fell below zero or a P/L was undefined)
  // are booked flat.
  const auto bookUnreached = [&](std::size_t k) {
    const double equity = loop.equity;
    for (; k < events.size(); ++k) {
      const int p = EventPosition(events[k]);
      const std::size_t ps = static_cast<std::size_t>(p);
      m_curve.sizes[ps] = 0;
      m_curve.netProfitLoss[ps] = 0;
      m_curve.netRisk[ps] = 0;
      m_curve.positionMargin[ps] = 0;
      m_curve.marginInUse[ps] = 0;
      double p1, p2, p3;
      int notSized;
      GetSizingParams(p, method, p1, p2, p3, notSized);
      m_curve.paramUsed[ps] = p1;
      m_curve.equity[ps + 1] = equity;
      if (!IsEntryEvent(events[k])) m_curve.streak[ps] = 0;
    }
  };
  // When the exits come in the order of their positions, the statistics walk runs right behind
  // the loop, a stretch of positions at a time: it reads what the loop has just written while
  // that is still in the cache, rather than from memory once the whole pass is done.
  // Closes every position below `through`: runs the loop up to that exit, or to its end and
  // books what it did not reach.
  int closed = 0;
  bool loopDone = false;
  const auto closeThrough = [&](int through) {
    if (loopDone || through <= closed) return;
    closed = through;
    const std::size_t upTo = static_cast<std::size_t>(through);
    const std::size_t k = runLoop(upTo < n ? upTo - 1 : static_cast<std::size_t>(-1));
    if (k < events.size() && !(loop.equity < 0 || loop.plUndefined)) return;
    loopDone = true;
    bookUnreached(k);
  };
  struct Stretches final : PassStretches {
    const decltype(closeThrough)& close;
    explicit Stretches(const decltype(closeThrough)& c) : close(c) {}
    void CloseThrough(int through) override { close(through); }
  } stretches(closeThrough);
  const bool inStretches = rowLoop && m_pass.m_eventExitsInOrder;
  if (!inStretches) closeThrough(length);
  {
    struct StretchGuard {
      MarketSystem& system;
      ~StretchGuard() { system.m_pass.m_stretches = nullptr; }
    } stretchGuard{*this};
    if (inStretches) m_pass.m_stretches = &stretches;
    CalcPerfStats(1);
  }
  // The walk may have read fewer positions than the pass has.
  closeThrough(length);
  m_pass.m_sizing.levelReached = loop.levelReached;
  if (loop.missingData != kMissingNothing) missingData = loop.missingData;
  plUndefined = loop.plUndefined;
  const double equity = loop.equity;

  ReleaseFirstPassAverage();
  if (plUndefined) return kPassProfitLossUndefined;
  return equity >= 0 ? kPassDone : kPassEquityBelowZero;
}

void EquityPass::ForgetHeldTrades() {
  // What was kept on the promise that the trades stay as they are: the table, and the event
  // and equity dates whose check the promise skips.
  std::vector<TradeRow>().swap(m_tradeRows);
  std::vector<double>().swap(m_tradeAtrs);
  std::vector<std::int32_t>().swap(m_tradeUnitDivisors);
  m_tradeTableKey = TradeTableKey();
  m_eventFirstTrade = m_eventOrderLength = m_eventHasDates = -1;
  m_datesFirstTrade = m_datesOrderLength = m_datesHasDates = -1;
}
