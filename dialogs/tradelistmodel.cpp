/*
 * Keeps an editable copy of a market system's trades, with their order and range, and turns it
 * back into a sequence for the document. Construction copies the trades and checks the order;
 * edits that add or remove trades end in syncCounts(). EditedSequence() puts the trades in filing
 * order, renumbers the order to match and checks the dates, all without touching the list.
 * TakeEditedTrades() then moves that result into the system and extends the file layout. The order
 * and range count trades from 0, while InsertTrade() and RemoveTrade() take numbers from 1.
 */
#include "dialogs/tradelistmodel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/model/tradefilereader.h"
#include "reports/marketsystemreports.h"

using platform::OleDate;

namespace {

// True when the order holds the range [first, last] and names only trades inside it.
bool orderFits(const Sequence& s, int count) {
  if (count <= 0 || s.m_firstTrade < 0 || s.m_lastTrade < s.m_firstTrade || s.m_lastTrade >= count) return false;
  const long long length = static_cast<long long>(s.m_lastTrade) - s.m_firstTrade + 1;
  if (s.m_orderLength != length || static_cast<long long>(s.m_order.size()) < length) return false;
  // Repeats pass, since only the bounds are checked: for the range 2 to 4 the order 4, 2, 2 fits,
  // while 4, 2, 1 does not.
  for (int p = 0; p < s.m_orderLength; ++p) {
    const std::int32_t v = s.m_order[static_cast<std::size_t>(p)];
    if (v < s.m_firstTrade || v > s.m_lastTrade) return false;
  }
  return true;
}

// The time of day in whole seconds dropped; the given time put in its place.
OleDate atTimeOfDay(const OleDate& date, int hour, int minute) {
  platform::CivilTime c;
  if (!date.toCivil(c)) return OleDate::invalid();
  return OleDate::fromCivil(c.year, c.month, c.day, hour, minute, 0);
}

// The average length split into whole units down to whole seconds, in days.
double holdingSpan(double length, int unit) {
  // Unit 2 means days, 1 hours and 0 minutes; each whole part is taken off and the rest passed to
  // the next smaller unit. A length of 1.5 gives 1 day 12 hours in unit 2, and 1 hour 30 minutes,
  // or 0.0625 days, in unit 1.
  double days = 0, hours = 0, minutes = 0, seconds = 0;
  double rest = length;
  if (unit == 2) {
    days = std::floor(rest);
    rest = (rest - days) * 24;
  }
  if (unit >= 1) {
    hours = std::floor(rest);
    rest = (rest - hours) * 60;
  }
  minutes = std::floor(rest);
  seconds = std::trunc((rest - minutes) * 60);
  return days + hours / 24 + minutes / 1440 + seconds / 86400;
}

}  // namespace

TradeListModel::TradeListModel(const Sequence& sequence, const std::function<bool(double done)>& progress) {
  const int n = std::max(0, sequence.m_capacity);
  TradeVector& trades = m_list.m_trades.Edit();
  trades.reserve(static_cast<std::size_t>(n));
  constexpr int kTradesPerReport = 1 << 14;
  for (int i = 0; i < n; ++i) {
    // Asked before the first trade and then once every 16384 trades, to keep the cost of the
    // callback low. On a stop the constructor leaves before order, range and counts are set, so
    // m_stopped marks a list that is only partly filled.
    if (progress && i % kTradesPerReport == 0 && !progress(static_cast<double>(i) / n)) {
      m_stopped = true;
      return;
    }
    trades.push_back(sequence.GetTrade(i));
  }
  // An order that does not fit gives way to the natural one over the whole list, so later code can
  // index trades through it. With no trades this makes the range 0 to -1, which AppendTrade()
  // takes as a range that reaches the end.
  if (orderFits(sequence, n)) {
    m_list.m_order.assign(sequence.m_order.begin(), sequence.m_order.begin() + sequence.m_orderLength);
    m_list.m_firstTrade = sequence.m_firstTrade;
    m_list.m_lastTrade = sequence.m_lastTrade;
  } else {
    m_list.m_order.resize(static_cast<std::size_t>(n));
    std::iota(m_list.m_order.begin(), m_list.m_order.end(), 0);
    m_list.m_firstTrade = 0;
    m_list.m_lastTrade = n - 1;
  }
  m_list.m_randomized = sequence.m_randomized;
  syncCounts();

  // The average holding time becomes the length that DateRangePresets() offers, in days. Trades
  // lacking either date are left out, and an exit before its entry counts by its size: spans of 1
  // and -3 days average 2.
  double sum = 0;
  int dated = 0;
  for (const Trade& t : m_list.m_trades) {
    if (!t.m_entryDate.isValid() || !t.m_exitDate.isValid()) continue;
    sum += std::fabs(t.m_exitDate.linear() - t.m_entryDate.linear());
    ++dated;
  }
  if (dated > 0) {
    m_bLengthGiven = 1;
    m_length = sum / dated;
    m_lengthUnit = 2;
  }
}

