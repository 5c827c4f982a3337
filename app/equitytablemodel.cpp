#include "app/equitytablemodel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/model/sizingmethods.h"
#include "engine/model/localenumber.h"
#include "engine/model/utilities.h"
#include "engine/model/widestvalues.h"
#include "reports/reportvalues.h"

namespace {

template <class Values>
typename Values::value_type valueAt(const Values& v, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : typename Values::value_type{};
}

QString text(const std::string& s) { return QString::fromStdString(s); }

QString trimmed(const std::string& s) { return text(s).trimmed(); }

QString positionText(int position) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%6d.", position + 1);
  return QString::fromLatin1(buffer);
}

QString drawdownText(const ReportValueText& v, double amount, double pct) {
  return QStringLiteral("%1 (%2)").arg(text(v.Whole(amount)), text(v.Significant(pct, 3)));
}

constexpr int kSymbolColumn = 1;  // in both tables

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

// ---- Shared -------------------------------------------------------------------------------------

int EquityTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EquityTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant EquityTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const int position = positionAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return cellText(index.column(), m_rows[static_cast<std::size_t>(position)], position);
    case Qt::TextAlignmentRole:
      return alignment(index.column());
    case SortKeyRole:
      return sortKey(index.column(), position);
    default:
      return {};
  }
}

QVariant EquityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_headings.size())) return {};
  if (role == Qt::DisplayRole) return m_headings[static_cast<std::size_t>(section)];
  if (role == Qt::TextAlignmentRole) return alignment(section);
  return {};
}

void EquityTableModel::Made::notePriceDecimals(const Trade& trade) {
  if (priceDecimals >= kMostFixedDecimals) return;
  if (trade.m_hasEntryPrice) priceDecimals = std::max(priceDecimals, DecimalsNeeded(trade.m_entryPrice));
  if (trade.m_hasExitPrice) priceDecimals = std::max(priceDecimals, DecimalsNeeded(trade.m_exitPrice));
}

QString EquityTableModel::priceText(double price) const {
  return text(FormatLocaleFixed(price, m_priceDecimals, m_lcid));
}

std::vector<QStringList> EquityTableModel::widestTexts(const Step& step) const {
  const int columns = columnCount();
  const int n = static_cast<int>(m_rows.size());
  std::vector<QStringList> texts(static_cast<std::size_t>(columns));
  if (n == 0) return texts;
  std::vector<WidestValues> values(static_cast<std::size_t>(columns));
  WidestValues drawdownPct;
  std::map<std::int32_t, int> typeRows;  // the first position of each type
  int symbolPosition = 0;
  for (int p = 0; p < n; ++p) {
    if (step && p % kRowsAStep == 0 && !step(static_cast<double>(p) / n))
      return std::vector<QStringList>(static_cast<std::size_t>(columns));
    const Row& row = m_rows[static_cast<std::size_t>(p)];
    // The symbols' keys are their first letters only: the longest symbol stands for them.
    for (int c = 0; c < columns; ++c)
      if (c != kSymbolColumn) values[static_cast<std::size_t>(c)].add(sortKey(c, p), p);
    drawdownPct.add(row.drawdownPct, p);
    typeRows.emplace(row.tradeType, p);
    if (row.symbol.size() > m_rows[static_cast<std::size_t>(symbolPosition)].symbol.size()) symbolPosition = p;
  }
  const auto cell = [this](int column, int p) { return cellText(column, m_rows[static_cast<std::size_t>(p)], p); };
  const int drawdown = drawdownColumn();
  for (int c = 0; c < columns; ++c) {
    QStringList& column = texts[static_cast<std::size_t>(c)];
    for (int p : values[static_cast<std::size_t>(c)].rows()) column << cell(c, p);
    column << cell(c, symbolPosition);
    for (const auto& [type, p] : typeRows) column << cell(c, p);
  }
  // The amount and the percentage of a drawdown are widest in different rows, maybe.
  const ReportValueText v(m_lcid);
  for (int a : values[static_cast<std::size_t>(drawdown)].rows())
    for (int q : drawdownPct.rows())
      texts[static_cast<std::size_t>(drawdown)]
          << drawdownText(v, m_rows[static_cast<std::size_t>(a)].drawdown, m_rows[static_cast<std::size_t>(q)].drawdownPct);
  return texts;
}

