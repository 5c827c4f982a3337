// The rules of the analysis setup, position-sizing and dependency-rule dialogs, without widgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>
#include <limits>

#include "calc/calcfixture.h"
#include "dialogs/dependrulesmodel.h"
#include "dialogs/paramstudies.h"
#include "dialogs/possizemodel.h"
#include "dialogs/setupsheetmodel.h"
#include "dialogs/testoptions.h"
#include "dialogs/tradestatistics.h"
#include "platform/fieldrange.h"

using namespace calctest;

// What each typed field of the settings dialogs accepts, and the message that refuses the rest.
// The Options page of "Analysis Setup" and the Settings page of "Portfolio Setup" take theirs
// from one table, so the twins show the same message for the same field.
TEST(DialogFieldRanges, BoundsAndMessages) {
  const std::string atLeastOne = "Enter an integer between 1 and 2147483647.";
  const std::string upTo100000 = "Enter an integer between 0 and 100000.";
  // The messages are written out in full instead of being built from the bounds, so a changed
  // bound or wording shows up here as a difference in text.
  struct IntCase {
    const char* field;
    platform::IntRange range;
    std::string message;
    std::int32_t lowest, highest;
  } ints[] = {
      {"Monte Carlo samples", TestOptionRanges::kSamples, atLeastOne, 1, 2147483647},
      {"fall and rise test trades", TestOptionRanges::kTestTrades, upTo100000, 0, 100000},
      {"runs window", TestOptionRanges::kRunsWindow, upTo100000, 0, 100000},
      {"significance rules", TestOptionRanges::kRules, upTo100000, 0, 100000},
      {"reload hours, minutes, seconds", ReloadParts::kPartRange, "Enter an integer between 0 and 2147483647.", 0,
       2147483647},
      {"default size, limit, minimum and fixed sizes", SetupSheetModel::kAtLeastOne, atLeastOne, 1, 2147483647},
      {"dependency rule counts", DependFields::kCountRange, upTo100000, 0, 100000},
      {"moving average length", CrossoverSettings::kLengthRange, upTo100000, 0, 100000},
      {"trades to create", MakeTradesValues::kNumberOfTradesRange, "Enter an integer between 1 and 999999.", 1,
       999999},
      {"units per created trade", MakeTradesValues::kUnitsPerTradeRange, "Enter an integer between 1 and 1000000.", 1,
       1000000},
      {"parameter study points", ParamStudySettings::kPointsRange, "Enter an integer between 0 and 10000.", 0, 10000},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.range.Message(), c.message);
    EXPECT_TRUE(c.range.Accepts(c.lowest));
    EXPECT_TRUE(c.range.Accepts(c.highest));
    // The neighbour outside the range is tried only where it exists: 2147483647 + 1 would overflow
    // a signed 32-bit integer, which is undefined behaviour, so rows that end there skip the upper
    // probe.
    if (c.lowest > std::numeric_limits<std::int32_t>::min()) { EXPECT_FALSE(c.range.Accepts(c.lowest - 1)); }
    if (c.highest < std::numeric_limits<std::int32_t>::max()) { EXPECT_FALSE(c.range.Accepts(c.highest + 1)); }
  }
  struct NumberCase {
    const char* field;
    platform::NumberRange range;
    std::string message;
    double lowest, highest;
  } numbers[] = {
      {"fall and rise test percent", TestOptionRanges::kTestPercent, "Enter a number between 0 and 1000.", 0, 1000},
      {"crossover increase percent", CrossoverSettings::kIncreasePercentRange, "Enter a number between 0 and 10000.",
       0, 10000},
      {"crossover decrease percent", CrossoverSettings::kDecreasePercentRange, "Enter a number between 0 and 100.", 0,
       100},
      {"percent winners of created trades", MakeTradesValues::kPercentWinnersRange,
       "Enter a number between 0 and 100.", 0, 100},
      {"trade risk deviations", TradeRisksModel::kDeviationsRange, "Enter a number between 0 and 999.", 0, 999},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.range.Message(), c.message);
    EXPECT_TRUE(c.range.Accepts(c.lowest));
    EXPECT_TRUE(c.range.Accepts(c.highest));
    // nextafter gives the closest double outside the bound. Both bounds are thus shown to be
    // inclusive and applied without tolerance: 100 is accepted, and the very next double above it
    // is not.
    EXPECT_FALSE(c.range.Accepts(std::nextafter(c.lowest, -1.0)));
    EXPECT_FALSE(c.range.Accepts(std::nextafter(c.highest, 1e300)));
  }
}

