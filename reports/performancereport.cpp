// The performance table: one row table, written over the all, long and short statistics.
#include <cmath>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

using Kind = PerformanceRow::Kind;
using F = PerformanceForm;
// Passed as allColumns. A row marked A gets one value cell, from the all-trades statistics, even
// when the table also has Long and Short columns, so its line ends earlier than the title line.
constexpr bool A = false;  // all-trades value only
constexpr bool ALL = true;

// Member is deduced from the pointer to member, so one template serves double, integer, span and
// date fields; the assignment to field picks the matching variant alternative, which formatField
// later tests for. The kind is left at its default, and that default has to reach the default
// branch of the switch in WritePerformanceTable for the field to be printed.
template <class Member>
PerformanceRow row(const char* label, Member field, PerformanceForm form, bool allColumns,
                   bool dated = false) {
  PerformanceRow r;
  r.label = label;
  r.field = field;
  r.form = form;
  r.allColumns = allColumns;
  r.dated = dated;
  return r;
}

// Builds a row whose text does not come from a single statistics field. Field and form stay at
// their defaults and are not read, because WritePerformanceTable handles each kind used here
// before it would call formatField. A new kind therefore needs its own case there, or it would
// print the default field.
PerformanceRow special(Kind kind, const char* label, bool allColumns, bool dated = false) {
  PerformanceRow r;
  r.kind = kind;
  r.label = label;
  r.allColumns = allColumns;
  r.dated = dated;
  return r;
}

// The label is the whole output line, with no cells after it. Passing dated = true makes the
// spacer disappear together with a block of date-dependent rows, so that no second gap is left
// behind.
PerformanceRow spacer(bool dated = false) { return special(Kind::Spacer, "\\s", ALL, dated); }

// Turns one statistic into cell text in two steps: the alternative held by the variant decides how
// the value is read, then the form decides how it is written. Numbers, counts and spans are all
// brought to a double first; a date leaves early and ignores the form. The form given in the row
// table has to suit the field, since nothing here compares the two.
std::string formatField(const PerformanceRow& r, const PerfStats& s, const ReportValueText& v) {
  double number = 0;
  // get_if yields a pointer to the stored pointer to member, hence the two stars below: the inner
  // one fetches the member pointer, and the .* operator applies it to s.
  if (auto d = std::get_if<double PerfStats::*>(&r.field)) {
    number = s.**d;
  } else if (auto i = std::get_if<std::int32_t PerfStats::*>(&r.field)) {
    number = s.**i;
  } else if (auto span = std::get_if<platform::OleSpan PerfStats::*>(&r.field)) {
    // A span is carried as a count of days, which is what v.Span takes. The span form is also
    // exempt from the NA test below, so its value goes to v.Span even when it is not finite.
    number = (s.**span).days();
  } else if (auto date = std::get_if<platform::OleDate PerfStats::*>(&r.field)) {
    return v.Date(s.**date);
  }
  // A figure too large for a number (compounding a large gain over a period under a day) has
  // no value to show: it reads "NA", as the tables write what they cannot give.
  if (!std::isfinite(number) && r.form != F::Span) return "NA";
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a form that was added without a case.
  switch (r.form) {
    case F::Money: return v.Money(number);
    case F::NegMoney: return v.NegMoney(number);
    case F::Sig4: return v.Significant(number, 4);
    case F::Pct: return v.Pct(number);
    case F::AbsPct: return v.AbsPct(number);
    case F::Whole: return v.Whole(number);
    case F::Span: return v.Span(number);
    case F::Date: return std::string();  // a date row names a date field
  }
  // Reached only by a form value outside the listed enumerators; the cell is then empty.
  return std::string();
}

}  // namespace

