#pragma once
// The modeless "Equity Table" windows of market systems (TradeViewDialog) and portfolios
// (PortTradeViewDlg): a table of every position of the active document of their kind, sorted by
// a click at any heading, with the document's equity-table report to save, copy or print from
// the right-click menu. OK (Enter) asks the main frame to close the window with 1; Cancel,
// Escape and the close box with 2. The rows live in the models of equitytablemodel.h.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/equitytablemodel.h"
#include "reports/report.h"
#include "engine/model/reportmarkup.h"
#include "reports/reportmenus.h"

class PortfolioDocument;
class MarketSystemDocument;
class QTableView;

// The document a window shows; every field empty when no document of its kind is active.
struct EquityTableSource {
  QObject* document = nullptr;
  const MarketSystem* system = nullptr;  // a portfolio's combined system
  const Portfolio* portfolio = nullptr;  // portfolios only
  QVX2ChartFormat* systemFormat = nullptr;  // market systems only
  PortChartFormat* portFormat = nullptr;    // portfolios only
  std::function<void(ReportMarkup&)> writeReport;  // the document's equity-table section
  std::function<std::string()> proposedExportPath;  // the file Save to File proposes
};
// Defined with the documents.
EquityTableSource EquityTableSourceOf(MarketSystemDocument& document);
EquityTableSource EquityTableSourceOf(PortfolioDocument& document);

class EquityTableDialog : public QDialog {
  Q_OBJECT
 public:
  using Source = std::function<EquityTableSource()>;

  ~EquityTableDialog() override;
  // Shows the window; false when it could not be made.
  bool CreateModeless();
  // What the progress window says while a long list is taken in as the window opens, and later.
  static constexpr const char* kOpeningText = "Opening the Equity Table...";
  static constexpr const char* kRefreshingText = "Updating the Equity Table...";
  // From how many positions the rows are taken in under the progress window.
  static constexpr int kRowsWorthAWindow = 65536;

  // Takes the rows of the active document of this kind; without one the table empties. False
  // when the user stopped a long one: the table is then empty.
  bool RefreshTable();

  EquityTableModel& model() const { return *m_model; }
  QTableView* table() const { return m_table; }

  void OnSaveToFile();
  void OnEditCopy();
  void OnPrintReport();

  void accept() override;
  void reject() override;

 protected:
  using ModelFactory = std::function<std::unique_ptr<EquityTableModel>(EquityTableSort&)>;
  // Without `sort` the window keeps its own.
  EquityTableDialog(const ModelFactory& makeModel, EquityTableSort* sort, Source source,
                    std::function<void(int)> requestClose, QWidget* parent);
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  virtual bool refreshModel(const EquityTableSource& source, const EquityTableModel::Step& step) = 0;

 private:
  bool RefreshTable(const char* text);
  void onHeadingClicked(int column);
  // Writes the report of the document shown; false when it is gone.
  bool writeReport();
  // The same, laid out for the screen.
  bool layoutReport();
  // layoutReport for the export and the copy, which make the report once the user has chosen
  // where it goes and under their progress window; the report is empty when the document is gone.
  std::function<std::vector<const Report*>()> reportMaker();
  // The report's lines, to make, parse and write (ReportExportWork, ReportCopyWork).
  double reportLines() const;
  void applyReportSettings();

  std::unique_ptr<EquityTableSort> m_ownSort;
  std::unique_ptr<EquityTableModel> m_model;
  Source m_source;
  std::function<void(int)> m_requestClose;
  QTableView* m_table = nullptr;
  ReportActions m_actions;
  QPointer<QObject> m_shown;  // the document at the last refresh
  std::function<void(ReportMarkup&)> m_writeReport;
  std::function<std::string()> m_proposedExportPath;
  platform::LCID m_lcid = 0x0409;
  ReportMarkup m_lines;
  Report m_report;
};

class TradeViewDialog : public EquityTableDialog {
  Q_OBJECT
 public:
  // `sort` is the main frame's, so that order and direction outlive the window; without one the
  // window keeps its own.
  TradeViewDialog(std::function<void(int)> requestClose, QWidget* parent = nullptr, EquityTableSort* sort = nullptr,
                  Source source = {});

 protected:
  bool refreshModel(const EquityTableSource& source, const EquityTableModel::Step& step) override;
};

class PortTradeViewDlg : public EquityTableDialog {
  Q_OBJECT
 public:
  PortTradeViewDlg(std::function<void(int)> requestClose, QWidget* parent = nullptr, EquityTableSort* sort = nullptr,
                   Source source = {});

 protected:
  bool refreshModel(const EquityTableSource& source, const EquityTableModel::Step& step) override;
};
