#pragma once
// The active document as the panes that follow it see it: the chart toolbar, the "Performance
// Summary" pane and the results and equity table windows. Both analysis documents implement
// it. The panes read the records through it and change the document only through an operation
// of its state, carried out by Apply; the document tells them of new results by its
// changed signal.
#include <QObject>

#include "app/charttoolbarmodel.h"
#include "app/docuirefresh.h"
#include "app/documentstate.h"
#include "app/equitytabledialogs.h"
#include "app/resultswindowmodel.h"
#include "reports/summaryitems.h"

class PaneDocument {
 public:
  virtual docuirefresh::Kind PaneKind() const = 0;
  // The document as a QObject: who it is (a closed one is never taken for a later one).
  virtual QObject* PaneObject() = 0;
  // The market system, or the portfolio's combined system.
  virtual const MarketSystem& PaneSystem() const = 0;
  virtual const ChartFormatFields& PaneFormat() const = 0;
  virtual DocumentState& state() = 0;
  virtual void Apply(const Change& change) = 0;
  // The summary was found stale: windows that show the document build it again.
  virtual void RaiseRevision() = 0;
  virtual SummaryItems Summary() = 0;
  virtual ResultsSource Results() = 0;
  virtual EquityTableSource EquityTable() = 0;

  // An optimisation or a Monte Carlo run holds the document.
  bool Busy() const;
  // The engine is working out the document's figures: until it ends, they are half made.
  virtual bool Calculating() const { return false; }

 protected:
  ~PaneDocument() = default;
};

// The active chart view's size pane, whose height the toolbar's plot-type and curve-mode
// choices keep.
class PaneChart {
 public:
  virtual charttoolbar::SizePane SizePane() = 0;
  virtual void SetSizePane(const charttoolbar::SizePane& pane) = 0;

 protected:
  ~PaneChart() = default;
};
