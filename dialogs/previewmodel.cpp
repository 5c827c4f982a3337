/*
 * Serves a trade file's text to a table view, cut into records and fields by a TradeFileFormat.
 * setText() stores the text and empties the table; rebuild() then finds the records and writes
 * adjusted values back to the layout; data() and headerData() answer from the stored offsets,
 * separators and codes. A changed layout therefore shows only after another rebuild(), apart from
 * single headings set through setColumnCode().
 */
#include "dialogs/previewmodel.h"

#include <algorithm>

#include "dialogs/tradefilelayouteditor.h"
#include "engine/model/localenumber.h"
#include "engine/model/tradefiletokenizer.h"

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreviewModel::setText(std::optional<std::string> text, bool whole) {
  beginResetModel();
  m_text = std::move(text);
  m_whole = whole;
  m_starts.clear();
  m_built = false;
  m_rows = 0;
  m_fieldColumns = 0;
  m_codes.clear();
  endResetModel();
}

void PreviewModel::rebuild(TradeFileFormat& layout) {
  if (!m_text) return;
  beginResetModel();
  char set[5];
  layout.Separators(set);
  m_separators = set;
  const char* text = m_text->c_str();
  const int merge = layout.m_mergeLines == 1 ? 1 : 0;

  // In a whole file of 10 records, 25 lines to skip become 10. For a file's beginning 25 stays,
  // and only a negative number becomes 0.
  layout.m_linesToSkip = m_whole ? std::clamp(layout.m_linesToSkip, 0, CountDataLines(set, text, 0))
                                 : std::max(layout.m_linesToSkip, 0);
  const char* first = PassBlankLines(layout.m_skipLines == 1 ? SkipLines(text, layout.m_linesToSkip) : text);

  // Text of several GiB never reaches here (the reader's cap), so offsets fit 32 bits.
  m_starts.clear();
  int widest = 0;
  for (const char* p = first; *p != '\0';) {
    const char* next = FindNextLine(p, merge);
    m_starts.push_back(static_cast<std::uint32_t>(p - text));
    widest = std::max(widest, CountRecordFieldsBefore(set, p, next, TradeFileFormat::kMaxColumns));
    p = next;
  }
  // The extra offset closes the last record: starts 0 and 4 in a text of 8 bytes give {0, 4, 8},
  // so data() can read m_starts[row + 1] for the last row too.
  m_starts.push_back(static_cast<std::uint32_t>(m_text->size()));
  // Counted with the same merge value as the walk above, so that rows and offsets describe the
  // same records.
  m_rows = CountDataLines(set, first, merge);
  m_fieldColumns = std::min(widest, TradeFileFormat::kMaxColumns);
  layout.m_columnCount = m_fieldColumns;
  m_built = true;
  m_codes.assign(layout.m_columns.begin(), layout.m_columns.begin() + m_fieldColumns);
  endResetModel();
}

// Columns count from 1 here because column 0 is the row number; field column n has its code at
// m_codes[n - 1].
void PreviewModel::setColumnCode(int column, int code) {
  if (column < 1 || column > m_fieldColumns) return;
  m_codes[column - 1] = code;
  Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int PreviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int PreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !m_built ? 0 : m_fieldColumns + 1;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !m_built || index.row() >= m_rows || index.column() > m_fieldColumns) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  // A field shows whole on hover, as its heading does, when its column is narrower than it.
  if (role != Qt::DisplayRole && (role != Qt::ToolTipRole || index.column() == 0)) return {};
  if (index.column() == 0)
    return QString::fromStdString(FormatLocaleNumber(index.row() + 1, 0, 0, m_displayLcid));

  const char* text = m_text->c_str();
  const char* position = text + m_starts[static_cast<std::size_t>(index.row())];
  const char* end = text + m_starts[static_cast<std::size_t>(index.row()) + 1];
  const char* sep = m_separators.c_str();
  // Column 3 steps over two fields. A record that ends sooner, or a step that does not move on,
  // gives an empty cell.
  for (int field = 1; field < index.column(); ++field) {
    const char* next = FindFieldEndBefore(sep, position, end);
    if (next == end || next == position) return QString();
    position = next;
  }
  return QString::fromStdString(GetFieldBefore(sep, position, end));
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !m_built || section < 0 || section > m_fieldColumns) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  // The heading shows whole on hover when its column is narrower than it.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (section == 0) return QStringLiteral("Line");
  return QString::fromStdString(TradeColumnHeading(m_codes[static_cast<std::size_t>(section) - 1]));
}
