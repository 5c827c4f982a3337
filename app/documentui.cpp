/*
 * Keeps the chart toolbar, the summary pane and the modeless results and equity table windows in
 * step with the active document. That document is looked up through a provider when it is needed;
 * between refreshes only its address is remembered, to notice a switch. Requests made through
 * postRefresh are folded into one OnRefreshDocUI, which carries out the steps
 * docuirefresh::Refresh chose. Toolbar choices go the other way: they are checked against the
 * document, turned into a Change by its state and handed to Apply. The windows read models held
 * here, so the destructor deletes them before the models go.
 */
#include "app/documentui.h"

#include <QMainWindow>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "app/charttoolbar.h"
#include "app/equitytabledialogs.h"
#include "app/resultsdialogs.h"
#include "app/summarypane.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"

namespace {

// The range is inclusive, so first equal to last is one trade. The count is tested as well,
// because the indexes alone do not show that the list is empty.
bool hasTradeInRange(const MarketSystem& ms) {
  const Sequence& s = ms.m_sequence;
  return s.m_tradeCount > 0 && s.m_lastTrade >= s.m_firstTrade;
}

// No document counts as not busy, so callers must test for the document themselves.
bool isBusy(const ActiveDocument& d) { return d.document && d.document->Busy(); }

}  // namespace

DocumentUi::DocumentUi(QMainWindow* frame) : QObject(frame), m_frame(frame) {
  m_toolBar = new ChartToolBar(frame);
  m_pane = new SummaryPane(frame);
  // The document is looked up when the toolbar asks, not now, so the answer follows the window
  // that is active then.
  m_toolBar->setSequenceProvider([this]() -> const Sequence* {
    const ActiveDocument d = active();
    return d.document ? &d.document->PaneSystem().m_sequence : nullptr;
  });
  connect(m_toolBar, &ChartToolBar::recalculateRange, this, &DocumentUi::onRecalculate);
  connect(m_toolBar, &ChartToolBar::plotScaleChosen, this, &DocumentUi::onScaleChosen);
  connect(m_toolBar, &ChartToolBar::plotTypeChosen, this, &DocumentUi::onPlotTypeChosen);
  connect(m_toolBar, &ChartToolBar::equityTypeChosen, this, &DocumentUi::onEquityTypeChosen);
  // Stays set until onRecalculate has had a range accepted, which clears it.
  connect(m_toolBar, &ChartToolBar::rangeEdited, this, [this] { *m_rangeEdited = true; });

  m_pane->setActiveDocumentProvider([this] {
    const ActiveDocument d = active();
    summarypane::ActiveDocument a;
    a.exists = d.document != nullptr;
    // The other fields need a document to read from; without one they keep their defaults.
    if (a.exists) {
      a.busy = isBusy(d);
      a.hasTrades = hasTradeInRange(d.document->PaneSystem());
      a.resultsOpen = isOpen(resultsOf(d.document->PaneKind()));
    }
    return a;
  });
  m_pane->setToggleResults([this] {
    const ActiveDocument d = active();
    if (d.document) toggle(resultsOf(d.document->PaneKind()));
  });

  // Makes one provider per kind. The inner lambda copies kind, since sourceOf's own argument is
  // gone by the time the provider runs. A document of the other kind gives no source, which keeps
  // a portfolio's results out of the market system window.
  auto sourceOf = [this](docuirefresh::Kind kind) {
    return [this, kind]() -> std::optional<ResultsSource> {
      const ActiveDocument d = active();
      if (!d.document || d.document->PaneKind() != kind) return std::nullopt;
      return d.document->Results();
    };
  };
  m_simModel.setActiveSource(sourceOf(docuirefresh::Kind::MarketSystem));
  m_portModel.setActiveSource(sourceOf(docuirefresh::Kind::Portfolio));
}

DocumentUi::~DocumentUi() {
  // The windows point into the models that die with this object.
  delete m_simResults.data();
  // The pointer of a window that is not open is null, and deleting null does nothing, so no test
  // is needed.
  delete m_portResults.data();
  delete m_table.data();
  delete m_portTable.data();
}

// Until a provider is set the answer is an empty ActiveDocument, which callers treat as no
// document.
ActiveDocument DocumentUi::active() const { return m_active ? m_active() : ActiveDocument{}; }

// The first request queues a zero timer and later ones return at the flag, so a burst of changes
// costs one refresh after the current event is handled.
void DocumentUi::postRefresh() {
  if (m_refreshPending) return;
  m_refreshPending = true;
  QTimer::singleShot(0, this, [this] {
    // An OnRefreshDocUI called directly in the meantime has cleared the flag and done the work, so
    // the queued call then does nothing.
    if (m_refreshPending) OnRefreshDocUI();
  });
}

void DocumentUi::setBarsEnabled(bool enabled) {
  m_toolBar->setEnabled(enabled);
  for (QWidget* bar : m_busyBars)
    if (bar) bar->setEnabled(enabled);
}

