/*
 * Decides which chart commands are available and supplies the context menus and trade-order
 * actions behind them. CommandStateOf condenses a market system or a portfolio into a
 * ViewCommandState, and ViewCommandEnabled looks up a command's rule and tests it against that
 * state. The rules therefore never touch the engine objects themselves.
 */
#include "charts/viewcommands.h"

#include <algorithm>
#include <deque>
#include <initializer_list>

#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "platform/commandids.h"
#include "platform/commandtable.h"

namespace {

bool Holds(const Sequence& s) { return s.m_orderLength > 0 && !s.m_order.empty(); }

}  // namespace

// Works by exclusion: a method not named here counts as optimizable, so a new one with nothing to
// optimise must be added to the list.
bool SizingMethodOptimizable(int method) {
  return method != kSizingNone && method != kSizingKelly && method != kSizingOptimalF && method != kSizingMaxPossible;
}

// The zoom fields and optimizeWindowOpen are not set here; they keep their defaults until the
// caller fills them in.
ViewCommandState CommandStateOf(const MarketSystem& s) {
  ViewCommandState v;
  const Analysis& a = s.m_analysis;
  v.holdsTrades = v.plottedHoldsTrades = Holds(s.m_sequence);
  v.busy = s.Control().busy.load() != 0;
  v.randomized = s.m_sequence.m_randomized != 0;
  // A result counts only while no simulation is running, even if the valid flag is set.
  v.monteCarloValid = s.Control().mcRunning.load() == 0 && a.m_mcValid != 0;
  v.sizingOptimizable = SizingMethodOptimizable(a.m_sizingMethod);
  const int m = a.m_sizingMethod;
  // Each method has two result slots, m and m + kSizingMethodCount, and one valid slot is enough.
  // The range check keeps an unknown method from indexing outside the array.
  if (m >= 0 && m < kSizingMethodCount)
    v.optimizationValid = a.m_optimData[static_cast<std::size_t>(m)].m_valid != 0 ||
                          a.m_optimData[static_cast<std::size_t>(m + kSizingMethodCount)].m_valid != 0;
  return v;
}

ViewCommandState CommandStateOf(const Portfolio& p, const MarketSystem& plotted) {
  const MarketSystem& combined = p.m_combined;
  ViewCommandState v;
  v.portfolio = true;
  v.holdsTrades = Holds(combined.m_sequence);
  // The plotted system may be a single member, which can be empty while the combined portfolio
  // holds trades; ZoomIn depends on this difference.
  v.plottedHoldsTrades = Holds(plotted.m_sequence);
  v.busy = combined.Control().busy.load() != 0;
  v.randomized = combined.m_sequence.m_randomized != 0;
  v.monteCarloValid = combined.Control().mcRunning.load() == 0 && combined.m_analysis.m_mcValid != 0;
  // One member with an optimizable method is enough; a portfolio without members yields false.
  v.sizingOptimizable = std::any_of(p.m_memberMethod.begin(), p.m_memberMethod.end(), SizingMethodOptimizable);
  v.optimizationValid = p.m_optData.m_valid != 0;
  return v;
}

bool ViewRuleHolds(commands::Enable rule, const ViewCommandState& s) {
  using commands::Enable;
  switch (rule) {
    case Enable::HoldsTrades:
      return s.holdsTrades && !s.busy;
    case Enable::Randomized:
      return s.randomized && !s.busy;
    case Enable::MonteCarloValid:
      return s.monteCarloValid && !s.busy;
    case Enable::Optimizable:
      // An optimisation runs in its own window: the busy flag is its own doing.
      return s.holdsTrades && !s.optimizeWindowOpen && s.sizingOptimizable;
    case Enable::OptimizationValid:
      return !s.busy && s.optimizationValid;
    case Enable::ZoomIn:
      return (s.portfolio ? s.plottedHoldsTrades : s.holdsTrades) && !s.busy && !s.zoomMode && !s.zoomDrag;
    case Enable::ZoomOut:
      // Also enabled in zoom mode or during a drag, before anything has been zoomed.
      return !s.busy && (s.zoomMode || s.zoomDrag || s.zoomed);
    case Enable::Always:
    case Enable::Own:
      return true;
  }
  return true;
}

