/*
 * Checks how PerfStats resets, copies, compares and loads. Scalars are reached through
 * ForEachScalar and changed one at a time with bump, while withTables fills the annual and daily
 * tables for the tests that need rows. Equality follows the rules of dates and NaN, so a copy can
 * be unequal to its source. Serialize reads a fixed 332-byte form at two old versions; at the
 * other versions tried, and when storing, it leaves the archive untouched.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>

#include "engine/model/perfstats.h"
#include "support/streambuilder.h"

using platform::DateStatus;
using platform::OleDate;
using platform::OleSpan;

namespace {

// Changes one scalar so that == must notice. A date is also made Valid, because two null dates
// compare equal whatever their values. A type that is none of the three named is indexed like an
// array and needs at least seven elements, as only element 6 changes.
template <class T>
void bump(T& f) {
  if constexpr (std::is_arithmetic_v<T>)
    f = f + 1;
  else if constexpr (std::is_same_v<T, OleSpan>)
    f = OleSpan(f.days() + 1);
  else if constexpr (std::is_same_v<T, OleDate>)
    f.set(f.value() + 1, DateStatus::Valid);
  else
    f[6] = f[6] + 1;
}

// Fills the annual and daily columns to match their counts of 3 and 2 rows. The monthly columns
// stay empty, which the copy test checks.
PerfStats withTables() {
  PerfStats s;
  s.m_annualCount = 3;
  for (auto* column : {&s.m_annualEndEquity, &s.m_annualDrawdownPct, &s.m_annualTrades, &s.m_annualWinPct,
                       &s.m_annualProfitFactor, &s.m_annualSharpe, &s.m_annualAddWithdraw})
    *column = {1.5, 2.5, 3.5};
  s.m_annualDates = {OleDate(40000), OleDate(40365), OleDate(40730)};
  s.m_dailyCount = 2;
  for (auto* column : {&s.m_dailyEndEquity, &s.m_dailyDrawdownPct, &s.m_dailyTrades, &s.m_dailyWinPct,
                       &s.m_dailyProfitFactor, &s.m_dailyAddWithdraw})
    *column = {7, 8};
  s.m_dailyDates = {OleDate(40000), OleDate(40001)};
  return s;
}

}  // namespace

TEST(PerfStats, ResetGivesTheEmptyState) {
  PerfStats s = withTables();
  s.m_netProfit = 5;
  s.m_maxDrawdownDate = OleDate(41000.5);
  s.m_tradingPeriod = OleSpan(30);
  s.m_monthlyPreset = 1;
  s.Reset();
  EXPECT_EQ(s.m_monthlyPreset, 240);
  EXPECT_EQ(s.m_weeklyPreset, 208);
  EXPECT_EQ(s.m_dailyPreset, 260);
  EXPECT_EQ(s.m_annualCount + s.m_dailyCount, 0);
  EXPECT_TRUE(s.m_annualEndEquity.empty() && s.m_dailyDates.empty() && s.m_annualSharpe.empty());
  EXPECT_EQ(s.m_netProfit, 0);
  EXPECT_TRUE(s.m_maxDrawdownDate.isNull());
  EXPECT_EQ(s.m_maxDrawdownDate.value(), 41000.5);  // only the status changes
  // A span resets to a valid zero, while a date turns null and keeps its old value, so value()
  // alone does not tell whether a date is set.
  EXPECT_TRUE(s.m_tradingPeriod.isValid());
  EXPECT_EQ(s.m_tradingPeriod.days(), 0);
}

TEST(PerfStats, CopyIsDeepAndEqual) {
  PerfStats fresh;
  PerfStats freshCopy = fresh;
  EXPECT_TRUE(freshCopy == fresh);
  EXPECT_TRUE(freshCopy.m_monthlyEndEquity.empty());

  const PerfStats source = withTables();
  PerfStats copy;
  copy = source;
  EXPECT_TRUE(copy == source);
  EXPECT_EQ(copy.m_annualSharpe, source.m_annualSharpe);
  EXPECT_EQ(copy.m_annualCount, 3);
  EXPECT_EQ(copy.m_dailyCount, 2);
  EXPECT_EQ(copy.m_annualDates.size(), 3u);
  EXPECT_TRUE(copy.m_monthlyEndEquity.empty());
  // Writing the copy's last row must leave the source's 3.5 alone; this one element also makes the
  // two records unequal.
  copy.m_annualWinPct[2] = 0;
  EXPECT_EQ(source.m_annualWinPct[2], 3.5);
  EXPECT_FALSE(copy == source);

  // Assigning a record to itself must not empty it before copying.
  PerfStats& self = copy;
  copy = self;
  EXPECT_EQ(copy.m_annualCount, 3);
}

TEST(PerfStats, EveryScalarIsCopiedAndCompared) {
  PerfStats probe;
  std::size_t count = 0;
  // The first pass only counts, so that the loop can pick each scalar by its position in the
  // visit.
  probe.ForEachScalar([&](const char*, auto&) { ++count; });
  for (std::size_t index = 0; index < count; ++index) {
    PerfStats changed;
    std::string name;
    std::size_t k = 0;
    changed.ForEachScalar([&](const char* n, auto& f) {
      if (k++ == index) {
        bump(f);
        name = n;
      }
    });
    SCOPED_TRACE(name);
    const PerfStats base;
    EXPECT_FALSE(changed == base);
    PerfStats copy;
    copy = changed;
    EXPECT_TRUE(copy == changed);
  }
}

TEST(PerfStats, DatesCompareByStatus) {
  PerfStats a = withTables();
  PerfStats b = withTables();
  b.m_dailyDates[1] = OleDate(40002);
  EXPECT_FALSE(a == b);

  // The values 1 and 2 differ, but both dates are null, so the records are equal.
  b = a;
  a.m_maxMarginDate = OleDate(1, DateStatus::Null);
  b.m_maxMarginDate = OleDate(2, DateStatus::Null);
  EXPECT_TRUE(a == b);

  // Two invalid dates are unequal even though both were set from the same value.
  b.m_maxMarginDate = a.m_maxMarginDate = OleDate::invalid();
  EXPECT_FALSE(a == b);

  PerfStats nan;
  nan.m_sharpe = std::numeric_limits<double>::quiet_NaN();
  const PerfStats nanCopy = nan;
  EXPECT_FALSE(nanCopy == nan);
}

TEST(PerfStats, LegacyFormIsReadOnlyAtVersions10000And20000) {
  StreamBuilder b;
  const char layout[] = "DDDDDDDDIIDDDDDDDDDDDDDIIDDDDDDIIIDDDDDDIIIIIIDD";  // the 48 stored values
  int n = 0;
  // Each value carries its own position, n + 0.5 as a double or n as an int32, so a member shows
  // which slot it was read from: m_winCount is 8, m_modifiedSharpe 47.5. The 35 doubles and 13
  // int32 make 35 * 8 + 13 * 4 = 332 bytes.
  for (const char* c = layout; *c; ++c, ++n) {
    if (*c == 'D')
      b.f64(n + 0.5);
    else
      b.i32(n);
  }
  b.i32(-1);  // whatever follows the record
  ASSERT_EQ(b.bytes().size(), PerfStats::kLegacyFormBytes + 4);

  for (int v : {10000, 20000}) {
    PerfStats s;
    auto ar = b.loader(v);
    s.Serialize(ar);
    EXPECT_EQ(ar.position(), 332u);
    EXPECT_EQ(ar.version(), v);
    EXPECT_EQ(s.m_netProfit, 0.5);
    EXPECT_EQ(s.m_winCount, 8);
    EXPECT_EQ(s.m_maxConsecutiveWins, 24);
    EXPECT_EQ(s.m_averageSize, 33);
    EXPECT_EQ(s.m_averageDrawdownTrades, 45);
    EXPECT_EQ(s.m_modifiedSharpe, 47.5);
    EXPECT_EQ(s.m_totalTrades, 0);  // not part of the form
  }
  // 25000 lies between an old version that is read and newer ones that are not: the versions must
  // match exactly, not fall within a range.
  for (int v : {30000, 35000, 25000}) {
    PerfStats s;
    auto ar = b.loader(v);
    s.Serialize(ar);
    EXPECT_EQ(ar.position(), 0u);
  }
  PerfStats s;
  // Even at a version whose form can be read, storing writes nothing.
  auto out = platform::Archive::forStoring(20000);
  s.Serialize(out);
  EXPECT_TRUE(out.bytes().empty());

  // 331 bytes leave the last double one byte short.
  auto shortArchive = platform::Archive::forLoading({b.bytes().begin(), b.bytes().begin() + 331}, 20000);
  EXPECT_THROW(s.Serialize(shortArchive), platform::ArchiveError);
}
