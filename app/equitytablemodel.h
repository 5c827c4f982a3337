#pragma once
// The rows of the "Equity Table" windows: one per position of the last pass of a market system
// (TradeViewModel) or of a portfolio's combined system (PortTradeViewModel). RefreshTable takes
// a snapshot of every row's numbers in one pass, reporting its share done to a step that may
// stop it; data() makes the text of the rows a view asks for; a heading click sorts the positions
// on keys made from the snapshot. After a refresh the model never reads the document again.
#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/localetable.h"
#include "platform/oledate.h"

class MarketSystem;
class Portfolio;
class QVX2ChartFormat;
class PortChartFormat;
class Trade;

// The row order of the last sort and the direction of the next one. The main frame keeps one
// per kind for its whole life, so both outlive the window. The order belongs to the document it
// was sorted for and to its trade count: any other document, or another count, shows trade order.
struct EquityTableSort {
  const void* document = nullptr;
  std::vector<int> order;
  bool ascending = true;  // the next sort; one flag for every column
};

class EquityTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The raw value of a cell (what its sort key is made from).
  static constexpr int SortKeyRole = Qt::UserRole + 1;
  // A long refresh's report of its share done (0 to 1); false stops it.
  using Step = std::function<bool(double)>;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The window title: "Equity Table: " and the system's name.
  const QString& title() const { return m_title; }
  // The trade position shown in row `row`.
  int positionAt(int row) const { return m_sort.order[static_cast<std::size_t>(row)]; }
  // The width of each column, in pixels, before its values are measured.
  virtual std::vector<int> columnWidths() const = 0;
  // For each column, the texts among which its widest is (the rows of its largest, most negative
  // and nearest-zero values, the longest symbol, each type): one pass over the rows, without a
  // text for every row.
  // Reports to `step`, when given, as it goes; empty lists when it was stopped.
  std::vector<QStringList> widestTexts(const Step& step = {}) const;
  // Sorts the rows on `column` in the shared direction, then flips it; nothing happens while no
  // document is shown.
  void sortByColumn(int column);
  // The sort key of `column` at trade position `position` (numbers, dates as their values,
  // symbols by their text key).
  virtual double sortKey(int column, int position) const = 0;

 protected:
  explicit EquityTableModel(EquityTableSort& sort, QObject* parent) : QAbstractTableModel(parent), m_sort(sort) {}

  // What one position showed at the last refresh.
  struct Row {
    std::string symbol;
    std::int32_t tradeType = 0;
    std::int32_t member = 0;  // portfolios: 0-based
    std::int32_t method = 0;  // portfolios: the member's sizing method
    platform::OleDate entryDate;
    platform::OleDate exitDate;
    double entryPrice = 0;  // converted; 0 without a price
    double exitPrice = 0;
    bool hasEntryPrice = false;
    bool hasExitPrice = false;
    bool plMissing = false;
    bool riskMissing = false;
    bool paramMissing = false;
    double pl = 0;  // per unit times the unit factor
    double risk = 0;
    double param = 0;
    std::int32_t size = 0;
    double costs = 0;
    double net = 0;
    double margin = 0;
    double drawdown = 0;
    double drawdownPct = 0;
    double equity = 0;
  };

  // What a refresh makes. The model takes it whole at the end, so that a view painting while a
  // long refresh looks at the events meets the table before it, never half of the new one.
  struct Made {
    std::vector<Row> rows;
    std::vector<QString> headings;
    platform::LCID lcid = 0x0409;
    int priceDecimals = 0;
    // Prices show with the decimals of the trade file: the fewest that give every entry and
    // exit price read back (within kMostFixedDecimals), noted trade by trade.
    void notePriceDecimals(const Trade& trade);
  };
  // The rows of `document` from now on; with no title, no document of this kind is shown. The
  // order settles: a kept one only for the document and the count it was sorted for.
  void take(Made made, const void* document, QString title);
  // Every how many rows a long refresh reports.
  static constexpr int kRowsAStep = 4096;
  virtual QString cellText(int column, const Row& row, int position) const = 0;
  virtual int alignment(int column) const = 0;
  // The column of "Drawdown", whose text joins two values.
  virtual int drawdownColumn() const = 0;
  QString priceText(double price) const;

  EquityTableSort& m_sort;
  std::vector<Row> m_rows;
  std::vector<QString> m_headings;
  platform::LCID m_lcid = 0x0409;
  int m_priceDecimals = 0;
  QString m_title;
  bool m_showing = false;  // a document of this kind was shown at the last refresh
};

class TradeViewModel : public EquityTableModel {
  Q_OBJECT
 public:
  explicit TradeViewModel(EquityTableSort& sort, QObject* parent = nullptr) : EquityTableModel(sort, parent) {}
  // A null system empties the table (no document of this kind is active, or it closed);
  // `document` names the document the sort order belongs to. False when `step` stopped it: the
  // table is then empty.
  bool RefreshTable(const void* document, const MarketSystem* system, QVX2ChartFormat* format,
                    const Step& step = {});

  std::vector<int> columnWidths() const override;
  double sortKey(int column, int position) const override;

 protected:
  QString cellText(int column, const Row& row, int position) const override;
  int alignment(int column) const override;
  int drawdownColumn() const override;

 private:
  bool m_stocksSignificant = false;  // P/L and risk of single shares in significant digits
};

class PortTradeViewModel : public EquityTableModel {
  Q_OBJECT
 public:
  explicit PortTradeViewModel(EquityTableSort& sort, QObject* parent = nullptr) : EquityTableModel(sort, parent) {}
  bool RefreshTable(const void* document, const Portfolio* portfolio, PortChartFormat* format,
                    const Step& step = {});

  std::vector<int> columnWidths() const override;
  double sortKey(int column, int position) const override;

 protected:
  QString cellText(int column, const Row& row, int position) const override;
  int alignment(int column) const override;
  int drawdownColumn() const override;
};
