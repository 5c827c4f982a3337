// Each operation on a document answers with the Change the document carries out: modified or
// not, which results no longer hold, whether the engine runs or the views only redraw, and
// whether the reload timer restarts. What the user then sees of the voided results is read from
// the commands (Monte Carlo Results, Optimization Results) and the report sections the export
// writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/documentstate.h"
#include "app/optimizewindowmodel.h"
#include "app/tradecommands.h"
#include "calc/portfoliofixture.h"
#include "charts/viewcommands.h"
#include "dialogs/dependrulesmodel.h"
#include "dialogs/portsetupmodel.h"
#include "dialogs/possizemodel.h"
#include "dialogs/setupsheetmodel.h"
#include "platform/commandids.h"
#include "platform/random.h"

// Found by the test macros beside Change, whose namespace it shares.
std::ostream& operator<<(std::ostream& os, const Change& c) {
  // The strings are picked by the numeric value of c.views, so they have to stand in the order of
  // the enumerators of ViewUpdate. A value above 4 would read past the end of the array.
  const char* views[] = {"none", "display options", "redraw", "own view", "recalculate"};
  return os << "{modified " << c.modified << ", stale {summary " << c.stale.summary << ", mc " << c.stale.monteCarlo
            << ", t-test " << c.stale.significance << ", runs " << c.stale.dependency << ", opt "
            << c.stale.optimisations << "}, views " << views[static_cast<int>(c.views)] << ", timer " << c.reloadTimer
            << "}";
}

namespace {

// What the user sees of the results after the change.
struct Shown {
  bool monteCarloResults = true;    // the Monte Carlo Results command is offered
  bool optimizationResults = true;  // the Optimization Results command is offered
  bool dependencyReport = true;     // the export writes the runs test
  bool significanceReport = true;   // the export writes the significance test
  bool summaryRebuilt = true;       // the summary pane builds the document's summary again
  // The defaulted comparison takes in new fields by itself. The printer below and the positional
  // lists of Shown values have to be extended by hand.
  bool operator==(const Shown&) const = default;
};

// This printer lives in the unnamed namespace together with Shown, so argument-dependent lookup
// finds it when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{mc " << s.monteCarloResults << ", opt " << s.optimizationResults << ", runs " << s.dependencyReport
            << ", t-test " << s.significanceReport << ", summary " << s.summaryRebuilt << "}";
}


// Every result computed and shown.
void MarkAllComputed(Analysis& a) {
  // Only the flags are set; no simulation or test runs here. The optimisation flags live elsewhere
  // in the two kinds of document, so each fixture sets its own.
  a.m_mcValid = 1;
  a.m_tTestDone = 1;
  a.m_dependencyDone = 1;
}

// The values are positional and all bool, so a swapped pair would compile. The runs test comes
// before the significance test, as in Shown. Two answers come from the command state, two from the
// analysis flags and the last from the document state.
Shown ShownOf(const ViewCommandState& commands, const Analysis& a, const DocumentState& state) {
  return {ViewCommandEnabled(cmd::MonteCarloResults, commands), ViewCommandEnabled(cmd::OptimizationResults, commands),
          a.m_dependencyDone != 0, a.m_tTestDone != 0, state.SummaryStale()};
}

// A default Change is the answer of an operation that left the document as it was. The range test
// also uses it with ASSERT_NE, to make sure a range was really taken.
constexpr Change kNothing{};
// A changed setting voids whatever was worked out under the old settings, but not the
// optimisations. That is why Optimization Results is still offered in the rows that expect this
// change.
constexpr Change kRules{.modified = true,
                        .stale = {.summary = true, .monteCarlo = true, .significance = true, .dependency = true},
                        .views = ViewUpdate::Recalculate};
// Other trades void the same results as changed rules and the optimisations as well, since those
// were found on the old trades.
constexpr Change kTrades{
    .modified = true,
    .stale = {.summary = true, .monteCarlo = true, .significance = true, .dependency = true, .optimisations = true},
    .views = ViewUpdate::Recalculate};
