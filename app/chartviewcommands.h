#pragma once
// The chart views' interaction: their commands (trade order, Monte Carlo, results, zoom, Copy,
// curve choice), the context menu, and the mouse forwarded to the chart's state machine.
#include <QMenu>

#include <memory>

#include "charts/chartmouse.h"

class ChartView;
class MarketSystemView;
class PortfolioView;
class QPoint;

void AddChartViewCommands(MarketSystemView& view);
void AddChartViewCommands(PortfolioView& view);

// What the mouse state machine reads for the view's chart.
ChartMouseContext MouseContext(MarketSystemView& view);
ChartMouseContext MouseContext(PortfolioView& view);
// Carries out a result on the view: repaints, cursor, status line, whole-chart redraw, modified.
void ApplyMouseResult(ChartView& view, const ChartMouseResult& result);

// The view's context menu (items show their commands' states along the view's chain).
std::unique_ptr<QMenu> CreateViewContextMenu(MarketSystemView& view);
std::unique_ptr<QMenu> CreateViewContextMenu(PortfolioView& view);
