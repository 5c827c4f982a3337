/*
 * Keeps one set of trading statistics as plain data: it resets, copies, compares and reads an old
 * saved form, and computes no statistic itself. Reset, assignment and comparison expand the
 * header's field and table lists through short-lived macros, so a field added to a list is covered
 * by all three. The annual Sharpe column, the spare table and the three presets stand outside
 * those lists and are handled by hand in each. Row counts, not vector sizes, decide how much of a
 * table has meaning. Reading the old form is the exception: its fields are written out one by one.
 */
#include "engine/model/perfstats.h"

#include <algorithm>

namespace {

using platform::DateStatus;
using platform::OleDate;
using platform::OleSpan;

// The field's type picks the overload. The parameters are non-const references, so a new kind of
// field without its own overload fails to compile rather than being converted.
void resetScalar(std::int32_t& v) { v = 0; }
void resetScalar(double& v) { v = 0; }
void resetScalar(OleSpan& v) { v = OleSpan(); }
// Only the status: a null date keeps whatever value it carried.
void resetScalar(OleDate& v) { v.setStatus(DateStatus::Null); }
void resetScalar(PerfStats::Spare7& v) { v.fill(0.0); }

// Rows past the count are dropped: 12 rows with a count of 10 give 10. A source shorter than its
// count gives just the rows it has.
template <class T>
void copyRows(std::vector<T>& to, const std::vector<T>& from, std::int32_t count) {
  if (count > 0)
    to.assign(from.begin(), from.begin() + std::min<std::size_t>(from.size(), static_cast<std::size_t>(count)));
  else
    to.clear();
}

template <class T>
bool sameRows(const std::vector<T>& a, const std::vector<T>& b, std::int32_t count) {
  // With no meaningful rows, leftover elements in either vector do not matter.
  if (count <= 0) return true;
  const auto n = static_cast<std::size_t>(count);
  if (a.size() < n || b.size() < n) return a == b;  // a table that breaks its invariant
  for (std::int32_t i = 0; i < count; ++i)
    if (!(a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)])) return false;
  return true;
}

}  // namespace

PerfStats::PerfStats() { Reset(); }

// The constructor runs this too, so the presets set here win over the initialisers in the class.
void PerfStats::Reset() {
#define QVX_PS_RESET_COLUMN(p, col) m_##p##col.clear();
#define QVX_PS_RESET_TABLE(p)                            \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_PS_RESET_COLUMN, p)    \
  m_##p##Dates.clear();                                  \
  m_##p##Count = 0;
  QVX_PERFSTATS_TABLES(QVX_PS_RESET_TABLE)
#undef QVX_PS_RESET_TABLE
#undef QVX_PS_RESET_COLUMN
  m_annualSharpe.clear();
  m_spareTableValues1.clear();
  m_spareTableValues2.clear();
  m_spareTableDates.clear();
  m_monthlyPreset = 240;
  m_weeklyPreset = 208;
  m_dailyPreset = 260;
#define QVX_PS_RESET(kind, name) resetScalar(name);
  // Also zeroes m_spareTableCount, in step with the spare vectors cleared above.
  QVX_PERFSTATS_FIELDS(QVX_PS_RESET)
#undef QVX_PS_RESET
}