// Lists the rows in the order they are printed. Each label carries its own markup and ends with
// the \\f that closes the label cell, so the three size labels passed in must end with it too. The
// size wording is left to the caller because a market system and a portfolio name their sizes
// differently.
std::vector<PerformanceRow> PerformanceRowTable(const std::string& maxSizeLabel,
                                                const std::string& minSizeLabel,
                                                const std::string& averageSizeLabel) {
  using P = PerfStats;
  // The last argument, where given, marks a row that makes sense only when the trades have dates.
  // The \\n prefix belongs to the first row after a title line, which is why it appears on the net
  // profit row and again after the drawdown heading; a row inserted ahead of either must take the
  // prefix over.
  std::vector<PerformanceRow> t = {
      row("\\nTotal Net Profit\\f", &P::m_netProfit, F::Money, ALL),
      row("  Gross Profit\\f", &P::m_grossProfit, F::Money, ALL),
      row("  Gross Loss\\f", &P::m_grossLoss, F::Money, ALL),
      row("Profit Factor\\f", &P::m_profitFactor, F::Sig4, ALL),
      row("Pessimistic Return Ratio\\f", &P::m_pessimisticReturnRatio, F::Sig4, ALL),
      spacer(),
      special(Kind::TradingPeriod, "Trading Period\\f", A, true),
      special(Kind::StartingEquity, "Starting Account Equity\\f", A),
      row("Highest Closed Trade Equity\\f", &P::m_highestEquity, F::Money, A),
      row("Lowest Closed Trade Equity\\f", &P::m_lowestEquity, F::Money, A),
      row("Additions to Equity\\f", &P::m_additions, F::Money, A),
      row("Withdrawals From Equity\\f", &P::m_withdrawals, F::Money, A),
      row("Final Account Equity\\f", &P::m_finalEquity, F::Money, A),
      row("Return on Starting Equity\\f", &P::m_returnPct, F::Pct, A),
      spacer(),
      row("Total Number of Trades\\f", &P::m_totalTrades, F::Whole, ALL),
      row("  Number of Winning Trades\\f", &P::m_winCount, F::Whole, ALL),
      row("  Number of Losing Trades\\f", &P::m_lossCount, F::Whole, ALL),
      special(Kind::TradesNotTaken, "  Trades Not Taken\\f", ALL),
      row("Percent Profitable\\f", &P::m_percentProfitable, F::Pct, ALL),
      row("", &P::m_maxSize, F::Whole, ALL),
      row("", &P::m_minSize, F::Whole, ALL),
      row("", &P::m_averageSize, F::Whole, ALL),
      spacer(),
      row("Largest Winning Trade\\f", &P::m_largestWin, F::Money, ALL),
      row("  /Percent of Equity\\f", &P::m_largestWinPctOfEquity, F::Pct, ALL),
      row("Largest Winning Trade (%)\\f", &P::m_largestWinPct, F::Pct, ALL),
      row("  /Trade Value\\f", &P::m_largestWinPctValue, F::Money, ALL),
      row("Average Winning Trade\\f", &P::m_averageWin, F::Money, ALL),
      row("Average Winning Trade (%)\\f", &P::m_averageWinPct, F::Pct, ALL),
      row("Average R-Multiple, Wins\\f", &P::m_averageRMultipleWins, F::Sig4, A),
      row("Average Length of Wins\\f", &P::m_averageWinLength, F::Span, ALL, true),
      row("Max Number Consecutive Wins\\f", &P::m_maxConsecutiveWins, F::Whole, ALL),
      spacer(),
      row("Largest Losing Trade\\f", &P::m_largestLoss, F::Money, ALL),
      row("  /Percent of Equity\\f", &P::m_largestLossPctOfEquity, F::Pct, ALL),
      row("Largest Losing Trade (%)\\f", &P::m_largestLossPct, F::Pct, ALL),
      row("  /Trade Value\\f", &P::m_largestLossPctValue, F::Money, ALL),
      row("Average Losing Trade\\f", &P::m_averageLoss, F::Money, ALL),
      row("Average Losing Trade (%)\\f", &P::m_averageLossPct, F::Pct, ALL),
      row("Average R-Multiple, Losses\\f", &P::m_averageRMultipleLosses, F::Sig4, A),
      row("Average Length of Losses\\f", &P::m_averageLossLength, F::Span, ALL, true),
      row("Max Number Consecutive Losses\\f", &P::m_maxConsecutiveLosses, F::Whole, ALL),
      spacer(),
      row("Average Trade (Expectation)\\f", &P::m_averageTrade, F::Money, ALL),
      row("Average Trade (%)\\f", &P::m_averageTradePct, F::Pct, ALL),
      row("Trade Standard Deviation\\f", &P::m_tradeStdDev, F::Money, ALL),
      row("Trade Standard Deviation (%)\\f", &P::m_tradeStdDevPct, F::Pct, ALL),
      spacer(),
      row("Win/Loss Ratio\\f", &P::m_winLossRatio, F::Sig4, ALL),
      row("Win/Loss Ratio (%/%)\\f", &P::m_winLossRatioPct, F::Sig4, ALL),
      row("Return/Drawdown Ratio\\f", &P::m_returnDrawdownRatio, F::Sig4, ALL),
      row("Modified Sharpe Ratio\\f", &P::m_modifiedSharpe, F::Sig4, ALL),
      row("Sharpe Ratio\\f", &P::m_sharpe, F::Sig4, A, true),
      spacer(),
      row("Average Risk\\f", &P::m_averageRisk, F::Money, A),
      row("Average Risk (%)\\f", &P::m_averageRiskPct, F::Pct, A),
      row("Average R-Multiple (Expectancy)\\f", &P::m_averageRMultiple, F::Sig4, A),
      row("R-Multiple Standard Deviation\\f", &P::m_rMultipleStdDev, F::Sig4, A),
      row("Average Margin\\f", &P::m_averageMargin, F::Money, A),
      row("Average Margin (%)\\f", &P::m_averageMarginPct, F::Pct, A),
      row("Max Margin (%)\\f", &P::m_maxMarginPct, F::Pct, A),
      row("  /Margin Value\\f", &P::m_maxMarginValue, F::Money, A),
      row("Date of Max Margin\\f", &P::m_maxMarginDate, F::Date, A, true),
      row("Average Leverage\\f", &P::m_averageLeverage, F::Sig4, A),
      row("Risk of Ruin\\f", &P::m_riskOfRuin, F::Pct, A),
      spacer(),
      row("Average Annual Profit/Loss\\f", &P::m_averageAnnualProfit, F::Money, A, true),
      row("Ave Annual Compounded Return\\f", &P::m_annualCompoundReturn, F::Pct, A, true),
      row("Average Monthly Profit/Loss\\f", &P::m_averageMonthlyProfit, F::Money, A, true),
      row("Ave Monthly Compounded Return\\f", &P::m_monthlyCompoundReturn, F::Pct, A, true),
      row("Average Weekly Profit/Loss\\f", &P::m_averageWeeklyProfit, F::Money, A, true),
      row("Ave Weekly Compounded Return\\f", &P::m_weeklyCompoundReturn, F::Pct, A, true),
      row("Average Daily Profit/Loss\\f", &P::m_averageDailyProfit, F::Money, A, true),
      row("Ave Daily Compounded Return\\f", &P::m_dailyCompoundReturn, F::Pct, A, true),
      spacer(true),
      special(Kind::DrawdownHeading, "\\hClosed Trade Drawdowns\\f", ALL),
      row("\\nNumber of Drawdowns\\f", &P::m_drawdownCount, F::Whole, ALL),
      row("Average Drawdown\\f", &P::m_averageDrawdown, F::NegMoney, ALL),
      row("Average Drawdown (%)\\f", &P::m_averageDrawdownPct, F::AbsPct, ALL),
      row("Average Length of Drawdowns\\f", &P::m_averageDrawdownLength, F::Span, ALL, true),
      row("Average Trades in Drawdowns\\f", &P::m_averageDrawdownTrades, F::Whole, ALL),
      spacer(),
      row("Worst Case Drawdown\\f", &P::m_maxDrawdown, F::NegMoney, ALL),
      row("  /Percent of Equity\\f", &P::m_maxDrawdownPctOfPeak, F::AbsPct, ALL),
      row("Date at Trough\\f", &P::m_maxDrawdownDate, F::Date, ALL, true),
      row("Trade Number at Trough\\f", &P::m_maxDrawdownTrade, F::Whole, ALL),
      row("Length of Drawdown\\f", &P::m_maxDrawdownLength, F::Span, ALL, true),
      row("Trades in Drawdown\\f", &P::m_maxDrawdownTrades, F::Whole, ALL),
      spacer(),
      row("Worst Case Drawdown (%)\\f", &P::m_maxDrawdownPct, F::AbsPct, ALL),
      row("  /Equity Value\\f", &P::m_maxDrawdownPctValue, F::NegMoney, ALL),
      row("Date at Trough\\f", &P::m_maxDrawdownPctDate, F::Date, ALL, true),
      row("Trade Number at Trough\\f", &P::m_maxDrawdownPctTrade, F::Whole, ALL),
      row("Length of Drawdown\\f", &P::m_maxDrawdownPctLength, F::Span, ALL, true),
      row("Trades in Drawdown\\f", &P::m_maxDrawdownPctTrades, F::Whole, ALL),
      spacer(),
      row("Longest Drawdown\\f", &P::m_longestDrawdownLength, F::Span, ALL, true),
      row("  Start of Drawdown\\f", &P::m_longestDrawdownStart, F::Date, ALL, true),
      row("  End of Drawdown\\f", &P::m_longestDrawdownEnd, F::Date, ALL, true),
      row("  Percent of Equity\\f", &P::m_longestDrawdownPct, F::AbsPct, ALL, true),
  };
  // The three position-size rows follow "Percent Profitable".
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The search matches the label text exactly, including its two-character \\f ending. If that
    // label is reworded here or in the list alone, no match is found and the three size rows keep
    // their empty labels.
    if (t[i].label == "Percent Profitable\\f") {
      // With the present list the match is at index 19, so entries 20, 21 and 22 receive the
      // maximum, minimum and average labels. These three rows must stay directly behind the
      // matched one and in this order; the indexes are not checked against the size of the table.
      t[i + 1].label = maxSizeLabel;
      t[i + 2].label = minSizeLabel;
      t[i + 3].label = averageSizeLabel;
      break;
    }
  }
  return t;
}

