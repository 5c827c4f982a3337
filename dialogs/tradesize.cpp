#include "dialogs/tradesize.h"

#include <algorithm>
#include <cmath>

#include "engine/model/localenumber.h"

namespace {

bool IsStocks(const Analysis& a) { return a.m_vehicle == 1; }
bool TradesInUnits(const Analysis& a) { return a.m_tradeInUnits != 0 && a.m_unitSize > 0; }

std::string Money(double value, std::uint32_t lcid) { return FormatLocaleNumber(value, 1, 1, lcid); }

bool PriceMethodForFutures(int method) {
  return method == kSizingLeverageTarget || method == kSizingPercentEquity || method == kSizingConstantValue;
}

}  // namespace

LastTradeInputs LastTradeInputsOf(const MarketSystem& system) {
  const Sequence& s = system.m_sequence;
  LastTradeInputs in;
  if (s.m_orderLength < 1 || s.m_order.empty()) return in;
  const std::size_t last = std::min(static_cast<std::size_t>(s.m_orderLength), s.m_order.size()) - 1;
  const int index = s.m_order[last];
  // The risk of one share or contract, not of the trade's whole stated size: the engine sizes
  // the next trade from the risk per share or contract.
  in.unitRisk = std::fabs(system.GetTradeValues(index, 0.0).unitRisk);
  const Trade t = s.GetTrade(index);
  in.atr = std::fabs(t.m_atr * t.m_conversionFactor);
  return in;
}

bool SizesFromRisk(int method) { return method == kSizingFixedRisk || method == kSizingProfitRisk; }

// ---- One market system ------------------------------------------------------------------------

TradeSizeModel::TradeSizeModel(MarketSystem& system) : m_system(system) {
  const Analysis& a = system.m_analysis;
  const LastTradeInputs last = LastTradeInputsOf(system);
  if (riskEnabled()) m_risk = TradesInUnits(a) ? last.unitRisk * a.m_unitSize : last.unitRisk;
  if (atrEnabled()) m_atr = last.atr;
}

std::string TradeSizeModel::riskCaption() const {
  const Analysis& a = m_system.m_analysis;
  const std::string symbol = GetCurrencySymbol(m_system.m_displayLcid);
  if (a.m_tradeInUnits != 0) return "Trade risk per unit (" + symbol + "):";
  return IsStocks(a) ? "Trade risk per share (" + symbol + "):" : "Trade risk per contract (" + symbol + "):";
}

std::string TradeSizeModel::equityCaption() const {
  return "Current account equity (" + GetCurrencySymbol(m_system.m_displayLcid) + "):";
}

std::string TradeSizeModel::sizeWord() const { return IsStocks(m_system.m_analysis) ? "shares" : "contracts"; }

std::array<std::string, 6> TradeSizeModel::settingsLines() const {
  const Analysis& a = m_system.m_analysis;
  const std::uint32_t lcid = m_system.m_displayLcid;
  const std::string word = sizeWord();
  std::array<std::string, 6> lines;
  lines[0] = "Position Sizing Method: " + a.GetMethodName();
  lines[1] = a.m_winRule != kRuleNone || a.m_lossRule != kRuleNone ? "Dependency Rules: Active"
                                                                    : "Dependency Rules: None";
  lines[2] = a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn ? "Equity Crossover Rules: Active"
                                                                  : "Equity Crossover Rules: None";
  lines[3] = a.m_fixedUntilOn ? "Trade " + std::to_string(a.m_fixedUntilSize) + " " + word + " until equity is " +
                                    FormatLocaleNumber(a.m_fixedUntilEquity, 1, 0, lcid)
                              : " ";
  lines[4] = a.m_minSizeOn ? "Trade at least " + std::to_string(a.m_minSize) + " " + word + " per trade" : " ";
  lines[5] = a.m_tradeInUnits ? "Trade in units of " + std::to_string(a.m_unitSize) + " " + word : " ";
  return lines;
}

bool TradeSizeModel::riskEnabled() const { return SizesFromRisk(m_system.m_analysis.m_sizingMethod); }

bool TradeSizeModel::priceEnabled() const {
  const Analysis& a = m_system.m_analysis;
  return IsStocks(a) || PriceMethodForFutures(a.m_sizingMethod);
}

