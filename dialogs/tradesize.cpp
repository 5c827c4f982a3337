/*
 * Works out the size and cost of the next trade, for one market system or for each member of a
 * portfolio. In both cases From() takes the last trade's inputs as presets, the sizing method
 * decides which inputs count, and Calculate() hands them to the engine and keeps its answers. The
 * portfolio model holds one record per member: Load() and Enabling() serve the controls of the
 * shown member and Store() takes them back, which must happen before Calculate() for an edit to
 * count. Rows() then formats the records. Risk may be shown per trading unit, but the engine
 * receives it per share or contract.
 */
#include "dialogs/tradesize.h"

#include <algorithm>
#include <cmath>

#include "engine/model/localenumber.h"
#include "engine/model/sizingmethods.h"

namespace {

bool IsStocks(const Analysis& a) { return a.m_vehicle == 1; }
// The unit size must be positive too, which keeps the divisions by it in both models away from
// zero.
bool TradesInUnits(const Analysis& a) { return a.m_tradeInUnits != 0 && a.m_unitSize > 0; }

std::string Money(double value, std::uint32_t lcid) { return FormatLocaleNumber(value, 1, 1, lcid); }

// A method that reads the entry price whatever the vehicle (for stocks the price is always asked).
bool PriceMethodForFutures(int method) { return SizingMethodOf(method).Needs(kNeedsEntryPrice); }

bool SizesFromAtr(int method) { return SizingMethodOf(method).Needs(kNeedsAtr); }

}  // namespace

bool SizesFromRisk(int method) { return SizingMethodOf(method).Needs(kNeedsRisk); }

// ---- One market system ------------------------------------------------------------------------

TradeSizeValues TradeSizeValues::From(MarketSystem& system) {
  TradeSizeValues v;
  // Only the pointer is kept, so the market system has to outlive these values and the model made
  // from them.
  v.system = &system;
  const Analysis& a = system.m_analysis;
  const LastTradeInputs last = system.LastTradeInputsOf();
  // Shown per unit when trading in units: 2.5 per share in units of 100 presets 250, which
  // Calculate() divides back to 2.5. Inputs that the method does not use keep their defaults.
  if (SizesFromRisk(a.m_sizingMethod)) v.risk = TradesInUnits(a) ? last.unitRisk * a.m_unitSize : last.unitRisk;
  if (IsStocks(a) || PriceMethodForFutures(a.m_sizingMethod)) v.price = last.entryPrice;
  if (SizesFromAtr(a.m_sizingMethod)) v.atr = last.atr;
  return v;
}

TradeSizeModel::TradeSizeModel(TradeSizeValues values) : m_values(std::move(values)) {}

std::string TradeSizeModel::riskCaption() const {
  const Analysis& a = system().m_analysis;
  const std::string symbol = GetCurrencySymbol(system().m_info.displayLcid);
  if (a.m_tradeInUnits != 0) return "Trade risk per unit (" + symbol + "):";
  return IsStocks(a) ? "Trade risk per share (" + symbol + "):" : "Trade risk per contract (" + symbol + "):";
}

std::string TradeSizeModel::equityCaption() const {
  return "Current account equity (" + GetCurrencySymbol(system().m_info.displayLcid) + "):";
}

std::string TradeSizeModel::sizeWord() const { return IsStocks(system().m_analysis) ? "shares" : "contracts"; }

