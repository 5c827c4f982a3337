#include "app/optimizecommands.h"

#include "app/optimalpsdialog.h"
#include "app/portdoc.h"
#include "app/portoptpsdialog.h"
#include "app/portview.h"
#include "app/qvx3doc.h"
#include "app/qvx3view.h"
#include "charts/viewcommands.h"
#include "platform/commandids.h"

void AddOptimizeCommands(CQVX3View& v) {
  v.addCommand(
      cmd::OptimizePositionSizing,
      [&v] {
        CQVX3Doc* doc = v.GetDocument();
        if (!doc || v.m_pOptimizeDlg) return;
        v.m_pOptimizeDlg = new OptimalPSDialog(doc, &v);
      },
      [&v](int id, CommandState& s) {
        if (!v.m_pSystem) {
          s.enabled = false;
          return;
        }
        ViewCommandState state = CommandStateOf(*v.m_pSystem);
        state.optimizeWindowOpen = !v.m_pOptimizeDlg.isNull();
        s.enabled = ViewCommandEnabled(id, state);
      });
}

void AddOptimizeCommands(CPortView& v) {
  v.addCommand(
      cmd::PortfolioOptimize,
      [&v] {
        CPortDoc* doc = v.GetDocument();
        if (!doc || v.m_pOptimizeDlg) return;
        v.m_pOptimizeDlg = new PortOptPSDialog(doc, &v);
      },
      [&v](int id, CommandState& s) {
        if (!v.m_pPortfolio) {
          s.enabled = false;
          return;
        }
        ViewCommandState state = CommandStateOf(*v.m_pPortfolio, v.m_pPortfolio->m_combined);
        state.optimizeWindowOpen = !v.m_pOptimizeDlg.isNull();
        s.enabled = ViewCommandEnabled(id, state);
      });
}