void EquityTableModel::take(Made made, const void* document, QString title) {
  beginResetModel();
  m_rows = std::move(made.rows);
  m_headings = std::move(made.headings);
  m_lcid = made.lcid;
  m_priceDecimals = made.priceDecimals;
  const std::size_t n = m_rows.size();
  // A kept order is only good for the document and the trade count it was sorted for: any
  // other shows trade order, and no row can name a position past the rows.
  if (document != m_sort.document || m_sort.order.size() != n) {
    m_sort.order.resize(n);
    std::iota(m_sort.order.begin(), m_sort.order.end(), 0);
    m_sort.document = document;
  }
  m_showing = !title.isNull();
  if (m_showing) m_title = std::move(title);
  endResetModel();
}

void EquityTableModel::sortByColumn(int column) {
  // Without a document of its kind the table has nothing to sort, and the direction stays.
  if (!m_showing || column < 0 || column >= columnCount()) return;
  const int n = static_cast<int>(m_rows.size());
  std::vector<double> keys(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) keys[static_cast<std::size_t>(p)] = sortKey(column, p);
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Every sort starts again from trade order; equal keys keep it in both directions.
  if (m_sort.ascending)
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
      return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
  else
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
      return keys[static_cast<std::size_t>(a)] > keys[static_cast<std::size_t>(b)];
    });
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> rowOf(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) rowOf[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r;
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before)
    after.push_back(index(rowOf[static_cast<std::size_t>(positionAt(i.row()))], i.column()));
  m_sort.order = std::move(order);
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  m_sort.ascending = !m_sort.ascending;
}

// ---- Market system ------------------------------------------------------------------------------

