#include "reports/reportvalues.h"

#include <cmath>

#include "charts/chartformat.h"
#include "engine/model/localenumber.h"
#include "engine/model/utilities.h"
#include "platform/datetext.h"
#include "reports/reportmarkup.h"

std::string ReportValueText::Money(double value) const {
  return FormatLocaleNumber(value, 1, 1, m_lcid);
}

std::string ReportValueText::Decimal(double value) const {
  return FormatLocaleNumber(value, 0, 1, m_lcid);
}

std::string ReportValueText::Whole(double value) const {
  return FormatLocaleNumber(value, 0, 0, m_lcid);
}

std::string ReportValueText::Significant(double value, int digits) const {
  return FormatSignificant(value, digits, m_lcid);
}

std::string ReportValueText::Pct(double value) const {
  return FormatSignificant(value, 4, m_lcid) + "%";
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

std::string ReportSystemName(const std::string& documentTitle, const ChartFormatFields& format) {
  // With the automatic title off, GetTitle gives the user's title unchanged.
  return EscapeMarkup(format.m_bAutoTitle ? documentTitle : format.m_strTitle);
}
