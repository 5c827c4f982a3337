#pragma once
// The document of one market system: the market system with its trades and settings, and its
// chart settings, read from and written to a ".qvx" file.
#include "charts/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "framework/document.h"
#include "platform/event.h"

class QVX2Chart;

class CQVX3Doc : public Document {
  Q_OBJECT
 public:
  CQVX3Doc();
  ~CQVX3Doc() override;

  bool isBusy() const override { return m_system.m_busy.load() != 0; }
  void deleteContents() override;
  bool onOpenDocument(const QString& path) override;
  bool onSaveDocument(const QString& path) override;
  void onCloseDocument() override;
  void onFileSaveAs() override;
  void OnFileProperties();

  // The Trades menu (app/qvx3doc_trades.cpp).
  void OnDataSource();
  void OnImportTrades();
  void OnCreateTradesFromStatistics();
  void OnTradeRisks();
  void OnClearAllTrades();
  void OnReloadTrades();
  void OnExportTrades();

  int m_nSetupPage = 0;
  int m_nFormatPage = 0;
  int m_nSizingPage = 0;
  std::int32_t m_nFileVersion = 35000;
  MarketSystem m_system;
  QVX2ChartFormat m_chartFormat;
  QVX2Chart* m_pChart = nullptr;
  int m_bSkipRecalc = 0;
  int m_bReloadTimerChanged = 0;
  int m_bSummaryStale = 1;
  platform::Event m_viewReadyEvent;

 private:
  void registerTradeCommands();
  // After a Trades command changed the document: modified, summary stale, and the views
  // recalculate when the trades changed.
  void tradesChanged(bool recalculate);
};
