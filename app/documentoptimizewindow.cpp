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
