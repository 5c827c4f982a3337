#pragma once
// What a change to a document does, decided in one place per kind of document. Every user
// action that changes a market system or a portfolio calls one operation here; the operation
// changes the records and answers with a Change: whether the document is modified, which results
// no longer hold (they are voided here and nowhere else), whether the engine must run or the
// views only redraw, and whether the reload timer takes a new interval. The document carries the
// Change out: it runs the engine once and tells its views and the main window's panes. No Qt.
#include <functional>

#include "charts/chartformatdialogmodel.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"

namespace platform {
class RandomSource;
}
class PosSizeMethodModel;
struct CrossoverSettings;
struct DependFields;
struct OptimizeSettings;
struct PortSetupValues;
struct SetupValues;

// The results a change leaves out of date.
struct StaleResults {
  bool summary = false;        // the summary pane, the results and equity table windows
  bool monteCarlo = false;     // the Monte Carlo bands and their report
  bool significance = false;   // the significance test
  bool dependency = false;     // the runs test
  bool optimisations = false;  // every sizing optimisation of the trades
  bool operator==(const StaleResults&) const = default;
};

// What the views do after a change.
enum class ViewUpdate {
  None,
  DisplayOptions,  // every chart takes the scale, x-axis and curve choices over and redraws
  Redraw,          // paint what the document holds again; the engine does not run
  OwnView,         // only the chart the user made the choice in redraws (it does so itself)
  Recalculate      // the engine runs once, then every view paints its results
};

struct Change {
  bool modified = false;
  StaleResults stale{};
  ViewUpdate views = ViewUpdate::None;
  bool reloadTimer = false;  // the automatic reload's interval or switch changed
  bool operator==(const Change&) const = default;
};

// The chart toolbar's three choices.
enum class DisplayChoice { Scale, PlotBy, CurveMode };

// The trade edits of the Trades menu and of opening trade files.
enum class TradeEdit {
  Edited,       // Edit/Add Trades
  Imported,     // Import, Data Source with new trades, a trade file opened into the document
  Reloaded,     // Reload From File, the automatic reload
  Cleared,      // Clear All Trades
  Generated,    // Create Trades from statistics
  Opened,       // a trade file read into a new document, which is not modified by it
  RisksChanged, // Trade Risks
  LinkChanged   // Data Source named another file or layout and no trades were read from it
};

// The state one document holds beside its records: whether the summary must be built again and
// whether the reload timer must take a new interval. Both kinds share it.
class DocumentState {
 public:
  // The panes built the summary: it holds until the next change.
  void SummaryShown() { m_summaryStale = false; }
  bool SummaryStale() const { return m_summaryStale; }
  // The reload timer took the interval; true once per change of it.
  bool TakeReloadTimerChanged() {
    const bool changed = m_reloadTimerChanged;
    m_reloadTimerChanged = false;
    return changed;
  }
  // A document read afresh or emptied: nothing shown of it yet.
  void Reset() { m_summaryStale = true; }

  // The trade range of the chart toolbar's Recalculate, 1-based and inclusive; no change when
  // there are no trades or the numbers lie outside them.
  virtual Change SetTradeRange(int first, int last) = 0;
  // A chart choice of the toolbar the user changed: the document keeps it, the charts redraw.
  Change DisplayChosen(DisplayChoice choice, int value);
  // The title the chart shows now: the automatic one follows the trades.
  virtual std::string ShownChartTitle() = 0;
  // The chart format sheet's OK: the format and the analysis's moving-average length take what
  // the sheet chose; only a new length needs the engine.
  Change ChartFormatted(const ChartFormatSheetModel& chosen);
  // The user dragged the split line; the format holds the new height and that chart has drawn
  // itself again.
  Change SplitLineMoved();
  // A chart fell back from what the trades cannot show (plotting by period without dates, bands
  // without Monte Carlo results, a log scale over equity at or below zero) and wrote the fallback
  // into the format: the document keeps it and every view follows.
  Change ChartFellBack();
  // Randomize Trade Order and Restore Original Order.
  virtual Change RandomizeOrder(platform::RandomSource& rng) = 0;
  virtual Change RestoreOrder() = 0;
  // The Monte Carlo command ran.
  Change MonteCarloRun();
  // The user cancelled the Monte Carlo command: the results are as they were before it, and the
  // views paint them again (they painted without them while it ran).
  Change MonteCarloCancelled();
  // The chart shows the Monte Carlo bands (after a run, or Monte Carlo Results), or the current
  // sequence again after a failed run.
  Change CurveModeSet(std::int32_t mode);
  // An optimisation window starts a run with these settings: the document keeps them with
  // its analysis, which is neither modified by that nor recalculated.
  virtual Change ApplyOptimizeSettings(const OptimizeSettings& settings) = 0;
  // The optimiser kept the best sizing value.
  Change SizingOptimised();

