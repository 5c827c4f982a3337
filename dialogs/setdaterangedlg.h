#pragma once
// "Set Date Range": the exit dates of the first and last trade of the list and an optional
// average trade length, for TradeListModel::SetDateRange.
#include <QDialog>

#include <memory>

#include "dialogs/tradelistmodel.h"

namespace Ui {
class SetDateRangeDlg;
}

class SetDateRangeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit SetDateRangeDlg(const DateRangeValues& values, QWidget* parent = nullptr);
  ~SetDateRangeDlg() override;

  // The values the dialog closed with. The pickers change the day; each date keeps its time of day.
  const DateRangeValues& values() const { return m_values; }
  void accept() override;

 private:
  bool exchange(bool saving);
  void OnAverageLengthClicked();

  std::unique_ptr<Ui::SetDateRangeDlg> m_ui;
  DateRangeValues m_values;
};