// A new order keeps the same set of trades, so the Monte Carlo and optimisation results stand.
// Only the summary, the significance test and the runs test go stale.
constexpr Change kOrder{.modified = true,
                        .stale = {.summary = true, .significance = true, .dependency = true},
                        .views = ViewUpdate::Recalculate};
// The chart format sheet's values after OK with the moving-average length `length` typed.
ChartFormatSheetModel FormatSheet(const MarketSystem& ms, int length) {
  // The sheet starts from a default format and a fixed title, not from the document's own. Only
  // the moving-average length comes from the system, so that is the one value the two Format Chart
  // rows differ in.
  ChartFormatSheetModel values;
  values.Load(QVX2ChartFormat{}, "Equity Curve", ms.m_analysis.m_maLength, 15);
  // The typed length goes in after Load, which was handed the current one, and it goes in as text
  // because that is what the sheet takes from the user.
  values.setMovingAverageLengthText(std::to_string(length));
  return values;
}

// The last field runs the other way from the first four: true there means the summary is stale.
// With nothing left to show it is therefore true, and in kAllShown it is false.
constexpr Shown kNoneShown{false, false, false, false, true};
constexpr Shown kAllShown{true, true, true, true, false};

// Twelve trades under fixed units, every result computed and the summary shown.
struct MarketSystemDoc {
  // The body brings the document to the state kAllShown describes, so any difference a test sees
  // afterwards comes from the operation it ran.
  MarketSystemDoc() {
    std::vector<Trade> trades;
    // Trades 0, 3, 6 and 9 get -50 and the other eight get 80, which sums to 440. Wins and losses
    // are both present and the net profit is not zero, which a later test asserts.
    for (int k = 0; k < 12; ++k) trades.push_back(calctest::PlTrade(k % 3 == 0 ? -50.0 : 80.0));
    calctest::Load(system, trades);
    // Account and sizing method have to be in place before the pass, which works out the figures
    // from them.
    system.m_analysis.m_startingEquity = 10000;
    system.m_analysis.m_sizingMethod = kSizingFixedUnits;
    calctest::Pass(system);
    MarkAllComputed(system.m_analysis);
    // Optimisation results are kept per sizing method, so the entry marked valid has to be that of
    // the method chosen above.
    system.m_analysis.m_optimData[kSizingFixedUnits].m_valid = 1;
    // Called last, so the document starts with a summary that is not stale and a later true can
    // only come from the operation.
    state.SummaryShown();
  }
  Shown shown() const { return ShownOf(CommandStateOf(system), system.m_analysis, state); }

  MarketSystem system;
  QVX2ChartFormat format;
  // The state works on the system and the format through this pair, so it has to be declared after
  // both: members are built in the order of their declaration.
  MarketSystemState state{system, format};
};

// Deriving from the document puts system, format and state directly in the scope of each test
// body. Tests that go through a table build a fresh document for each row instead.
class MarketSystemStateTest : public ::testing::Test, protected MarketSystemDoc {};

// `count` trades another program appended, filed after the document's last trade as a save joins
// them; the range is left as it was, for the document to decide.
void JoinAppendedTrades(MarketSystem& ms, int count) {
  Sequence& seq = ms.m_sequence;
  // Read before the resize, because it is both the first free slot and the base of the new count.
  // With twelve trades and two appended, slots 12 and 13 are filled and the count becomes 14.
  const int before = seq.m_tradeCount;
  // The room has to exist before the slots are written through Edit, since the loop below indexes
  // up to before + count - 1.
  seq.Resize(1, 1, before + count);
  TradeVector& slots = seq.m_trades.Edit();
  for (int k = 0; k < count; ++k) slots[static_cast<std::size_t>(before + k)] = calctest::PlTrade(60.0);
  seq.m_tradeCount = before + count;
}

}  // namespace

