#pragma once
// The rules of "Trade Size" (one market system) and "Trade Size (Portfolio)" (every member)
// without widgets: captions, the current settings, the opening values, which inputs the sizing
// method reads, and the engine's size and cost of the next trade. Both ask the document's own
// system or portfolio, under the modal dialog; nothing is stored in the document.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/calc/portfolio.h"

// True for the methods that size from the risk of the trade.
bool SizesFromRisk(int method);

// What "Trade Size" opens on and hands back: the inputs and results as the edits show them, and
// the market system whose next trade is sized.
struct TradeSizeValues {
  // The document's system, never null. The next trade is sized with the state its last pass left
  // (streaks, the equity curve the crossover rules watch, the fixed-ratio levels, whether the
  // fixed size until an equity has given way to the method), which a copy would not carry;
  // sizing leaves it as it found it, and the modal dialog keeps the document from changing
  // meanwhile.
  MarketSystem* system = nullptr;
  // The inputs.
  double risk = 0;
  double atr = 0;
  double equity = 0;
  double price = 0;
  // The results ("" until the first calculation).
  std::string sizeText;
  std::string costText;
  std::int32_t size = 0;
  double cost = 0;

  // Opening values: the one-unit risk of the last trade (per unit when trading in units) for the
  // risk methods, its entry price where the price is read, its ATR for percent volatility,
  // everything else 0.
  static TradeSizeValues From(MarketSystem& system);
};

class TradeSizeModel {
 public:
  explicit TradeSizeModel(TradeSizeValues values);

  std::string riskCaption() const;
  std::string equityCaption() const;
  // "shares" or "contracts".
  std::string sizeWord() const;
  // The six lines under "Current Settings" (a line that does not apply is one blank).
  std::array<std::string, 6> settingsLines() const;
  bool riskEnabled() const;
  bool priceEnabled() const;
  bool atrEnabled() const;

  // Sizes the next trade from the inputs; an equity of 0 or less gives size 0 and cost 0.
  void Calculate();

  // The values the edits show.
  TradeSizeValues m_values;

 private:
  const MarketSystem& system() const { return *m_values.system; }
};

// The controls of "Trade Size (Portfolio)" that belong to the shown member, as the widget reads
// them.
struct MemberControls {
  std::int32_t excluded = 0;
  std::int32_t openTrade = 0;
  std::int32_t openSize = 0;
  std::int32_t riskMode = 0;  // 0 risk value, 1 stop price
  double riskValue = 0;
  double stopPrice = 0;
  double price = 0;
  double atr = 0;
};

// Which of the shown member's controls take input.
struct MemberEnabling {
  bool risk = false;   // both radios, the risk and stop-price edits and the risk caption
  bool price = false;  // "Entry/Market Price:"
  bool atr = false;    // "Ave True Range (ATR):"
};

// One member's inputs as last stored and its result of the last calculation.
struct MemberTradeSize {
  std::int32_t excluded = 0;
  std::int32_t openTrade = 0;
  std::int32_t openSize = 0;
  std::int32_t riskMode = 0;   // 0 risk value, 1 stop price
  std::int32_t riskGiven = 1;  // the risk input applied when the member was last stored
  double riskShown = 0;        // as typed: per unit when trading in units
  double stopPrice = 0;
  double price = 0;
  double atr = 0;
  double riskPerShare = 0;     // what the engine takes: one share or contract
  std::int32_t sized = 0;      // the last calculation sized this member
  std::int32_t size = 0;
  double cost = 0;
};

// What "Trade Size (Portfolio)" opens on and hands back.
struct PortTradeSizeValues {
  // The document's portfolio, never null, asked as TradeSizeValues::system is.
  Portfolio* portfolio = nullptr;
  double equity = 0;  // "Current Equity", one value for the portfolio
  std::int32_t shown = 0;
  std::vector<MemberTradeSize> members;  // one per member of the copy
  double openTradeCost = 0;

  // Every member starts with the one-unit risk, entry price and ATR of its last trade, risk
  // given.
  static PortTradeSizeValues From(Portfolio& portfolio);
};

// One row of the results list: number, market system, trade risk, ATR, size, cost/margin.
using TradeSizeRow = std::array<std::string, 6>;

class PortTradeSizeModel {
 public:
  explicit PortTradeSizeModel(PortTradeSizeValues values);

  int memberCount() const { return static_cast<int>(m_values.members.size()); }
  int shown() const { return m_values.shown; }
  // Makes member i (0-based, wrapped into the members) the shown one.
  void Show(int member);
  void ShowNext() { Show(shown() + 1); }
  void ShowPrevious() { Show(shown() - 1); }

  std::string equityCaption() const;
  // "(" + symbol + " per unit)", " per share)" or " per contract)" of the shown member.
  std::string riskCaption() const;
  // The shown member's stored inputs, for the controls.
  MemberControls Load() const;
  // The enabling rules for the shown member with the controls in state `c`.
  MemberEnabling Enabling(const MemberControls& c) const;
  // Stores the shown member's inputs (the enabled ones) and recomputes the open-trade cost.
  void Store(const MemberControls& c);
  // Sizes the next trade of every member that is not excluded, sharing `equity` (nothing when
  // it is 0 or less).
  void Calculate(double equity);

  // The list: one row per member, then "Open Trade Cost:", an empty row and the total.
  std::vector<TradeSizeRow> Rows() const;
  // The file name of a member path: the text after the last "\" or "/".
  static std::string FileName(const std::string& path);

  const PortTradeSizeValues& values() const { return m_values; }
  const MemberTradeSize& member(int i) const { return m_values.members[static_cast<std::size_t>(i)]; }
  // "Current Equity" as the edit shows it.
  double& equity() { return m_values.equity; }

 private:
  const MarketSystem& system(int member) const;
  int method(int member) const;
  bool stocks(int member) const;
  bool inUnits(int member) const;

  PortTradeSizeValues m_values;
};
