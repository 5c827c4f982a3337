#include "app/summarypane.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/uiservices.h"

namespace {

// Where the list draws a cell's text: inside the focus frame's margin on either side.
int textMargin(const QWidget* view) {
  return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// The value column: a value wider than the column goes on as many lines as it needs rather
// than losing digits to an ellipsis ("$522,364,547,17..." would read as a smaller amount).
class ValueDelegate : public QStyledItemDelegate {
 public:
  explicit ValueDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  int textWidth() const { return m_tree->header()->sectionSize(1) - 2 * textMargin(m_tree); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* view = opt.widget ? opt.widget : m_tree;
    view->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);  // background and selection
    const int margin = textMargin(view);
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    const QStringList lines = SummaryValueLines(text, opt.fontMetrics, area.width());
    const int lineHeight = opt.fontMetrics.lineSpacing();
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
    int y = area.top() + (area.height() - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const QString& line : lines) {
      painter->drawText(QRect(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lineHeight;
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const auto lines = static_cast<int>(SummaryValueLines(text, metrics, textWidth()).size());
    if (lines > 1) size.setHeight(size.height() + (lines - 1) * metrics.lineSpacing());
    return size;
  }

 private:
  QTreeWidget* m_tree;
};

}  // namespace

namespace {

// The value cut where a line may end: after a blank that parts two words. A blank between
// digits parts groups of one number, and a word of signs alone ("€", "%") belongs to the number
// before it, so neither ends a line: a number is never broken, whatever its marks ("$150,000,"
// over "000.00" reads as $150).
QStringList valuePieces(const QString& text) {
  QStringList pieces;
  const qsizetype n = text.size();
  const auto wordAt = [&](qsizetype k) {
    for (; k < n && !text.at(k).isSpace(); ++k)
      if (text.at(k).isLetterOrNumber()) return true;
    return false;
  };
  qsizetype start = 0;
  // A no-break space never ends a line, as its name says.
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  for (qsizetype k = 0; k < n; ++k) {
    if (!blank(text.at(k)) || k + 1 >= n || text.at(k + 1).isSpace()) continue;
    const bool inNumber = k > 0 && text.at(k - 1).isDigit() && text.at(k + 1).isDigit();
    if (inNumber || !wordAt(k + 1)) continue;
    pieces << text.mid(start, k + 1 - start);
    start = k + 1;
  }
  if (start < n) pieces << text.mid(start);
  return pieces;
}

int shownWidth(const QString& line, const QFontMetrics& metrics) {
  qsizetype end = line.size();
  while (end > 0 && line.at(end - 1).isSpace()) --end;
  return metrics.horizontalAdvance(line.left(end));
}

}  // namespace

QStringList SummaryValueLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& piece : valuePieces(text)) {
    if (!lines.isEmpty() && shownWidth(lines.back() + piece, metrics) <= width)
      lines.back() += piece;
    else
      lines << piece;
  }
  return lines;
}

int SummaryValueMinimumWidth(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& piece : valuePieces(text)) widest = std::max(widest, shownWidth(piece, metrics));
  return widest;
}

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
  // Rows of long values take more lines than the others.
  m_tree->setUniformRowHeights(false);
  // Only a label can lose its end to an ellipsis (see fitColumns); the values draw themselves.
  m_tree->setTextElideMode(Qt::ElideRight);
  auto* values = new ValueDelegate(m_tree);
  m_tree->setItemDelegateForColumn(1, values);
  m_tree->setContextMenuPolicy(Qt::NoContextMenu);  // the pane's own menu
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_tree->header()->setStretchLastSection(true);
  // A narrower or wider value column takes the values on more or fewer lines.
  connect(m_tree->header(), &QHeaderView::sectionResized, values, [this, values](int section) {
    if (section == 1 && m_tree->topLevelItemCount() > 0) Q_EMIT values->sizeHintChanged(m_tree->model()->index(0, 1));
  });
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
  fitColumns();
}

void SummaryPane::fitColumns() {
  const QFontMetrics metrics = m_tree->fontMetrics();
  int widestValue = 0;
  for (const std::string& value : m_items.values)
    widestValue = std::max(widestValue, SummaryValueMinimumWidth(QString::fromStdString(value), metrics));
  const int valueNeeds = valueColumnNeeds(widestValue);
  const int fewestLabelChars = 8;
  const int shortestLabel = metrics.averageCharWidth() * fewestLabelChars;
  // The pane is never so narrow that a number would have to be broken or cut.
  m_tree->setMinimumWidth(shortestLabel + valueNeeds + 2 * m_tree->frameWidth() +
                          m_tree->verticalScrollBar()->sizeHint().width());
  QHeaderView* header = m_tree->header();
  const int room = m_tree->viewport()->width();
  int widestLabel = 0;
  for (const std::string& label : m_items.labels)
    widestLabel = std::max(widestLabel, metrics.horizontalAdvance(QString::fromStdString(label)));
  if (labelColumnNeeds(widestLabel) + valueNeeds <= room) {
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    return;
  }
  // The labels give way to the widest number: a label may end in an ellipsis (its whole text is
  // in its tip and below the list), a number never loses a digit.
  header->setSectionResizeMode(0, QHeaderView::Interactive);
  header->resizeSection(0, std::max(shortestLabel, room - valueNeeds));
}

int SummaryPane::labelColumnNeeds(int labelWidth) const {
  // The rows sit one step in under the heading.
  return labelWidth + m_tree->indentation() + 2 * textMargin(m_tree) + m_tree->fontMetrics().averageCharWidth();
}

int SummaryPane::valueColumnNeeds(int valueWidth) const { return valueWidth + 2 * textMargin(m_tree) + 2; }

int SummaryPane::preferredWidth() const {
  // Measured as the columns are fitted, so that the labels show whole at this width: the
  // longest labels beside an amount in the tens of millions, in a list that may scroll.
  const QFontMetrics m = m_tree->fontMetrics();
  int widestLabel = 0;
  for (const QString& label : {QStringLiteral("Return on Starting Equity:"), QStringLiteral("Return - Drawdown Ratio:")})
    widestLabel = std::max(widestLabel, m.horizontalAdvance(label));
  const int list = labelColumnNeeds(widestLabel) + valueColumnNeeds(m.horizontalAdvance(QStringLiteral("($10,000,000.00)")));
  // The pane's content lies inside the dock's frame and the list's own frame.
  const int frames = 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this) + 2 * m_tree->frameWidth();
  return list + frames + m_tree->verticalScrollBar()->sizeHint().width();
}

void SummaryPane::showHelpOf(int row) {
  const QString help = row >= 0 && static_cast<std::size_t>(row) < m_items.helps.size()
                           ? QString::fromStdString(m_items.helps[static_cast<std::size_t>(row)])
                           : QString();
  m_help->setText(help);
  m_help->setToolTip(help);
  m_help->setStatusTip(help);
}

QStringList SummaryPane::shownValueLines(int row) const {
  const QTreeWidgetItem* group = m_tree->topLevelItemCount() > 0 ? m_tree->topLevelItem(0) : nullptr;
  if (!group || row < 0 || row >= group->childCount()) return {};
  auto* values = static_cast<ValueDelegate*>(m_tree->itemDelegateForColumn(1));
  return SummaryValueLines(group->child(row)->text(1), m_tree->fontMetrics(), values->textWidth());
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
  if (watched == m_tree->viewport() && event->type() == QEvent::Resize) fitColumns();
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
