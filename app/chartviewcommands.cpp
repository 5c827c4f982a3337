/*
 * Registers the chart views' commands and carries out what their mouse state machine returns. The
 * templates serve both views because these share member names, while overloads on the view or
 * document type supply what differs. A command changes the document by passing an outcome of its
 * m_state to Apply, whereas zooming goes through the view's m_mouse and ApplyMouseResult. Enable
 * rules read the document and the zoom afresh on each query. The registered lambdas hold the view
 * by reference, so they must not run after it is gone.
 */
#include "app/chartviewcommands.h"
#include "charts/chartformatdialogs.h"

#include <QMainWindow>
#include <QStatusBar>

#include "app/portfoliodocument.h"
#include "app/portfolioview.h"
#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"
#include "app/recalcdriver.h"
#include "app/chartresults.h"
#include "charts/chartviewqt.h"
#include "charts/viewcommands.h"
#include "platform/commandids.h"
#include "platform/random.h"
#include "platform/uiservices.h"

namespace {

// Declared without a body: the two specializations below supply it, and they must stand before
// RuleOf uses them. A further view type needs its own specialization.
template <class View>
ViewCommandState StateOf(View& v);

// The view's zoom, added to what the document's records allow.
template <class View>
ViewCommandState WithZoom(const View& v, ViewCommandState s) {
  // Zoom belongs to the view, not the document, so it is filled in last, on a copy of the
  // document's state.
  s.zoomMode = v.m_mouse.m_bZoomMode;
  s.zoomDrag = v.m_mouse.m_bZoomDrag;
  s.zoomed = v.m_chart.m_bEquityZoomed || v.m_chart.m_bSizeZoomed;
  return s;
}

template <>
ViewCommandState StateOf(MarketSystemView& v) {
  // Without a system there are no records to read, so the state says busy and leaves the other
  // fields at their defaults.
  if (!v.m_pSystem) return ViewCommandState{.busy = true};
  return WithZoom(v, CommandStateOf(*v.m_pSystem));
}

template <>
ViewCommandState StateOf(PortfolioView& v) {
  const MarketSystem* plotted = v.PlottedSystem();
  // The plotted system is needed as well as the portfolio, because CommandStateOf dereferences
  // both.
  if (!v.m_pPortfolio || !plotted) return ViewCommandState{.busy = true};
  return WithZoom(v, CommandStateOf(*v.m_pPortfolio, *plotted));
}

template <class View>
CommandTarget::Update RuleOf(View& v) {
  return [&v](int id, CommandState& s) { s.enabled = ViewCommandEnabled(id, StateOf(v)); };
}

// Randomize Trade Order and Restore Original Order.
template <class View>
void AddOrderCommands(View& v, const CommandTarget::Update& rule) {
  v.addCommand(cmd::RandomizeTrades, [&v] {
    auto* doc = v.GetDocument();
    doc->Apply(doc->m_state.RandomizeOrder(platform::threadRandom()));
  }, rule);
  v.addCommand(cmd::RestoreOrder, [&v] {
    auto* doc = v.GetDocument();
    doc->Apply(doc->m_state.RestoreOrder());
  }, rule);
}

// Runs the Monte Carlo analysis with the window painting and input waiting; false on failure,
// after its message, or when the user cancelled it, which left everything as it was.
template <class Doc>
bool RunMonteCarlo(Doc& doc, const MonteCarloError& error) {
  RecalcDriver* d = doc.m_recalc.get();
  const bool ok = d && d->RunMonteCarloNow();
  // `error` refers to the document's own field, so this reads what the run just left there; a copy
  // taken at the call would be out of date. Without a driver the run counts as failed, not as
  // cancelled.
  if (!ok && d && error == MonteCarloError::Cancelled) {
    doc.Apply(doc.m_state.MonteCarloCancelled());
    return false;
  }
  doc.Apply(doc.m_state.MonteCarloRun());
  if (!ok) {
    platform::ui().showMessage(MonteCarloErrorText(error), platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    // The return to the plain curve comes after MonteCarloRun and the message, so a failed run
    // does not leave the band mode selected.
    doc.Apply(doc.m_state.CurveModeSet(kCurveCurrentSequence));
  }
  return ok;
}

// Monte Carlo Results first shows the bands behind the dialog.
template <class Doc>
void ShowBands(Doc& doc) {
  // A curve mode other than the plain one is left as the user chose it.
  if (doc.m_chartFormat.m_nCurveMode != kCurveCurrentSequence) return;
  doc.Apply(doc.m_state.CurveModeSet(kCurveMonteCarloBands));
}

template <class View>
void ZoomOut(View& v) {
  ApplyMouseResult(v, v.m_mouse.ZoomOut(MouseContext(v)));
}

// What the results commands differ in between the two documents.
const MonteCarloError& MonteCarloErrorOf(MarketSystemDocument& doc) { return doc.m_system.Control().mcError; }
const MonteCarloError& MonteCarloErrorOf(PortfolioDocument& doc) { return doc.m_portfolio.m_mcError; }

void ShowMonteCarlo(MarketSystemDocument& doc, const std::string& chartTitle, QWidget* parent) {
  ShowMonteCarloResults(doc.m_system, doc.m_chartFormat, doc.title().toStdString(), chartTitle, parent);
}
void ShowMonteCarlo(PortfolioDocument& doc, const std::string& chartTitle, QWidget* parent) {
  ShowPortfolioMonteCarloResults(doc.m_portfolio, doc.m_chartFormat, doc.title().toStdString(), chartTitle, parent);
}

void ShowOptimization(MarketSystemDocument& doc, const std::string& chartTitle, QWidget* parent) {
  ShowOptimizationResults(doc.m_system, doc.m_chartFormat, doc.title().toStdString(), chartTitle, parent);
}
void ShowOptimization(PortfolioDocument& doc, const std::string& chartTitle, QWidget* parent) {
  ShowPortfolioOptimizationResults(doc.m_portfolio, doc.m_chartFormat, doc.title().toStdString(), chartTitle,
                                   parent);
}

// The commands both views have: trade order, Monte Carlo (run by `monteCarloCommand`) and its
// results, optimisation results, zoom and Copy. Returns the enable rule for the view's own.
template <class View>
CommandTarget::Update AddAnalysisCommands(View& v, int monteCarloCommand) {
  const auto rule = RuleOf(v);
  AddOrderCommands(v, rule);
  v.addCommand(cmd::MonteCarloResults, [&v] {
    auto& doc = *v.GetDocument();
    ShowBands(doc);
    ShowMonteCarlo(doc, v.m_chart.m_strTitle, v.window());
  }, rule);
  // The order matters: run, switch to the bands, then open the results through the command
  // registered above. A failed or cancelled run stops before the switch, so no dialog opens for
  // it.
  v.addCommand(monteCarloCommand, [&v] {
    auto& doc = *v.GetDocument();
    if (!RunMonteCarlo(doc, MonteCarloErrorOf(doc))) return;
    doc.Apply(doc.m_state.CurveModeSet(kCurveMonteCarloBands));
    v.runCommand(cmd::MonteCarloResults);
  }, rule);
  v.addCommand(cmd::OptimizationResults, [&v] {
    auto& doc = *v.GetDocument();
    ShowOptimization(doc, v.m_chart.m_strTitle, v.window());
  }, rule);
  v.addCommand(cmd::ZoomIn, [&v] { ApplyMouseResult(v, v.m_mouse.ZoomIn(MouseContext(v))); }, rule);
  v.addCommand(cmd::ZoomOut, [&v] { ZoomOut(v); }, rule);
  // Copy is registered without the rule, so its state does not depend on the document's records or
  // the zoom.
  v.addCommand(cmd::EditCopy, [&v] { CopyWidgetToClipboard(v); });
  return rule;
}

}  // namespace

void ApplyMouseResult(ChartView& view, const ChartMouseResult& r) {
  ApplyChartMouseResult(view, r, StatusBarOf(view));
  // Remembered so that the view's destructor can clear this text if it still stands on the status
  // bar, and leave a later message alone.
  if (r.status) view.setStatusShown(QString::fromStdString(*r.status));
  if (r.setModified)
    if (auto* doc = qobject_cast<AnalysisDocument*>(view.document())) doc->Apply(doc->state().SplitLineMoved());
  // The plot layer is cached in a pixmap, and a plain repaint would draw the old one again.
  // InvalidateChart marks it dirty so that the next paint renders it anew.
  if (r.repaintAll) view.InvalidateChart();
}

// Built anew for each use, since it holds raw pointers into the view, its system and its document.
// Format is null without a document, and a missing system counts as busy with no trades.
ChartMouseContext MouseContext(MarketSystemView& v) {
  MarketSystemDocument* doc = v.GetDocument();
  ChartMouseContext c;
  c.chart = &v.m_chart;
  c.system = v.m_pSystem;
  c.format = doc ? &doc->m_chartFormat : nullptr;
  c.holdsTrades = v.m_pSystem && v.m_pSystem->m_sequence.m_orderLength > 0;
  c.busy = !v.m_pSystem || v.m_pSystem->Control().busy.load() != 0;
  return c;
}

ChartMouseContext MouseContext(PortfolioView& v) {
  PortfolioDocument* doc = v.GetDocument();
  ChartMouseContext c;
  c.chart = &v.m_chart;
  c.system = v.PlottedSystem();
  c.format = doc ? &doc->m_chartFormat : nullptr;
  // The portfolio's own optimisation does not stop the read-out or the split line.
  c.holdsTrades = v.m_pPortfolio && v.m_pPortfolio->m_combined.m_sequence.m_orderLength > 0;
  // Busy here means only that there is nothing to read: no plotted system or no format.
  c.busy = !c.system || !c.format;
  c.portfolio = true;
  // Cleared first so that one of the two sources at most is set. The combined curve looks members
  // up through the portfolio's order list, while a single member's curve uses the number in the
  // format. The context points at this field of the view, so a later call overwrites what an
  // earlier context sees.
  v.m_readoutMember = {};
  if (v.m_pPortfolio && c.system == &v.m_pPortfolio->m_combined)
    v.m_readoutMember.orderMember = &v.m_pPortfolio->m_portOrderMember;
  else if (doc)
    v.m_readoutMember.shownMember = doc->m_chartFormat.m_nMember;
  c.member = &v.m_readoutMember;
  return c;
}

void AddChartViewCommands(MarketSystemView& v) { AddAnalysisCommands(v, cmd::MonteCarloAnalysis); }

void AddChartViewCommands(PortfolioView& v) {
  const auto rule = AddAnalysisCommands(v, cmd::PortfolioMonteCarlo);
  v.addCommand(cmd::EquityCurveSelection, [&v] {
    PortfolioDocument& doc = *v.GetDocument();
    EqCurveSelectModel values;
    values.Load(doc.m_chartFormat, static_cast<int>(doc.m_portfolio.m_members.size()));
    const std::optional<EqCurveSelectModel> chosen = RunEqCurveSelect(values);
    // An empty result leaves the document and the chart untouched.
    if (!chosen) return;
    // The choice must reach the format before the redraw below, which reads it from there. A
    // zoomed chart is redrawn by zooming out, an unzoomed one by invalidating it.
    doc.Apply(doc.m_state.CurvesSelected(*chosen));
    // The chart reads the choice from the format: this chart is drawn again, nothing recalculated.
    if (v.m_chart.m_bEquityZoomed || v.m_chart.m_bSizeZoomed)
      ZoomOut(v);
    else
      v.InvalidateChart();
  }, rule);
}

// The menu receives a function rather than a finished chain, so the chain is built from the view's
// parents at the time it is asked for. The view must outlive the menu.
std::unique_ptr<QMenu> CreateViewContextMenu(MarketSystemView& v) {
  return CreateChartContextMenu(MarketSystemContextMenu(), [&v] { return v.commandChain(); }, &v);
}

std::unique_ptr<QMenu> CreateViewContextMenu(PortfolioView& v) {
  return CreateChartContextMenu(PortfolioContextMenu(), [&v] { return v.commandChain(); }, &v);
}
