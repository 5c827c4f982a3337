#pragma once
// What one document-UI refresh does for the active document, free of widgets: whether the bars
// are disabled, whether the summary pane is rebuilt, whether the equity table is refreshed and
// the stale flag cleared. The main frame keeps a RefreshState and carries the steps out.
//
// A busy document (an optimisation runs) only disables the bars: it is not remembered as the
// document the summary shows, so the refresh after a cancelled optimisation rebuilds the
// summary of the document that is active then.
namespace docuirefresh {

enum class Kind { MarketSystem, Portfolio };

struct RefreshState {
  const void* lastMarketSystemDoc = nullptr;  // the market system the summary was last built from
  const void* lastPortfolioDoc = nullptr;     // the portfolio likewise
  bool summaryShowsMarketSystem = false;
  bool summaryBuilt = false;  // nothing shown yet

  // A closed document is never "the same document" again, even at the same address.
  void forget(const void* document) {
    if (lastMarketSystemDoc == document) lastMarketSystemDoc = nullptr;
    if (lastPortfolioDoc == document) lastPortfolioDoc = nullptr;
  }
};

struct Steps {
  bool barsEnabled = true;        // chart toolbar, main toolbar and status bar
  bool updateToolbar = false;     // range, dates and the three chart choices
  bool refreshResults = false;    // the open results window of this kind
  bool rebuildSummary = false;
  bool refreshEquityTable = false;
  bool clearStale = false;
  bool operator==(const Steps&) const = default;
};

inline Steps Refresh(RefreshState& state, Kind kind, const void* document, bool busy, bool stale) {
  Steps steps;
  if (busy) {
    steps.barsEnabled = false;
    return steps;
  }
  const void*& last = kind == Kind::MarketSystem ? state.lastMarketSystemDoc : state.lastPortfolioDoc;
  const bool changed = document != last;
  const bool showsOtherKind = !state.summaryBuilt || state.summaryShowsMarketSystem != (kind == Kind::MarketSystem);
  steps.updateToolbar = true;
  steps.refreshResults = true;
  steps.rebuildSummary = stale || changed || showsOtherKind;
  steps.refreshEquityTable = stale || changed;
  steps.clearStale = steps.refreshEquityTable;
  if (steps.rebuildSummary) {
    last = document;
    state.summaryShowsMarketSystem = kind == Kind::MarketSystem;
    state.summaryBuilt = true;
  }
  return steps;
}

}  // namespace docuirefresh
