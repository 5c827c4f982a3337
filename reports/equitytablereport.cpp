// The equity table (one line per sized position of the last pass) and the trade data (one line
// per stored trade). Both run to 100,000 lines and more: each line is built in place in the
// string that holds it, and the strings of the previous contents are reused, so that a refresh
// of a table allocates next to nothing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "engine/model/sizingmethods.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

// An index below zero or past the end gives a zero value, so a series shorter than the trade order
// still yields a complete row.
template <class Values>
typename Values::value_type valueAt(const Values& v, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : typename Values::value_type{};
}

// The end marker is two characters, a backslash and the letter f, not a form feed.
void cellEnd(std::string& line, const std::string& text) {
  line += text;
  line += "\\f";
}

}  // namespace

void WriteEquityTable(ReportMarkup& lines, const MarketSystem& ms) {
  MarkupLineFiller out(lines);
  const Analysis& a = ms.m_analysis;
  const Sequence& seq = ms.m_sequence;
  const ReportValueText v(ms.m_info.displayLcid);
  const bool units = a.m_tradeInUnits != 0;
  const char* plWord = units ? "PL/Unit" : a.m_vehicle ? "PL/Share" : "PL/Cntr";
  const char* riskWord = units ? "Risk/Unit" : a.m_vehicle ? "Risk/Share" : "Risk/Cntr";
  const char* sizeWord = units ? "Units" : a.m_vehicle ? "Shares" : "Contracts";
  // Turns per-share or per-contract amounts into per-unit ones: with a unit size of 100, a profit
  // of 0.50 a share is listed as 50 a unit.
  const double unitFactor = units ? a.m_unitSize : 1.0;
  const bool noParam = SizingMethodOf(a.m_sizingMethod).noParameter;

  // The stated order length is cut to what the vector holds, and a negative one to 0, because the
  // loop indexes m_order without a further check.
  const int n = std::max(0, std::min(seq.m_orderLength, static_cast<int>(seq.m_order.size())));
  const int points = ms.Curve().pointCount;
  // The three extra lines are the title, the header and the closing spacer.
  out.reserve(static_cast<std::size_t>(n) + 3);
  out.add("\\hEquity Table");
  std::string header = std::string("\\t\\bTrade\\fSymbol\\fType\\fEntry Date\\fEntry Price\\f") +
                       "Exit Date\\fExit Price\\f" + plWord + "\\f" + riskWord + "\\f" +
                       a.GetMethodShortName() + "\\f" + sizeWord +
                       "\\fCosts\\fPos PL\\fMargin\\fDrawdown\\fEquity\\f";
  // A table without lines is closed on its header, so that what follows stays outside it.
  if (n == 0) header += "\\e";
  out.add(std::move(header));

  const int filled = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  auto date = [&v](const platform::OleDate& d) { return v.Date(d); };
  auto decimal = [&v](double x) { return v.Decimal(x); };
  auto whole = [&v](double x) { return v.Whole(x); };
  auto sig3 = [&v](double x) { return v.Significant(x, 3); };
  auto sig4 = [&v](double x) { return v.Significant(x, 4); };
  auto sig7 = [&v](double x) { return v.Significant(x, 7); };
  SerialNumberText serial(v);
  ColumnTextCache entryDate, entryPrice, exitDate, exitPrice, unitPl, unitRisk, param, sizeText, costs,
      margin, drawdown, drawdownPct;
  for (int p = 0; p < n; ++p) {
    const int t = seq.m_order[static_cast<std::size_t>(p)];
    // An order entry that points outside the stored trades leaves this null; the row is still
    // written, so each cell below that reads the trade needs its own fallback.
    const Trade* trade = t >= 0 && t < filled ? &seq.m_trades[static_cast<std::size_t>(t)] : nullptr;
    // Curve point p is the state before position p and point p + 1 the state after it. The first
    // row therefore takes its starting equity from point 0 and shows drawdown and equity from
    // point 1, and n positions need n + 1 points.
    const double before = p < points ? valueAt(ms.Curve().equity, p) : 0.0;
    const TradeValues tv = ms.GetTradeValues(t, before);
    // When the curve ends before this position's closing point, drawdown and equity are written as
    // 0.
    const bool after = p + 1 < points;

    std::string& line = out.next();
    // The first row carries the opening mark and the last one the closing mark; a table of a
    // single row gets both.
    if (p == 0) line += "\\n";
    cellEnd(line, serial(p + 1));
    if (trade && !trade->m_symbol.empty())
      cellEnd(line, EscapeMarkup(trade->m_symbol));
    else
      cellEnd(line, "     ");
    cellEnd(line, seq.GetTradeTypeName(t));
    cellEnd(line, entryDate(trade ? trade->m_entryDate : platform::OleDate::now(), date));
    // A missing price leaves the cell empty, but its end marker is still written below, otherwise
    // the later cells would move one column to the left.
    if (trade && trade->m_hasEntryPrice)
      line += entryPrice(trade->m_entryPrice * trade->m_conversionFactor, sig7);
    line += "\\f";
    // Looked up by place in the sequence (p + 1), not by the stored trade's index t.
    cellEnd(line, exitDate(ms.GetTradeDate(p + 1), date));
    if (trade && trade->m_hasExitPrice)
      line += exitPrice(trade->m_exitPrice * trade->m_conversionFactor, sig7);
    line += "\\f";
    const double pl = tv.unitProfitLoss * unitFactor;
    line += tv.plUndefined ? "NA" : unitPl(pl, decimal);
    line += "\\f";
    line += tv.riskMissing ? "NA" : unitRisk(tv.unitRisk * unitFactor, decimal);
    line += "\\f";
    line += noParam ? "NA" : param(valueAt(ms.Curve().paramUsed, p), sig4);
    line += "\\f";
    int size = valueAt(ms.Curve().sizes, p);
    // From here on size counts whole units, and the integer division drops a remainder: 250 shares
    // in units of 100 are listed as 2. The check on the unit size prevents a division by zero.
    if (units && a.m_unitSize > 0) size /= a.m_unitSize;
    cellEnd(line, sizeText(size, whole));
    const double net = valueAt(ms.Curve().netProfitLoss, p);
    const bool regular = !trade || trade->m_tradeType == kTradeRegular;
    // Costs are the net result less the gross one, so a charge comes out negative. Size and pl are
    // both per unit or both per share here: 300 shares in units of 100 at 0.50 a share give 3 * 50
    // = 150 gross, and a net of 140 shows -10. Without a defined profit, or for a trade of another
    // type than regular, there is no gross figure to compare and the cell shows 0.
    cellEnd(line, costs(tv.plUndefined || !regular ? 0.0 : net - size * pl, decimal));
    cellEnd(line, v.Decimal(net));
    cellEnd(line, margin(valueAt(ms.Curve().positionMargin, p), decimal));
    line += drawdown(after ? valueAt(ms.Curve().drawdown, p + 1) : 0.0, whole);
    line += " (";
    line += drawdownPct(after ? valueAt(ms.Curve().drawdownPct, p + 1) : 0.0, sig3);
    line += ")\\f";
    cellEnd(line, v.Decimal(after ? valueAt(ms.Curve().equity, p + 1) : 0.0));
    if (p == n - 1) line += "\\e";
  }
  out.add("\\s");
}

