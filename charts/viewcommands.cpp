#include "charts/viewcommands.h"

#include <algorithm>

#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "platform/commandids.h"

namespace {

bool Holds(const Sequence& s) { return s.m_orderLength > 0 && !s.m_order.empty(); }

}  // namespace

bool SizingMethodOptimizable(int method) {
  return method != kSizingNone && method != kSizingKelly && method != kSizingOptimalF && method != kSizingMaxPossible;
}

ViewCommandState CommandStateOf(const MarketSystem& s) {
  ViewCommandState v;
  const Analysis& a = s.m_analysis;
  v.holdsTrades = v.plottedHoldsTrades = Holds(s.m_sequence);
  v.busy = s.m_busy.load() != 0;
  v.randomized = s.m_sequence.m_randomized != 0;
  v.monteCarloValid = s.m_mcRunning.load() == 0 && a.m_mcValid != 0;
  v.sizingOptimizable = SizingMethodOptimizable(a.m_sizingMethod);
  const int m = a.m_sizingMethod;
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
  v.plottedHoldsTrades = Holds(plotted.m_sequence);
  v.busy = combined.m_busy.load() != 0;
  v.randomized = combined.m_sequence.m_randomized != 0;
  v.monteCarloValid = combined.m_mcRunning.load() == 0 && combined.m_analysis.m_mcValid != 0;
  v.sizingOptimizable = std::any_of(p.m_memberMethod.begin(), p.m_memberMethod.end(), SizingMethodOptimizable);
  v.optimizationValid = p.m_optData.m_valid != 0;
  return v;
}

bool ViewCommandEnabled(int id, const ViewCommandState& s) {
  switch (id) {
    case cmd::RandomizeTrades:
    case cmd::MonteCarloAnalysis:
    case cmd::PortfolioMonteCarlo:
    case cmd::EquityCurveSelection:
      return s.holdsTrades && !s.busy;
    case cmd::RestoreOrder:
      return s.randomized && !s.busy;
    case cmd::MonteCarloResults:
      return s.monteCarloValid && !s.busy;
    case cmd::OptimizePositionSizing:
    case cmd::PortfolioOptimize:
      // An optimisation runs in its own window: the busy flag is its own doing.
      return s.holdsTrades && !s.optimizeWindowOpen && s.sizingOptimizable;
    case cmd::OptimizationResults:
      return !s.busy && s.optimizationValid;
    case cmd::ZoomIn:
      return (s.portfolio ? s.plottedHoldsTrades : s.holdsTrades) && !s.busy && !s.zoomMode && !s.zoomDrag;
    case cmd::ZoomOut:
      return !s.busy && (s.zoomMode || s.zoomDrag || s.zoomed);
    default:
      return true;
  }
}

void RandomizeTradeOrder(MarketSystem& s, platform::RandomSource& rng) {
  s.m_sequence.Randomize(0, 0, rng);
}

void RandomizeTradeOrder(Portfolio& p, platform::RandomSource& rng) {
  p.RandomizeTrades(0, 0, rng);
}

void RestoreTradeOrder(MarketSystem& s) {
  Sequence& q = s.m_sequence;
  q.m_order.resize(static_cast<std::size_t>(std::max(q.m_orderLength, 0)));
  for (int i = 0; i < q.m_orderLength; ++i) q.m_order[static_cast<std::size_t>(i)] = q.m_firstTrade + i;
  q.m_randomized = 0;
}

void RestoreTradeOrder(Portfolio& p) {
  p.RestoreTradeOrder();
}

std::string ResultsTitle(const std::string& prefix, bool autoTitle, const std::string& chartTitle, bool portfolio) {
  if (autoTitle) return prefix + (portfolio ? "Portfolio" : "Market System");
  return prefix + chartTitle;
}

const std::vector<ContextMenuEntry>& MarketSystemContextMenu() {
  static const std::vector<ContextMenuEntry> menu{
      {cmd::Setup, "Setup..."},
      {cmd::PositionSizing, "Position Sizing..."},
      {cmd::DependencyRules, "Dependency Rules..."},
      {},
      {cmd::MonteCarloAnalysis, "Monte Carlo Analysis"},
      {cmd::OptimizePositionSizing, "Optimize Position Sizing..."},
      {},
      {cmd::RandomizeTrades, "Randomize Trade Order"},
      {cmd::RestoreOrder, "Restore Original Order"},
      {},
      {cmd::ZoomIn, "Zoom In"},
      {cmd::ZoomOut, "Zoom Out"},
      {},
      {cmd::FormatChart, "Format Chart..."},
      {},
      {cmd::TradeSize, "Trade Size..."},
      {},
      {cmd::ReloadFromFile, "Reload"},
      {cmd::EditCopy, "Copy"},
  };
  return menu;
}

const std::vector<ContextMenuEntry>& PortfolioContextMenu() {
  static const std::vector<ContextMenuEntry> menu{
      {cmd::PortfolioSetup, "Setup..."},
      {cmd::PortfolioPositionSizing, "Position Sizing..."},
      {cmd::PortfolioDependencyRules, "Dependency Rules..."},
      {},
      {cmd::PortfolioMonteCarlo, "Monte Carlo Analysis"},
      {cmd::PortfolioOptimize, "Optimize Position Sizing..."},
      {},
      {cmd::RandomizeTrades, "Randomize Trade Order"},
      {cmd::RestoreOrder, "Restore Original Order"},
      {},
      {cmd::ZoomIn, "Zoom In"},
      {cmd::ZoomOut, "Zoom Out"},
      {},
      {cmd::EquityCurveSelection, "Equity Curve Selection..."},
      {cmd::FormatChart, "Format Chart..."},
      {},
      {cmd::PortfolioTradeSize, "Trade Size..."},
      {},
      {cmd::PortfolioReload, "Reload"},
      {cmd::EditCopy, "Copy"},
  };
  return menu;
}