 protected:
  explicit DocumentState(ChartFormatFields& format) : m_formatFields(format) {}
  virtual ~DocumentState() = default;
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;

  // The one place where results are voided: every operation's Change passes through here.
  Change Record(const Change& change);
  virtual Analysis& results() = 0;
  virtual void voidOptimisations() = 0;

 private:
  ChartFormatFields& m_formatFields;
  bool m_summaryStale = true;
  bool m_reloadTimerChanged = false;
};

class MarketSystemState : public DocumentState {
 public:
  MarketSystemState(MarketSystem& system, QVX2ChartFormat& format)
      : DocumentState(format), m_system(system), m_format(format) {}

  Change ApplySetup(const SetupValues& values);
  Change ApplySizing(const PosSizeMethodModel& method, const CrossoverSettings& crossover);
  Change ApplyDependencyRules(const DependFields& fields);
  // The trades changed through `edit` (the trade functions of app/tradecommands.h did it).
  Change TradesChanged(TradeEdit edit);
  // The trades as a save finds them, before the trades another program appended to the data-source
  // file join them as the save writes it.
  struct TradesBeforeJoin {
    int count = 0;
    bool rangeReachedEnd = false;  // the range ended at the last trade
  };
  TradesBeforeJoin BeforeJoin() const;
  // The save is over: the trades that joined since `before` take their places in a range that
  // reached the last trade, as trades added in the trade list do, and the figures are made again
  // with them. Nothing changes when none joined.
  Change TradesJoined(const TradesBeforeJoin& before);
  Change SetTradeRange(int first, int last) override;
  Change RandomizeOrder(platform::RandomSource& rng) override;
  Change RestoreOrder() override;
  std::string ShownChartTitle() override { return m_format.GetTitle(m_system.m_sequence); }
  // Also the sliding windows, within the trades, and the search method.
  Change ApplyOptimizeSettings(const OptimizeSettings& settings) override;

 private:
  Analysis& results() override { return m_system.m_analysis; }
  void voidOptimisations() override;

  MarketSystem& m_system;
  QVX2ChartFormat& m_format;
};

class PortfolioState : public DocumentState {
 public:
  PortfolioState(Portfolio& portfolio, PortChartFormat& format)
      : DocumentState(format), m_portfolio(portfolio), m_format(format) {}

  // Setup's OK, with the trade range remembered before the sheet ran.
  Change ApplySetup(const PortSetupValues& values);
  // Position Sizing's OK, after its member page wrote the members' methods back.
  Change ApplySizing(const CrossoverSettings& crossover, bool deactivateMemberCrossover);
  Change ApplyDependencyRules(const DependFields& fields);
  // Equity Curve Selection chose what the chart shows: drawn again, nothing recalculated.
  Change CurvesSelected(const EqCurveSelectModel& chosen);
  // The members were read again from their files.
  Change MembersReloaded();
  // A new portfolio took these member files (opening several trade files at once).
  Change MembersFilled(const std::vector<std::string>& memberPaths);
  Change SetTradeRange(int first, int last) override;
  Change RandomizeOrder(platform::RandomSource& rng) override;
  Change RestoreOrder() override;
  std::string ShownChartTitle() override { return m_format.GetTitle(m_portfolio.m_combined.m_sequence); }
  // Also where the search starts.
  Change ApplyOptimizeSettings(const OptimizeSettings& settings) override;

 private:
  Analysis& results() override { return m_portfolio.m_combined.m_analysis; }
  void voidOptimisations() override;

  Portfolio& m_portfolio;
  PortChartFormat& m_format;
};