// Lists the trades in the order they are stored, without going through m_order, so row i is trade
// i whatever sequence the equity table shows. Direction and type are written as their stored
// numbers, not as names.
void WriteTradeDataReport(ReportMarkup& lines, const MarketSystem& ms) {
  MarkupLineFiller out(lines);
  const Sequence& seq = ms.m_sequence;
  const ReportValueText v(ms.m_info.displayLcid);
  // Bounded by the capacity as well as the count, since the loop indexes m_trades directly.
  const int n = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  out.reserve(static_cast<std::size_t>(n) + 3);
  out.add("\\hTrade Data");
  std::string header =
      "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\fStop Price\\f"
      "Long/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv Currency\\fType\\f";
  // A table without lines is closed on its header, so that what follows stays outside it.
  if (n == 0) header += "\\e";
  out.add(std::move(header));

  // An empty cell is written as one blank.
  auto cell = [](std::string& line, const std::string& text) {
    if (text.empty())
      line += ' ';
    else
      line += text;
    line += "\\f";
  };
  auto date = [&v](const platform::OleDate& d) { return v.Date(d); };
  auto decimal = [&v](double x) { return v.Decimal(x); };
  auto sig7 = [&v](double x) { return v.Significant(x, 7); };
  ColumnTextCache entryDate, entryPrice, exitDate, exitPrice, stopPrice, profitLoss, risk, atr, conversion;
  for (int i = 0; i < n; ++i) {
    const Trade& t = seq.m_trades[static_cast<std::size_t>(i)];
    // Applied to the prices and the ATR only; profit and risk are written as stored.
    const double factor = t.m_conversionFactor;
    std::string& line = out.next();
    if (i == 0) line += "\\n";
    cell(line, EscapeMarkup(t.m_symbol));
    cell(line, entryDate(t.m_entryDate, date));
    // A price that was not given is written as 0 here, whereas the equity table leaves its cell
    // empty.
    cell(line, entryPrice(t.m_hasEntryPrice ? t.m_entryPrice * factor : 0.0, sig7));
    cell(line, exitDate(t.m_exitDate, date));
    cell(line, exitPrice(t.m_hasExitPrice ? t.m_exitPrice * factor : 0.0, sig7));
    cell(line, stopPrice(t.m_hasStopPrice ? t.m_stopPrice * factor : 0.0, sig7));
    AppendInt(line, t.m_direction);
    line += "\\f";
    cell(line, profitLoss(t.m_hasProfitLoss ? t.m_profitLoss : 0.0, decimal));
    // Risks count only for the first m_riskCount trades: with a count of 10, the row at index 10
    // and those after it show 0 even if the trade has its risk flag set.
    cell(line, risk(t.m_hasRisk && i < seq.m_riskCount ? t.m_risk : 0.0, decimal));
    AppendInt(line, t.m_size);
    line += "\\f";
    cell(line, atr(t.m_atr * factor, sig7));
    // A stored factor of 0 is listed as 1 in this column.
    cell(line, conversion(factor == 0 ? 1.0 : factor, sig7));
    AppendInt(line, t.m_tradeType);
    line += "\\f";
    if (i == n - 1) line += "\\e";
  }
  out.add("\\s");
}
