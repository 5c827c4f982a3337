// The rules of the position-sizing optimisation windows without a window: the values they open
// on, settings in and out, the run's steps and states with a fake optimiser, the cancel
// questions and the progress texts.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/optimizewindowmodel.h"
#include "engine/calc/optimprogress.h"
#include "engine/calc/portoptimprogress.h"
#include "engine/model/analysis.h"
#include "support/recordinguiservices.h"

namespace {

using platform::MessageResult;

// Records what the model asks of its window; the optimiser is a script.
class FakeHost : public OptimizeRunHost {
 public:
  // Keeps a copy of the settings as well as a log entry, so a test can check both the values
  // stored and where storing falls in the order of calls.
  void storeSettings(const OptimizeSettings& s) override {
    stored.push_back(s);
    calls.push_back("store");
  }
  // The flag feeds busy() and progressTexts(), so what the model reads back from the host follows
  // its own switching between busy and idle.
  void setBusy(bool b) override {
    busyFlag = b;
    calls.push_back(b ? "busy" : "idle");
  }
  bool busy() const override { return busyFlag; }
  // Logs the request and stops nothing. How the run ends after a cancel is decided by the script's
  // result, so a test can pair an accepted cancel with a found optimum.
  void requestCancel(bool keepBest) override {
    calls.push_back(keepBest ? "cancel-keep" : "cancel");
  }
  void postRefresh() override { calls.push_back("post"); }
  void startProgressTimer() override { calls.push_back("timer-on"); }
  // Notes how many messages had been shown by this moment, which lets a test prove that a message
  // came before the timer stopped. Without ui the count stays 0.
  void stopProgressTimer() override {
    calls.push_back("timer-off");
    if (ui) messagesWhenTimerStopped = ui->messages.size();
  }
  void recalculate() override { calls.push_back("recalculate"); }
  // The script's 0 is a found optimum, any other number a cancelled run; `outcome`, when set,
  // is the whole outcome.
  OptimizationOutcome runOptimizer() override {
    // A set outcome wins over optimizer, and with neither set the run ends as Found. The call is
    // logged first, so it is on record even when the script throws.
    calls.push_back("run");
    if (outcome) return outcome();
    OptimizationOutcome o;
    o.end = !optimizer || optimizer() == 0 ? OptimizationEnd::Found : OptimizationEnd::Stopped;
    return o;
  }
  void markOptimized() override { calls.push_back("optimized"); }
  OptimizeProgressTexts progressTexts() const override {
    OptimizeProgressTexts t;
    // The two iteration numbers tell when the progress was read: 7 means during the busy phase, 12
    // means while the host was idle.
    t.iteration = busyFlag ? 7 : 12;
    t.remaining = busyFlag ? "Estimating..." : "";
    return t;
  }
  // Stores the status text as it is at the moment of the call, so shown becomes the sequence of
  // statuses the window was told to display. An empty string goes in when no model is set.
  void showFields() override { shown.push_back(model ? model->status() : std::string()); }

  std::vector<OptimizeSettings> stored;
  bool busyFlag = false;
  std::function<int()> optimizer;
  std::function<OptimizationOutcome()> outcome;
  // Optional and not owned; only a test that cares about the order of message and timer sets it.
  const RecordingUiServices* ui = nullptr;
  std::size_t messagesWhenTimerStopped = 0;
  // Not owned. The model is built separately, so a test that wants statuses in shown sets this
  // before it calls Optimize.
  OptimizeWindowModel* model = nullptr;
  std::vector<std::string> calls;
  std::vector<std::string> shown;
};

// A common starting point with the drawdown limit on at 25. Each call returns a fresh value, so a
// test can change fields without affecting another.
OptimizeSettings MarketSettings() {
  OptimizeSettings s;
  s.objective = 2;
  s.limitDrawdown = 1;
  s.maxDrawdown = 25;
  return s;
}

}  // namespace

