#pragma once
// The document of one portfolio of market systems, read from and written to a ".qvxport"
// file (older ".zvt" files are read the same way).
#include "charts/chartformat.h"
#include "engine/calc/portfolio.h"
#include "framework/document.h"

class PortChart;

class CPortDoc : public Document {
  Q_OBJECT
 public:
  CPortDoc();
  ~CPortDoc() override;

  bool isBusy() const override { return m_portfolio.m_combined.m_busy.load() != 0; }
  void deleteContents() override;
  bool onOpenDocument(const QString& path) override;
  bool onSaveDocument(const QString& path) override;
  void OnFileProperties();
  void OnFormatChart();
  void OnEquityCurveSelection();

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
};
