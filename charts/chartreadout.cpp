/*
 * Builds the texts that describe the point under the pointer and delivers them to the status bar
 * and the chart's label box. GetDataLabelTexts does the lookup and number formatting once, and
 * both consumers work from its result, so they show the same values. StatusReadout joins the texts
 * into one line, while SetChartLabels stores them in the chart, where they are later chosen and
 * measured line by line. Empty texts mean "not applicable here".
 */
#include "charts/chartreadout.h"

#include <algorithm>

#include "engine/calc/marketsystem.h"
#include "engine/model/localenumber.h"
#include "platform/datetext.h"

namespace {

constexpr const char* kSep = "  ";

// Checked before indexing because the curve arrays may be shorter than the point index, and i - 1
// is negative at point 0.
template <class Values>
bool Within(const Values& v, int i) {
  return i >= 0 && i < static_cast<int>(v.size());
}

// The leading blanks serve as the separator in the status line. An empty result means that the
// trade has an ordinary size to show.
std::string SizeSuffix(int tradeType) {
  if (tradeType == kTradeCostFee) return "  Cost/Fee";
  if (tradeType == kTradeAmountAddWithdraw || tradeType == kTradePercentAddWithdraw) return "  Addition/Withdrawal";
  return {};
}

}  // namespace

// The chart is not const because reading the moving average may fill its cache. member may be
// null, which leaves the member text empty.
DataLabelTexts GetDataLabelTexts(ChartBody& chart, const MarketSystem& s, DevicePoint p, const ReadoutMember* member) {
  DataLabelTexts t;
  const LCID lcid = s.m_info.displayLcid;
  const auto money = [&](double v) { return FormatLocaleNumber(v, 1, 1, lcid); };
  const auto count = [&](double v) { return FormatLocaleNumber(v, 0, 0, lcid); };
  const bool mc = chart.m_nCurveMode == kCurveMonteCarloBands;

  const ChartHit hit = chart.PointToTradeIndex(p, s);
  const int i = hit.trade;
  const int points = s.Curve().pointCount;
  // Two index bases meet here: point 0 precedes the first trade, so at point 5 the equity is
  // element 5 but the trade's size is element 4. Out of range, both helpers give 0.
  const auto pointValue = [&](const auto& v) -> double {
    return i < points && Within(v, i) ? v[static_cast<std::size_t>(i)] : 0.0;
  };
  const auto tradeValue = [&](const auto& v) -> double {
    return Within(v, i - 1) ? static_cast<double>(v[static_cast<std::size_t>(i - 1)]) : 0.0;
  };

  // At point 0 no trade has happened yet, and the trade, exit date, size and profit texts stay
  // empty.
  if (i >= 1) {
    t.trade = "Trade: " + count(i) + " ";
    const std::string exit = platform::formatDateText(s.GetTradeDate(i), lcid);
    if (!exit.empty()) t.exitDate = "Exit Date: " + exit;
    t.positionSize = count(tradeValue(s.Curve().sizes));
    t.positionPL = "Pos PL: " + money(tradeValue(s.Curve().netProfitLoss));
    const Sequence& q = s.m_sequence;
    if (i - 1 < q.m_orderLength && Within(q.m_order, i - 1)) {
      // The plotted order can differ from the stored one: if m_order[4] is 17, point 5 takes its
      // type from trade 17.
      const int index = q.m_order[static_cast<std::size_t>(i - 1)];
      if (Within(q.m_trades.all(), index)) t.tradeType = q.m_trades[static_cast<std::size_t>(index)].m_tradeType;
    }
    if (member) {
      // The trade-to-member map is emptied when members change and refilled by the next full
      // pass: in between a point beyond it names no member.
      if (member->shownMember >= 0)
        t.member = "MS: " + count(member->shownMember + 1);
      else if (member->orderMember && Within(*member->orderMember, i - 1))
        t.member = "MS: " + count((*member->orderMember)[static_cast<std::size_t>(i - 1)] + 1);
    }
    if (mc) {
      if (Within(s.Curve().mcHighEquity, i)) t.high = "High Equity: " + money(s.Curve().mcHighEquity[static_cast<std::size_t>(i)]);
      if (Within(s.Curve().mcMedianEquity, i)) t.mid = "Mid Equity: " + money(s.Curve().mcMedianEquity[static_cast<std::size_t>(i)]);
      if (Within(s.Curve().mcLowEquity, i)) t.low = "Low Equity: " + money(s.Curve().mcLowEquity[static_cast<std::size_t>(i)]);
    }
  }
  t.account = (mc ? "Curr Seq: " : "Account: ") + money(pointValue(s.Curve().equity));
  if (chart.m_bMovingAverage) {
    // Set even when the average has no value, so the line stays visible as "MA: NA" instead of the
    // box changing height.
    t.movingAverageFlag = true;
    double v = 0;
    t.movingAverage = chart.MovingAverageAtPoint(s, i, v) ? "MA: " + money(v) : "MA: NA";
  }
  t.drawdown = "DD: " + money(pointValue(s.Curve().drawdown)) + " (" + FormatSignificant(pointValue(s.Curve().drawdownPct), 3, lcid) + "%)";
  // PointToTradeIndex fills hit.date only on a date axis, so it is not read when plotting by
  // trade.
  if (chart.m_nPlotBy != kPlotByTrade && !mc) t.date = "Date: " + platform::formatDateText(hit.date, lcid);
  t.equity = "Equity: " + money(hit.equity);
  return t;
}

