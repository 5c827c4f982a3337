/*
 * Checks the storage side of a market system: what a new one holds, what each kind of reset
 * clears, and what copying or assigning carries over. The work arrays come in two lengths, one
 * value per trade slot or one more than that for curves, and they are sized through ClearAll,
 * SizeWorkArrays or a copy. The tests write recognisable values into a source, copy, resize or
 * clear it, and then read both sides back. Monte Carlo curves follow their own rule: they survive
 * a trade reset and are copied only as a complete set.
 */
#include <gtest/gtest.h>

#include <array>

#include "calc/calcfixture.h"
#include "platform/localetable.h"

using namespace calctest;

TEST(MarketSystemObject, DefaultsDescribeAnEmptySystem) {
  MarketSystem ms;
  EXPECT_EQ(ms.m_info.description, "NA");
  EXPECT_EQ(ms.DataSource().path, "Undef");
  EXPECT_EQ(ms.DataSource().format.m_commaSeparated, 1);
  // One sum covers the remaining separators and the skipped lines: with no negative values it is 0
  // only if each of them is 0.
  EXPECT_EQ(ms.DataSource().format.m_tabSeparated + ms.DataSource().format.m_spaceSeparated +
                ms.DataSource().format.m_semicolonSeparated + ms.DataSource().format.m_linesToSkip,
            0);
  for (int code : ms.DataSource().format.m_columns) ASSERT_EQ(code, static_cast<int>(TradeColumnCode::Skip));
  EXPECT_TRUE(ms.Curve().equity.empty());
  EXPECT_EQ(ms.Control().busy.load(), 0);
  EXPECT_TRUE(ms.DataSource().reloadInterval.isValid());
  EXPECT_FALSE(ms.Control().mcDone.isSet());
}

