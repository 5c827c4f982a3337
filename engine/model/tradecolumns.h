#pragma once
// The columns a trade file's layout may name, as one table: for each, the record's value it holds,
// the flag that says a record has one, and how its text is read and written. The reader and the
// writer both walk this table, and so does the copy of a trade back into the record it was read
// from, so that a field is laid out here once. A new column code takes its row here (the last code
// stays the last in kTradeColumnCodes).
#include <array>
#include <cstdint>

#include "engine/model/sequence.h"
#include "engine/model/trade.h"
#include "engine/model/tradefileformat.h"
#include "platform/oledate.h"

// How a column's text is read into a record and written from a trade.
enum class TradeColumnKind : std::uint8_t {
  Skip,       // neither read nor written: its field is left empty
  Flagged,    // a number; a field that is no number leaves the record without one, and a trade
              // without one gets an empty field
  Amount,     // a number, 0 where none is given; written as the trade holds it (0 where its flag,
              // where it has one, says it holds none)
  Factor,     // a number, 1 where none is given; written as 1 where the trade's is 0
  Date,       // a date, with its time of day unless a time column gives that
  TimeOfDay,  // the time of day of the date it names
  Size,       // the units; its sign gives the direction where no Long/Short column does
  Direction,  // 1 long, -1 short
  Symbol,
  TradeType,
};

struct TradeColumn {
  TradeColumnCode code = TradeColumnCode::Skip;
  TradeColumnKind kind = TradeColumnKind::Skip;
  // The record's value and its flag (Flagged, Amount, Factor) or its date (Date, TimeOfDay: the
  // date whose time of day the column gives)...
  double TradeFields::*value = nullptr;
  bool TradeFields::*has = nullptr;
  platform::OleDate TradeFields::*date = nullptr;
  // ...and the trade's.
  double Trade::*tradeValue = nullptr;
  std::int8_t Trade::*tradeHas = nullptr;
  platform::OleDate Trade::*tradeDate = nullptr;
};

inline constexpr int kTradeColumnCodes = static_cast<int>(TradeColumnCode::ExitTime) + 1;

// The column of each code, at the code's number.
inline constexpr std::array<TradeColumn, kTradeColumnCodes> kTradeColumns = {{
    {.code = TradeColumnCode::EntryDate,
     .kind = TradeColumnKind::Date,
     .date = &TradeFields::entryDate,
     .tradeDate = &Trade::m_entryDate},
    {.code = TradeColumnCode::EntryPrice,
     .kind = TradeColumnKind::Flagged,
     .value = &TradeFields::entryPrice,
     .has = &TradeFields::hasEntryPrice,
     .tradeValue = &Trade::m_entryPrice,
     .tradeHas = &Trade::m_hasEntryPrice},
    {.code = TradeColumnCode::ExitDate,
     .kind = TradeColumnKind::Date,
     .date = &TradeFields::exitDate,
     .tradeDate = &Trade::m_exitDate},
    {.code = TradeColumnCode::ExitPrice,
     .kind = TradeColumnKind::Flagged,
     .value = &TradeFields::exitPrice,
     .has = &TradeFields::hasExitPrice,
     .tradeValue = &Trade::m_exitPrice,
     .tradeHas = &Trade::m_hasExitPrice},
    {.code = TradeColumnCode::StopPrice,
     .kind = TradeColumnKind::Flagged,
     .value = &TradeFields::stopPrice,
     .has = &TradeFields::hasStopPrice,
     .tradeValue = &Trade::m_stopPrice,
     .tradeHas = &Trade::m_hasStopPrice},
    {.code = TradeColumnCode::LongShort, .kind = TradeColumnKind::Direction},
    {.code = TradeColumnCode::ProfitLoss,
     .kind = TradeColumnKind::Flagged,
     .value = &TradeFields::profitLoss,
     .has = &TradeFields::hasProfitLoss,
     .tradeValue = &Trade::m_profitLoss,
     .tradeHas = &Trade::m_hasProfitLoss},
    // The risk lives in slots of its own count (Sequence::m_riskCount): a trade past it has none.
    {.code = TradeColumnCode::Risk,
     .kind = TradeColumnKind::Amount,
     .value = &TradeFields::risk,
     .tradeValue = &Trade::m_risk,
     .tradeHas = &Trade::m_hasRisk},
    {.code = TradeColumnCode::Size, .kind = TradeColumnKind::Size},
    {.code = TradeColumnCode::Skip, .kind = TradeColumnKind::Skip},
    {.code = TradeColumnCode::Symbol, .kind = TradeColumnKind::Symbol},
    {.code = TradeColumnCode::Atr,
     .kind = TradeColumnKind::Amount,
     .value = &TradeFields::atr,
     .tradeValue = &Trade::m_atr},
    {.code = TradeColumnCode::CurrencyConversion,
     .kind = TradeColumnKind::Factor,
     .value = &TradeFields::conversionFactor,
     .tradeValue = &Trade::m_conversionFactor},
    {.code = TradeColumnCode::TradeType, .kind = TradeColumnKind::TradeType},
    {.code = TradeColumnCode::EntryTime,
     .kind = TradeColumnKind::TimeOfDay,
     .date = &TradeFields::entryDate,
     .tradeDate = &Trade::m_entryDate},
    {.code = TradeColumnCode::ExitTime,
     .kind = TradeColumnKind::TimeOfDay,
     .date = &TradeFields::exitDate,
     .tradeDate = &Trade::m_exitDate},
}};

constexpr bool tradeColumnsInCodeOrder() {
  for (int i = 0; i < kTradeColumnCodes; ++i)
    if (static_cast<int>(kTradeColumns[static_cast<std::size_t>(i)].code) != i) return false;
  return true;
}
static_assert(tradeColumnsInCodeOrder(), "kTradeColumns holds the column of each code at its number");

// The column of a layout's code; Skip for a code no column has (a damaged layout's).
inline const TradeColumn& TradeColumnOf(std::int32_t code) {
  static constexpr TradeColumn kNone{};
  return code >= 0 && code < kTradeColumnCodes ? kTradeColumns[static_cast<std::size_t>(code)] : kNone;
}