// Each row checks two things: the Change the operation returns, and what the user sees afterwards.
// The second catches an operation that names a result as stale but leaves its flag standing, or
// the other way round.
TEST_F(MarketSystemStateTest, EachOperationSaysWhatChangedAndVoidsOnlyThat) {
  // The values are read from the document itself, so handing them back unedited must count as no
  // change. The Setup rows edit one thing each on top of this.
  const auto untouchedSetup = [](const MarketSystem& ms) { return SetupValues::From(ms, 0); };
  // What remains after a change of rules: Monte Carlo, runs test and significance test are gone,
  // the optimisation results stay, and the summary has to be rebuilt.
  const Shown rulesShown{false, true, false, false, true};
  const struct Case {
    const char* name;
    std::function<Change(MarketSystemState&, MarketSystem&)> operation;
    Change change;
    Shown shown;
  } cases[] = {
      {"Setup with nothing changed", [&](auto& s, auto& ms) { return s.ApplySetup(untouchedSetup(ms)); }, kNothing,
       kAllShown},
      {"Setup with a new starting equity",
       [&](auto& s, auto& ms) {
         SetupValues r = untouchedSetup(ms);
         // The fixture starts with 10000, so this is a real change and every result that rests on
         // the account goes.
         r.analysis.m_startingEquity = 25000;
         return s.ApplySetup(r);
       },
       kRules, rulesShown},
      {"Setup with another display locale",
       [&](auto& s, auto& ms) {
         SetupValues r = untouchedSetup(ms);
         // A locale changes how figures are written, not the figures. The views therefore have to
         // be brought up to date while no result goes stale.
         r.lcid = 0x0407;
         return s.ApplySetup(r);
       },
       {.modified = true, .views = ViewUpdate::Recalculate}, kAllShown},
      {"Setup with automatic reload switched on",
       [&](auto& s, auto& ms) {
         SetupValues r = untouchedSetup(ms);
         // Switching the reload on concerns only the timer, so the expected change asks for no
         // view update and voids nothing.
         r.autoReload = 1;
         r.reload = SplitReloadInterval(1.0 / 24);
         return s.ApplySetup(r);
       },
       {.modified = true, .reloadTimer = true}, kAllShown},
      {"Position Sizing", [](auto& s, auto& ms) {
         PosSizeMethodModel method;
         // Nothing is edited after Load, yet the full rules change is expected. Unlike Setup, OK
         // on this sheet is not compared with the current values first; the Dependency Rules row
         // below expects the same.
         method.Load(ms);
         return s.ApplySizing(method, CrossoverSettings::From(ms.m_analysis, 1));
       },
       kRules, rulesShown},
      {"Dependency Rules", [](auto& s, auto& ms) { return s.ApplyDependencyRules(DependFields::From(ms.m_analysis)); },
       kRules, rulesShown},
      {"Format Chart without a new moving-average length",
       [](auto& s, auto& ms) { return s.ChartFormatted(FormatSheet(ms, ms.m_analysis.m_maLength)); },
       {.modified = true, .stale = {.summary = true}, .views = ViewUpdate::Redraw}, {true, true, true, true, true}},
      {"Format Chart with a new moving-average length",
       [](auto& s, auto& ms) { return s.ChartFormatted(FormatSheet(ms, ms.m_analysis.m_maLength + 5)); },
       {.modified = true, .stale = {.summary = true}, .views = ViewUpdate::Recalculate}, {true, true, true, true, true}},
      {"the split line dragged", [](auto& s, auto&) { return s.SplitLineMoved(); },
       {.modified = true, .views = ViewUpdate::OwnView}, kAllShown},
      {"a chart falling back from a log scale", [](auto& s, auto&) { return s.ChartFellBack(); },
       {.modified = true, .views = ViewUpdate::Recalculate}, kAllShown},
      {"a toolbar chart choice", [](auto& s, auto&) { return s.DisplayChosen(DisplayChoice::Scale, kScaleLogarithmic); },
       {.modified = true, .views = ViewUpdate::DisplayOptions}, kAllShown},
      {"Recalculate over trades 2 to 9", [](auto& s, auto&) { return s.SetTradeRange(2, 9); }, kRules, rulesShown},
      {"Recalculate over numbers beyond the trades", [](auto& s, auto&) { return s.SetTradeRange(20, 30); }, kNothing,
       kAllShown},
      {"Edit/Add Trades", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::Edited); }, kTrades, kNoneShown},
      {"Import", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::Imported); }, kTrades, kNoneShown},
      {"Reload", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::Reloaded); }, kTrades, kNoneShown},
      {"Create Trades", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::Generated); }, kTrades, kNoneShown},
      {"a save that joined trades another program appended",
       [](auto& s, auto& ms) {
         // The snapshot has to be taken before the trades are joined, since TradesJoined judges by
         // the difference. The next row passes a snapshot of an unchanged document and gets no
         // change.
         const MarketSystemState::TradesBeforeJoin before = s.BeforeJoin();
         JoinAppendedTrades(ms, 2);
         return s.TradesJoined(before);
       },
       kTrades, kNoneShown},
      {"a save that joined nothing", [](auto& s, auto&) { return s.TradesJoined(s.BeforeJoin()); }, kNothing,
       kAllShown},
      {"a trade file opened into a new document", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::Opened); },
       {.stale = kTrades.stale, .views = ViewUpdate::Recalculate}, kNoneShown},
      {"Data Source naming another file, no trades read",
       [](auto& s, auto&) { return s.TradesChanged(TradeEdit::LinkChanged); },
       {.modified = true, .stale = {.summary = true}}, {true, true, true, true, true}},
      {"Trade Risks under fixed units", [](auto& s, auto&) { return s.TradesChanged(TradeEdit::RisksChanged); },
       {.modified = true, .stale = {.summary = true}, .views = ViewUpdate::Recalculate},
       {true, true, true, true, true}},
      {"Trade Risks under fixed risk",
       [](auto& s, auto& ms) {
         // The fixture uses fixed units, where the trade risks do not enter the sizes and only the
         // summary goes stale. Under fixed risk they decide the sizes, so the same edit counts as
         // a change of rules.
         ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
         // The entry of the new method is marked valid first, so that the command missing
         // afterwards is the operation's doing. The returned change does not name the
         // optimisations as stale, so only the Shown value covers this.
         ms.m_analysis.m_optimData[kSizingFixedRisk].m_valid = 1;
         return s.TradesChanged(TradeEdit::RisksChanged);
       },
       kRules, {false, false, false, false, true}},
      {"Randomize Trade Order", [](auto& s, auto&) {
         // A fixed seed gives the same shuffle on every run.
         platform::RandomSource rng(5);
         return s.RandomizeOrder(rng);
       },
       kOrder, {true, true, false, false, true}},
      {"Restore Original Order", [](auto& s, auto&) { return s.RestoreOrder(); }, kOrder,
       {true, true, false, false, true}},
      {"Monte Carlo Analysis", [](auto& s, auto&) { return s.MonteCarloRun(); }, {.modified = true}, kAllShown},
      {"Monte Carlo Analysis cancelled", [](auto& s, auto&) { return s.MonteCarloCancelled(); },
       {.modified = false, .stale = {}, .views = ViewUpdate::Redraw, .reloadTimer = false}, kAllShown},
      {"Monte Carlo Results putting the bands on the chart",
       [](auto& s, auto&) { return s.CurveModeSet(kCurveMonteCarloBands); },
       {.modified = true, .views = ViewUpdate::Recalculate}, kAllShown},
      {"the optimiser keeping its best value", [](auto& s, auto&) { return s.SizingOptimised(); },
       {.modified = true, .stale = {.summary = true, .monteCarlo = true}}, {false, true, true, true, true}},
      {"an optimisation window starting a run",
       [](auto& s, auto&) { return s.ApplyOptimizeSettings({.objective = 3, .overWindows = 1, .windowLength = 5}); },
       kNothing, kAllShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Operations change the document, so each row gets its own and the order of the rows does not
    // matter.
    auto doc = std::make_unique<MarketSystemDoc>();
    // The operation runs inside this expectation, so the look at the shown results has to follow
    // it. EXPECT instead of ASSERT lets the remaining rows run after a failure.
    EXPECT_EQ(c.operation(doc->state, doc->system), c.change);
    EXPECT_EQ(doc->shown(), c.shown);
  }
}

