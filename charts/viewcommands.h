#pragma once
// The rules of the chart views' commands that need no window: when each command is enabled,
// the trade-order changes, the results-window titles and the context-menu tables. The views
// bind them to the command system. No Qt.
#include <string>
#include <vector>

#include "platform/commandtable.h"
#include "platform/random.h"

class MarketSystem;
class Portfolio;

// What the enable rules look at.
struct ViewCommandState {
  bool holdsTrades = false;          // the sequence's (portfolio: combined) active range has trades
  bool plottedHoldsTrades = false;   // portfolio: the plotted system's sequence has trades
  bool busy = false;                 // an optimisation runs on the (combined) system
  bool randomized = false;
  bool monteCarloValid = false;
  bool optimizeWindowOpen = false;
  bool sizingOptimizable = false;    // a sizing method (portfolio: some member's) can be optimised
  bool optimizationValid = false;    // results of the current method (portfolio: the portfolio's)
  bool zoomMode = false;
  bool zoomDrag = false;
  bool zoomed = false;               // either pane zoomed
  bool portfolio = false;
};

// The state of a market-system view and of a portfolio view (the view adds its own flags).
ViewCommandState CommandStateOf(const MarketSystem& s);
ViewCommandState CommandStateOf(const Portfolio& p, const MarketSystem& plotted);

// Whether a sizing method can be optimised (none, Kelly, optimal f and maximum possible cannot).
bool SizingMethodOptimizable(int method);

// Whether a view rule of the command table holds; the rules that are no view rules hold.
bool ViewRuleHolds(commands::Enable rule, const ViewCommandState& s);
// The enable rule that the command's row names; commands without a view rule are enabled.
bool ViewCommandEnabled(int id, const ViewCommandState& s);

// Randomise: shuffles the active range one to five times (fixed trades stay in place), then
// clears the significance-test and runs-test results. Monte Carlo and optimisation results stay.
void RandomizeTradeOrder(MarketSystem& s, platform::RandomSource& rng);
void RandomizeTradeOrder(Portfolio& p, platform::RandomSource& rng);
// Restore: the active range in file order again, the randomised flag cleared, the same results
// cleared.
void RestoreTradeOrder(MarketSystem& s);
void RestoreTradeOrder(Portfolio& p);

// "Monte Carlo Results: " / "Optimization Results: " followed by "Market System" (or "Portfolio")
// for an automatic chart title, else by the chart's title.
std::string ResultsTitle(const std::string& prefix, bool autoTitle, const std::string& chartTitle, bool portfolio);

// One entry of a context menu: a command id and its context caption from the command table, or
// 0 for a separator.
struct ContextMenuEntry {
  int id = 0;
  const char* text = "";
};
const std::vector<ContextMenuEntry>& MarketSystemContextMenu();
const std::vector<ContextMenuEntry>& PortfolioContextMenu();
