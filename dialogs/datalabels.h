#pragma once
// "Select data label:": the small modal picker that opens at the right edge of a clicked
// preview heading (kept on the screen). It lists the offered labels, selects the first, and
// closes with OK on "Apply Label", Enter or a double-click.
#include <QDialog>
#include <QPoint>
#include <QStringList>

class QListWidget;

class DataLabels : public QDialog {
  Q_OBJECT
 public:
  DataLabels(const QStringList& labels, const QPoint& topLeft, QWidget* parent = nullptr);
  // The chosen entry after OK, clamped into the list; no selection counts as the first.
  int chosen() const;
  QListWidget* list() const { return m_list; }

 private:
  QListWidget* m_list;
};