// The settings go in through the state and are read back from the analysis, where the next run
// would find them. The table above covers that this does not mark the document modified.
TEST_F(MarketSystemStateTest, AnOptimisationRunsSettingsAreKeptWithSlidingWindowsWithinTheTrades) {
  // A window of 50 is longer than the twelve trades, so it has to be cut to 12; the other values
  // must come back as given.
  state.ApplyOptimizeSettings({.objective = 3, .limitDrawdown = 1, .maxDrawdown = 40, .overWindows = 1,
                               .windowLength = 50, .useMonteCarlo = 1, .exhaustive = 1});
  const OptimizeSettings kept = OptimizeSettingsFrom(system.m_analysis);
  EXPECT_EQ(kept.objective, 3);
  EXPECT_EQ(kept.limitDrawdown, 1);
  EXPECT_EQ(kept.maxDrawdown, 40);
  EXPECT_EQ(kept.overWindows, 1);
  EXPECT_EQ(kept.windowLength, 12);  // the document's twelve trades
  EXPECT_EQ(kept.useMonteCarlo, 1);
  EXPECT_EQ(kept.exhaustive, 1);
}

// A range that reached the last trade takes in the trades a save joined after it, as it takes in
// trades added in the trade list; any other range stays where the user put it. Ranges are given
// as the chart toolbar shows them.
TEST_F(MarketSystemStateTest, TradesJoinedOnASaveJoinARangeThatReachedTheLastTrade) {
  const struct Case {
    int first, last;          // the range before the save, of the twelve trades
    int firstAfter, lastAfter;  // after three trades joined
  } cases[] = {{1, 12, 1, 15}, {4, 12, 4, 15}, {2, 9, 2, 9}, {1, 11, 1, 11}};
  // For the range 4 to 12 the last trade is reached, so it grows to 4 to 15. The range 1 to 11
  // stops one short of the end, the nearest case that must stay as it is.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.first << " to " << c.last);
    MarketSystemDoc doc;
    // Asking for a range counts as a change even for 1 to 12, which covers all twelve trades.
    // ASSERT stops the test here if the range was refused, as the checks below would mean nothing.
    ASSERT_NE(doc.state.SetTradeRange(c.first, c.last), kNothing);
    // Taken after the range is set and before the join, so it holds the range the user chose
    // against the old count of twelve.
    const MarketSystemState::TradesBeforeJoin before = doc.state.BeforeJoin();
    JoinAppendedTrades(doc.system, 3);
    EXPECT_EQ(doc.state.TradesJoined(before), kTrades);
    const Sequence& seq = doc.system.m_sequence;
    // The sequence counts trades from 0 and the toolbar from 1, hence the added one.
    EXPECT_EQ(seq.m_firstTrade + 1, c.firstAfter);
    EXPECT_EQ(seq.m_lastTrade + 1, c.lastAfter);
    EXPECT_EQ(seq.m_orderLength, c.lastAfter - c.firstAfter + 1);
    // ASSERT guards the loop below, which indexes m_order up to m_orderLength. For the range 4 to
    // 15 the order has twelve entries running from 3 to 14, the last three being the joined
    // trades.
    ASSERT_EQ(seq.m_order.size(), static_cast<std::size_t>(seq.m_orderLength));
    // The joined trades follow in the order of the file.
    for (int p = 0; p < seq.m_orderLength; ++p) EXPECT_EQ(seq.m_order[static_cast<std::size_t>(p)], seq.m_firstTrade + p);
  }
}

