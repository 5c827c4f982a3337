#include "app/summarypane.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/uiservices.h"

SummaryPane::SummaryPane(QWidget* parent) : QDockWidget(QStringLiteral("Performance Summary"), parent) {
  setObjectName(QStringLiteral("SummaryPane"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_tree = new QTreeWidget(content);
  m_tree->setObjectName(QStringLiteral("summaryList"));
  m_tree->setColumnCount(2);
  m_tree->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setRootIsDecorated(false);
  m_tree->setUniformRowHeights(true);
  m_tree->setContextMenuPolicy(Qt::NoContextMenu);  // the pane's own menu
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_tree->header()->setStretchLastSection(true);
  m_tree->viewport()->installEventFilter(this);
  layout->addWidget(m_tree, 1);
  m_help = new QLabel(content);
  m_help->setObjectName(QStringLiteral("summaryHelp"));
  m_help->setWordWrap(true);
  m_help->setFrameShape(QFrame::StyledPanel);
  m_help->setMinimumHeight(m_help->fontMetrics().lineSpacing() * 3 + 6);
  m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(m_help);
  setWidget(content);
  // The caption's double click would float the pane; the filter takes it first.
  installEventFilter(this);

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const QTreeWidgetItem* group = m_tree->topLevelItemCount() > 0 ? m_tree->topLevelItem(0) : nullptr;
    showHelpOf(item && group && item->parent() == group ? group->indexOfChild(item) : -1);
  });

  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("summaryMenu"));
  m_viewResultsAction = m_menu->addAction(QStringLiteral("View Full Results"));
  m_viewResultsAction->setObjectName(QStringLiteral("viewFullResults"));
  m_viewResultsAction->setData(kViewFullResults);
  m_viewResultsAction->setCheckable(true);
  m_copyAction = m_menu->addAction(QStringLiteral("Copy"));
  m_copyAction->setObjectName(QStringLiteral("copySummary"));
  m_copyAction->setData(kCopy);
  connect(m_viewResultsAction, &QAction::triggered, this, &SummaryPane::OnViewFullResults);
  connect(m_copyAction, &QAction::triggered, this, &SummaryPane::OnCopySummary);
}

SummaryPane::~SummaryPane() = default;

void SummaryPane::ShowSummary(SummaryItems items) {
  m_items = std::move(items);
  m_tree->clear();
  auto* group = new QTreeWidgetItem(m_tree, {QString::fromStdString(m_items.title)});
  group->setFirstColumnSpanned(true);
  QFont bold = group->font(0);
  bold.setBold(true);
  group->setFont(0, bold);
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(m_items.size()));
  for (std::size_t k = 0; k < m_items.labels.size(); ++k) {
    const QString value = k < m_items.values.size() ? QString::fromStdString(m_items.values[k]) : QString();
    auto* row = new QTreeWidgetItem({QString::fromStdString(m_items.labels[k]), value});
    const QString help = k < m_items.helps.size() ? QString::fromStdString(m_items.helps[k]) : QString();
    row->setToolTip(0, help);
    row->setToolTip(1, help);
    row->setStatusTip(0, help);
    row->setStatusTip(1, help);
    rows.append(row);
  }
  group->addChildren(rows);
  group->setExpanded(true);
  showHelpOf(-1);
}

int SummaryPane::preferredWidth() const {
  const QFontMetrics m = m_tree->fontMetrics();
  return m.horizontalAdvance(QStringLiteral("Return on Starting Equity:")) +
         m.horizontalAdvance(QStringLiteral("($10,000,000.00)")) + 6 * m.averageCharWidth() +
         m_tree->verticalScrollBar()->sizeHint().width();
}

void SummaryPane::showHelpOf(int row) {
  const QString help = row >= 0 && static_cast<std::size_t>(row) < m_items.helps.size()
                           ? QString::fromStdString(m_items.helps[static_cast<std::size_t>(row)])
                           : QString();
  m_help->setText(help);
  m_help->setToolTip(help);
  m_help->setStatusTip(help);
}

QString SummaryPane::GetSummaryText() const {
  if (m_tree->topLevelItemCount() == 0) return {};
  return QString::fromStdString(SummaryText(m_items));
}

void SummaryPane::OnCopySummary() { platform::ui().copyTextToClipboard(GetSummaryText().toStdString()); }

summarypane::ActiveDocument SummaryPane::activeDocument() const { return m_active ? m_active() : summarypane::ActiveDocument{}; }

void SummaryPane::OnViewFullResults() {
  if (activeDocument().exists && m_toggle) m_toggle();
}

void SummaryPane::toggleIfAllowed() {
  if (summarypane::MayToggleResults(activeDocument()) && m_toggle) m_toggle();
}

QMenu* SummaryPane::contextMenu() {
  const summarypane::MenuState state = summarypane::ContextMenuState(activeDocument());
  m_viewResultsAction->setEnabled(state.viewResultsEnabled);
  m_viewResultsAction->setChecked(state.viewResultsChecked);
  m_copyAction->setEnabled(state.copyEnabled);
  return m_menu;
}

void SummaryPane::contextMenuEvent(QContextMenuEvent* event) {
  contextMenu()->popup(event->globalPos());
  event->accept();
}

bool SummaryPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == this) {
      // Only the caption reaches the pane itself: the list takes the clicks on its area.
      toggleIfAllowed();
      return true;
    }
    if (watched == m_tree->viewport()) toggleIfAllowed();  // then the list handles it as well
  }
  return QDockWidget::eventFilter(watched, event);
}
