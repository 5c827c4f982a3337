// When the summary pane's menu items are enabled and when its double clicks toggle the results
// window.
#include <gtest/gtest.h>

#include "app/summarypanemodel.h"

namespace {

using namespace summarypane;

TEST(SummaryPaneRules, MenuAndDoubleClickFollowBusyTradesAndOpenWindow) {
  struct Case {
    ActiveDocument doc;
    MenuState menu;
    bool toggles;
  };
  const Case cases[] = {
      // no document: the menu as the resource has it, double clicks do nothing
      {{false, false, false, false}, {true, false, true}, false},
      {{true, false, true, false}, {true, false, true}, true},
      {{true, false, true, true}, {true, true, true}, true},
      // an optimisation runs: Copy off, the window can only be closed
      {{true, true, true, false}, {false, false, false}, false},
      {{true, true, true, true}, {true, true, false}, true},
      // no trade in the selected range
      {{true, false, false, false}, {false, false, false}, false},
      {{true, false, false, true}, {true, true, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.doc.exists << c.doc.busy << c.doc.hasTrades << c.doc.resultsOpen);
    EXPECT_EQ(ContextMenuState(c.doc), c.menu);
    EXPECT_EQ(MayToggleResults(c.doc), c.toggles);
  }
}

}  // namespace
