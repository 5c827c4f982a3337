#include "app/analysisdocument.h"

#include "app/chartview.h"

AnalysisDocument::AnalysisDocument() = default;

void AnalysisDocument::InitRecalc(RecalcSubject subject, int reloadCommand) {
  m_recalc = std::make_unique<RecalcDriver>(std::move(subject));
  RecalcDriver* driver = m_recalc.get();
  connect(driver, &RecalcDriver::monteCarloStarted, this, [this] { setModifiedFlag(true); });
  connect(driver, &RecalcDriver::recalculated, this, &AnalysisDocument::changed);
  // Through the command chain of the document's view, so that the command's enable rule holds.
  connect(driver, &RecalcDriver::reloadDue, this, [this, reloadCommand] { DispatchDocumentCommand(this, reloadCommand); });
  connect(driver, &RecalcDriver::updateMissed, this, [this] { Recalculate(); });
}

AnalysisDocument::~AnalysisDocument() = default;

void AnalysisDocument::Apply(const Change& change) {
  if (change.modified) setModifiedFlag(true);
  switch (change.views) {
    case ViewUpdate::None:
    case ViewUpdate::OwnView: break;
    case ViewUpdate::DisplayOptions:
      for (View* v : views())
        if (auto* chart = qobject_cast<ChartView*>(v)) chart->ApplyDisplayOptions();
      break;
    case ViewUpdate::Recalculate: Recalculate(); break;
    case ViewUpdate::Redraw: Recalculate(false); break;
  }
}

void AnalysisDocument::Recalculate(bool engine) {
  m_recalc->Update(++m_changeSerial, engine);
  // The run's end asks again; until then the views paint what they have.
  if (m_recalc->InProgress()) return;
  updateAllViews();
}

void AnalysisDocument::ViewAttached() { m_recalc->Update(m_changeSerial); }
