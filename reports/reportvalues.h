#pragma once
// The value forms of the report writers, all in one display locale: money, decimal, whole
// number, N significant digits, percent, absolute percent, negative money, time span and date.
#include <cstdint>
#include <string>

#include "charts/chartformat.h"
#include "platform/localetable.h"
#include "platform/oledate.h"


class ReportValueText {
 public:
  explicit ReportValueText(LCID lcid) : m_lcid(lcid) {}
  LCID lcid() const { return m_lcid; }

  // Currency form with the locale's own decimals.
  std::string Money(double value) const;
  // Number form with the locale's own decimals.
  std::string Decimal(double value) const;
  // Number form without decimals, the locale's grouping kept.
  std::string Whole(double value) const;
  std::string Significant(double value, int digits) const;
  // Four significant digits followed by "%".
  std::string Pct(double value) const;
  std::string AbsPct(double value) const;
  // A loss whatever sign it is stored with: -|value| as money, and a zero as the plain zero.
  std::string NegMoney(double value) const;
  // Elapsed time of a span in days ("3 days 4 hours").
  std::string Span(double days) const;
  // The date and time without flags; a null date gives "".
  std::string Date(const platform::OleDate& date) const;

 private:
  LCID m_lcid;
};

// The name a report gives its market system or portfolio: the document's title while the
// chart's title is automatic, otherwise the user's chart title; escaped for the markup either way.
std::string ReportSystemName(const std::string& documentTitle, const ChartFormatFields& format);
