/*
 * Carries out the changes to a market system's or a portfolio's records and describes their
 * consequences as a Change. An operation edits the records first, then builds a Change, often from
 * one of the staleness sets, and passes it through Record, which clears the validity flags and
 * raises the summary and timer flags. Those two flags stay up until the panes and the timer take
 * them down, while the returned Change goes to the document to act on. A refused trade range, or a
 * join that added nothing, returns an empty Change instead and voids nothing.
 */
#include "app/documentstate.h"

#include "app/optimizewindowmodel.h"
#include "app/tradeimport.h"
#include "charts/viewcommands.h"
#include "dialogs/dependrulesmodel.h"
#include "dialogs/portsetupmodel.h"
#include "dialogs/possizemodel.h"
#include "dialogs/setupsheetmodel.h"
#include "engine/model/sizingmethods.h"

namespace {

// New rules for the results: everything computed under the old ones is void, the optimisations
// excepted (they record the rules they were made under).
constexpr StaleResults kRulesChanged{.summary = true, .monteCarlo = true, .significance = true, .dependency = true};
// New trades: every result of the old ones is void.
constexpr StaleResults kTradesChanged{
    .summary = true, .monteCarlo = true, .significance = true, .dependency = true, .optimisations = true};
// A new order of the same trades: the tests that read the order.
constexpr StaleResults kOrderChanged{.summary = true, .significance = true, .dependency = true};

// The common answer when the engine must run; a caller that needs a field to differ adjusts the
// Change before recording it, as the opening of a trade file does.
Change Recalculation(StaleResults stale) { return {.modified = true, .stale = stale, .views = ViewUpdate::Recalculate}; }

bool UsesRisks(int method) { return SizingMethodOf(method).Needs(kNeedsRisk); }

}  // namespace

// Only lowers validity and raises flags: a false field leaves the matching result as it was, so
// several changes in a row add up until the summary is shown and the timer flag is taken. The
// Change comes back unaltered so that an operation can end with this call.
Change DocumentState::Record(const Change& change) {
  Analysis& a = results();
  if (change.stale.monteCarlo) a.m_mcValid = 0;
  if (change.stale.significance) a.m_tTestDone = 0;
  if (change.stale.dependency) a.m_dependencyDone = 0;
  if (change.stale.optimisations) voidOptimisations();
  if (change.stale.summary) m_summaryStale = true;
  if (change.reloadTimer) m_reloadTimerChanged = true;
  return change;
}

// Voids nothing, because the three choices affect how results are drawn and not the results
// themselves.
Change DocumentState::DisplayChosen(DisplayChoice choice, int value) {
  switch (choice) {
    case DisplayChoice::Scale: m_formatFields.m_nScale = value; break;
    case DisplayChoice::PlotBy: m_formatFields.m_nPlotBy = value; break;
    case DisplayChoice::CurveMode: m_formatFields.m_nCurveMode = value; break;
  }
  return Record({.modified = true, .views = ViewUpdate::DisplayOptions});
}

Change DocumentState::ChartFormatted(const ChartFormatSheetModel& chosen) {
  chosen.Store(m_formatFields);
  auto& length = results().m_maLength;
  // Compared before the assignment below: length is a reference into the analysis, so afterwards
  // it would equal the chosen value and the engine would not be asked to run.
  const bool lengthChanged = chosen.movingAverageLength() != length;
  length = chosen.movingAverageLength();
  return Record({.modified = true,
                 .stale = {.summary = true},
                 .views = lengthChanged ? ViewUpdate::Recalculate : ViewUpdate::Redraw});
}

Change DocumentState::SplitLineMoved() { return Record({.modified = true, .views = ViewUpdate::OwnView}); }

Change DocumentState::ChartFellBack() { return Record({.modified = true, .views = ViewUpdate::Recalculate}); }

// No staleness is given: marking Monte Carlo stale here would make Record clear the validity of
// the run that has just ended.
Change DocumentState::MonteCarloRun() { return Record({.modified = true}); }

Change DocumentState::MonteCarloCancelled() {
  Change redraw;
  redraw.views = ViewUpdate::Redraw;
  return Record(redraw);
}

// Unlike a curve choice on the toolbar, which only redraws, this asks for a recalculation.
Change DocumentState::CurveModeSet(std::int32_t mode) {
  m_formatFields.m_nCurveMode = mode;
  return Record({.modified = true, .views = ViewUpdate::Recalculate});
}