bool TradeSizeModel::atrEnabled() const { return m_system.m_analysis.m_sizingMethod == kSizingPercentVolatility; }

void TradeSizeModel::Calculate() {
  const Analysis& a = m_system.m_analysis;
  double risk = std::fabs(m_risk);
  if (TradesInUnits(a)) risk /= a.m_unitSize;  // the engine takes the risk per share or contract
  m_size = 0;
  m_cost = 0;
  if (m_equity > 0) m_size = m_system.CalcNextTradeSize(risk, m_equity, m_price, std::fabs(m_atr), m_cost);
  m_costText = Money(m_cost, m_system.m_displayLcid);
  m_sizeText = std::to_string(m_size);
}

// ---- Every portfolio member -------------------------------------------------------------------

PortTradeSizeModel::PortTradeSizeModel(Portfolio& portfolio) : m_portfolio(portfolio) {
  const std::size_t n = portfolio.m_members.size();
  m_sizes.assign(n, 0);
  m_riskShown.assign(n, 0.0);
  m_stopPrice.assign(n, 0.0);
  m_price.assign(n, 0.0);
  m_atr.assign(n, 0.0);
  m_riskPerShare.assign(n, 0.0);
  m_costs.assign(n, 0.0);
  m_riskMode.assign(n, 0);
  m_riskGiven.assign(n, 1);
  m_sized.assign(n, 0);
  m_excluded.assign(n, 0);
  m_openTrade.assign(n, 0);
  m_openSize.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const MarketSystem& ms = portfolio.m_members[i];
    const LastTradeInputs last = LastTradeInputsOf(ms);
    m_riskPerShare[i] = last.unitRisk;
    m_riskShown[i] = inUnits(static_cast<int>(i)) ? last.unitRisk * ms.m_analysis.m_unitSize : last.unitRisk;
    m_atr[i] = last.atr;
  }
}

bool PortTradeSizeModel::stocks(int member) const {
  return IsStocks(m_portfolio.m_members[static_cast<std::size_t>(member)].m_analysis);
}

bool PortTradeSizeModel::inUnits(int member) const {
  return TradesInUnits(m_portfolio.m_members[static_cast<std::size_t>(member)].m_analysis);
}

std::uint32_t PortTradeSizeModel::lcid(int member) const {
  return m_portfolio.m_members[static_cast<std::size_t>(member)].m_displayLcid;
}

void PortTradeSizeModel::Show(int member) {
  const int n = memberCount();
  if (n == 0) return;
  m_shown = ((member % n) + n) % n;
}

std::string PortTradeSizeModel::equityCaption() const {
  return "Current Equity (" + GetCurrencySymbol(m_portfolio.m_combined.m_displayLcid) + "):";
}

std::string PortTradeSizeModel::riskCaption() const {
  if (memberCount() == 0) return "";
  const MarketSystem& ms = m_portfolio.m_members[static_cast<std::size_t>(m_shown)];
  if (ms.m_analysis.m_tradeInUnits != 0) {
    std::string caption = "(";
    caption += GetCurrencySymbol(ms.m_displayLcid);
    caption += " per unit)";
    return caption;
  }
  return stocks(m_shown) ? " per share)" : " per contract)";
}

MemberControls PortTradeSizeModel::Load() const {
  MemberControls c;
  if (memberCount() == 0) return c;
  const std::size_t i = static_cast<std::size_t>(m_shown);
  c.excluded = m_excluded[i];
  c.openTrade = m_openTrade[i];
  c.openSize = m_openSize[i];
  c.riskMode = m_riskMode[i];
  c.riskValue = m_riskShown[i];
  c.stopPrice = m_stopPrice[i];
  c.price = m_price[i];
  c.atr = m_atr[i];
  return c;
}

MemberEnabling PortTradeSizeModel::Enabling(const MemberControls& c) const {
  MemberEnabling e;
  if (memberCount() == 0) return e;
  const int method = m_portfolio.m_memberMethod[static_cast<std::size_t>(m_shown)];
  const bool open = c.excluded == 0;
  const bool stock = stocks(m_shown);
  e.risk = open && SizesFromRisk(method);
  e.price = (open && (stock || PriceMethodForFutures(method) || (SizesFromRisk(method) && c.riskMode == 1))) ||
            (c.openTrade != 0 && stock);
  e.atr = open && method == kSizingPercentVolatility;
  return e;
}

