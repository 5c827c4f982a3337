/*
 * Drives an optimisation run and holds what the window shows about it, without touching a widget:
 * document and window are reached through OptimizeRunHost. Optimize takes the state from Idle to
 * Running and back to Idle once the optimiser returns. AskCancel, called from events handled
 * during that run, moves it to Cancelling and leaves the clean-up to Optimize. controls derives
 * the enable flags from the state and the settings, and the FormatOptimizeProgress overloads turn
 * raw figures into texts. The remaining functions mostly copy settings between an Analysis and the
 * window or build captions and messages.
 */
#include "app/optimizewindowmodel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "charts/viewcommands.h"
#include "engine/calc/optimprogress.h"
#include "engine/calc/portoptimprogress.h"
#include "engine/model/analysis.h"
#include "engine/model/fixedformat.h"
#include "engine/model/optimdata.h"
#include "platform/uiservices.h"

namespace {

constexpr const char* kStatusReady = "Click Optimize to begin calculations";
constexpr const char* kStatusRunning = "In progress... Click Cancel to stop.";
constexpr const char* kStatusCancelling = "Cancelling. Please wait...";
constexpr const char* kStatusSuccess = "Successful.";
constexpr const char* kStatusFailure = "Invalid result.";
constexpr const char* kStatusCancelled = "Cancelled by user.";

// The objective names come from the optimisation data classes, one for each window kind, so a
// temporary object is given the objective just to ask for its name.
std::string ObjectiveCaption(OptimizeWindowKind kind, int objective) {
  if (kind == OptimizeWindowKind::Portfolio) {
    PortOptData d;
    d.m_objective = objective;
    return d.GetObjectiveName() + ":";
  }
  OptimData d;
  d.m_objective = objective;
  return d.GetObjectiveName() + ":";
}

int ObjectiveDecimals(int objective) { return objective == 0 || objective == 2 ? 2 : 3; }

// Fixed decimals with the whole part grouped by thousands ("1,234,567.89"), as the window's
// English labels read.
std::string GroupedFixed(double value, int decimals) {
  std::string text = FormatFixed(value, decimals);
  const std::size_t digitsFrom = !text.empty() && text[0] == '-' ? 1 : 0;
  // Without a decimal point find returns npos, which min cuts down to the length, so whole numbers
  // are grouped too.
  const std::size_t point = std::min(text.find('.'), text.size());
  if (text.find_first_not_of("0123456789", digitsFrom) < point) return text;  // "inf", "nan"
  // Works from right to left, so an inserted comma does not shift the positions still to come. For
  // 1234567.89 point is 7: commas go in at 4 and then at 1, giving 1,234,567.89. For -123.45
  // digitsFrom is 1 and point is 4, so the loop does not start and no comma follows the sign.
  for (std::size_t at = point; at > digitsFrom + 3; at -= 3) text.insert(at - 3, 1, ',');
  return text;
}

// The current and the best parameter with the decimals the method shows, and more where two
// different values would otherwise read alike: the rows must not show one value for two
// results. Whole units are traded as whole units, so their texts stay whole.
std::pair<std::string, std::string> ParameterTexts(double current, double best, int method) {
  int decimals = method == kSizingFixedUnits ? 0 : 3;
  std::pair<std::string, std::string> texts{GroupedFixed(current, decimals), GroupedFixed(best, decimals)};
  // For 0.12341 and 0.12344 three and four decimals give the same text twice, and five tell them
  // apart. The limit of 12 ends the loop for values that differ even later, and for NaN, which
  // compares unequal to itself while its text stays the same.
  while (method != kSizingFixedUnits && current != best && texts.first == texts.second && decimals < 12) {
    ++decimals;
    texts = {GroupedFixed(current, decimals), GroupedFixed(best, decimals)};
  }
  return texts;
}

// Pads to at least two digits and does not cut longer values: 7 becomes 07, while 125 hours stay
// 125. The value must not be negative, so the caller writes the sign itself.
void TwoDigits(std::string& out, long long value) {
  if (value < 10) out.push_back('0');
  AppendInt(out, value);
}

}  // namespace

OptimizeSettings OptimizeSettingsFrom(const Analysis& a) {
  OptimizeSettings s;
  s.objective = a.m_optObjective;
  s.limitDrawdown = a.m_optDDLimitOn;
  s.maxDrawdown = a.m_optMaxDDPct;
  s.overWindows = a.m_optSliding;
  s.windowLength = a.m_optWindow;
  s.useMonteCarlo = a.m_optUseMC;
  s.exhaustive = a.m_optExhaustive;
  s.startPoint = a.m_optStartPoint;
  return s;
}

