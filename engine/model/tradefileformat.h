#pragma once
// How a delimited trade file is laid out: separators, skipped and merged lines, and the
// meaning of each column.
#include <algorithm>
#include <array>
#include <cstdint>

enum class TradeColumnCode : std::int32_t {
  EntryDate = 0,
  EntryPrice = 1,
  ExitDate = 2,
  ExitPrice = 3,
  StopPrice = 4,
  LongShort = 5,
  ProfitLoss = 6,
  Risk = 7,
  Size = 8,
  Skip = 9,
  Symbol = 10,
  Atr = 11,
  CurrencyConversion = 12,
  TradeType = 13,
  EntryTime = 14,
  ExitTime = 15,
};

struct TradeFileFormat {
  static constexpr int kMaxColumns = 1000;

  std::int32_t m_skipLines = 0;
  std::int32_t m_mergeLines = 0;
  std::int32_t m_valuesInPercent = 0;
  std::int32_t m_tabSeparated = 0;
  std::int32_t m_commaSeparated = 1;
  std::int32_t m_spaceSeparated = 0;
  std::int32_t m_semicolonSeparated = 0;
  std::int32_t m_linesToSkip = 0;
  std::array<std::int32_t, kMaxColumns> m_columns;
  std::int32_t m_columnCount = 0;

  // A cleared format: comma only, no columns, every column code Skip.
  TradeFileFormat() { m_columns.fill(static_cast<std::int32_t>(TradeColumnCode::Skip)); }

  // The default layout given to XML files, empty files and new data sources; columns past
  // the thirteenth keep their codes.
  void SetDefault() {
    m_skipLines = m_mergeLines = m_valuesInPercent = 0;
    m_tabSeparated = m_spaceSeparated = m_semicolonSeparated = 0;
    m_commaSeparated = 1;
    m_linesToSkip = 0;
    static constexpr std::int32_t kDefaultColumns[] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13};
    m_columnCount = 13;
    for (int i = 0; i < m_columnCount; ++i) m_columns[i] = kDefaultColumns[i];
  }

  // The separator set in reading order: tab, comma, space, semicolon.
  int Separators(char out[5]) const {
    int n = 0;
    if (m_tabSeparated) out[n++] = '\t';
    if (m_commaSeparated) out[n++] = ',';
    if (m_spaceSeparated) out[n++] = ' ';
    if (m_semicolonSeparated) out[n++] = ';';
    out[n] = '\0';
    return n;
  }

  bool operator==(const TradeFileFormat&) const = default;
};

// Appends a column code to the layout unless present or the layout is full (1000 columns).
inline void AddColumnCode(TradeFileFormat& layout, TradeColumnCode code) {
  const int count = std::clamp<int>(layout.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  const auto c = static_cast<std::int32_t>(code);
  const auto end = layout.m_columns.begin() + count;
  if (std::find(layout.m_columns.begin(), end, c) != end) return;
  if (count >= TradeFileFormat::kMaxColumns) return;
  layout.m_columns[static_cast<std::size_t>(count)] = c;
  layout.m_columnCount = count + 1;
}
