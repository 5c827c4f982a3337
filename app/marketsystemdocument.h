#pragma once
// The document of one market system: the market system with its trades and settings, and its
// chart settings, read from and written to a ".qvx" file.
#include "app/analysisdocument.h"
#include "app/autoreload.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "platform/event.h"
#include "engine/model/reportmarkup.h"

class PosSizeMethodModel;
struct CrossoverSettings;
struct DependFields;
struct SetupValues;

class MarketSystemDocument : public AnalysisDocument {
  Q_OBJECT
 public:
  MarketSystemDocument();
  ~MarketSystemDocument() override;

  void deleteContents() override;
  void onCloseDocument() override;
  void onFileSaveAs() override;
  void OnFileProperties() override;

  // The analysis commands: each runs its dialog and, after OK, hands what it returned to the
  // Apply step below (tests call those steps with a dialog's values).
  // Enable rules: not busy; not busy with trades in the order (the chart commands, Dependency
  // Rules, Parameter Studies, Format Chart); not busy (Trade Size).
  void OnUpdateNotBusy(CommandState& s) const;
  void OnUpdateChartCommands(CommandState& s) const;
  void OnUpdateNotBusyTrades(CommandState& s) const;
  void OnSetup();
  void OnPositionSizing();
  void OnDependencyRules();
  void ApplySetupValues(const SetupValues& values);
  void ApplyPositionSizing(int page, const PosSizeMethodModel& method, const CrossoverSettings& crossover);
  void ApplyDependencyRules(const DependFields& fields);
  // Report sections of this document, each replacing what `lines` held.
  void WriteSettingsReport(ReportMarkup& lines) override;
  void WritePerformanceReport(ReportMarkup& lines) const override;
  void WriteReturnsReport(ReportMarkup& lines) const override;
  // The optimisation of the sizing method currently selected.
  void WriteOptimizationReport(ReportMarkup& lines);
  void WriteMonteCarloReport(ReportMarkup& lines) override;
  void WriteEquityTable(ReportMarkup& lines) const override;
  void WriteTradeDataReport(ReportMarkup& lines) const;
  std::string ExportReportTitle() override;
  std::vector<std::string> TradeFilePaths() const override { return {m_system.DataSource().path}; }

  // The Trades menu (app/marketsystemdocument_trades.cpp).
  void OnDataSource();
  void OnEditAddTrades();
  void OnImportTrades();
  void OnCreateTradesFromStatistics();
  void OnTradeRisks();
  void OnClearAllTrades();
  void OnReloadTrades();
  void OnExportTrades();

  // The sizing tools (app/sizingtools.cpp): a study on a copy, and the next trade's size.
  void OnParameterStudies();
  void OnTradeSize();

  MarketSystem m_system;
  QVX2ChartFormat m_chartFormat;
  platform::Event m_viewReadyEvent;
  MarketSystemState m_state{m_system, m_chartFormat};
  MarketSystemState& state() override { return m_state; }

  // What the panes that follow the active document read.
  docuirefresh::Kind PaneKind() const override { return docuirefresh::Kind::MarketSystem; }
  const MarketSystem& PaneSystem() const override { return m_system; }
  const ChartFormatFields& PaneFormat() const override { return m_chartFormat; }
  SummaryItems Summary() override;
  ResultsSource Results() override;
  EquityTableSource EquityTable() override;
  // A save that writes the trades runs under one progress window, from the look its question
  // takes at the trade file to the document written, and shares that look's bytes.
  bool onSaveDocument(const QString& path) override;

 protected:
  DocumentReadStatus readFile(const std::string& path, platform::FileFingerprint& readAs) override;
  DocumentSaveStatus writeFile(const std::string& path, const platform::ReplaceCheck& check,
                               platform::FileFingerprint& written) override;
  bool settleFilesBeforeSave() override;
  bool modifiedAfterRead() const override;
  bool modifiedAfterSave() const override;
  void exportOptimizations(AnalysisExport& out, ReportMarkup& lines) override;
  void OnReloadDue() override;

 private:
  void registerTradeCommands();
  // The status bar says how many appended trades wait for the next save, and no longer once
  // none wait.
  void ShowWaitingTrades();
  AutomaticReload m_autoReload;
  QString m_waitingText;
  void registerSizingTools();
};