void TradeListModel::syncCounts() {
  // The edits do not keep these counters themselves, so each change to the trades or the order has
  // to end here; a stale m_orderLength, for one, would mislead Differs().
  const int n = count();
  m_list.m_capacity = m_list.m_tradeCount = m_list.m_riskCount = n;
  m_list.m_orderLength = static_cast<std::int32_t>(m_list.m_order.size());
}

void TradeListModel::InsertTrade(int p, const Trade& t) {
  const int k = p - 1;
  // The place must be that of an existing trade; adding behind the last one is left to
  // AppendTrade().
  if (k < 0 || k >= count()) return;
  TradeVector& trades = m_list.m_trades.Edit();
  trades.insert(trades.begin() + k, t);
  // Order entries from k up move by one so that they still name the same trades. Inside the range
  // the new trade joins the order; at or before its first trade the range only slides. Take the
  // range 1 to 3 with order 3, 1, 2: k = 2 gives the range 1 to 4 and order 4, 2, 1, 3, while k =
  // 1 gives the range 2 to 4 and order 4, 2, 3.
  if (k <= m_list.m_lastTrade) {
    ++m_list.m_lastTrade;
    for (std::int32_t& v : m_list.m_order)
      if (v >= k) ++v;
    if (k > m_list.m_firstTrade) {
      // The new entry goes as far into the order as the trade lies into the range; the minimum
      // keeps that point inside an order shorter than the range.
      const auto at = std::min<std::size_t>(static_cast<std::size_t>(k - m_list.m_firstTrade), m_list.m_order.size());
      m_list.m_order.insert(m_list.m_order.begin() + static_cast<std::ptrdiff_t>(at), k);
    } else {
      ++m_list.m_firstTrade;
    }
  }
  syncCounts();
}

void TradeListModel::AppendTrade(const Trade& t) {
  const int n = count();
  // Tested before the trade is added: only a range that reached the old end grows to take it in. A
  // range that stopped earlier leaves the new trade outside.
  const bool joins = m_list.m_lastTrade == n - 1;
  m_list.m_trades.Edit().push_back(t);
  if (joins) {
    if (n == 0) m_list.m_firstTrade = 0;
    m_list.m_lastTrade = n;
    m_list.m_order.push_back(n);
  }
  syncCounts();
}

void TradeListModel::RemoveTrade(int p) {
  if (p < 1 || p > count()) return;
  m_list.DeleteTrade(p);
  syncCounts();
}

int TradeListModel::BeginAdd(int selectedRow) {
  Trade t;
  // With no valid row selected the trade goes to the end and gets the present moment for both
  // dates.
  if (selectedRow < 0 || selectedRow >= count()) {
    t.m_entryDate = t.m_exitDate = OleDate::now();
    AppendTrade(t);
    return count() - 1;
  }
  // The selected trade lends its dates and moves one row down, so the new trade ends up in the
  // selected row itself and that row is returned.
  const Trade& before = trade(selectedRow);
  t.m_entryDate = before.m_entryDate;
  t.m_exitDate = before.m_exitDate;
  InsertTrade(selectedRow + 1, t);
  return selectedRow;
}

