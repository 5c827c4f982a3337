#pragma once
// The report sections of a market-system document as markup lines: settings, performance,
// period returns, optimisation, Monte Carlo, equity table and trade data. Each writer replaces
// what `lines` held, only reads what it is given and reports no error.
//
// The portfolio document writes its performance, period-return and Monte Carlo sections with
// the same pieces on its combined market system: PerformanceRowTable with its own size labels
// and WritePerformanceTable, WriteReturnsReport, and WriteMonteCarloResults with its own size
// labels.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/model/perfstats.h"
#include "engine/model/rulesettings.h"
#include "platform/localetable.h"
#include "platform/oledate.h"
#include "engine/model/reportmarkup.h"

class Analysis;
class MarketSystem;
class QVX2ChartFormat;
class ReportValueText;

// ---- Market-system sections -------------------------------------------------------------------
// documentTitle is the framework document's title; the chart format decides whether it or the
// user's chart title names the system.
void WriteSettingsReport(ReportMarkup& lines, const std::string& documentTitle,
                         const MarketSystem& ms, const QVX2ChartFormat& format);
void WritePerformanceReport(ReportMarkup& lines, const MarketSystem& ms);
void WriteReturnsReport(ReportMarkup& lines, const MarketSystem& ms);
// The rows of periods that report lists (without its headings).
std::size_t ReturnsReportRows(const MarketSystem& ms);
// The optimisation of the method currently selected in the system's analysis.
void WriteOptimizationReport(ReportMarkup& lines, const std::string& documentTitle,
                             const MarketSystem& ms, const QVX2ChartFormat& format);
// Only meaningful while the system's Monte Carlo results are valid.
void WriteMonteCarloReport(ReportMarkup& lines, const std::string& documentTitle,
                           const MarketSystem& ms, const QVX2ChartFormat& format);
void WriteEquityTable(ReportMarkup& lines, const MarketSystem& ms);
void WriteTradeDataReport(ReportMarkup& lines, const MarketSystem& ms);
// The significance-test and runs-test sections.
void WriteSignificanceReport(ReportMarkup& lines, const MarketSystem& ms);
void WriteDependencyReport(ReportMarkup& lines, const MarketSystem& ms);

// ---- Rule sentences ---------------------------------------------------------------------------
// Both append to `lines` and are written for a market system or a portfolio's combined system.
// One sentence per equity-curve rule that is on, then the moving-average length when any
// sentence was written. Percentages in the system's display locale.
void DescribeEquityCurveRule(ReportMarkup& lines, const MarketSystem& ms,
                             const EquityCurveRuleSettings& rules);
// The sentence of the first rule (codes 1 to 9) and of the second (codes 4, 7, 8, 9 only). The
// unit word: "shrs/cntrs" on a portfolio's combined system, "units" with tradeInUnits set, else
// the vehicle's.
void DescribeDependencyRules(ReportMarkup& lines, const MarketSystem& ms,
                             const DependencyRuleSettings& rules, int tradeInUnits);

// ---- Performance table ------------------------------------------------------------------------
enum class PerformanceForm { Money, NegMoney, Sig4, Pct, AbsPct, Whole, Span, Date };

// One line of the performance table: a statistics row, a spacer or the drawdown heading row.
struct PerformanceRow {
  enum class Kind {
    Field,           // the statistic `field` of each shown column's record
    TradingPeriod,   // first entry to last exit of the active range, with the period length
    StartingEquity,  // of the analysis
    TradesNotTaken,  // trades minus winners minus losers of each column's record
    Spacer,          // "\s"
    DrawdownHeading  // "\hClosed Trade Drawdowns\f" and the column titles
  };
  using Field = std::variant<std::monostate, double PerfStats::*, std::int32_t PerfStats::*,
                             platform::OleSpan PerfStats::*, platform::OleDate PerfStats::*>;

  Kind kind = Kind::Field;
  std::string label;  // the markup before the values, ending in "\f"
  Field field;
  PerformanceForm form = PerformanceForm::Money;
  bool allColumns = true;  // false: the all-trades value only
  bool dated = false;      // written only when the trades carry usable dates
};

// The rows of the market-system table in order. The three position-size rows take their labels
// from the arguments (markup ending in "\f"): "Max Number of Contracts\f" and so on for a market
// system, the portfolio's own labels for a portfolio.
std::vector<PerformanceRow> PerformanceRowTable(const std::string& maxSizeLabel,
                                                const std::string& minSizeLabel,
                                                const std::string& averageSizeLabel);
// Replaces `lines` with the table of `rows` over the system's statistics: the header row, the
// rows, and the closing "\s\e".
void WritePerformanceTable(ReportMarkup& lines, const MarketSystem& ms,
                           const std::vector<PerformanceRow>& rows);

// ---- Monte Carlo results ----------------------------------------------------------------------
// The text before each position-size value of the results table ("Max Number of Shares: ").
struct MonteCarloSizeLabels {
  std::string maxSize;
  std::string minSize;
  std::string averageSize;
};
// Which trades the iterations reordered, in the words of the setting: all of them ("Include
// all trades in MC analysis."), or the last N predicted from the others ("Predict equity curve
// over last 30 trades.").
std::string MonteCarloModeLine(const Analysis& a);
// "Withdraw $500.00 every month" when the periodic withdrawals are on, else "".
std::string PeriodicWithdrawalText(const Analysis& a, const ReportValueText& v);
// Appends the key results at the sixteen levels, the results at the chosen confidence level,
// the optional probability analyses and the closing "\s".
void WriteMonteCarloResults(ReportMarkup& lines, const MarketSystem& ms,
                            const MonteCarloSizeLabels& sizeLabels);

// ---- Period labels ------------------------------------------------------------------------------
// The first day of the week of `date`, the Sunday on or before it moved forward into the date's
// year (the first week of 2014 starts on 1 January), as the account writes a date: "8/18/2024",
// in German "18.08.2024".
std::string WeekLabel(const platform::OleDate& date, LCID lcid);
