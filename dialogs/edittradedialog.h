#pragma once
// "Edit/Add Trade": one trade of the list at a time, on the dialog's own copy of the list. The
// rules are EditTradeModel's; the dialog binds the controls to its field values. The caller takes
// the list back from values() after "Save and Close".
#include <QDialog>

#include <memory>
#include <string_view>
#include <vector>

#include "dialogs/edittrademodel.h"

namespace Ui {
class EditTradeDialog;
}

class EditTradeDialog : public QDialog {
  Q_OBJECT
 public:
  // By value: values the caller no longer needs are moved in, and the list is not copied again.
  explicit EditTradeDialog(EditTradeValues values, QWidget* parent = nullptr);
  ~EditTradeDialog() override;

  // The list after "Save and Close" (ignored after Cancel).
  const EditTradeValues& values() const { return m_model.values(); }
  const std::vector<Trade>& trades() const { return m_model.trades(); }
  const EditTradeModel& model() const { return m_model; }

  // Reading a number field (also "n/a" and other text without a digit: false and 0).
  static bool ParseNumber(std::string_view text, platform::LCID lcid, double& value) {
    return EditTradeModel::ParseNumber(text, lcid, value);
  }

  void accept() override;

 private:
  // Controls to values (saving) or values to controls. Saving stops at a size that is not an
  // integer, with the message shown.
  bool exchange(bool saving);
  // Reads the controls and, when they read, runs `step` and shows its trade.
  void act(void (EditTradeModel::*step)());
  void enablePickers();

  std::unique_ptr<Ui::EditTradeDialog> m_ui;
  EditTradeModel m_model;
};
