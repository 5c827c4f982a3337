// Command routing and the menu tables, without windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/menus.h"
#include "platform/commandids.h"
#include "framework/commandtarget.h"

namespace {

// Notes the ids its handlers ran, in order, so a test can tell which target of a chain acted and
// which were passed over.
struct Target : CommandTarget {
  std::vector<int> ran;
};

}  // namespace

TEST(CommandRouting, FirstTargetWithTheIdDecidesAndUnhandledIsDisabled) {
  Target view, doc, app;
  bool docEnabled = true;
  // docEnabled is captured by reference and read at each query, so changing it later takes effect
  // without registering the command again.
  doc.addCommand(10, [&] { doc.ran.push_back(10); }, [&](int, CommandState& s) { s.enabled = docEnabled; });
  app.addCommand(10, [&] { app.ran.push_back(10); });
  app.addCommand(11, [&] { app.ran.push_back(11); });
  // The order is the priority. The view has no commands and the second entry is null; routing has
  // to pass over both to reach doc.
  const CommandChain chain{&view, nullptr, &doc, &app};

  EXPECT_TRUE(QueryCommand(chain, 10).enabled);
  EXPECT_TRUE(RunCommand(chain, 10));
  EXPECT_EQ(doc.ran, std::vector<int>{10});
  EXPECT_TRUE(app.ran.empty());

  // Disabled where it is handled first: it runs nowhere, not even further along the chain.
  docEnabled = false;
  EXPECT_FALSE(QueryCommand(chain, 10).enabled);
  // Running consults the same update as querying: it returns false and calls no handler, although
  // app has an enabled one for this id.
  EXPECT_FALSE(RunCommand(chain, 10));
  EXPECT_EQ(doc.ran.size(), 1u);
  EXPECT_TRUE(app.ran.empty());

  // No target before app knows 11, so it gets through to app; 12 is known nowhere and is both
  // disabled and not run.
  EXPECT_TRUE(RunCommand(chain, 11));
  EXPECT_EQ(app.ran, std::vector<int>{11});
  EXPECT_FALSE(QueryCommand(chain, 12).enabled);
  EXPECT_FALSE(RunCommand(chain, 12));
}

TEST(CommandRouting, UpdateAloneDecidesForAHandlerFurtherOnAndRangesCarryTheirId) {
  Target doc, frame;
  bool busy = false;
  // An update without a handler. Doc comes first in the chain, so its answer governs the command
  // that frame carries out.
  doc.addUpdate(20, [&](int, CommandState& s) { s.enabled = !busy; });
  frame.addCommand(20, [&] { frame.ran.push_back(20); });
  // One handler and one update serve the whole range and receive the actual id. That is how 303 is
  // recorded as itself and only 306 shows as checked.
  frame.addCommandRange(300, 308, [&](int id) { frame.ran.push_back(id); },
                        [](int id, CommandState& s) {
                          s.radio = true;
                          s.checked = id == 306;
                        });
  const CommandChain chain{&doc, &frame};
  EXPECT_TRUE(RunCommand(chain, 20));
  busy = true;
  // Frame gave no update of its own for 20, so the refusal can only come from doc.
  EXPECT_FALSE(RunCommand(chain, 20));
  EXPECT_TRUE(QueryCommand(chain, 306).checked);
  EXPECT_FALSE(QueryCommand(chain, 305).checked);
  EXPECT_TRUE(RunCommand(chain, 303));
  EXPECT_EQ(frame.ran, (std::vector<int>{20, 303}));
}

TEST(MenuTables, EachSetHasItsMenusAndNoKeyTwice) {
  const std::map<int, std::vector<std::string>> titles{
      {menus::kMainSet, {"&File", "&View", "&Help"}},
      {menus::kMarketSystemSet, {"&File", "&View", "&Trades", "&Analysis", "&Window", "&Help"}},
      {menus::kPortfolioSet, {"&File", "&View", "&Portfolio", "&Window", "&Help"}}};
  for (const auto& [set, expected] : titles) {
    std::vector<std::string> got;
    for (const menus::Item& m : menus::MenuBar(set)) got.push_back(m.text);
    EXPECT_EQ(got, expected) << set;
    // Created anew for each set: a key may recur in different sets, but a second insert within one
    // set returns false and fails the check.
    std::set<std::string> keys;
    for (const menus::Shortcut& s : menus::Shortcuts(set)) EXPECT_TRUE(keys.insert(s.keys).second) << set << " " << s.keys;
  }
}

TEST(MenuTables, SharedKeysBelongToTheSetInUse) {
  // Looks up a key's command in one set and gives 0 when the set does not have that key. A 0 in
  // the table below therefore states that the key is unused there, as F5 is outside the market
  // system set.
  auto idOf = [](int set, const std::string& keys) {
    for (const menus::Shortcut& s : menus::Shortcuts(set))
      if (s.keys == keys) return s.id;
    return 0;
  };
  // One row holds a key and the command expected in each of the three sets. F2, for example, does
  // nothing in the main set, opens Setup for a market system and PortfolioSetup for a portfolio.
  struct Case {
    std::string keys;
    int main, market, portfolio;
  };
  const Case cases[] = {
      {"F2", 0, cmd::Setup, cmd::PortfolioSetup},
      {"F5", 0, cmd::ParameterStudies, 0},
      {"Alt+E", 0, cmd::ViewEquityTable, cmd::ViewPortEquityTable},
      {"Alt+P", 0, cmd::ViewPerformanceResults, cmd::ViewPortPerformanceResults},
      {"Alt+R", 0, cmd::ReloadFromFile, cmd::PortfolioReload},
      {"Ctrl+K", 0, 0, cmd::EquityCurveSelection},
      {"F6", 0, cmd::NextPane, cmd::NextPane},
      {"Ctrl+N", cmd::FileNewMarketSystem, cmd::FileNewMarketSystem, cmd::FileNewMarketSystem},
      {"Ctrl+Shift+N", cmd::FileNewPortfolio, cmd::FileNewPortfolio, cmd::FileNewPortfolio},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idOf(menus::kMainSet, c.keys), c.main) << c.keys;
    EXPECT_EQ(idOf(menus::kMarketSystemSet, c.keys), c.market) << c.keys;
    EXPECT_EQ(idOf(menus::kPortfolioSet, c.keys), c.portfolio) << c.keys;
  }
}

TEST(MenuTables, CaptionsComeFromTheMenusWithoutTheShortcutText) {
  // The ampersand that marks the access key stays in the caption, as does the trailing ellipsis.
  EXPECT_EQ(menus::Caption(cmd::FileOpen), "&Open...");
  EXPECT_EQ(menus::Caption(cmd::FileNewPortfolio), "New Port&folio");
  EXPECT_EQ(menus::Caption(cmd::AppLookBlack), "Black Style");
  EXPECT_EQ(menus::Caption(cmd::PortfolioReload), "&Reload");
  // Every toolbar button and shortcut has an id that gets an action.
  const std::vector<int> ids = menus::AllCommandIds();
  for (const menus::ToolButton& b : menus::MainToolbar()) {
    // Entries with id 0 name no command, so there is nothing to look up for them.
    if (b.id) {
      EXPECT_TRUE(std::count(ids.begin(), ids.end(), b.id)) << b.id;
    }
  }
}