TEST(MarketSystemObject, ResetSizesOrReleasesTheWorkArrays) {
  MarketSystem ms;
  ms.ClearAll(10);
  EXPECT_EQ(ms.m_sequence.m_capacity, 10);
  // A curve has the starting point plus one point after each trade, so 10 slots need 11 values.
  for (auto* points : {&ms.Curve().equity, &ms.Curve().drawdown, &ms.Curve().drawdownPct})
    EXPECT_EQ(points->size(), 11u);
  // Made by the first pass under the equity-curve rule.
  EXPECT_TRUE(ms.Curve().firstPassEquity.empty());
  EXPECT_EQ(ms.Curve().equityDates.size(), 11u);
  EXPECT_TRUE(ms.Curve().equityDates[3].isValid());
  for (auto* trades : {&ms.Curve().paramUsed, &ms.Curve().netProfitLoss, &ms.Curve().netRisk, &ms.Curve().positionMargin,
                       &ms.Curve().marginInUse})
    EXPECT_EQ(trades->size(), 10u);
  EXPECT_EQ(ms.Curve().sizes.size(), 10u);
  EXPECT_EQ(ms.Curve().streak.size(), 10u);

  // Resetting to nothing clears the run state but keeps the Monte Carlo curves, and the name
  // and the locales, which are the document's rather than its trades'.
  ms.m_info.description = "Bonds";
  ms.Control().busy = 1;
  ms.Control().cancel = 1;
  ms.Control().cancelKeepBest = 1;
  ms.WritableCurve().pointCount = 11;
  ms.WritableCurve().mcHighEquity.assign(5, 1.0);
  // The locale has to differ from the user default. Otherwise the last checks, that ClearAll
  // brings the default back, would pass without anything having been reset.
  const std::uint32_t other = platform::LocaleTable::userDefault() == 0x0407 ? 0x0409 : 0x0407;
  ms.m_info.displayLcid = ms.m_info.parseLcid = other;
  // The second round runs on the system the first has already cleared, so the checks after the
  // loop describe the state after both calls.
  for (const bool keepSettings : {false, true}) {
    if (keepSettings) ms.ClearKeepingSettings();
    else ms.ClearTrades();
    EXPECT_EQ(ms.m_info.displayLcid, other) << keepSettings;
    EXPECT_EQ(ms.m_info.parseLcid, other) << keepSettings;
    EXPECT_EQ(ms.m_info.description, "Bonds") << keepSettings;
  }
  EXPECT_EQ(ms.Control().busy.load() + ms.Control().cancel.load() + ms.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(ms.Curve().pointCount, 0);
  EXPECT_TRUE(ms.Curve().equity.empty());
  EXPECT_TRUE(ms.Curve().sizes.empty());
  EXPECT_EQ(ms.Curve().mcHighEquity.size(), 5u);

  // Starting over as a new document gives them anew.
  ms.ClearAll();
  EXPECT_EQ(ms.m_info.displayLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_info.parseLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_info.description, "NA");
}

TEST(MarketSystemObject, CopiesGetFreshWorkArraysAndTheirOwnRunState) {
  MarketSystem src;
  src.ClearAll(10);
  std::vector<Trade> trades(8, PlTrade(100));
  Load(src, trades);
  // Ten slots, eight positions.
  src.m_sequence.m_trades.Edit().resize(10);
  src.m_sequence.m_capacity = 10;
  src.SizeWorkArrays(10);
  src.m_info.description = "Gold";
  src.Control().cancel = 1;
  src.Control().cancelKeepBest = 1;
  src.Control().mcError = MonteCarloError::Failed;
  src.m_oneUnit.largestLoss = 250;
  // The count covers columns 0 and 1 only. The source holds 0 from column 2 on, and the copy is
  // expected to read Skip there.
  src.DataSource().format.m_columnCount = 2;
  src.DataSource().format.m_columns = {};
  src.DataSource().format.m_columns[0] = 6;
  src.DataSource().format.m_columns[1] = 7;
  // Nine values are one per point for the eight positions, not for the ten slots. With another
  // length the copy would drop all three curves and clear m_mcValid.
  src.WritableCurve().mcHighEquity.assign(9, 1.0);
  src.WritableCurve().mcLowEquity.assign(9, 0.5);
  src.WritableCurve().mcMedianEquity.assign(9, 2.0);
  src.m_analysis.m_mcValid = 1;
  // A marker: the copy must have an array of the same length that reads 0 here.
  src.WritableCurve().equity[0] = 777;

  MarketSystem copy(src);
  EXPECT_EQ(copy.m_info.description, "Gold");
  // Of the run state, a pending cancel goes along with the copy, while cancelKeepBest and the
  // Monte Carlo error start afresh.
  EXPECT_EQ(copy.Control().cancel.load(), 1);
  EXPECT_EQ(copy.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(copy.Control().mcError, MonteCarloError::None);
  EXPECT_EQ(copy.m_oneUnit.largestLoss, 250);
  EXPECT_EQ(copy.Curve().equity.size(), 11u);
  EXPECT_EQ(copy.Curve().sizes.size(), 10u);
  EXPECT_EQ(copy.Curve().equity[0], 0.0);  // contents are not copied
  EXPECT_EQ(copy.Curve().mcHighEquity.size(), 9u);
  EXPECT_EQ(copy.Curve().mcMedianEquity[8], 2.0);
  EXPECT_EQ(copy.Curve().mcLowEquity[0], 0.5);
  EXPECT_EQ(copy.m_analysis.m_mcValid, 1);
  EXPECT_EQ(copy.DataSource().format.m_columns[1], 7);
  EXPECT_EQ(copy.DataSource().format.m_columns[2], static_cast<int>(TradeColumnCode::Skip));
  EXPECT_EQ(copy.m_sequence.m_orderLength, 8);

  // Assignment keeps what it does not copy.
  MarketSystem target;
  // The source holds Failed, so None after the assignment shows that the error was not taken over.
  target.Control().mcError = MonteCarloError::None;
  target.Control().cancelKeepBest = 1;
  // Three old values that the source's nine must replace: unlike the run state above, the curves
  // are taken over by an assignment.
  target.WritableCurve().mcLowEquity.assign(3, 5.0);
  target = src;
  EXPECT_EQ(target.Control().mcError, MonteCarloError::None);
  EXPECT_EQ(target.Control().cancelKeepBest.load(), 1);
  EXPECT_EQ(target.Curve().mcLowEquity.size(), 9u);
  EXPECT_EQ(target.m_info.description, "Gold");
}

// The work arrays share their memory: each must hold its own values however it was sized, and
// a copy, an assignment or an array grown by hand must never write into another's.
TEST(MarketSystemObject, WorkArraysKeepTheirOwnValuesThroughCopiesAndResizes) {
  // Gives each array its own value, so that a write landing in a neighbour shows up. With base 10
  // the eight double arrays get 10 to 17, the dates 18, the sizes 19 and the streaks 20.
  auto fill = [](MarketSystem& ms, double base) {
    EquityCurve& c = ms.WritableCurve();
    double k = base;
    for (auto* a : {&c.equity, &c.drawdown, &c.drawdownPct, &c.paramUsed, &c.netProfitLoss, &c.netRisk,
                    &c.positionMargin, &c.marginInUse}) {
      for (double& v : *a) v = k;
      k += 1;
    }
    for (auto& d : c.equityDates) d = platform::OleDate(k);
    for (auto& v : c.sizes) v = static_cast<std::int32_t>(k + 1);
    for (auto& v : c.streak) v = static_cast<std::int32_t>(k + 2);
  };
  // Must walk the arrays in the same order as fill, since the expected value is counted up along
  // the way. Lengths are compared too, so an array that lost or gained an element fails even if
  // its values are right.
  auto holds = [](const MarketSystem& ms, double base, std::size_t slots) {
    const EquityCurve& c = ms.Curve();
    double k = base;
    for (auto* a : {&c.equity, &c.drawdown, &c.drawdownPct, &c.paramUsed, &c.netProfitLoss, &c.netRisk,
                    &c.positionMargin, &c.marginInUse}) {
      const std::size_t expected = (a == &c.equity || a == &c.drawdown || a == &c.drawdownPct) ? slots + 1 : slots;
      if (a->size() != expected) return false;
      for (double v : *a)
        if (v != k) return false;
      k += 1;
    }
    if (c.equityDates.size() != slots + 1 || c.sizes.size() != slots || c.streak.size() != slots) return false;
    for (const auto& d : c.equityDates)
      if (d.value() != k || !d.isValid()) return false;
    for (auto v : c.sizes)
      if (v != static_cast<std::int32_t>(k + 1)) return false;
    for (auto v : c.streak)
      if (v != static_cast<std::int32_t>(k + 2)) return false;
    return true;
  };

  // Odd counts leave each array's end off a cache line; the large one spans huge pages.
  for (int slots : {1, 7, 333, 300001}) {
    SCOPED_TRACE(slots);
    MarketSystem src;
    src.ClearAll(slots);
    fill(src, 10);
    EXPECT_TRUE(holds(src, 10, static_cast<std::size_t>(slots)));

    MarketSystem copy(src);
    fill(copy, 100);
    MarketSystem target;
    // Sized three slots larger than the source, so the assignment has to change the lengths as
    // well.
    target.ClearAll(slots + 3);
    fill(target, 200);
    target = src;
    fill(target, 300);
    // Checked only after all three systems were written. The bases lie far enough apart that a
    // value from another system cannot be mistaken for an own one.
    EXPECT_TRUE(holds(src, 10, static_cast<std::size_t>(slots)));
    EXPECT_TRUE(holds(copy, 100, static_cast<std::size_t>(slots)));
    EXPECT_TRUE(holds(target, 300, static_cast<std::size_t>(slots)));

    // Grown by hand, an array keeps its values and the others theirs.
    src.WritableCurve().equity.resize(static_cast<std::size_t>(slots) + 5, -1.0);
    ASSERT_EQ(src.Curve().equity.size(), static_cast<std::size_t>(slots) + 5);
    // Index slots is the last of the original points. With one slot the array grows from 2 to 6
    // values: indexes 0 and 1 keep 10, and 2 to 5 read -1.
    EXPECT_EQ(src.Curve().equity[static_cast<std::size_t>(slots)], 10.0);
    EXPECT_EQ(src.Curve().equity.back(), -1.0);
    for (double& v : src.WritableCurve().equity) v = 10;
    // Back to the regular length, which holds insists on, so that the other arrays can be checked
    // after the growth.
    src.WritableCurve().equity.resize(static_cast<std::size_t>(slots) + 1);
    EXPECT_TRUE(holds(src, 10, static_cast<std::size_t>(slots)));

    // Sized again: zeros; sized for nothing: empty.
    src.SizeWorkArrays(slots + 1);
    EXPECT_EQ(src.Curve().marginInUse.size(), static_cast<std::size_t>(slots) + 1);
    EXPECT_EQ(src.Curve().marginInUse.back(), 0.0);
    EXPECT_EQ(src.Curve().streak.front(), 0);
    EXPECT_TRUE(src.Curve().equityDates.back().isValid());
    EXPECT_EQ(src.Curve().equityDates.back().value(), 0.0);
    src.SizeWorkArrays(0);
    EXPECT_TRUE(src.Curve().equity.empty() && src.Curve().equityDates.empty() && src.Curve().streak.empty());
    // The source has been resized and then emptied by now, and the copy must not have depended on
    // its memory.
    EXPECT_TRUE(holds(copy, 100, static_cast<std::size_t>(slots)));
  }
}

TEST(WorkArrayValues, CopiesAndMovesOfABorrowedArrayOwnTheirValues) {
  std::vector<double> block{1, 2, 3};
  WorkArray<double> a;
  // The array now works directly on the vector's memory, so a copy that merely took over the
  // pointer would write into block.
  a.Borrow(block.data(), block.size());
  WorkArray<double> copy(a);
  copy[0] = 9;
  WorkArray<double> assigned;
  assigned = a;
  assigned.push_back(4);
  // Moving has to take the values out of the borrowed memory as well: the 8 written next must not
  // reach block, and the array moved from ends up empty.
  WorkArray<double> moved(std::move(a));
  moved[1] = 8;
  EXPECT_EQ(block, (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), (std::vector<double>{9, 2, 3}));
  EXPECT_EQ(std::vector<double>(assigned.begin(), assigned.end()), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<double>(moved.begin(), moved.end()), (std::vector<double>{1, 8, 3}));
  moved = {5};
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

// Curves are results only as a whole set with one value per point: a missing or short curve
// (an old document, a failed run, a reload that changed the trades) copies none and the copy
// does not claim valid Monte Carlo results.
TEST(MarketSystemObject, CopiesIncompleteMonteCarloCurvesAsNoResult) {
  MarketSystem src;
  Load(src, std::vector<Trade>(8, PlTrade(100)));
  src.m_analysis.m_mcValid = 1;
  // Returns pointers so that the loop below can damage one curve by its index: 0 high, 1 low, 2
  // median.
  const auto curves = [](MarketSystem& ms) {
    return std::array<std::vector<double>*, 3>{&ms.WritableCurve().mcHighEquity, &ms.WritableCurve().mcLowEquity, &ms.WritableCurve().mcMedianEquity};
  };
  for (int broken = 0; broken < 3; ++broken) {
    for (auto* c : curves(src)) c->assign(9, 1.0);
    // Round 1 empties its curve and the other rounds cut theirs from 9 to 5, which covers both a
    // missing and a short curve.
    curves(src)[broken]->resize(broken == 1 ? 0 : 5);
    MarketSystem copy(src);
    for (auto* c : curves(copy)) EXPECT_TRUE(c->empty()) << broken;
    EXPECT_EQ(copy.m_analysis.m_mcValid, 0) << broken;
    MarketSystem target;
    // A complete old curve in the target must go too, rather than stay beside the new trades.
    target.WritableCurve().mcHighEquity.assign(9, 3.0);
    target = src;
    for (auto* c : curves(target)) EXPECT_TRUE(c->empty()) << broken;
    EXPECT_EQ(target.m_analysis.m_mcValid, 0) << broken;
  }
  // Without positions a run has results and no curves; a copy keeps them valid.
  MarketSystem empty;
  // With no positions, empty curves are the complete set, so the flag is kept.
  empty.m_analysis.m_mcValid = 1;
  MarketSystem emptyCopy(empty);
  EXPECT_EQ(emptyCopy.m_analysis.m_mcValid, 1);
}
