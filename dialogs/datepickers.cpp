/*
 * Converts between OLE dates and Qt's separate date and time values by way of civil fields,
 * carrying an invalid date across as invalid in both directions.
 */
#include "dialogs/datepickers.h"

QDate PickerDate(const platform::OleDate& date) {
  platform::CivilTime c;
  if (!date.isValid() || !date.toCivil(c)) return {};
  return QDate(c.year, c.month, c.day);
}

QTime PickerTime(const platform::OleDate& date) {
  platform::CivilTime c;
  if (!date.isValid() || !date.toCivil(c)) return {};
  return QTime(c.hour, c.minute, c.second);
}

platform::OleDate OleDateOf(const QDate& date, const QTime& time) {
  if (!date.isValid()) return platform::OleDate::invalid();
  // An invalid time still keeps the day, at 00:00:00.
  const QTime t = time.isValid() ? time : QTime(0, 0);
  return platform::OleDate::fromCivil(date.year(), date.month(), date.day(), t.hour(), t.minute(), t.second());
}
