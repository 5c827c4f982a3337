#pragma once
// Performance statistics of one set of trades (all, long or short), with the four period
// return tables. The record stores, copies, compares and resets; the statistics pass fills it.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/archive.h"
#include "platform/oledate.h"

// Every scalar field once, in declaration order; reset, copy and comparison are made from
// this list. Kinds: INT int32, DBL double, SPAN time span, DATE date, ARR7 seven doubles.
#define QVX_PERFSTATS_FIELDS(X) \
  X(INT, m_hasTrades) \
  X(DBL, m_netProfit) \
  X(DBL, m_grossProfit) \
  X(DBL, m_grossLoss) \
  X(DBL, m_profitFactor) \
  X(DBL, m_highestEquity) \
  X(DBL, m_lowestEquity) \
  X(DBL, m_finalEquity) \
  X(DBL, m_returnPct) \
  X(INT, m_winCount) \
  X(INT, m_lossCount) \
  X(INT, m_totalTrades) \
  X(DBL, m_percentProfitable) \
  X(DBL, m_largestWin) \
  X(DBL, m_largestWinPctOfEquity) \
  X(DBL, m_largestWinPct) \
  X(DBL, m_largestWinPctValue) \
  X(DBL, m_averageWin) \
  X(DBL, m_averageWinPct) \
  X(DBL, m_largestLoss) \
  X(DBL, m_largestLossPctOfEquity) \
  X(DBL, m_largestLossPct) \
  X(DBL, m_largestLossPctValue) \
  X(DBL, m_averageLoss) \
  X(DBL, m_averageLossPct) \
  X(INT, m_maxConsecutiveLosses) \
  X(INT, m_maxConsecutiveWins) \
  X(DBL, m_winLossRatio) \
  X(DBL, m_winLossRatioPct) \
  X(DBL, m_averageTrade) \
  X(DBL, m_averageTradePct) \
  X(DBL, m_tradeStdDev) \
  X(DBL, m_tradeStdDevPct) \
  X(INT, m_maxSize) \
  X(INT, m_minSize) \
  X(INT, m_averageSize) \
  X(DBL, m_maxDrawdown) \
  X(DBL, m_maxDrawdownPct) \
  X(DBL, m_maxDrawdownPctOfPeak) \
  X(DBL, m_maxDrawdownPctValue) \
  X(DBL, m_averageDrawdown) \
  X(DBL, m_averageDrawdownPct) \
  X(INT, m_drawdownCount) \
  X(INT, m_maxDrawdownTrade) \
  X(INT, m_maxDrawdownPctTrade) \
  X(INT, m_maxDrawdownTrades) \
  X(INT, m_maxDrawdownPctTrades) \
  X(INT, m_averageDrawdownTrades) \
  X(SPAN, m_averageDrawdownLength) \
  X(DATE, m_maxDrawdownDate) \
  X(SPAN, m_maxDrawdownLength) \
  X(DATE, m_maxDrawdownPctDate) \
  X(SPAN, m_maxDrawdownPctLength) \
  X(DBL, m_returnDrawdownRatio) \
  X(DBL, m_modifiedSharpe) \
  X(DBL, m_sharpe) \
  X(DBL, m_averageAnnualProfit) \
  X(DBL, m_annualCompoundReturn) \
  X(DBL, m_averageMonthlyProfit) \
  X(DBL, m_monthlyCompoundReturn) \
  X(DBL, m_averageWeeklyProfit) \
  X(DBL, m_weeklyCompoundReturn) \
  X(DBL, m_averageDailyProfit) \
  X(DBL, m_dailyCompoundReturn) \
  X(DBL, m_spareStatistic) \
  X(DBL, m_averageMargin) \
  X(DBL, m_averageMarginPct) \
  X(DBL, m_maxMarginPct) \
  X(DBL, m_maxMarginValue) \
  X(DATE, m_maxMarginDate) \
  X(SPAN, m_averageWinLength) \
  X(SPAN, m_averageLossLength) \
  X(SPAN, m_tradingPeriod) \
  X(DBL, m_years) \
  X(DBL, m_months) \
  X(DBL, m_weeks) \
  X(DBL, m_days) \
  X(SPAN, m_longestDrawdownLength) \
  X(DATE, m_longestDrawdownStart) \
  X(DATE, m_longestDrawdownEnd) \
  X(DBL, m_longestDrawdownPct) \
  X(INT, m_spareTableCount) \
  X(ARR7, m_spareArray1) \
  X(ARR7, m_spareArray2) \
  X(DBL, m_additions) \
  X(DBL, m_withdrawals) \
  X(DBL, m_riskOfRuin) \
  X(DBL, m_pessimisticReturnRatio) \
  X(DBL, m_averageRMultipleWins) \
  X(DBL, m_averageRMultipleLosses) \
  X(DBL, m_averageRMultiple) \
  X(DBL, m_rMultipleStdDev) \
  X(DBL, m_averageRisk) \
  X(DBL, m_averageRiskPct) \
  X(DBL, m_averageLeverage) \