void DocumentUi::updateControls() {
  const ActiveDocument d = active();
  m_toolBar->recalculate()->setEnabled(d.document && d.document->PaneSystem().m_sequence.m_tradeCount > 0);
}

void DocumentUi::OnRefreshDocUI() {
  // Cleared before the work, so that a request made during this refresh queues another one instead
  // of being swallowed.
  m_refreshPending = false;
  const ActiveDocument d = active();
  // A pane the user hid comes back with the next document; it never takes the focus.
  m_toolBar->setVisible(d.document != nullptr);
  m_pane->setVisible(d.document != nullptr);
  if (!d.document) return;
  PaneDocument& doc = *d.document;
  // The run's end asks again.
  if (doc.Calculating()) return;

  const bool stale = doc.state().SummaryStale();
  // What made it stale changed the document: no window may keep its old build of it.
  if (stale) doc.RaiseRevision();
  const docuirefresh::Kind kind = doc.PaneKind();
  // The call also updates m_state, so it must run once per refresh; a second call would no longer
  // see the switch of document. Going from market system A to a portfolio and back to an unchanged
  // A rebuilds the summary, which showed the other kind, but leaves the equity table alone, as A
  // is still the last market system.
  const docuirefresh::Steps steps = docuirefresh::Refresh(m_state, kind, doc.PaneObject(), doc.Busy(), stale);
  setBarsEnabled(steps.barsEnabled);
  // A busy document stops here with its stale flag still set, so the refresh after the run
  // rebuilds what is due.
  if (!steps.barsEnabled) return;

  const ChartFormatFields& format = doc.PaneFormat();
  const charttoolbar::ShownRange shown =
      m_toolBar->showDocument(doc.PaneSystem().m_sequence, format.m_nScale, format.m_nPlotBy, format.m_nCurveMode,
                              doc.PaneSystem().m_info.displayLcid);
  m_nFirstTrade = shown.first;
  m_nLastTrade = shown.last;
  updateControls();
  if (ResultsDialog* results = resultsWindow(resultsOf(kind))) results->RefreshReports();
  if (steps.rebuildSummary) m_pane->ShowSummary(doc.Summary());
  if (steps.refreshEquityTable)
    if (EquityTableDialog* table = equityTable(tableOf(kind))) table->RefreshTable();
  // This step is set only together with rebuildSummary, so the flag does not drop without a new
  // summary. It comes last, after the panes have read the document.
  if (steps.clearStale) doc.state().SummaryShown();
}

bool DocumentUi::isOpen(Window window) const {
  switch (window) {
    case Window::SimResults: return m_simResults != nullptr;
    case Window::PortResults: return m_portResults != nullptr;
    case Window::EquityTable: return m_table != nullptr;
    case Window::PortEquityTable: return m_portTable != nullptr;
  }
  return false;
}

// Null stands both for a closed window and for a value that names no results window, so callers
// need a single test.
ResultsDialog* DocumentUi::resultsWindow(Window window) const {
  if (window == Window::SimResults) return m_simResults;
  if (window == Window::PortResults) return m_portResults;
  return nullptr;
}

EquityTableDialog* DocumentUi::equityTable(Window window) const {
  if (window == Window::EquityTable) return m_table;
  if (window == Window::PortEquityTable) return m_portTable;
  return nullptr;
}

ResultsWindowModel& DocumentUi::resultsModel(Window window) {
  return window == Window::PortResults ? m_portModel : m_simModel;
}

DocumentUi::CommandState DocumentUi::commandState(Window window) const {
  const bool open = isOpen(window);
  const ActiveDocument d = active();
  const bool portfolioWindow = window == Window::PortResults || window == Window::PortEquityTable;
  const bool ofKind = d.document && d.document->PaneKind() == (portfolioWindow ? docuirefresh::Kind::Portfolio
                                                                                : docuirefresh::Kind::MarketSystem);
  // ofKind comes first because it also proves that there is a document to read.
  const bool ready = ofKind && !isBusy(d) && hasTradeInRange(d.document->PaneSystem());
  // An open window keeps its command enabled even if the document is busy, of the other kind or
  // gone, so that it can still be closed.
  return {ready || open, open};
}

void DocumentUi::requestClose(Window window, int code) {
  // As a posted message: the window's own handler finishes before it is deleted.
  if (m_postClose) {
    m_postClose(window, code);
    return;
  }
  // The fallback when no m_postClose is set; the window is known by its value, and the close code
  // is not needed on this route.
  QTimer::singleShot(0, this, [this, window] { close(window); });
}

// Deleting a window also empties its guarded pointer, which is what isOpen reads. A second close
// of the same window therefore finds null and does nothing.
void DocumentUi::close(Window window) {
  switch (window) {
    case Window::SimResults: delete m_simResults.data(); break;
    case Window::PortResults: delete m_portResults.data(); break;
    case Window::EquityTable: delete m_table.data(); break;
    case Window::PortEquityTable: delete m_portTable.data(); break;
  }
}

