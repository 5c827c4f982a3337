#pragma once
// Finding a form's controls by object name and typing into them, for widget tests.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <string>

namespace widgettest {

// The child named `name`; a test failure when the form has none.
template <class T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromUtf8(name));
  EXPECT_TRUE(c) << name;
  return c;
}

// Replaces the edit's text as a user would, key by key.
inline void typeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// The cells of `row` whose text the table cuts ("1,0…" for 1,000,000): wider than the room
// the item view leaves it, inside the focus frame's margin and the grid line. Empty when the
// row shows whole; the cut texts, named by heading, otherwise.
inline std::string cutCells(const QTableView& view, int row) {
  QStringList cut;
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  const QAbstractItemModel* model = view.model();
  for (int c = 0; c < model->columnCount(); ++c) {
    const QString text = model->index(row, c).data().toString();
    const int room = view.columnWidth(c) - (view.showGrid() ? 1 : 0) - 2 * margin;
    if (view.fontMetrics().horizontalAdvance(text) > room)
      cut << model->headerData(c, Qt::Horizontal).toString() + QStringLiteral(": ") + text;
  }
  return cut.join(QStringLiteral("; ")).toStdString();
}

}  // namespace widgettest