bool TradeViewModel::RefreshTable(const void* document, const MarketSystem* system, QVX2ChartFormat* format,
                                  const Step& step) {
  if (!system || !format) {
    take({}, nullptr, QString());
    return true;
  }
  const MarketSystem& ms = *system;
  const Analysis& a = ms.m_analysis;
  const Sequence& seq = ms.m_sequence;
  Made made;
  made.lcid = ms.m_info.displayLcid;
  const bool units = a.m_tradeInUnits != 0;
  const bool stocks = a.m_vehicle != 0;
  const bool stocksSignificant = stocks && !(units && a.m_unitSize > 1);
  const char* form = units ? "Unit" : stocks ? "Share" : "Cntr";
  made.headings = {QStringLiteral("Trade"),      QStringLiteral("Symbol"),    QStringLiteral("Type"),
                QStringLiteral("Entry Date"), QStringLiteral("Entry Price"), QStringLiteral("Exit Date"),
                QStringLiteral("Exit Price"), QStringLiteral("PL/%1").arg(QLatin1String(form)),
                QStringLiteral("Risk/%1").arg(QLatin1String(form)), text(a.GetMethodShortName()),
                units ? QStringLiteral("Units") : stocks ? QStringLiteral("Shares") : QStringLiteral("Contracts"),
                QStringLiteral("Costs"),      QStringLiteral("Pos PL"),    QStringLiteral("Margin"),
                QStringLiteral("Drawdown"),   QStringLiteral("Equity")};

  const double unitFactor = units ? a.m_unitSize : 1.0;
  const bool noParam = SizingMethodOf(a.m_sizingMethod).noParameter;
  const int n = std::max(0, std::min(seq.m_orderLength, static_cast<int>(seq.m_order.size())));
  const int filled = std::clamp(seq.m_tradeCount, 0, std::min(seq.m_capacity, static_cast<int>(seq.m_trades.size())));
  const int points = ms.Curve().pointCount;
  const platform::OleDate now = platform::OleDate::now();
  // Each row is made as the loop reaches it, between its looks at the user: a million rows made
  // up front take most of the time, with no look.
  made.rows.reserve(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    if (step && p % kRowsAStep == 0 && !step(static_cast<double>(p) / n)) {
      take({}, nullptr, QString());
      return false;
    }
    Row& row = made.rows.emplace_back();
    const int t = seq.m_order[static_cast<std::size_t>(p)];
    const Trade* trade = t >= 0 && t < filled ? &seq.m_trades[static_cast<std::size_t>(t)] : nullptr;
    const TradeValues tv = ms.GetTradeValues(t, p < points ? valueAt(ms.Curve().equity, p) : 0.0);
    const bool after = p + 1 < points;
    if (trade) {
      row.symbol = trade->m_symbol;
      made.notePriceDecimals(*trade);
    }
    row.tradeType = trade ? trade->m_tradeType : kTradeRegular;
    row.entryDate = trade ? trade->m_entryDate : now;
    row.exitDate = ms.GetTradeDate(p + 1);
    row.hasEntryPrice = trade && trade->m_hasEntryPrice;
    row.hasExitPrice = trade && trade->m_hasExitPrice;
    row.entryPrice = row.hasEntryPrice ? trade->m_entryPrice * trade->m_conversionFactor : 0.0;
    row.exitPrice = row.hasExitPrice ? trade->m_exitPrice * trade->m_conversionFactor : 0.0;
    row.plMissing = tv.plUndefined != 0;
    row.riskMissing = tv.riskMissing != 0;
    row.pl = row.plMissing ? 0.0 : tv.unitProfitLoss * unitFactor;
    row.risk = row.riskMissing ? 0.0 : tv.unitRisk * unitFactor;
    row.param = valueAt(ms.Curve().paramUsed, p);
    row.paramMissing = noParam || row.param == -9999;
    if (row.paramMissing) row.param = 0;
    row.size = valueAt(ms.Curve().sizes, p);
    if (units && a.m_unitSize > 0) row.size /= a.m_unitSize;
    row.net = valueAt(ms.Curve().netProfitLoss, p);
    // The costs are what slippage and commissions took: the net result less the shown size
    // times the shown result per unit.
    row.costs = row.plMissing || row.tradeType != kTradeRegular ? 0.0 : row.net - row.size * row.pl;
    row.margin = valueAt(ms.Curve().positionMargin, p);
    row.drawdown = after ? valueAt(ms.Curve().drawdown, p + 1) : 0.0;
    row.drawdownPct = after ? valueAt(ms.Curve().drawdownPct, p + 1) : 0.0;
    row.equity = after ? valueAt(ms.Curve().equity, p + 1) : 0.0;
  }
  const std::string suffix = format->m_bAutoTitle ? std::string("Market System") : format->GetTitle(seq);
  m_stocksSignificant = stocksSignificant;
  take(std::move(made), document, QStringLiteral("Equity Table: ") + text(suffix));
  return true;
}

std::vector<int> TradeViewModel::columnWidths() const {
  return {70, 80, 80, 160, 80, 160, 80, 80, 80, 80, 80, 80, 100, 100, 100, 120};
}

int TradeViewModel::drawdownColumn() const { return 14; }

int TradeViewModel::alignment(int column) const {
  switch (column) {
    case 0: return kLeft;
    case 1: case 2: case 3: case 5: case 10: return kCentre;
    default: return kRight;
  }
}

QString TradeViewModel::cellText(int column, const Row& row, int position) const {
  const ReportValueText v(m_lcid);
  const auto perUnit = [&](bool missing, double value) {
    if (missing) return QStringLiteral("NA");
    return text(m_stocksSignificant ? v.Significant(value, 6) : v.Decimal(value));
  };
  switch (column) {
    case 0: return positionText(position);
    case 1: return text(row.symbol);
    case 2: return QString::fromLatin1(Trade::TypeName(row.tradeType));
    case 3: return text(v.Date(row.entryDate));
    case 4: return row.hasEntryPrice ? priceText(row.entryPrice) : QString();
    case 5: return text(v.Date(row.exitDate));
    case 6: return row.hasExitPrice ? priceText(row.exitPrice) : QString();
    case 7: return perUnit(row.plMissing, row.pl);
    case 8: return perUnit(row.riskMissing, row.risk);
    case 9: return row.paramMissing ? QStringLiteral("NA") : trimmed(v.Significant(row.param, 4));
    case 10: return text(v.Whole(row.size));
    case 11: return text(v.Decimal(row.costs));
    case 12: return text(v.Decimal(row.net));
    case 13: return text(v.Decimal(row.margin));
    case 14: return drawdownText(v, row.drawdown, row.drawdownPct);
    case 15: return text(v.Decimal(row.equity));
    default: return {};
  }
}