bool ViewCommandEnabled(int id, const ViewCommandState& s) {
  const commands::Command* c = commands::Find(id);
  // An id that is not in the command table counts as enabled.
  return !c || ViewRuleHolds(c->enable, s);
}

void RandomizeTradeOrder(MarketSystem& s, platform::RandomSource& rng) {
  s.m_sequence.Randomize(0, 0, rng);
}

void RandomizeTradeOrder(Portfolio& p, platform::RandomSource& rng) {
  p.RandomizeTrades(0, 0, rng);
}

void RestoreTradeOrder(MarketSystem& s) {
  Sequence& q = s.m_sequence;
  // The order is resized before it is filled by index. With m_firstTrade 5 and a length of 3 it
  // becomes 5, 6, 7; a negative length leaves it empty.
  q.m_order.resize(static_cast<std::size_t>(std::max(q.m_orderLength, 0)));
  for (int i = 0; i < q.m_orderLength; ++i) q.m_order[static_cast<std::size_t>(i)] = q.m_firstTrade + i;
  q.m_randomized = 0;
}

void RestoreTradeOrder(Portfolio& p) {
  p.RestoreTradeOrder();
}

std::string ResultsTitle(const std::string& prefix, bool autoTitle, const std::string& chartTitle, bool portfolio) {
  // With an automatic title `chartTitle` is ignored.
  if (autoTitle) return prefix + (portfolio ? "Portfolio" : "Market System");
  return prefix + chartTitle;
}

namespace {

// A context menu of the commands `ids` (0: a separator), each with its context caption.
std::vector<ContextMenuEntry> ContextMenuOf(std::initializer_list<int> ids) {
  // The captions live as long as the program: the entries point into them.
  static std::deque<std::string> captions;
  std::vector<ContextMenuEntry> menu;
  for (int id : ids) {
    if (!id) {
      // The empty entry stands for a separator, which CreateChartContextMenu recognises by its id
      // of 0.
      menu.push_back({});
      continue;
    }
    captions.push_back(commands::ContextCaption(id));
    // Appending to a deque leaves existing elements in place, so earlier c_str pointers remain
    // valid. A vector could move its strings and break them.
    menu.push_back({id, captions.back().c_str()});
  }
  return menu;
}

}  // namespace

const std::vector<ContextMenuEntry>& MarketSystemContextMenu() {
  // Built once, on the first call, so the captions are stored a single time and the returned
  // reference stays usable.
  static const std::vector<ContextMenuEntry> menu = ContextMenuOf({
      cmd::Setup, cmd::PositionSizing, cmd::DependencyRules, 0,
      cmd::MonteCarloAnalysis, cmd::OptimizePositionSizing, 0,
      cmd::RandomizeTrades, cmd::RestoreOrder, 0,
      cmd::ZoomIn, cmd::ZoomOut, 0,
      cmd::FormatChart, 0,
      cmd::TradeSize, 0,
      cmd::ReloadFromFile, cmd::EditCopy,
  });
  return menu;
}

const std::vector<ContextMenuEntry>& PortfolioContextMenu() {
  // Randomize, restore, zoom, format and copy share their ids with the market system menu; the
  // other entries use portfolio commands.
  static const std::vector<ContextMenuEntry> menu = ContextMenuOf({
      cmd::PortfolioSetup, cmd::PortfolioPositionSizing, cmd::PortfolioDependencyRules, 0,
      cmd::PortfolioMonteCarlo, cmd::PortfolioOptimize, 0,
      cmd::RandomizeTrades, cmd::RestoreOrder, 0,
      cmd::ZoomIn, cmd::ZoomOut, 0,
      cmd::EquityCurveSelection, cmd::FormatChart, 0,
      cmd::PortfolioTradeSize, 0,
      cmd::PortfolioReload, cmd::EditCopy,
  });
  return menu;
}