// Renders a row table against one system. It first settles which columns exist, then walks the
// rows, dropping those that need dates when there are none, and builds one markup line for each
// row that remains. The rows carry no values of their own, so the same table can be reused for
// different systems, as the portfolio report does.
void WritePerformanceTable(ReportMarkup& lines, const MarketSystem& ms,
                           const std::vector<PerformanceRow>& rows) {
  // Earlier content of the buffer is discarded, so a caller that wants text before the table has
  // to add it afterwards.
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const Sequence& seq = ms.m_sequence;
  const ReportValueText v(ms.m_info.displayLcid);
  const bool dated = seq.m_hasDates != 0;

  // Columns and titles are extended in step, so that the values stand under their headings. With
  // long trades only, the titles become "All Trades\\fLong\\f" and there are two columns. The
  // pointers refer into the analysis of ms and are valid only as long as it is.
  std::vector<const PerfStats*> columns = {&a.m_statsAll};
  std::string titles = "All Trades\\f";
  if (a.m_statsLong.m_hasTrades) {
    columns.push_back(&a.m_statsLong);
    titles += "Long\\f";
  }
  if (a.m_statsShort.m_hasTrades) {
    columns.push_back(&a.m_statsShort);
    titles += "Short\\f";
  }

  // The two extra places are for the title line and the closing line. Skipped rows only make this
  // an overestimate.
  lines.reserve(rows.size() + 2);
  // The blank first cell stands above the row labels, so the titles begin over the first value
  // column.
  lines.push_back("\\t\\h  \\f" + titles);
  for (const PerformanceRow& r : rows) {
    if (r.dated && !dated) continue;
    if (r.kind == Kind::Spacer) {
      lines.push_back(r.label);
      continue;
    }
    std::string line = r.label;
    // The heading repeats the column titles, since a new group of figures starts under it.
    if (r.kind == Kind::DrawdownHeading) {
      lines.push_back(line + titles);
      continue;
    }
    // With all three columns present, a row marked ALL writes three cells and a row marked A
    // writes one. The first column always exists, so index 0 is valid even for a system without
    // trades.
    const std::size_t shown = r.allColumns ? columns.size() : 1;
    for (std::size_t c = 0; c < shown; ++c) {
      const PerfStats& s = *columns[c];
      switch (r.kind) {
        case Kind::TradingPeriod:
          // Runs from the entry of the first trade to the exit of the last, with the length in
          // brackets. It reads the sequence and the all-trades statistics rather than s, which is
          // right only while this row is limited to the first column. Being a dated row, it is not
          // reached without dates.
          line += v.Date(seq.GetEntryDate(seq.m_firstTrade)) + " to " +
                  v.Date(seq.GetExitDate(seq.m_lastTrade)) + " (" +
                  v.Span(a.m_statsAll.m_tradingPeriod.days()) + ")";
          break;
        case Kind::StartingEquity:
          line += v.Money(a.m_startingEquity);
          break;
        case Kind::TradesNotTaken:
          // Whatever is in the total but counted neither as a win nor as a loss: 50 trades with 22
          // wins and 25 losses give 3. The cast comes first so that the subtraction is done in
          // double. Using s gives each column its own count.
          line += v.Whole(static_cast<double>(s.m_totalTrades) - s.m_winCount - s.m_lossCount);
          break;
        default:
          line += formatField(r, s, v);
          break;
      }
      line += "\\f";
    }
    lines.push_back(std::move(line));
  }
  // The end mark has a line of its own instead of being attached to the last row. The last four
  // rows are all dated, so on a system without dates a mark placed on them would be dropped and
  // the table left open.
  lines.push_back("\\s\\e");
}

// Writes the table for a single market system, whose sizes are all of one kind. The row table is
// built anew on each call because its labels depend on whether m_vehicle is set.
void WritePerformanceReport(ReportMarkup& lines, const MarketSystem& ms) {
  const std::string unit = ms.m_analysis.m_vehicle ? "Shares" : "Contracts";
  WritePerformanceTable(lines, ms,
                        PerformanceRowTable("Max Number of " + unit + "\\f",
                                            "Minimum Number of " + unit + "\\f",
                                            "Average Number of " + unit + "\\f"));
}
