#pragma once
// The recalculation a document runs for each change that needs the engine: the engine runs once,
// its warnings show once, a Monte Carlo run starts when the chart is to show bands that are not
// computed yet, and the document hears of it by signals. The document's automatic reload timer
// lives here too, one per document. QtCore only: tests drive it without widgets.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/calc/montecarlo.h"

class DocumentState;
class MarketSystem;
class Portfolio;
struct ChartFormatFields;
namespace platform {
class Event;
}

// The engine steps of a market system's recalculation, up to and including the runs test.
// Returns the equity pass's result (1 done, 0 no trades, -1 equity below zero, -2 profit or loss
// undefined); `missingData` receives the code of data the sizing method needed and did not find.
int RecalculateMarketSystem(MarketSystem& system, int& missingData);
// The same for a portfolio: each member's one-unit figures (its Kelly percent and optimal f
// become the user and optimised values of those two methods in its portfolio sizing record),
// then the portfolio pass, runs test, significance test and correlations.
int RecalculatePortfolio(Portfolio& portfolio, int& missingData);

// Milliseconds of the reload timer for an interval of `days`, rounded to whole seconds (halves
// away from zero) and capped at the largest timer interval; nullopt when it comes to 0 ms
// (a 0 ms timer would reload without pause, so such an interval counts as off).
std::optional<int> ReloadIntervalMs(double days);

// What the progress window says while the engine runs after long work.
inline constexpr const char* kCalculatingText = "Calculating...";

// What the status bar says while the window waits for a Monte Carlo run.
inline constexpr const char* kMonteCarloRunningText = "Running Monte Carlo analysis...";

// What the user is told of a Monte Carlo run that stopped with `error` (empty for none).
std::string MonteCarloErrorText(MonteCarloError error);

// The texts the engine's result and missing-data code call for, in the order they show.
std::vector<std::string> RecalcMessages(int result, int missingData);

// What the driver works on: the system that carries the flags, results and reload settings
// (a portfolio's combined system), the document's state and the chart format's curve mode.
struct RecalcSubject {
  MarketSystem* system = nullptr;
  platform::Event* mcDone = nullptr;
  const MonteCarloError* mcError = nullptr;
  ChartFormatFields* format = nullptr;
  DocumentState* state = nullptr;  // says when the reload timer must take a new interval
  platform::Event* viewReady = nullptr;  // none for a portfolio
  std::function<int(int& missingData)> engine;
  std::function<void(const MonteCarloOptions&)> startMonteCarlo;
};

RecalcSubject MarketSystemRecalcSubject(MarketSystem& system, ChartFormatFields& format, DocumentState& state,
                                        platform::Event& viewReady);
RecalcSubject PortfolioRecalcSubject(Portfolio& portfolio, ChartFormatFields& format, DocumentState& state);

class RecalcDriver : public QObject {
  Q_OBJECT
 public:
  explicit RecalcDriver(RecalcSubject subject, QObject* parent = nullptr);
  ~RecalcDriver() override;

  // The document's change number `serial`. The first call for a serial runs the engine (when
  // `engine`, and the system is not busy) and maintains the reload timer; later calls with the
  // same serial do nothing. True when this call did the work; false also during a run, whose
  // end then asks for the update again (updateMissed).
  bool Update(std::uint64_t serial, bool engine = true);

  // A recalculation (and with it perhaps a Monte Carlo run) is going on: the views paint what
  // they have, and the document may not close.
  bool InProgress() const { return m_inProgress; }
  // The engine itself runs (its window may handle events meanwhile): the figures are half made.
  bool EngineRunning() const { return m_engineRunning; }
  // The Monte Carlo command: runs the analysis now with the wait cursor, the window painting
  // and user input waiting (a run that lasts shows the progress window with Cancel), and
  // signals the done event again. False when it failed or was cancelled (the error says which;
  // a cancelled run left the results as they were).
  bool RunMonteCarloNow();
  // Runs `request` now, or as a queued call once the running recalculation has ended.
  void RunWhenIdle(std::function<void()> request);

  // Expiry of the reload timer: reloads the trades unless the system is busy, a Monte Carlo run
  // goes on, or a reload or recalculation is in progress. The timer stands still while the
  // reload and its messages run.
  void OnReloadTick();
  // The reload settings changed: the timer starts, stops or takes the new interval at once,
  // not at the next recalculation.
  void ReloadSettingsChanged() { MaintainReloadTimer(); }
  bool ReloadTimerRunning() const { return m_timerWanted; }
  int ReloadTimerInterval() const { return m_timer.interval(); }
  bool ReloadTimerActive() const { return m_timer.isActive(); }

  // What the driver works on (tests replace the engine or the Monte Carlo start).
  RecalcSubject& subject() { return m_subject; }

  // Settings of the automatic Monte Carlo runs (tests give a memory budget that fails).
  MonteCarloOptions m_mcOptions;
  int m_engineRuns = 0;
  int m_refreshPosts = 0;

 Q_SIGNALS:
  // A Monte Carlo run started for the chart's bands: its results belong to the document.
  void monteCarloStarted();
  // The window begins (true) or ends (false) its wait for a Monte Carlo run, during which it
  // paints but takes no input: the status bar says what goes on.
  void monteCarloWaiting(bool waiting);
  // The engine ran and its messages were shown: the panes show the new results.
  void recalculated();
  // The reload timer expired while nothing else ran: the document reloads its trades.
  void reloadDue();
  // An update arrived during a run; it is asked for again after the current event.
  void updateMissed();

 private:
  void Run(bool engine);
  void MaintainReloadTimer();
  void WaitForMonteCarlo();
  // Whether the run that ended stored its results (also where a Cancel came too late to stop it).
  bool MonteCarloStored();
  // After a run: the requests that waited for it and an update that came during it (and so was
  // left) go on after the current event.
  void ReleaseWhatWaited();

  RecalcSubject m_subject;
  QTimer m_timer;
  std::uint64_t m_lastSerial = 0;
  bool m_anyUpdate = false;
  bool m_inProgress = false;
  bool m_engineRunning = false;
  bool m_reloading = false;
  bool m_timerWanted = false;
  bool m_updateMissed = false;
  bool m_reloadAfterRun = false;  // a tick came during the run
  // How long the engine's last run took: what the next one is expected to take.
  double m_lastEngineSeconds = 0;
  std::vector<std::function<void()>> m_waiting;
};
