#pragma once
// The rules of "Trade Size" (one market system) and "Trade Size (Portfolio)" (every member)
// without widgets: captions, the current settings, the opening values, which inputs the sizing
// method reads, and the engine's size and cost of the next trade. Nothing is stored in the
// document.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/calc/portfolio.h"

// What the last trade of a system's order tells about the next one: the risk of one share or
// contract and the average true range in account currency (both 0 without trades).
struct LastTradeInputs {
  double unitRisk = 0;
  double atr = 0;
};
LastTradeInputs LastTradeInputsOf(const MarketSystem& system);

// True for the methods that size from the risk of the trade.
bool SizesFromRisk(int method);

class TradeSizeModel {
 public:
  // Opening values: the one-unit risk of the last trade (per unit when trading in units) for the
  // risk methods, its ATR for percent volatility, everything else 0.
  explicit TradeSizeModel(MarketSystem& system);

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

  // The inputs, as the edits show them.
  double m_risk = 0;
  double m_atr = 0;
  double m_equity = 0;
  double m_price = 0;
  // The results ("" until the first calculation).
  std::string m_sizeText;
  std::string m_costText;
  int m_size = 0;
  double m_cost = 0;

 private:
  MarketSystem& m_system;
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

// One row of the results list: number, market system, trade risk, ATR, size, cost/margin.
using TradeSizeRow = std::array<std::string, 6>;

class PortTradeSizeModel {
 public:
  // Every member starts with the one-unit risk and ATR of its last trade, risk given.
  explicit PortTradeSizeModel(Portfolio& portfolio);

  int memberCount() const { return static_cast<int>(m_sizes.size()); }
  int shown() const { return m_shown; }
  // Makes member i (0-based, wrapped into the members) the shown one.
  void Show(int member);
  void ShowNext() { Show(m_shown + 1); }
  void ShowPrevious() { Show(m_shown - 1); }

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

  double openTradeCost() const { return m_openTradeCost; }
  const std::vector<int>& sizes() const { return m_sizes; }
  const std::vector<double>& costs() const { return m_costs; }
  const std::vector<double>& riskPerShare() const { return m_riskPerShare; }

  double m_equity = 0;  // "Current Equity", one value for the portfolio

 private:
  bool stocks(int member) const;
  bool inUnits(int member) const;
  std::uint32_t lcid(int member) const;

  Portfolio& m_portfolio;
  int m_shown = 0;
  std::vector<int> m_sizes;
  std::vector<double> m_riskShown;
  std::vector<double> m_stopPrice;
  std::vector<double> m_price;
  std::vector<double> m_atr;
  std::vector<double> m_riskPerShare;
  std::vector<double> m_costs;
  std::vector<int> m_riskMode;
  std::vector<int> m_riskGiven;
  std::vector<int> m_sized;
  std::vector<int> m_excluded;
  std::vector<int> m_openTrade;
  std::vector<int> m_openSize;
  double m_openTradeCost = 0;
};
