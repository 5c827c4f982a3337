/*
 * Builds the menu bars, keyboard shortcuts and main toolbar as plain data from the command table,
 * which supplies their captions, keys and tips. Menu layouts are spelled out here by command id,
 * while shortcuts and toolbar buttons come from walking the whole table. A set number picks the
 * main, market-system or portfolio variant. Menu bars, shortcuts and toolbar are built at first
 * use and kept in function statics, so a later change to the table would not reach them.
 */
#include "app/menus.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/commandids.h"
#include "platform/commandtable.h"

namespace menus {
namespace {

const Item sep{kSeparator, "", {}};

// Empty pieces are dropped, so "A,,B" gives two keys and "" gives none. A comma can't itself be a
// key here, and the pointer must not be null.
std::vector<std::string> SplitKeys(const char* keys) {
  std::vector<std::string> list;
  std::stringstream in(keys);
  for (std::string k; std::getline(in, k, ',');)
    if (!k.empty()) list.push_back(k);
  return list;
}

// A menu item: the command's caption, then the key that runs it.
Item C(int id) {
  // An id the table does not hold still gives an item, with an empty caption.
  const commands::Command* c = commands::Find(id);
  std::string text = c ? c->caption : "";
  // Only the first key is shown, after a tab; the others still become shortcuts. front() needs at
  // least one non-empty piece in the key string.
  if (c && *c->keys) text += "\t" + SplitKeys(c->keys).front();
  return {id, text, {}};
}

Item newMenu() { return {kSubmenu, "&New", {C(cmd::FileNewMarketSystem), C(cmd::FileNewPortfolio)}}; }

Item styleMenu() {
  return {kSubmenu,
          "Application Style",
          {C(cmd::AppLookWin2000), C(cmd::AppLookOfficeXP), C(cmd::AppLookWinXP), C(cmd::AppLookOffice2003),
           C(cmd::AppLookVS2005),
           {kSubmenu, "Office 2007", {C(cmd::AppLookBlue), C(cmd::AppLookBlack), C(cmd::AppLookSilver), C(cmd::AppLookAqua)}}}};
}

Item helpMenu() { return {kSubmenu, "&Help", {C(cmd::HelpFinder), sep, C(cmd::AppAbout)}}; }

Item windowMenu() {
  return {kSubmenu,
          "&Window",
          {C(cmd::WindowNewHorzTabGroup), C(cmd::WindowNewVertTabGroup), sep, C(cmd::WindowNew), C(cmd::WindowSplit),
           {kWindowList, "", {}}}};
}

Item documentFileMenu() {
  return {kSubmenu,
          "&File",
          {newMenu(), C(cmd::FileOpen), C(cmd::FileClose), C(cmd::FileSave), C(cmd::FileSaveAs), sep,
           C(cmd::ExportReport), sep, C(cmd::FilePrint), C(cmd::FilePrintPreview), C(cmd::FilePrintSetup), sep,
           C(cmd::FileProperties), sep, {kRecentFiles, "Recent File", {}}, sep, C(cmd::AppExit)}};
}

std::vector<Item> documentView(bool port) {
  std::vector<Item> view{C(port ? cmd::ViewPortEquityTable : cmd::ViewEquityTable),
                         sep,
                         C(port ? cmd::ViewPortPerformanceResults : cmd::ViewPerformanceResults),
                         C(cmd::MonteCarloResults),
                         C(cmd::OptimizationResults),
                         sep,
                         C(cmd::RandomizeTrades),
                         C(cmd::RestoreOrder),
                         sep,
                         C(cmd::ZoomIn),
                         C(cmd::ZoomOut),
                         sep,
                         C(cmd::FormatChart)};
  // Added before the common tail so that it lands directly under Format Chart.
  if (port) view.push_back(C(cmd::EquityCurveSelection));
  // Elements of a braced list are const, so the loop takes each by value to have something it can
  // move from.
  for (Item i : {C(cmd::HelpGettingStarted), sep, C(cmd::ViewToolbar), C(cmd::ViewSummaryPane), C(cmd::ViewStatusBar),
                 C(cmd::ViewCustomize), styleMenu()})
    view.push_back(std::move(i));
  return view;
}

std::vector<Item> build(int set) {
  if (set == kMainSet) {
    return {{kSubmenu,
             "&File",
             {newMenu(), C(cmd::FileOpen), sep, C(cmd::FilePrintSetup), sep, {kRecentFiles, "Recent File", {}}, sep,
              C(cmd::FileClose), C(cmd::AppExit)}},
            {kSubmenu, "&View", {C(cmd::ViewToolbar), C(cmd::ViewStatusBar), C(cmd::ViewCustomize), styleMenu()}},
            helpMenu()};
  }
  // The main set has returned by now; a set other than the portfolio's gets the market-system
  // menus.
  const bool port = set == kPortfolioSet;
  std::vector<Item> bar{documentFileMenu(), {kSubmenu, "&View", documentView(port)}};
  if (port) {
    bar.push_back({kSubmenu,
                   "&Portfolio",
                   {C(cmd::PortfolioSetup), sep, C(cmd::PortfolioPositionSizing), C(cmd::PortfolioDependencyRules), sep,
                    C(cmd::PortfolioMonteCarlo), C(cmd::PortfolioOptimize), sep, C(cmd::PortfolioTradeSize), sep,
                    C(cmd::PortfolioReload)}});
  } else {
    bar.push_back({kSubmenu,
                   "&Trades",
                   {C(cmd::DataSource), C(cmd::EditAddTrades), sep, C(cmd::ImportTrades), C(cmd::ExportTrades), sep,
                    C(cmd::TradesFromStatistics), C(cmd::TradeRisks), sep, C(cmd::ClearAllTrades), sep,
                    C(cmd::ReloadFromFile)}});
    bar.push_back({kSubmenu,
                   "&Analysis",
                   {C(cmd::Setup), sep, C(cmd::PositionSizing), C(cmd::DependencyRules), sep,
                    C(cmd::MonteCarloAnalysis), C(cmd::ParameterStudies), C(cmd::OptimizePositionSizing), sep,
                    C(cmd::TradeSize)}});
  }
  bar.push_back(windowMenu());
  bar.push_back(helpMenu());
  return bar;
}

bool live(commands::Keys where, int set) {
  switch (where) {
    case commands::Keys::Everywhere: return true;
    case commands::Keys::Documents: return set != kMainSet;
    case commands::Keys::MarketSystem: return set == kMarketSystemSet;
    case commands::Keys::Portfolio: return set == kPortfolioSet;
  }
  // Reached only by a value outside the enumerators, whose keys then work nowhere.
  return false;
}

std::vector<Shortcut> buildShortcuts(int set) {
  std::vector<Shortcut> s;
  for (const commands::Command& c : commands::All()) {
    if (!live(c.where, set)) continue;
    for (const std::string& k : SplitKeys(c.keys)) s.push_back({k, c.id});
    // Document keys come on top of the ordinary ones: a command live everywhere with one key of
    // each kind yields one shortcut in the main set and two in a document set.
    if (set != kMainSet)
      for (const std::string& k : SplitKeys(c.documentKeys)) s.push_back({k, c.id});
  }
  return s;
}

}  // namespace

const std::vector<Item>& MenuBar(int set) {
  static const std::vector<Item> main = build(kMainSet), market = build(kMarketSystemSet),
                                 port = build(kPortfolioSet);
  // An unknown set falls back to the main bar. The returned reference stays valid because the
  // lists are statics.
  return set == kPortfolioSet ? port : set == kMarketSystemSet ? market : main;
}

const std::vector<Shortcut>& Shortcuts(int set) {
  static const std::vector<Shortcut> main = buildShortcuts(kMainSet), market = buildShortcuts(kMarketSystemSet),
                                     port = buildShortcuts(kPortfolioSet);
  return set == kPortfolioSet ? port : set == kMarketSystemSet ? market : main;
}

std::vector<int> AllCommandIds() {
  // The set removes repeated ids and returns them in ascending order; commands without an action
  // are left out.
  std::set<int> ids;
  for (const commands::Command& c : commands::All())
    if (c.action) ids.insert(c.id);
  return {ids.begin(), ids.end()};
}

std::string Caption(int id) {
  const commands::Command* c = commands::Find(id);
  return c ? c->caption : std::string();
}

const std::vector<ToolButton>& MainToolbar() {
  static const std::vector<ToolButton> bar = [] {
    std::vector<const commands::Command*> placed;
    for (const commands::Command& c : commands::All())
      if (c.toolbar) placed.push_back(&c);
    // The toolbar number gives the position, and zero keeps a command off the bar. std::sort is
    // not stable, so commands sharing a number have no guaranteed order.
    std::sort(placed.begin(), placed.end(), [](auto* a, auto* b) { return a->toolbar < b->toolbar; });
    std::vector<ToolButton> b;
    for (const commands::Command* c : placed) {
      // The number divided by ten is the group, and a separator goes in where it changes: 12, 15,
      // 21 gives two buttons, a separator, then one. A button directly follows each separator, so
      // back() here is a button with a real place.
      if (!b.empty() && c->toolbar / 10 != b.back().place / 10) b.push_back({0, "", 0});
      b.push_back({c->id, c->tip, c->toolbar});
    }
    return b;
  }();
  return bar;
}

}  // namespace menus
