#include "app/analysisdocument.h"

AnalysisDocument::AnalysisDocument() = default;

AnalysisDocument::~AnalysisDocument() = default;

void AnalysisDocument::Apply(const Change& change) {
  if (change.modified) setModifiedFlag(true);
  switch (change.views) {
    case ViewUpdate::None:
    case ViewUpdate::OwnView: break;
    case ViewUpdate::Recalculate: updateAllViews(); break;
    case ViewUpdate::Redraw:
      m_bSkipRecalc = true;
      updateAllViews();
      // The skip covers this one update: every later change runs the engine again.
      m_bSkipRecalc = false;
      break;
  }
}
