#pragma once
// What the two analysis documents (a market system, a portfolio) share: the state object that
// decides what each change does, the engine run behind the views with the reload timer, and
// the one way a change is carried out.
#include <memory>

#include "app/documentstate.h"
#include "app/recalcdriver.h"
#include "framework/document.h"

class AnalysisDocument : public Document {
  Q_OBJECT
 public:
  AnalysisDocument();
  ~AnalysisDocument() override;

  virtual DocumentState& state() = 0;
  // Carries out what an operation of state() answered: the modified mark, then one engine run
  // and every view updated, or the views redrawn from what the document holds.
  void Apply(const Change& change);

  // The engine run behind the views and the reload timer, one per document.
  std::unique_ptr<RecalcDriver> m_recalc;

 protected:
  // The update in progress only redraws: the engine does not run for it.
  bool m_bSkipRecalc = false;
};