// The four period tables; each has the columns of QVX_PERFSTATS_TABLE_COLUMNS.
#define QVX_PERFSTATS_TABLES(T) T(annual) T(monthly) T(weekly) T(daily)
#define QVX_PERFSTATS_TABLE_COLUMNS(C, p) \
  C(p, EndEquity) C(p, DrawdownPct) C(p, Trades) C(p, WinPct) C(p, ProfitFactor) C(p, AddWithdraw)

class PerfStats {
 public:
  using Spare7 = std::array<double, 7>;

  PerfStats();
  PerfStats(const PerfStats& other) : PerfStats() { *this = other; }
  PerfStats& operator=(const PerfStats& other);
  // 1 when every field and every table element is equal (doubles by IEEE equality).
  int operator==(const PerfStats& other) const;
  int operator!=(const PerfStats& other) const { return !(*this == other); }

  // The empty state: no tables, every statistic 0, spans 0, dates null, presets set.
  void Reset();
  // Reads the 332-byte legacy form of versions 10000 and 20000; otherwise reads and writes nothing.
  void Serialize(platform::Archive& ar);

#define QVX_PS_TYPE_INT std::int32_t
#define QVX_PS_TYPE_DBL double
#define QVX_PS_TYPE_SPAN platform::OleSpan
#define QVX_PS_TYPE_DATE platform::OleDate
#define QVX_PS_TYPE_ARR7 Spare7
#define QVX_PS_DECLARE(kind, name) QVX_PS_TYPE_##kind name{};
  QVX_PERFSTATS_FIELDS(QVX_PS_DECLARE)
#undef QVX_PS_DECLARE

  // Period tables: each column holds at least `count` rows while count > 0, else is empty.
#define QVX_PS_DECLARE_COLUMN(p, col) std::vector<double> m_##p##col;
#define QVX_PS_DECLARE_TABLE(p) \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_PS_DECLARE_COLUMN, p) \
  std::vector<platform::OleDate> m_##p##Dates; \
  std::int32_t m_##p##Count = 0;
  QVX_PERFSTATS_TABLES(QVX_PS_DECLARE_TABLE)
#undef QVX_PS_DECLARE_TABLE
#undef QVX_PS_DECLARE_COLUMN
  std::vector<double> m_annualSharpe;  // the annual table only: Sharpe ratio of each year
  std::int32_t m_monthlyPreset = 240;
  std::int32_t m_weeklyPreset = 208;
  std::int32_t m_dailyPreset = 260;

  // Spare table; nothing fills it, it is kept, copied and compared.
  std::vector<double> m_spareTableValues1;
  std::vector<double> m_spareTableValues2;
  std::vector<platform::OleDate> m_spareTableDates;
  // m_spareTableCount is in the field list.

  // Visits every scalar field with its name, for tests and diagnostics.
  template <class F>
  void ForEachScalar(F&& f) {
#define QVX_PS_VISIT(kind, name) f(#name, name);
    QVX_PERFSTATS_FIELDS(QVX_PS_VISIT)
#undef QVX_PS_VISIT
  }

  static constexpr std::size_t kLegacyFormBytes = 332;
};
