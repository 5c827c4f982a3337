// What the equity table windows read of each document kind.
#include "app/equitytabledialogs.h"
#include "app/portdoc.h"
#include "app/qvx3doc.h"

EquityTableSource EquityTableSourceOf(CQVX3Doc& document) {
  return {&document, &document.m_system, nullptr, &document.m_chartFormat, nullptr,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }};
}

EquityTableSource EquityTableSourceOf(CPortDoc& document) {
  return {&document, &document.m_portfolio.m_combined, &document.m_portfolio, nullptr, &document.m_chartFormat,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }};
}