// Bands belong to a Monte Carlo result, so they cannot stay on the chart once the trades behind it
// are gone.
TEST_F(MarketSystemStateTest, ClearAllTradesTakesTheBandsOffTheChart) {
  format.m_nCurveMode = kCurveMonteCarloBands;
  ClearAllTrades(system);
  // ClearAllTrades is handed only the system and cannot reach the format. It is this call that
  // puts the curve mode back, so it has to follow the clearing.
  EXPECT_EQ(state.TradesChanged(TradeEdit::Cleared), kTrades);
  EXPECT_EQ(format.m_nCurveMode, kCurveCurrentSequence);
  EXPECT_EQ(shown(), kNoneShown);
}

// Three choices are made on one document and checked together at the end, so a choice that
// overwrote another's field would show. None of them voids a result.
TEST_F(MarketSystemStateTest, AToolbarChoiceIsKeptInTheChartFormat) {
  state.DisplayChosen(DisplayChoice::Scale, kScaleLogarithmic);
  state.DisplayChosen(DisplayChoice::PlotBy, kPlotByDay);
  state.DisplayChosen(DisplayChoice::CurveMode, kCurveMonteCarloBands);
  EXPECT_EQ(format.m_nScale, kScaleLogarithmic);
  EXPECT_EQ(format.m_nPlotBy, kPlotByDay);
  EXPECT_EQ(format.m_nCurveMode, kCurveMonteCarloBands);
  EXPECT_EQ(shown(), kAllShown);
}