TEST(OptimizeWindowModel, WritesSettingsAndClampsTheWindowLength) {
  struct Case {
    int length, trades, stored;
  } cases[] = {{50, 100, 50}, {500, 100, 100}, {-5, 100, 0}, {100, 100, 100}, {10, 0, 0}};
  // The stored length is held between 0 and the number of trades: 500 of 100 becomes 100, -5
  // becomes 0, and with no trades at all 10 becomes 0. A length equal to the trade count is kept.
  for (const Case& c : cases) {
    Analysis a;
    OptimizeSettings s = MarketSettings();
    s.overWindows = 1;
    s.windowLength = c.length;
    s.useMonteCarlo = 1;
    s.exhaustive = 1;
    WriteOptimizeSettings(a, s, OptimizeWindowKind::MarketSystem, c.trades);
    EXPECT_EQ(a.m_optWindow, c.stored) << c.length << " of " << c.trades;
    EXPECT_EQ(a.m_optObjective, 2);
    EXPECT_EQ(a.m_optDDLimitOn, 1);
    EXPECT_EQ(a.m_optMaxDDPct, 25);
    EXPECT_EQ(a.m_optSliding, 1);
    EXPECT_EQ(a.m_optUseMC, 1);
    EXPECT_EQ(a.m_optExhaustive, 1);
  }

  // The portfolio window stores its start point and leaves what it does not show.
  Analysis a;
  // Marker values for two fields that the portfolio write must not touch.
  a.m_optWindow = 33;
  a.m_optSliding = 1;
  OptimizeSettings s = OptimizeSettingsFrom(a);
  EXPECT_EQ(s.windowLength, 33);
  // Each of these would show if the portfolio kind wrote it: 5000 against 10 trades would replace
  // the 33, overWindows would clear the sliding flag, and exhaustive would turn its flag on. Only
  // the start point is expected to arrive.
  s.windowLength = 5000;
  s.overWindows = 0;
  s.exhaustive = 1;
  s.startPoint = 1;
  WriteOptimizeSettings(a, s, OptimizeWindowKind::Portfolio, 10);
  EXPECT_EQ(a.m_optStartPoint, 1);
  EXPECT_EQ(a.m_optWindow, 33);
  EXPECT_EQ(a.m_optSliding, 1);
  EXPECT_EQ(a.m_optExhaustive, 0);
}

