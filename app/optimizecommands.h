#pragma once
// The views' "Optimize Position Sizing..." commands (167 and 32876): each opens its view's
// optimisation window, one per view, while the sizing method (a portfolio: some member's) can be
// optimised and the (combined) sequence holds trades.
class PortfolioView;
class MarketSystemView;

void AddOptimizeCommands(MarketSystemView& view);
void AddOptimizeCommands(PortfolioView& view);
