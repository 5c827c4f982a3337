#pragma once
// Moves values between a dialog's controls and its model's fields, both ways, and checks what the
// user typed. Numbers are read in the C locale whatever the system's, with blanks allowed around
// them and any other trailing text refused. The first value that does not read shows its message
// through platform::ui(), takes the focus, and stops the exchange: the caller's action (OK, a
// page change) does not go ahead. A peek reads the controls as a save does, but quietly: a value
// that does not read leaves its field as it was and the exchange goes on (what a window hands
// back when the user leaves it with a field half typed).
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fieldrange.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

// The parsers on their own (C locale; nullopt for empty text, trailing text or out of range).
std::optional<int> ParseDialogInt(std::string_view text);
std::optional<double> ParseDialogDouble(std::string_view text);

class DataExchange {
 public:
  enum class Direction { Load, Save, Peek };
  explicit DataExchange(Direction direction) : m_direction(direction) {}

  bool saving() const { return m_direction != Direction::Load; }
  // A value did not read; every later call does nothing.
  bool failed() const { return m_failed != nullptr; }
  QWidget* failedControl() const { return m_failed; }

  void text(QLineEdit* edit, std::string& value);
  void integer(QLineEdit* edit, std::int32_t& value);
  // A value outside the range (or text that does not read) shows the range's message; the
  // dialog's model names the range.
  void integer(QLineEdit* edit, std::int32_t& value, const platform::IntRange& range);
  void number(QLineEdit* edit, double& value);
  void number(QLineEdit* edit, double& value, const platform::NumberRange& range);
  void check(QAbstractButton* box, std::int32_t& value);
  // The index of the checked button of the group (-1 when none is checked).
  void radio(std::initializer_list<QAbstractButton*> group, std::int32_t& value);
  void comboIndex(QComboBox* combo, std::int32_t& value);
  // A value a model checked and refused: shows `message` and stops the exchange at `control`.
  void refuse(QWidget* control, const std::string& message) {
    if (active()) fail(control, message);
  }

  static QString formatNumber(double value);

 private:
  void fail(QWidget* control, const std::string& message);
  bool active() const { return m_failed == nullptr; }

  Direction m_direction;
  QWidget* m_failed = nullptr;
};
