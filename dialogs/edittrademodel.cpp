/*
 * Turns a stored trade into the texts and indexes of an edit form and back again. LoadTrade fills
 * m_fields from the trade with a given 1-based number, and SaveTrade parses the same fields into
 * that trade. The stepping methods save the shown trade, move the current number and load the new
 * one, so m_fields has to hold the user's input before they run. Prices are shown multiplied by
 * the trade's conversion factor and divided by it again when saved.
 */
#include "dialogs/edittrademodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/model/localenumber.h"
#include "engine/model/tradefiletokenizer.h"

using platform::OleDate;

namespace {

// A stored factor of 0 counts as 1, so SaveTrade can divide by the result.
double factorOf(const Trade& t) { return t.m_conversionFactor == 0 ? 1.0 : t.m_conversionFactor; }

std::string trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t b = text.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const std::size_t e = text.find_last_not_of(blanks);
  return std::string(text.substr(b, e - b + 1));
}

// The date of `day` with the time of day of `time`; invalid when either is.
OleDate combine(const OleDate& day, const OleDate& time) {
  platform::CivilTime d, t;
  if (!day.isValid() || !time.isValid() || !day.toCivil(d) || !time.toCivil(t)) return OleDate::invalid();
  return OleDate::fromCivil(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace

EditTradeModel::EditTradeModel(EditTradeValues values) : m_values(std::move(values)) { LoadTrade(m_values.current); }

// A number outside 1..count() leaves the fields as they are, which also covers an empty list.
void EditTradeModel::LoadTrade(int n) {
  if (n < 1 || n > count()) return;
  const Trade& t = m_values.trades[static_cast<std::size_t>(n - 1)];
  const double f = factorOf(t);
  EditTradeFields& v = m_fields;
  v.tradeNumber = n;
  const OleDate now = OleDate::now();
  v.entryChecked = t.m_entryDate.isValid() ? 1 : 0;
  v.entryDate = v.entryTime = v.entryChecked ? t.m_entryDate : now;
  v.exitChecked = t.m_exitDate.isValid() ? 1 : 0;
  v.exitDate = v.exitTime = v.exitChecked ? t.m_exitDate : now;
  const platform::LCID lcid = m_values.lcid;
  v.profitLoss = t.m_hasProfitLoss ? FormatLocaleNumber(t.m_profitLoss, 0, 1, lcid) : std::string();
  v.risk = t.m_hasRisk ? FormatLocaleNumber(t.m_risk, 0, 1, lcid) : std::string();
  // A price of 1.25 with factor 100 is shown as 125; a price the trade does not have gives an
  // empty text.
  const auto price = [&](int has, double value) { return has ? FormatSignificant(value * f, 7, lcid) : std::string(); };
  v.entryPrice = price(t.m_hasEntryPrice, t.m_entryPrice);
  v.exitPrice = price(t.m_hasExitPrice, t.m_exitPrice);
  v.stopPrice = price(t.m_hasStopPrice, t.m_stopPrice);
  v.atr = price(t.m_hasAtr, t.m_atr);
  v.size = t.m_size;
  v.directionIndex = t.m_direction >= 1 ? 1 : (t.m_direction < 0 ? 2 : 0);
  v.symbol = t.m_symbol;
  v.factor = FormatSignificant(f, 7, lcid);
  v.tradeType = t.m_tradeType;
}

// Does nothing for a number outside 1..count() or a fixed trade. A checked date that cannot be
// combined keeps the trade's old date.
void EditTradeModel::SaveTrade(int n) {
  if (n < 1 || n > count()) return;
  Trade& t = m_values.trades[static_cast<std::size_t>(n - 1)];
  if (t.m_isFixed) return;
  const EditTradeFields& v = m_fields;
  // The shown prices were scaled with the factor the trade holds now, so they are divided by that
  // one even when the factor field was edited; the new factor is stored further down.
  const double f = factorOf(t);
  const platform::LCID lcid = m_values.lcid;

  if (!v.entryChecked) {
    t.m_entryDate.setStatus(platform::DateStatus::Null);
  } else if (const OleDate d = combine(v.entryDate, v.entryTime); d.isValid()) {
    t.m_entryDate = d;
  }
  if (!v.exitChecked) {
    t.m_exitDate.setStatus(platform::DateStatus::Null);
  } else if (const OleDate d = combine(v.exitDate, v.exitTime); d.isValid()) {
    t.m_exitDate = d;
  }
  t.m_direction = v.directionIndex == 1 ? 1 : (v.directionIndex == 2 ? -1 : 0);

  // ParseNumber sets value to 0 before it reads, so a field without a number stores 0 and never
  // the number of the field before.
  double value = 0;
  t.m_hasProfitLoss = ParseNumber(v.profitLoss, lcid, value) ? 1 : 0;
  t.m_profitLoss = value;
  ParseNumber(v.risk, lcid, value);
  t.m_risk = value;
  // A typed 0 means no risk here, whereas a typed 0 in profit/loss still counts as a result.
  t.m_hasRisk = value != 0 ? 1 : 0;
  t.m_hasEntryPrice = ParseNumber(v.entryPrice, lcid, value) ? 1 : 0;
  t.m_entryPrice = value / f;
  t.m_hasExitPrice = ParseNumber(v.exitPrice, lcid, value) ? 1 : 0;
  t.m_exitPrice = value / f;
  t.m_hasStopPrice = ParseNumber(v.stopPrice, lcid, value) ? 1 : 0;
  t.m_stopPrice = value / f;

  // The absolute value of the smallest int does not exist: it saturates.
  t.m_size = v.size == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                                 : std::abs(v.size);

  std::string symbol;
  for (const char c : v.symbol)
    if (c != '"') symbol.push_back(c);
  t.m_symbol = trimmed(symbol, " '\t\r\n");

  ParseNumber(v.atr, lcid, value);
  t.m_atr = value / f;
  t.m_hasAtr = t.m_atr != 0 ? 1 : 0;
  ParseNumber(v.factor, lcid, value);
  // A factor text without a number stores 0, which factorOf reads as 1.
  t.m_conversionFactor = value;
  t.m_tradeType = std::clamp<std::int32_t>(v.tradeType, kTradeRegular, kTradePercentAddWithdraw);
}

void EditTradeModel::OnPrevious() {
  SaveTrade(m_values.current);
  // With three trades, going back from 1 gives 0, which becomes 3. An empty list gives 0, which
  // LoadTrade ignores.
  m_values.current = m_values.current - 1 < 1 ? count() : m_values.current - 1;
  LoadTrade(m_values.current);
}

void EditTradeModel::OnNext() {
  SaveTrade(m_values.current);
  m_values.current = m_values.current + 1 > count() ? 1 : m_values.current + 1;
  LoadTrade(m_values.current);
}

void EditTradeModel::OnAddNew() {
  SaveTrade(m_values.current);
  Trade t;
  t.m_entryDate = t.m_exitDate = OleDate::now();
  m_values.trades.push_back(t);
  m_values.current = count();
  LoadTrade(m_values.current);
}

// With US conventions "(1,250)" loses its closing parenthesis, becomes "-1,250" and gives -1250.
// The value is cleared first, so callers may use it after a false result.
bool EditTradeModel::ParseNumber(std::string_view text, platform::LCID lcid, double& value) {
  value = 0;
  std::string s;
  for (const char c : trimmed(text, " \t"))
    if (c != '"' && c != '%' && c != ')') s.push_back(c);
  ReplaceParenWithMinus(s);
  if (s.empty()) return false;
  double parsed = 0;
  if (!ParseLocaleNumber(s, NumberParser::forLcid(lcid), parsed)) return false;
  value = parsed;
  return true;
}
