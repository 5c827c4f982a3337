#pragma once
// The rules of the two position-sizing optimisation windows (market system and portfolio): the
// values they open on, the settings they hand to their document, the states idle, running and
// cancelling with what each enables, the status texts, the steps of Optimize, and the texts of
// the progress fields. No Qt: the window binds its controls to this model and lends it a host
// for the document, the timer and the optimiser.
#include <cstdint>
#include <string>

#include "engine/calc/optimizationoutcome.h"
#include "platform/fieldrange.h"
#include "platform/oledate.h"

class Analysis;
struct OptimProgress;
struct PortOptimProgress;

enum class OptimizeWindowKind { MarketSystem, Portfolio };

// What the user chooses in the window.
struct OptimizeSettings {
  std::int32_t objective = 0;      // OptimizationObjective, 0 to 6
  std::int32_t limitDrawdown = 0;
  double maxDrawdown = 100;        // percent
  std::int32_t overWindows = 0;    // market system: 0 all trades, 1 sliding windows
  std::int32_t windowLength = 0;   // market system: trades per sliding window
  std::int32_t useMonteCarlo = 0;  // 0 current sequence, 1 Monte Carlo analysis
  std::int32_t exhaustive = 0;     // market system: 0 adaptive, 1 exhaustive search
  std::int32_t startPoint = 0;     // portfolio: 0 current values, 1 values chosen by the program
  static constexpr platform::NumberRange kMaxDrawdownRange{0, 100};
};

OptimizeSettings OptimizeSettingsFrom(const Analysis& a);
// Writes what the window of `kind` owns: the market-system window clamps the window length to
// 0..tradeCount; the portfolio window leaves the windows and the search method alone. The
// document's state calls it when a run starts.
void WriteOptimizeSettings(Analysis& a, const OptimizeSettings& s, OptimizeWindowKind kind, int tradeCount);

// What a window opens on: the settings stored with the (combined) system's analysis and what
// the window shows of its document.
struct OptimizeWindowValues {
  OptimizeSettings settings;
  std::string caption;        // "Optimize Position Sizing: " and the chart's title
  std::string documentTitle;
  std::string paramName;      // market system: the current method's main parameter
  // `chartTitle` is the chart's own title, read only when the chart is not titled automatically.
  static OptimizeWindowValues From(OptimizeWindowKind kind, const Analysis& analysis, std::string documentTitle,
                                   bool autoTitle, const std::string& chartTitle);
};

// "%H hr %M min %S sec" of a span rounded to the second; the hours are the total hours, so a
// span over a day keeps its days. Empty for a null or invalid span.
std::string OptimizeSpanText(const platform::OleSpan& span);

// The texts of the progress fields.
struct OptimizeProgressTexts {
  std::int32_t iteration = 0;
  std::int32_t window = 0;
  std::string elapsed, remaining;
  std::string param, bestParam;          // market system only
  std::string objective, bestObjective;
  std::string drawdown, bestDrawdown;
};

// Parameters without decimals for fixed units (method 0), else three, or as many more as it
// takes to tell a current parameter from a different best one; objectives with two decimals for
// net profit and average trade (0 and 2), else three, grouped by thousands; drawdowns three. The
// remaining time reads "Estimating..." until it is known and is empty once the run is over.
OptimizeProgressTexts FormatOptimizeProgress(const OptimProgress& p, int method, int objective, bool busy);
OptimizeProgressTexts FormatOptimizeProgress(const PortOptimProgress& p, int objective, bool busy);

// What the user is told when a run of the window of `kind` found nothing (empty for any other
// end: a found optimum, a cancel and a refused start say nothing).
std::string OptimizeNotFoundMessage(OptimizeWindowKind kind, const OptimizationOutcome& outcome);

// What the window lends the model for one run.
class OptimizeRunHost {
 public:
  virtual ~OptimizeRunHost() = default;
  // The document keeps the settings of the run about to start (a portfolio: with its combined
  // system); keeping them does not mark it modified.
  virtual void storeSettings(const OptimizeSettings& settings) = 0;
  // The (combined) system's busy flag.
  virtual void setBusy(bool busy) = 0;
  virtual bool busy() const = 0;
  // The (combined) system's cancel flags.
  virtual void requestCancel(bool keepBest) = 0;
  // The main window's document panes follow the busy flag.
  virtual void postRefresh() = 0;
  virtual void startProgressTimer() = 0;
  virtual void stopProgressTimer() = 0;
  // The document recalculates (only repaints while busy) and updates its views.
  virtual void recalculate() = 0;
  // Runs the document's optimiser; it tells nothing to the user itself.
  virtual OptimizationOutcome runOptimizer() = 0;
  // After a successful run: the document is modified, its Monte Carlo results and summary are
  // out of date.
  virtual void markOptimized() = 0;
  virtual OptimizeProgressTexts progressTexts() const = 0;
  // The window shows the model's fields and enabling now.
  virtual void showFields() = 0;
};

// Which controls are enabled (and whether the sliding-window fields show).
struct OptimizeControls {
  bool settings = true;
  bool drawdownEdit = false;
  bool windowFields = false;
  bool optimize = true;
  bool close = true;
  bool cancel = false;
  bool cancelSave = false;
  bool viewResults = false;
};

class OptimizeWindowModel {
 public:
  enum class State { Idle, Running, Cancelling };

  // `paramName` is the current method's main parameter (market system only).
  OptimizeWindowModel(OptimizeWindowKind kind, const OptimizeSettings& settings, std::string documentTitle,
                      std::string paramName = {});
  OptimizeWindowModel(OptimizeWindowKind kind, const OptimizeWindowValues& values)
      : OptimizeWindowModel(kind, values.settings, values.documentTitle, values.paramName) {}

  OptimizeWindowKind kind() const { return m_kind; }
  State state() const { return m_state; }
  bool running() const { return m_state != State::Idle; }
  const OptimizeSettings& settings() const { return m_settings; }
  // The controls were read; the captions follow the objective.
  void setSettings(const OptimizeSettings& s);
  void setObjective(int objective);
  // Typing a window length chooses sliding windows.
  void windowLengthTyped();
  OptimizeControls controls() const;

  // The display fields.
  const std::string& status() const { return m_status; }
  const std::string& documentTitle() const { return m_documentTitle; }
  const std::string& paramCaption() const { return m_paramCaption; }
  const std::string& objectiveCaption() const { return m_objectiveCaption; }
  const OptimizeProgressTexts& progress() const { return m_progress; }

  // The Optimize button with the controls read and checked: hands the settings to the document,
  // runs the optimiser with the busy flag set, says why when it found nothing, then shows
  // "Successful.", "Cancelled by user." after a Cancel that kept nothing, or "Invalid result.".
  void Optimize(OptimizeRunHost& host);
  // Cancel (keepBest false) and Cancel Save (true): ask, and on Yes stop the run.
  void AskCancel(OptimizeRunHost& host, bool keepBest);
  // The timer's tick and the end of a run.
  void UpdateProgress(const OptimizeRunHost& host);
  // Close, Escape and the close box do nothing while an optimisation runs.
  bool mayClose(const OptimizeRunHost& host) const { return !running() && !host.busy(); }

 private:
  OptimizeWindowKind m_kind;
  OptimizeSettings m_settings;
  State m_state = State::Idle;
  bool m_resultsAvailable = false;
  std::string m_status;
  std::string m_documentTitle;
  std::string m_paramCaption;
  std::string m_objectiveCaption;
  OptimizeProgressTexts m_progress;
};