PerfStats& PerfStats::operator=(const PerfStats& other) {
  // Needed for correctness: vector::assign must not be given iterators into the vector it fills.
  if (this == &other) return *this;
#define QVX_PS_COPY_COLUMN(p, col) copyRows(m_##p##col, other.m_##p##col, other.m_##p##Count);
#define QVX_PS_COPY_TABLE(p)                             \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_PS_COPY_COLUMN, p)     \
  copyRows(m_##p##Dates, other.m_##p##Dates, other.m_##p##Count); \
  m_##p##Count = other.m_##p##Count;
  QVX_PERFSTATS_TABLES(QVX_PS_COPY_TABLE)
#undef QVX_PS_COPY_TABLE
#undef QVX_PS_COPY_COLUMN
  copyRows(m_annualSharpe, other.m_annualSharpe, other.m_annualCount);
  m_monthlyPreset = other.m_monthlyPreset;
  m_weeklyPreset = other.m_weeklyPreset;
  m_dailyPreset = other.m_dailyPreset;
  copyRows(m_spareTableValues1, other.m_spareTableValues1, other.m_spareTableCount);
  copyRows(m_spareTableValues2, other.m_spareTableValues2, other.m_spareTableCount);
  copyRows(m_spareTableDates, other.m_spareTableDates, other.m_spareTableCount);
  // m_spareTableCount is a scalar field and comes with the list.
#define QVX_PS_COPY(kind, name) name = other.name;
  QVX_PERFSTATS_FIELDS(QVX_PS_COPY)
#undef QVX_PS_COPY
  return *this;
}

// There is no shortcut for the same object, so a record holding a NaN in a compared double is
// unequal even to itself.
int PerfStats::operator==(const PerfStats& other) const {
#define QVX_PS_EQUAL(kind, name) \
  if (!(name == other.name)) return 0;
  QVX_PERFSTATS_FIELDS(QVX_PS_EQUAL)
#undef QVX_PS_EQUAL
  if (m_monthlyPreset != other.m_monthlyPreset || m_weeklyPreset != other.m_weeklyPreset ||
      m_dailyPreset != other.m_dailyPreset)
    return 0;
#define QVX_PS_EQUAL_COUNT(p) \
  if (m_##p##Count != other.m_##p##Count) return 0;
  // Counts come before rows, because the row checks below pass only this record's count for both
  // sides.
  QVX_PERFSTATS_TABLES(QVX_PS_EQUAL_COUNT)
#undef QVX_PS_EQUAL_COUNT
#define QVX_PS_EQUAL_COLUMN(p, col) \
  if (!sameRows(m_##p##col, other.m_##p##col, m_##p##Count)) return 0;
#define QVX_PS_EQUAL_TABLE(p)                            \
  QVX_PERFSTATS_TABLE_COLUMNS(QVX_PS_EQUAL_COLUMN, p)    \
  if (!sameRows(m_##p##Dates, other.m_##p##Dates, m_##p##Count)) return 0;
  QVX_PERFSTATS_TABLES(QVX_PS_EQUAL_TABLE)
#undef QVX_PS_EQUAL_TABLE
#undef QVX_PS_EQUAL_COLUMN
  if (!sameRows(m_annualSharpe, other.m_annualSharpe, m_annualCount)) return 0;
  // m_spareTableCount was already found equal with the scalar fields, so it serves both sides.
  if (!sameRows(m_spareTableValues1, other.m_spareTableValues1, m_spareTableCount) ||
      !sameRows(m_spareTableValues2, other.m_spareTableValues2, m_spareTableCount) ||
      !sameRows(m_spareTableDates, other.m_spareTableDates, m_spareTableCount))
    return 0;
  return 1;
}

// Fields outside the old form keep their values, so a caller wanting a defined record starts from
// a fresh one.
void PerfStats::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keep(ar);
  const int version = ar.version();
  if (ar.isStoring() || (version != 10000 && version != 20000)) return;
  // 35 doubles and 13 int32 make 280 + 52 = 332 bytes, checked before the first field is
  // overwritten.
  ar.requireAvailable(1, kLegacyFormBytes);
  // The order of these calls is the file layout and must not follow changes to the field list.
  ar.io(m_netProfit);
  ar.io(m_grossProfit);
  ar.io(m_grossLoss);
  ar.io(m_profitFactor);
  ar.io(m_highestEquity);
  ar.io(m_lowestEquity);
  ar.io(m_finalEquity);
  ar.io(m_returnPct);
  ar.io(m_winCount);
  ar.io(m_lossCount);
  // m_totalTrades has no place in this form and is not derived from the two counts just read.
  ar.io(m_percentProfitable);
  ar.io(m_largestWin);
  ar.io(m_largestWinPctOfEquity);
  ar.io(m_largestWinPct);
  ar.io(m_largestWinPctValue);
  ar.io(m_averageWin);
  ar.io(m_averageWinPct);
  ar.io(m_largestLoss);
  ar.io(m_largestLossPctOfEquity);
  ar.io(m_largestLossPct);
  ar.io(m_largestLossPctValue);
  ar.io(m_averageLoss);
  ar.io(m_averageLossPct);
  ar.io(m_maxConsecutiveLosses);
  ar.io(m_maxConsecutiveWins);
  ar.io(m_winLossRatio);
  ar.io(m_winLossRatioPct);
  ar.io(m_averageTrade);
  ar.io(m_averageTradePct);
  ar.io(m_tradeStdDev);
  ar.io(m_tradeStdDevPct);
  ar.io(m_maxSize);
  ar.io(m_minSize);
  ar.io(m_averageSize);
  ar.io(m_maxDrawdown);
  ar.io(m_maxDrawdownPct);
  ar.io(m_maxDrawdownPctOfPeak);
  ar.io(m_maxDrawdownPctValue);
  ar.io(m_averageDrawdown);
  ar.io(m_averageDrawdownPct);
  ar.io(m_drawdownCount);
  ar.io(m_maxDrawdownTrade);
  ar.io(m_maxDrawdownPctTrade);
  ar.io(m_maxDrawdownTrades);
  ar.io(m_maxDrawdownPctTrades);
  ar.io(m_averageDrawdownTrades);
  // The drawdown dates and spans that precede this field in the list are not stored here.
  ar.io(m_returnDrawdownRatio);
  ar.io(m_modifiedSharpe);
}