int TradeListModel::BeginCopy(int selectedRow) {
  if (count() == 0) return -1;
  // Without a valid selection the last trade is copied. The copy drops the fixed mark, so
  // DeleteRows() can remove it even where the original must stay.
  Trade copy = trade(selectedRow >= 0 && selectedRow < count() ? selectedRow : count() - 1);
  copy.m_isFixed = 0;
  AppendTrade(copy);
  return count() - 1;
}

void TradeListModel::TakeBack(const std::vector<Trade>& edited) {
  const int n = count();
  const int m = static_cast<int>(edited.size());
  // Trades beyond the old count are taken as appended, and they join the range only if it reached
  // the old end. With 3 trades in the range 0 to 2 and 5 edited ones, the order gains 3 and 4 and
  // the range ends at 4. Otherwise the edited trades overwrite the first places and no trade is
  // removed: 2 edited trades leave the third as it was.
  if (m > n) {
    const bool rangeAtEnd = m_list.m_lastTrade == n - 1;
    m_list.m_trades = edited;
    if (rangeAtEnd) {
      if (n == 0) m_list.m_firstTrade = 0;
      for (int i = n; i < m; ++i) m_list.m_order.push_back(i);
      m_list.m_lastTrade = m - 1;
    }
  } else {
    std::copy(edited.begin(), edited.end(), m_list.m_trades.Edit().begin());
  }
  syncCounts();
}

int TradeListModel::DeleteRows(const std::vector<int>& rows) {
  // Rows are marked first and deleted in one go, so the indexes stay valid through the loop
  // whatever order they come in. Repeated rows, rows out of range and fixed trades are skipped and
  // not counted in the result.
  std::vector<char> marked(static_cast<std::size_t>(count()), 0);
  int removed = 0;
  for (const int row : rows) {
    if (row < 0 || row >= count() || marked[static_cast<std::size_t>(row)] || trade(row).m_isFixed) continue;
    marked[static_cast<std::size_t>(row)] = 1;
    ++removed;
  }
  if (removed == 0) return 0;
  m_list.DeleteTrades(marked);
  syncCounts();
  return removed;
}

DateRangeValues TradeListModel::DateRangePresets() const {
  DateRangeValues v;
  // The presets come from the first and last trades in list order, which need not hold the
  // earliest and latest dates. A missing exit date is replaced by the present moment.
  const auto exitOr = [](const Trade& t) { return t.m_exitDate.isValid() ? t.m_exitDate : OleDate::now(); };
  v.firstDate = count() > 0 ? exitOr(trade(0)) : OleDate::now();
  v.lastDate = count() > 0 ? exitOr(trade(count() - 1)) : OleDate::now();
  v.lengthGiven = m_bLengthGiven;
  v.length = m_length;
  v.lengthUnit = m_lengthUnit;
  return v;
}

bool TradeListModel::HasAnyDate() const {
  return std::any_of(m_list.m_trades.begin(), m_list.m_trades.end(),
                     [](const Trade& t) { return t.m_entryDate.isValid() || t.m_exitDate.isValid(); });
}

