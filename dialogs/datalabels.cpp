/*
 * Builds a modal list picker in code, without a form file, and turns its selection into an index.
 * The constructor fills the list and routes the button and a double-click to accept(); after that
 * the caller reads chosen().
 */
#include "dialogs/datalabels.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/screenroom.h"

DataLabels::DataLabels(const QStringList& labels, const QPoint& topLeft, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DataLabels"));
  setWindowTitle(QStringLiteral("Select data label:"));
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("labels"));
  m_list->addItems(labels);
  // With row 0 current, the default button accepts the first label straight away.
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* apply = buttons->addButton(QStringLiteral("Apply Label"), QDialogButtonBox::AcceptRole);
  apply->setObjectName(QStringLiteral("applyLabel"));
  apply->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // The size must be settled before the move below, which fits a rectangle of that size to the
  // screen.
  adjustSize();
  // At the heading's edge, but whole on the screen, so that every entry can be reached.
  move(KeptWithin(QRect(topLeft, size()), ScreenRoomAt(topLeft)).topLeft());
}

// An empty list returns early because std::clamp needs its upper bound, here -1, not to lie below
// 0. With no current row, -1 becomes 0.
int DataLabels::chosen() const {
  if (m_list->count() == 0) return 0;
  return std::clamp(m_list->currentRow(), 0, m_list->count() - 1);
}
