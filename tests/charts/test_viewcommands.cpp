// The chart views' command rules: enabling over states, the trade-order changes, the results
// titles and the context-menu tables.
#include <gtest/gtest.h>

#include <set>

#include "charts/viewcommands.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "platform/commandids.h"

namespace {

// Builds eight trade slots of which only 1 to 6 are in the order; slots 0 and 7 stay outside it.
// Trade 4 is the fixed one and stands at index 3 of the order, the position RandomizeThenRestore
// checks after shuffling.
void SixTrades(MarketSystem& ms) {
  Sequence& q = ms.m_sequence;
  q.m_trades.Edit().resize(8);
  q.m_capacity = q.m_tradeCount = 8;
  q.m_firstTrade = 1;
  q.m_lastTrade = 6;
  q.m_orderLength = 6;
  q.m_order = {1, 2, 3, 4, 5, 6};
  q.m_trades.Edit()[4].m_isFixed = 1;  // a generated withdrawal keeps its place
}

}  // namespace

TEST(ViewCommands, EnableTable) {
  using S = ViewCommandState;
  S base;
  base.holdsTrades = base.plottedHoldsTrades = base.sizingOptimizable = true;
  // Copies the base and changes only the named fields, so a row that differs from "plain" does so
  // because of those fields alone.
  const auto with = [&](auto change) {
    S s = base;
    change(s);
    return s;
  };
  const S noTrades = with([](S& s) { s.holdsTrades = s.plottedHoldsTrades = false; });
  const S busy = with([](S& s) { s.busy = true; });
  const S randomized = with([](S& s) { s.randomized = true; });
  const S results = with([](S& s) { s.monteCarloValid = s.optimizationValid = true; });
  const S window = with([](S& s) { s.optimizeWindowOpen = true; });
  const S busyWithResults = with([](S& s) { s.monteCarloValid = s.optimizationValid = s.randomized = s.busy = true; });
  const S zoomMode = with([](S& s) { s.zoomMode = true; });
  const S zoomed = with([](S& s) { s.zoomed = true; });
  const S kelly = with([](S& s) { s.sizingOptimizable = false; });
  const S portfolioMemberEmpty = with([](S& s) { s.portfolio = true, s.plottedHoldsTrades = false; });
  // The rows refer to the states above instead of copying them, so those states have to live as
  // long as the table.
  const struct {
    const char* name;
    const S& state;
    std::set<int> enabled;
  } rows[] = {
      {"plain", base, {146, 160, 167, 221, 267, 32875, 32876}},
      {"no trades", noTrades, {}},
      {"busy", busy, {167, 32876}},
      {"randomised", randomized, {146, 147, 160, 167, 221, 267, 32875, 32876}},
      {"valid results", results, {146, 160, 162, 167, 172, 221, 267, 32875, 32876}},
      {"window open", window, {146, 160, 221, 267, 32875}},
      {"busy with results", busyWithResults, {167, 32876}},
      {"zoom mode", zoomMode, {146, 160, 167, 222, 267, 32875, 32876}},
      {"zoomed", zoomed, {146, 160, 167, 221, 222, 267, 32875, 32876}},
      {"sizing not optimisable", kelly, {146, 160, 221, 267, 32875}},
      {"portfolio member without trades", portfolioMemberEmpty, {146, 160, 167, 267, 32875, 32876}},
  };
  // The check goes both ways: an id of this list that is missing from a row's set must be disabled
  // in that state. An id that stands only in a row is never queried, so a new command belongs in
  // this list as well as in the rows that enable it.
  const int ids[] = {146, 147, 160, 162, 167, 172, 221, 222, 267, 32875, 32876};
  for (const auto& r : rows)
    for (int id : ids) EXPECT_EQ(ViewCommandEnabled(id, r.state), r.enabled.count(id) == 1) << r.name << " " << id;
  EXPECT_TRUE(ViewCommandEnabled(cmd::EditCopy, noTrades));

  // Derived from the engine: the optimisation results of the current method, all trades or windows.
  MarketSystem ms;
  SixTrades(ms);
  ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
  EXPECT_FALSE(CommandStateOf(ms).optimizationValid);
  // The entries for window results follow those for all trades, kSizingMethodCount places further
  // on. Only the window entry is set here, so a window result has to count without one for all
  // trades.
  ms.m_analysis.m_optimData[kSizingFixedRisk + kSizingMethodCount].m_valid = 1;
  EXPECT_TRUE(CommandStateOf(ms).optimizationValid);
  for (int m : {kSizingNone, kSizingKelly, kSizingOptimalF, kSizingMaxPossible}) {
    ms.m_analysis.m_sizingMethod = m;
    EXPECT_FALSE(CommandStateOf(ms).sizingOptimizable) << m;
  }

  // Monte Carlo results are not offered while a run that stores them is still going on: its
  // thread writes them meanwhile.
  ms.m_analysis.m_mcValid = 1;
  EXPECT_TRUE(ViewCommandEnabled(cmd::MonteCarloResults, CommandStateOf(ms)));
  // m_mcValid is still 1, so the command must go off because of the running flag alone.
  ms.Control().mcRunning = 1;
  EXPECT_FALSE(ViewCommandEnabled(cmd::MonteCarloResults, CommandStateOf(ms)));
  Portfolio p;
  p.m_combined.m_analysis.m_mcValid = 1;
  p.m_combined.Control().mcRunning = 1;
  EXPECT_FALSE(CommandStateOf(p, p.m_combined).monteCarloValid);
  p.m_combined.Control().mcRunning = 0;
  EXPECT_TRUE(CommandStateOf(p, p.m_combined).monteCarloValid);
}