void DocumentUi::toggle(Window window) {
  if (isOpen(window)) {
    close(window);
    return;
  }
  // Window is captured by value, because the dialog calls this long after toggle has returned.
  auto onClose = [this, window](int code) { requestClose(window, code); };
  // The active document when it is of the table's kind.
  auto tableSource = [this](docuirefresh::Kind kind) {
    return [this, kind] {
      const ActiveDocument d = active();
      return d.document && d.document->PaneKind() == kind ? d.document->EquityTable() : EquityTableSource{};
    };
  };
  switch (window) {
    case Window::SimResults: {
      auto* dialog = new SimResultsDialog(m_simModel, onClose, m_frame);
      // Stored before CreateModeless, so code that runs during creation already finds the window
      // open. If creation fails, deleting the dialog empties the pointer again and the window
      // counts as closed. The other three cases keep the same order.
      m_simResults = dialog;
      if (!dialog->CreateModeless()) delete dialog;
      break;
    }
    case Window::PortResults: {
      auto* dialog = new PortResultsDialog(m_portModel, onClose, m_frame);
      m_portResults = dialog;
      if (!dialog->CreateModeless()) delete dialog;
      break;
    }
    case Window::EquityTable: {
      // The sort setting is passed by address and is held outside the dialog, so it outlives the
      // window.
      auto* dialog = new TradeViewDialog(onClose, m_frame, &m_tableSort, tableSource(docuirefresh::Kind::MarketSystem));
      m_table = dialog;
      if (!dialog->CreateModeless()) delete dialog;
      break;
    }
    case Window::PortEquityTable: {
      auto* dialog = new PortTradeViewDlg(onClose, m_frame, &m_portTableSort, tableSource(docuirefresh::Kind::Portfolio));
      m_portTable = dialog;
      if (!dialog->CreateModeless()) delete dialog;
      break;
    }
  }
}

void DocumentUi::onRecalculate(int first, int last) {
  const ActiveDocument d = active();
  // The bars are disabled only at a refresh, so a run may have begun since then; busy is therefore
  // asked for again here.
  if (!d.document || isBusy(d)) return;
  const Change change = d.document->state().SetTradeRange(first, last);
  if (change == Change{}) return;  // no trades, or numbers outside them: nothing to recalculate
  *m_rangeEdited = false;
  // The range is stored and the old results are voided by now; Apply carries out the rest, the
  // engine run and the updates.
  d.document->Apply(change);
}

void DocumentUi::onScaleChosen(int index) {
  const ActiveDocument d = active();
  if (!d.document || isBusy(d)) return;
  const charttoolbar::Choice c = charttoolbar::ChooseScale(d.document->PaneFormat().m_nScale, index,
                                                           d.document->PaneSystem().m_analysis.m_statsAll);
  if (!c.changed) {
    // The list already shows what the user picked, so when the choice changes nothing it is set to
    // the value ChooseScale answered with.
    m_toolBar->selectScale(c.value);
    return;
  }
  d.document->Apply(d.document->state().DisplayChosen(DisplayChoice::Scale, c.value));
}

void DocumentUi::onPlotTypeChosen(int index) {
  const ActiveDocument d = active();
  if (!d.document || isBusy(d)) return;
  const ChartFormatFields& format = d.document->PaneFormat();
  const int old = format.m_nPlotBy;
  const charttoolbar::Choice c = charttoolbar::ChoosePlotBy(old, index, d.document->PaneSystem().m_sequence);
  if (!c.changed) {
    m_toolBar->selectPlotBy(c.value);
    return;
  }
  // The pane is a copy: PlotByChanged may alter it, and it goes back to the chart only on a true
  // answer. This precedes Apply, so the redraw that follows finds the new pane.
  if (d.chart) {
    charttoolbar::SizePane pane = d.chart->SizePane();
    if (charttoolbar::PlotByChanged(pane, old, c.value, format.m_nCurveMode)) d.chart->SetSizePane(pane);
  }
  // The chart always shows the choice the list shows, also while the size pane keeps its height.
  d.document->Apply(d.document->state().DisplayChosen(DisplayChoice::PlotBy, c.value));
}

void DocumentUi::onEquityTypeChosen(int index) {
  const ActiveDocument d = active();
  if (!d.document || isBusy(d)) return;
  const ChartFormatFields& format = d.document->PaneFormat();
  // Whether valid Monte Carlo results exist goes into the decision, as the bands cannot be drawn
  // without them.
  const charttoolbar::Choice c = charttoolbar::ChooseCurveMode(format.m_nCurveMode, index,
                                                               d.document->PaneSystem().m_analysis.m_mcValid != 0);
  if (!c.changed) {
    m_toolBar->selectCurveMode(c.value);
    return;
  }
  // Runs before DisplayChosen stores the choice, so the new curve mode is passed as c.value.
  if (d.chart) {
    charttoolbar::SizePane pane = d.chart->SizePane();
    if (charttoolbar::CurveModeChanged(pane, c.value, format.m_nPlotBy)) d.chart->SetSizePane(pane);
  }
  d.document->Apply(d.document->state().DisplayChosen(DisplayChoice::CurveMode, c.value));
}