TEST(DialogFieldRanges, NumberBoundsReadBackExactly) {
  // Fifteen digits where they give the bound back, seventeen where they do not, so a message
  // never names a bound other than the one applied.
  const std::tuple<double, std::string> cases[] = {
      {0, "0"}, {1000, "1000"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {1e20, "1e+20"}, {0.1 + 0.2, "0.30000000000000004"}};
  // 0.1 + 0.2 printed with fifteen digits is 0.3, which reads back as a different double, so the
  // seventeen-digit form is expected. 0.5 and 1e20 survive the short form and keep it.
  for (const auto& [value, text] : cases) EXPECT_EQ(platform::DialogNumberText(value), text) << value;
  EXPECT_EQ((platform::NumberRange{0.1 + 0.2, 1}.Message()), "Enter a number between 0.30000000000000004 and 1.");
}

// The interval is rounded to whole seconds before it is split. 59.9996 seconds therefore become
// one minute and no seconds, not sixty seconds, and 3661 seconds become 1:01:01. A negative
// interval keeps its sign, so -0.25 days give -6 hours.
TEST(SetupSheetModel, SplitsReloadIntervalsOnWholeSeconds) {
  struct Case {
    double days;
    ReloadParts parts;
  } cases[] = {
      {1.5, {36, 0, 0}},
      {59.9996 / 86400, {0, 1, 0}},
      {0, {0, 0, 0}},
      {-0.25, {-6, 0, 0}},
      {(3600.0 + 61) / 86400, {1, 1, 1}},
      // Beyond 32 bits of seconds, still exact in hours.
      {100000.0, {2400000, 0, 0}},
      // What does not fit is shown as nothing rather than converted.
      {1e12, {0, 0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0}},
      {std::numeric_limits<double>::infinity(), {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitReloadInterval(c.days), c.parts) << c.days;
}

TEST(SetupSheetModel, ReadsTypedNumbersAndShowsMarginAndLeverage) {
  struct Text {
    const char* text;
    double value;
  } texts[] = {{"75", 75}, {"99.5 %", 99.5}, {"abc", 0}, {"", 0}, {" -40", -40}, {"1e2x", 100}, {"inf", 0}};
  // Only the number at the start of the text counts, after leading spaces, and what follows is
  // ignored: "99.5 %" gives 99.5 and "1e2x" gives 100. Text without a leading number gives 0, and
  // so does "inf", which keeps infinity out of the settings.
  for (const Text& t : texts) EXPECT_EQ(LeadingNumber(t.text), t.value) << t.text;

  struct Margin {
    double percent;
    const char* leverage;
  } margins[] = {{0, "NA"}, {-5, "NA"}, {50, "2.00:1"}, {100, "1.00:1"}, {30, "3.33:1"}};
  // Leverage is 100 divided by the percent with two decimals, so 30 gives 3.33:1. Zero and
  // negative percents have no leverage and show "NA" instead of a division by zero.
  for (const Margin& m : margins) EXPECT_EQ(LeverageText(m.percent), m.leverage) << m.percent;

  SetupSheetModel m;
  Analysis a;
  a.m_stockMarginPct = 75;
  a.m_mcConfidence = 99.5;
  m.Load(a, 0, 0, 0x409);
  EXPECT_EQ(m.MarginShown(), "75.0");
  EXPECT_EQ(m.ConfidenceShown(), "99.50");
  EXPECT_EQ(m.CurrencyCaption("Starting account size ("), "Starting account size ($):");
  EXPECT_EQ(m.CurrencySymbol(), "$");
}

TEST(SetupSheetModel, KeepsTheTradeSizeLimitTheUserSetWhicheverPageOpensFirst) {
  // Each step: the vehicle chosen on "Input Data", then the page event, then the limit shown.
  // No steps: the page is never shown.
  enum Step { Open, Activate, Edit, Read };
  // Edit stands for typing, which makes the limit the user's own even when it equals a default.
  // Read stands for OK reading the field, where an unchanged number is not a choice: 5000 read
  // back after a switch to stocks still becomes 1000000, while 40 is taken as typed.
  struct Case {
    const char* name;
    int analysisVehicle;
    int analysisLimit;
    std::vector<std::tuple<int, Step, int>> steps;  // vehicle, step, limit typed or expected
    int vehicleAtOk;
    int stored;
  } cases[] = {
      {"shown once, stocks, then back", 0, 2500, {{0, Open, 2500}, {1, Activate, 2500}, {0, Activate, 2500}}, 0, 2500},
      {"shown once, then stocks", 0, 2500, {{0, Open, 2500}}, 1, 2500},
      {"stocks before the page is shown", 0, 2500, {{1, Open, 2500}}, 1, 2500},
      // A limit typed for one vehicle goes with a switch to the other, which may get its own.
      {"typed, then stocks", 0, 5000, {{0, Open, 5000}, {0, Edit, 40}}, 1, 40},
      {"typed, then stocks shown", 0, 5000, {{0, Open, 5000}, {0, Edit, 40}, {1, Activate, 40}}, 1, 40},
      {"futures limit survives a switch", 0, 2500,
       {{0, Open, 2500}, {0, Edit, 777}, {1, Activate, 777}, {1, Edit, 333}, {0, Activate, 777}}, 0, 777},
      {"the vehicle chosen last decides", 0, 2500,
       {{0, Open, 2500}, {0, Edit, 777}, {1, Activate, 777}, {1, Edit, 333}}, 1, 333},
      {"never shown, another vehicle", 0, 2500, {}, 1, 2500},
      // A default follows the vehicle, whichever page comes first.
      {"futures default, stocks, then the page", 0, 5000, {{1, Open, 1000000}}, 1, 1000000},
      {"futures default, the page, then stocks", 0, 5000, {{0, Open, 5000}, {1, Activate, 1000000}}, 1, 1000000},
      {"futures default, stocks, never shown", 0, 5000, {}, 1, 1000000},
      // OK reads the page again: the limit it shows is still the futures one, which nobody typed.
      {"futures default, the page, stocks, OK", 0, 5000, {{0, Open, 5000}, {1, Read, 5000}}, 1, 1000000},
      {"futures default, the page, stocks, changed at OK", 0, 5000, {{0, Open, 5000}, {1, Read, 40}}, 1, 40},
      {"stocks default, futures, then the page", 1, 1000000, {{0, Open, 5000}}, 0, 5000},
      {"stocks default, futures, never shown", 1, 1000000, {}, 0, 5000},
      {"stocks default, stocks kept", 1, 1000000, {{1, Open, 1000000}}, 1, 1000000},
      // A limit the user chose is kept, even one equal to the other vehicle's default.
      {"stocks held at 5000, never shown", 1, 5000, {}, 1, 5000},
      {"stocks held at 5000, shown", 1, 5000, {{1, Open, 5000}}, 1, 5000},
  };
  for (const Case& c : cases) {
    Analysis a;
    a.m_vehicle = c.analysisVehicle;
    a.m_maxSize = c.analysisLimit;
    SetupSheetModel m;
    m.Load(a, 0, 0, 0x409);
    for (const auto& [vehicle, step, limit] : c.steps) {
      // The vehicle is set before the page event, as a choice on "Input Data" would be. The limit
      // in a step is both input and expectation for Edit and Read; for the other two steps it is
      // only what the page must show.
      m.work.m_vehicle = vehicle;
      if (step == Open) m.OpenAccountPage();
      if (step == Activate) m.ActivateAccountPage();
      if (step == Edit) m.LimitEdited(limit);
      if (step == Read) m.LimitRead(limit);
      EXPECT_EQ(m.shownLimit, limit) << c.name;
    }
    // The vehicle may change once more after the last visit to the page, so Store has to settle
    // the limit by itself. With no steps at all, a futures default of 5000 becomes 1000000 for
    // stocks, while 2500 is kept.
    m.work.m_vehicle = c.vehicleAtOk;
    m.Store();
    EXPECT_EQ(m.work.m_maxSize, c.stored) << c.name;
  }
}

TEST(SetupSheetModel, ATypedLimitIsKeptInEveryPageOrderAlsoWhereItIsADefault) {
  // The user types a limit on "Account Settings" and chooses the other vehicle on "Input Data",
  // visiting "Account Settings" up to twice more, in every order; OK then reads the page.
  // 'S' is the switch, 'T' a visit with typing, 'V' a visit alone.
  std::vector<std::string> orders;
  // next_permutation yields every order only if it starts from the sorted one, hence the sort.
  // Equal letters give no duplicates, so the bases contribute 2, 6 and 12 orders, which makes the
  // 20 asserted below.
  for (const std::string base : {"ST", "STV", "STVV"}) {
    std::string order = base;
    std::sort(order.begin(), order.end());
    do orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
  }
  ASSERT_EQ(orders.size(), 20u);
  // The first two starts type exactly the default that is already shown. Comparing numbers cannot
  // tell such a limit from an untouched one, so the model has to remember that it was typed.
  struct Start {
    int vehicle;
    int limit;
    int typed;
  } starts[] = {
      {0, SetupSheetModel::kFuturesLimit, SetupSheetModel::kFuturesLimit},  // the futures default typed
      {1, SetupSheetModel::kStocksLimit, SetupSheetModel::kStocksLimit},    // the stocks default typed
      {0, 2500, SetupSheetModel::kFuturesLimit},
      {0, SetupSheetModel::kFuturesLimit, 40},
  };
  for (const Start& start : starts) {
    for (const std::string& order : orders) {
      Analysis a;
      a.m_vehicle = start.vehicle;
      a.m_maxSize = start.limit;
      SetupSheetModel m;
      m.Load(a, 0, 0, 0x409);
      bool opened = false;
      for (const char event : order) {
        // Each order holds one 'S', so the sheet always ends on the other vehicle. The switch
        // alone touches no page; the model notices it at the next visit or in Store.
        if (event == 'S') {
          m.work.m_vehicle = 1 - start.vehicle;
          continue;
        }
        // The first visit opens the page and later ones activate it, whether the switch came
        // before or after. Typing comes after either call, because the visit sets the limit shown.
        if (opened) m.ActivateAccountPage();
        else m.OpenAccountPage();
        opened = true;
        if (event == 'T') m.LimitEdited(start.typed);
      }
      // OK reads back the number on display. This must not turn a typed limit into an untyped one,
      // whichever vehicle was current when it was typed.
      m.LimitRead(m.shownLimit);
      m.Store();
      EXPECT_EQ(m.work.m_maxSize, start.typed) << order << " from " << start.limit << ", typed " << start.typed;
    }
  }
}

TEST(SetupSheetModel, StoresCheckedValuesOnlyAndWithTheirRules) {
  Analysis a;
  a.m_mcFallPercent = 12;
  a.m_mcFallTrades = 40;
  a.m_fixedUntilSize = 3;
  a.m_unitSize = 5;
  SetupSheetModel m;
  m.Load(a, 0, 0, 0x409);
  // Margins lose their sign, so -2500 is stored as 2500 and "-40" as 40. Text without a number,
  // such as the confidence "abc", is stored as 0.
  m.initialMargin = -2500;
  m.MarginText("-40");
  m.ConfidenceText("abc");
  m.fallPercent = 99;  // unchecked: kept as it was
  m.fallTrades = 1;
  m.fixedUntilSize = 9;  // unchecked
  // The unit size is taken because trading in units is on, and 0 is raised to 1. The rise test is
  // on as well, so its 7 and 8 are stored, while the fall test is off and keeps 12 and 40.
  m.work.m_tradeInUnits = 1;
  m.unitSize = 0;
  m.work.m_mcRiseTestOn = 1;
  m.risePercent = 7;
  m.riseTrades = 8;
  m.predictTrades = -3;
  // The radio index and the stored flag run in opposite directions: choosing index 1 stores
  // m_withdrawalFixed as 0.
  m.withdrawalRadio = 1;
  m.Store();
  const AnalysisSettings& w = m.work;
  EXPECT_EQ(w.m_futuresMargin, 2500);
  EXPECT_EQ(w.m_stockMarginPct, 40);
  EXPECT_EQ(w.m_mcConfidence, 0);
  EXPECT_EQ(w.m_mcFallPercent, 12);
  EXPECT_EQ(w.m_mcFallTrades, 40);
  EXPECT_EQ(w.m_fixedUntilSize, 3);
  EXPECT_EQ(w.m_unitSize, 1);
  EXPECT_EQ(w.m_mcRisePercent, 7);
  EXPECT_EQ(w.m_mcRiseTrades, 8);
  EXPECT_EQ(w.m_mcPredictTrades, 0);
  EXPECT_EQ(w.m_withdrawalFixed, 0);

  // Loaded and stored untouched: nothing differs.
  SetupSheetModel same;
  Analysis b;
  b.m_startingEquity = 0.1 + 0.2;
  // The margin is shown with one decimal, so a third would appear as 0.3. The stored value must
  // come from the loaded number unless the text was changed, or this comparison would differ.
  b.m_stockMarginPct = 1.0 / 3;
  same.Load(b, 0, 0, 0x409);
  same.Store();
  EXPECT_TRUE(same.work == b);
}

namespace {

// Makes one trade a day from 1 January 2024, entered at 10 and left at 16 o'clock, with losses of
// 50 and wins of 100 in turn. Twenty of them span almost three weeks, which gives weekly
// withdrawals room to fall between trades. The day is simply 1 + i, so a count above 31 would run
// past January.
MarketSystem& Dated(MarketSystem& ms, int trades) {
  std::vector<Trade> list;
  for (int i = 0; i < trades; ++i) {
    Trade t = PlTrade(i % 2 ? 100 : -50);
    t.m_entryDate = platform::OleDate::fromCivil(2024, 1, 1 + i, 10);
    t.m_exitDate = platform::OleDate::fromCivil(2024, 1, 1 + i, 16);
    list.push_back(t);
  }
  Load(ms, list, true);
  return ms;
}

// Takes the values as the dialog would hand them back after OK without a change; the tests then
// alter single fields.
SetupValues Untouched(const MarketSystem& ms) { return SetupValues::From(ms, 0); }

}  // namespace

TEST(SetupCommand, StoresWhatChangedAndSaysWhatFollows) {
  struct Case {
    const char* name;
    std::function<void(MarketSystem&)> before;
    std::function<void(SetupValues&)> change;
    SetupOutcome expected;
  } cases[] = {
      {"nothing changed", {}, {}, {}},
      {"an odd interval handed back untouched",
       [](MarketSystem& ms) {
         // Reloading is on here, so an interval that came back altered from the hour, minute and
         // second fields would both mark the system modified and restart the timer.
         ms.DataSource().autoReload = 1;
         ms.DataSource().reloadInterval = platform::OleSpan(1.0 / 3);
       },
       {}, {}},
      {"the locale only", {}, [](SetupValues& r) { r.lcid = 0x407; }, {true, true, false, false, false}},
      {"reload switched on", {}, [](SetupValues& r) { r.autoReload = 1; }, {true, false, false, true, false}},
      {"reload switched off", [](MarketSystem& ms) { ms.DataSource().autoReload = 1; }, [](SetupValues& r) { r.autoReload = 0; },
       {true, false, false, true, false}},
      {"interval changed while on", [](MarketSystem& ms) { ms.DataSource().autoReload = 1; },
       [](SetupValues& r) { r.reload.minutes = 5; }, {true, false, false, true, false}},
      {"interval changed while off", {}, [](SetupValues& r) { r.reload.minutes = 5; },
       {true, false, false, false, false}},
      {"starting equity", {}, [](SetupValues& r) { r.analysis.m_startingEquity = 50000; },
       {true, true, true, false, false}},
      {"withdrawals on", {}, [](SetupValues& r) {
         r.analysis.m_withdrawalsOn = 1;
         r.analysis.m_withdrawalAmount = 10;
         r.analysis.m_withdrawalPeriod = kWithdrawalWeek;
       },
       {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    Dated(ms, 20);
    // Results are marked valid beforehand so that the later checks can tell whether ApplySetup
    // itself cleared any of them.
    ms.m_analysis.m_mcValid = ms.m_analysis.m_tTestDone = ms.m_analysis.m_dependencyDone = 1;
    ms.m_analysis.m_optimData[2].m_valid = 1;
    // The order matters: "before" prepares the system, then the values are taken from it, then
    // "change" edits them. ApplySetup compares values and system, so a system altered after the
    // snapshot would look like a change by the user.
    if (c.before) c.before(ms);
    SetupValues r = Untouched(ms);
    if (c.change) c.change(r);
    const SetupOutcome o = ApplySetup(ms, r);
    EXPECT_EQ(o.modified, c.expected.modified) << c.name;
    EXPECT_EQ(o.updateViews, c.expected.updateViews) << c.name;
    EXPECT_EQ(o.resultsStale, c.expected.resultsStale) << c.name;
    EXPECT_EQ(o.reloadTimerChanged, c.expected.reloadTimerChanged) << c.name;
    EXPECT_EQ(o.withdrawalsRebuilt, c.expected.withdrawalsRebuilt) << c.name;
    // The document's state voids the results the outcome names (tests/app/test_documentstate.cpp).
    EXPECT_EQ(ms.m_analysis.m_mcValid, 1) << c.name;
    EXPECT_EQ(ms.m_analysis.m_optimData[2].m_valid, 1) << c.name;
    if (c.expected.withdrawalsRebuilt) {
      // Generated withdrawals are entries in the trade sequence, so rebuilding them raises the
      // count above the 20 loaded trades.
      EXPECT_GT(ms.m_sequence.m_tradeCount, 20) << c.name;
    }
  }
}

TEST(SetupCommand, ClampsTheRunsWindowToTheTradeOrder) {
  MarketSystem ms;
  Dated(ms, 20);
  SetupValues r = Untouched(ms);
  r.analysis.m_dependencyWindowsOn = 1;
  // A window longer than the order cannot slide over it, so 500 is cut to the 20 trades there are.
  r.runsWindowLength = 500;
  ApplySetup(ms, r);
  EXPECT_EQ(ms.m_analysis.m_dependencyWindowLength, 20);
  // Off: the length typed is not taken.
  r = Untouched(ms);
  r.analysis.m_dependencyWindowsOn = 0;
  r.runsWindowLength = 3;
  ApplySetup(ms, r);
  EXPECT_EQ(ms.m_analysis.m_dependencyWindowLength, 20);
}

TEST(SetupCommand, SwitchingWithdrawalsOffRemovesThemAndRewritesTheDataSource) {
  MarketSystem ms;
  Dated(ms, 20);
  SetupValues on = Untouched(ms);
  on.analysis.m_withdrawalsOn = 1;
  on.analysis.m_withdrawalAmount = 10;
  on.analysis.m_withdrawalPeriod = kWithdrawalWeek;
  ApplySetup(ms, on);
  EXPECT_EQ(ms.DataSource().dirty, 1);
  // The flag is cleared by hand so that the second ApplySetup has to set it again itself;
  // otherwise the 1 left by switching withdrawals on would satisfy the last check.
  ms.DataSource().dirty = 0;
  // Taken after the first ApplySetup, so these values already contain the withdrawals and differ
  // from the system in the switch alone.
  SetupValues off = Untouched(ms);
  off.analysis.m_withdrawalsOn = 0;
  ApplySetup(ms, off);
  EXPECT_EQ(ms.m_sequence.m_tradeCount, 20);
  EXPECT_EQ(ms.DataSource().dirty, 1);
}

TEST(PosSizeMethodModel, ListPositionsAndCodesMapBothWays) {
  // Each code is turned into its list position and back through the list's own description, which
  // ties the two mappings together without fixing the order of the list. Codes that name no method
  // give -1.
  for (int code = 0; code < kSizingUndefined; ++code) {
    const int p = MethodListPosition(code);
    ASSERT_GE(p, 0) << code;
    EXPECT_EQ(Analysis().DescribeMethodListItem(p, 0).code, code);
  }
  EXPECT_EQ(MethodListPosition(kSizingUndefined), -1);
  EXPECT_EQ(MethodListPosition(-1), -1);
}

TEST(PosSizeMethodModel, ShowsTheValuesOfTheSource) {
  MarketSystem ms;
  LoadPl(ms, {100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_fixedRatioDelta = 500;
  a.m_initialSize = 2;
  a.m_genRatioDeltaFraction = 0.5;
  a.m_kellyF = 12;
  OptimData& all = a.m_optimData[kSizingFixedRisk];
  all.m_valid = 1;
  all.m_optimalParam1 = 3.5;
  // Results for sliding windows lie kSizingMethodCount places after those for all trades. Their
  // first parameter is kept per trade, in one array for in-sample and one for out-of-sample, while
  // the second and third are single values.
  OptimData& window = a.m_optimData[kSizingMethodCount + kSizingFixedRatio];
  window.m_valid = 1;
  window.m_optimalParam2 = 4;
  window.m_optimalParam3 = 0.25;
  // The model takes the entry of the last of three trades. The in-sample array has only two, so
  // the first value shows 0, while the out-of-sample array gives 900; the other two values, 4 and
  // 0.25, are the same for both.
  window.m_inSampleParam = {700, 800};  // shorter than the trades
  window.m_outOfSampleParam = {1, 2, 900};

  // Source 0 is the user's entries, 1 the optimum over all trades, 2 and 3 the window's in-sample
  // and out-of-sample values. Values are editable for source 0 only, except the Kelly fraction,
  // which is read-only there too. Fixed ratio has just a window result, so source 1 shows zeros
  // rather than borrowing from the window.
  struct Case {
    const char* name;
    int method, source;
    std::array<double, 3> values;
    std::array<bool, 3> visible, readOnly;
  } cases[] = {
      {"fixed ratio, user", kSizingFixedRatio, 0, {500, 2, 0.5}, {true, true, true}, {false, false, false}},
      {"kelly shows the computed fraction", kSizingKelly, 1, {12, 0, 0}, {true, false, false}, {true, true, true}},
      {"kelly, user entries, still read-only", kSizingKelly, 0, {12, 0, 0}, {true, false, false}, {true, false, false}},
      {"fixed risk, optimised", kSizingFixedRisk, 1, {3.5, 0, 0}, {true, false, false}, {true, true, true}},
      {"fixed ratio, no optimisation", kSizingFixedRatio, 1, {0, 0, 0}, {true, true, true}, {true, true, true}},
      {"window out-of-sample, last trade", kSizingFixedRatio, 3, {900, 4, 0.25}, {true, true, true}, {true, true, true}},
      {"window in-sample, array too short", kSizingFixedRatio, 2, {0, 4, 0.25}, {true, true, true}, {true, true, true}},
      {"none", kSizingNone, 0, {0, 0, 0}, {false, false, false}, {false, false, false}},
  };
  for (const Case& c : cases) {
    PosSizeMethodModel m;
    m.Load(ms);
    m.Select(MethodListPosition(c.method), c.source);
    EXPECT_EQ(m.method, c.method) << c.name;
    EXPECT_EQ(m.values, c.values) << c.name;
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(m.Visible(v), c.visible[static_cast<std::size_t>(v)]) << c.name << " value " << v;
      EXPECT_EQ(m.ReadOnly(v), c.readOnly[static_cast<std::size_t>(v)]) << c.name << " value " << v;
    }
  }
}

TEST(PosSizeMethodModel, OkWritesSourceMethodAndUserValuesOnlyWhenOpened) {
  MarketSystem ms;
  LoadPl(ms, {100, -50});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;

  PosSizeMethodModel m;
  m.Load(ms);
  EXPECT_EQ(m.position, MethodListPosition(kSizingFixedRatio));
  m.Select(MethodListPosition(kSizingFixedRisk), 0);
  m.values = {-3, 0, 0};
  // A method and a value have been chosen, but "opened" is still false, so Apply must leave the
  // copy equal to the original. This keeps a sheet whose method page was not shown from
  // overwriting the sizing.
  Analysis notOpened = a;
  m.Apply(notOpened);
  EXPECT_TRUE(notOpened == a);

  m.opened = true;
  // User values are corrected on the way in: -3 becomes 3, an initial size of 0 becomes 1 and a
  // margin target of 150 becomes 100. With the other sources only the method and the source flags
  // are written, so the zeros typed here do not replace the fixed fraction of 2.
  struct Case {
    const char* name;
    int method, source;
    std::array<double, 3> typed;
    std::function<void(const Analysis&)> check;
  } cases[] = {
      {"negative fraction", kSizingFixedRisk, 0, {-3, 0, 0}, [](const Analysis& r) { EXPECT_EQ(r.m_fixedFraction, 3); }},
      {"initial size 0", kSizingFixedRatio, 0, {100, 0, 1}, [](const Analysis& r) { EXPECT_EQ(r.m_initialSize, 1); }},
      {"margin target 150", kSizingMarginTarget, 0, {150, 0, 0}, [](const Analysis& r) { EXPECT_EQ(r.m_marginTargetPct, 100); }},
      {"optimised keeps the user values", kSizingFixedRisk, 1, {0, 0, 0},
       [](const Analysis& r) {
         EXPECT_EQ(r.m_useOptimalParams, 1);
         EXPECT_EQ(r.m_useSlidingWindow, 0);
         EXPECT_EQ(r.m_fixedFraction, 2);
       }},
      {"sliding window out-of-sample", kSizingFixedRisk, 3, {0, 0, 0},
       [](const Analysis& r) {
         EXPECT_EQ(r.m_useOptimalParams, 0);
         EXPECT_EQ(r.m_useSlidingWindow, 1);
         EXPECT_EQ(r.m_inSample, 0);
       }},
  };
  for (const Case& c : cases) {
    Analysis target = a;
    // Select fills the three values from the chosen source, so the typed ones have to be set after
    // it or they would be lost.
    m.Select(MethodListPosition(c.method), c.source);
    m.values = c.typed;
    m.Apply(target);
    EXPECT_EQ(target.m_sizingMethod, c.method) << c.name;
    c.check(target);
  }
}

TEST(PosSizeMethodModel, ShowsWhatTheSystemHeldWhenTheSheetOpened) {
  MarketSystem ms;
  LoadPl(ms, {100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 1;
  a.m_fixedUnits = 7;
  OptimData& all = a.m_optimData[kSizingFixedRisk];
  all.m_valid = 1;
  all.m_optimalParam1 = 3.5;
  // The snapshot carries all a later Select needs: entered values, optimisation results and the
  // vehicle that decides the unit's wording. The dialog therefore does not depend on the system
  // once it is open.
  const PosSizeValues opened = PosSizeValues::From(ms, 0, 0);
  // The system changes, or goes, after the values were taken.
  a.Reset(0);
  ms.m_sequence = Sequence{};

  PosSizeMethodModel m = opened.method;
  // Selecting happens after the system was emptied, so 3.5, 7 and the word "shares" can come only
  // from the values taken earlier.
  m.Select(MethodListPosition(kSizingFixedRisk), PosSizeMethodModel::kOptimAll);
  EXPECT_EQ(m.values, (std::array<double, 3>{3.5, 0, 0}));
  m.Select(MethodListPosition(kSizingFixedUnits), PosSizeMethodModel::kUser);
  EXPECT_EQ(m.values, (std::array<double, 3>{7, 0, 0}));
  EXPECT_NE(m.item().unit1.find("shares"), std::string::npos) << m.item().unit1;
}

TEST(CrossoverChecks, UserEventsKeepStopAndResizingApart) {
  using E = CrossoverEvent;
  // The three flags are stop, increase and decrease. Increase and decrease may be on together, but
  // neither goes with stop: the rule the user checks or touches wins and clears the other side. On
  // opening, resizing wins, so {1, 1, 0} becomes {0, 1, 0}. Clearing a check changes only that
  // check.
  struct Case {
    CrossoverChecks before;
    E event;
    CrossoverChecks after;
  } cases[] = {
      {{1, 1, 0}, E::Open, {0, 1, 0}},
      {{1, 0, 1}, E::Open, {0, 0, 1}},
      {{1, 0, 0}, E::Open, {1, 0, 0}},
      {{0, 1, 1}, E::Open, {0, 1, 1}},
      {{0, 1, 1}, E::StopChecked, {1, 0, 0}},
      {{0, 1, 1}, E::StopCleared, {0, 1, 1}},
      {{1, 0, 0}, E::DecreaseChecked, {0, 0, 1}},
      {{1, 0, 0}, E::IncreaseChecked, {0, 1, 0}},
      {{0, 1, 1}, E::StopDirection, {1, 0, 0}},
      {{1, 0, 1}, E::IncreaseTouched, {0, 1, 1}},
      {{1, 0, 0}, E::DecreaseTouched, {0, 0, 1}},
      {{0, 1, 1}, E::IncreaseCleared, {0, 0, 1}},
      {{0, 1, 1}, E::DecreaseCleared, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    const CrossoverChecks got = ApplyCrossoverEvent(c.before, c.event);
    EXPECT_EQ(got, c.after) << static_cast<int>(c.event);
  }
}

TEST(DependRules, EveryPairOfCodesRoundTrips) {
  // Codes outside 1 to 9 and second codes that are no loss rule read as no rule.
  for (int first = -1; first <= 12; ++first) {
    for (int second = -1; second <= 12; ++second) {
      const DependChoices c = ChoicesFromRules(first, second);
      const DependRules back = RulesFromChoices(c);
      // A second code counts only as a loss rule behind a win rule. The pair 6 and 9 survives, 4
      // and 9 come back as 4 and 0 because 4 is itself a loss rule, and 12 and 4 come back as 0
      // and 0.
      const bool winFirst = first == 3 || first == 5 || first == 6;
      const bool lossSecond = second == 4 || second == 7 || second == 8 || second == 9;
      const int expectedFirst = first >= 1 && first <= 9 ? first : 0;
      const int expectedSecond = winFirst && lossSecond ? second : 0;
      EXPECT_EQ(back, (DependRules{expectedFirst, expectedSecond})) << first << "/" << second;
    }
  }
  // The choices are the basic rule, the win row and the loss row, with 0 for none. Rows count
  // within their own group, so rule 6 is win row 3 and rule 9 is loss row 4.
  EXPECT_EQ(ChoicesFromRules(6, 9), (DependChoices{0, 3, 4}));
  EXPECT_EQ(ChoicesFromRules(5, 8), (DependChoices{0, 2, 3}));
  EXPECT_EQ(ChoicesFromRules(12, 4), (DependChoices{0, 0, 0}));
  EXPECT_EQ(ChoicesFromRules(2, 9), (DependChoices{2, 0, 0}));
}

TEST(DependRules, OkWritesTheNumbersOfTheRulesInUseOnly) {
  Analysis a;
  a.m_winRule = kRuleUnitsAfterWins;
  a.m_lossRule = kRulePercentAfterLosses;
  a.m_unitsWinsCount = 3;
  a.m_unitsWinsUnits = 2;
  a.m_pctLossesCount = 4;
  a.m_pctLossesPercent = 12.5;
  a.m_skipWinsCount = 6;

  DependFields f = DependFields::From(a);
  Analysis same = a;
  f.To(same);
  EXPECT_TRUE(same == a) << "OK without a change writes back what was there";

  f.winSkipN = 9;       // not in use
  f.lossPctX = 20;      // in use
  // The basic rule replaces both rows, so the 20 typed for the loss percent is no longer in use
  // when To runs and 12.5 stays. The fields themselves keep what was typed, which is why
  // winSkipN's 9 is written later, once its row is chosen.
  f.choices = BasicChosen(f.choices, 2);
  EXPECT_EQ(f.choices, (DependChoices{2, 0, 0}));
  Analysis negative = a;
  f.To(negative);
  EXPECT_EQ(negative.m_winRule, 2);
  EXPECT_EQ(negative.m_lossRule, 0);
  EXPECT_EQ(negative.m_pctLossesPercent, 12.5);
  EXPECT_EQ(negative.m_skipWinsCount, 6);

  // Typing a loss-units number selects that row.
  f.choices = LossRowChosen(f.choices, 2);
  f.lossUnitsK = 5;
  Analysis lossOnly = a;
  f.To(lossOnly);
  EXPECT_EQ(lossOnly.m_winRule, kRuleUnitsAfterLosses);
  EXPECT_EQ(lossOnly.m_lossRule, 0);
  EXPECT_EQ(lossOnly.m_unitsLossesUnits, 5);
  f.choices = WinRowChosen(f.choices, 1);
  // Each result is written into a fresh copy of the original, so numbers stored by an earlier step
  // cannot pass for the work of this one.
  Analysis both = a;
  f.To(both);
  EXPECT_EQ(both.m_winRule, kRuleSkipAfterWins);
  EXPECT_EQ(both.m_lossRule, kRuleUnitsAfterLosses);
  EXPECT_EQ(both.m_skipWinsCount, 9);

  f.choices = {};
  Analysis none = a;
  f.To(none);
  EXPECT_EQ(none.m_winRule, 0);
  EXPECT_EQ(none.m_lossRule, 0);

  Analysis units;
  units.m_tradeInUnits = 1;
  Analysis stocks;
  stocks.m_vehicle = 1;
  EXPECT_STREQ(DependUnitsWord(units), "units");
  EXPECT_STREQ(DependUnitsWord(stocks), "shares");
  EXPECT_STREQ(DependUnitsWord(Analysis()), "contracts");
}