double TradeViewModel::sortKey(int column, int position) const {
  const Row& row = m_rows[static_cast<std::size_t>(position)];
  switch (column) {
    case 0: return position + 1;
    case 1: return MakeTextSortKey(row.symbol);
    case 2: return row.tradeType;
    case 3: return row.entryDate.value();
    case 4: return row.entryPrice;
    case 5: return row.exitDate.value();
    case 6: return row.exitPrice;
    case 7: return row.pl;
    case 8: return row.risk;
    case 9: return row.param;
    case 10: return row.size;
    case 11: return row.costs;
    case 12: return row.net;
    case 13: return row.margin;
    case 14: return row.drawdown;
    case 15: return row.equity;
    default: return 0;
  }
}

// ---- Portfolio ----------------------------------------------------------------------------------

bool PortTradeViewModel::RefreshTable(const void* document, const Portfolio* portfolio, PortChartFormat* format,
                                      const Step& step) {
  if (!portfolio || !format) {
    take({}, nullptr, QString());
    return true;
  }
  const Portfolio& pf = *portfolio;
  const MarketSystem& combined = pf.m_combined;
  Made made;
  made.lcid = combined.m_info.displayLcid;
  made.headings = {QStringLiteral("Trade"),     QStringLiteral("Symbol"),      QStringLiteral("Type"),
                QStringLiteral("Mark-Sys"),  QStringLiteral("Entry Date"),  QStringLiteral("Entry Price"),
                QStringLiteral("Exit Date"), QStringLiteral("Exit Price"),  QStringLiteral("PL"),
                QStringLiteral("Risk"),      QStringLiteral("PS Method"),   QStringLiteral("Pos Size"),
                QStringLiteral("Costs"),     QStringLiteral("Pos PL"),      QStringLiteral("Margin"),
                QStringLiteral("Drawdown"),  QStringLiteral("Equity")};
  const int n = std::max(0, std::min(combined.m_sequence.m_orderLength,
                                     static_cast<int>(combined.m_sequence.m_order.size())));
  const platform::OleDate now = platform::OleDate::now();
  made.rows.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (step && k % kRowsAStep == 0 && !step(static_cast<double>(k) / n)) {
      take({}, nullptr, QString());
      return false;
    }
    Row& row = made.rows.emplace_back();
    const int m = valueAt(pf.m_portOrderMember, k);
    const int place = valueAt(pf.m_portOrderIndex, k);
    const bool known = m >= 0 && static_cast<std::size_t>(m) < pf.m_members.size();
    row.member = m;
    row.method = known ? valueAt(pf.m_memberMethod, m) : kSizingNone;
    row.size = valueAt(combined.Curve().sizes, k);
    row.net = valueAt(combined.Curve().netProfitLoss, k);
    row.margin = valueAt(combined.Curve().positionMargin, k);
    row.exitDate = combined.GetTradeDate(k + 1);
    row.drawdown = valueAt(combined.Curve().drawdown, k + 1);
    row.drawdownPct = valueAt(combined.Curve().drawdownPct, k + 1);
    row.equity = valueAt(combined.Curve().equity, k + 1);
    row.entryDate = now;
    if (!known) {
      // A map entry naming no member keeps its row, without trade data.
      row.plMissing = row.riskMissing = true;
      continue;
    }
    const MarketSystem& member = pf.m_members[static_cast<std::size_t>(m)];
    const Sequence& seq = member.m_sequence;
    const int t = place >= 0 && place < seq.m_orderLength && static_cast<std::size_t>(place) < seq.m_order.size()
                      ? seq.m_order[static_cast<std::size_t>(place)]
                      : -1;
    const int filled = std::clamp(seq.m_tradeCount, 0, std::min(seq.m_capacity, static_cast<int>(seq.m_trades.size())));
    const Trade* trade = t >= 0 && t < filled ? &seq.m_trades[static_cast<std::size_t>(t)] : nullptr;
    const TradeValues tv = member.GetTradeValues(t, valueAt(combined.Curve().equity, k));
    const Analysis& a = member.m_analysis;
    if (trade) {
      made.notePriceDecimals(*trade);
      row.symbol = trade->m_symbol;
      row.tradeType = trade->m_tradeType;
      row.entryDate = trade->m_entryDate;
      row.hasEntryPrice = trade->m_hasEntryPrice != 0;
      row.hasExitPrice = trade->m_hasExitPrice != 0;
      row.entryPrice = seq.GetConvertedEntryPrice(t);
      row.exitPrice = seq.GetConvertedExitPrice(t);
    }
    const double unit = a.m_tradeInUnits ? a.m_unitSize : 1.0;
    row.plMissing = tv.plUndefined != 0;
    row.riskMissing = tv.riskMissing != 0;
    row.pl = row.plMissing ? 0.0 : tv.unitProfitLoss * unit;
    row.risk = row.riskMissing ? 0.0 : tv.unitRisk * unit;
    // The size is in shares or contracts and the shown P/L is per unit of the member: the
    // costs subtract the size times the result of one share or contract.
    row.costs = row.plMissing || row.tradeType != kTradeRegular ? 0.0 : row.net - row.size * tv.unitProfitLoss;
  }
  const std::string suffix =
      format->m_bAutoTitle ? std::string("Portfolio") : format->GetTitle(combined.m_sequence);
  take(std::move(made), document, QStringLiteral("Equity Table: ") + text(suffix));
  return true;
}

