#pragma once
// The value forms of the report writers, all in one display locale: money, decimal, whole
// number, N significant digits, percent, absolute percent, negative money, time span and date.
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "engine/model/chartformat.h"
#include "engine/model/fixedformat.h"
#include "engine/model/reportmarkup.h"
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
  // `decimals` decimals, ungrouped, rounded as printf rounds: a confidence of 95 is "95.00", in a
  // German account "95,00".
  std::string Fixed(double value, int decimals) const;
  // `digits` significant digits; a value rounded to a whole number of at least that many digits
  // is grouped ("23,690", not "23690." or an exponent).
  std::string Significant(double value, int digits) const;
  // Four significant digits, as Significant, followed by "%".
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

// The texts of the values a report column showed lately, so that a column of 100,000 lines formats
// each of the values it repeats (costs, sizes, counts, percentages, dates) once in a while rather
// than on every line. Values are told apart by their bits, dates by their status too.
class ColumnTextCache {
 public:
  template <class Format>
  const std::string& operator()(double value, Format&& format) {
    return lookup(std::bit_cast<std::uint64_t>(value), 0, [&] { return format(value); });
  }
  template <class Format>
  const std::string& operator()(const platform::OleDate& date, Format&& format) {
    return lookup(std::bit_cast<std::uint64_t>(date.value()), static_cast<int>(date.status()),
                  [&] { return format(date); });
  }

 private:
  struct Entry {
    std::uint64_t bits = 0;
    int status = 0;
    bool used = false;
    std::string text;
  };
  template <class Make>
  const std::string& lookup(std::uint64_t bits, int status, Make&& make) {
    // A few slots chosen by the value: a column that takes turns among a handful of values
    // finds each of them again.
    Entry& e = m_entries[static_cast<std::size_t>(((bits ^ static_cast<std::uint64_t>(status)) * 0x9E3779B97F4A7C15ull) >> 61)];
    if (!e.used || e.bits != bits || e.status != status) {
      e.text = make();
      e.bits = bits;
      e.status = status;
      e.used = true;
    }
    return e.text;
  }
  std::array<Entry, 8> m_entries;
};

// The text of the numbers 1, 2, 3... as ReportValueText::Whole writes them, for the numbering
// column of a long table: two numbers in ten are formatted, and the others differ from the first
// of them in their last digit alone (a locale whose text ends otherwise is formatted every time).
class SerialNumberText {
 public:
  explicit SerialNumberText(const ReportValueText& values) : m_values(values) {}
  const std::string& operator()(int number);

 private:
  const ReportValueText& m_values;
  int m_base = -1;             // the multiple of ten m_text was made from
  std::size_t m_lastDigit = 0;  // where its last digit is
  bool m_formatEach = false;
  std::string m_text;
};

// The name a report gives its market system or portfolio: the document's title while the
// chart's title is automatic, otherwise the user's chart title; escaped for the markup either way.
std::string ReportSystemName(const std::string& documentTitle, const ChartFormatFields& format);

// The head a section of settings opens with: `kind` (with the spacing its section uses) and the
// system's name in bold, a spacer, the heading, and the starting equity as the first line below.
void AppendSectionHead(ReportMarkup& lines, const std::string& kind, const std::string& documentTitle,
                       const ChartFormatFields& format, const std::string& heading, const std::string& equityLabel,
                       const std::string& equity);

// The cost lines of the trading vehicle, from the current settings or the record an
// optimisation was made under; the stock margin percentage in the form the section gives it.
template <class Costs>
void AppendVehicleLines(ReportMarkup& lines, bool stocks, const Costs& c, const ReportValueText& v,
                        const std::string& stockMarginText) {
  if (stocks) {
    lines.push_back("Trading Vehicle: Stocks");
    lines.push_back("Minimum Margin Requirement: " + stockMarginText + "%");
    lines.push_back("Slippage per side: " + v.Money(c.m_stockSlippage) +
                    (c.m_slippagePerTrade ? " per trade" : " per share"));
    lines.push_back("Commissions and fees per side: " + v.Money(c.m_stockCommission) +
                    (c.m_commissionPerTrade ? " per trade" : " per share"));
  } else {
    lines.push_back("Trading Vehicle:  Futures");
    lines.push_back("Initial Margin: " + v.Money(c.m_futuresMargin));
    lines.push_back("Round-turn slippage per contract: " + v.Money(c.m_futuresSlippage));
    lines.push_back("Round-turn commissions and fees per contract: " + v.Money(c.m_futuresCommission));
  }
}

// The table of a sliding-window analysis: `header`, then one row per window, each opening with
// the window's number and its trades ("3\f3-42\f" for windows of 40 trades), the cells that
// `cells(line, i)` appends for window i (0-based) after them. A table without windows is closed
// on its header, so that what follows stays outside it.
template <class Cells>
void AppendWindowTable(ReportMarkup& lines, const std::string& header, int windowCount,
                       std::int64_t windowLength, Cells&& cells) {
  lines.push_back(windowCount == 0 ? header + "\\e" : header);
  if (windowCount > 0) lines.reserve(lines.size() + static_cast<std::size_t>(windowCount) + 1);
  std::string line;
  for (int k = 1; k <= windowCount; ++k) {
    line.clear();
    if (k == 1) line += "\\n";
    AppendInt(line, k);
    line += "\\f";
    AppendInt(line, k);
    line += '-';
    AppendInt(line, k + windowLength - 1);
    line += "\\f";
    cells(line, static_cast<std::size_t>(k - 1));
    if (k == windowCount) line += "\\e";
    lines.push_back(line);
  }
}
