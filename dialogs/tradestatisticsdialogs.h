#pragma once
// "Create Trades From Statistics" and "Trade Risks": the widgets bind their controls to the
// Qt-free rules of dialogs/tradestatistics.h.
#include <QDialog>

#include <memory>

#include "dialogs/tradestatistics.h"

namespace Ui {
class MakeTradesDialog;
class TradeRisksDialog;
}

class MakeTradesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MakeTradesDialog(const MakeTradesValues& values, QWidget* parent = nullptr);
  ~MakeTradesDialog() override;

  // The values the dialog closed with ("Create Trades").
  const MakeTradesValues& values() const { return m_values; }
  void accept() override;

 private:
  bool exchange(bool saving);

  std::unique_ptr<Ui::MakeTradesDialog> m_ui;
  MakeTradesValues m_values;
};

class TradeRisksDialog : public QDialog {
  Q_OBJECT
 public:
  // `values` has loaded the loss statistics.
  explicit TradeRisksDialog(const TradeRisksModel& values, QWidget* parent = nullptr);
  ~TradeRisksDialog() override;

  // What OK hands back: the statistics with the user's choices.
  const TradeRisksModel& values() const { return m_model; }
  void accept() override;

 private:
  bool exchange(bool saving);
  void showTexts();
  void selectOption(int option);

  std::unique_ptr<Ui::TradeRisksDialog> m_ui;
  TradeRisksModel m_model;
};

// "Replace, Append, Ignore?" before trades are read from a file. exec()/RunModal returns one of
// the result codes; Enter replaces, Escape and the close box ignore.
class ReplaceDialog : public QDialog {
  Q_OBJECT
 public:
  enum Result { Ignore = QDialog::Rejected, Replace = 1, Append = 2 };
  explicit ReplaceDialog(QWidget* parent = nullptr);
};
