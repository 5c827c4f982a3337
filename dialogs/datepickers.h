#pragma once
// Date and time pickers bound to OLE dates: a picker shows the civil date or time of day, and
// what it holds goes back into an OLE date.
#include <QDate>
#include <QTime>

#include "platform/oledate.h"

// The date or the time of day of `date`; an invalid QDate/QTime for a date that is not valid.
QDate PickerDate(const platform::OleDate& date);
QTime PickerTime(const platform::OleDate& date);
// The day of `date` with the time of day of `time` (midnight when `time` is not valid).
platform::OleDate OleDateOf(const QDate& date, const QTime& time = QTime(0, 0));
