// What the equity table windows read of each document kind.
#include "app/equitytabledialogs.h"
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"

EquityTableSource EquityTableSourceOf(MarketSystemDocument& document) {
  return {&document, &document.m_system, nullptr, &document.m_chartFormat, nullptr,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }};
}

EquityTableSource EquityTableSourceOf(PortfolioDocument& document) {
  return {&document, &document.m_portfolio.m_combined, &document.m_portfolio, nullptr, &document.m_chartFormat,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }};
}
