#include "app/recalcdriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <utility>

#include "app/documentstate.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "platform/event.h"
#include "platform/uiservices.h"

int RecalculateMarketSystem(MarketSystem& system, int& missingData) {
  system.CalcLargestLoss();
  system.CalcKellyAndOptimalF();
  system.SetDefaultStartingEquity();
  missingData = 0;
  const int result = system.CalcEquity(missingData);
  system.m_analysis.RunSignificanceTest();
  system.RunDependencyAnalysis();
  return result;
}

int RecalculatePortfolio(Portfolio& portfolio, int& missingData) {
  const int count = std::min<int>(portfolio.m_memberCount, static_cast<int>(portfolio.m_members.size()));
  if (portfolio.m_memberSizing.size() < static_cast<std::size_t>(count))
    portfolio.m_memberSizing.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    MarketSystem& member = portfolio.m_members[static_cast<std::size_t>(i)];
    member.CalcLargestLoss();
    member.CalcKellyAndOptimalF();
    PortPSData& sizing = portfolio.m_memberSizing[static_cast<std::size_t>(i)];
    for (const auto& [method, value] :
         {std::pair{kSizingKelly, member.m_analysis.m_kellyF}, std::pair{kSizingOptimalF, member.m_analysis.m_optimalF}}) {
      sizing.m_userParam1[method] = value;
      sizing.m_optParam1[method] = value;
      sizing.m_optValid[method] = 1;
    }
  }
  missingData = 0;
  const int result = portfolio.CalcEquity(missingData);
  portfolio.RunDependencyAnalysis();
  portfolio.m_combined.m_analysis.RunSignificanceTest();
  portfolio.CalcCorrelations();
  return result;
}