TEST(OptimizeWindowModel, OpensOnTheStoredSettingsAndTheDocumentsTitles) {
  Analysis a;
  a.m_optObjective = 4;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 30;
  a.m_optSliding = 1;
  a.m_optWindow = 20;
  a.m_optStartPoint = 1;
  // A sizing method is set for every row, so an empty parameter caption in the portfolio rows
  // comes from the window kind and not from a lack of a method.
  a.m_sizingMethod = kSizingFixedUnits;
  struct Case {
    OptimizeWindowKind kind;
    bool autoTitle;
    const char* caption;
    bool namesParam;  // the market-system window names the method's parameter
  } cases[] = {
      {OptimizeWindowKind::MarketSystem, true, "Optimize Position Sizing: Market System", true},
      {OptimizeWindowKind::MarketSystem, false, "Optimize Position Sizing: Crude oil", true},
      {OptimizeWindowKind::Portfolio, true, "Optimize Position Sizing: Portfolio", false},
      {OptimizeWindowKind::Portfolio, false, "Optimize Position Sizing: Crude oil", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // With autoTitle true the caption ends in the kind of window and the title passed in is
    // ignored; with false it ends in that title. The document title is carried through separately
    // and is the same in both cases.
    const OptimizeWindowValues v = OptimizeWindowValues::From(c.kind, a, "cl.qvx", c.autoTitle, "Crude oil");
    EXPECT_EQ(v.caption, c.caption);
    EXPECT_EQ(v.documentTitle, "cl.qvx");
    EXPECT_EQ(v.settings.objective, 4);
    EXPECT_EQ(v.settings.maxDrawdown, 30);
    EXPECT_EQ(v.settings.windowLength, 20);
    EXPECT_EQ(v.settings.startPoint, 1);
    const OptimizeWindowModel m(c.kind, v);
    EXPECT_EQ(m.documentTitle(), "cl.qvx");
    EXPECT_EQ(m.paramCaption(), c.namesParam ? a.GetMethodParamName() + ":" : "");
    // The drawdown field is open for both kinds because the limit flag set on the analysis reaches
    // the model's settings.
    EXPECT_TRUE(m.controls().drawdownEdit);
  }
}

TEST(OptimizeWindowModel, ProgressTexts) {
  // 25/24 of a day is 25 hours, chosen to show that hours run past 24 and are not folded into
  // days.
  const platform::OleSpan day25h(25.0 / 24.0);
  // One hour, two minutes and 3.6 seconds: the fraction must round up to 04 seconds, where cutting
  // it off would give 03.
  const platform::OleSpan short1(platform::OleSpan::fromParts(0, 1, 2, 3).days() + 0.6 / 86400.0);
  EXPECT_EQ(OptimizeSpanText(day25h), "25 hr 00 min 00 sec");
  EXPECT_EQ(OptimizeSpanText(short1), "01 hr 02 min 04 sec");
  EXPECT_EQ(OptimizeSpanText(platform::OleSpan(0)), "00 hr 00 min 00 sec");
  // A span with Null status reads as empty text even though its value is a whole day, so the
  // status is looked at before the number.
  EXPECT_EQ(OptimizeSpanText(platform::OleSpan(1, platform::DateStatus::Null)), "");

  OptimProgress p;
  p.m_iteration = 14;
  p.m_window = 3;
  // 2.5 tells the two parameter formats apart: method 0 shows "2", method 1 shows "2.500".
  p.m_currentParam = 2.5;
  p.m_bestParam = 3;
  p.m_currentValue = 1234.5678;
  p.m_bestValue = 2000.1;
  p.m_currentDrawdown = 12.34567;
  p.m_bestDrawdown = 9.5;
  p.m_elapsed = day25h;
  p.m_remaining = short1;

  struct Case {
    int method, objective;
    // The remaining time depends on both flags. While busy, a valid estimate is printed and an
    // invalid one reads "Estimating..."; once idle the text is empty, even if the estimate is
    // still marked valid.
    bool remainingValid, busy;
    const char *param, *bestParam, *objectiveText, *bestObjective, *remaining;
  } cases[] = {
      {0, 0, true, true, "2", "3", "1,234.57", "2,000.10", "01 hr 02 min 04 sec"},
      {1, 2, false, true, "2.500", "3.000", "1,234.57", "2,000.10", "Estimating..."},
      {1, 1, true, false, "2.500", "3.000", "1,234.568", "2,000.100", ""},
      {0, 6, false, false, "2", "3", "1,234.568", "2,000.100", ""},
  };
  // The objective picks the decimals of the objective values: 0 and 2 give two places, 1 and 6
  // give three, so 1234.5678 reads "1,234.57" or "1,234.568". Drawdowns keep three places in every
  // row.
  for (const Case& c : cases) {
    p.m_remainingValid = c.remainingValid ? 1 : 0;
    const OptimizeProgressTexts t = FormatOptimizeProgress(p, c.method, c.objective, c.busy);
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", objective " << c.objective);
    EXPECT_EQ(t.iteration, 14);
    EXPECT_EQ(t.window, 3);
    EXPECT_EQ(t.param, c.param);
    EXPECT_EQ(t.bestParam, c.bestParam);
    EXPECT_EQ(t.objective, c.objectiveText);
    EXPECT_EQ(t.bestObjective, c.bestObjective);
    EXPECT_EQ(t.drawdown, "12.346");
    EXPECT_EQ(t.bestDrawdown, "9.500");
    EXPECT_EQ(t.elapsed, "25 hr 00 min 00 sec");
    EXPECT_EQ(t.remaining, c.remaining);
  }

  // The portfolio overload takes no sizing method, and the parameter text stays empty. The
  // remaining-time fields are left at their defaults, which while busy reads as an estimate still
  // being made.
  PortOptimProgress q;
  q.m_iteration = 4;
  q.m_currentValue = 10.0;
  q.m_bestValue = 1.23456;
  q.m_bestDrawdown = 40;
  q.m_elapsed = platform::OleSpan::fromParts(0, 0, 0, 59);
  const OptimizeProgressTexts t = FormatOptimizeProgress(q, 2, true);
  EXPECT_EQ(t.iteration, 4);
  EXPECT_EQ(t.objective, "10.00");
  EXPECT_EQ(t.bestObjective, "1.23");
  EXPECT_EQ(t.bestDrawdown, "40.000");
  EXPECT_EQ(t.elapsed, "00 hr 00 min 59 sec");
  EXPECT_EQ(t.remaining, "Estimating...");
  EXPECT_EQ(t.param, "");
  // The same value under another objective: 1.23456 is "1.23" for objective 2 and "1.235" for
  // objective 5.
  EXPECT_EQ(FormatOptimizeProgress(q, 5, false).bestObjective, "1.235");
}

