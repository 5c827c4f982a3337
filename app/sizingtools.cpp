// The sizing tools of both document kinds: "Parameter Studies" (a study on a copy of the market
// system) and "Trade Size" (the next trade of a market system or of every portfolio member).
// Neither changes the document.
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"
#include "dialogs/paramstudiesdialog.h"
#include "dialogs/tradesizedialogs.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"

void MarketSystemDocument::registerSizingTools() {
  addCommand(cmd::ParameterStudies, [this] { OnParameterStudies(); },
             [this](int, CommandState& s) { OnUpdateChartCommands(s); });
  addCommand(cmd::TradeSize, [this] { OnTradeSize(); }, [this](int, CommandState& s) { OnUpdateNotBusyTrades(s); });
}

void MarketSystemDocument::OnParameterStudies() {
  // The study runs on the dialog's own copy of the system, which ends with the dialog; the
  // document keeps nothing of it, its settings included.
  ParamStudiesDialog dialog(ParamStudyValues::From(m_system));
  RunModal(dialog);
}

void MarketSystemDocument::OnTradeSize() {
  TradeSizeDialog dialog(TradeSizeValues::From(m_system));
  RunModal(dialog);
}

void PortfolioDocument::registerSizingTools() {
  addCommand(cmd::PortfolioTradeSize, [this] { OnTradeSize(); }, [this](int, CommandState& s) {
    s.enabled = !isBusy() && m_portfolio.m_memberCount > 0;
  });
}

void PortfolioDocument::OnTradeSize() {
  if (m_portfolio.m_memberCount < 1) return;
  PortTradeSize dialog(PortTradeSizeValues::From(m_portfolio));
  RunModal(dialog);
}
