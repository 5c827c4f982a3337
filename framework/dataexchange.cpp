/*
 * Moves values between a dialog's controls and its variables: from control to variable when
 * saving() holds, the other way otherwise, and not at all unless active() holds. Numbers typed by
 * the user pass through the two parse functions, and what these or a range refuse goes to fail(),
 * with the variable left as it was.
 */
#include "framework/dataexchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <charconv>
#include <cmath>

#include "platform/uiservices.h"

namespace {

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::optional<int> ParseDialogInt(std::string_view text) {
  text = trimmed(text);
  // from_chars takes no leading plus sign, so one is removed first; a lone "+" then leaves nothing
  // and is refused below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12a" and "3.5" are refused for
  // ending early. A number too large for an int gives an error code, not a wrapped value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDialogDouble(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", hence the last test. Its decimal sign is a point in
  // every locale, so "1,5" stops at the comma and is refused.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString DataExchange::formatNumber(double value) {
  // Fifteen digits read best; a value they do not give back exactly is shown in full, so that
  // a number shown and read back untouched keeps its bits.
  const QString text = QString::number(value, 'g', 15);
  // The sum 0.1 + 0.2 gives "0.3" at 15 digits, which reads back as a different double, so it is
  // shown as 0.30000000000000004.
  return text.toDouble() == value || !std::isfinite(value) ? text : QString::number(value, 'g', 17);
}

void DataExchange::fail(QWidget* control, const std::string& message) {
  // A peek ends here without a message, a change of focus or a new m_failed.
  if (m_direction == Direction::Peek) return;
  m_failed = control;
  platform::ui().showMessage(message, platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  }
}

void DataExchange::text(QLineEdit* edit, std::string& value) {
  if (!active()) return;
  if (saving())
    value = edit->text().toStdString();
  else
    edit->setText(QString::fromStdString(value));
}

void DataExchange::integer(QLineEdit* edit, std::int32_t& value) {
  if (!active()) return;
  if (!saving()) {
    edit->setText(QString::number(value));
    return;
  }
  const auto v = ParseDialogInt(edit->text().toStdString());
  if (!v) return fail(edit, "Enter an integer.");
  value = *v;
}

void DataExchange::integer(QLineEdit* edit, std::int32_t& value, const platform::IntRange& range) {
  if (!active()) return;
  if (!saving()) {
    edit->setText(QString::number(value));
    return;
  }
  const auto v = ParseDialogInt(edit->text().toStdString());
  // The order matters: *v may be read only once a number was parsed. The range is tested on saving
  // alone, so a value outside it is still shown.
  if (!v || !range.Accepts(*v)) return fail(edit, range.Message());
  value = *v;
}

void DataExchange::number(QLineEdit* edit, double& value) {
  if (!active()) return;
  if (!saving()) {
    edit->setText(formatNumber(value));
    return;
  }
  const auto v = ParseDialogDouble(edit->text().toStdString());
  if (!v) return fail(edit, "Enter a number.");
  value = *v;
}

void DataExchange::number(QLineEdit* edit, double& value, const platform::NumberRange& range) {
  if (!active()) return;
  if (!saving()) {
    edit->setText(formatNumber(value));
    return;
  }
  const auto v = ParseDialogDouble(edit->text().toStdString());
  if (!v || !range.Accepts(*v)) return fail(edit, range.Message());
  value = *v;
}

void DataExchange::check(QAbstractButton* box, std::int32_t& value) {
  if (!active()) return;
  // Any value but 0 shows as checked, yet a checked box saves 1: a stored 5 comes back as 1.
  if (saving())
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

void DataExchange::radio(std::initializer_list<QAbstractButton*> group, std::int32_t& value) {
  if (!active()) return;
  int i = 0;
  if (saving()) {
    // Stays -1 when no button is checked; otherwise it is the button's place in the list, so
    // reordering the list changes what saved numbers mean.
    value = -1;
    for (QAbstractButton* b : group) {
      if (b->isChecked()) value = i;
      ++i;
    }
    return;
  }
  // The index is compared before it is raised: value 1 in a group of three sets false, true,
  // false.
  for (QAbstractButton* b : group) b->setChecked(i++ == value);
}

// The index is -1 when the box has no current item, and setting -1 clears the choice.
void DataExchange::comboIndex(QComboBox* combo, std::int32_t& value) {
  if (!active()) return;
  if (saving())
    value = combo->currentIndex();
  else
    combo->setCurrentIndex(value);
}