// Monte Carlo mode ends after the band values and the current sequence, without average, drawdown
// or size. For other charts a cost, fee, addition or withdrawal replaces the size text at the end.
std::string StatusReadout(const DataLabelTexts& t, bool monteCarlo, bool portfolio) {
  std::string s;
  if (!t.date.empty()) s += t.date + kSep;
  s += t.equity + kSep + t.trade + kSep;
  if (portfolio) s += t.member + kSep;
  if (!t.exitDate.empty()) s += t.exitDate + kSep;
  if (monteCarlo) {
    for (const std::string* x : {&t.high, &t.mid, &t.low, &t.account}) s += *x + kSep;
    return s;
  }
  s += t.account + kSep;
  if (t.movingAverageFlag) s += t.movingAverage + kSep;
  s += t.drawdown;
  const std::string suffix = SizeSuffix(t.tradeType);
  s += suffix.empty() ? "  Size: " + t.positionSize : suffix;
  return s;
}

void SetChartLabels(ChartBody& chart, const DataLabelTexts& t) {
  const bool mc = chart.m_nCurveMode == kCurveMonteCarloBands;
  std::string size = t.positionSize;
  const std::string suffix = SizeSuffix(t.tradeType);
  // Outside Monte Carlo mode the suffix replaces the number. Otherwise only regular trades get the
  // "Position Size: " prefix; other types keep the bare number.
  if (!mc && !suffix.empty())
    size = suffix;
  else if (!size.empty() && t.tradeType == kTradeRegular)
    size = "Position Size: " + size;
  chart.m_strLabelTrade = t.trade;
  chart.m_strLabelExitDate = t.exitDate;
  chart.m_strLabelAccount = t.account;
  chart.m_strLabelMovingAverage = t.movingAverage;
  chart.m_bLabelMovingAverage = t.movingAverageFlag ? 1 : 0;
  chart.m_strLabelDrawdown = t.drawdown;
  chart.m_strLabelPositionSize = size;
  chart.m_strLabelPositionPL = t.positionPL;
  chart.m_strLabelDate = t.date;
  chart.m_strLabelEquity = t.equity;
  chart.m_strLabelHighEquity = t.high;
  chart.m_strLabelMidEquity = t.mid;
  chart.m_strLabelLowEquity = t.low;
  // Only portfolio charts have a member label; for other charts the cast gives null and the text
  // is dropped.
  if (auto* port = dynamic_cast<PortChart*>(&chart)) port->m_strLabelMember = t.member;
}