TEST_F(MarketSystemStateTest, FormatChartKeepsWhatTheSheetChose) {
  ChartFormatSheetModel values;
  // Loaded from the document's own format and title, so the edits below are the only differences
  // the sheet hands back.
  values.Load(format, state.ShownChartTitle(), system.m_analysis.m_maLength, 15);
  values.fonts.m_strTitle = "Breakout, 2 contracts";
  values.fonts.m_bGrid = 0;
  values.setMovingAverageLengthText("12");
  state.ChartFormatted(values);
  EXPECT_EQ(state.ShownChartTitle(), "Breakout, 2 contracts");
  // The test never sets this field itself: a title typed in the sheet has to leave automatic
  // titling off.
  EXPECT_EQ(format.m_bAutoTitle, 0);
  EXPECT_EQ(format.m_bGrid, 0);
  EXPECT_EQ(system.m_analysis.m_maLength, 12);
}

// The stale flag of the summary stays until SummaryShown is called, and the timer flag until it is
// taken. Both are therefore questions with state behind them, and the order of the calls matters
// here.
TEST_F(MarketSystemStateTest, TheSummaryStaysStaleUntilShownAndTheTimerRestartsOnce) {
  state.TradesChanged(TradeEdit::Edited);
  EXPECT_TRUE(state.SummaryStale());
  state.SummaryShown();
  EXPECT_FALSE(state.SummaryStale());

  // Reloading switched on, then a new interval while it stays on, then off: the timer takes
  // each change once.
  SetupValues r = SetupValues::From(system, 0);
  r.autoReload = 1;
  r.reload = SplitReloadInterval(1.0 / 24);
  EXPECT_TRUE(state.ApplySetup(r).reloadTimer);
  EXPECT_TRUE(state.TakeReloadTimerChanged());
  // The same values applied a second time are no change, so the timer is left running.
  EXPECT_FALSE(state.ApplySetup(r).reloadTimer);
  r.reload = SplitReloadInterval(2.0 / 24);
  EXPECT_TRUE(state.ApplySetup(r).reloadTimer);
  EXPECT_TRUE(state.TakeReloadTimerChanged());
  // Taking the flag clears it, so a second look finds nothing until the next change.
  EXPECT_FALSE(state.TakeReloadTimerChanged());
  r.autoReload = 0;
  EXPECT_TRUE(state.ApplySetup(r).reloadTimer);
}