std::vector<int> PortTradeViewModel::columnWidths() const {
  return {70, 80, 80, 75, 160, 80, 160, 80, 80, 80, 120, 80, 80, 100, 100, 120, 120};
}

int PortTradeViewModel::drawdownColumn() const { return 15; }

int PortTradeViewModel::alignment(int column) const {
  switch (column) {
    case 0: return kLeft;
    case 1: case 2: case 3: case 4: case 6: case 10: case 11: return kCentre;
    default: return kRight;
  }
}

QString PortTradeViewModel::cellText(int column, const Row& row, int position) const {
  const ReportValueText v(m_lcid);
  switch (column) {
    case 0: return positionText(position);
    case 1: return text(row.symbol);
    case 2: return QString::fromLatin1(Trade::TypeName(row.tradeType));
    case 3: return text(v.Whole(row.member + 1));
    case 4: return text(v.Date(row.entryDate));
    case 5: return row.hasEntryPrice ? priceText(row.entryPrice) : QString();
    case 6: return text(v.Date(row.exitDate));
    case 7: return row.hasExitPrice ? priceText(row.exitPrice) : QString();
    case 8: return row.plMissing ? QStringLiteral("NA") : text(v.Decimal(row.pl));
    case 9: return row.riskMissing ? QStringLiteral("NA") : text(v.Decimal(row.risk));
    case 10: return QString::fromLatin1(SizingMethodOf(row.method).tableName);
    case 11: return text(v.Whole(row.size));
    case 12: return text(v.Decimal(row.costs));
    case 13: return text(v.Decimal(row.net));
    case 14: return text(v.Decimal(row.margin));
    case 15: return drawdownText(v, row.drawdown, row.drawdownPct);
    case 16: return text(v.Decimal(row.equity));
    default: return {};
  }
}

double PortTradeViewModel::sortKey(int column, int position) const {
  const Row& row = m_rows[static_cast<std::size_t>(position)];
  switch (column) {
    case 0: return position + 1;
    case 1: return MakeTextSortKey(row.symbol);
    case 2: return row.tradeType;
    case 3: return row.member + 1;
    case 4: return row.entryDate.value();
    case 5: return row.entryPrice;
    case 6: return row.exitDate.value();
    case 7: return row.exitPrice;
    case 8: return row.pl;
    case 9: return row.risk;
    case 10: return row.method;
    case 11: return row.size;
    case 12: return row.costs;
    case 13: return row.net;
    case 14: return row.margin;
    case 15: return row.drawdown;
    case 16: return row.equity;
    default: return 0;
  }
}
