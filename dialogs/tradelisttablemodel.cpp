/*
 * Serves a trade table to Qt views straight from a list that it holds by reference, so the list
 * has to outlive the model. A view's request passes through data() to cellText(), which formats
 * that one cell and stores nothing. widestTexts() scans the raw numbers for candidate rows and
 * then has cellText() format just those, so both must apply the same conversion factor and
 * presence flags, or the measured texts would differ from the shown ones.
 */
#include "dialogs/tradelisttablemodel.h"

#include <map>

#include "engine/model/localenumber.h"
#include "engine/model/widestvalues.h"
#include "platform/datetext.h"

namespace {

struct Column {
  const char* heading;
  int width;
};

// An entry's position is the column number that the switch in cellText() and the indexes in
// widestTexts() use, so moving an entry means renumbering both.
constexpr Column kColumns[TradeListTableModel::kColumnCount] = {
    {"Trade", 45},      {"Symbol", 68},      {"Entry Date", 122}, {"Entry Price", 68}, {"Exit Date", 122},
    {"Exit Price", 68}, {"Stop Price", 68},  {"Profit/Loss", 68}, {"Risk", 65},        {"Size", 45},
    {"Long/Short", 68}, {"ATR", 45},         {"Conv Currency", 85}, {"Trade Type", 70},
};

}  // namespace

TradeListTableModel::TradeListTableModel(const TradeListModel& list, platform::LCID lcid, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_lcid(lcid) {}

// In a flat table a cell has no children, so a valid parent gets 0 rows; the full count there
// would make the table look like a tree.
int TradeListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_list.count(); }

int TradeListTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

int TradeListTableModel::columnWidth(int column) {
  return column >= 0 && column < kColumnCount ? kColumns[column].width : 0;
}

std::string TradeListTableModel::cellText(int row, int column) const {
  const Trade& t = m_list.trade(row);
  // A factor of 0 counts as 1, which leaves the prices as they are: 50 shows as 50, while a factor
  // of 1.25 gives 62.5.
  const double f = t.m_conversionFactor == 0 ? 1.0 : t.m_conversionFactor;
  // An absent value gives an empty cell, not a zero. Prices and the ATR go through the factor
  // here; profit/loss and risk below do not.
  const auto significant = [&](int has, double value) {
    return has ? FormatSignificant(value * f, 7, m_lcid) : std::string();
  };
  const auto date = [&](const platform::OleDate& d) {
    return d.isValid() ? platform::formatDateText(d, m_lcid) : std::string();
  };
  switch (column) {
    case 0: return FormatLocaleNumber(row + 1, 0, 0, m_lcid);
    case 1: return t.m_symbol;
    case 2: return date(t.m_entryDate);
    case 3: return significant(t.m_hasEntryPrice, t.m_entryPrice);
    case 4: return date(t.m_exitDate);
    case 5: return significant(t.m_hasExitPrice, t.m_exitPrice);
    case 6: return significant(t.m_hasStopPrice, t.m_stopPrice);
    case 7: return t.m_hasProfitLoss ? FormatLocaleNumber(t.m_profitLoss, 0, 1, m_lcid) : std::string();
    case 8: return t.m_hasRisk ? FormatLocaleNumber(t.m_risk, 0, 1, m_lcid) : std::string();
    case 9: return t.m_size >= 1 ? FormatLocaleNumber(t.m_size, 0, 0, m_lcid) : std::string();
    case 10: return t.m_direction >= 1 ? "Long" : (t.m_direction < 0 ? "Short" : "");
    case 11: return significant(t.m_hasAtr, t.m_atr);
    case 12: return FormatSignificant(f, 7, m_lcid);
    case 13: return t.GetTypeName();
    default: return {};
  }
}

std::vector<QStringList> TradeListTableModel::widestTexts() const {
  const int n = m_list.count();
  std::vector<WidestValues> values(kColumnCount);
  std::map<int, int> typeRows;  // the first row of each trade type
  int symbolRow = -1;
  std::size_t symbolLength = 0;
  for (int r = 0; r < n; ++r) {
    const Trade& t = m_list.trade(r);
    const double f = t.m_conversionFactor == 0 ? 1.0 : t.m_conversionFactor;
    // The strict comparison keeps the first of equally long symbols, and a list with only empty
    // symbols leaves symbolRow at -1.
    if (t.m_symbol.size() > symbolLength) {
      symbolLength = t.m_symbol.size();
      symbolRow = r;
    }
    // emplace leaves an existing key alone, which is what keeps the first row of a type.
    typeRows.emplace(t.m_tradeType, r);
    if (t.m_hasEntryPrice) values[3].add(t.m_entryPrice * f, r);
    if (t.m_hasExitPrice) values[5].add(t.m_exitPrice * f, r);
    if (t.m_hasStopPrice) values[6].add(t.m_stopPrice * f, r);
    if (t.m_hasProfitLoss) values[7].add(t.m_profitLoss, r);
    if (t.m_hasRisk) values[8].add(t.m_risk, r);
    values[9].add(t.m_size, r);
    if (t.m_hasAtr) values[11].add(t.m_atr * f, r);
    values[12].add(f, r);
  }
  std::vector<QStringList> texts(kColumnCount);
  const auto text = [this](int row, int column) { return QString::fromStdString(cellText(row, column)); };
  if (n > 0) texts[0] << text(n - 1, 0);
  if (symbolRow >= 0) texts[1] << text(symbolRow, 1);
  // Columns 4, 10 and 13 collected no values above; 10 and 13 get their texts below.
  for (int c = 3; c < kColumnCount; ++c)
    for (int r : values[static_cast<std::size_t>(c)].rows()) texts[static_cast<std::size_t>(c)] << text(r, c);
  texts[10] << QStringLiteral("Long") << QStringLiteral("Short");
  for (const auto& [type, row] : typeRows) texts[13] << text(row, 13);
  return texts;
}

QVariant TradeListTableModel::data(const QModelIndex& index, int role) const {
  // The row is compared with the present count because an index made before the list shrank can
  // still be valid in itself.
  if (!index.isValid() || index.row() >= m_list.count() || index.column() >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(cellText(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((index.column() == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  return {};
}

QVariant TradeListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].heading);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((section == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  return {};
}

// A reset makes views ask for the row count and the cells anew and drops their selection, so a row
// to be selected must be selected after this call.
void TradeListTableModel::refill() {
  beginResetModel();
  endResetModel();
}
