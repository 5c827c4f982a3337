#pragma once
// Everything the main window keeps in step with the active document: the chart toolbar, the
// "Performance Summary" pane, the two "Performance Results" windows and the two equity table
// windows. The main window hands it the active document (ActiveDocument, through the
// PaneDocument interface) and forwards the refresh, the window commands and the close
// requests; the refresh rules are in docuirefresh.h, the toolbar rules in charttoolbarmodel.h.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "app/charttoolbarmodel.h"
#include "app/documentstate.h"
#include "app/panedocument.h"
#include "app/docuirefresh.h"
#include "app/equitytabledialogs.h"
#include "app/resultswindowmodel.h"
#include "reports/summaryitems.h"

class ChartFormatFields;
class ChartToolBar;
class EquityTableDialog;
class MarketSystem;
class Portfolio;
class QMainWindow;
class QWidget;
class ResultsDialog;
class SummaryPane;

// The active document and its active chart view, as the main window hands them over.
struct ActiveDocument {
  PaneDocument* document = nullptr;  // null without an active document window
  PaneChart* chart = nullptr;        // null without an active chart view
};

class DocumentUi : public QObject {
  Q_OBJECT
 public:
  enum class Window { SimResults, PortResults, EquityTable, PortEquityTable };
  struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
  };

  // The toolbar and the pane are made here; the frame docks them.
  explicit DocumentUi(QMainWindow* frame);
  ~DocumentUi() override;

  void setActiveDocumentProvider(std::function<ActiveDocument()> provider) { m_active = std::move(provider); }
  // The bars disabled while the active document is busy, besides the chart toolbar.
  void setBusyBars(QList<QWidget*> bars) { m_busyBars = std::move(bars); }
  // How a window's close request (1 OK, 2 Cancel) reaches close(): posted after the current
  // event. Without one, a zero-time timer stands in for the posted message.
  void setCloseRequestPoster(std::function<void(Window, int)> poster) { m_postClose = std::move(poster); }
  // The flag a date pick sets and Recalculate clears (the main window's own, by default this object's).
  void setRangeEditedFlag(bool* flag) { m_rangeEdited = flag ? flag : &m_bToolbarRangeEdited; }
  bool rangeEdited() const { return *m_rangeEdited; }

  ChartToolBar* chartToolBar() const { return m_toolBar; }
  SummaryPane* summaryPane() const { return m_pane; }

  // Asks for a refresh after the current event; at most one is pending.
  void postRefresh();
  bool refreshPending() const { return m_refreshPending; }
  void OnRefreshDocUI();
  // The controls whose state follows the active document between refreshes (asked on idle):
  // Recalculate needs a document with at least one trade.
  void updateControls();
  // A document is closing: it is never taken for a later one.
  void forgetDocument(QObject* document) { m_state.forget(document); }

  // The four View commands: toggle, and their enabled and checked state.
  void toggle(Window window);
  CommandState commandState(Window window) const;
  bool isOpen(Window window) const;
  // Destroys the window (its close request, or the command again).
  void close(Window window);
  ResultsDialog* resultsWindow(Window window) const;
  EquityTableDialog* equityTable(Window window) const;
  ResultsWindowModel& resultsModel(Window window);

  int m_nFirstTrade = 0;
  int m_nLastTrade = 0;
  // A date pick changed a trade number: the next window activation clears it and does not refresh.
  bool m_bToolbarRangeEdited = false;

 private:
  ActiveDocument active() const;
  void onRecalculate(int first, int last);
  void onScaleChosen(int index);
  void onPlotTypeChosen(int index);
  void onEquityTypeChosen(int index);
  void setBarsEnabled(bool enabled);
  Window resultsOf(docuirefresh::Kind kind) const {
    return kind == docuirefresh::Kind::MarketSystem ? Window::SimResults : Window::PortResults;
  }
  Window tableOf(docuirefresh::Kind kind) const {
    return kind == docuirefresh::Kind::MarketSystem ? Window::EquityTable : Window::PortEquityTable;
  }
  void requestClose(Window window, int code);

  QMainWindow* m_frame;
  ChartToolBar* m_toolBar;
  SummaryPane* m_pane;
  QList<QWidget*> m_busyBars;
  std::function<ActiveDocument()> m_active;
  std::function<void(Window, int)> m_postClose;
  bool* m_rangeEdited = &m_bToolbarRangeEdited;
  docuirefresh::RefreshState m_state;
  bool m_refreshPending = false;
  ResultsWindowModel m_simModel{ResultsKind::MarketSystem};
  ResultsWindowModel m_portModel{ResultsKind::Portfolio};
  QPointer<ResultsDialog> m_simResults;
  QPointer<ResultsDialog> m_portResults;
  // Row order and direction of each equity table: they outlive the windows.
  EquityTableSort m_tableSort;
  EquityTableSort m_portTableSort;
  QPointer<EquityTableDialog> m_table;
  QPointer<EquityTableDialog> m_portTable;
};