void PortTradeSizeModel::Store(const MemberControls& c) {
  if (memberCount() == 0) return;
  const std::size_t i = static_cast<std::size_t>(m_shown);
  const MarketSystem& ms = m_portfolio.m_members[i];
  const MemberEnabling e = Enabling(c);
  m_excluded[i] = c.excluded;
  m_openTrade[i] = c.openTrade;
  if (c.openTrade) m_openSize[i] = c.openSize;
  m_riskGiven[i] = 0;
  if (e.risk) {
    m_riskMode[i] = c.riskMode;
    m_riskGiven[i] = 1;
    if (c.riskMode == 1) {
      const double perPoint = stocks(m_shown) ? 1.0 : ms.m_analysis.m_pointValue;
      m_riskPerShare[i] = std::fabs(c.stopPrice - c.price) * perPoint;
      m_stopPrice[i] = c.stopPrice;
    } else {
      m_riskShown[i] = c.riskValue;
      m_riskPerShare[i] = std::fabs(c.riskValue);
      if (inUnits(m_shown)) m_riskPerShare[i] /= ms.m_analysis.m_unitSize;
    }
  }
  if (e.price) m_price[i] = c.price;
  if (e.atr) m_atr[i] = c.atr;

  m_openTradeCost = 0;
  for (int k = 0; k < memberCount(); ++k) {
    const std::size_t j = static_cast<std::size_t>(k);
    if (!m_openTrade[j]) continue;
    const Analysis& a = m_portfolio.m_members[j].m_analysis;
    m_openTradeCost += stocks(k) ? a.m_stockMarginPct * 0.01 * m_price[j] * m_openSize[j]
                                 : m_openSize[j] * a.m_futuresMargin;
  }
}

void PortTradeSizeModel::Calculate(double equity) {
  m_equity = equity;
  const std::size_t n = m_sizes.size();
  if (equity <= 0) {
    // Nothing is sized; amounts of an earlier calculation must not stand in the total.
    std::fill(m_sized.begin(), m_sized.end(), 0);
    std::fill(m_sizes.begin(), m_sizes.end(), 0);
    std::fill(m_costs.begin(), m_costs.end(), 0.0);
    return;
  }
  m_portfolio.GetNextTradeSizes(m_sizes, m_riskPerShare, equity, m_price, m_atr, m_costs, m_excluded,
                                m_openTradeCost);
  for (std::size_t i = 0; i < n; ++i) {
    const int method = m_portfolio.m_memberMethod[i];
    m_sized[i] = !m_excluded[i] && !(SizesFromRisk(method) && !m_riskGiven[i]) ? 1 : 0;
  }
}

std::string PortTradeSizeModel::FileName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::vector<TradeSizeRow> PortTradeSizeModel::Rows() const {
  std::vector<TradeSizeRow> rows;
  const int n = memberCount();
  rows.reserve(static_cast<std::size_t>(n) + 3);
  bool anyShown = false;
  double total = m_openTradeCost;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const std::uint32_t id = lcid(k);
    TradeSizeRow row;
    row[0] = std::to_string(k + 1);
    row[1] = i < m_portfolio.m_memberPaths.size() ? FileName(m_portfolio.m_memberPaths[i]) : "";
    row[2] = m_riskGiven[i] == 1 ? Money(m_riskPerShare[i], id) : "NA";
    row[3] = m_atr[i] != 0 ? FormatSignificant(m_atr[i], 4, id) : "NA";
    if (m_sized[i]) {
      row[4] = std::to_string(m_sizes[i]) + (stocks(k) ? " shr" : " con");
      row[5] = Money(m_costs[i], id);
      anyShown = true;
    } else if (m_excluded[i]) {
      row[4] = row[5] = "NA";
      anyShown = true;
    } else {
      row[4] = row[5] = "?";
    }
    total += m_costs[i];
    rows.push_back(row);
  }
  const std::uint32_t combined = m_portfolio.m_combined.m_displayLcid;
  rows.push_back({"", "Open Trade Cost:", "", "", "", Money(m_openTradeCost, combined)});
  rows.push_back({"", "", "", "", "", ""});
  rows.push_back({"", "TOTAL COST/MARGIN:", "", "", "", anyShown ? Money(total, combined) : "?"});
  return rows;
}
