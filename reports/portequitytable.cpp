// The portfolio equity table: one row per position of the combined sequence.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/calc/portfolio.h"
#include "engine/model/sizingmethods.h"
#include "reports/portreportparts.h"
#include "reports/portreports.h"
#include "reports/reportvalues.h"

namespace {

void AppendCell(std::string& line, std::string_view cell) {
  line += cell;
  line += "\\f";
}

}  // namespace

void WritePortfolioEquityTable(const Portfolio& portfolio, ReportMarkup& lines) {
  MarkupLineFiller out(lines);
  out.add("\\hPortfolio Equity Table");
  const MarketSystem& combined = portfolio.m_combined;
  const int n = combined.m_sequence.m_orderLength;
  const ReportValueText text(combined.m_info.displayLcid);
  std::string titles =
      "\\t\\bTrade\\fSymbol\\fType\\fMark-Sys\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\fPL\\f"
      "Risk\\fPS Method\\fPos Size\\fCosts\\fPos PL\\fMargin\\fDrawdown\\fDrawdown(%)\\fEquity\\f";
  // Without rows the title line closes the table itself, so that what follows stays outside.
  if (n <= 0) titles += "\\e";
  out.add(std::move(titles));
  out.reserve(static_cast<std::size_t>(std::max(n, 0)) + 3);

  // The per-position arrays of the last pass; a position they do not cover reads as 0.
  const auto at = [](const auto& v, int i) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : T{};
  };

  // What every row of a member repeats: its number and its sizing method's short name.
  struct MemberCells {
    std::string number;
    std::string method;
  };
  std::vector<MemberCells> memberCells;
  for (std::size_t i = 0; i < portfolio.m_members.size(); ++i)
    memberCells.push_back({text.Whole(static_cast<double>(i + 1)),
                           SizingMethodOf(i < portfolio.m_memberMethod.size() ? portfolio.m_memberMethod[i] : kSizingNone).tableName});
  // A map entry that names no member (maps from before the members changed) reads as a member
  // without trades, so that every position keeps its row.
  static const MarketSystem kNoMember;
  const MemberCells noMemberCells{"", SizingMethodOf(kSizingNone).tableName};
  const Trade noTrade;

  // Texts of values that repeat from row to row, formatted once while they do.
  const auto date = [&text](const platform::OleDate& d) { return text.Date(d); };
  const auto decimal = [&text](double x) { return text.Decimal(x); };
  const auto whole = [&text](double x) { return text.Whole(x); };
  const auto sig4 = [&text](double x) { return text.Significant(x, 4); };
  const auto sig7 = [&text](double x) { return text.Significant(x, 7); };
  SerialNumberText serial(text);
  ColumnTextCache entryDate, entryPrice, exitDate, exitPrice, unitPl, unitRisk, sizeText, costs, margin,
      drawdown, drawdownPct;
  for (int k = 0; k < n; ++k) {
    const int m = at(portfolio.m_portOrderMember, k);
    const int p = at(portfolio.m_portOrderIndex, k);
    const bool known = m >= 0 && static_cast<std::size_t>(m) < portfolio.m_members.size();
    const MarketSystem& member = known ? portfolio.m_members[static_cast<std::size_t>(m)] : kNoMember;
    const MemberCells& cells = known ? memberCells[static_cast<std::size_t>(m)] : noMemberCells;
    const Sequence& seq = member.m_sequence;
    const int t = p >= 0 && p < seq.m_orderLength && static_cast<std::size_t>(p) < seq.m_order.size()
                      ? seq.m_order[static_cast<std::size_t>(p)]
                      : 0;
    const Trade& trade =
        t >= 0 && t < seq.m_tradeCount && static_cast<std::size_t>(t) < seq.m_trades.size()
            ? seq.m_trades[static_cast<std::size_t>(t)]
            : noTrade;
    const TradeValues v = member.GetTradeValues(t, at(combined.Curve().equity, k));
    const Analysis& a = member.m_analysis;
    // Units scale what one unit of a regular trade makes; a cost, fee, addition or withdrawal
    // is one amount whatever the member's units.
    const bool regular = trade.m_tradeType == kTradeRegular;
    const double unit = a.m_tradeInUnits && regular ? a.m_unitSize : 1;
    const int size = at(combined.Curve().sizes, k);
    const double netProfitLoss = at(combined.Curve().netProfitLoss, k);

    std::string& line = out.next();
    if (k == 0) line += "\\n";
    AppendCell(line, serial(k + 1));
    if (trade.m_symbol.empty())
      AppendCell(line, "     ");
    else
      AppendCell(line, EscapeMarkup(trade.m_symbol));
    AppendCell(line, seq.GetTradeTypeName(t));
    AppendCell(line, cells.number);
    AppendCell(line, entryDate(seq.GetEntryDate(t), date));
    if (trade.m_hasEntryPrice) line += entryPrice(trade.m_entryPrice * trade.m_conversionFactor, sig7);
    line += "\\f";
    AppendCell(line, exitDate(at(combined.Curve().equityDates, k + 1), date));
    if (trade.m_hasExitPrice) line += exitPrice(trade.m_exitPrice * trade.m_conversionFactor, sig7);
    line += "\\f";
    AppendCell(line, v.plUndefined ? std::string_view("NA") : unitPl(v.unitProfitLoss * unit, decimal));
    AppendCell(line, v.riskMissing ? std::string_view("NA") : unitRisk(v.unitRisk * unit, decimal));
    AppendCell(line, cells.method);
    AppendCell(line, sizeText(size, whole));
    // The costs are what the position lost to slippage and commissions: its net result less
    // its size in shares or contracts times the result of one share or contract.
    AppendCell(line, costs(v.plUndefined || !regular ? 0.0 : netProfitLoss - size * v.unitProfitLoss, decimal));
    AppendCell(line, text.Decimal(netProfitLoss));
    AppendCell(line, margin(at(combined.Curve().positionMargin, k), decimal));
    AppendCell(line, drawdown(at(combined.Curve().drawdown, k + 1), decimal));
    AppendCell(line, drawdownPct(at(combined.Curve().drawdownPct, k + 1), sig4));
    AppendCell(line, text.Decimal(at(combined.Curve().equity, k + 1)));
    if (k == n - 1) line += "\\e";
  }
  out.add("\\s");
}
