// What the equity table windows read of each document kind.
#include "app/analysisexport.h"
#include "app/equitytabledialogs.h"
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"

namespace {

// "<document> equity table.txt" beside the document, as "Export Analysis Report" proposes its
// report; asked when the user saves, so that a document saved under another name since counts.
std::function<std::string()> ProposedEquityTablePath(const AnalysisDocument& document) {
  return [&document] {
    return ProposedExportPath(document.pathName().toStdString(), document.title().toStdString(),
                              document.TradeFilePaths(), "equity table");
  };
}

}  // namespace

EquityTableSource EquityTableSourceOf(MarketSystemDocument& document) {
  return {&document, &document.m_system, nullptr, &document.m_chartFormat, nullptr,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }, ProposedEquityTablePath(document)};
}

EquityTableSource EquityTableSourceOf(PortfolioDocument& document) {
  return {&document, &document.m_portfolio.m_combined, &document.m_portfolio, nullptr, &document.m_chartFormat,
          [&document](ReportMarkup& lines) { document.WriteEquityTable(lines); }, ProposedEquityTablePath(document)};
}
