#pragma once
// Date and time pickers bound to OLE dates: a picker shows the civil date or time of day, and
// what it holds goes back into an OLE date.
#include <QDate>
#include <QString>
#include <QTime>

#include "platform/localetable.h"
#include "platform/oledate.h"

class QDateEdit;

// The date or the time of day of `date`; an invalid QDate/QTime for a date that is not valid.
QDate PickerDate(const platform::OleDate& date);
QTime PickerTime(const platform::OleDate& date);
// The day of `date` with the time of day of `time` (midnight when `time` is not valid).
platform::OleDate OleDateOf(const QDate& date, const QTime& time = QTime(0, 0));

// The account's short date as a picker's display format: its order, separators, leading zeros
// and literal text, the year with four digits as every date of the program shows it.
QString PickerDateFormat(platform::LCID lcid);
// The picker shows its date as the account writes dates, its calendar in the account's language.
void ShowDatesAsAccount(QDateEdit* picker, platform::LCID lcid);