void WriteOptimizeSettings(Analysis& a, const OptimizeSettings& s, OptimizeWindowKind kind, int tradeCount) {
  a.m_optObjective = s.objective;
  a.m_optDDLimitOn = s.limitDrawdown;
  a.m_optMaxDDPct = s.maxDrawdown;
  a.m_optUseMC = s.useMonteCarlo;
  // Each window kind writes back only the settings it offers. For a portfolio the sliding-window
  // and search-method fields of the Analysis stay as they were; for a market system the start
  // point does.
  if (kind == OptimizeWindowKind::Portfolio) {
    a.m_optStartPoint = s.startPoint;
    return;
  }
  a.m_optSliding = s.overWindows;
  // With 80 trades a typed length of 100 is stored as 80. The inner max keeps the upper bound at 0
  // or more, since std::clamp requires bounds in order.
  a.m_optWindow = std::clamp(s.windowLength, 0, std::max(tradeCount, 0));
  a.m_optExhaustive = s.exhaustive;
}

OptimizeWindowValues OptimizeWindowValues::From(OptimizeWindowKind kind, const Analysis& analysis,
                                                std::string documentTitle, bool autoTitle,
                                                const std::string& chartTitle) {
  const bool portfolio = kind == OptimizeWindowKind::Portfolio;
  OptimizeWindowValues v;
  v.settings = OptimizeSettingsFrom(analysis);
  v.caption = ResultsTitle("Optimize Position Sizing: ", autoTitle, chartTitle, portfolio);
  v.documentTitle = std::move(documentTitle);
  if (!portfolio) v.paramName = analysis.GetMethodParamName();
  return v;
}

std::string OptimizeSpanText(const platform::OleSpan& span) {
  if (span.status() != platform::DateStatus::Valid || !std::isfinite(span.days())) return {};
  // Rounds the whole span to seconds before splitting it, so that 59.6 seconds read "00 hr 01 min
  // 00 sec" and not 60 sec. A span of 0.0625 days is 5400 seconds and reads "01 hr 30 min 00 sec".
  const double rounded = std::round(std::fabs(span.days()) * 86400.0);
  // The cap keeps the conversion within the range of long long; converting a larger double would
  // be undefined.
  const long long total = static_cast<long long>(std::min(rounded, 1e15));
  std::string text;
  // A negative span that rounds to zero seconds gets no minus sign.
  if (span.days() < 0 && total > 0) text.push_back('-');
  TwoDigits(text, total / 3600);
  text += " hr ";
  TwoDigits(text, total / 60 % 60);
  text += " min ";
  TwoDigits(text, total % 60);
  text += " sec";
  return text;
}

namespace {

std::string RemainingText(const platform::OleSpan& remaining, bool valid, bool busy) {
  if (!busy) return {};
  return valid ? OptimizeSpanText(remaining) : "Estimating...";
}

}  // namespace

OptimizeProgressTexts FormatOptimizeProgress(const OptimProgress& p, int method, int objective, bool busy) {
  const int objectiveDecimals = ObjectiveDecimals(objective);
  OptimizeProgressTexts t;
  t.iteration = p.m_iteration;
  t.window = p.m_window;
  std::tie(t.param, t.bestParam) = ParameterTexts(p.m_currentParam, p.m_bestParam, method);
  t.objective = GroupedFixed(p.m_currentValue, objectiveDecimals);
  t.bestObjective = GroupedFixed(p.m_bestValue, objectiveDecimals);
  t.drawdown = FormatFixed(p.m_currentDrawdown, 3);
  t.bestDrawdown = FormatFixed(p.m_bestDrawdown, 3);
  t.elapsed = OptimizeSpanText(p.m_elapsed);
  t.remaining = RemainingText(p.m_remaining, p.m_remainingValid != 0, busy);
  return t;
}

// Leaves param, bestParam and window at their defaults; the model's parameter caption is likewise
// empty for a portfolio.
OptimizeProgressTexts FormatOptimizeProgress(const PortOptimProgress& p, int objective, bool busy) {
  const int objectiveDecimals = ObjectiveDecimals(objective);
  OptimizeProgressTexts t;
  t.iteration = p.m_iteration;
  t.objective = GroupedFixed(p.m_currentValue, objectiveDecimals);
  t.bestObjective = GroupedFixed(p.m_bestValue, objectiveDecimals);
  t.drawdown = FormatFixed(p.m_currentDrawdown, 3);
  t.bestDrawdown = FormatFixed(p.m_bestDrawdown, 3);
  t.elapsed = OptimizeSpanText(p.m_elapsed);
  t.remaining = RemainingText(p.m_remaining, p.m_remainingValid != 0, busy);
  return t;
}

OptimizeWindowModel::OptimizeWindowModel(OptimizeWindowKind kind, const OptimizeSettings& settings,
                                         std::string documentTitle, std::string paramName)
    : m_kind(kind),
      m_settings(settings),
      m_status(kStatusReady),
      m_documentTitle(std::move(documentTitle)),
      m_paramCaption(kind == OptimizeWindowKind::MarketSystem ? paramName + ":" : std::string()),
      m_objectiveCaption(ObjectiveCaption(kind, settings.objective)) {}

// The caption is derived from the objective, so code that changes m_settings.objective must
// rebuild it, as here and in setObjective.
void OptimizeWindowModel::setSettings(const OptimizeSettings& s) {
  m_settings = s;
  m_objectiveCaption = ObjectiveCaption(m_kind, s.objective);
}

