#pragma once
// The document of one portfolio of market systems, read from and written to a ".qvxport"
// file (older ".zvt" files are read the same way).
#include <memory>

#include "app/recalcdriver.h"
#include "engine/model/chartformat.h"
#include "dialogs/portsetupmodel.h"
#include "engine/calc/portfolio.h"
#include "framework/document.h"
#include "engine/model/reportmarkup.h"

class PortChart;

class CPortDoc : public Document {
  Q_OBJECT
 public:
  CPortDoc();
  ~CPortDoc() override;

  bool isBusy() const override {
    return m_portfolio.m_combined.m_busy.load() != 0 || (m_recalc && m_recalc->InProgress());
  }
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
  int m_bSkipRecalc = 0;
  int m_bReloadTimerChanged = 0;
  int m_bSummaryStale = 1;
  // The engine run behind the views and the reload timer, one per document.
  std::unique_ptr<RecalcDriver> m_recalc;

 private:
  void registerSizingTools();
  void registerPortfolioCommands();
  // The rules of the combined system changed: its results no longer hold.
  void CombinedRulesChanged();
};