TEST(ViewCommands, RandomizeThenRestore) {
  MarketSystem ms;
  SixTrades(ms);
  platform::RandomSource rng(7);
  bool moved = false;
  // A shuffle may happen to leave the natural order, so up to ten are tried and the loop ends at
  // the first one that moves a trade.
  for (int k = 0; k < 10 && !moved; ++k) {
    RandomizeTradeOrder(ms, rng);
    moved = ms.m_sequence.m_order != std::vector<std::int32_t>{1, 2, 3, 4, 5, 6};
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(ms.m_sequence.m_order[3], 4);  // the fixed trade at its natural position
  // A set drops the positions, so this asks only that the shuffle kept all six trade numbers.
  EXPECT_EQ(std::set<int>(ms.m_sequence.m_order.begin(), ms.m_sequence.m_order.end()), (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ms.m_sequence.m_randomized, 1);
  EXPECT_TRUE(ViewCommandEnabled(cmd::RestoreOrder, CommandStateOf(ms)));

  RestoreTradeOrder(ms);
  EXPECT_EQ(ms.m_sequence.m_order, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ms.m_sequence.m_randomized, 0);
  EXPECT_FALSE(ViewCommandEnabled(cmd::RestoreOrder, CommandStateOf(ms)));
}

TEST(ViewCommands, TitlesAndContextMenus) {
  // With the first flag set, the last one chooses between "Portfolio" and "Market System" and the
  // chart's name is ignored. With it clear the name is used, even though the last flag is true in
  // the third case.
  EXPECT_EQ(ResultsTitle("Monte Carlo Results: ", true, "My chart", false), "Monte Carlo Results: Market System");
  EXPECT_EQ(ResultsTitle("Optimization Results: ", true, "My chart", true), "Optimization Results: Portfolio");
  EXPECT_EQ(ResultsTitle("Monte Carlo Results: ", false, "My chart", true), "Monte Carlo Results: My chart");

  // Reduces a menu to its ids in order, zeros included, so an entry that is moved, added or
  // dropped fails the comparison. The entries' other contents are not compared.
  const auto ids = [](const std::vector<ContextMenuEntry>& menu) {
    std::vector<int> out;
    for (const auto& e : menu) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(ids(MarketSystemContextMenu()),
            (std::vector<int>{157, 170, 174, 0, 160, 167, 0, 146, 147, 0, 221, 222, 0, 151, 0, 217, 0, 280, 57634}));
  EXPECT_EQ(ids(PortfolioContextMenu()), (std::vector<int>{32872, 32873, 32874, 0, 32875, 32876, 0, 146, 147, 0, 221, 222,
                                                           0, 267, 151, 0, 32877, 0, 259, 57634}));
}