void TradeListModel::SetDateRange(const DateRangeValues& values) {
  const int n = count();
  if (n == 0 || !values.firstDate.isValid() || !values.lastDate.isValid()) return;
  // Kept so that the next DateRangePresets() offers the same length again.
  m_bLengthGiven = values.lengthGiven;
  m_length = values.length;
  m_lengthUnit = values.lengthUnit;

  // A first date after the last one is pulled back to it, so the exits never run backwards; they
  // then spread over that single day.
  OleDate firstDay = values.firstDate;
  if (firstDay > values.lastDate) firstDay = values.lastDate;
  // The sums run on linear() values and are converted back at the end, because an OLE date below
  // zero counts its time of day forwards from the day and cannot be added to plainly.
  const double start = atTimeOfDay(firstDay, 9, 30).linear();
  const double end = atTimeOfDay(values.lastDate, 16, 0).linear();
  // Without a length the trades are held for the spacing of the dates as picked; a first date
  // after the last one would give negative holding times, so the spacing counts as a length.
  double span = 0;
  if (values.lengthGiven)
    span = holdingSpan(values.length, values.lengthUnit);
  else if (n > 1)
    span = std::fabs(values.lastDate.linear() - values.firstDate.linear()) / (n - 1);
  TradeVector& trades = m_list.m_trades.Edit();
  for (int k = 0; k < n; ++k) {
    // The first exit falls at 9:30 on the first day, the last at 16:00 on the last day, the rest
    // evenly between. Three trades over days 1 to 3 exit on day 1 at 9:30, day 2 at 12:45 and day
    // 3 at 16:00. A single trade takes the start, which also avoids dividing by zero.
    const double exit = n > 1 ? start + (end - start) / (n - 1) * k : start;
    Trade& t = trades[static_cast<std::size_t>(k)];
    t.m_exitDate = OleDate(OleDate::fromLinear(exit));
    t.m_entryDate = OleDate(OleDate::fromLinear(exit - span));
  }
}

std::optional<Sequence> TradeListModel::EditedSequence(const Sequence& current,
                                                      const std::function<bool(double done)>& progress) const {
  // Without a callback the work always goes on; a callback that returns false ends it with
  // nullopt, and the list is unchanged either way.
  const auto goOn = [&progress](double done) { return !progress || progress(done); };
  // As the document's sequence is once its trades are cleared: no slots, no range, no flags,
  // the values read from an old document kept.
  Sequence seq;
  seq.Resize(0, 0, 0);
  seq.m_legacyPointValue = current.m_legacyPointValue;
  seq.m_legacyProfitLossSource = current.m_legacyProfitLossSource;
  seq.m_legacyDefaultSize = current.m_legacyDefaultSize;
  seq.m_legacyPlRiskInPercent = current.m_legacyPlRiskInPercent;

  const int n = count();
  // `at` gives the list index for each new place, and newIndex below is its inverse: 2, 0, 1 in
  // `at` makes newIndex 1, 2, 0.
  const std::vector<std::int32_t> at = Sequence::FilingOrder(m_list.m_trades.data(), n);
  if (!goOn(0.2)) return std::nullopt;

  // The trades go once into slots of their own, in filing order, a slice at a time between looks
  // at the user; newIndex names where each list trade went, for the order and the range.
  std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n));
  TradeVector filed(platform::SlotAllocator<Trade>(true));
  filed.reserve(static_cast<std::size_t>(n));
  constexpr int kSlice = 1 << 16;
  for (int from = 0; from < n; from += kSlice) {
    const int to = std::min(n, from + kSlice);
    for (int j = from; j < to; ++j) {
      const std::int32_t i = at[static_cast<std::size_t>(j)];
      filed.push_back(trade(i));
      newIndex[static_cast<std::size_t>(i)] = j;
    }
    // Moves the progress from 0.2 to 0.9; the last step is reported after the date check. An empty
    // list never enters the loop, so n is not 0 here.
    if (!goOn(0.2 + 0.7 * to / n)) return std::nullopt;
  }
  seq.m_trades = std::move(filed);
  seq.m_capacity = seq.m_tradeCount = seq.m_riskCount = n;

  if (n == 0) {
    seq.SetOrder(0, nullptr, 0, -1);
  } else if (m_list.m_order.empty()) {
    seq.SetOrder(n, nullptr, 0, n - 1);
  } else {
    // The range's trades may no longer lie side by side: the range then widens to hold them
    // all, and the trades that join it take their natural places.
    const int first = m_list.m_firstTrade, last = m_list.m_lastTrade;
    int lo = n, hi = -1;
    for (int i = first; i <= last; ++i) {
      lo = std::min(lo, newIndex[static_cast<std::size_t>(i)]);
      hi = std::max(hi, newIndex[static_cast<std::size_t>(i)]);
    }
    // Each place from lo to hi counts as a newcomer until a trade of the old range claims it.
    std::vector<char> newcomer(static_cast<std::size_t>(hi - lo + 1), 1);
    for (int i = first; i <= last; ++i) newcomer[static_cast<std::size_t>(newIndex[static_cast<std::size_t>(i)] - lo)] = 0;
    std::vector<std::int32_t> order(newcomer.size());
    std::size_t next = 0;
    // The old order, renumbered, fills the places that are not newcomers, one entry after the
    // other. Say the range 0 to 1 has order 0, 1 and its trades are filed at 4 and 2: lo is 2, hi
    // is 4, place 3 is the newcomer, and the new order is 4, 3, 2. Places left when the old order
    // runs out also take their natural trade.
    for (std::size_t p = 0; p < order.size(); ++p) {
      if (newcomer[p] || next >= m_list.m_order.size())
        order[p] = lo + static_cast<std::int32_t>(p);
      else
        order[p] = newIndex[static_cast<std::size_t>(m_list.m_order[next++])];
    }
    seq.SetOrder(static_cast<int>(order.size()), order.data(), lo, hi);
  }
  seq.m_randomized = current.m_randomized;
  CheckEditedTradeDates(seq);
  if (!goOn(1.0)) return std::nullopt;
  return seq;
}

