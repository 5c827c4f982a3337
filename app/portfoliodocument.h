#pragma once
// The document of one portfolio of market systems, read from and written to a ".qvxport"
// file (older ".zvt" files are read the same way).
#include "app/analysisdocument.h"
#include "app/autoreload.h"
#include "engine/model/chartformat.h"
#include "dialogs/portsetupmodel.h"
#include "engine/calc/portfolio.h"
#include "engine/model/reportmarkup.h"


class PortfolioDocument : public AnalysisDocument {
  Q_OBJECT
 public:
  PortfolioDocument();
  ~PortfolioDocument() override;

  void deleteContents() override;
  void OnFileProperties() override;
  // The Portfolio menu's settings commands (portfoliodocument_commands.cpp).
  void OnPortfolioSetup();
  void OnPositionSizing();
  void OnDependencyRules();
  void OnReload();
  // Setup's OK, given what the sheet handed back (with the trade range remembered before it ran).
  void ApplyPortfolioSetupValues(const PortSetupValues& values);

  // Report sections of this document, each replacing what `lines` held.
  void WriteSettingsReport(ReportMarkup& lines) override;
  void WritePerformanceReport(ReportMarkup& lines) const override;
  void WriteReturnsReport(ReportMarkup& lines) const override;
  void WriteOptimizationReport(ReportMarkup& lines);
  void WriteMonteCarloReport(ReportMarkup& lines) override;
  void WriteEquityTable(ReportMarkup& lines) const override;
  // Not among the sections the export writes.
  void WriteCorrelationTable(ReportMarkup& lines) const;
  std::string ExportReportTitle() override;
  std::vector<std::string> TradeFilePaths() const override;
  // "Trade Size..." (app/sizingtools.cpp): the next trade of every member; nothing is stored.
  void OnTradeSize();

  Portfolio m_portfolio;
  PortChartFormat m_chartFormat;
  PortfolioState m_state{m_portfolio, m_chartFormat};
  PortfolioState& state() override { return m_state; }

  // What the panes that follow the active document read.
  docuirefresh::Kind PaneKind() const override { return docuirefresh::Kind::Portfolio; }
  const MarketSystem& PaneSystem() const override { return m_portfolio.m_combined; }
  const ChartFormatFields& PaneFormat() const override { return m_chartFormat; }
  SummaryItems Summary() override;
  ResultsSource Results() override;
  EquityTableSource EquityTable() override;

 protected:
  DocumentReadStatus readFile(const std::string& path, platform::FileFingerprint& readAs) override;
  DocumentSaveStatus writeFile(const std::string& path, const platform::ReplaceCheck& check,
                               platform::FileFingerprint& written) override;
  bool modifiedAfterRead() const override;
  bool modifiedAfterSave() const override;
  void exportOptimizations(AnalysisExport& out, ReportMarkup& lines) override;
  void OnReloadDue() override;

 private:
  void registerSizingTools();
  void registerPortfolioCommands();
  // The notices of the automatic reload, once for each state of the member files.
  NoticesOncePerState m_reloadNotices;
  // The member files as the last tick read them: a tick that finds them so reads nothing again,
  // so that the engine's warnings are not repeated at every tick.
  std::optional<std::vector<platform::FileFingerprint>> m_membersReadAs;
};
