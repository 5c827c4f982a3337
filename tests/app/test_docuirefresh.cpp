// What a document-UI refresh rebuilds as documents become active, turn stale or busy.
#include <gtest/gtest.h>

#include "app/docuirefresh.h"

namespace {

using namespace docuirefresh;

TEST(DocUiRefresh, RebuildsOnlyWhatAnotherDocumentOrAStaleOneNeeds) {
  const int a = 0, b = 0, p = 0;  // three documents, told apart by address
  RefreshState state;
  struct Step {
    const char* what;
    Kind kind;
    const void* doc;
    bool busy;
    bool stale;
    Steps expected;
  };
  const Steps full{true, true, true, true, true, true};
  const Steps summaryOnly{true, true, true, true, false, false};
  const Steps nothing{true, true, true, false, false, false};
  const Steps busy{false, false, false, false, false, false};
  const Step steps[] = {
      {"first market system", Kind::MarketSystem, &a, false, false, full},
      {"same, unchanged", Kind::MarketSystem, &a, false, false, nothing},
      {"same, stale", Kind::MarketSystem, &a, false, true, full},
      {"another market system", Kind::MarketSystem, &b, false, false, full},
      {"back to the first", Kind::MarketSystem, &a, false, false, full},
      {"a portfolio", Kind::Portfolio, &p, false, false, full},
      // the pane showed the portfolio: rebuilt, but the equity table is not stale
      {"back to the market system", Kind::MarketSystem, &a, false, false, summaryOnly},
      {"busy other document", Kind::MarketSystem, &b, true, false, busy},
      // the optimisation was cancelled: no stale flag, yet the pane still shows a
      {"after the cancel", Kind::MarketSystem, &b, false, false, full},
  };
  for (const Step& s : steps) EXPECT_EQ(Refresh(state, s.kind, s.doc, s.busy, s.stale), s.expected) << s.what;
}

TEST(DocUiRefresh, AClosedDocumentIsForgotten) {
  RefreshState state;
  int doc = 0;
  Refresh(state, Kind::Portfolio, &doc, false, false);
  state.forget(&doc);
  // A new document at the same address is another document.
  EXPECT_TRUE(Refresh(state, Kind::Portfolio, &doc, false, false).refreshEquityTable);
}

}  // namespace
