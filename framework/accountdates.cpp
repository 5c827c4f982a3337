#include "framework/accountdates.h"

#include <QDateEdit>
#include <QLocale>

#include <algorithm>
#include <string_view>

QString PickerDateFormat(platform::LCID lcid) {
  // Windows pictures and Qt's display formats share d, M and quoted text; a year is always four
  // digits here, an era is not shown, and any other letter, literal in a picture, is quoted.
  const std::string_view pic = platform::LocaleTable::resolve(lcid).shortDate;
  QString format;
  for (std::size_t i = 0; i < pic.size();) {
    const char c = pic[i];
    if (c == '\'') {
      std::size_t end = i + 1;
      while (end < pic.size() && (pic[end] != '\'' || (end + 1 < pic.size() && pic[end + 1] == '\'')))
        end += pic[end] == '\'' ? 2 : 1;
      end = std::min(end + 1, pic.size());
      format += QString::fromUtf8(pic.substr(i, end - i));
      i = end;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pic.size() && pic[i + run] == c) ++run;
    const QString text = QString::fromUtf8(pic.substr(i, run));
    i += run;
    if (c == 'g') continue;
    if (c == 'd' || c == 'M')
      format += text;
    else if (c == 'y')
      format += QStringLiteral("yyyy");
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      format += QLatin1Char('\'') + text + QLatin1Char('\'');
    else
      format += text;
  }
  return format;
}

void ShowDatesAsAccount(QDateEdit* picker, platform::LCID lcid) {
  // The name without a sort suffix ("es-ES_tradnl"), which Qt does not know.
  std::string_view name = platform::LocaleTable::resolve(lcid).name;
  name = name.substr(0, name.find('_'));
  if (!name.empty()) picker->setLocale(QLocale(QString::fromUtf8(name)));
  picker->setDisplayFormat(PickerDateFormat(lcid));
}