// Two parameters that differ show the digits where they differ, so that two results never stand
// beside one value; money reads grouped by thousands.
TEST(OptimizeWindowModel, ParametersThatDifferReadApart) {
  struct Case {
    int method;
    double current, best;
    const char *param, *bestParam;
  } cases[] = {
      {2, 2.03812, 2.03849, "2.0381", "2.0385"},
      {2, 2.038, 2.038, "2.038", "2.038"},
      {2, 2.0380001, 2.038, "2.0380001", "2.0380000"},
      {2, -1.5, -1.5004, "-1.5000", "-1.5004"},
      {3, 25000.25, 1234567, "25,000.250", "1,234,567.000"},
      // Whole units trade as whole units: 7.2 and 7 trade alike.
      {0, 7.2, 7, "7", "7"},
  };
  // Three places are the starting point. 2.03812 and 2.03849 would both read 2.038, so a fourth
  // place is added to both; 2.0380001 against 2.038 needs seven. Equal values stay at three, and
  // the pair always shares one number of places.
  for (const Case& c : cases) {
    OptimProgress p;
    p.m_currentParam = c.current;
    p.m_bestParam = c.best;
    // A negative amount keeps its sign in front of the grouped digits, and rounding to two places
    // turns .891 into .89.
    p.m_currentValue = -1234567.891;
    p.m_bestValue = 987654.3;
    const OptimizeProgressTexts t = FormatOptimizeProgress(p, c.method, 0, false);
    EXPECT_EQ(t.param, c.param) << c.current;
    EXPECT_EQ(t.bestParam, c.bestParam) << c.best;
    EXPECT_EQ(t.objective, "-1,234,567.89");
    EXPECT_EQ(t.bestObjective, "987,654.30");
  }
}

TEST(OptimizeWindowModel, ControlsFollowTheChoices) {
  OptimizeWindowModel m(OptimizeWindowKind::MarketSystem, MarketSettings(), "es.qvx", "Number of units");
  EXPECT_EQ(m.status(), "Click Optimize to begin calculations");
  EXPECT_EQ(m.paramCaption(), "Number of units:");
  EXPECT_EQ(m.objectiveCaption(), "Ave Trade:");
  EXPECT_EQ(m.progress().remaining, "");
  OptimizeControls c = m.controls();
  EXPECT_TRUE(c.settings && c.drawdownEdit && c.optimize && c.close);
  EXPECT_FALSE(c.cancel || c.cancelSave || c.viewResults || c.windowFields);

  // The caption is derived from the current objective, so it changes at once without a run or a
  // refresh.
  m.setObjective(6);
  EXPECT_EQ(m.objectiveCaption(), "Mod Sharpe Ratio:");
  // Typing a length counts as choosing sliding windows: overWindows becomes 1, and that in turn
  // opens the window fields.
  m.windowLengthTyped();
  EXPECT_EQ(m.settings().overWindows, 1);
  EXPECT_TRUE(m.controls().windowFields);
  OptimizeSettings s = m.settings();
  // With the limit off there is nothing to edit, so the drawdown field closes.
  s.limitDrawdown = 0;
  m.setSettings(s);
  EXPECT_FALSE(m.controls().drawdownEdit);

  OptimizeWindowModel port(OptimizeWindowKind::Portfolio, MarketSettings(), "p.qvxport");
  EXPECT_EQ(port.objectiveCaption(), "Ave Trade ($):");
  // The same typing in the portfolio window must not open the window fields, since that kind does
  // not offer them.
  port.windowLengthTyped();
  EXPECT_FALSE(port.controls().windowFields);
}

