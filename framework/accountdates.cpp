#include "framework/accountdates.h"

#include <QDateEdit>
#include <QLocale>

#include <string_view>

#include "platform/datetext.h"

QString PickerDateFormat(platform::LCID lcid) {
  // Windows pictures and Qt's display formats share d, M and quoted text; a year is always four
  // digits here, an era is not shown, and any other letter, literal in a picture, is quoted.
  const std::string_view pic = platform::LocaleTable::resolve(lcid).shortDate;
  QString format;
  platform::splitDatePicture(pic, [&format](std::string_view piece, char c) {
    const QString text = QString::fromUtf8(piece);
    if (c == 'g') return;
    if (c == 'd' || c == 'M' || c == '\'')
      format += text;
    else if (c == 'y')
      format += QStringLiteral("yyyy");
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      format += QLatin1Char('\'') + text + QLatin1Char('\'');
    else
      format += text;
  });
  return format;
}

void ShowDatesAsAccount(QDateEdit* picker, platform::LCID lcid) {
  // The name without a sort suffix ("es-ES_tradnl"), which Qt does not know.
  std::string_view name = platform::LocaleTable::resolve(lcid).name;
  name = name.substr(0, name.find('_'));
  if (!name.empty()) picker->setLocale(QLocale(QString::fromUtf8(name)));
  picker->setDisplayFormat(PickerDateFormat(lcid));
}