void TakeEditedTrades(MarketSystem& system, Sequence&& edited) {
  // Read before `edited` is moved from. ClearTrades() must come ahead of the move, or it would act
  // on the trades just taken, and AddPresentColumns() comes after it because it looks at the new
  // ones.
  const int n = edited.m_tradeCount;
  system.ClearTrades();
  system.m_sequence = std::move(edited);
  system.SizeWorkArrays(n);
  AddPresentColumns(system);
}

void TradeListModel::WriteBack(MarketSystem& system) const {
  // With no callback given, EditedSequence() has no path to nullopt, so the result can be
  // dereferenced at once.
  TakeEditedTrades(system, *EditedSequence(system.m_sequence));
}

EditAddValues EditAddValues::From(const MarketSystem& system, std::string title,
                                  const std::function<bool(double done)>& progress) {
  // The report function keeps a reference to the system, which must therefore outlive the returned
  // values. It writes the system's own trades, not the edited list.
  return {TradeListModel(system.m_sequence, progress), system.m_info.displayLcid, std::move(title), nullptr,
          [&system](ReportMarkup& lines) { WriteTradeDataReport(lines, system); }};
}

void CheckEditedTradeDates(Sequence& sequence) {
  if (sequence.m_capacity <= 0) {
    // Nothing to date: as if every date were the same.
    sequence.m_dateProblem = 1;
    sequence.m_hasDates = 0;
    return;
  }
  sequence.m_dateProblem = 0;
  // The trades were filed in exit-date order, so the check never needs to sort.
  CheckTradeDates(sequence, true);
}