TEST(OptimizeWindowModel, SuccessfulRun) {
  RecordingUiServices ui;
  FakeHost host;
  OptimizeWindowModel m(OptimizeWindowKind::MarketSystem, MarketSettings(), "es.qvx", "Units");
  host.model = &m;
  OptimizeControls during;
  // This runs inside runOptimizer, so it sees the model in the middle of a run. The controls are
  // copied out here and checked after Optimize returns, when the live ones have already changed.
  host.optimizer = [&] {
    during = m.controls();
    EXPECT_FALSE(m.mayClose(host));
    EXPECT_EQ(m.state(), OptimizeWindowModel::State::Running);
    return 0;
  };
  m.Optimize(host);

  // The whole order is fixed. Settings are stored before the run can use them, the host is busy
  // before the timer starts, and the timer stops before the host goes idle. The result is marked
  // as optimized ahead of the last recalculation.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"store", "busy", "post", "timer-on", "recalculate", "run",
                                                  "timer-off", "idle", "post", "optimized", "recalculate"}));
  EXPECT_EQ(host.shown, (std::vector<std::string>{"In progress... Click Cancel to stop.", "Successful."}));
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].objective, 2);
  EXPECT_EQ(host.stored[0].limitDrawdown, 1);
  EXPECT_EQ(host.stored[0].maxDrawdown, 25);
  EXPECT_FALSE(during.settings || during.drawdownEdit || during.optimize || during.close || during.viewResults);
  EXPECT_TRUE(during.cancel && during.cancelSave);
  const OptimizeControls after = m.controls();
  EXPECT_TRUE(after.settings && after.optimize && after.close && after.viewResults);
  EXPECT_FALSE(after.cancel || after.cancelSave);
  EXPECT_TRUE(m.mayClose(host));
  // The progress is read once more after the run: the estimate is gone.
  EXPECT_EQ(m.progress().iteration, 12);
  EXPECT_EQ(m.progress().remaining, "");

  // A later failed run leaves View Full Results available.
  host.optimizer = [] { return 1; };
  // The script's 1 ends the run as Stopped. As nobody asked to cancel, the status is "Invalid
  // result." and not "Cancelled by user."
  m.Optimize(host);
  EXPECT_EQ(m.status(), "Invalid result.");
  EXPECT_TRUE(m.controls().viewResults);

  // The optimiser gives up with an exception: the document is not left busy.
  host.calls.clear();
  // The exception must not escape Optimize. The closing steps still have to happen, so the busy
  // flag is cleared and the last call is again the recalculation, as after a normal run.
  host.optimizer = []() -> int { throw std::runtime_error("out of memory"); };
  m.Optimize(host);
  EXPECT_FALSE(host.busyFlag);
  EXPECT_EQ(m.status(), "Invalid result.");
  EXPECT_EQ(host.calls.back(), "recalculate");
}

TEST(OptimizeWindowModel, CancelQuestions) {
  struct Case {
    bool keepBest;
    bool sliding;
    MessageResult answer;
    // A cancel is a request, not a result. If the script still returns 0 after a Yes, the run ends
    // as "Successful."; a 1 after a Yes ends as "Cancelled by user."
    int optimizerResult;
    std::vector<std::string> cancelCalls;
    const char* during;  // status while the run goes on after the question
    const char* after;
  } cases[] = {
      {false, false, MessageResult::Yes, 1, {"cancel"}, "Cancelling. Please wait...", "Cancelled by user."},
      // Cancel Save before any result was found: stopped all the same.
      {true, false, MessageResult::Yes, 1, {"cancel-keep"}, "Cancelling. Please wait...", "Cancelled by user."},
      {false, false, MessageResult::No, 0, {}, "In progress... Click Cancel to stop.", "Successful."},
      {true, false, MessageResult::Yes, 0, {"cancel-keep"}, "Cancelling. Please wait...", "Successful."},
      // Sliding windows offer no Cancel Save: nothing is asked.
      {true, true, MessageResult::Yes, 0, {}, "In progress... Click Cancel to stop.", "Successful."},
  };
  for (const Case& c : cases) {
    RecordingUiServices ui;
    FakeHost host;
    OptimizeSettings s = MarketSettings();
    s.overWindows = c.sliding ? 1 : 0;
    OptimizeWindowModel m(OptimizeWindowKind::MarketSystem, s, "es.qvx", "Units");
    host.model = &m;
    // Keeping the best result while sliding is the one combination without a question, so no
    // message is expected for it and its answer in the table is unused.
    const bool asks = !(c.keepBest && c.sliding);
    if (asks)
      ui.expectMessage(c.keepBest ? "Cancel optimization and save current best results?"
                                  : "Cancel optimization without saving results?",
                       c.answer);
    std::string during;
    host.optimizer = [&] {
      // The question has to be put from within the run, because outside one AskCancel does
      // nothing. The status is read straight afterwards, before the result of the run replaces it.
      m.AskCancel(host, c.keepBest);
      during = m.status();
      // Close stays refused while cancelling.
      EXPECT_FALSE(m.mayClose(host));
      return c.optimizerResult;
    };
    m.Optimize(host);
    std::vector<std::string> cancels;
    // Matches the prefix, so both "cancel" and "cancel-keep" are picked out while the ordinary
    // steps of the run are left aside.
    for (const std::string& call : host.calls)
      if (call.rfind("cancel", 0) == 0) cancels.push_back(call);
    SCOPED_TRACE(testing::Message() << "keep " << c.keepBest << ", sliding " << c.sliding);
    EXPECT_EQ(cancels, c.cancelCalls);
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(m.status(), c.after);
    if (asks) {
      ASSERT_EQ(ui.icons.size(), 1u);
      EXPECT_EQ(ui.icons[0], platform::MessageIcon::Question);
    }
  }

  // Outside a run the buttons ask nothing.
  RecordingUiServices ui;
  FakeHost host;
  OptimizeWindowModel m(OptimizeWindowKind::Portfolio, MarketSettings(), "p.qvxport");
  // Neither a cancel request nor any other host call may follow, as the model has not been
  // started.
  m.AskCancel(host, false);
  EXPECT_TRUE(host.calls.empty());
}