// Sheets copy their values when they open, and results may be worked out before OK. These checks
// make sure that OK writes back the settings and never an old copy of the results.
TEST_F(MarketSystemStateTest, SheetValuesCarrySettingsOnlyAndLeaveTheResultsToTheRules) {
  Analysis& a = system.m_analysis;
  // Any distinct numbers will do, as they only have to come through unchanged when the results are
  // compared as a whole.
  a.m_mcNetProfit = 1234.5;
  a.m_mcLevels[3] = 80;
  a.m_mcFallProbability = 12;
  a.m_tTestHalfWidth = 3.5;
  ASSERT_NE(a.m_statsAll.m_netProfit, 0);
  // Figures worked out while a sheet is open (a reload, say) stay: OK hands back settings only.
  const auto workedOutWhileOpen = [&] {
    // One engine figure and one Monte Carlo figure move after the sheet took its copy. Had the
    // sheet carried results, applying it would put the old figures back and the comparison would
    // fail.
    a.m_statsAll.m_netProfit += 100;
    a.m_mcNetProfit += 1;
  };
  const auto voided = [](AnalysisResults r) {
    // Works on a copy and clears the three flags only. Comparing with it proves both that the
    // flags went and that every figure stayed.
    r.m_mcValid = r.m_tTestDone = r.m_dependencyDone = 0;
    return r;
  };

  // Analysis Setup: a new locale keeps every result; a new starting account voids the flags of
  // those the rules name, and no figure.
  SetupValues setup = SetupValues::From(system, 0);
  workedOutWhileOpen();
  // Picks whichever of the two locales is not in use, so the sheet hands back a real change
  // whatever the current one is.
  setup.lcid = system.m_info.displayLcid == 0x0407 ? 0x0409 : 0x0407;
  // Taken after the figures moved and just before OK, so it holds what must survive.
  AnalysisResults before = a.results();
  state.ApplySetup(setup);
  EXPECT_TRUE(a.results() == before);
  // Read again from the document, since the first copy still has the figures and locale of an
  // earlier moment.
  setup = SetupValues::From(system, 0);
  workedOutWhileOpen();
  setup.analysis.m_startingEquity = 25000;
  before = a.results();
  state.ApplySetup(setup);
  EXPECT_EQ(a.m_startingEquity, 25000);
  // The figures are still those of the old account. Applying the setup only answers that a
  // recalculation is due; running the engine is left to the document that carries out the Change.
  EXPECT_TRUE(a.results() == voided(before));

  // Position Sizing, its method page opened.
  MarkAllComputed(a);
  PosSizeValues sizing = PosSizeValues::From(system, 0, 0);
  workedOutWhileOpen();
  sizing.method.opened = true;
  // The page selects by position in its list, so the method's number has to be turned into a list
  // position first.
  sizing.method.Select(MethodListPosition(kSizingFixedRisk), PosSizeMethodModel::kUser);
  before = a.results();
  state.ApplySizing(sizing.method, sizing.crossover);
  EXPECT_EQ(a.m_sizingMethod, kSizingFixedRisk);
  EXPECT_TRUE(a.results() == voided(before));
}

namespace {

// Two members of three dated trades each, every result computed and the summary shown.
struct PortfolioDoc {
  // The portfolio has its equity worked out before the flags are set, and the summary is marked
  // shown last, as in the market-system fixture.
  PortfolioDoc() {
    using porttest::Day;
    porttest::Build(portfolio, {{{Day(100, 1, 3), Day(-40, 4, 6), Day(70, 7, 9)}, true},
                                {{Day(-20, 2, 5), Day(90, 6, 8), Day(30, 9, 11)}, true}});
    int missing = 0;
    portfolio.CalcEquity(missing);
    MarkAllComputed(portfolio.m_combined.m_analysis);
    // A portfolio has one set of optimisation data of its own, not one per sizing method. It is
    // marked valid so that the kAllShown rows can expect the command.
    portfolio.m_optData.m_valid = 1;
    portfolio.m_memberMethod[0] = kSizingFixedRatio;
    state.SummaryShown();
  }
  Shown shown() const {
    // The results of a portfolio belong to its combined system, so the flags are read from there
    // and not from the members.
    return ShownOf(CommandStateOf(portfolio, portfolio.m_combined), portfolio.m_combined.m_analysis, state);
  }

  Portfolio portfolio;
  PortChartFormat format;
  PortfolioState state{portfolio, format};
};

class PortfolioStateTest : public ::testing::Test, protected PortfolioDoc {};

}  // namespace

