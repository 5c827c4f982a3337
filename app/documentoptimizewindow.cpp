/*
 * Finds the system an optimisation works on for a document or a view, and gathers the values its
 * window opens with. The document overloads return a reference, so the settings, busy and cancel
 * flags land in the document's own records, while the view overloads may return null and must be
 * tested.
 */
#include "app/documentoptimizewindow.h"

#include "app/portfoliodocument.h"
#include "app/portfolioview.h"
#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"

MarketSystem& OptimizedSystem(MarketSystemDocument& document) { return document.m_system; }
MarketSystem& OptimizedSystem(PortfolioDocument& document) { return document.m_portfolio.m_combined; }
const MarketSystem* OptimizedSystem(const MarketSystemView& view) { return view.m_pSystem; }
const MarketSystem* OptimizedSystem(const PortfolioView& view) {
  return view.m_pPortfolio ? &view.m_pPortfolio->m_combined : nullptr;
}

namespace {

// The overload chosen by Doc's type supplies the system, so a portfolio's values come from its
// combined system.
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

OptimizeWindowValues OptimizeValuesOf(MarketSystemDocument& document) {
  return ValuesOf(document, OptimizeWindowKind::MarketSystem);
}
OptimizeWindowValues OptimizeValuesOf(PortfolioDocument& document) { return ValuesOf(document, OptimizeWindowKind::Portfolio); }