// A new sizing value outdates the summary and the Monte Carlo results. The optimisations are left
// out, or Record would void the record of the run that found the value.
Change DocumentState::SizingOptimised() {
  return Record({.modified = true, .stale = {.summary = true, .monteCarlo = true}});
}

// ---- Market system --------------------------------------------------------------------------------

void MarketSystemState::voidOptimisations() {
  // Covers the whole array, both halves that TradesChanged indexes by method.
  for (OptimData& record : m_system.m_analysis.m_optimData) record.m_valid = 0;
}

Change MarketSystemState::ApplySetup(const SetupValues& values) {
  // The leading :: reaches the free function; without it the name would find this member. Its
  // outcome flags are then carried over one by one, so a setup that reports none of them gives an
  // empty Change.
  const SetupOutcome outcome = ::ApplySetup(m_system, values);
  Change change;
  change.modified = outcome.modified;
  change.reloadTimer = outcome.reloadTimerChanged;
  if (outcome.resultsStale) change.stale = kRulesChanged;
  if (outcome.updateViews) change.views = ViewUpdate::Recalculate;
  return Record(change);
}

Change MarketSystemState::ApplySizing(const PosSizeMethodModel& method, const CrossoverSettings& crossover) {
  method.Apply(m_system.m_analysis);
  crossover.To(m_system.m_analysis);
  // This switch belongs to the chart format, so it is set apart from the fields the crossover
  // wrote into the analysis.
  m_format.m_bMovingAverage = crossover.showMovingAverage;
  return Record(Recalculation(kRulesChanged));
}

Change MarketSystemState::ApplyDependencyRules(const DependFields& fields) {
  fields.To(m_system.m_analysis);
  return Record(Recalculation(kRulesChanged));
}

Change MarketSystemState::TradesChanged(TradeEdit edit) {
  switch (edit) {
    case TradeEdit::RisksChanged: {
      // Only the methods that size by risk read the risk values.
      Analysis& a = m_system.m_analysis;
      // A method has two records, one at its own index and one kSizingMethodCount further on. If
      // the count were 10, method 3 would clear entries 3 and 13.
      for (int method = 0; method < kSizingMethodCount; ++method) {
        if (!UsesRisks(method)) continue;
        a.m_optimData[static_cast<std::size_t>(method)].m_valid = 0;
        a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + method)].m_valid = 0;
      }
      // If the method in force does not read risks, the tests and Monte Carlo results still hold
      // and only the summary goes stale. The engine runs either way.
      return Record(Recalculation(UsesRisks(a.m_sizingMethod) ? kRulesChanged : StaleResults{.summary = true}));
    }
    case TradeEdit::Cleared:
      // No trades, no bands to show.
      m_format.m_nCurveMode = kCurveCurrentSequence;
      return Record(Recalculation(kTradesChanged));
    // The trades are the same as before, so the engine has nothing to run on and only the summary
    // is rebuilt.
    case TradeEdit::LinkChanged: return Record({.modified = true, .stale = {.summary = true}});
    case TradeEdit::Opened: {
      Change change = Recalculation(kTradesChanged);
      change.modified = false;
      return Record(change);
    }
    case TradeEdit::Edited:
    case TradeEdit::Imported:
    case TradeEdit::Reloaded:
    case TradeEdit::Generated: break;
  }
  return Record(Recalculation(kTradesChanged));
}

MarketSystemState::TradesBeforeJoin MarketSystemState::BeforeJoin() const {
  const Sequence& seq = m_system.m_sequence;
  // The last-trade index is zero-based: with 50 trades a range ending at 49 has reached the end.
  // An empty list counts as reaching it too, so that its first trades are taken into the range.
  return {seq.m_tradeCount, seq.m_tradeCount <= 0 || seq.m_lastTrade >= seq.m_tradeCount - 1};
}

// Needs the answer BeforeJoin gave before the save, since the grown sequence no longer tells where
// its old end was.
Change MarketSystemState::TradesJoined(const TradesBeforeJoin& before) {
  Sequence& seq = m_system.m_sequence;
  if (seq.m_tradeCount <= before.count) return {};
  // If 5 trades join 50, last is 54: a range of 10 to 49 grows to 10 to 54, while one that ended
  // at 30 stays as it is.
  const int last = seq.m_tradeCount - 1;
  // An empty list's range starts with its first trade.
  if (before.rangeReachedEnd && seq.m_lastTrade < last) seq.SetRange(before.count > 0 ? seq.m_firstTrade : 0, last);
  return Record(Recalculation(kTradesChanged));
}