// The rules are those of a market system with one difference worth knowing: a reload of the
// members counts as a change of rules, not of trades, so the optimisation results stay.
TEST_F(PortfolioStateTest, EachOperationSaysWhatChangedAndVoidsOnlyThat) {
  const Shown rulesShown{false, true, false, false, true};
  const struct Case {
    const char* name;
    std::function<Change(PortfolioState&, Portfolio&)> operation;
    Change change;
    Shown shown;
  } cases[] = {
      {"Setup with nothing changed",
       [](auto& s, auto& p) {
         PortSetupValues r;
         // Settings and locale both come from the combined system, so applying them unedited must
         // change nothing.
         r.settings = PortSetupSettings::From(p.m_combined.m_analysis, p.m_combined.m_info.displayLcid);
         return s.ApplySetup(r);
       },
       kNothing, kAllShown},
      {"Setup with a new starting equity",
       [](auto& s, auto& p) {
         PortSetupValues r;
         r.settings = PortSetupSettings::From(p.m_combined.m_analysis, p.m_combined.m_info.displayLcid);
         r.settings.startingEquity = 250000;
         return s.ApplySetup(r);
       },
       kRules, rulesShown},
      {"Position Sizing",
       [](auto& s, auto& p) { return s.ApplySizing(CrossoverSettings::From(p.m_combined.m_analysis, 0), true); },
       kRules, rulesShown},
      {"Dependency Rules",
       [](auto& s, auto& p) { return s.ApplyDependencyRules(DependFields::From(p.m_combined.m_analysis)); }, kRules,
       rulesShown},
      {"Equity Curve Selection", [](auto& s, auto&) { return s.CurvesSelected(EqCurveSelectModel{}); },
       {.modified = true, .stale = {.summary = true}, .views = ViewUpdate::OwnView}, {true, true, true, true, true}},
      {"Reload of the members", [](auto& s, auto&) { return s.MembersReloaded(); }, kRules, rulesShown},
      {"Recalculate over trades 2 to 5", [](auto& s, auto&) { return s.SetTradeRange(2, 5); }, kRules, rulesShown},
      {"Recalculate over numbers beyond the trades", [](auto& s, auto&) { return s.SetTradeRange(40, 50); },
       kNothing, kAllShown},
      {"Randomize Trade Order", [](auto& s, auto&) {
         platform::RandomSource rng(5);
         return s.RandomizeOrder(rng);
       },
       kOrder, {true, true, false, false, true}},
      {"the optimiser keeping its best value", [](auto& s, auto&) { return s.SizingOptimised(); },
       {.modified = true, .stale = {.summary = true, .monteCarlo = true}}, {false, true, true, true, true}},
      {"an optimisation window starting a run",
       [](auto& s, auto&) { return s.ApplyOptimizeSettings({.objective = 3, .startPoint = 1}); }, kNothing,
       kAllShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = std::make_unique<PortfolioDoc>();
    EXPECT_EQ(c.operation(doc->state, doc->portfolio), c.change);
    EXPECT_EQ(doc->shown(), c.shown);
  }
}

// The two values end up in different places: the moving-average choice in the chart format, the
// member switch in the portfolio.
TEST_F(PortfolioStateTest, PositionSizingKeepsTheMovingAverageChoiceAndTheMemberSwitch) {
  CrossoverSettings crossover = CrossoverSettings::From(portfolio.m_combined.m_analysis, 1);
  state.ApplySizing(crossover, true);
  EXPECT_EQ(format.m_bMovingAverage, 1);
  EXPECT_EQ(portfolio.m_ignoreMemberCrossover, 1);
  // The second call turns both off again, so neither check can pass merely because of a starting
  // value.
  state.ApplySizing(CrossoverSettings::From(portfolio.m_combined.m_analysis, 0), false);
  EXPECT_EQ(format.m_bMovingAverage, 0);
  EXPECT_EQ(portfolio.m_ignoreMemberCrossover, 0);
}
