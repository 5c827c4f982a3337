#include "framework/columnwidths.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

int ColumnWidthForTexts(const QTableView* view, const QStringList& texts) {
  const QFontMetrics metrics = view->fontMetrics();
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  if (widest == 0) return 0;
  // Item views draw a cell's text inside the focus frame's margin and one pixel more on either
  // side; the grid line takes a pixel of the column; two spare pixels keep the last digit clear.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return widest + 2 * margin + (view->showGrid() ? 1 : 0) + 2;
}

void WidenColumnsToFit(QTableView* view, const std::vector<QStringList>& texts) {
  QHeaderView* header = view->horizontalHeader();
  const int columns = view->model() ? view->model()->columnCount() : 0;
  for (int c = 0; c < columns; ++c) {
    const QStringList none;
    const QStringList& shown = static_cast<std::size_t>(c) < texts.size() ? texts[static_cast<std::size_t>(c)] : none;
    const int needed = std::max(header->isHidden() ? 0 : header->sectionSizeHint(c), ColumnWidthForTexts(view, shown));
    if (needed > view->columnWidth(c)) view->setColumnWidth(c, needed);
  }
}

void WidenColumnsToContents(QTreeView* view) {
  QHeaderView* header = view->header();
  const int columns = view->model() ? view->model()->columnCount() : 0;
  for (int c = 0; c < columns; ++c) {
    const int before = view->columnWidth(c);
    // Measures the rows and the heading; a spare pixel or two keeps an amount's last digit
    // clear of the next column.
    view->resizeColumnToContents(c);
    const int needed = std::max(header->isHidden() ? 0 : header->sectionSizeHint(c), view->columnWidth(c) + 4);
    view->setColumnWidth(c, std::max(before, needed));
  }
}
