#pragma once
// Date pickers in the account's form of dates: the documents store the Windows locale of their
// account, and a date box of theirs shows its date as that locale writes one, whatever the
// machine's own locale.
#include <QString>

#include "platform/localetable.h"

class QDateEdit;

// The account's short date as a picker's display format: its order, separators, leading zeros
// and literal text, the year with four digits as every date of the program shows it.
QString PickerDateFormat(platform::LCID lcid);
// The picker shows its date as the account writes dates, its calendar in the account's language.
void ShowDatesAsAccount(QDateEdit* picker, platform::LCID lcid);