std::array<std::string, 6> TradeSizeModel::settingsLines() const {
  const Analysis& a = system().m_analysis;
  const std::uint32_t lcid = system().m_info.displayLcid;
  const std::string word = sizeWord();
  // The array has six places whatever is active; a setting that is off puts a single space in its
  // place, so the others do not move.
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

bool TradeSizeModel::riskEnabled() const { return SizesFromRisk(system().m_analysis.m_sizingMethod); }

bool TradeSizeModel::priceEnabled() const {
  const Analysis& a = system().m_analysis;
  return IsStocks(a) || PriceMethodForFutures(a.m_sizingMethod);
}

bool TradeSizeModel::atrEnabled() const { return SizesFromAtr(system().m_analysis.m_sizingMethod); }

void TradeSizeModel::Calculate() {
  TradeSizeValues& v = m_values;
  const Analysis& a = v.system->m_analysis;
  // The sign of the risk is dropped, so -250 sizes like 250; the ATR is treated the same way in
  // the call below.
  double risk = std::fabs(v.risk);
  if (TradesInUnits(a)) risk /= a.m_unitSize;  // the engine takes the risk per share or contract
  // Cleared first because the engine is not asked when the equity is zero or negative; the texts
  // then show zero amounts and not those of an earlier calculation.
  v.size = 0;
  v.cost = 0;
  if (v.equity > 0) v.size = v.system->CalcNextTradeSize(risk, v.equity, v.price, std::fabs(v.atr), v.cost);
  v.costText = Money(v.cost, v.system->m_info.displayLcid);
  v.sizeText = std::to_string(v.size);
}

// ---- Every portfolio member -------------------------------------------------------------------

PortTradeSizeValues PortTradeSizeValues::From(Portfolio& portfolio) {
  PortTradeSizeValues v;
  v.portfolio = &portfolio;
  // Records are added in member order, so one index serves the records, the members, their methods
  // and their paths.
  for (const MarketSystem& ms : portfolio.m_members) {
    const LastTradeInputs last = ms.LastTradeInputsOf();
    MemberTradeSize m;
    m.riskPerShare = last.unitRisk;
    // Two forms of one risk: riskShown is what the user sees and edits, riskPerShare what the
    // engine gets. In units of 100, 0.5 per share shows as 50.
    m.riskShown = TradesInUnits(ms.m_analysis) ? last.unitRisk * ms.m_analysis.m_unitSize : last.unitRisk;
    // The price edit reads it for stocks, for the methods that size from the price and for a
    // stop price; elsewhere it stands unused.
    m.price = last.entryPrice;
    m.atr = last.atr;
    v.members.push_back(m);
  }
  return v;
}

PortTradeSizeModel::PortTradeSizeModel(PortTradeSizeValues values) : m_values(std::move(values)) {
  // Every member the list shows is one the engine sizes.
  m_values.members.resize(m_values.portfolio->m_members.size());
  // Passing the given index through Show() brings one outside the present members back into range.
  if (memberCount() > 0) Show(m_values.shown);
}

const MarketSystem& PortTradeSizeModel::system(int member) const {
  return m_values.portfolio->m_members[static_cast<std::size_t>(member)];
}

// The method comes from the portfolio's own list, not from the member's analysis. A member beyond
// the end of that list counts as having no sizing method.
int PortTradeSizeModel::method(int member) const {
  const std::vector<std::int32_t>& methods = m_values.portfolio->m_memberMethod;
  return static_cast<std::size_t>(member) < methods.size() ? methods[static_cast<std::size_t>(member)] : kSizingNone;
}

bool PortTradeSizeModel::stocks(int member) const { return IsStocks(system(member).m_analysis); }

bool PortTradeSizeModel::inUnits(int member) const { return TradesInUnits(system(member).m_analysis); }

void PortTradeSizeModel::Show(int member) {
  const int n = memberCount();
  if (n == 0) return;
  // Wraps in both directions, so stepping past either end goes round. The remainder of a negative
  // number is negative in C++, hence the added n: with 3 members, -1 becomes 2 and 3 becomes 0.
  m_values.shown = ((member % n) + n) % n;
}

std::string PortTradeSizeModel::equityCaption() const {
  return "Current Equity (" + GetCurrencySymbol(m_values.portfolio->m_combined.m_info.displayLcid) + "):";
}

std::string PortTradeSizeModel::riskCaption() const {
  if (memberCount() == 0) return "";
  const MarketSystem& ms = system(shown());
  if (ms.m_analysis.m_tradeInUnits != 0) {
    std::string caption = "(";
    caption += GetCurrencySymbol(m_values.portfolio->m_combined.m_info.displayLcid);
    caption += " per unit)";
    return caption;
  }
  return stocks(shown()) ? " per share)" : " per contract)";
}

MemberControls PortTradeSizeModel::Load() const {
  MemberControls c;
  if (memberCount() == 0) return c;
  const MemberTradeSize& m = member(shown());
  c.excluded = m.excluded;
  c.openTrade = m.openTrade;
  c.openSize = m.openSize;
  c.riskMode = m.riskMode;
  // The control gets the risk as it was typed, with its sign and per unit, not the converted
  // riskPerShare.
  c.riskValue = m.riskShown;
  c.stopPrice = m.stopPrice;
  c.price = m.price;
  c.atr = m.atr;
  return c;
}

// Judges by the controls passed in, not by the stored record, so the answer can follow a choice
// that is not stored yet. The method and the vehicle come from the shown member.
MemberEnabling PortTradeSizeModel::Enabling(const MemberControls& c) const {
  MemberEnabling e;
  if (memberCount() == 0) return e;
  const int method = this->method(shown());
  const bool open = c.excluded == 0;
  const bool stock = stocks(shown());
  e.risk = open && SizesFromRisk(method);
  // A stop price needs the entry price to give a risk, so that mode enables the price for methods
  // that size from risk. An excluded stock with an open trade keeps its price enabled as well,
  // because Store() computes the cost of that trade from it.
  e.price = (open && (stock || PriceMethodForFutures(method) || (SizesFromRisk(method) && c.riskMode == 1))) ||
            (c.openTrade != 0 && stock);
  e.atr = open && SizesFromAtr(method);
  return e;
}

void PortTradeSizeModel::Store(const MemberControls& c) {
  if (memberCount() == 0) return;
  MemberTradeSize& m = m_values.members[static_cast<std::size_t>(shown())];
  const Analysis& a = system(shown()).m_analysis;
  // Decided from the new controls before anything is stored. A field that they disable is not
  // taken over, so the record keeps its earlier value for when the field is enabled again.
  const MemberEnabling e = Enabling(c);
  m.excluded = c.excluded;
  m.openTrade = c.openTrade;
  if (c.openTrade) m.openSize = c.openSize;
  // Cleared first, so that it ends as 1 only when risk is enabled; an excluded member or a method
  // without risk leaves it 0, and Rows() shows "NA" for the risk.
  m.riskGiven = 0;
  if (e.risk) {
    m.riskMode = c.riskMode;
    m.riskGiven = 1;
    if (c.riskMode == 1) {
      // The distance to the stop becomes money per share or contract: entry 100 and stop 98 give 2
      // for a stock, and 100 for a contract with a point value of 50. This is never per unit, so
      // no unit size divides it.
      const double perPoint = stocks(shown()) ? 1.0 : a.m_pointValue;
      m.riskPerShare = std::fabs(c.stopPrice - c.price) * perPoint;
      m.stopPrice = c.stopPrice;
    } else {
      m.riskShown = c.riskValue;
      m.riskPerShare = std::fabs(c.riskValue);
      // The typed risk is per unit here: 250 in units of 100 becomes 2.5 per share.
      if (inUnits(shown())) m.riskPerShare /= a.m_unitSize;
    }
  }
  if (e.price) m.price = c.price;
  if (e.atr) m.atr = c.atr;

  // Summed anew over the whole portfolio at each store, so storing a member twice does not count
  // its trade twice. Exclusion plays no part: the open trade of an excluded member still ties up
  // money.
  m_values.openTradeCost = 0;
  for (int k = 0; k < memberCount(); ++k) {
    const MemberTradeSize& open = member(k);
    if (!open.openTrade) continue;
    const Analysis& ak = system(k).m_analysis;
    // A stock costs its margin percentage of the position, a contract its fixed margin: 100 shares
    // at 20 with 50 percent cost 1000, and 2 contracts at 1500 cost 3000.
    m_values.openTradeCost += stocks(k) ? ak.m_stockMarginPct * 0.01 * open.price * open.openSize
                                        : open.openSize * ak.m_futuresMargin;
  }
}

void PortTradeSizeModel::Calculate(double equity) {
  m_values.equity = equity;
  std::vector<MemberTradeSize>& members = m_values.members;
  if (equity <= 0) {
    // Nothing is sized; amounts of an earlier calculation must not stand in the total.
    for (MemberTradeSize& m : members) {
      m.sized = 0;
      m.size = 0;
      m.cost = 0;
    }
    return;
  }
  const std::size_t n = members.size();
  // The engine takes parallel arrays, one place per member in member order; sizes and costs start
  // at zero.
  std::vector<int> sizes(n, 0), excluded(n, 0);
  std::vector<double> riskPerShare(n), price(n), atr(n), costs(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    riskPerShare[i] = members[i].riskPerShare;
    price[i] = members[i].price;
    atr[i] = members[i].atr;
    excluded[i] = members[i].excluded;
  }
  m_values.portfolio->GetNextTradeSizes(sizes, riskPerShare, equity, price, atr, costs, excluded,
                                        m_values.openTradeCost);
  for (std::size_t i = 0; i < n; ++i) {
    MemberTradeSize& m = members[i];
    // The lengths are checked after the call, so an array that came back shorter gives zeros and
    // not a read past its end.
    m.size = i < sizes.size() ? sizes[i] : 0;
    m.cost = i < costs.size() ? costs[i] : 0.0;
    // A member whose method sizes from risk counts as sized only once a risk was stored for it;
    // until then Rows() shows "?" in place of its size and cost.
    m.sized = !m.excluded && !(SizesFromRisk(method(static_cast<int>(i))) && !m.riskGiven) ? 1 : 0;
  }
}

std::string PortTradeSizeModel::FileName(const std::string& path) {
  // Either kind of slash ends the folder part: "data/gold.txt" gives "gold.txt", and a path
  // without a slash is returned whole.
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::vector<TradeSizeRow> PortTradeSizeModel::Rows() const {
  std::vector<TradeSizeRow> rows;
  const int n = memberCount();
  rows.reserve(static_cast<std::size_t>(n) + 3);
  const std::vector<std::string>& paths = m_values.portfolio->m_memberPaths;
  // Set by the first member that is sized or excluded. While all the members still show "?", the
  // total shows "?" too, as a sum would pass for a result.
  bool anyShown = false;
  // The total starts from the cost of the open trades, which also has a row of its own below the
  // members.
  double total = m_values.openTradeCost;
  // One table, one locale: the portfolio's, whatever each member's own file reads in.
  const std::uint32_t id = m_values.portfolio->m_combined.m_info.displayLcid;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const MemberTradeSize& m = member(k);
    TradeSizeRow row;
    row[0] = std::to_string(k + 1);
    row[1] = i < paths.size() ? FileName(paths[i]) : "";
    row[2] = m.riskGiven == 1 ? Money(m.riskPerShare, id) : "NA";
    // An ATR of exactly 0 counts as not available.
    row[3] = m.atr != 0 ? FormatSignificant(m.atr, 4, id) : "NA";
    if (m.sized) {
      row[4] = std::to_string(m.size) + (stocks(k) ? " shr" : " con");
      row[5] = Money(m.cost, id);
      anyShown = true;
    } else if (m.excluded) {
      row[4] = row[5] = "NA";
      anyShown = true;
    } else {
      row[4] = row[5] = "?";
    }
    total += m.cost;
    rows.push_back(row);
  }
  // Three closing rows follow the members, which is the 3 in the reserve above: open trade cost, a
  // blank row and the total. Code that maps a row back to a member must stop before them.
  rows.push_back({"", "Open Trade Cost:", "", "", "", Money(m_values.openTradeCost, id)});
  rows.push_back({"", "", "", "", "", ""});
  rows.push_back({"", "TOTAL COST/MARGIN:", "", "", "", anyShown ? Money(total, id) : "?"});
  return rows;
}