// Why a run found nothing is said by the window, in words that follow the outcome, while the run
// still shows; a found optimum, a cancel and a refused start say nothing.
TEST(OptimizeWindowModel, TellsWhyNothingWasFound) {
  using E = OptimizationEnd;
  constexpr auto kMarket = OptimizeWindowKind::MarketSystem;
  constexpr auto kPortfolio = OptimizeWindowKind::Portfolio;
  const char* const portfolioText =
      "Optimal solution not found. Try relaxing drawdown constraint or start optimization at values chosen by program.";
  struct Case {
    OptimizeWindowKind kind;
    E end;
    // These go into the outcome, not into the settings. MarketSettings keeps the drawdown limit on
    // in every row, so rows with limited false show that the wording follows what the run
    // reported.
    bool sliding, limited;
    // The number of the window that failed; it appears in the text only for a sliding run, as in
    // "sliding window 4".
    int window;
    const char* text;  // empty: nothing is said
  } cases[] = {
      {kMarket, E::NotFound, true, true, 4,
       "Optimal solution not found for sliding window 4. Try relaxing drawdown constraint or increasing number of "
       "trades in windows."},
      {kMarket, E::NotFound, true, false, 12,
       "Optimal solution not found for sliding window 12. Try increasing number of trades in windows."},
      {kMarket, E::NotFound, false, true, 0, "Optimal solution not found. Try relaxing drawdown constraint."},
      {kMarket, E::NotFound, false, false, 0, "Optimal solution not found."},
      {kPortfolio, E::NotFound, false, true, 0, portfolioText},
      {kPortfolio, E::NotFound, false, false, 0, portfolioText},
      {kMarket, E::Stopped, true, true, 0, ""},
      {kMarket, E::Refused, false, true, 0, ""},
      {kMarket, E::Found, false, true, 0, ""},
      {kPortfolio, E::Stopped, false, true, 0, ""},
      {kPortfolio, E::Found, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << static_cast<int>(c.end) << ", sliding " << c.sliding
                                    << ", limited " << c.limited << ": " << c.text);
    RecordingUiServices ui;
    const bool says = *c.text != 0;
    // A message is announced only for rows with text; the other rows must end without one.
    if (says) ui.expectMessage(c.text);
    FakeHost host;
    // Lets the fake count messages when the timer stops, which the last check of the loop relies
    // on.
    host.ui = &ui;
    OptimizeWindowModel m(c.kind, MarketSettings(), "es.qvx", "Units");
    host.outcome = [&c] {
      OptimizationOutcome o;
      o.end = c.end;
      o.slidingWindows = c.sliding;
      o.drawdownLimited = c.limited;
      o.failedWindow = c.window;
      return o;
    };
    m.Optimize(host);
    // Calling the script again builds the same outcome the run received, so the text function is
    // checked directly, including the rows where it must return an empty text.
    EXPECT_EQ(OptimizeNotFoundMessage(c.kind, host.outcome()), c.text);
    // Silence does not mean success: Stopped and Refused say nothing, yet the status still reads
    // "Invalid result." because no cancel was asked for here.
    EXPECT_EQ(m.status(), c.end == E::Found ? "Successful." : "Invalid result.");
    if (!says) continue;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.buttons[0], platform::MessageButtons::Ok);
    EXPECT_EQ(ui.icons[0], platform::MessageIcon::None);
    // Said before the window stops showing the run.
    EXPECT_EQ(host.messagesWhenTimerStopped, 1u);
  }
}
