#pragma once
// The trade file as the "Trades File Format" dialog previews it: one row per record after the
// skipped lines, column 0 the row number, then one column per field. A rebuild scans the text
// once for the start of every record and the largest field count; a cell is cut from its record
// only when a view asks for it, so a file of 100,000 lines costs one offset per row. The text may
// be the beginning of a larger file only (see LoadTradeFileHead): the rows are then its lines.
#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/tradefileformat.h"

class PreviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit PreviewModel(QObject* parent = nullptr);

  // The decoded file text, or nullopt when the file could not be read (the preview stays empty).
  // `whole` false: the text is the file's beginning, whose line count says nothing of the file's.
  void setText(std::optional<std::string> text, bool whole = true);
  bool hasText() const { return m_text.has_value(); }
  bool wholeFile() const { return m_whole; }
  // Locale of the row numbers.
  void setDisplayLcid(std::uint32_t lcid) { m_displayLcid = lcid; }

  // Re-cuts the text by the layout: clamps its lines to skip to 0 .. the file's record count
  // (to 0 and above only, for the beginning of a file: the reader clamps them to the whole file),
  // and sets its column count to the largest field count of the records (at most 1000).
  // Headings follow the layout's column codes.
  void rebuild(TradeFileFormat& layout);
  // One heading changed after a label was chosen; the rows stay as they are.
  void setColumnCode(int column, int code);

  int fieldColumns() const { return m_fieldColumns; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::optional<std::string> m_text;
  bool m_whole = true;
  std::uint32_t m_displayLcid = 0x0409;
  std::string m_separators;
  // Offsets into the text: record k runs from m_starts[k] to m_starts[k + 1].
  std::vector<std::uint32_t> m_starts;
  bool m_built = false;  // no columns before the first rebuild
  int m_rows = 0;
  int m_fieldColumns = 0;
  std::vector<int> m_codes;  // code of each field column
};
