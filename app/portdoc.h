#pragma once
// The document of one portfolio of market systems, read from and written to a ".qvxport"
// file (older ".zvt" files are read the same way).
#include "app/analysisdocument.h"
#include "engine/model/chartformat.h"
#include "dialogs/portsetupmodel.h"
#include "engine/calc/portfolio.h"
#include "engine/model/reportmarkup.h"

class PortChart;

class CPortDoc : public AnalysisDocument {
  Q_OBJECT
 public:
  CPortDoc();
  ~CPortDoc() override;

  void deleteContents() override;
  bool onOpenDocument(const QString& path) override;
  bool onSaveDocument(const QString& path) override;
  void OnFileProperties();
  void OnFormatChart();
  // The Portfolio menu's settings commands (portdoc_commands.cpp).
  void OnPortfolioSetup();
  void OnPositionSizing();
  void OnDependencyRules();
  void OnReload();
  // Setup's OK, given what the sheet handed back and the trade range remembered before it ran.
  void ApplyPortfolioSetupResult(const PortSetupResult& result, const RememberedRange& range);

  // Report sections of this document, each replacing what `lines` held.
  void WriteSettingsReport(ReportMarkup& lines);
  void WritePerformanceReport(ReportMarkup& lines) const;
  void WriteReturnsReport(ReportMarkup& lines) const;
  void WriteOptimizationReport(ReportMarkup& lines);
  void WriteMonteCarloReport(ReportMarkup& lines);
  void WriteEquityTable(ReportMarkup& lines) const;
  void WriteCorrelationTable(ReportMarkup& lines) const;
  // Every available section into one file the user chooses (the correlation table is not one).
  void OnExportReport();
  // The title of the export's file dialog.
  std::string ExportReportTitle();
  // "Trade Size..." (app/sizingtools.cpp): the next trade of every member; nothing is stored.
  void OnTradeSize();

  int m_nSetupPage = 0;
  int m_nFormatPage = 0;
  int m_nSizingPage = 0;
  // A portfolio never read or written shows the version a save would write.
  std::int32_t m_nFileVersion = 35000;
  Portfolio m_portfolio;
  PortChartFormat m_chartFormat;
  PortChart* m_pChart = nullptr;
  PortfolioState m_state{m_portfolio, m_chartFormat};
  PortfolioState& state() override { return m_state; }

  // What the panes that follow the active document read.
  docuirefresh::Kind PaneKind() const override { return docuirefresh::Kind::Portfolio; }
  const MarketSystem& PaneSystem() const override { return m_portfolio.m_combined; }
  const ChartFormatFields& PaneFormat() const override { return m_chartFormat; }
  SummaryItems Summary() override;
  ResultsSource Results() override;
  EquityTableSource EquityTable() override;

 private:
  void registerSizingTools();
  void registerPortfolioCommands();
};
