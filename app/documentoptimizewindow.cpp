#include "app/documentoptimizewindow.h"

#include "app/portdoc.h"
#include "app/portview.h"
#include "app/qvx3doc.h"
#include "app/qvx3view.h"

MarketSystem& OptimizedSystem(CQVX3Doc& document) { return document.m_system; }
MarketSystem& OptimizedSystem(CPortDoc& document) { return document.m_portfolio.m_combined; }
const MarketSystem* OptimizedSystem(const CQVX3View& view) { return view.m_pSystem; }
const MarketSystem* OptimizedSystem(const CPortView& view) {
  return view.m_pPortfolio ? &view.m_pPortfolio->m_combined : nullptr;
}

namespace {

template <class Doc>
OptimizeWindowValues ValuesOf(Doc& document, OptimizeWindowKind kind) {
  MarketSystem& system = OptimizedSystem(document);
  auto& format = document.m_chartFormat;
  const bool autoTitle = format.m_bAutoTitle != 0;
  // The chart's title is read (and made) only when the chart is not titled automatically.
  const std::string chartTitle = autoTitle ? std::string() : format.GetTitle(system.m_sequence);
  return OptimizeWindowValues::From(kind, system.m_analysis, document.title().toStdString(), autoTitle, chartTitle);
}

}  // namespace

OptimizeWindowValues OptimizeValuesOf(CQVX3Doc& document) {
  return ValuesOf(document, OptimizeWindowKind::MarketSystem);
}
OptimizeWindowValues OptimizeValuesOf(CPortDoc& document) { return ValuesOf(document, OptimizeWindowKind::Portfolio); }