Change MarketSystemState::SetTradeRange(int first, int last) {
  // The toolbar counts from 1 and the sequence from 0, so 1 to 50 is passed on as 0 to 49.
  if (!m_system.m_sequence.SetRange(first - 1, last - 1)) return {};
  return Record(Recalculation(kRulesChanged));
}

Change MarketSystemState::RandomizeOrder(platform::RandomSource& rng) {
  RandomizeTradeOrder(m_system, rng);
  return Record(Recalculation(kOrderChanged));
}

Change MarketSystemState::RestoreOrder() {
  RestoreTradeOrder(m_system);
  return Record(Recalculation(kOrderChanged));
}

Change MarketSystemState::ApplyOptimizeSettings(const OptimizeSettings& settings) {
  WriteOptimizeSettings(m_system.m_analysis, settings, OptimizeWindowKind::MarketSystem,
                        m_system.m_sequence.m_tradeCount);
  return Record({});
}

// ---- Portfolio ------------------------------------------------------------------------------------

void PortfolioState::voidOptimisations() { m_portfolio.m_optData.m_valid = 0; }

Change PortfolioState::ApplySetup(const PortSetupValues& values) {
  const PortSetupOutcome out = ApplyPortfolioSetup(m_portfolio, values);
  // Applied after the setup has changed the portfolio, so the range is set against the members it
  // has now.
  if (out.range) m_portfolio.SetTradeRange(out.range->first, out.range->last);
  Change change;
  change.modified = out.modified;
  change.reloadTimer = out.reloadTimerChanged;
  // This assigns the whole set, with optimisations false, so it must come before the member check
  // that raises that flag; the other way round the flag would be lost.
  if (out.summaryStale) change.stale = kRulesChanged;
  // Other members, other trades: their optimisation no longer holds.
  if (out.membersChanged) change.stale.optimisations = true;
  if (out.updateViews) change.views = ViewUpdate::Recalculate;
  return Record(change);
}

Change PortfolioState::ApplySizing(const CrossoverSettings& crossover, bool deactivateMemberCrossover) {
  crossover.To(m_portfolio.m_combined.m_analysis);
  m_format.m_bMovingAverage = crossover.showMovingAverage;
  // The crossover rules go to the combined system's analysis, but the switch over the members' own
  // rules is kept on the portfolio.
  m_portfolio.m_ignoreMemberCrossover = deactivateMemberCrossover ? 1 : 0;
  return Record(Recalculation(kRulesChanged));
}

Change PortfolioState::ApplyDependencyRules(const DependFields& fields) {
  fields.To(m_portfolio.m_combined.m_analysis);
  m_portfolio.m_ignoreMemberDependency = fields.deactivate;
  return Record(Recalculation(kRulesChanged));
}

Change PortfolioState::CurvesSelected(const EqCurveSelectModel& chosen) {
  chosen.Store(m_format);
  // OwnView leaves the redraw to the chart in which the curves were chosen; the summary still has
  // to be rebuilt.
  return Record({.modified = true, .stale = {.summary = true}, .views = ViewUpdate::OwnView});
}

Change PortfolioState::MembersReloaded() { return Record(Recalculation(kRulesChanged)); }

Change PortfolioState::MembersFilled(const std::vector<std::string>& memberPaths) {
  FillPortfolioFromFiles(m_portfolio, memberPaths);
  return Record(Recalculation(kTradesChanged));
}

// The numbers go on as given, without the shift to zero-based indexes that the market system's
// version makes.
Change PortfolioState::SetTradeRange(int first, int last) {
  if (!m_portfolio.SetTradeRange(first, last)) return {};
  return Record(Recalculation(kRulesChanged));
}

Change PortfolioState::RandomizeOrder(platform::RandomSource& rng) {
  RandomizeTradeOrder(m_portfolio, rng);
  return Record(Recalculation(kOrderChanged));
}

Change PortfolioState::RestoreOrder() {
  RestoreTradeOrder(m_portfolio);
  return Record(Recalculation(kOrderChanged));
}

Change PortfolioState::ApplyOptimizeSettings(const OptimizeSettings& settings) {
  // Both the analysis and the trade count are the combined system's, the one a portfolio's
  // optimisation runs on.
  WriteOptimizeSettings(m_portfolio.m_combined.m_analysis, settings, OptimizeWindowKind::Portfolio,
                        m_portfolio.m_combined.m_sequence.m_tradeCount);
  return Record({});
}
