// The annual, monthly, weekly and daily return tables, newest period first, each closed by its
// average and standard-deviation rows. One writer serves a market system and a portfolio's
// combined system.
#include <string>
#include <string_view>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/calc/samplestats.h"
#include "engine/model/fixedformat.h"
#include "platform/datetext.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

enum class PeriodKind { Year, Month, Week, Day };

// The calendar parts of a period date; -1 for each when the date is not valid.
struct DateParts {
  int year = -1, month = -1, day = -1, dayOfWeek = -1;  // Sunday 0
};

DateParts partsOf(const platform::OleDate& date) {
  DateParts p;
  platform::CivilTime t;
  if (!date.isValid() || !date.toCivil(t)) return p;
  p.year = t.year;
  p.month = t.month;
  p.day = t.day;
  p.dayOfWeek = t.dayOfWeek - 1;
  return p;
}

// The first day of the week of `date`; a date that is not valid as it is.
platform::OleDate WeekStart(const platform::OleDate& date) {
  const DateParts p = partsOf(date);
  if (p.year < 0) return date;
  // The Sunday on or before the date, moved forward into the date's year.
  platform::OleDate first = date - platform::OleSpan(p.dayOfWeek);
  for (int step = 0; step < 7 && partsOf(first).year != p.year; ++step) first = first + platform::OleSpan(1);
  return first;
}

// The row label of a period in the account's form of dates, as the rest of the report writes
// them: a year, a month of a year, the first day of a week, a day.
class PeriodLabels {
 public:
  explicit PeriodLabels(LCID lcid) : m_lcid(lcid) {
    // An account that writes its dates M/d/yyyy keeps the month form its tables have always
    // had (8-2024); every other account writes a month as its dates write it without the day.
    const std::string_view shortDate = platform::LocaleTable::resolve(lcid).shortDate;
    m_monthFirstSlashes = shortDate == "M/d/yyyy";
  }

  std::string operator()(PeriodKind kind, const platform::OleDate& date) const {
    std::string s;
    switch (kind) {
      case PeriodKind::Year:
        AppendInt(s, partsOf(date).year);
        break;
      case PeriodKind::Month:
        if (m_monthFirstSlashes) {
          const DateParts p = partsOf(date);
          AppendInt(s, p.month);
          s += '-';
          AppendInt(s, p.year);
        } else {
          s = platform::formatMonthYearText(date, m_lcid);
        }
        break;
      case PeriodKind::Week:
        s = WeekLabel(date, m_lcid);
        break;
      case PeriodKind::Day:
        s = platform::formatDateText(date, m_lcid, platform::DateTextPart::DateOnly);
        break;
    }
    return s;
  }

 private:
  LCID m_lcid;
  bool m_monthFirstSlashes = false;
};

struct PeriodTable {
  PeriodKind kind;
  const char* heading;
  const char* header;
  const std::vector<platform::OleDate>* dates;
  const std::vector<double>* endEquity;
  const std::vector<double>* addWithdraw;
  const std::vector<double>* drawdownPct;
  const std::vector<double>* trades;
  const std::vector<double>* winPct;
  const std::vector<double>* profitFactor;
  const std::vector<double>* sharpe;  // the annual table only
  int count;
};

// The value of column c (0 net profit .. 8 Sharpe) of period i.
double cell(const PeriodTable& t, const std::vector<double>& net, const std::vector<double>& ret,
            int c, std::size_t i) {
  auto at = [i](const std::vector<double>* v) { return v && i < v->size() ? (*v)[i] : 0.0; };
  switch (c) {
    case 0: return net[i];
    case 1: return at(t.addWithdraw);
    case 2: return at(t.endEquity);
    case 3: return ret[i];
    case 4: return at(t.drawdownPct);
    case 5: return at(t.trades);
    case 6: return at(t.winPct);
    case 7: return at(t.profitFactor);
    default: return at(t.sharpe);
  }
}

// Money for the first three columns, four significant digits after them; the period rows show
// the trade count as a whole number.
std::string columnText(const ReportValueText& v, int c, double value, bool periodRow) {
  if (c <= 2) return v.Money(value);
  if (c == 5 && periodRow) return v.Whole(value);
  return v.Significant(value, 4);
}

