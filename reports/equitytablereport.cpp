// The equity table (one line per sized position of the last pass) and the trade data (one line
// per stored trade). Both run to 100,000 lines and more: each line is built in one reused
// buffer and the locale is resolved once per call.
#include <algorithm>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

template <class T>
T valueAt(const std::vector<T>& v, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : T{};
}

void cellEnd(std::string& line, const std::string& text) {
  line += text;
  line += "\\f";
}

}  // namespace

void WriteEquityTable(ReportMarkup& lines, const MarketSystem& ms) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const Sequence& seq = ms.m_sequence;
  const ReportValueText v(ms.m_displayLcid);
  const bool units = a.m_tradeInUnits != 0;
  const char* plWord = units ? "PL/Unit" : a.m_vehicle ? "PL/Share" : "PL/Cntr";
  const char* riskWord = units ? "Risk/Unit" : a.m_vehicle ? "Risk/Share" : "Risk/Cntr";
  const char* sizeWord = units ? "Units" : a.m_vehicle ? "Shares" : "Contracts";
  const double unitFactor = units ? a.m_unitSize : 1.0;
  const bool noParam = a.m_sizingMethod == kSizingNone || a.m_sizingMethod == kSizingMaxPossible;

  const int n = std::max(0, std::min(seq.m_orderLength, static_cast<int>(seq.m_order.size())));
  const int points = ms.m_pointCount;
  lines.reserve(static_cast<std::size_t>(n) + 3);
  lines.push_back("\\hEquity Table");
  std::string header = std::string("\\t\\bTrade\\fSymbol\\fType\\fEntry Date\\fEntry Price\\f") +
                       "Exit Date\\fExit Price\\f" + plWord + "\\f" + riskWord + "\\f" +
                       a.GetMethodShortName() + "\\f" + sizeWord +
                       "\\fCosts\\fPos PL\\fMargin\\fDrawdown\\fEquity\\f";
  // A table without lines is closed on its header, so that what follows stays outside it.
  if (n == 0) header += "\\e";
  lines.push_back(std::move(header));

  const int filled = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  std::string line;
  for (int p = 0; p < n; ++p) {
    const int t = seq.m_order[static_cast<std::size_t>(p)];
    const Trade* trade = t >= 0 && t < filled ? &seq.m_trades[static_cast<std::size_t>(t)] : nullptr;
    const double before = p < points ? valueAt(ms.m_equity, p) : 0.0;
    const TradeValues tv = ms.GetTradeValues(t, before);
    const bool after = p + 1 < points;

    line.clear();
    if (p == 0) line += "\\n";
    cellEnd(line, v.Whole(p + 1));
    if (trade && !trade->m_symbol.empty())
      cellEnd(line, EscapeMarkup(trade->m_symbol));
    else
      cellEnd(line, "     ");
    cellEnd(line, seq.GetTradeTypeName(t));
    cellEnd(line, v.Date(trade ? trade->m_entryDate : platform::OleDate::now()));
    cellEnd(line, trade && trade->m_hasEntryPrice
                      ? v.Significant(trade->m_entryPrice * trade->m_conversionFactor, 7)
                      : std::string());
    cellEnd(line, v.Date(ms.GetTradeDate(p + 1)));
    cellEnd(line, trade && trade->m_hasExitPrice
                      ? v.Significant(trade->m_exitPrice * trade->m_conversionFactor, 7)
                      : std::string());
    const double pl = tv.unitProfitLoss * unitFactor;
    cellEnd(line, tv.plUndefined ? std::string("NA") : v.Decimal(pl));
    cellEnd(line, tv.riskMissing ? std::string("NA") : v.Decimal(tv.unitRisk * unitFactor));
    cellEnd(line, noParam ? std::string("NA") : v.Significant(valueAt(ms.m_paramUsed, p), 4));
    int size = valueAt(ms.m_sizes, p);
    if (units && a.m_unitSize > 0) size /= a.m_unitSize;
    cellEnd(line, v.Whole(size));
    const double net = valueAt(ms.m_netProfitLoss, p);
    const bool regular = !trade || trade->m_tradeType == kTradeRegular;
    cellEnd(line, v.Decimal(tv.plUndefined || !regular ? 0.0 : net - size * pl));
    cellEnd(line, v.Decimal(net));
    cellEnd(line, v.Decimal(valueAt(ms.m_positionMargin, p)));
    line += after ? v.Whole(valueAt(ms.m_drawdown, p + 1)) : v.Whole(0);
    line += " (";
    line += v.Significant(after ? valueAt(ms.m_drawdownPct, p + 1) : 0.0, 3);
    line += ")\\f";
    cellEnd(line, v.Decimal(after ? valueAt(ms.m_equity, p + 1) : 0.0));
    if (p == n - 1) line += "\\e";
    lines.push_back(line);
  }
  lines.push_back("\\s");
}

void WriteTradeDataReport(ReportMarkup& lines, const MarketSystem& ms) {
  lines.clear();
  const Sequence& seq = ms.m_sequence;
  const ReportValueText v(ms.m_displayLcid);
  const int n = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  lines.reserve(static_cast<std::size_t>(n) + 3);
  lines.push_back("\\hTrade Data");
  std::string header =
      "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\fStop Price\\f"
      "Long/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv Currency\\fType\\f";
  // A table without lines is closed on its header, so that what follows stays outside it.
  if (n == 0) header += "\\e";
  lines.push_back(std::move(header));

  // An empty cell is written as one blank.
  auto cell = [](std::string& line, const std::string& text) {
    line += text.empty() ? std::string(" ") : text;
    line += "\\f";
  };
  std::string line;
  for (int i = 0; i < n; ++i) {
    const Trade& t = seq.m_trades[static_cast<std::size_t>(i)];
    const double factor = t.m_conversionFactor;
    line.clear();
    if (i == 0) line += "\\n";
    cell(line, EscapeMarkup(t.m_symbol));
    cell(line, v.Date(t.m_entryDate));
    cell(line, v.Significant(t.m_hasEntryPrice ? t.m_entryPrice * factor : 0.0, 7));
    cell(line, v.Date(t.m_exitDate));
    cell(line, v.Significant(t.m_hasExitPrice ? t.m_exitPrice * factor : 0.0, 7));
    cell(line, v.Significant(t.m_hasStopPrice ? t.m_stopPrice * factor : 0.0, 7));
    AppendInt(line, t.m_direction);
    line += "\\f";
    cell(line, v.Decimal(t.m_hasProfitLoss ? t.m_profitLoss : 0.0));
    cell(line, v.Decimal(t.m_hasRisk && i < seq.m_riskCount ? t.m_risk : 0.0));
    AppendInt(line, t.m_size);
    line += "\\f";
    cell(line, v.Significant(t.m_atr * factor, 7));
    cell(line, v.Significant(factor == 0 ? 1.0 : factor, 7));
    AppendInt(line, t.m_tradeType);
    line += "\\f";
    if (i == n - 1) line += "\\e";
    lines.push_back(line);
  }
  lines.push_back("\\s");
}