void OptimizeWindowModel::setObjective(int objective) {
  m_settings.objective = objective;
  m_objectiveCaption = ObjectiveCaption(m_kind, objective);
}

void OptimizeWindowModel::windowLengthTyped() {
  if (m_kind == OptimizeWindowKind::MarketSystem) m_settings.overWindows = 1;
}

OptimizeControls OptimizeWindowModel::controls() const {
  OptimizeControls c;
  const bool idle = !running();
  c.settings = idle;
  c.drawdownEdit = idle && m_settings.limitDrawdown != 0;
  c.windowFields = m_kind == OptimizeWindowKind::MarketSystem && m_settings.overWindows != 0;
  c.optimize = idle;
  c.close = idle;
  c.cancel = !idle;
  // Keeping the best so far is not offered for sliding windows: each window has its own best.
  c.cancelSave = !idle && (m_kind == OptimizeWindowKind::Portfolio || m_settings.overWindows == 0);
  c.viewResults = idle && m_resultsAvailable;
  return c;
}

void OptimizeWindowModel::UpdateProgress(const OptimizeRunHost& host) { m_progress = host.progressTexts(); }

// Any end other than NotFound gives an empty text, on which Optimize shows no message box.
std::string OptimizeNotFoundMessage(OptimizeWindowKind kind, const OptimizationOutcome& outcome) {
  if (outcome.end != OptimizationEnd::NotFound) return {};
  if (kind == OptimizeWindowKind::Portfolio)
    return "Optimal solution not found. Try relaxing drawdown constraint or start optimization at values chosen by "
           "program.";
  if (outcome.slidingWindows) {
    std::string text("Optimal solution not found for sliding window ");
    text.append(std::to_string(outcome.failedWindow));
    text.append(". ");
    text.append(outcome.drawdownLimited
                    ? "Try relaxing drawdown constraint or increasing number of trades in windows."
                    : "Try increasing number of trades in windows.");
    return text;
  }
  return outcome.drawdownLimited ? "Optimal solution not found. Try relaxing drawdown constraint."
                                 : "Optimal solution not found.";
}

// Carries a run from start to finish within this one call. The model's own state covers only runs
// started from this window, so the host is asked as well whether it is busy.
void OptimizeWindowModel::Optimize(OptimizeRunHost& host) {
  if (running() || host.busy()) return;
  // The settings must be in the document before the run, because the optimiser works on the
  // document and does not see the model.
  host.storeSettings(m_settings);
  // Set before showFields, so that controls() already locks the settings and offers Cancel when
  // the window is redrawn.
  m_state = State::Running;
  m_status = kStatusRunning;
  host.showFields();

  host.setBusy(true);
  host.postRefresh();
  host.startProgressTimer();
  host.recalculate();

  std::optional<OptimizationOutcome> outcome;
  try {
    outcome = host.runOptimizer();
  } catch (const std::exception&) {
    // The run could not finish (out of memory): the document must not stay busy for good.
    outcome.reset();
  }
  // An empty outcome means that an exception ended the run. It counts as not found and brings up
  // no message, but the clean-up below still takes place.
  const bool found = outcome && outcome->found();
  // Why nothing was found is said while the window still shows the run.
  if (outcome) {
    const std::string message = OptimizeNotFoundMessage(m_kind, *outcome);
    if (!message.empty()) platform::ui().showMessage(message, platform::MessageButtons::Ok);
  }

  host.stopProgressTimer();
  host.setBusy(false);
  host.postRefresh();
  if (found) {
    host.markOptimized();
    m_resultsAvailable = true;
  }
  // The document recalculates with the optimised values the optimiser switched on.
  host.recalculate();

  // A run the user stopped without a result to keep is no invalid result.
  const bool cancelled = m_state == State::Cancelling;
  // The line above has to read m_state before this one resets it, or a cancelled run would be
  // reported as an invalid result.
  m_state = State::Idle;
  // found is tested first, so a cancelled run that still delivers a result reads as successful.
  m_status = found ? kStatusSuccess : cancelled ? kStatusCancelled : kStatusFailure;
  // The last timer tick may lie almost a whole period back, so the final figures are fetched once
  // more.
  UpdateProgress(host);
  host.showFields();
}

// Only asks the user and passes the request on. The optimiser has to return before the run is
// over, and Optimize then sets the final status.
void OptimizeWindowModel::AskCancel(OptimizeRunHost& host, bool keepBest) {
  if (!running()) return;
  // Applies the same rule that enables the button, so a direct call cannot ask to keep a best
  // result for sliding windows either.
  if (keepBest && !controls().cancelSave) return;
  const char* question = keepBest ? "Cancel optimization and save current best results?"
                                  : "Cancel optimization without saving results?";
  if (platform::ui().showMessage(question, platform::MessageButtons::YesNo, platform::MessageIcon::Question) !=
      platform::MessageResult::Yes)
    return;
  // The run may have ended while the question was open.
  if (!running()) return;
  host.requestCancel(keepBest);
  m_state = State::Cancelling;
  m_status = kStatusCancelling;
  host.showFields();
}
