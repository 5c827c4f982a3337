#pragma once
// Column widths from the texts a column can show: tables of many rows hand over the few texts
// that are the widest (see engine/model/widestvalues.h) rather than have the view measure
// every row, which freezes the window for seconds at 100,000 rows.
#include <QStringList>

#include <vector>

class QTableView;
class QTreeView;

// The width a cell of `view` needs to show each of `texts` whole, margins and grid line included.
int ColumnWidthForTexts(const QTableView* view, const QStringList& texts);

// Widens each column that is narrower than its heading or the widest of its texts (texts[c]
// for column c); wider columns, the user's among them, keep their width.
void WidenColumnsToFit(QTableView* view, const std::vector<QStringList>& texts);

// Widens each column of a short list (a row per portfolio member, say) that is narrower than
// its heading or a text it shows now; wider columns keep their width. A list of many rows
// takes WidenColumnsToFit with the widest texts instead.
void WidenColumnsToContents(QTreeView* view);
