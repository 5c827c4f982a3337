#pragma once
// What a chart view does with the chart's mouse state machine and command tables in Qt: the
// cursors, carrying out a ChartMouseResult on the widget, the context menu built from a table
// and routed through the command chain, and Copy.
#include <QCursor>
#include <QMenu>

#include <memory>
#include <vector>

#include "charts/chartmouse.h"
#include "charts/viewcommands.h"
#include "framework/commandtarget.h"

class QStatusBar;
class QWidget;

// The cursor of a shape: the read-out cursor is a single white pixel at its hotspot (0, 0), the
// zoom cursor a magnifier with a plus, hotspot (15, 15) at the centre of the lens.
QCursor ChartQtCursor(ChartCursor shape);

// Repaints the result's rectangles (update only: the cached plot and the overlay are painted
// again), sets the cursor and shows the status text in `statusBar` (no time-out). Relaying out
// on repaintAll and marking the document modified are the caller's.
void ApplyChartMouseResult(QWidget& widget, const ChartMouseResult& result, QStatusBar* statusBar);

// A context menu of the table's entries; each item shows its command's state along `chain`
// when the menu opens and runs the command through the chain.
std::unique_ptr<QMenu> CreateChartContextMenu(const std::vector<ContextMenuEntry>& entries,
                                              std::function<CommandChain()> chain, QWidget* parent);

// Copy: an image of the widget as it shows now, on the clipboard (no text).
void CopyWidgetToClipboard(QWidget& widget);
