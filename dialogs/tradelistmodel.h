#pragma once
// The working copy behind "Edit/Add Trades": the trades of a market system, the order of its
// active range and the range itself. Every insertion and removal keeps the order and the range
// pointing at the same trades; nothing reaches the market system before WriteBack.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/model/reportmarkup.h"
#include "platform/fieldrange.h"
#include "platform/localetable.h"

// What "Set Date Range" shows and returns.
struct DateRangeValues {
  platform::OleDate firstDate;
  platform::OleDate lastDate;
  std::int32_t lengthGiven = 0;  // "Specify average trade length:"
  double length = 0;
  std::int32_t lengthUnit = 0;   // 0 minutes, 1 hours, 2 days
  platform::LCID lcid = platform::kLocaleNeutral;  // the account's, whose form the dates show in
  static constexpr platform::NumberRange kLengthRange{0, 999999};
};

class TradeListModel {
 public:
  // A copy of every trade slot, the order and the range. An order that does not fit the trades
  // (a document whose trades could not be read, an empty range beside trades) becomes the whole
  // list in natural order. `progress`, when given, is told the share copied now and then; once
  // it answers false the copy stops, holding part of the trades (stopped()), for the caller to drop.
  explicit TradeListModel(const Sequence& sequence, const std::function<bool(double done)>& progress = {});
  explicit TradeListModel(const MarketSystem& system) : TradeListModel(system.m_sequence) {}

  int count() const { return static_cast<int>(m_list.m_trades.size()); }
  const Trade& trade(int k) const { return m_list.m_trades[static_cast<std::size_t>(k)]; }
  const TradeVector& trades() const { return m_list.m_trades.all(); }
  const std::vector<std::int32_t>& order() const { return m_list.m_order; }
  int first() const { return m_list.m_firstTrade; }
  int last() const { return m_list.m_lastTrade; }

  // The trade takes 1-based position p (1 to count()); the trades from there on move down. The
  // range and order follow the trades they held; a trade inserted at or before the range's first
  // trade stays outside the range, one inserted inside it joins the order at its natural place.
  void InsertTrade(int p, const Trade& t);
  // The trade goes last; it joins the range when the range reached the last trade.
  void AppendTrade(const Trade& t);
  // Removes the trade at 1-based position p with the order and range rules of the sequence.
  void RemoveTrade(int p);

  // "Add Trade...": a default trade with the dates of the selected row inserted before it, or
  // dated now and appended without a selection (-1). Returns the new trade's row.
  int BeginAdd(int selectedRow);
  // "Copy Trade...": a copy of the selected row (the last trade without a selection), never a
  // generated withdrawal, appended. Returns its row, or -1 for an empty list.
  int BeginCopy(int selectedRow);
  // The single-trade editor was cancelled on a trade that BeginAdd or BeginCopy put at `row`.
  void CancelAddition(int row) { RemoveTrade(row + 1); }
  // The single-trade editor's list after "Save and Close": trades it added join the range when
  // the range reached the last trade.
  void TakeBack(const std::vector<Trade>& edited);
  // "Delete Trade": removes the given rows except generated withdrawals, with the result of
  // removing them one by one from the lowest row up. Returns how many were removed.
  int DeleteRows(const std::vector<int>& rows);

  // "Set Date Range...": the dialog's presets, whether the replacement must be confirmed (some
  // trade has a date), and the new dates for the whole list.
  DateRangeValues DateRangePresets() const;
  bool HasAnyDate() const;
  void SetDateRange(const DateRangeValues& values);

  // OK: the market system gets the list (sorted by exit date), the order and range of the same
  // trades, the date check and the columns of the fields now present. Invalidating results and
  // marking the document are the caller's.
  void WriteBack(MarketSystem& system) const;
  // The same in two steps, for a list long enough to show progress: the sequence the document's
  // `current` one becomes, made beside it (nullopt once `progress`, told the share done, answers
  // false), then TakeEditedTrades, which gives it to the market system at once.
  std::optional<Sequence> EditedSequence(const Sequence& current,
                                         const std::function<bool(double done)>& progress = {}) const;
  // Whether WriteBack would change the trades of `sequence`, the copy's own source: an OK
  // without an edit leaves the document's trades, and their file, as they are.
  bool Differs(const Sequence& sequence) const;

  // The remembered "Specify average trade length:" choice.
  std::int32_t m_bLengthGiven = 0;
  double m_length = 0;
  std::int32_t m_lengthUnit = 0;

  bool stopped() const { return m_stopped; }

 private:
  void syncCounts();

  Sequence m_list;  // filled slots only; m_order.size() == m_orderLength
  bool m_stopped = false;
};

// What "Edit/Add Trades" opens on and hands back after OK.
struct EditAddValues {
  // The working copy of the trades; after OK, what the document takes through WriteBack.
  TradeListModel list;
  // The document's display locale, for the table, the single-trade editor and the report.
  platform::LCID lcid = platform::kLocaleNeutral;
  // The document or chart the window is named after ("Edit/Add Trades: " goes before it).
  std::string title;
  // The trade-data report of the trades as they were at opening; the edits do not reach it. It
  // never changes, so copies of the values share it rather than copy every row.
  std::shared_ptr<const ReportMarkup> report{};
  // Writes that report when it is first asked for (Save, Copy, Print), where `report` was not
  // made ahead: a million rows take seconds that the window's opening does not wait for.
  std::function<void(ReportMarkup& lines)> writeReport{};

  // The trades of `system` and their report, in its display locale. The report is written from
  // `system` when first asked for: the system stays as it is while the window is open (it is
  // modal, and automatic reload waits for it to close). `progress` as for TradeListModel.
  static EditAddValues From(const MarketSystem& system, std::string title,
                            const std::function<bool(double done)>& progress = {});
};

// The date check after the trades were written back: code 1 for an empty list or dates all in
// one second, k + 2 when trade k lacks an exit date; usable dates fill missing entry dates from
// the exits. Sets m_hasDates and m_dateProblem.
void CheckEditedTradeDates(Sequence& sequence);

// Gives the market system `edited`, made by TradeListModel::EditedSequence from its trades, with
// work arrays of its size and the columns of the fields present.
void TakeEditedTrades(MarketSystem& system, Sequence&& edited);

// Appends to the market system's column layout the code of every field that its trades carry
// and the layout lacks (never Skip or the separate time columns).
void AddPresentColumns(MarketSystem& system);
