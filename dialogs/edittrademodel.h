#pragma once
// The rules of "Edit/Add Trade": one trade of a list shown as control values, saved back from
// them, stepping through the list with wrap-around and adding trades, all on the dialog's own
// copy of the list. Generated withdrawal trades are shown but never changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/trade.h"
#include "platform/localetable.h"

// What "Edit/Add Trade" opens on and hands back: the list, the 1-based number of the trade shown
// and the locale its numbers are written in. After "Save and Close" the list holds the edits and
// the trades added, and `current` the trade shown last.
struct EditTradeValues {
  std::vector<Trade> trades;
  std::int32_t current = 1;
  platform::LCID lcid = platform::kLocaleNeutral;
};

// The values of the dialog's controls.
struct EditTradeFields {
  std::string profitLoss;
  std::string risk;
  std::int32_t tradeNumber = 0;  // 1-based, shown read-only
  std::int32_t size = 0;
  std::string entryPrice;
  std::string exitPrice;
  std::string stopPrice;
  std::int32_t directionIndex = 0;  // 0 "NA", 1 "Long", 2 "Short"
  // The pickers: each pair holds the same date and time; a trade without the date shows now.
  platform::OleDate entryDate, entryTime;
  platform::OleDate exitDate, exitTime;
  std::string symbol;
  std::string atr;
  std::string factor;
  std::int32_t tradeType = kTradeRegular;
  std::int32_t entryChecked = 0;  // "Entry Date/Time:"
  std::int32_t exitChecked = 0;   // "Exit Date/Time:"
};

class EditTradeModel {
 public:
  // Its own copy of the list, showing the trade `values.current`.
  explicit EditTradeModel(EditTradeValues values);

  int count() const { return static_cast<int>(m_values.trades.size()); }
  int current() const { return m_values.current; }
  const std::vector<Trade>& trades() const { return m_values.trades; }
  const EditTradeValues& values() const { return m_values; }

  // Control values of trade n; nothing changes for n below 1.
  void LoadTrade(int n);
  // Trade n from the control values; nothing for n below 1 or a generated withdrawal.
  void SaveTrade(int n);

  // The buttons, after the controls were read into m_fields: each saves the shown trade first.
  void OnPrevious();  // wraps from the first trade to the last
  void OnNext();      // wraps from the last trade to the first
  void OnAddNew();    // a new trade dated now, shown
  void OnSave() { SaveTrade(m_values.current); }

  // A number typed into a field: blanks and tabs trimmed; quotes, percent signs and closing
  // parentheses dropped; an opening parenthesis read as a minus; then the locale's number and
  // money conventions. False with `value` 0 when the text holds no number.
  static bool ParseNumber(std::string_view text, platform::LCID lcid, double& value);

  EditTradeFields m_fields;

 private:
  EditTradeValues m_values;
};
