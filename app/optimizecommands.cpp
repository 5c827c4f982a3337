/*
 * Registers each view's optimisation command as a pair of callbacks: one opens the window, the
 * other decides whether the command is enabled. One template serves both views, and the
 * OptimizeStateOf overloads fetch the state from the system or the portfolio. The view's
 * m_pOptimizeDlg ties the callbacks together: while it is set, no second window opens and the
 * enable rule is told so.
 */
#include "app/optimizecommands.h"

#include <optional>

#include "app/optimalpsdialog.h"
#include "app/portfoliodocument.h"
#include "app/portoptpsdialog.h"
#include "app/portfolioview.h"
#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"
#include "charts/viewcommands.h"
#include "platform/commandids.h"

namespace {

// What the command's enable rule reads of the view; nothing before the view shows its document.
std::optional<ViewCommandState> OptimizeStateOf(const MarketSystemView& v) {
  if (!v.m_pSystem) return std::nullopt;
  return CommandStateOf(*v.m_pSystem);
}

std::optional<ViewCommandState> OptimizeStateOf(const PortfolioView& v) {
  if (!v.m_pPortfolio) return std::nullopt;
  return CommandStateOf(*v.m_pPortfolio, v.m_pPortfolio->m_combined);
}

template <class Window, class View>
void AddOptimizeCommand(View& v, int id) {
  v.addCommand(
      id,
      [&v] {
        auto* doc = v.GetDocument();
        if (!doc || v.m_pOptimizeDlg) return;
        v.m_pOptimizeDlg = new Window(OptimizeValuesOf(*doc), doc, &v);
      },
      [&v](int id, CommandState& s) {
        std::optional<ViewCommandState> state = OptimizeStateOf(v);
        if (!state) {
          s.enabled = false;
          return;
        }
        // Filled in here because CommandStateOf is given the system or portfolio, not the view
        // that holds the window.
        state->optimizeWindowOpen = !v.m_pOptimizeDlg.isNull();
        s.enabled = ViewCommandEnabled(id, *state);
      });
}

}  // namespace

void AddOptimizeCommands(MarketSystemView& v) { AddOptimizeCommand<OptimalPSDialog>(v, cmd::OptimizePositionSizing); }

void AddOptimizeCommands(PortfolioView& v) { AddOptimizeCommand<PortOptPSDialog>(v, cmd::PortfolioOptimize); }