void writeTable(MarkupLineFiller& lines, const PeriodTable& t, bool dated, double startingEquity,
                const ReportValueText& v, const PeriodLabels& label) {
  lines.add(t.heading);
  lines.add(t.header);
  if (!dated) {
    lines.add("\\e");
    lines.add("\\s");
    return;
  }
  const int columns = t.sharpe ? 9 : 8;
  // Only periods whose dates are held are listed.
  int n = t.count > 0 ? t.count : 0;
  if (static_cast<std::size_t>(n) > t.dates->size()) n = static_cast<int>(t.dates->size());
  std::vector<double> net(static_cast<std::size_t>(n)), ret(static_cast<std::size_t>(n));
  double previous = startingEquity;
  for (std::size_t i = 0; i < net.size(); ++i) {
    const double end = cell(t, net, ret, 2, i);
    net[i] = end - cell(t, net, ret, 1, i) - previous;
    ret[i] = previous == 0 ? 0 : net[i] / previous * 100;
    previous = end;
  }
  // Additions, trade counts, win rates and profit factors repeat from period to period.
  ColumnTextCache texts[9];
  for (int i = n - 1; i >= 0; --i) {
    const std::size_t k = static_cast<std::size_t>(i);
    std::string& line = lines.next();
    line += "\\n";
    line += label(t.kind, (*t.dates)[k]);
    line += "\\f";
    for (int c = 0; c < columns; ++c) {
      line += texts[c](cell(t, net, ret, c, k), [&](double value) { return columnText(v, c, value, true); });
      line += "\\f";
    }
  }
  lines.add("\\s");
  std::vector<double> values(static_cast<std::size_t>(n));
  std::string average = "\\bAve\\f", deviation = "SD\\f";
  for (int c = 0; c < columns; ++c) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = cell(t, net, ret, c, i);
    average += columnText(v, c, Mean(values.data(), n), false) + "\\f";
    deviation += columnText(v, c, StandardDeviation(values.data(), n), false) + "\\f";
  }
  lines.add(average);
  lines.add(deviation + "\\e");
  lines.add("\\s");
}

}  // namespace

std::string WeekLabel(const platform::OleDate& date, LCID lcid) {
  return platform::formatDateText(WeekStart(date), lcid, platform::DateTextPart::DateOnly);
}

std::size_t ReturnsReportRows(const MarketSystem& ms) {
  if (ms.m_sequence.m_hasDates == 0) return 0;
  const PerfStats& s = ms.m_analysis.m_statsAll;
  // As writeTable lists them: the periods whose dates are held.
  const auto rows = [](int count, const auto& dates) { return std::min<std::size_t>(std::max(count, 0), dates.size()); };
  return rows(s.m_annualCount, s.m_annualDates) + rows(s.m_monthlyCount, s.m_monthlyDates) +
         rows(s.m_weeklyCount, s.m_weeklyDates) + rows(s.m_dailyCount, s.m_dailyDates);
}

void WriteReturnsReport(ReportMarkup& lines, const MarketSystem& ms) {
  MarkupLineFiller out(lines);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  const ReportValueText v(ms.m_info.displayLcid);
  const char* common = "\\fNet Profit\\fAdd/With\\fEnd Equity\\fReturn(%)\\fDrawdown(%)\\f";
  const std::string annual = std::string("\\t\\bYear") + common + "Trades\\fWins(%)\\fP Fac\\fSharpe\\f";
  const std::string monthly = std::string("\\t\\bMonth") + common + "Trades\\fWins(%)\\fP Fac\\f";
  const std::string weekly = std::string("\\t\\bWeek") + common + "Trades\\fWins(%)\\fP Fac\\f";
  const std::string daily = std::string("\\t\\bDay") + common + "Trades\\fWins(%)\\fP Fac\\f";
#define QVX_PERIOD_TABLE(kind, p, heading, header, sharpe)                                     \
  PeriodTable{kind,          heading,          header.c_str(),    &s.m_##p##Dates,             \
              &s.m_##p##EndEquity, &s.m_##p##AddWithdraw, &s.m_##p##DrawdownPct,               \
              &s.m_##p##Trades, &s.m_##p##WinPct, &s.m_##p##ProfitFactor, sharpe, s.m_##p##Count}
  const PeriodTable tables[] = {
      QVX_PERIOD_TABLE(PeriodKind::Year, annual, "\\hAnnual Returns", annual, &s.m_annualSharpe),
      QVX_PERIOD_TABLE(PeriodKind::Month, monthly, "\\hMonthly Returns", monthly, nullptr),
      QVX_PERIOD_TABLE(PeriodKind::Week, weekly, "\\hWeekly Returns", weekly, nullptr),
      QVX_PERIOD_TABLE(PeriodKind::Day, daily, "\\hDaily Returns", daily, nullptr),
  };
#undef QVX_PERIOD_TABLE
  const bool dated = ms.m_sequence.m_hasDates != 0;
  const PeriodLabels labels(ms.m_info.displayLcid);
  for (const PeriodTable& t : tables) writeTable(out, t, dated, ms.m_analysis.m_startingEquity, v, labels);
}
