#include "reports/reportvalues.h"

#include <cmath>

#include "engine/model/chartformat.h"
#include "engine/model/localenumber.h"
#include "engine/model/utilities.h"
#include "platform/datetext.h"
#include "engine/model/reportmarkup.h"

std::string ReportValueText::Money(double value) const {
  return FormatLocaleNumber(value, 1, 1, m_lcid);
}

std::string ReportValueText::Decimal(double value) const {
  return FormatLocaleNumber(value, 0, 1, m_lcid);
}

std::string ReportValueText::Whole(double value) const {
  return FormatLocaleNumber(value, 0, 0, m_lcid);
}

std::string ReportValueText::Fixed(double value, int decimals) const {
  // The figure as printf rounds it (a run length of 3.25 is "3.2"), with the account's
  // decimal separator.
  std::string text = FormatFixed(value, decimals);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, platform::LocaleTable::resolve(m_lcid).decimalSep);
  return text;
}

std::string ReportValueText::Significant(double value, int digits) const {
  return FormatSignificantReadable(value, digits, m_lcid);
}

std::string ReportValueText::Pct(double value) const {
  return FormatSignificantReadable(value, 4, m_lcid) + "%";
}

std::string ReportValueText::AbsPct(double value) const { return Pct(std::fabs(value)); }

std::string ReportValueText::NegMoney(double value) const {
  // -|0| is a negative zero, which the currency form would write as a loss of nothing.
  const double loss = value == 0 ? 0.0 : -std::fabs(value);
  return Money(loss);
}

std::string ReportValueText::Span(double days) const { return FormatTimeSpan(days); }

std::string ReportValueText::Date(const platform::OleDate& date) const {
  return platform::formatDateText(date, m_lcid);
}

const std::string& SerialNumberText::operator()(int number) {
  if (number < 0 || m_formatEach) {
    m_base = -1;
    m_text = m_values.Whole(number);
    return m_text;
  }
  const int base = number - number % 10;
  if (base != m_base) {
    // The next number's text must be this one's with its last digit changed (not so where the
    // locale writes whole numbers with decimals, for one).
    m_base = base;
    m_text = m_values.Whole(base);
    m_lastDigit = m_text.find_last_of("0123456789");
    bool unitsLast = m_lastDigit != std::string::npos && m_text[m_lastDigit] == '0';
    if (unitsLast) {
      m_text[m_lastDigit] = '1';
      unitsLast = m_text == m_values.Whole(base + 1);
    }
    if (!unitsLast) {
      m_formatEach = true;
      return (*this)(number);
    }
  }
  m_text[m_lastDigit] = static_cast<char>('0' + number % 10);
  return m_text;
}

std::string ReportSystemName(const std::string& documentTitle, const ChartFormatFields& format) {
  // With the automatic title off, GetTitle gives the user's title unchanged.
  return EscapeMarkup(format.m_bAutoTitle ? documentTitle : format.m_strTitle);
}

void AppendSectionHead(ReportMarkup& lines, const std::string& kind, const std::string& documentTitle,
                       const ChartFormatFields& format, const std::string& heading, const std::string& equityLabel,
                       const std::string& equity) {
  lines.push_back("\\b" + kind + ReportSystemName(documentTitle, format));
  lines.emplace_back("\\s");
  lines.push_back("\\h" + heading);
  lines.push_back("\\n" + equityLabel + equity);
}