namespace {

// Runs the engine's `work` in one piece on a thread of its own, while this thread keeps the
// window answering: it paints, its timers run, and the user's input waits (for the calculation's
// window, once that shows, which holds the other windows' input itself). The window shows at
// once after long work or where the last run took long, and otherwise once this run has lasted
// long enough that it would outlast the window's moment. Without an application, or off its
// thread, the work runs here.
int RunTheEngineAnswering(const std::function<int()>& work, double lastSeconds) {
  bool shown = platform::ui().beginWorkWithoutStop(kCalculatingText, lastSeconds);
  QCoreApplication* app = QCoreApplication::instance();
  std::optional<int> result;
  if (!app || QThread::currentThread() != app->thread()) {
    try {
      result = work();
    } catch (...) {
      if (shown) platform::ui().endProgress();
      throw;
    }
  } else {
    std::packaged_task<int()> task(work);
    std::future<int> done = task.get_future();
    // Joined before anything here can end: the work uses the caller's system and variables.
    std::jthread worker(std::move(task));
    const auto began = std::chrono::steady_clock::now();
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      // The run so far is what is ahead of it, at least.
      if (!shown)
        shown = platform::ui().beginWorkWithoutStop(
            kCalculatingText, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      QCoreApplication::processEvents(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    try {
      result = done.get();
    } catch (...) {
      if (shown) platform::ui().endProgress();
      throw;
    }
  }
  if (shown) platform::ui().endProgress();
  return *result;
}

}  // namespace

std::optional<int> ReloadIntervalMs(double days) {
  if (!std::isfinite(days)) return std::nullopt;
  // Whole seconds, halves away from zero. Going through seconds first keeps an interval the
  // Setup sheet built from whole seconds exact (d x 86400 may land a hair below the half).
  const double seconds = days * 86400.0;
  const double rounded = std::trunc(seconds + (seconds < 0 ? -0.5 : 0.5) + (seconds < 0 ? -1e-7 : 1e-7));
  const double ms = rounded * 1000.0;
  if (ms > 2147483647.0) return 2147483647;
  if (ms <= 0) return std::nullopt;
  return static_cast<int>(ms);
}

std::string MonteCarloErrorText(MonteCarloError error) {
  return error == MonteCarloError::Failed ? "Monte Carlo analysis failed." : std::string();
}

std::vector<std::string> RecalcMessages(int result, int missingData) {
  std::vector<std::string> texts;
  if (result < -1) texts.emplace_back("Profit/loss undefined for one or more trades. Equity curve may be incomplete.");
  switch (missingData) {
    case kMissingRisk:
      texts.emplace_back("REMINDER. Fixed Risk and Profit Risk position sizing require risk values for each trade.");
      break;
    case kMissingEntryPrice: texts.emplace_back("REMINDER. Entry prices are required for selected position sizing method."); break;
    case kMissingAtr:
      texts.emplace_back("REMINDER. Average True Range (ATR) values are required for selected position sizing method.");
      break;
    default: break;
  }
  return texts;
}

RecalcSubject MarketSystemRecalcSubject(MarketSystem& system, ChartFormatFields& format, DocumentState& state,
                                        platform::Event& viewReady) {
  RecalcSubject s;
  s.system = &system;
  s.mcDone = &system.Control().mcDone;
  s.mcError = &system.Control().mcError;
  s.format = &format;
  s.state = &state;
  s.viewReady = &viewReady;
  s.engine = [&system](int& missing) { return RecalculateMarketSystem(system, missing); };
  s.startMonteCarlo = [&system](const MonteCarloOptions& o) { StartMonteCarlo(system, o); };
  return s;
}

RecalcSubject PortfolioRecalcSubject(Portfolio& portfolio, ChartFormatFields& format, DocumentState& state) {
  RecalcSubject s;
  s.system = &portfolio.m_combined;
  s.mcDone = &portfolio.m_mcDoneEvent;
  s.mcError = &portfolio.m_mcError;
  s.format = &format;
  s.state = &state;
  s.engine = [&portfolio](int& missing) { return RecalculatePortfolio(portfolio, missing); };
  s.startMonteCarlo = [&portfolio](const MonteCarloOptions& o) { StartPortMonteCarlo(portfolio, o); };
  return s;
}

RecalcDriver::RecalcDriver(RecalcSubject subject, QObject* parent) : QObject(parent), m_subject(std::move(subject)) {
  m_timer.setSingleShot(false);
  connect(&m_timer, &QTimer::timeout, this, &RecalcDriver::OnReloadTick);
}

RecalcDriver::~RecalcDriver() = default;

bool RecalcDriver::Update(std::uint64_t serial, bool engine) {
  if (m_anyUpdate && serial == m_lastSerial) return false;
  m_anyUpdate = true;
  m_lastSerial = serial;
  if (m_inProgress) {
    // The system may not be read or changed while a run goes on: the update is replayed after it.
    m_updateMissed = true;
    return false;
  }
  // While an optimisation runs on the system the views show only its progress notice, and the
  // optimiser owns the system's figures: the update after the run recalculates.
  const bool busy = m_subject.system->Control().busy.load() != 0;
  Run(!busy && engine);
  return true;
}

void RecalcDriver::RunWhenIdle(std::function<void()> request) {
  if (!m_inProgress) {
    request();
    return;
  }
  m_waiting.push_back(std::move(request));
}

void RecalcDriver::Run(bool engine) {
  // The view-ready hand-shake is taken when it is there and never waited for: only this thread
  // signals it, so a wait could only time out.
  if (m_subject.viewReady) m_subject.viewReady->reset();
  if (engine) {
    m_inProgress = true;
    ++m_engineRuns;
    MarketSystem& system = *m_subject.system;
    int missing = 0;
    int result = 0;
    {
      // The engine's run is one piece with no point to stop at that leaves whole figures. After
      // long work (a read, the list of Edit/Add) it keeps the user's wait shown, as does a run
      // that took long the last time; Cancel is not offered. Nothing reads the figures while it
      // runs (the views paint what they have, the panes wait).
      m_engineRunning = true;
      const auto began = std::chrono::steady_clock::now();
      try {
        result = RunTheEngineAnswering([this, &missing] { return m_subject.engine(missing); }, m_lastEngineSeconds);
      } catch (...) {
        m_engineRunning = false;
        m_inProgress = false;
        throw;
      }
      m_engineRunning = false;
      m_lastEngineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    m_subject.mcDone->set();

    bool started = false;
    if (m_subject.format->m_nCurveMode == kCurveMonteCarloBands && !system.m_analysis.m_mcValid) {
      platform::WaitCursor wait;
      m_subject.startMonteCarlo(m_mcOptions);
      Q_EMIT monteCarloStarted();
      started = true;
      WaitForMonteCarlo();
    }
    m_subject.mcDone->set();
    m_inProgress = false;

    if (started && !MonteCarloStored()) {
      // A Cancel is the user's own: no message says so.
      if (*m_subject.mcError == MonteCarloError::Failed)
        platform::ui().showMessage(MonteCarloErrorText(*m_subject.mcError), platform::MessageButtons::Ok,
                                   platform::MessageIcon::Warning);
      // The views apply the format after this, so no chart expects bands any more.
      m_subject.format->m_nCurveMode = kCurveCurrentSequence;
    }
    // The reload timer stands still while these boxes are open: their modal loops would let
    // the next tick reload again underneath them.
    const bool pause = m_timer.isActive() && !m_reloading;
    const std::vector<std::string> texts = RecalcMessages(result, missing);
    if (pause && !texts.empty()) m_timer.stop();
    for (const std::string& text : texts) platform::ui().showMessage(text);
    if (pause && !texts.empty() && m_timerWanted) m_timer.start();
    ++m_refreshPosts;
    Q_EMIT recalculated();
  }
  MaintainReloadTimer();

  ReleaseWhatWaited();
}

void RecalcDriver::ReleaseWhatWaited() {
  // What waited for the run goes on now, after the current event.
  std::vector<std::function<void()>> waiting;
  waiting.swap(m_waiting);
  // A run that starts before they come (Monte Carlo Analysis right after, say) handles events
  // while it waits: they wait for that run too, rather than change the system under it.
  for (auto& request : waiting)
    QMetaObject::invokeMethod(
        this, [this, request = std::move(request)]() mutable { RunWhenIdle(std::move(request)); },
        Qt::QueuedConnection);
  if (!m_updateMissed) return;
  m_updateMissed = false;
  QMetaObject::invokeMethod(this, [this] { Q_EMIT updateMissed(); }, Qt::QueuedConnection);
}

bool RecalcDriver::RunMonteCarloNow() {
  // The run reads the system on its threads while the wait handles the window's events: an
  // update among them waits for the run, as it does for a recalculation.
  const bool nested = m_inProgress;
  m_inProgress = true;
  {
    platform::WaitCursor wait;
    m_subject.startMonteCarlo(m_mcOptions);
    WaitForMonteCarlo();
  }
  m_subject.mcDone->set();
  m_inProgress = nested;
  if (!nested) ReleaseWhatWaited();
  return MonteCarloStored();
}

void RecalcDriver::WaitForMonteCarlo() {
  // The window keeps painting while the run goes on, and nothing can change the system under the
  // run: the user's input belongs to the work (the progress window's Cancel, an Escape anywhere)
  // while its progress is open. A run that lasts shows the progress window with the share of its
  // iterations done; its Cancel stops the workers at their next iteration.
  Q_EMIT monteCarloWaiting(true);
  platform::Event& done = *m_subject.mcDone;
  if (QCoreApplication::instance()) {
    RunControl& control = m_subject.system->Control();
    const double iterations = std::max(1, m_subject.system->m_analysis.m_mcSamples);
    platform::ProgressScope progress(kMonteCarloRunningText);
    bool cancelled = false;
    double share = 0;
    for (;;) {
      // The groups under way count by their share done: a group of a long list takes seconds. A
      // group's share goes over to the iterations as it ends, which a look between the two
      // counters sees a little ahead or behind: the bar only goes forward.
      const double parts = static_cast<double>(control.mcIterationPartsDone.load()) / kMonteCarloParts;
      const double counted = static_cast<double>(control.mcIterationsDone.load()) + parts;
      share = std::max(share, std::min(1.0, counted / iterations));
      if (!progress.step(share) && !cancelled) {
        cancelled = true;
        control.cancel = 1;
      }
      if (done.wait(20)) break;
      // All events: on X11, a look that leaves out the user's input takes a key the window system
      // has just given off its queue and keeps it until the window system sends something else,
      // so that an Escape or a click on Cancel could wait until the run had ended.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
  } else {
    done.wait();
  }
  Q_EMIT monteCarloWaiting(false);
}

bool RecalcDriver::MonteCarloStored() {
  RunControl& control = m_subject.system->Control();
  if (control.cancel.load() == 0) return true;
  switch (*m_subject.mcError) {
    case MonteCarloError::Failed: return false;
    case MonteCarloError::Cancelled:
      // Nothing of the run is left, the flag neither.
      control.cancel = 0;
      return false;
    case MonteCarloError::None: break;
  }
  // A Cancel that came once the run had stored its results came too late to stop it.
  control.cancel = 0;
  return true;
}

void RecalcDriver::MaintainReloadTimer() {
  const MarketSystem& system = *m_subject.system;
  const std::optional<int> interval =
      system.DataSource().autoReload ? ReloadIntervalMs(system.DataSource().reloadInterval.days()) : std::nullopt;
  if (interval) {
    const bool changed = m_subject.state && m_subject.state->TakeReloadTimerChanged();
    if (!m_timerWanted || changed || m_timer.interval() != *interval) {
      m_timer.setInterval(*interval);
      m_timerWanted = true;
      // A reload in progress restarts the timer itself once it and its messages are done.
      if (!m_reloading) m_timer.start();
    }
  } else if (m_timerWanted) {
    m_timer.stop();
    m_timerWanted = false;
  }
}

void RecalcDriver::OnReloadTick() {
  const MarketSystem& system = *m_subject.system;
  if (m_inProgress && !m_reloading) {
    // A tick during a run (the calculation after a dialog closed, whose wait handles the
    // window's events) reloads right after it, once: not under the run, and not a whole interval
    // later.
    if (!std::exchange(m_reloadAfterRun, true))
      RunWhenIdle([this] {
        m_reloadAfterRun = false;
        OnReloadTick();
      });
    return;
  }
  if (system.Control().busy.load() != 0 || m_reloading) return;
  m_reloading = true;
  m_timer.stop();
  Q_EMIT reloadDue();
  m_reloading = false;
  if (m_timerWanted) m_timer.start();
}
