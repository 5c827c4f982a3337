#pragma once
// What the two analysis documents (a market system, a portfolio) share: the state object that
// decides what each change does, the engine run behind the views with the reload timer, and the
// one way a change travels: a user action calls an operation of state(), Apply carries its
// Change out (the engine runs once when it must, then every view paints what the document
// holds), and the changed signal tells the main window's panes, which follow the active
// document through PaneDocument.
#include <cstdint>
#include <memory>

#include "app/documentstate.h"
#include "app/panedocument.h"
#include "app/recalcdriver.h"
#include "framework/document.h"

class AnalysisDocument : public Document, public PaneDocument {
  Q_OBJECT
 public:
  ~AnalysisDocument() override;

  // Carries out what an operation of state() answered: the modified mark, then one engine run
  // and every view updated, or the views redrawn from what the document holds.
  void Apply(const Change& change) override;
  // The engine runs once (unless `engine` is false, or an optimisation owns the figures) and
  // every view paints the results. During a run the request waits for the run's end.
  void Recalculate(bool engine = true);
  // A view came to show the document: the engine runs when it never ran for the document.
  void ViewAttached();

  // Busy while an optimisation runs on the (combined) system or the document's recalculation
  // (with its Monte Carlo run) goes on.
  bool isBusy() const override { return Busy() || (m_recalc && m_recalc->InProgress()); }
  QObject* PaneObject() override { return this; }
  void RaiseRevision() override { raiseRevision(); }

  // The engine run behind the views and the reload timer, one per document.
  std::unique_ptr<RecalcDriver> m_recalc;

 Q_SIGNALS:
  // What the panes show of the document changed (the engine ran for a change and its messages
  // were shown, or an optimisation began or ended): they show it again after the current event.
  void changed();

 protected:
  AnalysisDocument();
  // Made once the derived document's records exist; `reloadCommand` is the command the reload
  // timer runs along the view's command chain.
  void InitRecalc(RecalcSubject subject, int reloadCommand);

 private:
  std::uint64_t m_changeSerial = 0;
};