void AddPresentColumns(MarketSystem& system) {
  const TradeVector& trades = system.m_sequence.m_trades.all();
  const int n = std::clamp(system.m_sequence.m_tradeCount, 0, static_cast<int>(trades.size()));
  using Code = TradeColumnCode;
  // One trade with the data is enough. A direction and a size are present in every trade, so these
  // count only where two neighbours differ: sizes 1, 1, 1 add no column, while 1, 1, 2 do.
  const auto carries = [&](Code code) {
    for (int i = 0; i < n; ++i) {
      const Trade& t = trades[static_cast<std::size_t>(i)];
      const Trade* before = i > 0 ? &trades[static_cast<std::size_t>(i - 1)] : nullptr;
      switch (code) {
        case Code::EntryDate: if (t.m_entryDate.isValid()) return true; break;
        case Code::EntryPrice: if (t.m_hasEntryPrice) return true; break;
        case Code::ExitDate: if (t.m_exitDate.isValid()) return true; break;
        case Code::ExitPrice: if (t.m_hasExitPrice) return true; break;
        case Code::StopPrice: if (t.m_hasStopPrice) return true; break;
        case Code::LongShort: if (before && t.m_direction != before->m_direction) return true; break;
        case Code::ProfitLoss: if (t.m_hasProfitLoss) return true; break;
        case Code::Risk: if (t.m_hasRisk) return true; break;
        case Code::Size: if (before && t.m_size != before->m_size) return true; break;
        case Code::Symbol: if (!t.m_symbol.empty()) return true; break;
        case Code::Atr: if (t.m_hasAtr) return true; break;
        case Code::CurrencyConversion: {
          // A factor of 0 is read as 1, and the limit is the machine epsilon of a double, so only
          // a factor that really departs from 1 asks for a column.
          const double f = t.m_conversionFactor == 0 ? 1.0 : t.m_conversionFactor;
          if (std::fabs(f - 1.0) > 2.220446049250313e-16) return true;
          break;
        }
        case Code::TradeType: if (t.m_tradeType != kTradeRegular) return true; break;
        default: break;
      }
    }
    return false;
  };
  TradeFileFormat& layout = system.DataSource().format;
  // Taken once, before columns are added; that suffices because the loop tries each code a single
  // time. Codes already in a counted column are skipped without looking at the trades.
  const int present = std::clamp<int>(layout.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  for (const Code code : {Code::EntryDate, Code::EntryPrice, Code::ExitDate, Code::ExitPrice, Code::StopPrice,
                          Code::LongShort, Code::ProfitLoss, Code::Risk, Code::Size, Code::Symbol, Code::Atr,
                          Code::CurrencyConversion, Code::TradeType}) {
    const auto c = static_cast<std::int32_t>(code);
    if (std::find(layout.m_columns.begin(), layout.m_columns.begin() + present, c) != layout.m_columns.begin() + present)
      continue;
    if (carries(code)) AddColumnCode(layout, code);
  }
}

namespace {

// Numbers are compared exactly, and also where their has-flag is off, so the smallest change
// counts. A field added to Trade must be added here as well, or Differs() will not notice edits to
// it.
bool sameTrade(const Trade& a, const Trade& b) {
  return a.m_profitLoss == b.m_profitLoss && a.m_risk == b.m_risk && a.m_entryPrice == b.m_entryPrice &&
         a.m_exitPrice == b.m_exitPrice && a.m_stopPrice == b.m_stopPrice && a.m_atr == b.m_atr &&
         a.m_conversionFactor == b.m_conversionFactor && a.m_symbol == b.m_symbol && a.m_entryDate == b.m_entryDate &&
         a.m_exitDate == b.m_exitDate && a.m_memberIndex == b.m_memberIndex && a.m_indexInMember == b.m_indexInMember &&
         a.m_size == b.m_size && a.m_tradeType == b.m_tradeType && a.m_direction == b.m_direction &&
         a.m_hasProfitLoss == b.m_hasProfitLoss && a.m_hasRisk == b.m_hasRisk && a.m_hasEntryPrice == b.m_hasEntryPrice &&
         a.m_hasExitPrice == b.m_hasExitPrice && a.m_hasStopPrice == b.m_hasStopPrice && a.m_hasAtr == b.m_hasAtr &&
         a.m_isFixed == b.m_isFixed;
}

}  // namespace

bool TradeListModel::Differs(const Sequence& sequence) const {
  const int n = std::max(0, sequence.m_capacity);
  // The tests stop at the first difference, and their sequence matters: the order's length is
  // checked against its storage before std::equal() forms an end from it. Comparing the cheap
  // counts and ranges first also spares the walk over the trades.
  if (count() != n || m_list.m_firstTrade != sequence.m_firstTrade || m_list.m_lastTrade != sequence.m_lastTrade ||
      m_list.m_orderLength != sequence.m_orderLength ||
      static_cast<std::size_t>(std::max(0, sequence.m_orderLength)) > sequence.m_order.size() ||
      !std::equal(m_list.m_order.begin(), m_list.m_order.end(), sequence.m_order.begin(),
                  sequence.m_order.begin() + sequence.m_orderLength))
    return true;
  for (int i = 0; i < n; ++i)
    if (!sameTrade(trade(i), sequence.GetTrade(i))) return true;
  return false;
}
