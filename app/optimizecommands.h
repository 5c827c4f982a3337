#pragma once
// The views' "Optimize Position Sizing..." commands (167 and 32876): each opens its view's
// optimisation window, one per view, while the sizing method (a portfolio: some member's) can be
// optimised and the (combined) sequence holds trades.
class CPortView;
class CQVX3View;

void AddOptimizeCommands(CQVX3View& view);
void AddOptimizeCommands(CPortView& view);
