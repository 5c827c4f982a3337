#pragma once
// The table of "Edit/Add Trades": one row per trade of the working list, 14 columns whose texts
// are made only when a row is shown. Edits of the list are followed by refill().
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

#include "dialogs/tradelistmodel.h"
#include "platform/localetable.h"

class TradeListTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumnCount = 14;

  TradeListTableModel(const TradeListModel& list, platform::LCID lcid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The cell text of trade `row` in `column`.
  std::string cellText(int row, int column) const;
  // The column's width in pixels as the window first shows it.
  static int columnWidth(int column);
  // For each column, the texts among which its widest is: the last trade's number, the largest,
  // most negative and nearest-zero values, the longest symbol, each trade type. One pass over
  // the list, without a text for every row; dates are left to the caller.
  std::vector<QStringList> widestTexts() const;

  // The list changed: every row is made again.
  void refill();

 private:
  const TradeListModel& m_list;
  platform::LCID m_lcid;
};
